/*
 * Checks the rules TabConfig keeps for panels, tabs and local disks, and how it stores them in
 * preferences. The in-memory tests set up a fresh TabConfig, change it through its setters or its
 * mutable tab storage, and compare what the getters return. The storage tests add a temporary
 * preferences object, save through a TabConfig and read back through static functions. No fixture
 * is shared between tests, so they can run in any order.
 */
#include "controller/tab_config.h"

#include "support/temp_prefs.h"

#include <QTest>
#include <stdexcept>

namespace {
// Makes one root item per name; without names the label serves as the only one, so tab("work") can
// be looked up as "work". A provider of std::nullopt and an engaged but empty one are different
// inputs, and they are saved differently.
TabEntry tab(QString label, QString type = {}, std::optional<QString> provider = std::nullopt,
             QStringList names = {}, bool local = false) {
    TabEntry t;
    t.tabLabel = label;
    if (names.isEmpty())
        names = {label};
    for (const QString& n : names)
        t.rootItems.append(RemoteItemPtr::create(n, type, local, std::nullopt, QString(), provider));
    return t;
}
} // namespace

class TestTabConfig : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        TabConfig c;
        QCOMPARE(c.panelCount, 2);
        // There are three tab infos although panelCount is 2, so the indexes 0 to 2 are valid
        // whatever the count says.
        QCOMPARE(c.tabInfos().size(), size_t(3));
        for (const auto& i : c.tabInfos())
            QCOMPARE(i, TabInfo("", ""));
        QVERIFY(c.localDisks().isEmpty());
        QCOMPARE(c.lastLocalTabInfo(), TabInfo());
    }

    void badIndexChangesNothing_data() {
        QTest::addColumn<int>("index");
        // 3 is the first index past the three panels and -1 the last one before them.
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }
    void badIndexChangesNothing() {
        QFETCH(int, index);
        TabConfig c;
        // Filling the middle panel first lets the final checks notice both an overwritten value
        // and a stray write to an empty panel.
        c.setTabInfo(1, "gdrive", "a");
        try {
            c.setTabInfo(index, "x", "y");
            // QFAIL leaves the test, so the checks below are reached only after the expected
            // exception.
            QFAIL("no error");
        } catch (const std::out_of_range& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Index out of range"));
        }
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, c.getTabViewStorage(index));
        QCOMPARE(c.tabInfo(0), TabInfo());
        QCOMPARE(c.tabInfo(1), TabInfo("gdrive", "a"));
        QCOMPARE(c.tabInfo(2), TabInfo());
    }

    void localLocationIsRemembered() {
        TabConfig c;
        // The disk has to be registered before the tab info is set: "gdrive", which is not
        // registered, later changes the tab but not the remembered local location.
        c.addLocalDisk("C:/");
        c.setTabInfo(0, "C:/", "Users");
        QCOMPARE(c.tabInfo(0), TabInfo("C:/", "Users"));
        QCOMPARE(c.lastLocalTabInfo(), TabInfo("C:/", "Users"));
        c.setTabInfo(0, "gdrive", "photos");
        QCOMPARE(c.tabInfo(0), TabInfo("gdrive", "photos"));
        QCOMPARE(c.lastLocalTabInfo(), TabInfo("C:/", "Users"));
    }

    void localDisksHaveNoDuplicates() {
        TabConfig c;
        c.addLocalDisk("C:/");
        c.addLocalDisk("D:/");
        c.addLocalDisk("C:/");
        // The repeated "C:/" keeps its first position. The extra parentheses stop the macro from
        // splitting the braced list at its comma.
        QCOMPARE(c.localDisks(), (QStringList{"C:/", "D:/"}));
        QCOMPARE(c.localDiskRemoteItems().size(), 2);
        const RemoteItemPtr d = c.getLocalDiskRemoteItem("D:/");
        // A failed check returns here, before the null pointer would be dereferenced below.
        QVERIFY(d);
        QCOMPARE(d->type, QStringLiteral("local"));
        QVERIFY(d->isLocal);
        QVERIFY(!c.getLocalDiskRemoteItem("E:/"));
        QVERIFY(c.hasLocalDisk("D:/"));
        QVERIFY(!c.hasLocalDisk("E:/"));
        c.clearLocalDisks();
        QVERIFY(!c.hasLocalDisk("C:/"));
    }

    // A mount point that has gone leaves the local disks with its record; the
    // computer's root and the other disks stay.
    void aGoneMountPointLeavesTheLocalDisks_data() {
        QTest::addColumn<QString>("unmounted");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("folder") << "/mnt/box" << QStringList{"/", "X:/"};
        QTest::newRow("folder with its slash") << "/mnt/box/" << QStringList{"/", "X:/"};
        // The mount point is given without the slash the disk was added with: "X:" has to match
        // "X:/", just as "/mnt/box" matches "/mnt/box/".
        QTest::newRow("drive letter") << "X:" << QStringList{"/", "/mnt/box/"};
        QTest::newRow("never mounted") << "/mnt/other" << QStringList{"/", "/mnt/box/", "X:/"};
        QTest::newRow("the root") << "/" << QStringList{"/", "/mnt/box/", "X:/"};
    }
    void aGoneMountPointLeavesTheLocalDisks() {
        QFETCH(QString, unmounted);
        QFETCH(QStringList, left);
        TabConfig c;
        for (const QString& disk : {QStringLiteral("/"), QStringLiteral("/mnt/box/"), QStringLiteral("X:/")})
            c.addLocalDisk(disk);
        c.removeMountedDisk(unmounted);
        QCOMPARE(c.localDisks(), left);
        // Names and item records are read through separate getters; comparing both with the same
        // list catches a disk removed from only one of them, or a differing order.
        QStringList records;
        for (const RemoteItemPtr& item : c.localDiskRemoteItems())
            records << item->currentRemoteName;
        QCOMPARE(records, left);
    }

    void lookupSearchesAllPanels() {
        TabConfig c;
        c.panelCount = 2;
        c.getTabViewStorage(1) = {tab("a"), tab("b"), tab("work")};
        c.getTabViewStorage(2) = {tab("work"), tab("z")};
        c.getTabViewStorage(0) = {tab("local", "local", std::nullopt, {"C:/", "D:/"})};
        // The pair is panel, then tab index. "work" is at (1, 2) and also at (2, 0), and the lower
        // panel wins.
        QCOMPARE(c.lookupRemoteName("work"), std::make_optional(std::make_pair(1, 2)));
        QCOMPARE(c.lookupRemoteName("z"), std::make_optional(std::make_pair(2, 1)));
        // The match is on a root item, not on the label: "D:/" is the second item of the tab
        // "local", yet the result holds the tab's index 0.
        QCOMPARE(c.lookupRemoteName("D:/"), std::make_optional(std::make_pair(0, 0)));
        QVERIFY(!c.lookupRemoteName("nowhere"));
    }

    void tabsRoundTripThroughPreferences() {
        TempPrefs tp;
        TabConfig c;
        TabEntry local = tab("Local Disk", "local", std::nullopt, {"/"}, true);
        // Four tabs go in and three strings come out, because the local tab is not saved. A
        // missing provider is written as the word "null", an empty one as nothing, which gives
        // "plain//".
        c.getTabViewStorage(0) = {local, tab("gdrive", "drive", std::nullopt), tab("s3x", "s3", "AWS"),
                                  tab("plain", "", QString())};
        c.saveTabs(tp.prefs(), 0);
        QCOMPARE(tp.prefs().getStringList("tabs_0"),
                 (QStringList{"gdrive/drive/null", "s3x/s3/AWS", "plain//"}));

        tp.prefs().reload();
        const auto saved = TabConfig::loadSavedTabs(tp.prefs(), 0);
        // The size is checked first, so the indexing below cannot run past the end.
        QCOMPARE(saved.size(), 3);
        // The missing provider comes back as the text "null", not as an absent value.
        QCOMPARE(saved[0], (SavedTab{"gdrive", "drive", "null"}));
        QCOMPARE(saved[1], (SavedTab{"s3x", "s3", "AWS"}));
        QCOMPARE(saved[2], (SavedTab{"plain", "", ""}));
        QCOMPARE(TabConfig::decodeSavedTab("solo"), (SavedTab{"solo", "", ""}));
        // Parts after the third are dropped, while absent ones, as in "solo", become empty.
        QCOMPARE(TabConfig::decodeSavedTab("a/b/c/d"), (SavedTab{"a", "b", "c"}));

        // A single tab and no tab survive as well.
        c.getTabViewStorage(1) = {tab("only", "remote")};
        c.saveTabs(tp.prefs(), 1);
        c.getTabViewStorage(2).clear();
        c.saveTabs(tp.prefs(), 2);
        tp.prefs().reload();
        QCOMPARE(TabConfig::loadSavedTabs(tp.prefs(), 1), (QList<SavedTab>{{"only", "remote", "null"}}));
        QVERIFY(TabConfig::loadSavedTabs(tp.prefs(), 2).isEmpty());
        TabConfig::clearTabs(tp.prefs(), 0);
        // Clearing removes the key itself instead of leaving an empty list under it.
        QVERIFY(!tp.prefs().contains("tabs_0"));
    }

    void panelCountRoundTrip_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        // The null string marks the case in which no value is stored at all.
        QTest::newRow("none") << QString() << 2;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("3 reads as 2") << "3" << 2;
        QTest::newRow("0") << "0" << 2;
        QTest::newRow("negative") << "-4" << 2;
        QTest::newRow("7") << "7" << 2;
        QTest::newRow("text") << "many" << 2;
    }
    void panelCountRoundTrip() {
        QFETCH(QString, stored);
        QFETCH(int, count);
        TempPrefs tp;
        if (!stored.isNull())
            tp.prefs().setString("panelCount", stored);
        QCOMPARE(TabConfig::loadPanelCount(tp.prefs()), count);
        TabConfig c;
        // 1 differs from the fallback of 2, so in every row but "1" a save that wrote nothing
        // would be noticed.
        c.panelCount = 1;
        c.savePanelCount(tp.prefs());
        QCOMPARE(TabConfig::loadPanelCount(tp.prefs()), 1);
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTabConfig)
#include "tst_tab_config.moc"
