/*
 * Turns the five texts of a schedule into sorted value lists and bit masks, then tests dates and
 * times against them. ScheduleMatcher::create runs parseField on each text and stops at the first
 * failure. getNextRunTimes walks the calendar with the resulting matcher, and matches answers for
 * a single minute; both go through dayQualifies, so they agree on days. The check made while
 * typing is separate: it works on the text with the syntax pattern and builds no lists.
 */
#include "util/schedule.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QRegularExpression& syntax() {
    static const QRegularExpression re(QStringLiteral(R"(^\d+(-\d+(/\d+)?)?(,\d+(-\d+(/\d+)?)?)*$)"));
    return re;
}

bool isDigits(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A plain decimal number; nullopt for anything else or one that does not fit.
std::optional<int> number(const QString& s) {
    // Nine digits always fit an int, so toInt cannot overflow. Leading zeros count towards the
    // nine.
    if (!isDigits(s) || s.size() > 9)
        return std::nullopt;
    return s.toInt();
}

bool refuseBecause(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

bool ScheduleFields::allEmpty() const {
    return minutes.isEmpty() && hours.isEmpty() && daysOfWeek.isEmpty() && daysOfMonth.isEmpty() &&
           months.isEmpty();
}

std::optional<QList<int>> parseField(const QString& text, int min, int max, QString* error) {
    QList<int> values;
    // Only a truly empty text means every value; a text of spaces fails below as "not a number".
    if (text.isEmpty()) {
        for (int v = min; v <= max; ++v)
            values << v;
        return values;
    }
    // Returns nullopt so that a caller can report and leave in one statement; checked drops that
    // value through the comma operator and returns false instead.
    const auto bad = [&](const QString& item, const QString& why) -> std::optional<QList<int>> {
        refuseBecause(error, QStringLiteral("Invalid schedule item \"%1\" in \"%2\": %3").arg(item, text, why));
        return std::nullopt;
    };
    const auto checked = [&](const QString& item, const QString& s, std::optional<int>* out) {
        *out = number(s.trimmed());
        if (!*out)
            return bad(item, QStringLiteral("not a number")), false;
        if (**out > kMaxScheduleNumber)
            return bad(item, QStringLiteral("number above %1").arg(kMaxScheduleNumber)), false;
        return true;
    };
    for (const QString& item : text.split(u',')) {
        // Without a "-" the whole item has to be one number, so a step without a range, such as
        // "5/2", is refused here.
        if (!item.contains(u'-')) {
            std::optional<int> v;
            if (!checked(item, item, &v))
                return std::nullopt;
            values << *v;
            continue;
        }
        const QStringList stepParts = item.split(u'/');
        if (stepParts.size() > 2)
            return bad(item, QStringLiteral("more than one step"));
        const QStringList range = stepParts[0].split(u'-');
        if (range.size() != 2)
            return bad(item, QStringLiteral("not a range"));
        std::optional<int> start, end, step = 1;
        if (!checked(item, range[0], &start) || !checked(item, range[1], &end))
            return std::nullopt;
        if (stepParts.size() == 2 && !checked(item, stepParts[1], &step))
            return std::nullopt;
        // A step of 0 would keep the loop below from ever ending.
        if (*step < 1)
            return bad(item, QStringLiteral("step below 1"));
        // "1-10/4" gives 1, 5 and 9. With both ends and the step capped by checked, one item adds
        // at most 1000 values and v cannot overflow.
        for (int v = *start; v <= *end; v += *step)
            values << v;
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first: "5,1-5/2"
    // gives 5, 1, 3, 5 and ends as 1, 3, 5.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

bool followsScheduleSyntax(const QString& text) { return syntax().match(text).hasMatch(); }

QString validateInputValue(const QString& text) {
    const QString t = text.trimmed();
    return followsScheduleSyntax(t) ? t : QString();
}

bool acceptsTypedScheduleText(const QString& text, int min, int max) {
    if (text.isEmpty())
        return true;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || c == u',' || c == u'-' || c == u'/'))
            return false;
    // A text ending in a separator is still being typed ("1-" on the way to "1-5"), so it is kept
    // although the full syntax would refuse it. Its numbers are not checked against the bounds at
    // this point.
    const QChar last = text.back();
    if (last == u'-' || last == u',' || last == u'/')
        return true;
    if (!followsScheduleSyntax(text))
        return false;
    const auto inBounds = [&](const QString& s) {
        const std::optional<int> v = number(s);
        return v && *v >= min && *v <= max;
    };
    for (const QString& item : text.split(u',')) {
        if (!item.contains(u'-')) {
            if (!inBounds(item))
                return false;
            continue;
        }
        // The syntax check above guarantees two range ends here, so range[1] exists. A reversed
        // range passes, as each end is only compared with the bounds.
        const QStringList stepParts = item.split(u'/');
        const QStringList range = stepParts[0].split(u'-');
        if (item.count(u'-') != 1 || !inBounds(range[0]) || !inBounds(range[1]))
            return false;
        if (stepParts.size() == 2) {
            const std::optional<int> step = number(stepParts[1]);
            if (!step || *step < 1)
                return false;
        }
    }
    return true;
}

QDateTime _addMonths(const QDateTime& date) {
    const QDate d = date.date();
    // Counting months from 0 lets division and remainder carry the year. 29 February 2000 gives
    // 1201, hence year 2100 and month 2, and the day is cut to 28.
    const int months = d.month() - 1 + 1200;
    const int year = d.year() + months / 12;
    const int month = months % 12 + 1;
    const int day = std::min(d.day(), QDate(year, month, 1).daysInMonth());
    return QDateTime(QDate(year, month, day), date.time());
}

std::optional<ScheduleMatcher> ScheduleMatcher::create(const ScheduleFields& f, QString* error) {
    // Each field is read only if the one before it succeeded, so error keeps the first failure and
    // days alone shows whether all five were read.
    const auto minutes = parseField(f.minutes, 0, 59, error);
    const auto hours = minutes ? parseField(f.hours, 0, 23, error) : std::nullopt;
    const auto months = hours ? parseField(f.months, 1, 12, error) : std::nullopt;
    const auto weekdays = months ? parseField(f.daysOfWeek, 0, 6, error) : std::nullopt;
    const auto days = weekdays ? (f.daysOfMonth.isEmpty() ? std::optional<QList<int>>(QList<int>())
                                                          : parseField(f.daysOfMonth, 1, 31, error))
                               : std::nullopt;
    if (!days)
        return std::nullopt;
    ScheduleMatcher m;
    // Values outside a unit's bounds can never match: they are left out.
    const auto mask = [](const QList<int>& values, int min, int max, QList<int>* kept) {
        quint64 bits = 0;
        for (int v : values)
            if (v >= min && v <= max) {
                // The bounds check also keeps the shift below 64, since parsed numbers can go up
                // to kMaxScheduleNumber.
                bits |= bit(v);
                if (kept)
                    *kept << v;
            }
        return bits;
    };
    m.m_minuteMask = mask(*minutes, 0, 59, &m.m_minutes);
    m.m_hourMask = mask(*hours, 0, 23, &m.m_hours);
    m.m_monthMask = mask(*months, 1, 12, nullptr);
    m.m_weekdayMask = mask(*weekdays, 0, 6, nullptr);
    m.m_dayMask = mask(*days, 1, 31, nullptr);
    // An empty list (an empty day-of-month text, or a reversed range) puts no
    // restriction on the day.
    m.m_monthRestricted = !months->isEmpty();
    m.m_weekdayRestricted = !weekdays->isEmpty();
    // Taken from the parsed list, not the mask: "32" leaves a restriction with no bits set, so no
    // day qualifies. Hours and minutes have no such flag; an empty list there matches nothing.
    m.m_dayRestricted = !days->isEmpty();
    return m;
}

bool ScheduleMatcher::dayQualifies(QDate date) const {
    if (m_monthRestricted && !(m_monthMask & bit(date.month())))
        return false;
    // Day of month and day of week must both hold: "13" with weekday "5" means Friday the 13th
    // only.
    if (m_dayRestricted && !(m_dayMask & bit(date.day())))
        return false;
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0, as the fields have
    // it.
    return !m_weekdayRestricted || (m_weekdayMask & bit(date.dayOfWeek() % 7));
}

bool ScheduleMatcher::matches(QDate date, QTime time) const {
    // Seconds are ignored, so any moment within the minute matches. The time must be valid,
    // because an invalid QTime reports -1, which cannot be used as a shift.
    return (m_minuteMask & bit(time.minute())) && (m_hourMask & bit(time.hour())) && dayQualifies(date);
}

std::optional<QList<QDateTime>> getNextRunTimes(const ScheduleFields& fields, int monthsAhead, int limit,
                                                QDateTime now, QString* error) {
    const std::optional<ScheduleMatcher> matcher = ScheduleMatcher::create(fields, error);
    if (!matcher)
        return std::nullopt;
    if (!now.isValid())
        now = QDateTime::currentDateTime();
    // Ends the walk for schedules that never come due, such as 30 February.
    const QDate endDate = _addMonths(now).date();
    QList<QDateTime> result;
    int monthCount = 0;
    int lastMonthKey = -1;
    // By calendar day: a daylight-saving change neither skips a day nor visits one twice.
    for (QDate day = now.date(); day < endDate; day = day.addDays(1)) {
        if (matcher->dayQualifies(day)) {
            for (int h : matcher->hourValues()) {
                for (int m : matcher->minuteValues()) {
                    const QTime wall(h, m);
                    const QDateTime t(day, wall);
                    // A minute the clock skips does not exist on the wall clock.
                    if (!t.isValid() || t.date() != day || t.time() != wall || t < now)
                        continue;
                    result << t;
                    // Differs for every calendar month: December 2025 gives 24312, January 2026
                    // gives 24313. Days are visited in order, so comparing with the last key is
                    // enough to count months that have runs.
                    const int key = day.year() * 12 + day.month();
                    if (key != lastMonthKey) {
                        lastMonthKey = key;
                        ++monthCount;
                    }
                    if (limit > 0 && result.size() >= limit)
                        break;
                }
            }
        }
        // Stops only on the last day of a month, so the final month is listed in full. Months
        // without runs do not count towards monthsAhead.
        if (monthCount >= monthsAhead && day.addDays(1).month() != day.month())
            break;
    }
    std::sort(result.begin(), result.end());
    return result;
}
