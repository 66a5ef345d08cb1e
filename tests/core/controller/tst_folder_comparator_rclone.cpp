// The folder comparison run through a real rclone server on two local
// folders, checked against what `rclone check --size-only` says about the
// same folders.
#include "controller/compare_session.h"
#include "controller/connection_controller.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "controller/file_listing.h"
#include "controller/folder_comparator.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>

namespace {
ConnectionInfoPtr connectionTo(const QString& address, const QString& user, const QString& pass) {
    ConnectionInfo::Fields f;
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    f.useAccount = true;
    f.os = QStringLiteral("linux");
    return ConnectionInfo::create(f);
}

bool writeFile(const QString& path, const QByteArray& data) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(data) == data.size();
}

// One row, flattened: its path relative to the compared folders.
struct Row {
    QString path;
    QString rightName;  // the right entry's own name, when it has one
    bool isDir = false;
    FileComparisonType type = FileComparisonType::none;
};

QString nfd(const char* text) { return QString::fromUtf8(text).normalized(QString::NormalizationForm_D); }
QString nfc(const char* text) { return QString::fromUtf8(text).normalized(QString::NormalizationForm_C); }

QString relativeTo(const QString& path, const QString& base) {
    return path.startsWith(base + QLatin1Char('/')) ? path.mid(base.size() + 1) : path;
}

// rclone check's mark for a file row (it reports files only).
QString checkMark(FileComparisonType t) {
    switch (t) {
    case FileComparisonType::equal: return QStringLiteral("=");
    case FileComparisonType::notEqual: return QStringLiteral("*");
    case FileComparisonType::copyToRight: return QStringLiteral("+");  // only in the source (left)
    case FileComparisonType::copyToLeft: return QStringLiteral("-");   // only in the destination (right)
    case FileComparisonType::none: break;
    }
    return QStringLiteral("?");
}

struct Run {
    QList<Row> rows;
    int batches = 0;
    int rowsAtStop = -1;  // rows that had come when stop was called
};

Row flatten(const CompareItemPtr& r, const QString& leftBase, const QString& rightBase) {
    Row row;
    row.isDir = r->isDir;
    row.type = r->type;
    if (r->rightItem)
        row.rightName = r->rightItem->Name;
    row.path = r->leftItem ? relativeTo(r->leftItem->Path, leftBase) : relativeTo(r->rightItem->Path, rightBase);
    return row;
}

// Drains the comparison; stopAfter: call stop once that many batches came.
QCoro::Task<Run> drain(FolderComparator* c, QString left, QString right, int stopAfter) {
    Run run;
    auto gen = c->compareFolders(left, right);
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it) {
        ++run.batches;
        for (const CompareItemPtr& r : *it)
            run.rows.append(flatten(r, left, right));
        if (run.batches == stopAfter) {
            run.rowsAtStop = int(run.rows.size());
            c->stop();
        }
    }
    co_return run;
}

QString parentOf(const QString& path) {
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : path.left(at);
}

// Empty when the rows keep the order rule: the file rows of a level come
// before its folder rows, and each folder row is followed at once by all of
// its subtree.
QString orderFault(const QList<Row>& rows) {
    QSet<QString> levelsWithFolderSeen;
    for (const Row& r : rows) {
        const QString level = parentOf(r.path);
        if (r.isDir)
            levelsWithFolderSeen.insert(level);
        else if (levelsWithFolderSeen.contains(level))
            return QStringLiteral("file row after a folder row of its level: ") + r.path;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i].isDir)
            continue;
        const QString prefix = rows[i].path + QLatin1Char('/');
        int end = i + 1;
        while (end < rows.size() && rows[end].path.startsWith(prefix))
            ++end;
        for (int j = 0; j < rows.size(); ++j) {
            if ((j <= i || j >= end) && rows[j].path.startsWith(prefix))
                return QStringLiteral("row outside its folder's subtree: ") + rows[j].path;
        }
    }
    return {};
}
} // namespace

class TestFolderComparatorRclone : public QObject {
    Q_OBJECT
    RcloneServer m_rclone;
    QString m_left;   // the compared folders as paths below "/"
    QString m_right;

