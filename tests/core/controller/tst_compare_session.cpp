// One compare window's comparison without widgets: the sides preset from the
// panels, refusals, exclusions tested against each side's own base, totals and
// per-folder change counts, Stop, and a Reload right after Stop.
#include "controller/compare_session.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "support/fake_listing_tree.h"
#include "support/temp_prefs.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>


// Runs a CompareSession over an in-memory tree of two sides and checks the rows, totals and
// per-folder changes it builds. A typical test adds folder listings to the tree, stores exclusion
// rules if it needs them, makes a session through the helper, waits for startComparison and then
// reads the results. The tree and the rules have to be in place before the start, since the walk
// works from them. The session reports progress through rowsAppended and finished, which the tests
// about refusing, stopping and clearing count to prove that nothing extra was sent. Two
// data-driven tests check static helpers and need no tree.
class TestCompareSession : public QObject {
    Q_OBJECT
    std::unique_ptr<TempPrefs> m_prefs;
    // Built on the prefs object inside m_prefs, so it is declared after it: members are destroyed
    // in reverse order, and this one goes first when the fixture ends.
    std::unique_ptr<FilterSettingsNotifier> m_filters;
    std::unique_ptr<CompareRetrievingNotifier> m_expected;
    std::unique_ptr<FakeTree> m_tree;
    QStringList m_totalsAsked;

