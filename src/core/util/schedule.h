#pragma once
// A job's schedule: five short texts (minute, hour, day of week, day of month,
// month), each empty (every value) or a comma list of numbers n, ranges a-b and
// stepped ranges a-b/s. One reading of these texts serves the editor's preview
// (getNextRunTimes) and the scheduler (ScheduleMatcher::matches), so a job runs
// exactly at the times its preview lists.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct ScheduleFields {
    QString minutes;     // 0 to 59
    QString hours;       // 0 to 23
    QString daysOfWeek;  // 0 (Sunday) to 6 (Saturday)
    QString daysOfMonth; // 1 to 31
    QString months;      // 1 to 12

    bool allEmpty() const;
    bool operator==(const ScheduleFields&) const = default;
};

// The values of one field, distinct and ascending. An empty text gives min to
// max. Values are not checked against the bounds; a reversed range (5-1) adds
// nothing. A text outside the syntax, a step below 1 or a number above
// kMaxScheduleNumber (stored texts can hold anything) gives nullopt with the
// reason in `error`.
constexpr int kMaxScheduleNumber = 999;
std::optional<QList<int>> parseField(const QString& text, int min, int max, QString* error = nullptr);

// Whether the text follows the field syntax (numbers, ranges and stepped
// ranges separated by commas, nothing else); bounds are not checked.
bool followsScheduleSyntax(const QString& text);

// The text trimmed, or an empty text when the trimmed text does not follow the syntax.
QString validateInputValue(const QString& text);

// The typing rule of a field with the unit's bounds: whether an edit that
// leaves `text` in the field is kept (see CustomRangeFormatter).
bool acceptsTypedScheduleText(const QString& text, int min, int max);

// The same month 100 years later (1200 months); the day is cut to the length
// of that month; the time of day is kept.
QDateTime _addMonths(const QDateTime& date);

// The five fields read once, for matching many times.
class ScheduleMatcher {
public:
    // nullopt (with the reason in `error`) when a field cannot be read.
    static std::optional<ScheduleMatcher> create(const ScheduleFields& fields, QString* error = nullptr);

    // The day qualifies: its month, day of month and day of week all match
    // (an empty list of months, days of month or days of week matches every day).
    bool dayQualifies(QDate date) const;
    // The local wall-clock minute matches (its day qualifies, and its hour and
    // minute are among the values).
    bool matches(QDate date, QTime time) const;

    // Hours and minutes within their bounds, ascending.
    const QList<int>& hourValues() const { return m_hours; }
    const QList<int>& minuteValues() const { return m_minutes; }

private:
    static constexpr quint64 bit(int v) { return quint64(1) << v; }
    QList<int> m_minutes;
    QList<int> m_hours;
    quint64 m_minuteMask = 0;
    quint64 m_hourMask = 0;
    quint64 m_weekdayMask = 0; // bit 0 = Sunday
    quint64 m_dayMask = 0;
    quint64 m_monthMask = 0;
    bool m_weekdayRestricted = false;
    bool m_dayRestricted = false;
    bool m_monthRestricted = false;
};

// The upcoming run times in local time, ascending, from `now` (the present when
// invalid) to the end of the monthsAhead-th month that has runs. With `limit`
// above 0, an hour stops adding minutes once the list holds `limit` entries
// (later hours and days still add). The walk goes by calendar day for at most
// 1200 months; a minute that the clock skips (daylight saving) is no run, and a
// repeated one is listed once. nullopt when a field cannot be read.
std::optional<QList<QDateTime>> getNextRunTimes(const ScheduleFields& fields, int monthsAhead, int limit = 0,
                                                QDateTime now = {}, QString* error = nullptr);
