/*
 * Tests the record classes on a real SQLite file: first the conversion of stored values, then
 * jobs, runs, mounts, job groups and their transferred items. Each test gets a new, empty database
 * in its own temporary folder, so row ids start at 1 again and counts are not disturbed by other
 * tests. Data is mostly written through a record class and read back through it, which shows that
 * a field left unset, a field set to null and a field with a value are kept apart. Where that
 * round trip would hide how a value is stored, the column is read with plain SQL instead.
 */
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "db/job.h"
#include "db/mount.h"
#include "model/global.h"
#include "support/refusing_db.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {
// Runs one statement on the provider's connection and returns the first column of its first row,
// with args bound to the ? marks in list order. A failed statement and an empty result both give
// the text "<no row>", so neither can be taken for a stored NULL, which comes back as a null
// QVariant.
QVariant scalar(const QString& statement, const QVariantList& args = {}) {
    QSqlQuery q(DatabaseProvider::database().value());
    q.prepare(statement);
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec() || !q.next()) return QStringLiteral("<no row>");
    return q.value(0);
}

// The id stays unset, so Job::insert gives the job a new row instead of replacing one.
Job jobNamed(const QString& title) {
    Job j;
    j.setTitle(title);
    return j;
}

// A run with just the fields the History tests sort and filter by. Tests that merely count rows
// pass {} as the start.
History runOf(qint64 jobId, const QString& start) {
    History h;
    h.setJobId(jobId);
    h.setStartTime(start);
    return h;
}
} // namespace

