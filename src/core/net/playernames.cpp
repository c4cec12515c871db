/*
 * Cleans player names, hides them when the settings ask, and makes random animal-and-fruit names.
 * A received name is first cut by cleanText. It is then split into lower-cased words, with
 * look-alike digits and symbols read as letters, and checked by WordFilter against the compiled-in
 * list. An offensive name is swapped for a random name drawn from a SeededRandom seeded by the
 * name itself, so the same input always gives the same replacement. Initials stand in for names in
 * streamer mode or when other names are hidden, and the invite text depends on the session's reach
 * and code.
 */
#include "core/net/playernames.h"

#include "core/net/hostsession.h"

#include "core/puzzle/cleantext.h"
#include "core/settings/settings.h"
#include "offensivewords_data.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

// The limit cleanName hands to cleanText, in UTF-16 code units as the text is measured there.
constexpr int MaxNameLength = 24;

// ---- Offensive words ----

// The compiled-in word list, lower-case a-z, one entry per line. Entries of up to four letters
// must equal a whole word of the name; longer ones may sit anywhere inside one. A name is checked
// on every peer message that carries one, so the longer entries are matched all at once by an
// Aho-Corasick automaton and the short ones by binary search.
class WordFilter
{
public:
    WordFilter()
    {
        // State 0 is the root, and it is created first so that 0 can also mean "no edge" in a row:
        // no edge ever leads back to the root before link runs.
        m_next.push_back({});
        m_terminal.push_back(false);
        const std::string_view text(OffensiveWordsText);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            // Only a-z counts, so a checkout that turned the line ends into CR LF still works.
            std::string word;
            for (const char ch : text.substr(start, end - start)) {
                if (ch >= 'a' && ch <= 'z')
                    word += ch;
            }
            if (!word.empty()) {
                // Entries of four letters or fewer go only to the sorted list, so they are never
                // found inside a longer word.
                if (word.size() <= ShortLength)
                    m_short.emplace_back(word);
                else
                    addLong(word);
            }
            start = end + 1;
        }
        // The sort is needed for the binary_search in matches.
        std::sort(m_short.begin(), m_short.end());
        link();
    }

    [[nodiscard]] bool matches(const std::string &candidate) const
    {
        // Short entries are tried only against a whole candidate of at most four letters, so a
        // four-letter entry matches that word exactly and not inside "xxxxabcd".
        if (candidate.size() <= ShortLength
            && std::binary_search(m_short.begin(), m_short.end(), candidate))
            return true;
        // Candidates must hold only a-z, as filterWords and squeeze make them, since each
        // character indexes a 26-wide row directly.
        int state = 0;
        for (const char ch : candidate) {
            state = m_next[state][ch - 'a'];
            // link has already folded each suffix's end mark into every state, so stopping at the
            // first marked state catches any long entry ending at this position.
            if (m_terminal[state])
                return true;
        }
        return false;
    }

private:
    static constexpr size_t ShortLength = 4;
    using Row = std::array<int, 26>;

    void addLong(const std::string &word)
    {
        int state = 0;
        for (const char ch : word) {
            const int letter = ch - 'a';
            // A new state gets the next free index, and its empty row and false end mark are
            // pushed in step so both vectors stay the same length.
            if (m_next[state][letter] == 0) {
                m_next[state][letter] = int(m_next.size());
                m_next.push_back({});
                m_terminal.push_back(false);
            }
            state = m_next[state][letter];
        }
        m_terminal[state] = true;
    }

    // Turns the trie into a full transition table: a missing edge follows the longest proper
    // suffix that is also a prefix, and a state ends a match if any of its suffixes does.
    void link()
    {
        std::vector<int> fail(m_next.size(), 0);
        std::vector<int> queue;
        // The root's own children keep the root as their failure state, which the zero-filled fail
        // vector already gives them.
        for (const int child : m_next[0]) {
            if (child != 0)
                queue.push_back(child);
        }
        // Breadth-first order handles each state after its failure state, which is shallower, so
        // the failure state's row is already complete when it is copied from.
        for (size_t head = 0; head < queue.size(); ++head) {
            const int state = queue[head];
            // A state also ends a match when its failure state does, so an entry that is a suffix
            // of the path read so far is not missed.
            m_terminal[state] = m_terminal[state] || m_terminal[fail[state]];
            for (size_t letter = 0; letter < 26; ++letter) {
                int &child = m_next[state][letter];
                if (child != 0) {
                    fail[child] = m_next[fail[state]][letter];
                    queue.push_back(child);
                } else {
                    // A missing edge takes the failure state's edge for that letter, so matches
                    // never needs to follow failure links at run time.
                    child = m_next[fail[state]][letter];
                }
            }
        }
    }

    std::vector<std::string> m_short;
    std::vector<Row> m_next;
    std::vector<bool> m_terminal;
};

