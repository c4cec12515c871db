#pragma once

// Building puzzles and reading drawing commands back, shared by the print tests.

#include "core/puzzle/puzfile.h"
#include "print/printlayout.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace printtest {

using namespace tessarine;
using namespace tessarine::print;

/// Every character one width, so that expected positions can be worked out by hand.
class FixedMetrics final : public FontMetrics
{
public:
    explicit FixedMetrics(double em = 0.5) : m_em(em) { }
    [[nodiscard]] double advance(char32_t) const override { return m_em; }

private:
    double m_em;
};

struct PuzzleShape
{
    int width = 15;
    int height = 15;
    QString solution; ///< "." for blocks; all letters when empty
    QStringList clues;
    QString title = QStringLiteral("T");
    QString author;
    QString notes;
    QString copyright;
    QList<int> circled;
};

/// A puzzle record as the reader would give it, without the reader's caps on text lengths.
inline PuzFile makePuzzle(const PuzzleShape &s)
{
    PuzFile p;
    p.width = s.width;
    p.height = s.height;
    p.solution = s.solution.isEmpty() ? QString(s.width * s.height, u'A') : s.solution;
    p.title = s.title;
    p.author = s.author;
    p.copyright = s.copyright;
    p.clues = s.clues;
    p.notes = s.notes;
    p.circles = QList<bool>(p.size(), false);
    for (const int i : s.circled)
        p.circles[i] = true;
    for (int i = 0; i < p.size(); ++i)
        p.answers.append(p.isBlock(i) ? QString() : p.solution.at(i).toUpper());
    return p;
}

/// A grid of two-letter entries: every third row and column is blocks.
inline QString latticeSolution(int width, int height)
{
    QString s;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            s += (r % 3 == 2 || c % 3 == 2) ? u'.' : u'A';
    }
    return s;
}

inline QList<Text> texts(const Page &page)
{
    QList<Text> result;
    for (const Draw &d : page) {
        if (const auto *t = std::get_if<Text>(&d))
            result.append(*t);
    }
    return result;
}

inline QList<Rect> rects(const Page &page)
{
    QList<Rect> result;
    for (const Draw &d : page) {
        if (const auto *r = std::get_if<Rect>(&d))
            result.append(*r);
    }
    return result;
}

/// The frame around the grid: the one rectangle stroked at 1.2.
inline Rect gridFrame(const Page &page)
{
    for (const Rect &r : rects(page)) {
        if (r.lineWidth == 1.2 && !r.filled)
            return r;
    }
    return {};
}

/// The clue size, read from the size of the ACROSS heading.
inline double clueSize(const Page &page)
{
    for (const Text &t : texts(page)) {
        if (t.text == u"ACROSS")
            return t.size - 1.5;
    }
    return 0;
}

struct PrintedClue
{
    QString section;
    int number = 0;
    QStringList lines;
    double x = 0; ///< where the text lines start
};

/// The clue lists as printed: after each heading, a bold number followed by its text lines.
inline QList<PrintedClue> printedClues(const QList<Page> &pages)
{
    QList<PrintedClue> result;
    QString section;
    double size = 0;
    for (const Page &page : pages) {
        for (const Text &t : texts(page)) {
            if (t.face == Face::Bold && (t.text == u"ACROSS" || t.text == u"DOWN")) {
                section = t.text;
                size = t.size - 1.5;
            } else if (section.isEmpty() || t.size != size) {
                continue;
            } else if (t.face == Face::Bold) {
                result.append({section, t.text.toInt(), {}, 0});
            } else if (!result.isEmpty()) {
                if (result.last().lines.isEmpty())
                    result.last().x = t.x;
                result.last().lines.append(t.text);
            }
        }
    }
    return result;
}

inline QString withoutSpaces(QString s)
{
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}

} // namespace printtest
