/*
 * Holds a date range picker's state as QDate values and hands it to the screen as ISO
 * year-month-day texts, where an invalid date reads as empty text. reset sets the bounds and the
 * range, and choose, chooseAll and step change them. Every change goes through notify, which bumps
 * the revision and emits changed, so the screen reads every property and each day's dayState
 * again. The month on show is kept as its first day, so whole months can be compared and clamped.
 */
#include "ui/library/daterangemodel.h"

#include "core/common/dates.h"

#include <QLocale>
#include <algorithm>

namespace tessarine {

namespace {
// Anything that is not a full ISO date, including empty text, gives an invalid QDate, which the
// callers treat as no day.
QDate parse(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}
QString text(QDate day)
{
    return day.isValid() ? isoDate(day) : QString();
}
// The first day of the day's month, used for the shown month and for comparing whole months
// against the bounds.
QDate monthOf(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}
} // namespace

QString DateRangeModel::earliest() const
{
    return text(m_earliest);
}
QString DateRangeModel::latest() const
{
    return text(m_latest);
}
QString DateRangeModel::start() const
{
    return text(m_start);
}
QString DateRangeModel::end() const
{
    return text(m_end);
}

QString DateRangeModel::monthTitle() const
{
    // The locale is fixed to English, so the title does not follow the system language.
    return QLocale(QLocale::English, QLocale::UnitedStates)
               .standaloneMonthName(m_shown.month(), QLocale::LongFormat)
        + u' ' + QString::number(m_shown.year());
}

bool DateRangeModel::canStepBack() const
{
    return m_earliest.isValid() && m_shown > monthOf(m_earliest);
}

bool DateRangeModel::canStepForward() const
{
    return m_latest.isValid() && m_shown < monthOf(m_latest);
}

QString DateRangeModel::rangeText() const
{
    if (!m_start.isValid())
        return QString();
    return shortDate(m_start) + QStringLiteral(" \u2013 ")
        + (m_end.isValid() ? shortDate(m_end) : QStringLiteral("\u2026"));
}

void DateRangeModel::reset(const QString &earliest, const QString &latest, const QString &start,
                           const QString &end)
{
    m_earliest = parse(earliest);
    m_latest = parse(latest);
    const QDate from = parse(start);
    const QDate to = parse(end);
    // The given range is taken only when both ends parse; otherwise the whole span from earliest
    // to latest is chosen.
    m_start = from.isValid() && to.isValid() ? from : m_earliest;
    m_end = from.isValid() && to.isValid() ? to : m_latest;
    // With no start, which means no bounds and no range, the current month is shown.
    show(m_start.isValid() ? m_start : QDate::currentDate());
    notify();
}

void DateRangeModel::show(QDate day)
{
    m_shown = monthOf(day);
}

void DateRangeModel::step(int months)
{
    if (!m_earliest.isValid() || !m_latest.isValid())
        return;
    // Example: with March shown and bounds from Jan 10 to Apr 2, step(3) gives June, which is
    // clamped to April.
    show(std::clamp(m_shown.addMonths(months), monthOf(m_earliest), monthOf(m_latest)));
    notify();
}

void DateRangeModel::choose(const QString &day)
{
    const QDate picked = parse(day);
    if (!allowed(picked))
        return;
    // On the second click the two days are ordered, so clicking the 20th and then the 5th gives
    // the 5th to the 20th.
    if (m_start.isValid() && !m_end.isValid()) {
        m_end = std::max(picked, m_start);
        m_start = std::min(picked, m_start);
    } else {
        m_start = picked;
        m_end = QDate();
    }
    notify();
}

void DateRangeModel::chooseAll()
{
    m_start = m_earliest;
    m_end = m_latest;
    notify();
}

void DateRangeModel::notify()
{
    ++m_revision;
    Q_EMIT changed();
}

bool DateRangeModel::allowed(QDate day) const
{
    return day.isValid() && day >= m_earliest && day <= m_latest;
}

int DateRangeModel::dayState(const QString &day, int revision) const
{
    // The argument is never read; passing it only makes the screen's binding run this call again
    // after each change.
    Q_UNUSED(revision);
    const QDate d = parse(day);
    int flags = allowed(d) ? Allowed : 0;
    if (d.isValid() && (d == m_start || d == m_end))
        flags |= RangeEnd;
    if (d.isValid() && m_end.isValid() && d > m_start && d < m_end)
        flags |= Between;
    return flags;
}

QString DateRangeModel::iso(int year, int month, int day)
{
    // month comes 0-based from the grid, so 2 means March; an impossible day gives empty text.
    return text(QDate(year, month + 1, day));
}

} // namespace tessarine