// QTest calls init before and cleanup after each test function, and again for each data row, so
// the tests can run alone and in another order. m_dir owns the folder of the running test and has
// to live as long as the connection to the file in it.
class TestDbRecords : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // The folder must be set before database() is called, because that call opens the file there.
    // If the check fails, QTest does not run the test function itself, so the value() calls in the
    // tests can rely on an open database.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        QVERIFY(DatabaseProvider::database().ok());
    }
    // The connection is closed before the folder goes: deleting the folder removes the database
    // file, and Windows refuses that while the file is open.
    void cleanup() {
        DatabaseProvider::close();
        m_dir.reset();
    }

    // ---- record base ----

    void conversionOfStoredValues_data() {
        // The target type is passed as an int and cast back to DbValueType in the test. Rows that
        // must not convert carry a null as expected value, which the test does not look at.
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<QVariant>("expected");
        const int I = int(DbValueType::Integer), R = int(DbValueType::Real), B = int(DbValueType::Boolean),
                  T = int(DbValueType::Text);
        QTest::newRow("int from number") << QVariant(qint64(42)) << I << true << QVariant(qint64(42));
        QTest::newRow("int from decimal text")
            << QVariant(QStringLiteral("17")) << I << true << QVariant(qint64(17));
        // The whole text has to be a number: x7 is refused, not read as 7 or turned into 0.
        QTest::newRow("int from word") << QVariant(QStringLiteral("x7")) << I << false << QVariant();
        // A fraction is refused rather than cut to 2 or rounded to 3, so that reading cannot
        // quietly change a value.
        QTest::newRow("int from fraction") << QVariant(2.5) << I << false << QVariant();
        QTest::newRow("real from int") << QVariant(3) << R << true << QVariant(3.0);
        QTest::newRow("real from text") << QVariant(QStringLiteral("1.25")) << R << true << QVariant(1.25);
        QTest::newRow("bool from 0") << QVariant(0) << B << true << QVariant(false);
        // A number need not be exactly 1 to count as true.
        QTest::newRow("bool from 2") << QVariant(2) << B << true << QVariant(true);
        QTest::newRow("bool from true text")
            << QVariant(QStringLiteral("true")) << B << true << QVariant(true);
        // An unknown word is a failed conversion and not false; otherwise damaged text would look
        // like a valid setting.
        QTest::newRow("bool from other text") << QVariant(QStringLiteral("yes")) << B << false << QVariant();
        QTest::newRow("text from number") << QVariant(12) << T << true << QVariant(QStringLiteral("12"));
        // A null converts, and the result is again null. This is why convert returns an optional
        // QVariant: an empty optional means failure, a null inside it means a stored NULL.
        QTest::newRow("null") << QVariant() << T << true << QVariant();
    }
    void conversionOfStoredValues() {
        QFETCH(QVariant, input);
        QFETCH(int, type);
        QFETCH(bool, converts);
        QFETCH(QVariant, expected);
        const std::optional<QVariant> out = DbRecord::convert(input, DbValueType(type));
        QCOMPARE(out.has_value(), converts);
        if (converts) {
            // Nullness is compared first because the null row has no value to compare. Without it,
            // a null turned into an empty text could pass unnoticed.
            QCOMPARE(out->isNull(), expected.isNull());
            if (!expected.isNull()) QCOMPARE(*out, expected);
        }
    }

    // setValue takes the column name and a loose value, converts it to the column's type and
    // reports failure by returning false. On failure the old value stays: type is still 3 after
    // "three" was offered.
    void unconvertibleValueLeavesTheField() {
        Job j;
        j.setType(3);
        QVERIFY(!j.setValue(QStringLiteral("type"), QStringLiteral("three")));
        QCOMPARE(j.type(), std::optional<qint64>(3));
        QVERIFY(j.setValue(QStringLiteral("type"), QVariant()));
        // A null is accepted and leaves the field set but without a value. The getter alone cannot
        // tell this from an unset field, so code that needs the difference has to ask isSet.
        QVERIFY(j.isSet(Job::Type) && !j.type());
        // After unset the field counts as not given at all, which makes Job::update leave its
        // column alone, whereas a null would be written.
        j.unset(Job::Type);
        QVERIFY(!j.isSet(Job::Type));
    }

    // ---- Job ----

    void missingJobIsEmpty() {
        // An id without a row is not an error here: the result is ok and holds a job with no
        // fields. Callers must look at id() to learn whether the job exists, unlike
        // History::getHistory and Mount::getMount, which return an empty optional.
        const DbResult<Job> j = Job::get(404);
        QVERIFY(j.ok());
        QVERIFY(!j.value().id() && !j.value().title());
        QVERIFY(j.value().toMap().isEmpty());
    }

    void insertWithExistingIdReplacesTheRow() {
        Job a = jobNamed(QStringLiteral("first"));
        a.setSrcRemote(QStringLiteral("gdrive"));
        const qint64 id = Job::insert(a).value();
        Job b = jobNamed(QStringLiteral("second"));
        // The set id turns the insert into a replacement of that row, and the same id is returned.
        b.setId(id);
        QCOMPARE(Job::insert(b).value(), id);
        const Job stored = Job::get(id).value();
        QCOMPARE(stored.title(), std::optional<QString>(QStringLiteral("second")));
        // The row is replaced, not merged: the second job did not set a source remote, so "gdrive"
        // from the first is gone. To keep the other columns, use update.
        QVERIFY(!stored.srcRemote());
        QCOMPARE(Job::getAll().value().size(), 1);
    }

    void updateWritesOnlySetFields() {
        Job a = jobNamed(QStringLiteral("old"));
        a.setDstPath(QStringLiteral("/backup"));
        a.setConfigJson(QStringLiteral("{\"k\":1}"));
        const qint64 id = Job::insert(a).value();
        // A change is a record holding the id, which picks the row, and just the fields to write.
        // Title is set here, so dstPath and configJson must come through untouched.
        Job change;
        change.setId(id);
        change.setTitle(QStringLiteral("new"));
        // The value returned is the number of rows changed.
        QCOMPARE(Job::update(change).value(), 1);
        const Job stored = Job::get(id).value();
        QCOMPARE(stored.title(), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(stored.dstPath(), std::optional<QString>(QStringLiteral("/backup")));
        QCOMPARE(stored.configJson(), std::optional<QString>(QStringLiteral("{\"k\":1}")));
        // A field set to null writes NULL.
        change.setDstPath(std::nullopt);
        // The same record is sent again, so it writes the title once more along with the null
        // path.
        Job::update(change);
        QVERIFY(!Job::get(id).value().dstPath());
    }

    void deleteChildJobsMatchesExactly() {
        // Flag and parent id are both texts in the job table, hence "true" and "7" and not a bool
        // and a number.
        auto child = [](const QString& isChild, const QString& parent) {
            Job j;
            j.setIsChildJob(isChild);
            j.setParentId(parent);
            return Job::insert(j).value();
        };
        child(QStringLiteral("true"), QStringLiteral("7"));
        child(QStringLiteral("true"), QStringLiteral("7"));
        const qint64 seventy = child(QStringLiteral("true"), QStringLiteral("70"));
        const qint64 notChild = child(QStringLiteral("false"), QStringLiteral("7"));
        // A row must have the flag "true" and exactly the parent "7", so two of the four go. A
        // match on the start of the text would also take parent "70", and leaving out the flag
        // would take the row marked "false".
        QCOMPARE(Job::deleteChildJobs(7).value(), 2);
        QList<qint64> left;
        for (const Job& j : Job::getAll().value())
            left << *j.id();
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(left, (QList<qint64>{seventy, notChild}));
    }

    void childJobsInListOrder() {
        const qint64 a = Job::insert(jobNamed(QStringLiteral("a"))).value();
        const qint64 b = Job::insert(jobNamed(QStringLiteral("b"))).value();
        Job parent;
        // With ids 1 and 2 for a and b the list reads [2,1,999], against the order of the ids, so
        // a plain query sorted by id would return the jobs the wrong way round.
        parent.setAnotherAddTargetList(QStringLiteral("[%1,%2,999]").arg(b).arg(a));
        const DbResult<QList<Job>> kids = Job::getChildJobs(parent);
        QVERIFY(kids.ok());
        QCOMPARE(kids.value().size(), 3);
        QCOMPARE(kids.value()[0].title(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(kids.value()[1].title(), std::optional<QString>(QStringLiteral("a")));
        // An id without a row keeps its place as an empty job, so position n of the result still
        // belongs to position n of the list.
        QVERIFY(!kids.value()[2].id());

        // An empty list and no parent at all both mean no children, and neither is an error.
        parent.setAnotherAddTargetList(QStringLiteral("[]"));
        QVERIFY(Job::getChildJobs(parent).value().isEmpty());
        QVERIFY(Job::getChildJobs(std::nullopt).value().isEmpty());
        // A text element: an error naming it, and no part of the list.
        parent.setAnotherAddTargetList(QStringLiteral("[%1,\"x\"]").arg(a));
        const DbResult<QList<Job>> bad = Job::getChildJobs(parent);
        QVERIFY(!bad.ok());
        QVERIFY2(bad.error().contains(QStringLiteral("\"x\"")), qPrintable(bad.error()));
        QVERIFY(bad.value().isEmpty());
        // A row that cannot be read fails the list: never the readable part alone.
        parent.setAnotherAddTargetList(QStringLiteral("[%1,%2]").arg(a).arg(b));
        QVERIFY(jobtest::makeJobRowUnreadable(b));
        const DbResult<QList<Job>> partly = Job::getChildJobs(parent);
        // The rows are restored before the result is checked, because a failing QVERIFY leaves the
        // test at once. The result under test was already taken in the line above.
        QVERIFY(jobtest::restoreJobRows());
        QVERIFY(!partly.ok());
        QVERIFY2(partly.error().contains(QStringLiteral("overflow")), qPrintable(partly.error()));
        QVERIFY(partly.value().isEmpty());
        // The same list reads fully once the row is readable again, so the failure above came from
        // the row and not from the list text.
        QCOMPARE(Job::getChildJobs(parent).value().size(), 2);
        // Not JSON at all: an error for the caller.
        parent.setAnotherAddTargetList(QStringLiteral("4, 9"));
        QVERIFY(!Job::getChildJobs(parent).ok());
    }

    void connectionRenameAndDelete() {
        for (const char* c : {"NAS", "NAS", "Cloud"}) {
            Job j;
            j.setConnectionName(QString::fromLatin1(c));
            Job::insert(j);
        }
        // Both calls find jobs by connection name and return the number of rows touched: the two
        // NAS jobs are renamed, and the one Cloud job is deleted.
        QCOMPARE(Job::updateConnectionName(QStringLiteral("NAS"), QStringLiteral("Home NAS")).value(), 2);
        QCOMPARE(Job::deleteJobByConnectionName(QStringLiteral("Cloud")).value(), 1);
        const QList<Job> all = Job::getAll().value();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].connectionName(), std::optional<QString>(QStringLiteral("Home NAS")));
        // Values with quotes are data, not SQL.
        QCOMPARE(
            Job::updateConnectionName(QStringLiteral("Home NAS"), QStringLiteral("x' OR '1'='1")).value(), 2);
        QCOMPARE(Job::getAll().value()[1].connectionName(),
                 std::optional<QString>(QStringLiteral("x' OR '1'='1")));
        // The list in all was read before the second rename, but its ids still fit the rows. The
        // parent is passed as the number 12 and read back as the text "12", the form
        // deleteChildJobs compares with.
        QCOMPARE(Job::updateParentId(*all[0].id(), 12).value(), 1);
        QCOMPARE(Job::get(*all[0].id()).value().parentId(), std::optional<QString>(QStringLiteral("12")));
    }

    void toJsonHasAllColumnsInOrder() {
        // ordered_json keeps the keys in the order they were added; the plain json type would sort
        // them by name. A job with no fields still gives all 15 columns, each null, so readers can
        // count on every key being there.
        const nlohmann::ordered_json empty = Job().toJson();
        QCOMPARE(int(empty.size()), 15);
        QCOMPARE(QString::fromStdString(empty.begin().key()), QStringLiteral("id"));
        QCOMPARE(QString::fromStdString((--empty.end()).key()), QStringLiteral("connectionName"));
        for (const auto& [k, v] : empty.items())
            QVERIFY2(v.is_null(), k.c_str());
        Job j = jobNamed(QStringLiteral("t"));
        j.setType(2);
        const qint64 id = Job::insert(j).value();
        const nlohmann::ordered_json stored = Job::get(id).value().toJson();
        // Comparing the whole text checks order and types together: type is the number 2 without
        // quotes, and id is 1 because this is the first job in a new database.
        QCOMPARE(stored.dump(),
                 std::string("{\"id\":1,\"title\":\"t\",\"type\":2,\"lastUpdated\":null,"
                             "\"lastExecution\":null,\"created\":null,\"srcRemote\":null,"
                             "\"srcPath\":null,\"dstRemote\":null,\"dstPath\":null,"
                             "\"configJson\":null,\"anotherAddTargetList\":null,"
                             "\"isChildJob\":null,\"parentId\":null,\"connectionName\":null}"));
        // The doubled names are part of the expected text. Unset fields show as <unset>, not null,
        // and just five of the 15 columns appear.
        QCOMPARE(Job().toString(),
                 QStringLiteral("Job{id: id: <unset>, title: title: <unset>, type: type: <unset>, "
                                "lastUpdated: lastUpdated: <unset>, created: created: <unset>}"));
    }

    // ---- History ----

    void latestRunAndEmptyHistory() {
        // A job without runs gives a record without an id, not an error.
        QVERIFY(!History::getLatestHistoryOfJob(5).value().id());
        History::insert(runOf(5, QStringLiteral("2024-01-01T00:00:00.000")));
        const qint64 second = History::insert(runOf(5, QStringLiteral("2023-01-01T00:00:00.000")));
        // The latest run is the one inserted last, not the one with the latest start: the second
        // run starts in 2023, a year before the first, and still wins. A clock set back therefore
        // does not bring an old run to the front.
        QCOMPARE(History::getLatestHistoryOfJob(5).value().id(), std::optional<qint64>(second));
        QVERIFY(!History::getHistory(999).value().has_value());
    }

    // Four runs belong to job 1: one a millisecond before 1 March, one exactly at its first
    // moment, one in June and one without a start. The April run of job 2 falls into the range as
    // well and would raise the first count to 3 if the job id were not checked.
    void dateRange() {
        History::insert(runOf(1, QStringLiteral("2024-02-29T23:59:59.999")));
        History::insert(runOf(1, QStringLiteral("2024-03-01T00:00:00.000")));
        History::insert(runOf(1, QStringLiteral("2024-06-01T12:00:00.000")));
        History noStart;
        noStart.setJobId(1);
        History::insert(noStart);
        History::insert(runOf(2, QStringLiteral("2024-04-01T00:00:00.000")));
        const QDateTime march(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime);
        // An invalid QDateTime leaves that side open. From March on, the March and June runs
        // match, so the lower bound is inclusive; the run without a start is left out.
        QCOMPARE(History::getHistoryOfJobWithDateRange(1, march, QDateTime()).value().size(), 2);
        // Up to March, the February and March runs match, so the upper bound is inclusive too.
        // With both bounds the same, just the March run is left.
        QCOMPARE(History::getHistoryOfJobWithDateRange(1, QDateTime(), march).value().size(), 2);
        QCOMPARE(History::getHistoryOfJobWithDateRange(1, march, march).value().size(), 1);
        // With no bound at all there is no test on the start, so the run without one counts as
        // well: 4.
        QCOMPARE(History::getHistoryOfJobWithDateRange(1, QDateTime(), QDateTime()).value().size(), 4);
    }

    void moveAndDeleteRuns() {
        History::insert(runOf(5, {}));
        History::insert(runOf(5, {}));
        History::insert(runOf(12, {}));
        History::insert(runOf(3, {}));
        // Both runs of job 5 move to job 12, which already has one, so 3 are found and then
        // deleted there. The run of job 3 shows that neither call touches other jobs.
        QCOMPARE(History::updateJobId(5, 12).value(), 2);
        QCOMPARE(History::getHistoryOfJob(12).value().size(), 3);
        QCOMPARE(History::deleteAll(12).value(), 3);
        QCOMPARE(History::getHistoryOfJob(3).value().size(), 1);
        History done = History::getHistoryOfJob(3).value().first();
        // As with jobs, the change holds the id and one field, so the run's job id must still be 3
        // afterwards.
        History change;
        change.setId(done.id());
        change.setStatus(QStringLiteral("completed"));
        QVERIFY(History::update(change).ok());
        const History after = *History::getHistory(*done.id()).value();
        QCOMPARE(after.status(), std::optional<QString>(QStringLiteral("completed")));
        QCOMPARE(after.jobId(), std::optional<qint64>(3));
        QCOMPARE(History::remove(*done.id()).value(), 1);
    }

    // ---- Mount ----

    void mountStatusOnInsert() {
        // Insert fills in the status when it is unset and also when it is explicitly null, so a
        // new mount starts as configured either way. The null case matters because a null written
        // as it stands would not get a column default.
        Mount fresh;
        const qint64 a = Mount::insert(fresh);
        Mount nulled;
        nulled.setStatus(std::nullopt);
        const qint64 b = Mount::insert(nulled);
        QCOMPARE(Mount::getMount(a).value()->status(), std::optional<QString>(Mount::kConfigured));
        QCOMPARE(Mount::getMount(b).value()->status(), std::optional<QString>(Mount::kConfigured));
        // Column defaults for unset switches.
        QCOMPARE(Mount::getMount(a).value()->autoMount(), std::optional<qint64>(0));
    }

    void mountStatusUpdates() {
        Mount m;
        m.setLastError(QStringLiteral("old failure"));
        const qint64 id = Mount::insert(m);
        // Without an error text the stored one is kept, so repeating the error status does not
        // wipe the reason.
        QVERIFY(Mount::updateStatus(id, Mount::kError));
        QCOMPARE(Mount::getMount(id).value()->lastError(), std::optional<QString>(QStringLiteral("old failure")));
        QVERIFY(Mount::updateStatus(id, Mount::kError, QStringLiteral("Mount command failed")));
        QCOMPARE(Mount::getMount(id).value()->lastError(),
                 std::optional<QString>(QStringLiteral("Mount command failed")));
        // Reaching the mounted status clears the last error, although no text was passed here
        // either; a working mount must not show an old failure.
        QVERIFY(Mount::updateStatus(id, Mount::kMounted));
        QCOMPARE(Mount::getMount(id).value()->status(), std::optional<QString>(Mount::kMounted));
        QVERIFY(!Mount::getMount(id).value()->lastError());
        QVERIFY(Mount::remove(id));
        QVERIFY(!Mount::getMount(id).value());
    }

    void findByMountConfigIsExact() {
        Mount m;
        m.setRcloneInfo(QStringLiteral("local:5572"));
        m.setRemoteName(QStringLiteral("gdrive"));
        m.setRemotePath(QStringLiteral("/docs"));
        m.setMountPoint(QStringLiteral("X:"));
        // The id comes back as the return value and is not written into m, as the toString check
        // at the end shows.
        const qint64 id = Mount::insert(m);
        const auto found = Mount::findByMountConfig(QStringLiteral("local:5572"), QStringLiteral("gdrive"),
                                                    QStringLiteral("/docs"), QStringLiteral("X:")).value();
        QVERIFY(found);
        QCOMPARE(found->id(), std::optional<qint64>(id));
        // All four values must match, and case counts: GDrive is another remote than gdrive.
        QVERIFY(!Mount::findByMountConfig(QStringLiteral("local:5572"), QStringLiteral("GDrive"),
                                          QStringLiteral("/docs"), QStringLiteral("X:")).value());
        // A missing path is not a wildcard, so it does not find the mount with /docs.
        QVERIFY(!Mount::findByMountConfig(QStringLiteral("local:5572"), QStringLiteral("gdrive"),
                                          std::nullopt, QStringLiteral("X:")).value());
        QCOMPARE(m.toString().left(24), QStringLiteral("Mount{id: id: <unset>, r"));
    }

    // ---- job groups and transferred items ----

    void visibleIsStoredAsNumber() {
        // The third input leaves the field unset and expects 1: a group is visible unless told
        // otherwise.
        const QList<std::optional<bool>> inputs{true, false, std::nullopt};
        const QList<int> stored{1, 0, 1};
        for (int i = 0; i < inputs.size(); ++i) {
            DbJobGroupInfo g;
            // The group must belong to the running session, since getByJobGroupIdString looks for
            // groups of that session. The number in the id string keeps the three groups apart.
            g.setSessionId(Global::sessionId());
            g.setJobGroupIdString(QStringLiteral("job/%1").arg(i));
            g.setStartTime(QStringLiteral("2024-01-01T00:00:00.000"));
            if (inputs[i]) g.setVisible(*inputs[i]);
            const qint64 id = DbJobGroupInfo::insert(g).value();
            // Read with SQL, because the getter turns the column back into a bool and would hide
            // whether a number or a text was stored.
            QCOMPARE(scalar(QStringLiteral("SELECT visible FROM JobGroupInfo WHERE id = ?"), {id}).toInt(),
                     stored[i]);
            QCOMPARE(DbJobGroupInfo::getByJobGroupIdString(g.jobGroupIdString().value()).value()->visible(),
                     std::optional<bool>(stored[i] == 1));
        }
    }

    // Lookup and delete by id string both stay within the current session, because rclone's job
    // numbers repeat from run to run: an old job/9 must not be taken for the new one.
    void groupOfAnEarlierRunIsNotFound() {
        DbJobGroupInfo g;
        g.setSessionId(QStringLiteral("0ld5e551"));
        g.setJobGroupIdString(QStringLiteral("job/9"));
        g.setStartTime(QStringLiteral("2024-01-01T00:00:00.000"));
        QVERIFY(DbJobGroupInfo::insert(g).ok());
        QVERIFY(!DbJobGroupInfo::getByJobGroupIdString(QStringLiteral("job/9")).value().has_value());
        // Deleting nothing is still ok, so the row count after it is what proves that the old
        // group was spared.
        QVERIFY(DbJobGroupInfo::deleteByJobGroupIdString(QStringLiteral("job/9")).ok());
        QCOMPARE(DbJobGroupInfo::getAll().value().size(), 1);
        // A group needs its run and start time.
        DbJobGroupInfo incomplete;
        incomplete.setJobGroupIdString(QStringLiteral("job/10"));
        QVERIFY(!DbJobGroupInfo::insert(incomplete).ok());
    }

    void groupKind() {
        // No kind, whether unset or null, gives an empty optional, but a text that is not a known
        // label gives JobGroupType::none. Callers have to handle both.
        DbJobGroupInfo g;
        QVERIFY(!g.jobGroupTypeEnum());
        g.setJobGroupType(std::nullopt);
        QVERIFY(!g.jobGroupTypeEnum());
        g.setJobGroupType(QStringLiteral("Teleport"));
        QCOMPARE(g.jobGroupTypeEnum(), std::optional<JobGroupType>(JobGroupType::none));
        // The enum is stored as its label text, so changing a label would make rows already stored
        // read back as none.
        g.setJobGroupTypeEnum(JobGroupType::newFolder);
        QCOMPARE(g.jobGroupType(), std::optional<QString>(jobGroupTypeLabel(JobGroupType::newFolder)));
        QCOMPARE(g.jobGroupTypeEnum(), std::optional<JobGroupType>(JobGroupType::newFolder));
    }

    void derivedTimes() {
        DbJobGroupInfo g;
        // No start and an unreadable start both give a null date-time, so a damaged row does not
        // stop its reader.
        QVERIFY(g.startTimeAsDateTime().isNull());
        g.setStartTime(QStringLiteral("yesterday"));
        QVERIFY(g.startTimeAsDateTime().isNull());
        const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::LocalTime);
        g.setStartTimeAsDateTime(t);
        QCOMPARE(g.startTimeAsDateTime(), t);
        // A time with another offset (as rclone writes its times) is stored as
        // its instant, in UTC: the offset is never dropped.
        const QDateTime kathmandu(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::OffsetFromUTC, 5 * 3600 + 45 * 60);
        g.setStartTimeAsDateTime(kathmandu);
        QCOMPARE(g.startTime(), std::optional<QString>(QStringLiteral("2024-05-06T01:23:09.123Z")));
        // QDateTime compares instants, so the UTC value read back equals the one with the offset.
        // The line after it compares the milliseconds directly.
        QCOMPARE(g.startTimeAsDateTime(), kathmandu);
        QCOMPARE(g.startTimeAsDateTime().toMSecsSinceEpoch(), kathmandu.toMSecsSinceEpoch());
        // Rows stored before, without a zone, are local time.
        g.setStartTime(QStringLiteral("2024-05-06T07:08:09.123"));
        QCOMPARE(g.startTimeAsDateTime(), t);
        DbTransferredItem it;
        // An invalid date-time sets the field to null instead of leaving it unset, so an update
        // with this item would clear the column.
        it.setCompletedAtAsDateTime(QDateTime());
        QVERIFY(it.isSet(DbTransferredItem::CompletedAt) && !it.completedAt());
        it.setStartedAtAsDateTime(t);
        QCOMPARE(it.startedAtAsDateTime(), t);
    }

    void itemsOrderedByStartAndGroupsNewestFirst() {
        // A group that was not saved has no id to look up files by, and gives an empty list rather
        // than an error.
        QVERIFY(DbJobGroupInfo().getTransferredItems().value().isEmpty());
        DbJobGroupInfo g;
        g.setSessionId(Global::sessionId());
        g.setJobGroupIdString(QStringLiteral("job/1"));
        g.setStartTime(QStringLiteral("2024-01-01T00:00:00.000"));
        QList<DbTransferredItem> items;
        // The items are given as 03, none, 01, so the expected order cannot come from the order of
        // insertion.
        for (const QString& s : {QStringLiteral("2024-01-01T00:00:03.000"), QString(),
                                 QStringLiteral("2024-01-01T00:00:01.000")}) {
            DbTransferredItem it;
            // The last six characters, such as "03.000", serve as the name, so the list of names
            // shows the start times in order.
            it.setName(s.isNull() ? QStringLiteral("none") : s.right(6));
            it.setStartedAt(s.isNull() ? std::nullopt : std::optional<QString>(s));
            it.setChecked(s.isNull());
            items << it;
        }
        // The items carry no group id; saveWithItems links them to the group it stores and returns
        // that group's row id.
        const qint64 gid = DbJobGroupInfo::saveWithItems(g, items).value();
        DbJobGroupInfo stored = *DbJobGroupInfo::getByJobGroupIdString(QStringLiteral("job/1")).value();
        QStringList names;
        for (const DbTransferredItem& it : stored.getTransferredItems().value())
            names << *it.name();
        // The item without a start comes first, as SQLite sorts NULL before other values.
        QCOMPARE(names, (QStringList{"none", "01.000", "03.000"}));
        QCOMPARE(scalar(QStringLiteral("SELECT checked FROM TransferredItem WHERE name = 'none'")).toInt(),
                 1);

        // Saving the same group again in this run replaces its files.
        g.setTransfers(1);
        // The row id stays the same and the three files give way to the one passed now; the
        // changed transfer count is written too.
        QCOMPARE(DbJobGroupInfo::saveWithItems(g, {items.first()}).value(), gid);
        QCOMPARE(DbTransferredItem::getAllByJobGroupInfoDbId(gid).value().size(), 1);
        QCOMPARE(DbJobGroupInfo::getAll().value().first().transfers(), std::optional<qint64>(1));

        // The copy has the same start time as the first group, so it comes first in getAll because
        // it was stored later.
        DbJobGroupInfo later = g;
        later.setJobGroupIdString(QStringLiteral("job/2"));
        const qint64 gid2 = DbJobGroupInfo::insert(later).value();
        QCOMPARE(DbJobGroupInfo::getAll().value().first().id(), std::optional<qint64>(gid2));

        QVERIFY(DbJobGroupInfo::deleteAll().ok());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM JobGroupInfo")).toInt(), 0);
        // One file was still stored before the delete, so zero here means that deleting the groups
        // took their files along. It is counted with SQL because the lookup by group would not
        // show files left without one.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TransferredItem")).toInt(), 0);
    }

    void batchInsertIsAllOrNothing() {
        DbJobGroupInfo g;
        g.setSessionId(Global::sessionId());
        g.setJobGroupIdString(QStringLiteral("job/4"));
        g.setStartTime(QStringLiteral("2024-01-01T00:00:00.000"));
        const qint64 gid = DbJobGroupInfo::insert(g).value();
        DbTransferredItem good;
        good.setJobGroupInfoId(gid);
        DbTransferredItem orphan;
        // No group has this id, so the item must be refused. It stands last on purpose: the two
        // good items come before it and have to be undone.
        orphan.setJobGroupInfoId(gid + 100);
        QVERIFY(!DbTransferredItem::insertAll({good, good, orphan}).ok());
        QCOMPARE(DbTransferredItem::getAllByJobGroupInfoDbId(gid).value().size(), 0);
        // Deleting when there is nothing to delete gives 0 and no error.
        QCOMPARE(DbTransferredItem::deleteAllByJobGroupInfoDbId(gid).value(), 0);
    }
};

// A QCoreApplication is enough for these tests, so they need no display. The .moc include below is
// needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestDbRecords)
#include "tst_db_records.moc"