const WordFilter &wordFilter()
{
    // Built once on first use and shared afterwards; a function-local static is initialized only
    // once even if threads race to it.
    static const WordFilter filter;
    return filter;
}

QChar unLeet(QChar ch)
{
    // Applied before lower-casing and only to the copy the filter reads, so the shown name keeps
    // its digits and symbols.
    switch (ch.unicode()) {
    case u'0':
        return u'o';
    case u'1':
    case u'!':
        return u'i';
    case u'3':
        return u'e';
    case u'4':
    case u'@':
        return u'a';
    case u'5':
    case u'$':
        return u's';
    case u'7':
        return u't';
    case u'8':
        return u'b';
    case u'|':
        return u'l';
    default:
        return ch;
    }
}

bool isLowerAscii(QChar ch)
{
    return ch >= u'a' && ch <= u'z';
}

bool isUpperAscii(QChar ch)
{
    return ch >= u'A' && ch <= u'Z';
}

// "BigDog" reads as "Big Dog".
QString splitCaseBoundaries(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text.at(i));
        // Only an ASCII lower-case letter followed by an ASCII capital splits, so "ABc" stays
        // whole and non-Latin letters never split.
        if (i + 1 < text.size() && isLowerAscii(text.at(i)) && isUpperAscii(text.at(i + 1)))
            out.append(u' ');
    }
    return out;
}

// The words the filter looks at: letters for look-alike digits and symbols, split at case
// boundaries and at anything but a-z, with runs of single letters ("b.a.d", "b a d") joined.
std::vector<std::string> filterWords(const QString &name)
{
    QString text = name;
    // Leet is undone before case splitting, so "B1gD0g" becomes "BigDog", then "big dog", giving
    // the words big and dog.
    for (QChar &ch : text)
        ch = unLeet(ch);
    text = splitCaseBoundaries(text).toLower();

    std::vector<std::string> words;
    std::string pending;
    std::string piece;
    const auto endPiece = [&] {
        // A one-letter piece is held back and glued to the next one-letter pieces; a longer piece
        // first flushes that run. "my b a d dog" gives my, bad, dog.
        if (piece.size() == 1) {
            pending += piece;
        } else if (!piece.empty()) {
            if (!pending.empty())
                words.push_back(std::exchange(pending, {}));
            words.push_back(piece);
        }
        piece.clear();
    };
    for (const QChar ch : std::as_const(text)) {
        if (isLowerAscii(ch))
            piece += char(ch.unicode());
        else
            endPiece();
    }
    endPiece();
    // A run of single letters at the end of the name is flushed here, since no longer piece
    // followed it.
    if (!pending.empty())
        words.push_back(pending);
    return words;
}

// "bookkeeper" reads as "bokeper".
std::string squeeze(const std::string &word)
{
    std::string out;
    out.reserve(word.size());
    for (const char ch : word) {
        // Each run of one repeated letter is cut to a single letter, so doubled letters do not
        // hide an entry from the filter.
        if (out.empty() || out.back() != ch)
            out += ch;
    }
    return out;
}

