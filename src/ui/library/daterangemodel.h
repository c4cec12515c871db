#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// The date range picker's state: the bounds that hold puzzles, the chosen first and last day,
/// and the month on show. Days travel as year-month-day texts, as the screen draws them.
class DateRangeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString earliest READ earliest NOTIFY changed)
    Q_PROPERTY(QString latest READ latest NOTIFY changed)
    Q_PROPERTY(QString start READ start NOTIFY changed)
    /// Empty while the second click is awaited.
    Q_PROPERTY(QString end READ end NOTIFY changed)
    Q_PROPERTY(int shownYear READ shownYear NOTIFY changed)
    /// 0..11, as a month grid counts.
    Q_PROPERTY(int shownMonth READ shownMonth NOTIFY changed)
    /// "March 2024", in English like the rest of the screen.
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY changed)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY changed)
    /// "Mar 5, 2024 – Mar 20, 2024", with "…" for a missing end.
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
    /// Counts changes; see dayState.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit DateRangeModel(QObject *parent = nullptr) : QObject(parent) { }

    [[nodiscard]] QString earliest() const;
    [[nodiscard]] QString latest() const;
    [[nodiscard]] QString start() const;
    [[nodiscard]] QString end() const;
    [[nodiscard]] int shownYear() const { return m_shown.year(); }
    [[nodiscard]] int shownMonth() const { return m_shown.month() - 1; }
    [[nodiscard]] QString monthTitle() const;
    [[nodiscard]] bool canStepBack() const;
    [[nodiscard]] bool canStepForward() const;
    [[nodiscard]] QString rangeText() const;

    /// Starts over with these bounds and this range (an empty range means the whole span) and
    /// shows the month of the range's first day.
    Q_INVOKABLE void reset(const QString &earliest, const QString &latest, const QString &start,
                           const QString &end);
    /// Moves the month on show by `months`, stopping at the first and last month with puzzles.
    Q_INVOKABLE void step(int months);
    /// A click on a day: the first sets the start, the second the end (in either order), a third
    /// starts over.
    Q_INVOKABLE void choose(const QString &day);
    /// The whole span.
    Q_INVOKABLE void chooseAll();

    enum DayFlag { Allowed = 1, RangeEnd = 2, Between = 4 };
    Q_ENUM(DayFlag)
    /// How a day is drawn, as DayFlag bits. `revision` is the screen's binding on `revision`,
    /// so that every day redraws when the choice changes.
    Q_INVOKABLE [[nodiscard]] int dayState(const QString &day, int revision) const;
    [[nodiscard]] int revision() const { return m_revision; }
    Q_INVOKABLE [[nodiscard]] static QString iso(int year, int month, int day);

Q_SIGNALS:
    void changed();

private:
    void show(QDate day);
    void notify();
    [[nodiscard]] bool allowed(QDate day) const;

    QDate m_earliest;
    QDate m_latest;
    QDate m_start;
    QDate m_end;
    QDate m_shown = QDate(2000, 1, 1); ///< the first day of the month on show
    int m_revision = 0;
};

} // namespace tessarine