    FolderComparator comparator(FolderComparator::Lister lister = {}) {
        return FolderComparator(QStringLiteral("/"), m_left, QStringLiteral("/"), m_right, std::move(lister));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_rclone.start(), qPrintable(m_rclone.lastError()));
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(m_rclone.address(), m_rclone.user(), m_rclone.pass()));
        const QString l = m_rclone.dataDir() + QStringLiteral("/left");
        const QString r = m_rclone.dataDir() + QStringLiteral("/right");
        const QList<std::pair<QString, QByteArray>> files{
            {l + "/same.txt", "abc"},          {r + "/same.txt", "abc"},
            {l + "/sameSize.txt", "aaa"},      {r + "/sameSize.txt", "bbb"},  // equal by size
            {l + "/big.txt", "12345"},         {r + "/big.txt", "123"},
            {l + "/onlyL.txt", "1"},           {r + "/onlyR.txt", "22"},
            {l + "/onlyLdir/a.txt", "a"},      {l + "/onlyLdir/deep/b.txt", "bb"},
            {r + "/onlyRdir/r.txt", "rr"},
            {l + "/both/s.txt", "s"},          {r + "/both/s.txt", "s"},
            {l + "/both/diff.txt", "123"},     {r + "/both/diff.txt", "1234"},
            {l + "/both/inL.txt", "i"},        {r + "/both/sub/inR.txt", "ii"},
            {l + "/x", "file"},                {r + "/x/inner.txt", "in"},  // file vs folder of one name
            {l + "/Report.txt", "r"},          {r + "/report.txt", "r"},    // names differ in case only
        };
        for (const auto& [path, data] : files)
            QVERIFY2(writeFile(path, data), qPrintable(path));
        // Names that differ in Unicode normalization only: decomposed on the
        // left, composed on the right; and a pair that differs in more.
        const QList<std::pair<QString, QByteArray>> unicode{
            {l + "/" + nfd("café.txt"), "cafe"},          {r + "/" + nfc("café.txt"), "cafe"},
            {l + "/" + nfd("Résumé") + "/cv.txt", "cv"},  {r + "/" + nfc("Résumé") + "/cv.txt", "cv!"},
            {l + "/" + nfd("naïve.txt"), "n"},            {r + "/naive.txt", "n"},
        };
        for (const auto& [path, data] : unicode)
            QVERIFY2(writeFile(path, data), qPrintable(path));
        m_left = l.mid(1);
        m_right = r.mid(1);
    }

    void init() { FileListingService::clearCache(); }

    void cleanupTestCase() { ConnectionController::instance().replaceSelectionForTests({}); }

    void classificationMatchesRcloneCheck() {
        FolderComparator c = comparator();
        const Run run = QCoro::waitFor(drain(&c, m_left, m_right, -1));
        QCOMPARE(c.listingErrorCount(), 0);

        QMap<QString, QString> ours;  // file path -> mark
        for (const Row& r : run.rows) {
            if (r.isDir) {
                QCOMPARE(r.type, FileComparisonType::none);
                continue;
            }
            QVERIFY2(!ours.contains(r.path), qPrintable(r.path));
            ours.insert(r.path, checkMark(r.type));
        }

        int exitCode = 0;
        const QByteArray out = m_rclone.runRclone(
            {"check", "--size-only", "--combined", "-", "/" + m_left, "/" + m_right}, &exitCode);
        QCOMPARE(exitCode, 1);  // differences found
        QMap<QString, QString> theirs;
        for (const QByteArray& line : out.split('\n')) {
            if (line.isEmpty())
                continue;
            QVERIFY2(line.size() > 2 && line.at(1) == ' ', line.constData());
            theirs.insert(QString::fromUtf8(line.mid(2)), QString::fromLatin1(line.left(1)));
        }
        QVERIFY(!theirs.values().contains(QStringLiteral("!")));
        QCOMPARE(ours, theirs);

        // The cases where the pairing rules decide, spelled out: a file and a
        // folder of one name are never paired (the file is one-sided, the
        // folder's files are one-sided), and names are compared exactly, so
        // a difference in case only gives two one-sided rows.
        const QMap<QString, QString> decided{
            {"x", "+"},          {"x/inner.txt", "-"}, {"Report.txt", "+"}, {"report.txt", "-"},
            {"sameSize.txt", "="}, {"big.txt", "*"},   {"both/diff.txt", "*"}, {"both/sub/inR.txt", "-"},
        };
        for (auto it = decided.cbegin(); it != decided.cend(); ++it)
            QCOMPARE(ours.value(it.key()), it.value());

        // Names pair by their composed form, as rclone pairs them; each row
        // keeps its side's own spelling.
        QCOMPARE(ours.value(nfd("café.txt")), QStringLiteral("="));
        QCOMPARE(ours.value(nfd("Résumé") + "/cv.txt"), QStringLiteral("*"));
        QCOMPARE(ours.value(nfd("naïve.txt")), QStringLiteral("+"));
        QCOMPARE(ours.value("naive.txt"), QStringLiteral("-"));
        QVERIFY(!ours.contains(nfc("café.txt")));
        for (const Row& r : run.rows) {
            if (r.path == nfd("café.txt"))
                QVERIFY(r.rightName == nfc("café.txt"));
        }

        // One folder row per folder of either side.
        QStringList folders;
        for (const Row& r : run.rows) {
            if (r.isDir)
                folders.append(r.path);
        }
        folders.sort();
        QCOMPARE(folders, (QStringList{nfd("Résumé"), "both", "both/sub", "onlyLdir", "onlyLdir/deep", "onlyRdir", "x"}));
    }

    // The major-change finder counts what the rows call changes: a file whose
    // names pair only in their composed form, of one size, is no change; a
    // file of another size beside it is.
    void theFinderCountsTheRowsVerdicts() {
        const QString l = m_rclone.dataDir() + QStringLiteral("/finderL");
        const QString r = m_rclone.dataDir() + QStringLiteral("/finderR");
        QVERIFY(writeFile(l + "/same/" + nfc("café.txt"), "12345"));
        QVERIFY(writeFile(r + "/same/" + nfd("café.txt"), "12345"));
        QVERIFY(writeFile(l + "/changed/x.txt", "123"));
        QVERIFY(writeFile(r + "/changed/x.txt", "1234"));
        TempPrefs prefs;
        FilterSettingsNotifier filters(&prefs.prefs());
        CompareRetrievingNotifier expected;
        CompareSession session({}, &expected, &filters);
        session.setLeft({QStringLiteral("/"), l.mid(1)});
        session.setRight({QStringLiteral("/"), r.mid(1)});
        session.setExpectedTotalsRequester([](const QString&) {});
        QCOMPARE(QCoro::waitFor(session.startComparison()), CompareSession::Refusal::none);
        QCOMPARE(session.listingErrorCount(), 0);

        const auto nameAt = [&](int position) {
            const CompareItemPtr& row = session.allItems().at(position);
            return (row->leftItem ? row->leftItem : row->rightItem)->Name;
        };
        bool sawPair = false;
        for (const CompareItemPtr& row : session.allItems())
            if (!row->isDir && row->leftItem && row->leftItem->Name == nfc("café.txt")) {
                QVERIFY(row->rightItem);
                QCOMPARE(row->rightItem->Name, nfd("café.txt"));
                QCOMPARE(row->type, FileComparisonType::equal);
                sawPair = true;
            }
        QVERIFY(sawPair);
        QStringList byCount;
        for (const FolderChange& c : session.sortedCountList())
            byCount << nameAt(c.position) + u'=' + QString::number(c.value);
        QCOMPARE(byCount, QStringList{QStringLiteral("changed=1")});
        QStringList bySize;
        for (const FolderChange& c : session.sortedSizeList())
            bySize << nameAt(c.position) + u'=' + QString::number(c.value);
        QCOMPARE(bySize, QStringList{QStringLiteral("changed=3")});
    }

    void rowsKeepTheOrderRule_data() {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one listing at a time") << 1;
        QTest::newRow("overlapping listings") << 8;
    }
    void rowsKeepTheOrderRule() {
        QFETCH(int, parallel);
        FolderComparator c = comparator();
        c.setMaxParallelListings(parallel);
        const Run run = QCoro::waitFor(drain(&c, m_left, m_right, -1));
        QVERIFY(run.rows.size() > 10);
        const QString fault = orderFault(run.rows);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void stopEndsTheStreamEarly() {
        int listings = 0;
        auto counting = [&listings](FileItemPtr folder) {
            ++listings;
            return fetchChildFileItemsResult(std::move(folder), false);
        };
        FolderComparator full = comparator(counting);
        full.setMaxParallelListings(1);
        const Run all = QCoro::waitFor(drain(&full, m_left, m_right, -1));
        const int allListings = listings;

        listings = 0;
        FolderComparator c = comparator(counting);
        c.setMaxParallelListings(1);
        // The first batch is the top level's file rows.
        const Run cut = QCoro::waitFor(drain(&c, m_left, m_right, 1));
        QVERIFY(c.isStopped());
        QVERIFY(cut.rowsAtStop > 0);
        QVERIFY(cut.rows.size() < all.rows.size());
        QVERIFY(cut.batches < all.batches);
        // Only the two top folders were listed; what came after the stop is
        // the top level's folder rows, with nothing below them.
        QCOMPARE(listings, 2);
        QVERIFY(allListings > 2);
        for (int i = cut.rowsAtStop; i < cut.rows.size(); ++i) {
            QVERIFY2(cut.rows[i].isDir && !cut.rows[i].path.contains(QLatin1Char('/')),
                     qPrintable(cut.rows[i].path));
        }
    }
};

QTEST_GUILESS_MAIN(TestFolderComparatorRclone)
#include "tst_folder_comparator_rclone.moc"
