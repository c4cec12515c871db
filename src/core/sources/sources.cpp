/*
 * Reads, checks and writes the sources subsystem's saved state as ordered JSON, and fetches the
 * recommended-source catalog. PuzzleSource::fromJson and SourceState::fromJson are forgiving
 * readers: an entry that lacks what it needs is dropped, and a field of the wrong type keeps its
 * default. SourcesState::load runs them over sources.json, and save writes the same shape back
 * through an atomic file write. fetchCatalog uses the same entry reader, sourcesOf, as load, but
 * caps both the bytes downloaded and the entries read. folderName turns a source's name into the
 * leaf of its library folder.
 */
#include "core/sources/sources.h"

#include "core/common/atomicwrite.h"
#include "core/common/filenames.h"
#include "core/puzzle/cleantext.h"
#include "core/settings/settings.h"
#include "core/sources/datetimes.h"

#include <QFile>

using Json = nlohmann::ordered_json;

namespace tessarine {

namespace {

// Most bytes the catalog download may bring: 262,144, which is 256 KiB.
constexpr qsizetype CatalogCap = 262'144;
// Most catalog array elements looked at, whether they turn out valid or not.
constexpr int CatalogEntries = 100;

QString textOf(const Json &value)
{
    // get_ref throws on anything but a string, so every caller tests is_string first.
    return QString::fromStdString(value.get_ref<const std::string &>());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(utf8(*text)) : Json(nullptr);
}

// A pointer into the object lets callers test presence and type without copying; it is null when
// the key is absent.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Absent and non-string both give none, so a numeric "id" makes fromJson reject the whole entry.
std::optional<QString> stringMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return textOf(*value);
}

// A stored date-time is read from whatever the value's text is, so 42 reads as "42".
std::optional<QDateTime> dateTimeOf(const Json &value)
{
    // toJson writes null for an absent time, so this reads it back as none.
    if (value.is_null())
        return std::nullopt;
    return parseIsoDateTime(value.is_string() ? textOf(value)
                                              : QString::fromStdString(value.dump()));
}

// UTF-8 with malformed sequences replaced, then JSON; discarded when it is not JSON.
Json decodeJson(const QByteArray &bytes)
{
    const std::string text = QString::fromUtf8(bytes).toStdString();
    // allow_exceptions false yields a discarded value on bad input; it is not an object, so
    // callers fall back to their defaults.
    return Json::parse(text, nullptr, false);
}

std::optional<SourceKind> kindOf(const QString &name)
{
    // The inverse of kindName, found by trying each kind; an unknown or empty name gives none.
    for (const SourceKind kind : {SourceKind::Rss, SourceKind::Latest, SourceKind::Dated}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QList<PuzzleSource> sourcesOf(const Json &array, qsizetype limit)
{
    QList<PuzzleSource> sources;
    qsizetype looked = 0;
    for (const Json &element : array) {
        // The limit counts elements looked at, not kept: with limit 100, a catalog whose first 100
        // entries are invalid yields nothing.
        if (looked++ >= limit)
            break;
        if (std::optional<PuzzleSource> source = PuzzleSource::fromJson(element))
            sources.append(std::move(*source));
    }
    return sources;
}

} // namespace

QString kindName(SourceKind kind)
{
    switch (kind) {
    case SourceKind::Rss:
        return QStringLiteral("rss");
    case SourceKind::Latest:
        return QStringLiteral("latest");
    case SourceKind::Dated:
        return QStringLiteral("dated");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<PuzzleSource> PuzzleSource::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> id = stringMember(value, "id");
    const std::optional<QString> name = stringMember(value, "name");
    const std::optional<QString> url = stringMember(value, "url");
    const std::optional<SourceKind> kind = kindOf(stringMember(value, "kind").value_or(QString()));
    // All four required fields are checked before anything is cleaned or cut.
    if (!id || !name || !url || !kind)
        return std::nullopt;
    const QUrl parsed(*url);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || (scheme != u"https" && scheme != u"http") || parsed.host().isEmpty())
        return std::nullopt;

    PuzzleSource source;
    source.id = cleanText(*id, 60);
    source.name = cleanText(*name, 60);
    source.kind = *kind;
    // Unlike the other texts, the url is stored uncleaned, exactly as given.
    source.url = *url;
    source.by = cleanText(stringMember(value, "by").value_or(QString()), 100);
    source.about = cleanText(stringMember(value, "about").value_or(QString()), 300);
    source.homepage = cleanText(stringMember(value, "homepage").value_or(QString()), 300);
    if (const Json *days = member(value, "days"); days && days->is_array()) {
        for (const Json &day : *days) {
            // Only integers from 1 to 7 are kept, in order and with repeats, so [1, 8, "3", 7.0]
            // gives [1].
            if (day.is_number_integer() && day.get<qint64>() >= 1 && day.get<qint64>() <= 7)
                source.days.append(int(day.get<qint64>()));
        }
    }
    // True only for a boolean true; 1 or "yes" counts as false.
    const auto flag = [&value](const char *key) {
        const Json *v = member(value, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    source.onByDefault = flag("onByDefault");
    source.official = flag("official");
    source.custom = flag("custom");
    return source;
}

Json PuzzleSource::toJson() const
{
    // ordered_json keeps insertion order, so the keys are written in field order.
    Json json = Json::object();
    json["id"] = utf8(id);
    json["name"] = utf8(name);
    json["kind"] = utf8(kindName(kind));
    json["url"] = utf8(url);
    json["by"] = utf8(by);
    json["about"] = utf8(about);
    json["homepage"] = utf8(homepage);
    json["days"] = Json::array();
    for (const int day : days)
        json["days"].push_back(day);
    json["onByDefault"] = onByDefault;
    json["official"] = official;
    json["custom"] = custom;
    return json;
}

QString PuzzleSource::folder() const
{
    // folderName gives "Feed" for an empty name but an empty leaf for a name of dots only.
    const QString leaf = folderName(name);
    // A name of dots only leaves no folder name: such puzzles go straight into "Sources".
    return leaf.isEmpty() ? QStringLiteral("Sources") : QStringLiteral("Sources/") + leaf;
}

QString folderName(const QString &name)
{
    QString s = name;
    for (QChar &c : s) {
        // Control characters and the path characters become blanks; simplified then joins runs of
        // blanks into one and trims the ends.
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = u' ';
    }
    s = s.simplified();
    if (s.size() > 60) {
        // Cuts to 60 UTF-16 units, or 59 when index 59 starts a surrogate pair: 59 letters
        // followed by an emoji keep only the letters.
        s.truncate(s.at(59).isHighSurrogate() ? 59 : 60);
        s = s.trimmed();
    }
    // This test comes before the dots are stripped, so "..." gives an empty string, not "Feed".
    if (s.isEmpty())
        return QStringLiteral("Feed");
    qsizetype from = 0;
    qsizetype to = s.size();
    // Dots are stripped from both ends, so ".hidden." becomes "hidden".
    while (from < to && s.at(from) == u'.')
        ++from;
    while (to > from && s.at(to - 1) == u'.')
        --to;
    return avoidDeviceName(s.mid(from, to - from));
}

const QList<Retention> &Retention::options()
{
    // Built once on first use; parse falls back to the first entry, "all".
    static const QList<Retention> rules {
        {QStringLiteral("all"), QStringLiteral("Keep all")},
        {QStringLiteral("newest:10"), QStringLiteral("Keep the newest 10")},
        {QStringLiteral("newest:30"), QStringLiteral("Keep the newest 30")},
        {QStringLiteral("newest:100"), QStringLiteral("Keep the newest 100")},
        {QStringLiteral("days:7"), QStringLiteral("Delete after a week")},
        {QStringLiteral("days:30"), QStringLiteral("Delete after a month")},
        {QStringLiteral("days:90"), QStringLiteral("Delete after 3 months")},
        {QStringLiteral("finished"), QStringLiteral("Delete when finished")},
    };
    return rules;
}

Retention Retention::parse(const QString &value)
{
    for (const Retention &rule : options()) {
        if (rule.keep == value)
            return rule;
    }
    // An empty or unknown stored value gives "Keep all".
    return options().first();
}

SourceState SourceState::fromJson(const Json &value)
{
    SourceState state;
    // A non-object gives every default: on absent, keep all, nothing seen, no files.
    if (!value.is_object())
        return state;
    if (const Json *on = member(value, "on"); on && on->is_boolean())
        state.on = on->get<bool>();
    state.keep = Retention::parse(stringMember(value, "keep").value_or(QString()));
    if (const Json *seen = member(value, "seen"); seen && seen->is_array()) {
        for (const Json &address : *seen) {
            if (address.is_string())
                state.seen.append(textOf(address));
        }
    }
    if (const Json *files = member(value, "files"); files && files->is_object()) {
        for (const auto &item : files->items()) {
            // An entry whose value does not read as a date-time is dropped, not stored empty.
            if (const std::optional<QDateTime> saved = dateTimeOf(item.value()))
                state.files.insert(QString::fromStdString(item.key()), *saved);
        }
    }
    if (const Json *links = member(value, "links"); links && links->is_object()) {
        for (const auto &item : links->items()) {
            if (item.value().is_string())
                state.links.insert(QString::fromStdString(item.key()), textOf(item.value()));
        }
    }
    if (const Json *checked = member(value, "lastChecked"))
        state.lastChecked = dateTimeOf(*checked);
    state.lastError = stringMember(value, "lastError");
    state.lastKey = stringMember(value, "lastKey");
    return state;
}

Json SourceState::toJson() const
{
    Json json = Json::object();
    // An absent switch is written as null, and on loading, null is not boolean, so the switch
    // stays absent.
    json["on"] = on ? Json(*on) : Json(nullptr);
    json["keep"] = utf8(keep.keep);
    json["seen"] = Json::array();
    for (const QString &address : seen)
        json["seen"].push_back(utf8(address));
    json["files"] = Json::object();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        json["files"][utf8(it.key())] = utf8(storedDateTime(it.value()));
    json["links"] = Json::object();
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        json["links"][utf8(it.key())] = utf8(it.value());
    json["lastChecked"] = lastChecked ? Json(utf8(storedDateTime(*lastChecked))) : Json(nullptr);
    json["lastError"] = textOrNull(lastError);
    json["lastKey"] = textOrNull(lastKey);
    return json;
}

void SourceState::markSeen(const QString &address)
{
    if (seen.contains(address))
        return;
    seen.append(address);
    // Drops from the front, where the oldest addresses are: at 3001 entries, index 0 goes.
    if (seen.size() > MaxSeen)
        seen.remove(0, seen.size() - MaxSeen);
}

SourcesState SourcesState::load()
{
    SourcesState state;
    QFile file(Settings::sourcesFile());
    // With a missing or unreadable file the catalog stays none, so all() falls back to the
    // built-in sources.
    if (!file.open(QIODevice::ReadOnly))
        return state;
    const Json json = decodeJson(file.readAll());
    if (!json.is_object())
        return state;
    if (const Json *states = member(json, "states"); states && states->is_object()) {
        for (const auto &item : states->items())
            state.states.insert_or_assign(QString::fromStdString(item.key()),
                                          SourceState::fromJson(item.value()));
    }
    if (const Json *custom = member(json, "custom"); custom && custom->is_array())
        state.custom = sourcesOf(*custom, custom->size());
    if (const Json *catalog = member(json, "catalog"); catalog && catalog->is_array()) {
        QList<PuzzleSource> sources = sourcesOf(*catalog, catalog->size());
        // An empty or wholly invalid catalog leaves none rather than an empty list, so the
        // built-in sources are shown instead of nothing.
        if (!sources.isEmpty())
            state.catalog = std::move(sources);
    }
    if (const Json *autoCheck = member(json, "lastAutoCheck"))
        state.lastAutoCheck = dateTimeOf(*autoCheck);
    return state;
}

void SourcesState::save() const
{
    Json json = Json::object();
    json["states"] = Json::object();
    for (const auto &[id, st] : states)
        json["states"][utf8(id)] = st.toJson();
    json["custom"] = Json::array();
    for (const PuzzleSource &source : custom)
        json["custom"].push_back(source.toJson());
    if (catalog) {
        json["catalog"] = Json::array();
        for (const PuzzleSource &source : *catalog)
            json["catalog"].push_back(source.toJson());
    } else {
        // Stored as null; load ignores it because it is not an array.
        json["catalog"] = nullptr;
    }
    json["lastAutoCheck"] =
        lastAutoCheck ? Json(utf8(storedDateTime(*lastAutoCheck))) : Json(nullptr);
    // indent -1 gives compact output; the replace handler substitutes invalid UTF-8 instead of
    // throwing.
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    writeFileAtomically(Settings::sourcesFile(),
                        QByteArrayView(text.data(), qsizetype(text.size())));
}

SourceState &SourcesState::of(const QString &id)
{
    // try_emplace default-constructs a state only when the id is new; std::map keeps earlier
    // references valid.
    return states.try_emplace(id).first->second;
}

QList<PuzzleSource> SourcesState::all(const QList<PuzzleSource> &builtIn) const
{
    // A catalog replaces the built-in list entirely and custom sources always follow: a catalog of
    // 5 plus 2 custom gives 7.
    return (catalog ? *catalog : builtIn) + custom;
}

QList<PuzzleSource> builtInSources(const Settings &settings)
{
    // The second feed's address is resolved against the starter feed's address, so it lands in the
    // same directory; the homepage path starts with "/" and so replaces the site's path.
    const QUrl feeds(settings.starterFeedUrl);
    const QUrl site(settings.siteUrl);
    return {
        PuzzleSource {
            .id = QStringLiteral("tessarine-starter"),
            .name = QStringLiteral("Tessarine Starter Pack"),
            .kind = SourceKind::Rss,
            .url = settings.starterFeedUrl,
            .by = QStringLiteral("Various constructors (credited in each puzzle)"),
            .about = QStringLiteral(
                "Free puzzles their makers have shared for anyone to use, picked by Tessarine."),
            .homepage = settings.feedsPageUrl(),
            .onByDefault = true,
            .official = true,
        },
        PuzzleSource {
            .id = QStringLiteral("lantern-grids"),
            .name = QStringLiteral("Lantern Grids"),
            .kind = SourceKind::Rss,
            .url = feeds.resolved(QUrl(QStringLiteral("lantern-grids.xml"))).toString(),
            .by = QStringLiteral("Ida Marsh"),
            .about = QStringLiteral("Every puzzle Ida Marsh has posted is listed here. New ones "
                                    "arrive on their own, and Browse lists them all."),
            .homepage = site.resolved(QUrl(QStringLiteral("/makers/lantern-grids"))).toString(),
            .onByDefault = true,
        },
    };
}

QCoro::Task<std::optional<QList<PuzzleSource>>> fetchCatalog(QUrl address,
                                                             DownloadTimeouts timeouts)
{
    // Any exception from the download, the decoding or the parsing ends in none.
    try {
        // Downloads beyond CatalogCap bytes are limited by download itself.
        auto fetching = download(std::move(address), CatalogCap, timeouts);
        const Download fetched = co_await fetching;
        const Json json = decodeJson(fetched.bytes);
        if (!json.is_object())
            co_return std::nullopt;
        const Json *entries = member(json, "sources");
        if (!entries || !entries->is_array())
            co_return std::nullopt;
        // Only the first 100 elements are read, so valid entries after them are ignored.
        QList<PuzzleSource> sources = sourcesOf(*entries, CatalogEntries);
        if (sources.isEmpty())
            co_return std::nullopt;
        co_return sources;
    } catch (...) {
        // A catalog that cannot be had leaves the previous one in use; nobody is told.
        co_return std::nullopt;
    }
}

} // namespace tessarine