// ---- Name parts ----

constexpr std::array<const char16_t *, 122> Animals {
    u"Aardvark",   u"Aardwolf",   u"Albatross", u"Alpaca",     u"Armadillo",  u"Axolotl",
    u"Babirusa",   u"Badger",     u"Beaver",    u"Bilby",      u"Binturong",  u"Bison",
    u"Blobfish",   u"Bobcat",     u"Bongo",     u"Capybara",   u"Caracal",    u"Caribou",
    u"Cassowary",  u"Chameleon",  u"Cheetah",   u"Chinchilla", u"Coati",      u"Coyote",
    u"Crane",      u"Dhole",      u"Dikdik",    u"Dingo",      u"Dolphin",    u"Dormouse",
    u"Dugong",     u"Echidna",    u"Egret",     u"Ferret",     u"Flamingo",   u"Fossa",
    u"Frogmouth",  u"Galago",     u"Gazelle",   u"Gecko",      u"Gelada",     u"Gerenuk",
    u"Gharial",    u"Gibbon",     u"Giraffe",   u"Hedgehog",   u"Hellbender", u"Heron",
    u"Hoatzin",    u"Ibex",       u"Iguana",    u"Indri",      u"Jackal",     u"Jaguar",
    u"Jerboa",     u"Kakapo",     u"Kestrel",   u"Kiang",      u"Kinkajou",   u"Kiwi",
    u"Koala",      u"Lemur",      u"Llama",     u"Loris",      u"Lynx",       u"Manatee",
    u"Margay",     u"Markhor",    u"Marmot",    u"Meerkat",    u"Mongoose",   u"Moose",
    u"Mudskipper", u"Muntjac",    u"Narwhal",   u"Newt",       u"Nudibranch", u"Numbat",
    u"Numbfish",   u"Ocelot",     u"Okapi",     u"Olm",        u"Otter",      u"Pademelon",
    u"Panda",      u"Pangolin",   u"Pelican",   u"Penguin",    u"Pika",       u"Platypus",
    u"Potoo",      u"Puffin",     u"Quail",     u"Quetzal",    u"Quokka",     u"Quoll",
    u"Raccoon",    u"Raven",      u"Saiga",     u"Salamander", u"Serval",     u"Shoebill",
    u"Sifaka",     u"Sloth",      u"Solenodon", u"Springbok",  u"Sunbittern", u"Takin",
    u"Tapir",      u"Tardigrade", u"Tarsier",   u"Tenrec",     u"Toucan",     u"Tuatara",
    u"Vaquita",    u"Wallaroo",   u"Walrus",    u"Wobbegong",  u"Wombat",     u"Yak",
    u"Zebra",      u"Zorilla",
};

