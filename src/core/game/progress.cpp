#include "core/game/progress.h"

#include "core/common/atomicwrite.h"
#include "core/game/game.h"
#include "core/settings/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace tessarine {

namespace {

// Local time without a zone, to the microsecond: 2025-01-05T14:03:27.123456.
QString localTimestamp()
{
    using namespace std::chrono;
    const qint64 micros =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(u"yyyy-MM-dd'T'HH:mm:ss."_s)
        + QString::number(micros % 1000000).rightJustified(6, u'0');
}

std::optional<Json> readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// A member that is present and not null.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Any JSON number truncated to whole seconds and kept within what the clock can count: a file
// may hold any number, and the clock adds to what it reads.
int wholeSeconds(const Json &number)
{
    const double seconds = std::trunc(number.get<double>());
    return seconds > 0 ? int(std::min<double>(seconds, Game::MaxElapsedSeconds)) : 0;
}

// A fraction from a file, within 0..1: the list turns it into a percentage and a bar's width.
double fraction(const Json &number)
{
    const double value = number.get<double>();
    return value > 0 ? std::min(value, 1.0) : 0.0; // NaN lands on 0 too
}

// An integer element clamped to 0..2, or nothing for any other element.
std::optional<Mark> markOf(const Json &value)
{
    if (value.is_number_unsigned())
        return Mark(std::min<quint64>(value.get<quint64>(), 2));
    if (value.is_number_integer())
        return Mark(std::clamp<qint64>(value.get<qint64>(), 0, 2));
    return std::nullopt;
}

// A square index from an integer element; -1 when it lies outside any grid.
std::optional<qint64> integerOf(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<quint64>() > quint64(std::numeric_limits<int>::max())
            ? -1
            : qint64(value.get<quint64>());
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

} // namespace

QString Progress::fileOf(const QString &key)
{
    return joinPath(Settings::progressFolder(), key + u".json"_s);
}

void Progress::save(const Game &game, const QString &libraryId)
{
    Json fill = Json::array();
    for (const QString &value : game.fill())
        fill.push_back(value.toStdString());
    Json marks = Json::array();
    for (const Mark mark : game.marks())
        marks.push_back(int(mark));
    Json pencil = Json::array();
    for (int i = 0; i < game.pencil().size(); ++i) {
        if (game.pencil().at(i))
            pencil.push_back(i);
    }

    Json json = Json::object();
    json["version"] = 1;
    json["key"] = game.puz().key().toStdString();
    json["libraryId"] = libraryId.toStdString();
    json["title"] = game.puz().title.toStdString();
    json["fill"] = std::move(fill);
    json["marks"] = std::move(marks);
    json["pencil"] = std::move(pencil);
    json["cursor"] = game.cursor();
    json["across"] = game.across();
    json["elapsed"] = game.elapsedSeconds();
    json["solved"] = game.solved();
    json["progress"] = game.progress();
    json["updated"] = localTimestamp().toStdString();

    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    writeFileAtomically(fileOf(game.puz().key()),
                        QByteArrayView(text.data(), qsizetype(text.size())));
}

bool Progress::load(Game &game)
{
    const std::optional<Json> json = readObject(fileOf(game.puz().key()));
    if (!json)
        return false;
    const int size = game.puz().size();

    const auto fill = json->find("fill");
    if (fill == json->end() || !fill->is_array() || fill->size() != size_t(size))
        return false;
    QStringList values;
    values.reserve(size);
    for (const Json &value : *fill)
        values.append(cellValue(value).value_or(QString()));
    game.setFill(values);

    // A marks list of another length is treated like one of the wrong type: the game needs
    // exactly one mark per square, and guessing which squares the marks belong to could lock
    // the wrong letters as revealed.
    const auto marks = json->find("marks");
    if (marks == json->end() || !marks->is_array() || marks->size() != size_t(size))
        return false;
    QList<Mark> markList;
    markList.reserve(size);
    for (const Json &value : *marks) {
        const std::optional<Mark> mark = markOf(value);
        if (!mark)
            return false;
        markList.append(*mark);
    }
    game.setMarks(markList);

    QList<bool> pencil(size, false);
    if (const Json *indices = member(*json, "pencil")) {
        if (!indices->is_array())
            return false;
        for (const Json &value : *indices) {
            const std::optional<qint64> index = integerOf(value);
            if (!index)
                return false;
            if (*index >= 0 && *index < size)
                pencil[*index] = true;
        }
    }
    // Squares left empty by the fill are never pencilled.
    game.setPencil(pencil);

    if (const Json *cursor = member(*json, "cursor")) {
        const std::optional<qint64> index = integerOf(*cursor);
        if (index && *index >= 0 && *index < size)
            game.setCursor(int(*index));
    }

    bool across = true;
    if (const Json *value = member(*json, "across")) {
        if (!value->is_boolean())
            return false;
        across = value->get<bool>();
    }
    game.setAcross(across);

    int elapsed = 0;
    if (const Json *value = member(*json, "elapsed")) {
        if (!value->is_number())
            return false;
        elapsed = wholeSeconds(*value);
    }
    game.setElapsedSeconds(elapsed);

    bool solved = false;
    if (const Json *value = member(*json, "solved")) {
        if (!value->is_boolean())
            return false;
        solved = value->get<bool>();
    }
    game.setSolved(solved);
    return true;
}

QMap<QString, SolveSummary> Progress::summaries()
{
    QMap<QString, SolveSummary> result;
    const QDir folder(Settings::progressFolder());
    if (!folder.exists())
        return result;
    // Sorted by name, so that which of two files with the same key wins does not depend on the
    // order the file system lists them in.
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : files) {
        if (!info.fileName().endsWith(u".json"_s))
            continue;
        const std::optional<Json> json = readObject(info.filePath());
        if (!json)
            continue;
        const auto key = json->find("key");
        if (key == json->end() || !key->is_string())
            continue;

        SolveSummary summary;
        const auto solved = json->find("solved");
        if (solved != json->end() && solved->is_boolean() && solved->get<bool>()) {
            summary.progress = 1.0;
        } else if (const Json *progress = member(*json, "progress")) {
            if (!progress->is_number())
                continue;
            summary.progress = fraction(*progress);
        }
        if (const Json *elapsed = member(*json, "elapsed")) {
            if (!elapsed->is_number())
                continue;
            summary.elapsed = wholeSeconds(*elapsed);
        }
        result.insert(QString::fromStdString(key->get<std::string>()), summary);
    }
    return result;
}

void Progress::clear(const QString &key)
{
    QFile::remove(fileOf(key));
}

} // namespace tessarine
