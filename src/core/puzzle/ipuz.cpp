/*
 * Converts an ipuz crossword, which is a JSON document, into the bytes writePuz produces.
 * ipuzToPuz checks the size, strips a byte-order mark and an ipuz(...) wrapper, and parses the
 * JSON. It throws FormatError for anything that is not a crossword, a grid side outside 1–60,
 * mismatched grids, a missing solution, barred squares or an empty answer. Grid squares become
 * answers, blocks and circles. Texts pass through ipuzText, which turns markup and entities into
 * plain text before cleanText. Clues are collected by number, then ordered by numberGrid's
 * numbering, one for each across or down start.
 */
#include "core/puzzle/ipuz.h"

#include "core/common/errors.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"

#include <QRegularExpression>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessarine {

namespace {

using Json = nlohmann::ordered_json;

// 2097152 bytes is 2 × 1024 × 1024. Larger input is refused before any decoding.
constexpr qsizetype MaxIpuzSize = 2097152;
// Used as a substring: looksLikeIpuz only asks whether the head contains it.
constexpr QLatin1StringView IpuzDomain("ipuz.org");
// A kind entry counts when it contains this string, so longer kind strings that include it also
// match.
constexpr QLatin1StringView CrosswordKind("ipuz.org/crossword");

[[noreturn]] void refuse(const char *message)
{
    // Every refusal ends the conversion with a FormatError.
    throw FormatError(QString::fromLatin1(message));
}

QString jsonText(const Json &v)
{
    // get_ref throws when v is not a string, so every caller checks is_string first.
    return QString::fromStdString(v.get_ref<const std::string &>());
}

const Json *member(const Json &object, const char *name)
{
    // A non-object gives null instead of throwing, so any value can be probed.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<long long> toInt(const Json *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<unsigned long long>();
        // Unsigned values above LLONG_MAX are clamped to LLONG_MAX rather than wrapping to a
        // negative number.
        return u > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)u;
    }
    if (v->is_number_integer())
        return v->get<long long>();
    // Integers written as strings are accepted, with surrounding spaces ignored: " 12 " gives 12.
    // Floats, other strings and other types give nothing.
    if (v->is_string()) {
        bool ok = false;
        const long long n = jsonText(*v).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString decodeEntities(const QString &text)
{
    // Matches hex references of 1–6 digits, decimal references of 1–7 digits, and names of 2–8
    // letters. With those digit limits, the parsed number always fits in a uint.
    static const QRegularExpression entity(
        QStringLiteral("&(?:#x([0-9a-fA-F]{1,6})|#([0-9]{1,7})|([A-Za-z]{2,8}));"));
    static const std::map<QString, QString> named {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))},
        {QStringLiteral("ldquo"), QString(QChar(0x201C))},
    };
    // Text without an ampersand is returned without running the regular expression.
    if (!text.contains(u'&'))
        return text;
    QString out;
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous match and this one unchanged.
        out.append(QStringView(text).mid(last, m.capturedStart() - last));
        last = m.capturedEnd();
        if (m.hasCaptured(3)) {
            const auto found = named.find(m.captured(3));
            // An unknown name is kept as written, ampersand and semicolon included.
            out.append(found != named.end() ? found->second : m.captured(0));
            continue;
        }
        const uint code = m.hasCaptured(1) ? m.captured(1).toUInt(nullptr, 16)
                                           : m.captured(2).toUInt(nullptr, 10);
        // Code points are clamped to 32..0x10FFFF: "&#9;" becomes a space, and an oversized number
        // becomes U+10FFFF.
        const char32_t clamped = std::clamp<uint>(code, 32, 0x10FFFF);
        // Code points above U+FFFF need a surrogate pair, which fromUcs4 builds.
        if (clamped > 0xFFFF) {
            const char32_t one[1] = {clamped};
            out.append(QString::fromUcs4(one, 1));
        } else {
            out.append(QChar(char16_t(clamped)));
        }
    }
    out.append(QStringView(text).mid(last));
    return out;
}

