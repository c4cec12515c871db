#include "print/puzrenderer.h"

#include "core/common/errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <map>
#include <vector>

namespace tessarine {

namespace {

using namespace print;

constexpr char32_t BmpEnd = 0x10000;

// One face of the print fonts. It is registered with the font database rather than opened as a
// bare QRawFont: the PDF writer embeds only fonts that the database knows by a file name, and
// draws the others as outlines.
class PrintFont final : public FontMetrics
{
public:
    PrintFont(const QString &resource, QFont::Weight weight)
    {
        const int id = QFontDatabase::addApplicationFont(resource);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw UserMessage(QStringLiteral("the print fonts are missing"));
        QFont font(families.first());
        font.setWeight(weight);
        font.setHintingPreference(QFont::PreferNoHinting);
        m_raw = QRawFont::fromFont(font);
        // The database matches by name, so make sure it gave this face and not a neighbour.
        if (!m_raw.isValid() || m_raw.familyName() != families.first() || m_raw.weight() != weight
            || m_raw.style() != QFont::StyleNormal)
            throw UserMessage(QStringLiteral("the print fonts are missing"));
        m_raw.setPixelSize(m_raw.unitsPerEm());

        // The whole Basic Multilingual Plane up front: measuring then costs a table look-up, and
        // the tables never change afterwards.
        QString all(BmpEnd, Qt::Uninitialized);
        for (char32_t c = 0; c < BmpEnd; ++c)
            all[c] = QChar(char16_t(QChar::isSurrogate(c) ? 0 : c));
        m_glyphs.resize(BmpEnd);
        int count = int(BmpEnd);
        m_raw.glyphIndexesForChars(all.constData(), int(BmpEnd), m_glyphs.data(), &count);
        std::vector<QPointF> advances(BmpEnd);
        m_raw.advancesForGlyphIndexes(m_glyphs.data(), advances.data(), int(BmpEnd),
                                      QRawFont::UseDesignMetrics);
        m_advances.resize(BmpEnd);
        for (char32_t c = 0; c < BmpEnd; ++c)
            m_advances[c] = advances[c].x() / m_raw.pixelSize();
    }

    [[nodiscard]] double advance(char32_t c) const override
    {
        if (c < BmpEnd)
            return m_advances[c];
        const quint32 g = glyph(c);
        QPointF a;
        m_raw.advancesForGlyphIndexes(&g, &a, 1, QRawFont::UseDesignMetrics);
        return a.x() / m_raw.pixelSize();
    }

    [[nodiscard]] quint32 glyph(char32_t c) const
    {
        if (c < BmpEnd)
            return m_glyphs[c];
        const QList<quint32> g = m_raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        return g.isEmpty() ? 0 : g.first();
    }

    /// The face at a pixel size; in the PDF one pixel is one point.
    [[nodiscard]] QRawFont at(double size) const
    {
        QRawFont raw = m_raw;
        raw.setPixelSize(size);
        return raw;
    }

private:
    QRawFont m_raw;
    std::vector<quint32> m_glyphs;
    std::vector<double> m_advances;
};

struct Fonts
{
    PrintFont regular {QStringLiteral(":/assets/fonts/RobotoCondensed-Regular.ttf"), QFont::Normal};
    PrintFont bold {QStringLiteral(":/assets/fonts/RobotoCondensed-Bold.ttf"), QFont::Bold};
};

// Loaded once per run; a failed load is tried again on the next call.
const Fonts &fonts()
{
    static const Fonts loaded;
    return loaded;
}

// Paints drawing commands. QPainter's y grows downward like the layout's, so positions pass
// through unchanged.
class CommandPainter
{
public:
    CommandPainter(QPainter &painter, const Fonts &f) : m_painter(painter), m_fonts(f) { }