constexpr std::array<const char16_t *, 118> Fruits {
    u"Ackee",      u"Apricot",     u"Artichoke",  u"Asparagus",   u"Avocado",    u"Banana",
    u"Beet",       u"Bergamot",    u"Blueberry",  u"Boysenberry", u"Breadfruit", u"Broccoli",
    u"Burdock",    u"Cabbage",     u"Calamansi",  u"Cantaloupe",  u"Cardoon",    u"Carrot",
    u"Cassava",    u"Cauliflower", u"Celeriac",   u"Celery",      u"Chayote",    u"Cherimoya",
    u"Cherry",     u"Chickpea",    u"Clementine", u"Cloudberry",  u"Coconut",    u"Cranberry",
    u"Cucumber",   u"Daikon",      u"Damson",     u"Date",        u"Durian",     u"Eggplant",
    u"Elderberry", u"Endive",      u"Feijoa",     u"Fennel",      u"Fiddlehead", u"Fig",
    u"Gooseberry", u"Grape",       u"Guava",      u"Huckleberry", u"Jabuticaba", u"Jackfruit",
    u"Jicama",     u"Jujube",      u"Kabocha",    u"Kale",        u"Kiwano",     u"Kohlrabi",
    u"Kumquat",    u"Leek",        u"Lemon",      u"Lentil",      u"Lime",       u"Lingonberry",
    u"Longan",     u"Loquat",      u"Lovage",     u"Lychee",      u"Mango",      u"Mangosteen",
    u"Medlar",     u"Melon",       u"Mizuna",     u"Mulberry",    u"Mushroom",   u"Nectarine",
    u"Okra",       u"Olive",       u"Onion",      u"Papaya",      u"Parsnip",    u"Pawpaw",
    u"Peach",      u"Pear",        u"Pepper",     u"Persimmon",   u"Physalis",   u"Pitaya",
    u"Plum",       u"Pomegranate", u"Pomelo",     u"Potato",      u"Pumpkin",    u"Purslane",
    u"Quandong",   u"Quince",      u"Radish",     u"Rambutan",    u"Rhubarb",    u"Romanesco",
    u"Rutabaga",   u"Salak",       u"Salsify",    u"Samphire",    u"Sapodilla",  u"Shallot",
    u"Sloe",       u"Soursop",     u"Spinach",    u"Squash",      u"Starfruit",  u"Sunchoke",
    u"Tamarillo",  u"Tamarind",    u"Tangerine",  u"Taro",        u"Tomatillo",  u"Tomato",
    u"Turnip",     u"Yam",         u"Yuzu",       u"Zucchini",
};

// N is taken from the array's type, so each list's size follows its initializer.
template<size_t N>
QStringList listOf(const std::array<const char16_t *, N> &names)
{
    QStringList list;
    list.reserve(qsizetype(N));
    for (const char16_t *name : names)
        list.append(QString::fromUtf16(name));
    return list;
}

bool hidesNames(const Settings &settings)
{
    // Names are hidden when either setting asks for it; each one alone is enough.
    return settings.streamerMode || !settings.showOtherNames;
}

} // namespace

// ---- SeededRandom (PCG32, XSH RR) ----

SeededRandom::SeededRandom(quint64 seed, quint64 stream) : m_increment((stream << 1u) | 1u)
{
    // The first step mixes the increment into the starting state before the seed is added, and the
    // second mixes in the seed, so nearby seeds still start far apart.
    next();
    m_state += seed;
    next();
}

quint32 SeededRandom::next()
{
    const quint64 old = m_state;
    // The output is taken from the old state, while the state moves on by one multiply-and-add
    // step.
    m_state = old * 6364136223846793005ULL + m_increment;
    const auto xorShifted = quint32(((old >> 18u) ^ old) >> 27u);
    // The top five bits of the old state pick a rotation of 0 to 31.
    const auto rotation = quint32(old >> 59u);
    // Masking the left shift with 31 makes a rotation of 0 shift by 0 rather than 32, which would
    // be undefined for a 32-bit value.
    return (xorShifted >> rotation) | (xorShifted << ((0u - rotation) & 31u));
}

quint32 SeededRandom::bounded(quint32 bound)
{
    // Rejecting the few values below 2^32 mod bound keeps every result equally likely.
    const quint32 threshold = (0u - bound) % bound;
    for (;;) {
        const quint32 r = next();
        if (r >= threshold)
            return r % bound;
    }
}

// ---- Names ----

const QStringList &nameAnimals()
{
    static const QStringList list = listOf(Animals);
    return list;
}

const QStringList &nameFruits()
{
    static const QStringList list = listOf(Fruits);
    return list;
}

QString randomPlayerName()
{
    // Both seed and stream come from Qt's global generator, so each call starts an independent
    // sequence.
    SeededRandom random(QRandomGenerator::global()->generate64(),
                        QRandomGenerator::global()->generate64());
    return randomPlayerName(random);
}

QString randomPlayerName(SeededRandom &random)
{
    // The animal is drawn before the fruit; with the same generator state the same pair always
    // comes out.
    const quint32 animal = random.bounded(quint32(Animals.size()));
    const quint32 fruit = random.bounded(quint32(Fruits.size()));
    // The parts join with no space, e.g. "Otter" and "Mango" make "OtterMango", which
    // splitCaseBoundaries and initials read as two words, "OM".
    return QString::fromUtf16(Animals[animal]) + QString::fromUtf16(Fruits[fruit]);
}