QString ipuzText(const Json *v)
{
    if (!v || !v->is_string())
        return QString();
    QString text = jsonText(*v);
    // Only text containing '<' goes through the markup pass. First, <br>, <br/> and <BR /> become
    // line feeds; only then are tags of up to 200 inner characters removed, which would otherwise
    // delete the breaks.
    if (text.contains(u'<')) {
        static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]{0,200}>"));
        text.replace(lineBreak, QStringLiteral("\n"));
        text.remove(tag);
    }
    // Entities are decoded after the tags are stripped, so "&lt;b&gt;" survives as the literal
    // text "<b>". The result is cleaned as multiline text with a 4000-character cap.
    return cleanText(decodeEntities(text), 4000, true);
}

QString asciiAnswer(const QString &text)
{
    QString out;
    // Upper-casing first lets lower-case accented letters reach the cases below. Punctuation,
    // spaces and anything without a case here are dropped.
    for (const QChar ch : text.toUpper()) {
        const char16_t c = ch.unicode();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            out.append(ch);
            continue;
        }
        switch (c) {
        case u'À':
        case u'Á':
        case u'Â':
        case u'Ã':
        case u'Ä':
        case u'Å':
            out.append(u'A');
            break;
        case u'Ç':
            out.append(u'C');
            break;
        case u'È':
        case u'É':
        case u'Ê':
        case u'Ë':
            out.append(u'E');
            break;
        case u'Ì':
        case u'Í':
        case u'Î':
        case u'Ï':
            out.append(u'I');
            break;
        case u'Ñ':
            out.append(u'N');
            break;
        case u'Ò':
        case u'Ó':
        case u'Ô':
        case u'Õ':
        case u'Ö':
        case u'Ø':
            out.append(u'O');
            break;
        case u'Ù':
        case u'Ú':
        case u'Û':
        case u'Ü':
            out.append(u'U');
            break;
        case u'Ý':
            out.append(u'Y');
            break;
        case u'ß':
            out.append(u"SS");
            break;
        case u'Æ':
            out.append(u"AE");
            break;
        case u'Œ':
            out.append(u"OE");
            break;
        default:
            break;
        }
    }
    // At most 10 characters are kept. For example, "crème brûlée" gives "CREMEBRULEE", which is
    // cut to "CREMEBRULE".
    return out.left(10);
}

QString licenseName(const QString &text)
{
    // "CC-BY-SA-4.0" becomes "CC BY-SA 4.0", and "CC0-1.0" becomes "CC0 1.0". Anything else is
    // returned as given.
    static const QRegularExpression cc(QStringLiteral("^CC-([A-Za-z-]+)-([0-9]\\.[0-9])$"));
    static const QRegularExpression cc0(QStringLiteral("^CC0-([0-9]\\.[0-9])$"));
    if (const auto m = cc.match(text); m.hasMatch())
        return QStringLiteral("CC ") + m.captured(1) + u' ' + m.captured(2);
    if (const auto m = cc0.match(text); m.hasMatch())
        return QStringLiteral("CC0 ") + m.captured(1);
    return text;
}

const Json &grid(const Json *value, int width, int height, const char *name)
{
    // There must be exactly height rows, each an array of exactly width entries; a missing value
    // fails as well.
    bool ok = value && value->is_array() && value->size() == size_t(height);
    for (size_t r = 0; ok && r < value->size(); ++r)
        ok = (*value)[r].is_array() && (*value)[r].size() == size_t(width);
    if (!ok)
        throw FormatError(QStringLiteral("The %1 grid doesn't match the puzzle size")
                              .arg(QLatin1StringView(name)));
    return *value;
}

bool isMarker(const Json &cell, const QString &marker)
{
    // Only strings can match, so a number never equals the marker even when it prints the same.
    return cell.is_string() && jsonText(cell) == marker;
}

