// A comparison with exclude rules and a size limit through a real rclone:
// the entries of sub-folders come from recursive listings and are tested
// beside the window, those of the base folders as they are listed. Both ways,
// and level by level, leave out exactly the same rows.
#include "controller/compare_session.h"
#include "controller/file_listing.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"

#include <QTest>

using namespace rctest;

class TestCompareSessionRclone : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    QString m_left, m_right;

    struct Outcome {
        QStringList rows;
        qint64 excluded = 0;
    };
    // Each row as its shown entry's path below its side's base, folders marked.
    Outcome compare(FolderComparator::Lister lister) {
        TempPrefs prefs;
        FilterSettingsNotifier filters(&prefs.prefs());
        filters.addFilter(ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0));
        filters.addFilter(ExcludeRule(ExcludeRuleType::customRule, "/a/b/x.log", true, 0));
        filters.addFilter(ExcludeRule(ExcludeRuleType::customRule, "*.unused", false, 0));
        filters.addFilter(ExcludeRule(ExcludeRuleType::maxSize, "maxSize", true, 1));
        filters.saveFilters();
        CompareRetrievingNotifier expected;
        CompareSession session(std::move(lister), &expected, &filters);
        session.setLeft({QStringLiteral("/"), m_left});
        session.setRight({QStringLiteral("/"), m_right});
        session.setExpectedTotalsRequester([](const QString&) {});
        QCoro::waitFor(session.startComparison());
        Outcome out;
        for (const CompareItemPtr& row : session.allItems()) {
            const bool left = bool(row->leftItem);
            const CompactFileItem& e = left ? *row->leftItem : *row->rightItem;
            const QString base = (left ? m_left : m_right) + QLatin1Char('/');
            out.rows << (row->isDir ? QStringLiteral("D ") : QStringLiteral("F ")) + e.Path.mid(base.size()) +
                            QStringLiteral(" %1").arg(int(row->type));
        }
        out.excluded = session.totals().excludedCount;
        return out;
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        selectServer(*m_server, true);
        m_left = m_server->dataDir() + "/left";
        m_right = m_server->dataDir() + "/right";
        const QByteArray big(2 * 1024 * 1024, 'b');
        for (const QString& side : {m_left, m_right}) {
            QVERIFY(writeFile(side + "/a/b/c/keep.txt", "k"));
            QVERIFY(writeFile(side + "/a/b/c/song.mp3", "s"));
            QVERIFY(writeFile(side + "/a/big.bin", big));
        }
        QVERIFY(writeFile(m_left + "/top.mp3", "t"));
        QVERIFY(writeFile(m_left + "/a/b/x.log", "x"));
        QVERIFY(writeFile(m_left + "/a/b/c/x.log", "x")); // not at the anchored place: kept
        QVERIFY(writeFile(m_right + "/a/b/only.mp3", "o"));
        QVERIFY(writeFile(m_right + "/deep/er/est/f.txt", "f"));
    }
    void cleanupTestCase() { m_server.reset(); }

    void recursiveListingsLeaveOutWhatLevelByLevelDoes() {
        FileListingService::clearCache();
        const Outcome recursive = compare({});
        FileListingService::clearCache();
        const Outcome levels = compare([](FileItemPtr folder) { return fetchChildFileItemsResult(std::move(folder), false); });
        // top.mp3 (1), the song.mp3 pair (2), only.mp3 (1), the big.bin pair (2), a/b/x.log (1).
        QCOMPARE(recursive.excluded, 7);
        QStringList files;
        for (const QString& row : recursive.rows)
            if (row.startsWith("F "))
                files << row;
        files.sort();
        QCOMPARE(files, (QStringList{QStringLiteral("F a/b/c/keep.txt %1").arg(int(FileComparisonType::equal)),
                                     QStringLiteral("F a/b/c/x.log %1").arg(int(FileComparisonType::copyToRight)),
                                     QStringLiteral("F deep/er/est/f.txt %1").arg(int(FileComparisonType::copyToLeft))}));
        QCOMPARE(levels.excluded, recursive.excluded);
        QCOMPARE(levels.rows, recursive.rows); // the same rows in the same order
    }
};

QTEST_MAIN(TestCompareSessionRclone)
#include "tst_compare_session_rclone.moc"
