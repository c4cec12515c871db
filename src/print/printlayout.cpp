/*
 * Turns one puzzle into positioned drawing commands for printing: a head of title, stamp, credits
 * and grid, then the ACROSS and DOWN clues flowed into column regions. Text is measured with the
 * FontMetrics advances and broken into lines by wrap, which the clue flow calls anew for each
 * column a clue lands in. run builds the head once, then tries flow at clue sizes from 10 down to
 * 6 points on a single page and keeps the first that fits. If none fits, it flows at 6 points onto
 * extra pages of later columns. The head is inserted at the front of the first page's commands.
 */
#include "print/printlayout.h"

#include <algorithm>

namespace tessarine::print {

namespace {

// The content area: half-inch margins.
constexpr double Left = 36;
// 576 and 756 are the page width and height less the same 36-point margin, so ContentWidth is 540.
constexpr double Right = 576;
constexpr double Top = 36;
constexpr double Bottom = 756;
constexpr double ContentWidth = Right - Left;

constexpr double TitleSize = 22;
constexpr double StampSize = 15;
constexpr double CreditSize = 10;
constexpr double CreditStep = 12;
constexpr double CopyrightSize = 7.5;

// The widest the grid gets, and the largest square.
constexpr double GridWidth = 353.7;
constexpr double MaxSquare = 24;
// The grid's height may take at most this share of the space between its top and Bottom.
constexpr double GridHeightShare = 0.64;

constexpr double ColumnGap = 9;
// Four later columns and three gaps fill the content width exactly: 4 × 128.25 + 3 × 9 = 540.
constexpr double LaterColumnWidth = 128.25;

constexpr double LargestClueSize = 10;
constexpr double SmallestClueSize = 6;
// Clue sizes run from 10 down to 6 in steps of 0.25, which gives 16 steps and 17 sizes to try.
constexpr double ClueSizeStep = 0.25;

// The next character of `text` from `i`, a surrogate pair counting as one; advances `i`.
char32_t nextCodePoint(QStringView text, qsizetype &i)
{
    const QChar c = text.at(i++);
    // An unpaired surrogate is returned as its own code unit rather than dropped, so the index
    // always advances.
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

// Words are maximal runs of non-space characters, returned as views into text. Running the index
// up to the text's size closes a final word, and runs of spaces yield no empty words; e.g. "  a
// bc" gives "a" and "bc".
QList<QStringView> words(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            result.append(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

// Paragraphs of the notes: one per run of line breaks.
QStringList paragraphs(const QString &notes)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= notes.size(); ++i) {
        const bool lineBreak = i < notes.size() && (notes.at(i) == u'\n' || notes.at(i) == u'\r');
        // "\r\n" counts as two breaks, but empty slices are skipped, so "a\r\n\r\nb" gives just
        // "a" and "b".
        if (i == notes.size() || lineBreak) {
            if (i > start)
                result.append(notes.sliced(start, i - start));
            start = i + 1;
        }
    }
    return result;
}

// The state of one attempt to flow the clues: where the next block goes.
struct Flow
{
    // regions points at the column list being filled. advance swaps it for later when that list
    // runs out; a null later means the clues do not fit.
    const QList<Region> *regions;
    const QList<Region> *later;
    qsizetype index = 0;
    double y = 0;
    // Starts with one page for the first regions; each switch to later appends a page, so every
    // further page gets all the later regions.
    QList<Page> pages {Page()};

    [[nodiscard]] const Region &region() const { return regions->at(index); }

    bool advance()
    {
        if (++index >= regions->size()) {
            if (!later)
                return false;
            pages.append(Page());
            regions = later;
            index = 0;
        }
        y = region().top;
        return true;
    }
};

} // namespace

// Sums per-code-point advances in em and scales once; e.g. advances of 0.5 and 0.6 at size 10 give
// 11 points.
double FontMetrics::width(QStringView text, double size) const
{
    double em = 0;
    for (qsizetype i = 0; i < text.size();)
        em += advance(nextCodePoint(text, i));
    return em * size;
}

QStringList wrap(const FontMetrics &font, QStringView text, double size, double maxWidth)
{
    QStringList lines;
    QString current;
    double currentWidth = 0;
    const double space = font.width(u" ", size);
    for (const QStringView word : words(text)) {
        const double wordWidth = font.width(word, size);
        // A word starting a line only has to fit by itself; otherwise one space and the word must
        // fit after the line so far.
        if (current.isEmpty() ? wordWidth <= maxWidth
                              : currentWidth + space + wordWidth <= maxWidth) {
            if (!current.isEmpty()) {
                current += u' ';
                currentWidth += space;
            }
            current += word;
            currentWidth += wordWidth;
            continue;
        }
        if (!current.isEmpty())
            lines.append(current);
        // The word that did not fit begins a new line, and is then cut if it is wider than a whole
        // line.
        current = word.toString();
        currentWidth = wordWidth;
        // Too wide alone: cut off the longest prefix that fits, but never the whole word and
        // never nothing, so that every piece makes progress.
        while (currentWidth > maxWidth) {
            qsizetype i = 0;
            nextCodePoint(current, i);
            // A single code point cannot be cut, so it stays whole even when it is wider than
            // maxWidth.
            if (i == current.size())
                break;
            qsizetype cut = i;
            double prefixWidth = font.width(QStringView(current).first(i), size);
            // Grows the prefix one code point at a time and stops before the last one. E.g. with
            // 6-point characters and maxWidth 20, "abcdefg" becomes "abc", "def" and "g".
            while (true) {
                qsizetype next = cut;
                const double w = font.advance(nextCodePoint(current, next)) * size;
                if (next == current.size() || prefixWidth + w > maxWidth)
                    break;
                prefixWidth += w;
                cut = next;
            }
            lines.append(current.first(cut));
            current.remove(0, cut);
            currentWidth = font.width(current, size);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    // Empty or all-space text still gives one empty line.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

Layout::Layout(PuzFile puzzle, Numbering numbering, const FontMetrics &regular,
               const FontMetrics &bold, QString stamp)
    : m_puzzle(std::move(puzzle)),
      m_numbering(std::move(numbering)),
      m_regular(regular),
      m_bold(bold),
      m_stamp(std::move(stamp))
{ }

QList<Page> Layout::run() const
{
    Page head;
    const auto text = [&](Face face, double size, const QString &s, double x, double y,
                          quint32 color = Black) {
        head.emplace_back(Text {face, size, s, x, y, color});
    };

    // Title, with the stamp at the right of its first line.
    const double stampWidth = m_stamp.isEmpty() ? 0 : m_bold.width(m_stamp, StampSize);
    const QString title = m_puzzle.title.isEmpty() ? QStringLiteral("Untitled") : m_puzzle.title;
    // Every title line leaves room for the stamp plus an 18-point gap, not only the first line
    // that carries the stamp.
    const QStringList titleLines = wrap(m_bold, title, TitleSize, ContentWidth - stampWidth - 18);
    double baseline = 0;
    for (qsizetype i = 0; i < titleLines.size(); ++i) {
        // The first baseline is 36 + 0.92 × 22 = 56.24, and later ones are 23.76 apart. baseline
        // ends as the last line's, and wrap never returns an empty list, so the loop always runs
        // at least once.
        baseline = Top + 0.92 * TitleSize + double(i) * TitleSize * 1.08;
        text(Face::Bold, TitleSize, titleLines.at(i), Left, baseline);
        if (i == 0 && !m_stamp.isEmpty())
            text(Face::Bold, StampSize, m_stamp, Right - stampWidth, baseline);
    }

    // Credits: the author on one line, then the notes' paragraphs.
    QStringList credits;
    if (!m_puzzle.author.isEmpty())
        credits.append(QStringLiteral("By ") + m_puzzle.author);
    const QStringList notes = paragraphs(m_puzzle.notes);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Only the first paragraph gets the "Note: " prefix.
        const QString paragraph = i == 0 ? QStringLiteral("Note: ") + notes.at(i) : notes.at(i);
        credits += wrap(m_regular, paragraph, CreditSize, ContentWidth);
    }
    double y = baseline + 4;
    for (const QString &line : std::as_const(credits)) {
        y += CreditStep;
        text(Face::Regular, CreditSize, line, Left, y);
    }
    // The grid top sits one credit step below the last credit, or 16 points below the title's last
    // baseline when there are no credits.
    const double gridTop = y + CreditStep;

    // The grid, flush with the right margin.
    const int columns = m_puzzle.width;
    const int rows = m_puzzle.height;
    // Squares fill GridWidth up to 24 points, e.g. 15 columns give 23.58 and 21 give about 16.84.
    // They then shrink so the grid's height stays within its share.
    double d = std::min(GridWidth / columns, MaxSquare);
    if (d * rows > GridHeightShare * (Bottom - gridTop))
        d = GridHeightShare * (Bottom - gridTop) / rows;
    // The cell number size scales with the square within 4 to 7 points; a 23.58 square gives 7.55,
    // which is clamped to 7.
    const double g = std::clamp(0.32 * d, 4.0, 7.0);
    // The grid is right-aligned: 15 columns of 23.58 put its left edge at 222.3.
    const double gridLeft = Right - columns * d;
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            // Cells are indexed row by row; when the circles or numbers lists are shorter than the
            // grid, the remaining cells are left plain.
            const int i = j * columns + k;
            const double x = gridLeft + k * d;
            const double top = gridTop + j * d;
            if (m_puzzle.isBlock(i)) {
                head.emplace_back(Rect {x, top, d, d, 0.5, true});
                continue;
            }
            head.emplace_back(Rect {x, top, d, d, 0.45, false});
            if (i < m_puzzle.circles.size() && m_puzzle.circles.at(i))
                head.emplace_back(Circle {x + d / 2, top + d / 2, 0.47 * d});
            const int number = i < m_numbering.numbers.size() ? m_numbering.numbers.at(i) : 0;
            if (number > 0)
                text(Face::Regular, g, QString::number(number), x + 1.3, top + 0.95 * g);
        }
    }
    // The heavier outer frame is drawn after the cells, so it lies over their thin edges.
    head.emplace_back(Rect {gridLeft, gridTop, columns * d, rows * d, 1.2, false});

    const double gridBottom = gridTop + rows * d;
    double clueTop = gridBottom + 10;
    if (!m_puzzle.copyright.isEmpty()) {
        const double w = m_bold.width(m_puzzle.copyright, CopyrightSize);
        text(Face::Bold, CopyrightSize, m_puzzle.copyright, Right - w, gridBottom + 9,
             CopyrightGrey);
        clueTop = gridBottom + 17;
    }

    // Two columns left of the grid, four under it; later pages have four full-height columns.
    const double m = (gridLeft - Left - 2 * ColumnGap) / 2;
    QList<Region> regions {{Left, gridTop, m, Bottom}, {Left + m + ColumnGap, gridTop, m, Bottom}};
    const double o = (columns * d - 3 * ColumnGap) / 4;
    for (int j = 0; j < 4; ++j)
        regions.append(Region {gridLeft + j * (o + ColumnGap), clueTop, o, Bottom});
    QList<Region> later;
    for (int j = 0; j < 4; ++j)
        later.append(
            Region {Left + j * (LaterColumnWidth + ColumnGap), Top, LaterColumnWidth, Bottom});

    const int steps = int((LargestClueSize - SmallestClueSize) / ClueSizeStep);
    for (int step = 0; step <= steps; ++step) {
        std::optional<QList<Page>> pages =
            flow(regions, nullptr, LargestClueSize - step * ClueSizeStep);
        if (pages) {
            // The head goes in front, so it is painted before the clues of the first page.
            pages->first().insert(pages->first().begin(), head.begin(), head.end());
            return *std::move(pages);
        }
    }
    // With later regions, advance always succeeds, so this flow never returns nullopt and the
    // dereference holds.
    QList<Page> pages = *flow(regions, &later, SmallestClueSize);
    pages.first().insert(pages.first().begin(), head.begin(), head.end());
    return pages;
}

std::optional<QList<Page>> Layout::flow(const QList<Region> &regions,
                                        const QList<Region> *laterRegions, double size) const
{
    Flow f {&regions, laterRegions};
    f.y = f.region().top;
    const double lineHeight = 1.13 * size;
    // Clue numbers are right-aligned in a bold column as wide as "000", and the clue text starts 3
    // points after it.
    const double numberColumn = m_bold.width(u"000", size);
    const double headingSize = size + 1.5;

    const std::pair<QString, const std::map<int, QString> *> sections[] = {
        {QStringLiteral("ACROSS"), &m_numbering.across},
        {QStringLiteral("DOWN"), &m_numbering.down}};
    for (const auto &[heading, clues] : sections) {
        // A gap of 0.9 size goes before a heading, unless y is within 1 point of the region's top.
        if (f.y > f.region().top + 1)
            f.y += 0.9 * size;
        const double headingHeight = 1.5 * headingSize;
        // The heading moves whole to the next region when it would cross the bottom; its baseline
        // is one heading size below y, and it is centred across the region.
        while (f.y + headingHeight > f.region().bottom) {
            if (!f.advance())
                return std::nullopt;
        }
        const Region &r = f.region();
        const double headingWidth = m_bold.width(heading, headingSize);
        f.pages.last().emplace_back(Text {Face::Bold, headingSize, heading,
                                          r.x + (r.width - headingWidth) / 2, f.y + headingSize});
        f.y += headingHeight;

        // The clue maps are std::map, so clues come in ascending number order.
        for (const auto &[number, clue] : *clues) {
            // Empty clues print as a dash, so the number still has text beside it.
            const QString body = clue.isEmpty() ? QStringLiteral("-") : clue;
            // Wrapped for the column the block lands in, so that no line runs into the next
            // column when the columns differ in width.
            QStringList lines;
            double height = 0;
            while (true) {
                lines = wrap(m_regular, body, size, f.region().width - numberColumn - 3);
                // Block height is the line count times 1.13 size plus 0.28 size of spacing; e.g.
                // two lines at size 10 take 22.6 + 2.8 = 25.4 points. A block is never split
                // across regions.
                height = double(lines.size()) * lineHeight + 0.28 * size;
                if (f.y + height <= f.region().bottom)
                    break;
                if (!f.advance())
                    return std::nullopt;
            }
            const Region &at = f.region();
            const QString label = QString::number(number);
            Page &page = f.pages.last();
            page.emplace_back(Text {Face::Bold, size, label,
                                    at.x + numberColumn - m_bold.width(label, size), f.y + size});
            for (qsizetype i = 0; i < lines.size(); ++i)
                page.emplace_back(Text {Face::Regular, size, lines.at(i), at.x + numberColumn + 3,
                                        f.y + size + double(i) * lineHeight});
            f.y += height;
        }
    }
    return std::move(f.pages);
}

} // namespace tessarine::print