QString cellText(const Json &v)
{
    if (v.is_string())
        return jsonText(v);
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Other values are written as their JSON text, so the number 7 gives "7".
    return QString::fromStdString(v.dump());
}

} // namespace

bool looksLikeIpuz(QByteArrayView bytes)
{
    qsizetype i = 0;
    // A UTF-8 byte-order mark is skipped.
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size()
           && (bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == ' '))
        ++i;
    // The first byte after white space must open an object or begin an "ipuz(" wrapper.
    if (i >= bytes.size() || (bytes[i] != '{' && bytes[i] != 'i'))
        return false;
    // Only the first 4096 bytes are searched, read as Latin-1 so that no decoding can fail.
    const QString head =
        QString::fromLatin1(bytes.sliced(i, std::min<qsizetype>(4096, bytes.size() - i)));
    return head.contains(IpuzDomain);
}

QByteArray ipuzToPuz(QByteArrayView bytes, const QString &credit)
{
    if (bytes.size() > MaxIpuzSize)
        refuse("File is too large to be a crossword");

    // A leading U+FEFF is removed, and the text is trimmed again behind it.
    QString text = QString::fromUtf8(bytes).trimmed();
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1).trimmed();
    // Removes the wrapper: five characters for "ipuz(" at the front and the closing parenthesis at
    // the end.
    if (text.startsWith(QLatin1StringView("ipuz(")) && text.endsWith(u')'))
        text = text.mid(5, text.size() - 6);

    // Parses without exceptions: a syntax error gives a discarded value instead of throwing.
    const Json doc = Json::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        refuse("Not a readable .ipuz file");

    bool crossword = false;
    // The document is a crossword when any string in kind contains the crossword kind. A kind that
    // is not an array counts as no kind.
    if (const Json *kind = member(doc, "kind"); kind && kind->is_array()) {
        for (const Json &k : *kind)
            crossword = crossword || (k.is_string() && jsonText(k).contains(CrosswordKind));
    }
    if (!crossword)
        refuse("Not a crossword (only ipuz crosswords are supported)");

    const Json *dims = member(doc, "dimensions");
    const auto w = dims && dims->is_object() ? toInt(member(*dims, "width")) : std::nullopt;
    const auto h = dims && dims->is_object() ? toInt(member(*dims, "height")) : std::nullopt;
    // Both sides must be whole numbers from 1 to 60.
    if (!w || !h || *w < 1 || *w > 60 || *h < 1 || *h > 60)
        refuse("Grid size is out of range");
    const int width = int(*w);
    const int height = int(*h);

    const Json *blockMember = member(doc, "block");
    // "#" is used when the document gives no string block marker.
    const QString marker =
        blockMember && blockMember->is_string() ? jsonText(*blockMember) : QStringLiteral("#");

    const Json &puzzle = grid(member(doc, "puzzle"), width, height, "puzzle");
    const Json *solutionMember = member(doc, "solution");
    // An explicit null solution is refused like a missing one, before grid() would report a size
    // mismatch.
    if (!solutionMember || solutionMember->is_null())
        refuse("This puzzle has no answers to check against");
    const Json &solution = grid(solutionMember, width, height, "answers");

    const int n = width * height;
    QStringList answers(n);
    QList<bool> blocks(n, false);
    QList<bool> circles(n, false);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int i = r * width + c;
            const Json &cell = puzzle[r][c];
            // A square is a block when it is null, is the marker itself, or is an object whose
            // "cell" is the marker.
            if (cell.is_null() || isMarker(cell, marker)
                || (cell.is_object() && member(cell, "cell")
                    && isMarker(*member(cell, "cell"), marker))) {
                blocks[i] = true;
                continue;
            }
            if (const Json *style = member(cell, "style"); style && style->is_object()) {
                // Any "barred" key refuses the file, whatever its value.
                if (member(*style, "barred"))
                    refuse("Barred grids aren't supported yet");
                if (const Json *shape = member(*style, "shapebg");
                    shape && shape->is_string() && jsonText(*shape) == u"circle")
                    circles[i] = true;
            }
            const Json *answerCell = &solution[r][c];
            // A static null gives answerCell something to point to when a solution object has no
            // "value".
            static const Json null;
            if (answerCell->is_object()) {
                const Json *value = member(*answerCell, "value");
                answerCell = value ? value : &null;
            }
            // A square that is open in the puzzle but null or the marker in the solution also
            // becomes a block, and loses any circle.
            if (answerCell->is_null() || isMarker(*answerCell, marker)) {
                blocks[i] = true;
                circles[i] = false;
                continue;
            }
            answers[i] = asciiAnswer(cellText(*answerCell));
            // The answer is empty when nothing in it survives asciiAnswer, such as a lone "-" or a
            // letter from another script.
            if (answers[i].isEmpty())
                refuse("An answer square is empty");
        }
    }

    const QString title = ipuzText(member(doc, "title"));
    const QString author = ipuzText(member(doc, "author"));
    QString license;
    // Takes the first key, in document order, that is "license" or ends in ":license";
    // ordered_json keeps that order.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (name == u"license" || name.endsWith(QLatin1StringView(":license"))) {
            license = licenseName(ipuzText(&it.value()));
            break;
        }
    }
    QString copyright = ipuzText(member(doc, "copyright"));
    if (copyright.isEmpty() && !license.isEmpty())
        copyright = author.isEmpty() ? license : author + QStringLiteral(", ") + license;

    QStringList paragraphs {ipuzText(member(doc, "intro")), ipuzText(member(doc, "notes"))};
    if (!license.isEmpty())
        paragraphs.append(QStringLiteral("License: ") + license);
    // The credit is cleaned as a single line, capped at 600 characters.
    paragraphs.append(cleanText(credit, 600));
    // Removing empty paragraphs keeps the "\n\n" join from producing blank gaps.
    paragraphs.removeAll(QString());
    const QString notes = paragraphs.join(QStringLiteral("\n\n"));

    std::map<long long, QString> acrossClues;
    std::map<long long, QString> downClues;
    if (const Json *clues = member(doc, "clues"); clues && clues->is_object()) {
        for (auto it = clues->begin(); it != clues->end(); ++it) {
            // Only the text before the first colon counts, trimmed and lower-cased, so "Across"
            // and "across:extra" both select the across list. Other lists are ignored.
            const QString name =
                QString::fromStdString(it.key()).section(u':', 0, 0).trimmed().toLower();
            auto *list = name == u"across" ? &acrossClues : name == u"down" ? &downClues : nullptr;
            if (!list || !it.value().is_array())
                continue;
            for (const Json &entry : it.value()) {
                std::optional<long long> number;
                QString clue;
                // An entry is either [number, clue, ...] or an object with "number" and "clue".
                // Entries without a usable number are skipped, and a repeated number keeps the
                // last clue.
                if (entry.is_array() && entry.size() >= 2) {
                    number = toInt(&entry[0]);
                    clue = ipuzText(&entry[1]);
                } else if (entry.is_object()) {
                    number = toInt(member(entry, "number"));
                    clue = ipuzText(member(entry, "clue"));
                }
                if (number)
                    (*list)[*number] = clue;
            }
        }
    }

    // Clues are emitted in square order, across before down at the same square, one for every
    // start. A start that has no clue in the file gets an empty one.
    const GridStarts starts = numberGrid(blocks, width, height);
    QStringList clueList;
    const auto clueOf = [](const std::map<long long, QString> &list, int number) {
        const auto found = list.find(number);
        return found == list.end() ? QString() : found->second;
    };
    for (int i = 0; i < n; ++i) {
        if (starts.startsAcross[i])
            clueList.append(clueOf(acrossClues, starts.numbers[i]));
        if (starts.startsDown[i])
            clueList.append(clueOf(downClues, starts.numbers[i]));
    }

    return writePuz(answers, author, circles, clueList, copyright, height, notes, title, width);
}

} // namespace tessarine