    // The session gets plain pointers to the notifiers, which the fixture keeps owning, so a
    // session must end within its test: the next init replaces them.
    std::unique_ptr<CompareSession> session(const QString& lr, const QString& lp, const QString& rr,
                                            const QString& rp) {
        auto s = std::make_unique<CompareSession>(m_tree->lister(), m_expected.get(), m_filters.get());
        s->setLeft({lr, lp});
        s->setRight({rr, rp});
        // Stands in for the real request of expected totals: it only records the text asked for,
        // so a test can check both that a request was made and how its location was written.
        s->setExpectedTotalsRequester([this](const QString& fs) { m_totalsAsked << fs; });
        return s;
    }
    // Replaces the whole rule set rather than adding to it. Callers use it before they start the
    // comparison that is meant to apply the rules.
    void storeRules(const QList<ExcludeRule>& rules) {
        m_filters->clearFilters();
        for (const ExcludeRule& r : rules)
            m_filters->addFilter(r);
        m_filters->saveFilters();
    }

private slots:
    // Qt Test calls this before each test function and each data row. The new tree starts its call
    // counter afresh and the cleared list forgets earlier requests, which the checks for zero
    // calls and for exact request lists depend on.
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_filters = std::make_unique<FilterSettingsNotifier>(&m_prefs->prefs());
        m_expected = std::make_unique<CompareRetrievingNotifier>();
        m_tree = std::make_unique<FakeTree>();
        m_totalsAsked.clear();
    }

    void sidesFromThePanels_data() {
        QTest::addColumn<int>("panels");
        QTest::addColumn<QStringList>("tabs"); // remote0, path0, remote1, path1, remote2, path2
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // With one panel the second tab's "x" and "y" must be ignored: both sides take the first
        // tab.
        QTest::newRow("one panel") << 1 << QStringList{"work", "docs", "x", "y", "", ""} << "work|docs"
                                   << "work|docs";
        QTest::newRow("two panels") << 2 << QStringList{"work", "docs", "home", "b", "", ""} << "work|docs"
                                    << "home|b";
        // The middle tab has no remote, so the right side comes from the third one.
        QTest::newRow("three, middle empty") << 3 << QStringList{"work", "", "", "", "box", "c"} << "work|"
                                             << "box|c";
        // A right panel without a remote takes the left's remote but not its path: "work" with an
        // empty path, not "docs".
        QTest::newRow("right empty") << 2 << QStringList{"work", "docs", "", "", "", ""} << "work|docs" << "work|";
        // Just one trailing colon is dropped: "work:" gives "work", while "box::" keeps one and
        // gives "box:".
        QTest::newRow("colons") << 2 << QStringList{"work:", "a", "box::", "b", "", ""} << "work|a" << "box:|b";
        QTest::newRow("no left remote") << 2 << QStringList{"", "", "box", "b", "", ""} << "-|" << "box|b";
    }
    void sidesFromThePanels() {
        QFETCH(int, panels);
        QFETCH(QStringList, tabs);
        QFETCH(QString, left);
        QFETCH(QString, right);
        const auto [l, r] = CompareSession::initialSides(panels, tabs[0], tabs[1], tabs[2], tabs[3], tabs[4], tabs[5]);
        // A side without a remote is written as "-", which keeps it apart from a remote that is
        // set but empty.
        const auto text = [](const CompareSide& s) { return s.remote.value_or("-") + "|" + s.path; };
        QCOMPARE(text(l), left);
        QCOMPARE(text(r), right);
    }

    void sameSidesAndMissingRemotesAreRefused() {
        auto s = session("work", "docs", "work", "docs");
        QSignalSpy finished(s.get(), &CompareSession::finished);
        QCOMPARE(QCoro::waitFor(s->startComparison()), CompareSession::Refusal::sameSides);
        // The refusal comes before the walk: no folder was listed, and no end is reported for a
        // comparison that never began.
        QCOMPARE(m_tree->calls, 0);
        QVERIFY(!s->isRetrieving());
        QVERIFY(s->allItems().isEmpty());
        QCOMPARE(finished.size(), 0);
        s->setLeft({std::nullopt, {}});
        s->setRight({std::nullopt, {}});
        // Both sides are now equal as well as unset, yet the answer is noRemote, so the missing
        // remote takes precedence over the same-sides refusal.
        QCOMPARE(QCoro::waitFor(s->startComparison()), CompareSession::Refusal::noRemote);
        QVERIFY(m_totalsAsked.isEmpty());
    }

    void totalsExclusionsAndFolderChanges() {
        m_tree->add("L", "base", {{"top.txt", false, 7}, {"sub", true}});
        m_tree->add("L", "base/sub", {{"a.txt", false, 10}, {"song.mp3", false, 3}, {"same.txt", false, 4},
                                      {"diff.txt", false, 8}});
        m_tree->add("R", "bak", {{"sub", true}});
        m_tree->add("R", "bak/sub", {{"song.mp3", false, 3}, {"same.txt", false, 4}, {"diff.txt", false, 9},
                                     {"r.txt", false, 2}});
        storeRules({ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0)});
        auto s = session("L", "base", "R", "bak");
        QSignalSpy finished(s.get(), &CompareSession::finished);
        QCOMPARE(QCoro::waitFor(s->startComparison()), CompareSession::Refusal::none);
        QCOMPARE(finished.size(), 1);
        const CompareTotals& t = s->totals();
        QCOMPARE(t.leftFileCount, 4);   // top, a, same, diff
        // 7 + 10 + 4 + 8; the 3 bytes of song.mp3 are left out by the rule.
        QCOMPARE(t.leftTotalSize, 29);
        QCOMPARE(t.rightFileCount, 3);  // same, diff, r
        // 4 + 9 + 2, with diff.txt counted at its own right-hand size.
        QCOMPARE(t.rightTotalSize, 15);
        QCOMPARE(t.leftFolderCount, 1);
        QCOMPARE(t.rightFolderCount, 1);
        // Exclusions are counted by entry, not by row: song.mp3 lies on both sides and so counts
        // twice.
        QCOMPARE(t.excludedCount, 2);   // the .mp3 pair
        // Files and folders of both sides together: 4 + 3 files and 1 + 1 folders. The excluded
        // entries are not part of it.
        QCOMPARE(t.comparedCount(), 9);
        // The base folder's own file is in no folder's changes; "sub" has a (10), diff (8), r (2).
        QCOMPARE(s->folderChangeCounts().size(), size_t(1));
        QCOMPARE(s->folderChangeCounts().begin()->second, 3);
        // 10 + 8 + 2. The differing file adds its left size, 8, not the right's 9 and not both.
        QCOMPARE(s->folderChangeSizes().begin()->second, 20);
        // One request for each side, left first, even though the sides' own totals are also
        // counted by the walk.
        QCOMPARE(m_totalsAsked, (QStringList{"L:base", "R:bak"}));
        const CompareSummary sum = s->summary();
        // The summary counts files only: top.txt and a.txt on the left. The folder "sub" is on
        // both sides and would otherwise make the identical count 2.
        QCOMPARE(sum.leftOnly, 2);
        QCOMPARE(sum.rightOnly, 1);
        QCOMPARE(sum.different, 1);
        QCOMPARE(sum.identical, 1);
    }

    void sizeLimitKeepsTheExactLimit() {
        // The rule's limit of 5 means 5 * 1024 * 1024 = 5242880 bytes. A file of exactly that size
        // stays, and one byte more is excluded.
        m_tree->add("L", "", {{"five.bin", false, 5242880}, {"more.bin", false, 5242881}});
        m_tree->add("R", "", {});
        storeRules({ExcludeRule(ExcludeRuleType::maxSize, "maxSize", true, 5)});
        auto s = session("L", "", "R", "");
        QCoro::waitFor(s->startComparison());
        QCOMPARE(s->allItems().size(), 1);
        QCOMPARE(s->allItems().first()->leftItem->Name, QStringLiteral("five.bin"));
        QCOMPARE(s->totals().excludedCount, 1);
    }

    void anAnchoredRuleAppliesOnBothSidesFromTheRoot() {
        // Left at the remote's root: its path "" prefixes everything, so the
        // right-only file must still be tested against the right base.
        m_tree->add("L", "", {{".git", true}, {"keep.txt", false, 1}});
        m_tree->add("L", ".git", {{"config", false, 1}});
        m_tree->add("R", "backup", {{".git", true}});
        m_tree->add("R", "backup/.git", {{"config", false, 1}, {"HEAD", false, 1}});
        // The leading slash ties the rule to the compared base, not the remote's root: on the
        // right, "backup/.git/HEAD" has to be tested as "/.git/HEAD" to match.
        storeRules({ExcludeRule(ExcludeRuleType::customRule, "/.git/", true, 0)});
        auto s = session("L", "", "R", "backup");
        QCoro::waitFor(s->startComparison());
        for (const CompareItemPtr& row : s->allItems()) {
            // A row may lack either entry. A file found only on the right, as HEAD would be, has
            // no left one to read.
            const CompactFileItemPtr e = row->leftItem ? row->leftItem : row->rightItem;
            // Folder rows are let through: what the rule must keep out here is the files below
            // .git, and the excluded count of 3 likewise holds files alone.
            QVERIFY2(e->IsDir || e->Name == "keep.txt", qPrintable(e->Path));
        }
        QCOMPARE(s->totals().excludedCount, 3); // the config pair (2) and HEAD (1)
    }

    void aFolderThatCannotBeListedIsCounted() {
        m_tree->add("L", "", {{"d", true}});
        m_tree->add("R", "", {{"d", true}});
        // The key is remote, bar, path: the listing of "d" fails on the right only, while the left
        // one succeeds.
        m_tree->failing.insert("R|d");
        auto s = session("L", "", "R", "");
        // The error switch is the last one and is off here, so a marked row that is still visible
        // owes it to its listing error and not to the switches.
        s->setDisplaySwitches({true, false, false, false, false});
        QCoro::waitFor(s->startComparison());
        QCOMPARE(s->listingErrorCount(), 1);
        int errorRows = 0;
        for (const CompareItemPtr& row : s->allItems()) {
            if (row->listingError) {
                ++errorRows;
                QVERIFY(row->isVisible); // whatever the switches
            }
        }
        QCOMPARE(errorRows, 1);
    }

    void stopKeepsRowsAndReloadRightAfterGivesOneCleanResult() {
        for (int i = 0; i < 20; ++i) {
            const QString d = QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
            m_tree->add("L", d, {{"a.txt", false, 1}, {"b.txt", false, 2}});
            m_tree->add("R", d, {{"a.txt", false, 1}});
        }
        QList<FakeEntry> top;
        for (int i = 0; i < 20; ++i)
            top << FakeEntry{QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')), true};
        m_tree->add("L", "", top);
        m_tree->add("R", "", top);
        // The delay and the single listing at a time stretch the walk over 20 folders a side, so
        // that Stop lands in the middle of it rather than after its end.
        m_tree->delayMs = 5;
        auto s = session("L", "", "R", "");
        s->setMaxParallelListings(1);
        QSignalSpy appended(s.get(), &CompareSession::rowsAppended);
        QSignalSpy finished(s.get(), &CompareSession::finished);
        // The task is kept and not waited for: the walk goes on while QTRY_VERIFY below runs the
        // event loop.
        auto first = s->startComparison();
        QTRY_VERIFY(appended.size() >= 2);
        s->stopComparison();
        const qsizetype kept = s->allItems().size();
        QVERIFY(kept > 0);
        // Reload at once, before the stopped comparison took its next batch.
        QCoro::waitFor(s->startComparison());
        // Waiting for the stopped comparison last gives any late batch of it the chance to arrive
        // before the rows are counted. A leftover would push the figures above 60 rows or 40 left
        // files.
        QCoro::waitFor(std::move(first));
        QCOMPARE(s->allItems().size(), 60); // 20 folders, 20 equal pairs, 20 left-only
        QCOMPARE(s->totals().leftFileCount, 40);
        QVERIFY(!s->isRetrieving());
    }

    // The rules are compiled beside the window before the walk starts: a Stop,
    // a clear or the window closing meanwhile must leave nothing behind, and a
    // comparison right after still applies the rules.
    void stopClearOrCloseWhileTheRulesCompile() {
        m_tree->add("L", "", {{"a.txt", false, 1}, {"b.mp3", false, 2}});
        m_tree->add("R", "", {{"a.txt", false, 1}});
        storeRules({ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0)});
        auto s = session("L", "", "R", "");
        QSignalSpy appended(s.get(), &CompareSession::rowsAppended);
        QSignalSpy finished(s.get(), &CompareSession::finished);

        // No event loop turn lies between the start and the Stop, so the Stop arrives before the
        // walk has delivered a row.
        auto stopped = s->startComparison();
        s->stopComparison();
        QCOMPARE(QCoro::waitFor(std::move(stopped)), CompareSession::Refusal::none);
        QCOMPARE(finished.size(), 1);
        // The signal's first argument is true for a comparison that was stopped. Stopping is an
        // ordinary end, so the task itself still answers Refusal::none.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(s->allItems().isEmpty());
        QVERIFY(!s->isRetrieving());

        auto cleared = s->startComparison();
        s->clearResults();
        QCoro::waitFor(std::move(cleared));
        QCOMPARE(finished.size(), 1); // a cleared comparison never reports an end
        QVERIFY(appended.isEmpty());
        QVERIFY(s->allItems().isEmpty());

        QCoro::waitFor(s->startComparison());
        // One end from the stopped comparison and one from this complete one; the cleared one in
        // between added none.
        QCOMPARE(finished.size(), 2);
        QCOMPARE(s->allItems().size(), 1); // a.txt; the .mp3 left out
        QCOMPARE(s->totals().excludedCount, 1);

        auto closed = s->startComparison();
        s.reset();
        QCoro::waitFor(std::move(closed)); // ends without touching the closed session
    }

    // Which rows a toggle shows: files by their switches (or the error mark),
    // folder rows only when a shown file lies directly in them.
    QStringList shownAfterToggle(CompareSession& s, CompareDisplaySwitches switches) {
        s.toggleDisplay(switches);
        QStringList shown;
        for (const CompareItemPtr& row : s.allItems()) {
            if (!row->isVisible)
                continue;
            const CompactFileItemPtr e = row->leftItem ? row->leftItem : row->rightItem;
            // A folder row's Name is its path below the base, such as "sub/deep", while a file's
            // is the bare name. The "D:" mark keeps the two kinds apart in the expected lists.
            shown << (row->isDir ? QStringLiteral("D:") : QString()) + e->Name;
        }
        return shown;
    }

    void toggleAppliesTheFolderRule() {
        m_tree->add("L", "base", {{"top.txt", false, 1}, {"sub", true}, {"holder", true}});
        m_tree->add("L", "base/sub", {{"only.txt", false, 2}, {"same.txt", false, 3}, {"deep", true}});
        m_tree->add("L", "base/sub/deep", {{"diff.txt", false, 4}});
        m_tree->add("L", "base/holder", {{"inner", true}});
        m_tree->add("L", "base/holder/inner", {{"x.txt", false, 5}});
        m_tree->add("R", "bak", {{"sub", true}, {"holder", true}});
        m_tree->add("R", "bak/sub", {{"same.txt", false, 3}, {"deep", true}});
        m_tree->add("R", "bak/sub/deep", {{"diff.txt", false, 6}});
        m_tree->add("R", "bak/holder", {{"inner", true}});
        m_tree->add("R", "bak/holder/inner", {{"x.txt", false, 5}});
        auto s = session("L", "base", "R", "bak");
        QCoro::waitFor(s->startComparison());
        // Five files and four folders: sub, sub/deep, holder and holder/inner.
        QCOMPARE(s->allItems().size(), 9); // every row arrives shown
        // The fourth switch shows files that differ, here diff.txt with 4 against 6 bytes. It lies
        // directly in "sub/deep", so "sub" above it stays hidden.
        QCOMPARE(shownAfterToggle(*s, {false, false, false, true, false}),
                 (QStringList{"D:sub/deep", "diff.txt"}));
        // All off again: every file, but "holder" holds only a folder.
        QCOMPARE(shownAfterToggle(*s, {}), (QStringList{"top.txt", "D:sub", "only.txt", "same.txt", "D:sub/deep",
                                                         "diff.txt", "D:holder/inner", "x.txt"}));
        // The error switch shows marked rows whatever their type's switch.
        s->allItems().at(2)->isError = true; // only.txt
        // "sub" comes back because only.txt lies directly in it. same.txt, in the same folder,
        // stays hidden as it carries no mark.
        QCOMPARE(shownAfterToggle(*s, {false, false, false, false, true}), (QStringList{"D:sub", "only.txt"}));
    }

    void toggleWithABaseAtTheRemoteRoot() {
        // A shown file directly in the base has the empty parent: every folder
        // row missing one side's entry is then shown.
        m_tree->add("L", "", {{"root.txt", false, 1}, {"lonely", true}, {"both", true}});
        m_tree->add("L", "lonely", {{"b", true}});
        m_tree->add("L", "lonely/b", {});
        m_tree->add("L", "both", {});
        m_tree->add("R", "", {{"both", true}});
        m_tree->add("R", "both", {});
        auto s = session("L", "", "R", "");
        QCoro::waitFor(s->startComparison());
        // The first switch shows left-only files, here root.txt. "both" has an entry on each side
        // and so stays hidden, although it is as empty as "lonely/b".
        QCOMPARE(shownAfterToggle(*s, {true, false, false, false, false}),
                 (QStringList{"root.txt", "D:lonely", "D:lonely/b"}));
    }

    void finishedDeletesChangeRowsAndFollowPositions() {
        m_tree->add("L", "", {{"d", true}, {"e", true}});
        m_tree->add("L", "d", {{"eq.txt", false, 1}, {"left.txt", false, 2}});
        m_tree->add("L", "e", {{"l2.txt", false, 3}});
        m_tree->add("R", "", {{"d", true}, {"e", true}});
        m_tree->add("R", "d", {{"eq.txt", false, 1}, {"right.txt", false, 4}});
        m_tree->add("R", "e", {{"r2.txt", false, 5}});
        auto s = session("L", "", "R", "");
        QCoro::waitFor(s->startComparison());
        // Finds a row by the name of whichever entry it has and gives a null pointer when there is
        // none, which is why the rows used below are verified first.
        const auto row = [&](const QString& name) {
            for (const CompareItemPtr& r : s->allItems()) {
                const CompactFileItemPtr e = r->leftItem ? r->leftItem : r->rightItem;
                if (e->Name == name)
                    return r;
            }
            return CompareItemPtr();
        };
        const CompareItemPtr eq = row("eq.txt"), left = row("left.txt"), right = row("right.txt"),
                             folderE = row("e");
        QVERIFY(eq && left && right && folderE);
        // Folder changes are keyed by the row's position in allItems, so the place is noted before
        // a delete shifts the rows.
        const int folderEAt = int(s->allItems().indexOf(folderE));
        QVERIFY(s->folderChangeCounts().count(folderEAt));
        QVERIFY(std::any_of(s->sortedCountList().begin(), s->sortedCountList().end(),
                            [&](const FolderChange& c) { return c.position == folderEAt; }));
        // The flag names the side the file was deleted from: true is left, false is right.
        // right.txt is reported for the left and l2.txt for the right, where neither has an entry.
        const DeleteOutcome out = s->applyFinishedDeletes(
            {{eq, true}, {left, true}, {right, true}, {CompareItemPtr(row("l2.txt")), false}});
        // equal → only its right entry, copying left; copy-to-right → gone;
        // copy-to-left on the left side and copy-to-right on the right: unchanged.
        QCOMPARE(out.changed, QList<CompareItemPtr>{eq});
        QCOMPARE(out.removed, QList<CompareItemPtr>{left});
        QVERIFY(!eq->leftItem && eq->rightItem);
        QCOMPARE(eq->type, FileComparisonType::copyToLeft);
        QCOMPARE(right->type, FileComparisonType::copyToLeft);
        QVERIFY(right->rightItem);
        QVERIFY(!s->allItems().contains(left));
        // The folder "e" moved up one place; its counts and sorted entries follow.
        QCOMPARE(s->allItems().indexOf(folderE), folderEAt - 1);
        QVERIFY(s->folderChangeCounts().count(folderEAt - 1));
        // An entry left under the old position would credit the folder's changes to whichever row
        // has moved there.
        QVERIFY(!s->folderChangeCounts().count(folderEAt));
        QVERIFY(std::any_of(s->sortedCountList().begin(), s->sortedCountList().end(),
                            [&](const FolderChange& c) { return c.position == folderEAt - 1; }));
        // A row of an earlier comparison changes nothing.
        const CompareItemPtr stale = CompareItemPtr::create(eq->rightItem, CompactFileItemPtr());
        // The row shares its entry with one in the list but is not itself in it. Deleting on the
        // left would clear its left entry if it were taken for a current row.
        QVERIFY(s->applyFinishedDeletes({{stale, true}}).changed.isEmpty());
        QVERIFY(stale->leftItem);
    }

    void sortedListsKeepArrivalOrderForEqualValues() {
        m_tree->add("L", "", {{"a", true}, {"b", true}, {"c", true}, {"z", true}});
        m_tree->add("L", "a", {{"1", false, 0}, {"2", false, 0}});
        m_tree->add("L", "b", {{"1", false, 5}});
        m_tree->add("L", "c", {{"1", false, 5}});
        // An empty folder has no changes, so "z" must be missing from both sorted lists.
        m_tree->add("L", "z", {});
        m_tree->add("R", "", {});
        auto s = session("L", "", "R", "");
        QVERIFY(s->sortedCountList().isEmpty());
        QCoro::waitFor(s->startComparison());
        const auto names = [&](const QList<FolderChange>& list) {
            QStringList out;
            // The position is an index into allItems, and the left entry can be read directly
            // because the right side is empty here.
            for (const FolderChange& c : list)
                out << s->allItems().at(c.position)->leftItem->Name + u'=' + QString::number(c.value);
            return out;
        };
        // Smallest first: "b" and "c" tie at 1 and keep the order they arrived in, then "a" with
        // 2.
        QCOMPARE(names(s->sortedCountList()), (QStringList{"b=1", "c=1", "a=2"}));
        QCOMPARE(names(s->sortedSizeList()), (QStringList{"b=5", "c=5"})); // 0 bytes: not listed by size
    }

    void expectedTotalsFsTexts_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fs");
        QTest::newRow("remote") << "work" << "docs" << "work:docs";
        // The colon stays even without a path, as it marks the text as a remote.
        QTest::newRow("remote root") << "work" << "" << "work:";
        // A local root already ends in a slash, so the path is joined to it without a colon. The
        // next row checks that a path with its own leading slash does not double it.
        QTest::newRow("local root") << "/" << "home/me" << "/home/me";
        QTest::newRow("local, leading slash") << "/" << "/home/me" << "/home/me";
        // A drive is treated like the local root: its own slash is the separator, and no further
        // colon is added.
        QTest::newRow("drive") << "C:/" << "Users" << "C:/Users";
    }
    void expectedTotalsFsTexts() {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, fs);
        QCOMPARE(CompareSession::expectedTotalsFs({remote, path}), fs);
    }
};

QTEST_GUILESS_MAIN(TestCompareSession)
#include "tst_compare_session.moc"
