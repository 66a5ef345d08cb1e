// Copies that would replace what a folder holds ask first: the numbered names
// kept copies get, the names each choice sends, and, against a real rclone,
// what a folder is found to hold (a folder that cannot be listed is an error,
// never an empty folder) and a download and an upload that ask.
#include "controller/file_operation.h"
#include "controller/name_clash.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "model/global.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/rc_test_helpers.h"
#include "support/scripted_clash_asker.h"

#include <QTest>

using namespace rctest;
using namespace fileoptest;

namespace {
class ScriptedPickers : public FilePickers {
public:
    std::optional<QStringList> files;
    std::optional<QString> folderAnswer;
    // (Copies: the task takes what it returns.)
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QString) override {
        std::optional<QStringList> answer = files;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override {
        std::optional<QString> answer = folderAnswer;
        co_return answer;
    }
};
} // namespace

class TestNameClash : public QObject {
    Q_OBJECT
    WorkServer m_work;
    InstalledSettings m_settings;
    JobStateLogNotifier m_log;
    std::shared_ptr<ScriptedAsker> m_asker;
    std::shared_ptr<ScriptedPickers> m_pickers;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }
    TransferAskers askers() const { return {m_asker, m_pickers}; }

private slots:
    void initTestCase() { QVERIFY(m_work.start()); }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_work.stop();
    }
    void init() {
        QVERIFY(m_work.startTest());
        m_asker = std::make_shared<ScriptedAsker>();
        m_pickers = std::make_shared<ScriptedPickers>();
        Global::logger().clear();
    }
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000); }

    void numberedName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << "file1.txt" << false << QStringList{"file1.txt"} << "file1 (1).txt";
        QTest::newRow("next free") << "file1.txt" << false << QStringList{"file1.txt", "file1 (1).txt"}
                                   << "file1 (2).txt";
        QTest::newRow("counts on") << "file1 (1).txt" << false << QStringList{"file1 (1).txt"} << "file1 (2).txt";
        QTest::newRow("any case") << "file1.txt" << false << QStringList{"file1.txt", "FILE1 (1).TXT"}
                                  << "file1 (2).txt";
        QTest::newRow("folder with a dot") << "v1.2" << true << QStringList{"v1.2"} << "v1.2 (1)";
        QTest::newRow("no extension") << "notes" << false << QStringList{"notes"} << "notes (1)";
        QTest::newRow("dot file") << ".bashrc" << false << QStringList{".bashrc"} << ".bashrc (1)";
        QTest::newRow("last extension") << "a.tar.gz" << false << QStringList{"a.tar.gz"} << "a.tar (1).gz";
        QTest::newRow("trailing dot") << "odd." << false << QStringList{"odd."} << "odd. (1)";
    }
    void numberedName() {
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(nameClash::numberedName(name, isDir, taken), expected);
    }

    // Each choice, for a batch with two clashing names and one free one; kept
    // copies are numbered apart from the folder's names and from each other.
    void namesForEachChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("replace") << int(ClashChoice::replace) << QStringList{"a.txt", "b.txt", "c", "A (2).txt"};
        QTest::newRow("skip") << int(ClashChoice::skip) << QStringList{QString(), "b.txt", QString(), QString()};
        QTest::newRow("keep both") << int(ClashChoice::keepBoth)
                                   << QStringList{"a (3).txt", "b.txt", "c (1)", "A (4).txt"};
    }
    void namesForEachChoice() {
        QFETCH(int, choice);
        QFETCH(QStringList, expected);
        const QList<ClashEntry> entries{{"a.txt", false}, {"b.txt", false}, {"c", true}, {"A (2).txt", false}};
        ClashCheck check;
        check.taken = QStringList{"a.txt", "a (1).txt", "c", "a (2).txt"};
        check.clashing = QStringList{"a.txt", "c", "A (2).txt"};
        const QStringList names = nameClash::namesFor(entries, check, ClashChoice(choice));
        QCOMPARE(names, expected);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(names[i].isNull(), expected[i].isNull());
    }

    // rclone's listing decides: names found whatever their case; a folder
    // that is not there is an error, not an empty folder.
    void findClashesAsksRclone() {
        QVERIFY(writeFile(work("dst/file1.txt"), "old"));
        QVERIFY(QDir().mkpath(work("dst/Sub")));
        const QList<ClashEntry> entries{{"file1.txt", false}, {"sub", true}, {"new.txt", false}};
        const ClashCheck found = QCoro::waitFor(nameClash::findClashes("work", "dst", entries));
        QVERIFY(found.ok());
        QCOMPARE(found.clashing, (QStringList{"file1.txt", "sub"}));
        QCOMPARE(QSet<QString>(found.taken.begin(), found.taken.end()), (QSet<QString>{"file1.txt", "Sub"}));

        const ClashCheck missing = QCoro::waitFor(nameClash::findClashes("work", "gone", entries));
        QVERIFY(!missing.ok());
        QVERIFY(!missing.error->isEmpty());
        QVERIFY(missing.clashing.isEmpty());
        // For a copy that makes the folder, a missing folder holds no names.
        const ClashCheck made = QCoro::waitFor(nameClash::findClashes("work", "gone", entries, true));
        QVERIFY(made.ok());
        QVERIFY(made.clashing.isEmpty());
        QVERIFY(made.taken.isEmpty());
    }

    // Asked once for the batch, with the names already there and what a kept
    // copy would be called; not asked when nothing clashes; told (and nothing
    // to send) when the folder cannot be read.
    void resolveAsksOnceOrSaysWhatFailed() {
        QVERIFY(writeFile(work("dst/file1.txt"), "old"));
        QVERIFY(writeFile(work("dst/file2.txt"), "old"));
        const QList<ClashEntry> entries{{"file1.txt", false}, {"file2.txt", false}, {"new.txt", false}};
        m_asker->answer = ClashChoice::keepBoth;
        const std::optional<QStringList> kept = QCoro::waitFor(nameClash::resolve("work", "dst", entries, "work:dst", m_asker));
        QVERIFY(kept);
        QCOMPARE(*kept, (QStringList{"file1 (1).txt", "file2 (1).txt", "new.txt"}));
        QCOMPARE(m_asker->asked.size(), 1);
        QCOMPARE(m_asker->asked[0].clashing, (QStringList{"file1.txt", "file2.txt"}));
        QCOMPARE(m_asker->asked[0].numberedExample, QStringLiteral("file1 (1).txt"));
        QCOMPARE(m_asker->asked[0].total, 3);
        QCOMPARE(m_asker->asked[0].folder, QStringLiteral("work:dst"));

        m_asker->answer.reset();  // cancelled
        QVERIFY(!QCoro::waitFor(nameClash::resolve("work", "dst", entries, "work:dst", m_asker)));

        const QList<ClashEntry> free{{"other.txt", false}};
        const std::optional<QStringList> asIs = QCoro::waitFor(nameClash::resolve("work", "dst", free, "work:dst", m_asker));
        QVERIFY(asIs);
        QCOMPARE(*asIs, QStringList{"other.txt"});
        QCOMPARE(m_asker->asked.size(), 2);

        QVERIFY(!QCoro::waitFor(nameClash::resolve("work", "gone", free, "work:gone", m_asker)));
        QCOMPARE(m_asker->failures.size(), 1);
        QVERIFY(m_asker->failures[0].startsWith("work:gone | "));
        QVERIFY(m_asker->failures[0].size() > QStringLiteral("work:gone | ").size());
        QCOMPARE(m_asker->asked.size(), 2);
        QCOMPARE(filesBelow(work()), (QStringList{"dst/file1.txt", "dst/file2.txt"}));
    }

    // A download into a folder of this computer that holds the file: kept
    // both, the new copy under the numbered name, the old one untouched.
    void downloadKeepsBoth() {
        QVERIFY(writeFile(work("remote/report.txt"), "from the remote"));
        QVERIFY(writeFile(work("inbox/report.txt"), "mine"));
        m_pickers->folderAnswer = work("inbox");
        m_asker->answer = ClashChoice::keepBoth;
        const LocalTransferOutcome outcome = QCoro::waitFor(FileOperation::downloadFilesLocalRclone(
            &m_log, {child(folder("work", "remote"), "report.txt")}, askers()));
        QCOMPARE(outcome, LocalTransferOutcome::started);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("inbox/report (1).txt")), QByteArray("from the remote"), 20000);
        QCOMPARE(readFile(work("inbox/report.txt")), QByteArray("mine"));
        QCOMPARE(m_asker->asked.size(), 1);
    }

    // An upload of two picked files, one of them in the folder already:
    // skipped, only the other goes; cancelled, none goes.
    void uploadSkipsOrCancels() {
        QVERIFY(writeFile(work("outbox/a.txt"), "new a"));
        QVERIFY(writeFile(work("outbox/b.txt"), "new b"));
        QVERIFY(writeFile(work("up/a.txt"), "old a"));
        m_pickers->files = QStringList{work("outbox/a.txt"), work("outbox/b.txt")};
        m_asker->answer.reset();
        QCOMPARE(QCoro::waitFor(FileOperation::uploadFilesLocalRclone(&m_log, folder("work", "up"), askers())),
                 LocalTransferOutcome::nothingSent);
        QVERIFY(!logMentions("operations/copyfile"));
        m_asker->answer = ClashChoice::skip;
        QCOMPARE(QCoro::waitFor(FileOperation::uploadFilesLocalRclone(&m_log, folder("work", "up"), askers())),
                 LocalTransferOutcome::started);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("up/b.txt")), QByteArray("new b"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(work("up/a.txt")), QByteArray("old a"));
        QCOMPARE(filesBelow(work("up")), (QStringList{"a.txt", "b.txt"}));
    }

    // A move with Keep both goes under the numbered name and leaves its source.
    void moveKeepsBoth() {
        QVERIFY(writeFile(work("src/m.txt"), "moved"));
        QVERIFY(writeFile(work("dst/m.txt"), "stays"));
        m_asker->answer = ClashChoice::keepBoth;
        const FileItemPtr item = child(folder("work", "src"), "m.txt");
        QCOMPARE(QCoro::waitFor(FileOperation::transferAsked(&m_log, {item}, folder("work", "dst"), true, m_asker)),
                 TransferOutcome::sent);
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work()), (QStringList{"dst/m (1).txt", "dst/m.txt"}), 20000);
        QCOMPARE(readFile(work("dst/m (1).txt")), QByteArray("moved"));
        QCOMPARE(readFile(work("dst/m.txt")), QByteArray("stays"));
    }
};

QTEST_MAIN(TestNameClash)
#include "tst_name_clash.moc"