    void operator()(const Text &t)
    {
        if (t.text.isEmpty())
            return;
        const PrintFont &face = t.face == Face::Bold ? m_fonts.bold : m_fonts.regular;
        QRawFont &raw = m_sized[{t.face, t.size}];
        if (!raw.isValid())
            raw = face.at(t.size);
        // Every glyph at the position the layout measured, so that right-aligned and wrapped
        // text lands exactly where it was planned.
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(t.text.size());
        positions.reserve(t.text.size());
        double x = 0;
        const QStringView text = t.text;
        for (qsizetype i = 0; i < text.size();) {
            char32_t c = text.at(i++).unicode();
            if (QChar::isHighSurrogate(c) && i < text.size() && text.at(i).isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text.at(i++).unicode());
            glyphs.append(face.glyph(c));
            positions.append(QPointF(x, 0));
            x += face.advance(c) * t.size;
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        m_painter.setPen(QColor::fromRgb(QRgb(t.color)));
        m_painter.drawGlyphRun(QPointF(t.x, t.y), run);
    }

    void operator()(const Rect &r)
    {
        const QRectF rect(r.x, r.y, r.width, r.height);
        if (r.filled) {
            m_painter.fillRect(rect, Qt::black);
            return;
        }
        m_painter.setPen(QPen(Qt::black, r.lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(rect);
    }

    void operator()(const Circle &c)
    {
        m_painter.setPen(QPen(Qt::black, CircleLineWidth));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawEllipse(QPointF(c.x, c.y), c.radius, c.radius);
    }

private:
    QPainter &m_painter;
    const Fonts &m_fonts;
    std::map<std::pair<Face, double>, QRawFont> m_sized;
};

// A PDF text string that holds any character: UTF-16BE with a byte-order mark, in hex.
QByteArray pdfString(const QString &s)
{
    QByteArray utf16BE("\xFE\xFF", 2);
    for (const QChar c : s) {
        utf16BE.append(char(c.unicode() >> 8));
        utf16BE.append(char(c.unicode() & 0xFF));
    }
    return '<' + utf16BE.toHex() + '>';
}

// QPdfWriter has no author field, so the document information is replaced by an incremental
// update appended to the finished file, which leaves every byte Qt wrote where it is.
QByteArray withInformation(QByteArray pdf, const QString &title, const QString &author)
{
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt));
    static const QRegularExpression sizeRe(QStringLiteral("/Size (\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root (\\d+) 0 R"));
    static const QRegularExpression infoRe(QStringLiteral("/Info (\\d+) 0 R"));
    static const QRegularExpression startRe(QStringLiteral("startxref\\s+(\\d+)"));
    const auto size = sizeRe.match(trailer);
    const auto root = rootRe.match(trailer);
    const auto info = infoRe.match(trailer);
    const auto start = startRe.match(trailer);
    if (trailerAt < 0 || !size.hasMatch() || !root.hasMatch() || !info.hasMatch()
        || !start.hasMatch())
        throw UserMessage(QStringLiteral("the PDF document could not be written"));

    if (!pdf.endsWith('\n'))
        pdf.append('\n');
    const QByteArray infoObject = info.captured(1).toLatin1();
    const qsizetype objectAt = pdf.size();
    const QByteArray created = QDateTime::currentDateTimeUtc()
                                   .toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'"))
                                   .toLatin1();
    pdf += infoObject + " 0 obj\n<<\n/Title " + pdfString(title) + "\n/Author " + pdfString(author)
        + "\n/Creator " + pdfString(QStringLiteral("Tessarine")) + "\n/Producer "
        + pdfString(QStringLiteral("Qt " QT_VERSION_STR)) + "\n/CreationDate (" + created
        + ")\n>>\nendobj\n";
    const qsizetype xrefAt = pdf.size();
    pdf += "xref\n" + infoObject + " 1\n" + QByteArray::number(objectAt).rightJustified(10, '0')
        + " 00000 n \ntrailer\n<<\n/Size " + size.captured(1).toLatin1() + "\n/Info " + infoObject
        + " 0 R\n/Root " + root.captured(1).toLatin1() + " 0 R\n/Prev "
        + start.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefAt)
        + "\n%%EOF\n";
    return pdf;
}

} // namespace

const FontMetrics &PuzRenderer::metrics(Face face)
{
    return face == Face::Bold ? fonts().bold : fonts().regular;
}

QByteArray PuzRenderer::render(const PuzFile &puzzle, const QString &stamp)
{
    const Fonts &f = fonts();
    const QList<Page> pages = Layout(puzzle, puzzle.number(), f.regular, f.bold, stamp).run();

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(puzzle.title);
        writer.setCreator(QStringLiteral("Tessarine"));
        // One device unit per point, on a page without margins.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            throw UserMessage(QStringLiteral("the PDF document could not be written"));
        CommandPainter paint(painter, f);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            for (const Draw &draw : pages.at(i))
                std::visit(paint, draw);
        }
        painter.end();
    }
    return withInformation(std::move(bytes), puzzle.title, puzzle.author);
}

} // namespace tessarine