bool isOffensiveName(const QString &name)
{
    const WordFilter &filter = wordFilter();
    for (const std::string &word : filterWords(name)) {
        // The squeezed form is tried as well as the word itself, so an entry is also caught when
        // its letters are doubled in the name.
        if (filter.matches(word) || filter.matches(squeeze(word)))
            return true;
    }
    return false;
}

QString safeName(const QString &name)
{
    if (!isOffensiveName(name))
        return name;
    // A fixed hash of the name's code units, kept to 31 bits, seeds the replacement, so every copy
    // that cleans the same name picks the same animal and fruit.
    quint64 seed = 7;
    for (const QChar unit : name)
        seed = (seed * 31u + unit.unicode()) & 0x7FFFFFFFu;
    SeededRandom random(seed);
    return randomPlayerName(random);
}

QString cleanName(const QString &value)
{
    // A non-empty result is still checked for offensive words; only an empty one becomes "Player".
    const QString cleaned = cleanText(value, MaxNameLength);
    if (cleaned.isEmpty())
        return u"Player"_s;
    return safeName(cleaned);
}

QString cleanName(const nlohmann::ordered_json &value)
{
    // A missing or non-string JSON name goes the same way as an empty text.
    if (!value.is_string())
        return cleanName(QString());
    return cleanName(QString::fromStdString(value.get_ref<const std::string &>()));
}

QString avatarLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return u"?"_s;
    // A character outside the basic plane is two code units; both are kept.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QString initials(const QString &name)
{
    // Case boundaries become spaces first, so "OtterMango" gives "OM" and a single word gives one
    // letter.
    const QString words = splitCaseBoundaries(name.trimmed());
    QString result;
    int count = 0;
    qsizetype i = 0;
    // At most two words are used, so "Big Dog House" gives "BD".
    while (i < words.size() && count < 2) {
        while (i < words.size() && words.at(i).isSpace())
            ++i;
        if (i == words.size())
            break;
        // A whole character, so that a surrogate pair is not cut in half.
        const qsizetype width = words.at(i).isHighSurrogate() && i + 1 < words.size()
                && words.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        result += words.mid(i, width).toUpper();
        ++count;
        while (i < words.size() && !words.at(i).isSpace())
            ++i;
    }
    // A name that is empty or only whitespace gives "?", as avatarLetter does.
    return count == 0 ? u"?"_s : result;
}

QString shownName(const Settings &settings, const QString &name)
{
    return hidesNames(settings) ? initials(name) : name;
}

QString shownText(const Settings &settings, const QString &text, const QStringList &playerNames)
{
    if (!hidesNames(settings))
        return text;
    QString shown = text;
    // Each non-empty player name is replaced, case-sensitively, by its initials in list order;
    // empty names are skipped.
    for (const QString &name : playerNames) {
        if (!name.isEmpty())
            shown.replace(name, initials(name));
    }
    return shown;
}

QString inviteText(const HostSession &session, const QString &siteUrl)
{
    if (session.global()) {
        QString site = siteUrl;
        // Trailing slashes are dropped so the site URL and "/play" join with exactly one slash.
        while (site.endsWith(u'/'))
            site.chop(1);
        return u"Join my Tessarine game! Open Tessarine (the app, or "_s + site
            + u"/play), choose Join game, and enter the code "_s + session.code() + u"."_s;
    }
    QString text =
        u"Join my Tessarine game on our Wi-Fi! Open the Tessarine app, choose Join game, pick my game"_s;
    // A LAN game names its code only when the session requires one; otherwise picking the game is
    // enough.
    if (session.requireCode())
        text += u", and enter the code "_s + session.code();
    return text + u"."_s;
}

} // namespace tessarine
