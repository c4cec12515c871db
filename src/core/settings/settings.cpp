#include "core/settings/settings.h"

#include "core/common/atomicwrite.h"
#include "core/settings/env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <limits>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace tessarine {

namespace {

#ifdef Q_OS_WIN
constexpr char16_t Separator = u'\\';
#else
constexpr char16_t Separator = u'/';
#endif

bool isSeparator(QChar ch)
{
#ifdef Q_OS_WIN
    return ch == u'\\' || ch == u'/';
#else
    return ch == u'/';
#endif
}

// The folder part of a path as written; "." for a bare file name.
QString parentOf(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && !isSeparator(path.at(end - 1)))
        --end;
    if (end == 0)
        return u"."_s;
    QString parent = path.left(end - 1);
    // Keep the separator of a root ("/" or "C:\").
    if (parent.isEmpty() || parent.endsWith(u':'))
        parent = path.left(end);
    return parent;
}

// Reading stops at the first value that is not what its key asks for.
struct Stop
{ };

QString textOf(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> readText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw Stop();
    return textOf(*value);
}

bool readBool(const Json &object, const char *key, bool fallback)
{
    const Json *value = member(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throw Stop();
    return value->get<bool>();
}

// A JSON integer that fits an int; 7.0 is not an integer.
int integerOf(const Json &value)
{
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(std::numeric_limits<int>::max()))
            throw Stop();
    } else if (value.is_number_integer()) {
        const qint64 n = value.get<qint64>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw Stop();
    } else {
        throw Stop();
    }
    return int(value.get<qint64>());
}

template<typename T, typename Read>
QMap<QString, T> readMap(const Json &object, const char *key, Read read)
{
    QMap<QString, T> map;
    const Json *value = member(object, key);
    if (!value)
        return map;
    if (!value->is_object())
        throw Stop();
    for (const auto &item : value->items())
        map.insert(QString::fromStdString(item.key()), read(item.value()));
    return map;
}

// A stored name that is only the placeholder or the account name counts as no name chosen.
QString chosenName(const std::optional<QString> &text)
{
    const QString name = text.value_or(QString()).trimmed();
    if (name == u"Player"_s || name == env(u"USERNAME"_s))
        return {};
    return name;
}

Json parseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Stop();
    const QByteArray bytes = file.readAll();
    Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw Stop();
    return json;
}

