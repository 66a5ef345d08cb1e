// Schedule fields, their typing rule and the upcoming run times, in a time
// zone set per test and at a fixed present.
#include "util/schedule.h"

#include <QTest>
#include <cstdlib>
#include <ctime>

Q_DECLARE_METATYPE(ScheduleFields)

namespace {
// The C library keeps the zone it has read, so tzset() must follow the change of TZ. The setting
// holds for the whole process, which is why init() puts UTC back before each test.
void setZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

// Builds a local time, so its meaning depends on the zone in force: call setZone() first.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Fields left out stay empty, and an empty field means every value. Mind the order: days of the
// week come before days of the month.
ScheduleFields fields(const QString& minutes, const QString& hours, const QString& daysOfWeek = {},
                      const QString& daysOfMonth = {}, const QString& months = {}) {
    return {minutes, hours, daysOfWeek, daysOfMonth, months};
}

// A refused schedule also ends as an empty list, and the warning in the log is what tells it from
// a schedule without runs.
QList<QDateTime> runs(const ScheduleFields& f, const QDateTime& now, int monthsAhead = 3, int limit = 0) {
    QString error;
    const auto r = getNextRunTimes(f, monthsAhead, limit, now, &error);
    if (!r)
        qWarning() << "getNextRunTimes failed:" << error;
    return r.value_or(QList<QDateTime>{});
}

// Wall-clock text without the offset: both passes through 02:30 on an autumn night would look the
// same, so a double entry shows up.
QStringList wall(const QList<QDateTime>& times) {
    QStringList out;
    for (const QDateTime& t : times)
        out << t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return out;
}
} // namespace

class TestSchedule : public QObject {
    Q_OBJECT

private slots:
    void init() { setZone("UTC"); }
    void cleanupTestCase() { setZone("UTC"); }

