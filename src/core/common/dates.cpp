/*
 * Formats dates with the fixed English names in the two tables, whatever the system locale is.
 */
#include "core/common/dates.h"

#include <array>

using namespace Qt::StringLiterals;

namespace tessarine {

namespace {

constexpr std::array<const char16_t *, 7> Weekdays {
    u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"};

constexpr std::array<const char16_t *, 12> Months {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};

QString monthName(QDate date)
{
    // month() runs 1 to 12, so January maps to index 0; only reached after the callers' isValid()
    // check.
    return QString::fromUtf16(Months[size_t(date.month() - 1)]);
}

QString twoDigits(int n)
{
    // Pads to two digits: 5 becomes "05", 12 stays "12".
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

QString longDate(QDate date)
{
    if (!date.isValid())
        return {};
    // dayOfWeek() is 1 for Monday through 7 for Sunday, matching the table's order; 2025-01-05
    // gives 7, so "Sunday".
    return QString::fromUtf16(Weekdays[size_t(date.dayOfWeek() - 1)]) + u", "_s + monthName(date)
        + u' ' + QString::number(date.day()) + u", "_s + QString::number(date.year());
}

QString shortDate(QDate date)
{
    if (!date.isValid())
        return {};
    // The first three letters of the month: "January" gives "Jan".
    return monthName(date).left(3) + u' ' + QString::number(date.day()) + u", "_s
        + QString::number(date.year());
}

QString isoDate(QDate date)
{
    if (!date.isValid())
        return {};
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-'
        + twoDigits(date.day());
}

} // namespace tessarine