// Fields are assigned one after another, so a Stop leaves the later ones at their defaults.
void readInto(Settings &s, const Json &json)
{
    s.libraryPath = readText(json, "libraryPath");
    s.suggestion = readText(json, "suggestion");
    s.completed = readMap<QString>(json, "completed", [](const Json &v) {
        if (!v.is_string())
            throw Stop();
        return textOf(v);
    });
    s.ratings = readMap<int>(json, "ratings", integerOf);
    s.hideCompleted = readBool(json, "hideCompleted", s.hideCompleted);
    s.playerName = chosenName(readText(json, "playerName"));
    if (const Json *color = member(json, "playerColor"))
        s.playerColor = integerOf(*color);
    s.skipFilled = readBool(json, "skipFilled", s.skipFilled);
    s.showTimer = readBool(json, "showTimer", s.showTimer);
    if (const Json *choice = member(json, "onScreenKeyboardChoice")) {
        if (!choice->is_boolean())
            throw Stop();
        s.onScreenKeyboardChoice = choice->get<bool>();
    }
    s.cluePanel = readBool(json, "cluePanel", s.cluePanel);
    s.streamerMode = readBool(json, "streamerMode", s.streamerMode);
    s.themeMode = readText(json, "themeMode").value_or(u"system"_s);
    s.showOtherNames = readBool(json, "showOtherNames", s.showOtherNames);
    s.assistsEnabled = readBool(json, "assistsEnabled", s.assistsEnabled);
    s.autocheck = readBool(json, "autocheck", s.autocheck);
    s.hostMode = readText(json, "hostMode").value_or(u"offline"_s);
    s.requireCode = readBool(json, "requireCode", s.requireCode);
    const auto castView = json.find("castView");
    s.castView = castView != json.end() && castView->is_string() && textOf(*castView) == u"mirror"_s
        ? u"mirror"_s
        : u"party"_s;
    s.siteUrl = readText(json, "siteUrl").value_or(Settings::defaultSiteUrl());
    s.starterFeedUrl = readText(json, "starterFeedUrl").value_or(Settings::defaultStarterFeedUrl());
    s.catalogUrl = readText(json, "catalogUrl").value_or(Settings::defaultCatalogUrl());
    s.fileHostDomain = readText(json, "fileHostDomain").value_or(Settings::defaultFileHostDomain());
    s.relayUrl = readText(json, "relayUrl").value_or(Settings::defaultRelayUrl());
    s.supportEmail = readText(json, "supportEmail").value_or(Settings::defaultSupportEmail());
    s.tvPageUrl = readText(json, "tvPageUrl").value_or(Settings::defaultTvPageUrl());
    s.castAppId = readText(json, "castAppId").value_or(Settings::defaultCastAppId());
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString joinPath(const QString &folder, const QString &name)
{
    // An unknown folder (no application object to ask) must not turn into the root.
    if (folder.isEmpty())
        return name;
    if (isSeparator(folder.back()))
        return folder + name;
    return folder + Separator + name;
}

Settings Settings::load()
{
    Settings s;
    try {
        readInto(s, parseFile(file()));
    } catch (const Stop &) {
        // A missing or broken file gives defaults from the failing key on; loading never fails.
    }
    return s;
}

void Settings::save() const
{
    Json json = Json::object();
    json["version"] = 2;
    json["libraryPath"] = textOrNull(libraryPath);
    json["suggestion"] = textOrNull(suggestion);
    json["hideCompleted"] = hideCompleted;
    json["playerName"] = playerName.toStdString();
    json["playerColor"] = playerColor;
    json["skipFilled"] = skipFilled;
    json["showTimer"] = showTimer;
    if (onScreenKeyboardChoice)
        json["onScreenKeyboardChoice"] = *onScreenKeyboardChoice;
    json["cluePanel"] = cluePanel;
    json["streamerMode"] = streamerMode;
    json["themeMode"] = themeMode.toStdString();
    json["showOtherNames"] = showOtherNames;
    json["assistsEnabled"] = assistsEnabled;
    json["autocheck"] = autocheck;
    json["hostMode"] = hostMode.toStdString();
    json["requireCode"] = requireCode;
    json["castView"] = castView.toStdString();
    Json done = Json::object();
    for (auto it = completed.cbegin(); it != completed.cend(); ++it)
        done[it.key().toStdString()] = it.value().toStdString();
    json["completed"] = std::move(done);
    Json stars = Json::object();
    for (auto it = ratings.cbegin(); it != ratings.cend(); ++it)
        stars[it.key().toStdString()] = it.value();
    json["ratings"] = std::move(stars);
    const auto unlessDefault = [&json](const char *key, const QString &value,
                                       const QString &fallback) {
        if (value != fallback)
            json[key] = value.toStdString();
    };
    unlessDefault("siteUrl", siteUrl, defaultSiteUrl());
    unlessDefault("starterFeedUrl", starterFeedUrl, defaultStarterFeedUrl());
    unlessDefault("catalogUrl", catalogUrl, defaultCatalogUrl());
    unlessDefault("fileHostDomain", fileHostDomain, defaultFileHostDomain());
    unlessDefault("relayUrl", relayUrl, defaultRelayUrl());
    unlessDefault("supportEmail", supportEmail, defaultSupportEmail());
    unlessDefault("tvPageUrl", tvPageUrl, defaultTvPageUrl());
    unlessDefault("castAppId", castAppId, defaultCastAppId());

    const std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
    writeFileAtomically(file(), QByteArrayView(text.data(), qsizetype(text.size())));
}

int Settings::colorIndex() const
{
    return ((playerColor % 8) + 8) % 8;
}

void Settings::setRating(const QString &entryKey, int stars)
{
    if (stars == 0)
        ratings.remove(entryKey);
    else
        ratings.insert(entryKey, stars);
}

QString Settings::folder()
{
    std::optional<QString> base = env(u"USERPROFILE"_s);
#ifndef Q_OS_WIN
    if (!base)
        base = env(u"HOME"_s);
#endif
    return joinPath(joinPath(base.value_or(native(QDir::currentPath())), u"Saved Games"_s),
                    u"Tessarine"_s);
}

QString Settings::file()
{
    return env(u"TESSARINE_SETTINGS"_s).value_or(joinPath(folder(), u"settings.json"_s));
}

QString Settings::progressFolder()
{
    return joinPath(parentOf(file()), u"progress"_s);
}

QString Settings::sourcesFile()
{
    return joinPath(parentOf(file()), u"sources.json"_s);
}

QString Settings::appHome()
{
    return env(u"TESSARINE_HOME"_s).value_or(native(QCoreApplication::applicationDirPath()));
}

QString Settings::defaultLibraryPath()
{
    const QString candidate = joinPath(appHome(), u"puzzles"_s);
    if (QDir().mkpath(candidate)) {
        QFile probe(joinPath(candidate, u".tessarine-write-test"_s));
        if (probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const bool written = probe.write("ok", 2) == 2 && probe.flush();
            probe.close();
            if (probe.remove() && written)
                return candidate;
            probe.remove();
        }
    }
    return joinPath(folder(), u"puzzles"_s);
}

QString Settings::defaultSiteUrl()
{
    return u"https://tessarine.app"_s;
}

QString Settings::defaultStarterFeedUrl()
{
    return u"https://feeds.tessarine.app/starter.xml"_s;
}

QString Settings::defaultRelayUrl()
{
    return u"wss://relay.tessarine.app"_s;
}

QString Settings::defaultSupportEmail()
{
    return u"support@tessarine.app"_s;
}

QString Settings::defaultTvPageUrl()
{
    return u"https://tessarine.app/tv"_s;
}

QString Settings::defaultCastAppId()
{
    return u"5E55A21E"_s;
}

QString Settings::tvPageName() const
{
    const QUrl url(tvPageUrl);
    QString name = url.host();
    if (url.port() != -1)
        name += u':' + QString::number(url.port());
    return name + url.path();
}

QString Settings::siteName() const
{
    const QString host = QUrl(siteUrl).host();
    return host.isEmpty() ? siteUrl : host;
}

QString Settings::defaultCatalogUrl()
{
    return u"https://tessarine.app/sources.json"_s;
}

QString Settings::defaultFileHostDomain()
{
    return u"dropbox.com"_s;
}

QString Settings::feedsPageUrl() const
{
    return QUrl(siteUrl).resolved(QUrl(u"/feeds"_s)).toString();
}

int Settings::randomPlayerColor()
{
    return int(QRandomGenerator::global()->bounded(8));
}

} // namespace tessarine
