#include "core/game/gametypes.h"

#include <nlohmann/json.hpp>

namespace tessarine {

namespace {

constexpr qsizetype MaxCellLength = 10;

} // namespace

QString Word::label() const
{
    return QString::number(number) + (across ? u'A' : u'D');
}

std::optional<QString> cellValue(const QString &text)
{
    if (text.size() > MaxCellLength)
        return std::nullopt;
    // Checked character by character rather than with a regular expression: "$" would also
    // match before a trailing line feed.
    QString upper = text.toUpper();
    if (upper.size() > MaxCellLength)
        return std::nullopt;
    for (const QChar ch : std::as_const(upper)) {
        if (!((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')))
            return std::nullopt;
    }
    return upper;
}

std::optional<QString> cellValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return cellValue(value.toString());
}

std::optional<QString> cellValue(const nlohmann::ordered_json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return cellValue(QString::fromStdString(value.get_ref<const std::string &>()));
}

} // namespace tessarine