    void parseField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("values");
        // Counts from the start of the range in steps of 3: 1, 4, 7, 10. The results come back
        // sorted and without duplicates, whatever the order in the text.
        QTest::newRow("stepped range") << "1-10/3" << 1 << 31 << QList<int>{1, 4, 7, 10};
        QTest::newRow("duplicates and order") << "5,5,1-5" << 0 << 59 << QList<int>{1, 2, 3, 4, 5};
        // The limits serve to fill in an empty field. They do not restrict typed numbers, as the
        // row with 58-61 shows.
        QTest::newRow("empty: every value") << "" << 0 << 6 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("reversed range: nothing") << "5-1" << 0 << 59 << QList<int>{};
        QTest::newRow("reversed stepped range") << "10-5/5" << 0 << 59 << QList<int>{};
        QTest::newRow("stepped range in a list") << "1,3-10/3" << 0 << 59 << QList<int>{1, 3, 6, 9};
        QTest::newRow("bounds not checked") << "58-61" << 0 << 59 << QList<int>{58, 59, 60, 61};
        // The next step after 45 would be 90, beyond the end of the range, so two values remain.
        QTest::newRow("step past the end") << "0-59/45" << 0 << 59 << QList<int>{0, 45};
    }
    void parseField() {
        QFETCH(QString, text);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QList<int>, values);
        const auto r = ::parseField(text, min, max);
        // Must come before the value is read: dereferencing an empty optional is undefined.
        QVERIFY(r.has_value());
        QCOMPARE(*r, values);
    }

    // Stored texts (an imported job) can hold anything: refused with a reason,
    // never a loop or a huge list.
    void parseFieldRefusesWhatItCannotRead_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("step 0") << "1-5/0";
        QTest::newRow("step without range") << "5/10";
        QTest::newRow("letter") << "a";
        QTest::newRow("two hyphens") << "1-2-3";
        QTest::newRow("empty item") << "1,,2";
        // Small overshoots such as 58-61 are accepted, but a range of this size has to be refused
        // before a list is built from it.
        QTest::newRow("far beyond the unit") << "0-2000000000";
        QTest::newRow("huge number") << "99999999999999";
        QTest::newRow("negative") << "-5";
        QTest::newRow("two steps") << "1-9/2/2";
    }
    void parseFieldRefusesWhatItCannotRead() {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!::parseField(text, 0, 59, &error).has_value());
        // The reason has to quote the refused text, so that the user can find the field it came
        // from.
        QVERIFY2(error.contains(text), qPrintable(error));
    }

    void typingRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << 0 << 23 << true;
        QTest::newRow("2") << "2" << 0 << 23 << true;
        // Text that is still being typed must pass, or the user could never get from "2" to "2-5".
        // The same goes for "1-5/" and "1,".
        QTest::newRow("2-") << "2-" << 0 << 23 << true;
        QTest::newRow("2-5") << "2-5" << 0 << 23 << true;
        // Unlike parseField, this rule checks the limits: 30 is above 23, and in the next row 0 is
        // below the first day of a month.
        QTest::newRow("2-30 beyond the hour") << "2-30" << 0 << 23 << false;
        QTest::newRow("0-5 in day of month") << "0-5" << 1 << 31 << false;
        QTest::newRow("1-5/0") << "1-5/0" << 1 << 31 << false;
        QTest::newRow("1-5/") << "1-5/" << 1 << 31 << true;
        QTest::newRow("1-5/2") << "1-5/2" << 1 << 31 << true;
        QTest::newRow("letter") << "1a" << 0 << 59 << false;
        QTest::newRow("space") << "1, 2" << 0 << 59 << false;
        QTest::newRow("list") << "1,3-5,20-40/10" << 0 << 59 << true;
        QTest::newRow("60 minutes") << "60" << 0 << 59 << false;
        QTest::newRow("trailing comma") << "1," << 0 << 59 << true;
        QTest::newRow("stray separators") << "1-2-3" << 0 << 59 << false;
        QTest::newRow("huge number") << "99999999999" << 0 << 59 << false;
    }
    void typingRule() {
        QFETCH(QString, text);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(bool, accepted);
        QCOMPARE(acceptsTypedScheduleText(text, min, max), accepted);
    }

    // Judges finished text, so what the typing rule lets through as a beginning ("3-", "1,")
    // becomes empty here. Outer blanks are trimmed, while a blank inside makes the text invalid.
    void validateInputValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("trimmed") << " 3-5 " << "3-5";
        QTest::newRow("open range") << "3-" << "";
        QTest::newRow("open list") << "1," << "";
        QTest::newRow("stepped in a list") << "1,3-10/3" << "1,3-10/3";
        // A reversed range is well formed and is kept, although parseField yields no values for
        // it.
        QTest::newRow("reversed kept") << "5-1" << "5-1";
        QTest::newRow("inner space") << "1, 2" << "";
    }
    void validateInputValue() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(::validateInputValue(text), result);
    }

    void addMonths() {
        // Called without a count, it moves the date on by a hundred years and keeps the time down
        // to the millisecond.
        QCOMPARE(_addMonths(at(2026, 12, 13, 20, 41, 43, 512)), at(2126, 12, 13, 20, 41, 43, 512));
        QCOMPARE(_addMonths(at(2000, 2, 29, 1, 2)), at(2100, 2, 28, 1, 2)); // 2100 is no leap year
        QCOMPARE(_addMonths(at(2024, 2, 29, 0, 0)), at(2124, 2, 29, 0, 0));
    }

    // Minute 20, hour 2, Monday/Wednesday/Friday, March, June and September.
    void exampleOfTheLegend() {
        // The default of three months ahead counts months that have matching days, not calendar
        // months: starting in January, it reaches March, June and September.
        const QList<QDateTime> r = runs(fields("20", "2", "1,3,5", "", "3-10/3"), at(2026, 1, 10, 12, 0));
        int expected = 0;
        // Counts the matching days independently of the code under test. One hour and one minute
        // are set, so each matching day stands for one run.
        for (QDate d(2026, 1, 10); d < QDate(2026, 10, 1); d = d.addDays(1))
            if ((d.month() == 3 || d.month() == 6 || d.month() == 9) &&
                (d.dayOfWeek() == 1 || d.dayOfWeek() == 3 || d.dayOfWeek() == 5))
                ++expected;
        QCOMPARE(r.size(), expected);
        for (const QDateTime& t : r) {
            QCOMPARE(t.time(), QTime(2, 20));
            QVERIFY(QList<int>({3, 6, 9}).contains(t.date().month()));
            QVERIFY(QList<int>({1, 3, 5}).contains(t.date().dayOfWeek()));
        }
        QCOMPARE(r.first(), at(2026, 3, 2, 2, 20)); // the first Monday of March 2026
        QVERIFY(std::is_sorted(r.begin(), r.end()));
    }

    void reversedRangeByField_data() {
        QTest::addColumn<ScheduleFields>("schedule");
        QTest::addColumn<int>("count"); // runs within the first month from 1 January
        // An empty set of minutes or hours leaves no time to run at, whereas an empty set in a day
        // or month field is taken as no restriction. The 31 are the days of January, the first
        // included because the start is midnight, before the noon run.
        QTest::newRow("minute: no run") << fields("5-1", "12") << 0;
        QTest::newRow("hour: no run") << fields("0", "5-1") << 0;
        QTest::newRow("day of week: every day") << fields("0", "12", "5-1") << 31;
        QTest::newRow("day of month: every day") << fields("0", "12", "", "5-1") << 31;
        QTest::newRow("month: every month") << fields("0", "12", "", "", "5-1") << 31;
    }
    void reversedRangeByField() {
        QFETCH(ScheduleFields, schedule);
        QFETCH(int, count);
        QCOMPARE(runs(schedule, at(2026, 1, 1, 0, 0), 1).size(), count);
    }

    void thirtyFirst() {
        // Months without a 31st do not use up the count: February and April are passed over, and
        // May is still reached.
        QCOMPARE(wall(runs(fields("0", "0", "", "31"), at(2026, 1, 15, 0, 0))),
                 QStringList({"2026-01-31 00:00", "2026-03-31 00:00", "2026-05-31 00:00"}));
    }

    void thirtiethOfFebruaryNeverRuns() {
        // The search has to end by itself although no year ever offers a matching day.
        QVERIFY(runs(fields("0", "0", "", "30", "2"), at(2026, 1, 15, 0, 0)).isEmpty());
    }

    void fridayTheThirteenth() {
        // Both day fields must match together. Common cron would run on every Friday and on every
        // 13th when both are set.
        QCOMPARE(wall(runs(fields("0", "8", "5", "13"), at(2026, 1, 1, 0, 0))),
                 QStringList({"2026-02-13 08:00", "2026-03-13 08:00", "2026-11-13 08:00"}));
    }

    void presentMinuteLeftOut() {
        // At 12:00:30 the minute 12:00 is already under way, so the next run is tomorrow. The line
        // below shows that 12:01 today still counts.
        QCOMPARE(runs(fields("0", "12"), at(2026, 1, 10, 12, 0, 30)).first(), at(2026, 1, 11, 12, 0));
        QCOMPARE(runs(fields("1", "12"), at(2026, 1, 10, 12, 0, 30)).first(), at(2026, 1, 10, 12, 1));
    }

    void threeJanuaries() {
        // January of the starting year is over by March, so the three matching months spread over
        // the next three years.
        QCOMPARE(wall(runs(fields("0", "0", "", "1", "1"), at(2026, 3, 1, 0, 0))),
                 QStringList({"2027-01-01 00:00", "2028-01-01 00:00", "2029-01-01 00:00"}));
    }

    // With a limit of 1, a day gives one run per hour; the first is the earliest.
    void limitOnePerHour() {
        // Two minutes and two hours would make four runs a day. The limit keeps the first minute
        // of each hour, leaving 09:00 and 17:00.
        const QList<QDateTime> r = runs(fields("0,30", "9,17"), at(2026, 1, 10, 0, 0), 1, 1);
        QCOMPARE(r.first(), at(2026, 1, 10, 9, 0));
        QCOMPARE(r.at(1), at(2026, 1, 10, 17, 0));
        QCOMPARE(r.at(2), at(2026, 1, 11, 9, 0));
        for (const QDateTime& t : r)
            QCOMPARE(t.time().minute(), 0);
    }

    // Spring forward (Europe/Berlin, 29 March 2026, 02:00 → 03:00): no run at
    // a minute the clock skips, and the day after a late cursor is not skipped.
    void daylightSavingSpring() {
        setZone("Europe/Berlin");
        // 02:30 does not exist on 29 March, so that day is missing from the list and the run is
        // not moved to another time.
        QCOMPARE(wall(runs(fields("30", "2"), at(2026, 3, 27, 12, 0), 1)).mid(0, 3),
                 QStringList({"2026-03-28 02:30", "2026-03-30 02:30", "2026-03-31 02:30"}));
        // 29 March has 23 hours: 24 real hours after 23:30 on the 28th it is already 00:30 on the
        // 30th. Stepping that way would lose the 29th.
        QCOMPARE(wall(runs(fields("45", "23"), at(2026, 3, 28, 23, 30), 1)).mid(0, 3),
                 QStringList({"2026-03-28 23:45", "2026-03-29 23:45", "2026-03-30 23:45"}));
    }

    // Fall back (Europe/Berlin, 25 October 2026, 03:00 → 02:00): each day once,
    // the repeated 02:30 listed once.
    void daylightSavingAutumn() {
        setZone("Europe/Berlin");
        // 25 October has 25 hours: 24 real hours after 00:30 it is 23:30 of the same day, so
        // stepping that way could list the day twice.
        QCOMPARE(wall(runs(fields("0", "1"), at(2026, 10, 24, 0, 30), 1)).mid(0, 4),
                 QStringList({"2026-10-24 01:00", "2026-10-25 01:00", "2026-10-26 01:00", "2026-10-27 01:00"}));
        // Starts after 02:30 on the 24th, so the first entry is the night with the repeated hour.
        const QStringList r = wall(runs(fields("30", "2"), at(2026, 10, 24, 3, 0), 1));
        QCOMPARE(r.count("2026-10-25 02:30"), 1);
        QCOMPARE(r.mid(0, 2), QStringList({"2026-10-25 02:30", "2026-10-26 02:30"}));
    }

    void matcherUsesTheSameReading() {
        // The matcher must expand fields as parseField does, including the reversed range that
        // leaves no hours.
        const auto m = ScheduleMatcher::create(fields("1,3-10/3", "5-1"));
        QVERIFY(m.has_value());
        QVERIFY(m->minuteValues() == QList<int>({1, 3, 6, 9}));
        QVERIFY(m->hourValues().isEmpty());
        // Day 1 of the week and day 1 of the month are both set, so a date has to be a Monday and
        // the first at once. The two refusals below each break one of the conditions.
        const auto d = ScheduleMatcher::create(fields("0", "9", "1", "1"));
        QVERIFY(d->matches(QDate(2026, 6, 1), QTime(9, 0)));   // Monday the first
        QVERIFY(!d->matches(QDate(2026, 1, 1), QTime(9, 0)));  // Thursday the first
        QVERIFY(!d->matches(QDate(2026, 6, 8), QTime(9, 0)));  // Monday the eighth
        QVERIFY(!ScheduleMatcher::create(fields("x", "")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
