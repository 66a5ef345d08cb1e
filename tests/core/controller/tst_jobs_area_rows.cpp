// The jobs area's rows and cell texts: speeds, time left, percentages, the
// path rules, files, file speeds from rclone's times, and which groups show.
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "l10n/app_language.h"
#include "model/global.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTest>

namespace {
StatsItem statsOf(const QByteArray& json) { return StatsItem::fromJson(QJsonDocument::fromJson(json).object()); }
} // namespace

class TestJobsAreaRows : public QObject {
    Q_OBJECT
private slots:
    void speeds_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023.999") << 1023.999 << "1024.00 B/s";
        QTest::newRow("1024") << 1024.0 << "1.00 kB/s";
        QTest::newRow("1048575") << 1048575.0 << "1024.00 kB/s";
        QTest::newRow("1048576") << 1048576.0 << "1.00 MB/s";
        QTest::newRow("0") << 0.0 << "0.00 B/s";
        QTest::newRow("huge") << 5120.0 * 1048576 << "5120.00 MB/s";
    }
    void speeds() {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(displaySpeed(speed), text);
    }

    void timeLeft_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing total") << qint64(0) << qint64(0) << 10.0 << "00:00:00";
        QTest::newRow("speed 0") << qint64(0) << qint64(100) << 0.0 << "00:00:00";
        QTest::newRow("negative remaining") << qint64(120) << qint64(100) << 5.0 << "00:00:00";
        QTest::newRow("7200 at 2") << qint64(0) << qint64(7200) << 2.0 << "01:00:00";
        QTest::newRow("450000 s") << qint64(0) << qint64(450000) << 1.0 << "125:00:00";
        QTest::newRow("3725 s") << qint64(0) << qint64(3725) << 1.0 << "01:02:05";
    }
    void timeLeft() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, total);
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(remainingTime(bytes, total, speed), text);
    }

    void percentages() {
        JobStatsItemContent r;
        QCOMPARE(r.displayPercentage(), QStringLiteral("0%"));
        QCOMPARE(r.getProgress(), 0.0);
        r.totalBytes = 100;
        r.bytes = 120;
        QCOMPARE(r.displayPercentage(), QStringLiteral("120.0%"));
        r.bytes = 85;
        r.totalBytes = 200;
        QCOMPARE(r.displayPercentage(), QStringLiteral("42.5%"));
        QCOMPARE(r.getProgress(), 0.425);
        r.bytes = 1536 * 1024;
        r.totalBytes = 3 * 1024 * 1024;
        QCOMPARE(r.receivedSize() + "/ " + r.displaySize(), QStringLiteral("1.5 MB/ 3 MB"));
    }

    void paths_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("dst");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("child");
        QTest::addColumn<QString>("srcText");
        QTest::addColumn<QString>("dstText");
        QTest::newRow("download job") << "Download" << "r:a" << "/backup/2024/file.txt" << "" << false << "r:a" << "/backup/2024";
        QTest::newRow("download file") << "Download" << "r:a" << "/backup/2024/file.txt" << "a/file.txt" << true << "file.txt"
                                       << "file.txt";
        QTest::newRow("download at root") << "Download" << "r:a" << "/file.txt" << "" << false << "r:a" << "";
        QTest::newRow("sync file") << "Sync" << "remote1:Photos" << "remote2:Backup" << "Photos/2024/a.jpg" << true
                                   << "2024/a.jpg" << "Photos/2024/a.jpg";
        QTest::newRow("sync other file") << "Sync" << "remote1:Photos" << "remote2:Backup" << "Other/a.jpg" << true
                                         << "Other/a.jpg" << "Other/a.jpg";
        QTest::newRow("copy file") << "Copy" << "r:a" << "s:b" << "a/x.txt" << true << "x.txt" << "(New)";
        QTest::newRow("upload file") << "Upload" << "/home/me" << "s:b" << "/home/me/docs/x.txt" << true << "x.txt"
                                     << "(New)";
        QTest::newRow("delete file") << "Delete" << "r:a" << "r:a" << "a/x.txt" << true << "x.txt" << "(Delete)";
        QTest::newRow("unc job") << "Copy" << "//server/share" << ":local" << "" << false << "/server/share" << "local";
        // A job rclone was already running when the program started: rclone does not tell its places.
        QTest::newRow("job found running") << "None" << "" << "" << "" << false << "Not known" << "Not known";
        // Its file's name is where it comes from; where it goes is not known either.
        QTest::newRow("file of a job found running") << "None" << "" << "" << "a/x.txt" << true << "a/x.txt" << "Not known";
    }
    void paths() {
        QFETCH(QString, type);
        QFETCH(QString, src);
        QFETCH(QString, dst);
        QFETCH(QString, file);
        QFETCH(bool, child);
        QFETCH(QString, srcText);
        QFETCH(QString, dstText);
        JobStatsItemContent r;
        r.jobType = type;
        r.srcRemote = src;
        r.dstRemote = dst;
        r.fileName = file;
        r.isChild = child;
        QCOMPARE(r.getSrcRemotePath(), srcText);
        QCOMPARE(r.getDstRemotePath(), dstText);
    }

    // A group's speed: rclone's while it moves; once rclone reports none, the
    // average of what it moved ("0.00 B/s" for 127.5 MB would be wrong).
    void groupSpeeds_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("rcloneSpeed");
        QTest::addColumn<QString>("text");
        QTest::newRow("done, rclone says 0") << qint64(133693440) << 12.5 << 0.0 << "10.20 MB/s";
        QTest::newRow("rclone's own") << qint64(133693440) << 12.5 << 2048.0 << "2.00 kB/s";
        QTest::newRow("nothing moved") << qint64(0) << 12.5 << 0.0 << "0.00 B/s";
        QTest::newRow("no time") << qint64(500) << 0.0 << 0.0 << "0.00 B/s";
    }
    void groupSpeeds() {
        QFETCH(qint64, bytes);
        QFETCH(double, seconds);
        QFETCH(double, rcloneSpeed);
        QFETCH(QString, text);
        auto g = JobGroupInfo::create("job/9", "a", "", "b", "", JobGroupType::sync, QDateTime::currentDateTime(), true);
        g->bytes = bytes;
        g->transferTime = seconds;
        g->speed = rcloneSpeed;
        QCOMPARE(completedRowsOf(g).first().displaySpeedText(), text);
    }

    // A copy between the local disk and a remote names both folders: the
    // local disk's root alone ("/") tells nothing.
    void jobRowsNameTheirFolders() {
        auto g = JobGroupInfo::create("job/8", "/", "/home/ann/docs", "backup", "photos", JobGroupType::copy,
                                      QDateTime::currentDateTime(), true);
        const QList<TransferredJobContent> rows = completedRowsOf(g);
        QCOMPARE(rows.first().getSrcRemotePath(), QStringLiteral("/home/ann/docs"));
        QCOMPARE(rows.first().getDstRemotePath(), QStringLiteral("backup:photos"));
        JobGroupManager groups;
        QCoro::waitFor(groups.addJobGroupInfo(g));
        const QList<JobStatsItemContent> live = buildTransferringRows({JobStatsItemJobId{8, StatsItem(), true}}, groups);
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first().getSrcRemotePath(), QStringLiteral("/home/ann/docs"));
        QCOMPARE(live.first().getDstRemotePath(), QStringLiteral("backup:photos"));
    }

    // What happens to a file and when a run started, in the window's language.
    void wordsAndDatesInTheWindowsLanguage() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        JobStatsItemContent r;
        r.jobType = QStringLiteral("Copy");
        r.srcRemote = QStringLiteral("r:a");
        r.dstRemote = QStringLiteral("s:b");
        r.fileName = QStringLiteral("a/x.txt");
        r.isChild = true;
        const QString created = r.getDstRemotePath();
        r.jobType = QStringLiteral("Delete");
        const QString deleted = r.getDstRemotePath();
        TransferredJobContent done;
        done.startTime = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12));
        const QString started = done.getFormattedStartTime();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(created, QStringLiteral("(Neu)"));
        QCOMPARE(deleted, QStringLiteral("(Löschen)"));
        QCOMPARE(started, QStringLiteral("01.05.2024 13:45:12"));
    }

    void completedFilesAndSizes() {
        TransferredJobContent r;
        QCOMPARE(r.getFiles(), QStringLiteral("-"));
        r.filesDone = 12;
        r.filesTotal = 15;
        QCOMPARE(r.getFiles(), QStringLiteral("12/15"));
        r.bytes = 1536 * 1024;
        r.totalBytes = 3 * 1024 * 1024;
        QCOMPARE(r.displaySize(), QStringLiteral("1.5 MB/3 MB"));
        r.isChild = true;
        QCOMPARE(r.displaySize(), QStringLiteral("1.5 MB"));
        r.startTime = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12));
        QCOMPARE(r.getFormattedStartTime(), QStringLiteral("2024/05/01 13:45:12"));
    }

    void fileRowsAndStatus() {
        auto g = JobGroupInfo::create("job/7", "r:a", "", "s:b", "", JobGroupType::copy, QDateTime::currentDateTime(), true);
        g->putTransferredItem(TransferredItem(QString(), QString("ok.txt"), 10, 10, true,
                                              QString("2024-05-01T10:00:00.000000000Z"),
                                              QString("2024-05-01T10:00:02.500123456Z"), QString("job/7")));
        g->putTransferredItem(TransferredItem(QString("bad crc"), QString("bad.txt"), 10, 4, true, std::nullopt,
                                              std::nullopt, QString("job/7")));
        g->putTransferredItem(TransferredItem(std::nullopt, QString("unchecked.txt"), 10, 10, false,
                                              QString("not a time"), QString("2024-05-01T10:00:02Z"), QString("job/7")));
        g->isExpanded = true;
        const QList<TransferredJobContent> rows = completedRowsOf(g);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].jobId, 7);
        QCOMPARE(rows[0].statusText(), QStringLiteral("Error"));  // a file failed
        QCOMPARE(rows[1].getFiles(), QStringLiteral("1/1"));
        QCOMPARE(rows[1].speed, 4.0);  // 10 bytes in 2.5 s
        QCOMPARE(rows[1].statusText(), QStringLiteral("Success"));
        QCOMPARE(rows[2].getFiles(), QStringLiteral("0/1"));
        QCOMPARE(rows[2].statusText(), QStringLiteral("bad crc"));
        QCOMPARE(rows[2].speed, 0.0);
        QCOMPARE(rows[3].getFiles(), QStringLiteral("-"));
        QCOMPARE(rows[3].speed, 0.0);
    }

    void aRunThatFailedByRclonesAccountIsAnError() {
        auto g = JobGroupInfo::create("job/8", "r:a", "", "s:b", "", JobGroupType::sync, QDateTime::currentDateTime(), true);
        QCOMPARE(completedRowsOf(g)[0].statusText(), QStringLiteral("Running"));
        g->setOutcome(JobOutcome::failed, "directory not found");
        const TransferredJobContent row = completedRowsOf(g)[0];
        QCOMPARE(row.statusText(), QStringLiteral("Error"));
        QCOMPARE(row.failure, QStringLiteral("directory not found"));
        QVERIFY(row.statusIsError());
    }

    // A running job whose status cannot be read is not a success: its row
    // says so until rclone's answer (or the end of the watch) decides.
    void aRunWhoseStatusCannotBeReadIsNotASuccess() {
        auto g = JobGroupInfo::create("job/9", "r:a", "", "s:b", "", JobGroupType::copy, QDateTime::currentDateTime(), true);
        auto other = JobGroupInfo::create("job/10", "r:a", "", "s:b", "", JobGroupType::copy,
                                          QDateTime::currentDateTime(), true);
        CompletedRowsBuilder builder;
        QList<TransferredJobContent> rows;
        applySplices(rows, builder.update({g, other}));
        QCOMPARE(rows[0].statusText(), QStringLiteral("Running"));

        const QDateTime since = QDateTime::currentDateTime();
        g->statusUnreadableSince = since;
        // The same list, the group changed in place (and in another order).
        applySplices(rows, builder.update({other, g}));
        QCOMPARE(rows[1].statusText(), QStringLiteral("Status unknown"));
        QVERIFY(rows[1].statusUnknown());
        QCOMPARE(rows[1].statusUnknownSince, since);
        QVERIFY(!rows[1].statusIsError());
        QCOMPARE(rows, buildCompletedRows({other, g}));

        // rclone's answer decides: its failure is an error, its success a success.
        g->setOutcome(JobOutcome::failed, "source not found");
        QCOMPARE(completedRowsOf(g)[0].statusText(), QStringLiteral("Error"));
        g->outcome = JobOutcome::success;
        g->jobError.clear();
        g->errors = 0;
        applySplices(rows, builder.update({other, g}));
        QCOMPARE(rows[1].statusText(), QStringLiteral("Success"));
        QVERIFY(!rows[1].statusUnknown());
    }

    // A run rclone still runs has not succeeded yet: its row says it runs,
    // until rclone's end decides (an unreadable status or a failed file says so first).
    void aRunStillWatchedReadsAsRunning_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("fileFailed");
        QTest::addColumn<QString>("status");
        QTest::newRow("running") << int(JobOutcome::running) << false << false << "Running";
        QTest::newRow("running, status not read") << int(JobOutcome::running) << true << false << "Status unknown";
        QTest::newRow("running, a file failed") << int(JobOutcome::running) << false << true << "Error";
        QTest::newRow("succeeded") << int(JobOutcome::success) << false << false << "Success";
        QTest::newRow("failed") << int(JobOutcome::failed) << false << false << "Error";
        // An end the program did not see is said to be not known, not an error;
        // a file rclone said failed is an error all the same.
        QTest::newRow("not known") << int(JobOutcome::unknown) << false << false << "Not known";
        QTest::newRow("not known, a file failed") << int(JobOutcome::unknown) << false << true << "Error";
    }
    void aRunStillWatchedReadsAsRunning() {
        QFETCH(int, outcome);
        QFETCH(bool, unreadable);
        QFETCH(bool, fileFailed);
        QFETCH(QString, status);
        auto g = JobGroupInfo::create("job/11", "r:a", "", "s:b", "", JobGroupType::copy, QDateTime::currentDateTime(), true);
        g->isExpanded = true;
        g->putTransferredItem(TransferredItem(fileFailed ? std::optional<QString>("bad crc") : std::nullopt,
                                              QString("a.txt"), 10, 10, true, std::nullopt, std::nullopt,
                                              QString("job/11")));
        CompletedRowsBuilder builder;
        QList<TransferredJobContent> rows;
        applySplices(rows, builder.update({g}));
        if (outcome != int(JobOutcome::running))
            g->setOutcome(JobOutcome(outcome), QString());
        if (unreadable)
            g->statusUnreadableSince = QDateTime::currentDateTime();
        // The row follows the group's end where it is.
        applySplices(rows, builder.update({g}));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].statusText(), status);
        QCOMPARE(rows[0].isRunning(), status == QLatin1String("Running"));
        QCOMPARE(rows, buildCompletedRows({g}));
        // A file in the list has been moved, whether or not its run goes on.
        QCOMPARE(rows[1].statusText(), fileFailed ? QStringLiteral("bad crc") : QStringLiteral("Success"));
    }

    void transferringRows() {
        JobGroupManager groups;
        QCoro::waitFor(groups.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "r:a", "s:b", QDateTime::currentDateTime()));
        QCoro::waitFor(groups.addOrUpdateJobGroupInfo("job/2", JobGroupType::copy, "r:a", "s:b", QDateTime::currentDateTime(),
                                                      {}, {}, false));
        const StatsItem three = statsOf(R"({"bytes":30,"totalBytes":90,"speed":99,"transferring":[
            {"name":"a/1","size":30,"bytes":10,"speed":5},{"name":"a/2","size":30,"bytes":10,"speed":6},
            {"name":"a/3","size":30,"bytes":10}]})");
        const StatsItem one = statsOf(R"({"bytes":3,"totalBytes":9,"speed":99,"transferring":[{"name":"x","size":9,"bytes":3,"speed":7}]})");
        QList<JobStatsItemJobId> stats{{1, three, true}, {2, three, true}, {3, three, true}};
        QList<JobStatsItemContent> rows = buildTransferringRows(stats, groups);
        QCOMPARE(rows.size(), 4);  // the invisible and the unknown group are left out
        QCOMPARE(rows[0].speed, 99.0);
        QCOMPARE(rows[3].fileName, QStringLiteral("a/3"));
        QCOMPARE(rows[3].speed, 0.0);
        stats = {{1, three, false}};
        QCOMPARE(buildTransferringRows(stats, groups).size(), 1);
        stats = {{1, one, true}};
        rows = buildTransferringRows(stats, groups);
        QCOMPARE(rows[0].speed, 7.0);  // one file: its speed
        QVERIFY(rows[0].live && rows[1].live);

        // The last figures stay listed, but not as live: while the server does
        // not answer, and while the job's own status cannot be read.
        rows = buildTransferringRows(stats, groups, false);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].bytes, 3);
        QVERIFY(!rows[0].live && !rows[1].live);
        const JobGroupInfoPtr g = groups.getJobGroupInfoNoWait("job/1");
        g->statusUnreadableSince = QDateTime::currentDateTime();
        rows = buildTransferringRows(stats, groups);
        QVERIFY(!rows[0].live && !rows[1].live);
        g->statusUnreadableSince = QDateTime();
        rows = buildTransferringRows(stats, groups);
        QVERIFY(rows[0].live && rows[1].live);
    }

    void completedShowsOnlyVisibleGroups() {
        auto shown = JobGroupInfo::create("job/1", "a", "", "b", "", JobGroupType::copy, QDateTime::currentDateTime(), true);
        auto hidden = JobGroupInfo::create("job/2", "a", "", "b", "", JobGroupType::copy, QDateTime::currentDateTime(), false);
        QCOMPARE(buildCompletedRows({shown, hidden}).size(), 1);
    }

    void theBuilderGivesOnlyWhatChanged() {
        auto group = [](int id) {
            return JobGroupInfo::create(JobGroupInfo::groupName(id), "a", "", "b", "", JobGroupType::copy,
                                        QDateTime::currentDateTime(), true);
        };
        auto a = group(1);
        auto b = group(2);
        CompletedRowsBuilder builder;
        QList<TransferredJobContent> rows;
        const auto step = [&](const QList<JobGroupInfoPtr>& groups) {
            const QList<CompletedSplice> splices = builder.update(groups);
            applySplices(rows, splices);
            return splices;
        };
        step({a, b});
        QCOMPARE(rows, buildCompletedRows({a, b}));

        // A group put first: its row alone.
        auto c = group(3);
        QList<CompletedSplice> splices = step({c, a, b});
        QCOMPARE(splices.size(), 1);
        QCOMPARE(splices[0].first, 0);
        QCOMPARE(splices[0].count, 0);
        QCOMPARE(splices[0].rows, completedRowsOf(c));
        QCOMPARE(rows, buildCompletedRows({c, a, b}));

        // Nothing changed: nothing to do.
        QVERIFY(step({c, a, b}).isEmpty());

        // A group that changed in place: its row again, also after a new order.
        a->bytes = 42;
        a->putTransferredItem(TransferredItem(QString("broken"), QString("x"), 1, 1, true, std::nullopt, std::nullopt,
                                              QString("job/1")));
        splices = step({c, a, b});
        QCOMPARE(splices.size(), 1);
        QCOMPARE(splices[0].first, 1);
        QCOMPARE(splices[0].count, 1);
        QCOMPARE(rows[1].bytes, 42);
        QCOMPARE(rows[1].statusText(), QStringLiteral("Error"));
        step({b, a});
        QCOMPARE(rows, buildCompletedRows({b, a}));

        // An expanded group shows its files, and one added in place.
        b->isExpanded = true;
        b->putTransferredItem(TransferredItem(QString(), QString("y"), 1, 1, true, std::nullopt, std::nullopt,
                                              QString("job/2")));
        step({b, a});
        QCOMPARE(rows.size(), 3);
        b->putTransferredItem(TransferredItem(QString(), QString("z"), 1, 1, true, std::nullopt, std::nullopt,
                                              QString("job/2")));
        step({b, a});
        QCOMPARE(rows, buildCompletedRows({b, a}));
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[0].rowKey != rows[3].rowKey);

        // Hidden groups, removals and a list given anew.
        auto hidden = JobGroupInfo::create("job/9", "a", "", "b", "", JobGroupType::copy, QDateTime::currentDateTime(), false);
        step({a, hidden, c});
        QCOMPARE(rows, buildCompletedRows({a, hidden, c}));
        QCOMPARE(builder.rows(), rows);
        step({});
        QVERIFY(rows.isEmpty());
    }

    // A collapsed group whose figures change in the very update that reorders
    // the list shows its new figures, not the row it had before.
    void aGroupThatChangesAsTheListIsReorderedShowsItsNewFigures() {
        auto group = [](int id) {
            return JobGroupInfo::create(JobGroupInfo::groupName(id), "a", "", "b", "", JobGroupType::copy,
                                        QDateTime::currentDateTime(), true);
        };
        auto a = group(1);
        auto b = group(2);
        auto c = group(3);
        CompletedRowsBuilder builder;
        QList<TransferredJobContent> rows;
        applySplices(rows, builder.update({a, b, c}));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].jobId, 2);
        QCOMPARE(rows[1].bytes, 0);
        QCOMPARE(rows[1].getFiles(), QStringLiteral("0/1"));
        QCOMPARE(rows[1].statusText(), QStringLiteral("Running"));

        b->bytes = 2048;
        b->totalBytes = 4096;
        b->totalTransfers = 2;
        b->putTransferredItem(TransferredItem(QString(), QString("ok.txt"), 1024, 1024, true, std::nullopt,
                                              std::nullopt, QString("job/2")));
        b->putTransferredItem(TransferredItem(QString("broken pipe"), QString("bad.txt"), 1024, 1024, true,
                                              std::nullopt, std::nullopt, QString("job/2")));
        applySplices(rows, builder.update({c, b, a}));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].jobId, 3);
        QCOMPARE(rows[2].jobId, 1);
        const TransferredJobContent& changed = rows[1];
        QCOMPARE(changed.jobId, 2);
        QVERIFY(!changed.isChild);
        QCOMPARE(changed.bytes, 2048);
        QCOMPARE(changed.totalBytes, 4096);
        QCOMPARE(changed.getFiles(), QStringLiteral("2/2"));
        QCOMPARE(changed.statusText(), QStringLiteral("Error"));
        QCOMPARE(builder.rows(), rows);

        // The same again with the group in the middle of a longer list that
        // keeps its first and last groups.
        auto d = group(4);
        applySplices(rows, builder.update({c, b, a, d}));
        a->bytes = 7;
        applySplices(rows, builder.update({c, a, b, d}));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1].jobId, 1);
        QCOMPARE(rows[1].bytes, 7);
        QCOMPARE(rows[2].jobId, 2);
        QCOMPARE(rows[2].bytes, 2048);
    }

    // A list that tells how it changed (a group put first, a group changed in
    // place, or anything) gives the same rows as the whole list; a change that
    // does not follow the list given last is read from the whole list.
    void aListThatTellsItsChangesGivesTheSameRows() {
        auto group = [](int id, bool visible = true) {
            return JobGroupInfo::create(JobGroupInfo::groupName(id), "a", "", "b", "", JobGroupType::copy,
                                        QDateTime::currentDateTime(), visible);
        };
        CompletedRowsBuilder builder;
        QList<TransferredJobContent> rows;
        QList<JobGroupInfoPtr> list;
        quint64 serial = 0;
        const auto step = [&](GroupListEdit::Kind kind, const JobGroupInfoPtr& g, const JobGroupInfoPtr& replaced) {
            const GroupListEdit edit{++serial, kind, g, replaced};
            const QList<CompletedSplice> splices = builder.update(list, QList<JobGroupInfoPtr>{g}, edit);
            applySplices(rows, splices);
            return splices;
        };
        auto a = group(1), b = group(2), hidden = group(3, false);
        list = {b, a};
        applySplices(rows, builder.update(list, std::nullopt, GroupListEdit{++serial}));
        QCOMPARE(rows, buildCompletedRows(list));

        // Put first: its rows alone, at the top; a hidden group adds none.
        auto c = group(4);
        list.prepend(c);
        QList<CompletedSplice> splices = step(GroupListEdit::putFirst, c, {});
        QCOMPARE(splices.size(), 1);
        QCOMPARE(splices[0].first, 0);
        QCOMPARE(splices[0].count, 0);
        QCOMPARE(rows, buildCompletedRows(list));
        list.prepend(hidden);
        QVERIFY(step(GroupListEdit::putFirst, hidden, {}).isEmpty());
        QCOMPARE(rows, buildCompletedRows(list));

        // In place: the group's rows where they are, expanded with its files.
        a->isExpanded = true;
        a->putTransferredItem(TransferredItem(QString("broken"), QString("x"), 1, 1, true, std::nullopt, std::nullopt,
                                              QString("job/1")));
        splices = step(GroupListEdit::inPlace, a, a);
        QCOMPARE(splices.size(), 1);
        QCOMPARE(splices[0].first, 2);
        QCOMPARE(rows, buildCompletedRows(list));
        QCOMPARE(rows.size(), 4);
        // Nothing changed: nothing to do.
        QVERIFY(step(GroupListEdit::inPlace, b, b).isEmpty());

        // Another object of the same group takes the place of the listed one.
        auto b2 = group(2);
        b2->bytes = 99;
        list[list.indexOf(b)] = b2;
        step(GroupListEdit::inPlace, b2, b);
        QCOMPARE(rows, buildCompletedRows(list));
        QCOMPARE(rows[1].bytes, 99);

        // A change that does not follow the list given last (one was missed):
        // the whole list is read.
        auto d = group(5);
        auto e = group(6);
        list.prepend(d);
        list.prepend(e);
        ++serial;  // the list with d first was never given
        step(GroupListEdit::putFirst, e, {});
        QCOMPARE(rows, buildCompletedRows(list));
        QCOMPARE(builder.rows(), rows);

        // Anything else: the whole list.
        list = {a, e};
        applySplices(rows, builder.update(list, std::nullopt, GroupListEdit{++serial}));
        QCOMPARE(rows, buildCompletedRows(list));
        auto f = group(7);
        list.prepend(f);
        step(GroupListEdit::putFirst, f, {});
        QCOMPARE(rows, buildCompletedRows(list));
    }

    void logTime() {
        const QDateTime t(QDate(2024, 5, 1), QTime(13, 45, 12, 345));
        QCOMPARE(logTimeText(t), QStringLiteral("2024-05-01 13:45:12.345"));
    }
};

QTEST_GUILESS_MAIN(TestJobsAreaRows)
#include "tst_jobs_area_rows.moc"
