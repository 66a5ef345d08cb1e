// The compare window against a real rclone on two local trees: it compares
// once drawn, shows the totals and the summary, refuses identical sides, and
// says when folders could not be listed.
#include "controller/compare_session.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "l10n/app_localizations.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/dialog_host.h"
#include "l10n/app_language.h"
#include "theme/app_theme.h"
#include "view/compare/filter_settings_dialog.h"
#include "support/ui/compare_window_parts.h"

#include <QAbstractButton>
#include <QJsonObject>

#include <QDir>

#include <QLabel>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>

using namespace rctest;

// Runs the compare window on real folder trees served by rclone, and on made-up listings where a
// test needs exact failures or many rows. open() puts a window around a prepared session and shows
// it, which starts the comparison; the tests then wait for the summary, failure or refusal dialog
// and check the session, the rows, the totals and the top bar. The server, its two trees and the
// host window are shared by all tests, while preferences and filters are new for each. A test that
// selects another server, window or folder chooser has to put the shared one back.
class TestSyncFolderCompareDlg : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<FilterSettingsNotifier> m_filters;
    QString m_left, m_right;
    IdleCompareQueues m_queues;
    // The folder chooser of the windows opened from now on (none: the side buttons are disabled).
    CompareWindowParts::BrowseFolder m_browse;

    // The session becomes a child of the window and is deleted with it, so callers must not delete
    // it. Both sides have to be set before this call, since showing the window starts the
    // comparison. A click outside does not dismiss the window.
    SyncFolderCompareDlg* open(CompareSession* session) {
        auto* d = new SyncFolderCompareDlg(m_queues.parts(m_browse), session);
        session->setParent(d);
        DialogOptions o;
        o.dismissOnOutsideClick = false;
        DialogHost::instance().show(d, o);
        return d;
    }
    // Looks only among the dialogs open now and gives null when none has the name, so it can serve
    // as the condition of a QTRY_VERIFY, both for a dialog to appear and for it to go.
    QWidget* dialogNamed(const QString& name) {
        for (QWidget* w : DialogHost::instance().openDialogs())
            if (w->objectName() == name)
                return w;
        return nullptr;
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        selectServer(*m_server, true);
        m_left = m_server->dataDir() + "/left";
        m_right = m_server->dataDir() + "/right";
        // 3 left-only, 2 right-only, 1 different, 4 identical.
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(m_left + QStringLiteral("/only/l%1.txt").arg(i), "x"));
        for (int i = 0; i < 2; ++i)
            QVERIFY(writeFile(m_right + QStringLiteral("/r%1.txt").arg(i), "y"));
        // Four bytes against two: the sizes alone already make this pair different.
        QVERIFY(writeFile(m_left + "/diff.txt", "aaaa"));
        QVERIFY(writeFile(m_right + "/diff.txt", "aa"));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(writeFile(m_left + QStringLiteral("/same%1.txt").arg(i), "same"));
            QVERIFY(writeFile(m_right + QStringLiteral("/same%1.txt").arg(i), "same"));
        }
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_filters = std::make_unique<FilterSettingsNotifier>(&m_prefs->prefs());
    }
    void cleanup() {
        uitest::closeAllDialogs();
    }
    void cleanupTestCase() { m_server.reset(); }

    void comparesOnceShownWithTotalsAndSummary() {
        // With an empty lister the session lists both sides through the selected rclone server.
        // That happens asynchronously, hence the long timeout on the summary dialog below.
        auto* session = new CompareSession({}, nullptr, m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_right});
        SyncFolderCompareDlg* d = open(session);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed("comparisonSummaryDialog"), 30000);
        QCOMPARE(d->session().summary().leftOnly, 3);
        QCOMPARE(d->session().summary().rightOnly, 2);
        QCOMPARE(d->session().summary().different, 1);
        QCOMPARE(d->session().summary().identical, 4);
        const QString summary = dialogNamed("comparisonSummaryDialog")->findChild<QLabel*>("comparisonSummaryText")->text();
        QVERIFY2(summary.contains("3") && summary.contains("4"), qPrintable(summary));
        // 8 files on the left, 7 on the right; the expected totals arrive too.
        QCOMPARE(d->session().totals().comparedCount(), 15);
        // Waited for separately, because the expected totals come from their own request and may
        // arrive after the summary is open.
        QTRY_COMPARE_WITH_TIMEOUT(d->topBarText(), AppLocalizations::current().allDataRetrieved(15, 15), 10000);
        // Ten files by name (3 + 2 + 1 + 4) and the folder "only" make 11 rows.
        QVERIFY(d->model().rowCount() >= 11);
        // The label begins with the number of folders, and "only" is the single one on the left.
        QCOMPARE(d->findChild<QLabel*>("compareLeftTotals")->text().left(2), QStringLiteral("1 "));
        // The summary's close button in its title row closes it, as OK does.
        QPointer<QWidget> summaryDialog = dialogNamed("comparisonSummaryDialog");
        auto* close = summaryDialog->findChild<QAbstractButton*>("comparisonSummaryClose");
        QVERIFY(close && close->isVisible());
        QCOMPARE(close->accessibleName(), AppLocalizations::current().close());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!dialogNamed("comparisonSummaryDialog"));
        QVERIFY(d->isVisible()); // the compare window stays
    }

    // Another folder picked for one side: the rows of the folders compared
    // before go at once; none of them stays under the new side's name.
    void aChangedSideClearsTheOldRows() {
        // A folder of its own beside left and right, so that the counts other tests expect from
        // those two stay true.
        const QString other = m_server->dataDir() + "/other";
        QVERIFY(writeFile(other + "/o.txt", "o"));
        auto* session = new CompareSession({}, nullptr, m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_right});
        // Set before open(), which passes m_browse on to the window: with no chooser the side
        // button would be disabled and could not be clicked. The coroutine answers at once with
        // the new folder, as if the user had picked it.
        m_browse = [other](QString, QString) -> QCoro::Task<FileItemPtr> {
            auto f = FileItemPtr::create();
            f->Remote = QStringLiteral("/");
            f->Path = other;
            f->IsDir = true;
            co_return f;
        };
        SyncFolderCompareDlg* d = open(session);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed("comparisonSummaryDialog"), 30000);
        DialogHost::instance().close(dialogNamed("comparisonSummaryDialog"));
        QVERIFY(d->model().rowCount() >= 11);
        auto* pick = d->findChild<QAbstractButton*>(QStringLiteral("compareRightFolderButton"));
        QVERIFY(pick && pick->isEnabled());
        QTest::mouseClick(pick, Qt::LeftButton);
        QTRY_COMPARE(session->right().path, other);
        // Checked without a retry: once the new path can be seen, rows, items and counts must
        // already be empty. A wait here would also accept old rows that linger for a while under
        // the new side.
        QCOMPARE(d->model().rowCount(), 0);
        QCOMPARE(session->allItems().size(), 0);
        QCOMPARE(session->totals().comparedCount(), 0);
        // Later windows are opened without a chooser again.
        m_browse = {};
    }

    void identicalSidesAreRefused() {
        auto* session = new CompareSession({}, nullptr, m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_left});
        open(session);
        // The compare window is one open dialog and the refusal's message the second. After that
        // nothing may be running and no item may have been collected.
        QTRY_VERIFY(DialogHost::instance().openDialogs().size() >= 2);
        QVERIFY(!session->isRetrieving());
        QCOMPARE(session->allItems().size(), 0);
    }

    // Before anything was compared (or when a comparison was refused) the top
    // bar reports nothing: never "All data retrieved (0 / 0 compared)".
    void nothingComparedSaysNothing() {
        // This window does not go through open() and is never shown, so its comparison does not
        // start, and the unique_ptr below deletes it instead of the dialog host.
        auto* unshown = new SyncFolderCompareDlg(m_queues.parts(), new CompareSession({}, nullptr, m_filters.get()));
        std::unique_ptr<SyncFolderCompareDlg> keep(unshown);
        QCOMPARE(unshown->topBarText(), QString());
        auto* session = new CompareSession({}, nullptr, m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_left});
        SyncFolderCompareDlg* d = open(session);
        QTRY_VERIFY(DialogHost::instance().openDialogs().size() >= 2);  // the refusal's message
        QCOMPARE(d->topBarText(), QString());
    }

    // The totals under each side word each count for its number: "1 folder", "2 files".
    void countsOfOneReadSingular() {
        // On the left are one folder and two files of one byte each, so 2 B. On the right are no
        // folder and three files of 1 + 2 + 2 bytes, so 5 B.
        const QString dir = m_server->dataDir() + "/ones";
        QVERIFY(writeFile(dir + "/l/only/a.txt", "a"));
        QVERIFY(writeFile(dir + "/l/same.txt", "s"));
        QVERIFY(writeFile(dir + "/r/same.txt", "s"));
        QVERIFY(writeFile(dir + "/r/b.txt", "bb"));
        QVERIFY(writeFile(dir + "/r/c.txt", "cc"));
        auto* session = new CompareSession({}, nullptr, m_filters.get());
        session->setLeft({QStringLiteral("/"), dir + "/l"});
        session->setRight({QStringLiteral("/"), dir + "/r"});
        SyncFolderCompareDlg* d = open(session);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed("comparisonSummaryDialog"), 30000);
        const QString summary =
            dialogNamed("comparisonSummaryDialog")->findChild<QLabel*>("comparisonSummaryText")->text();
        // The folder "only" is not counted here, just the file in it, so the left has 1 file. Zero
        // takes the plural, as two does.
        QCOMPARE(summary, QStringLiteral("Left Only: 1 file\nRight Only: 2 files\nDifferent Files: 0 files\n"
                                         "Identical Files: 1 file"));
        QCOMPARE(d->findChild<QLabel*>("compareLeftTotals")->text(), QStringLiteral("1 folder, 2 files, 2 B"));
        QCOMPARE(d->findChild<QLabel*>("compareRightTotals")->text(), QStringLiteral("0 folders, 3 files, 5 B"));
    }

    void foldersThatCannotBeListedAreCounted() {
        // The root of either side, which has an empty path, holds one folder "d". Listing "d"
        // gives an error on R and an empty result on L, so exactly one folder could not be listed.
        FolderComparator::Lister lister = [](FileItemPtr folder) -> QCoro::Task<FileListing> {
            FileListing out;
            if (*folder->Remote == "R" && folder->Path == "d") {
                out.error = QStringLiteral("Failed to load file items: 500");
                co_return out;
            }
            if (folder->Path.isEmpty()) {
                auto f = FileItemPtr::create();
                f->Name = f->Path = "d";
                f->IsDir = true;
                f->Remote = folder->Remote;
                out.items << f;
            }
            co_return out;
        };
        CompareRetrievingNotifier expected;
        auto* session = new CompareSession(lister, &expected, m_filters.get());
        session->setLeft({QStringLiteral("L"), {}});
        session->setRight({QStringLiteral("R"), {}});
        // The remotes L and R exist only in the lister above, so the request for their expected
        // totals is replaced by one that does nothing.
        session->setExpectedTotalsRequester([](const QString&) {});
        SyncFolderCompareDlg* d = open(session);
        // The summary still opens: a folder that fails below the root is counted and reported in
        // the top bar, but does not make the whole comparison fail.
        QTRY_VERIFY(dialogNamed("comparisonSummaryDialog"));
        QVERIFY2(d->topBarText().contains(AppLocalizations::current().foldersNotListed(1)), qPrintable(d->topBarText()));
    }

    // A side whose folder cannot be listed at all (an sftp server that is not
    // there): the comparison fails with rclone's reason in the window and
    // never reads as a completed comparison of nothing.
    void aSideThatCannotBeListedFailsTheComparison_data() { uitest::addThemeLanguageRows(); }
    void aSideThatCannotBeListedFailsTheComparison() {
        const uitest::ThemeLanguageRow row;
        // One connection attempt per listing: the failure comes at once.
        RcloneServer::Options o;
        o.extraArgs = {QStringLiteral("--low-level-retries"), QStringLiteral("1")};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // Nothing is expected to listen on port 1 of the local machine, so the connection is
        // refused instead of running into a timeout. The text checked further down depends on that
        // kind of failure.
        const QJsonObject sftp{{"host", "127.0.0.1"}, {"port", "1"}, {"user", "nobody"}, {"pass", "x"}};
        // The password is given in plain text, and "obscure" makes rclone convert it to the
        // obscured form in which its configuration keeps passwords. A status other than 200 would
        // mean that the remote does not exist and the rest of the test proves nothing.
        QCOMPARE(server.call(QStringLiteral("config/create"), QJsonObject{{"name", "dead"},
                                                                          {"type", "sftp"},
                                                                          {"parameters", sftp},
                                                                          {"opt", QJsonObject{{"obscure", true}}}})
                     .status,
                 200);
        selectServer(server, true);
        const AppLocalizations& t = AppLocalizations::current();

        auto* session = new CompareSession({}, nullptr, m_filters.get());
        // The left side can be listed, so the failure must be recorded for the right side alone.
        // Even so, no item of the left may remain in the result.
        session->setLeft({QStringLiteral("/"), server.dataDir()});
        session->setRight({QStringLiteral("dead"), {}});
        SyncFolderCompareDlg* d = open(session);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed("comparisonFailedDialog"), 60000);
        QVERIFY(!dialogNamed("comparisonSummaryDialog"));
        QVERIFY(session->failure() && session->failure()->right && !session->failure()->left);
        QVERIFY(session->allItems().isEmpty());
        // rclone's reason, in the alert and in the window's top bar.
        const QString reason = QStringLiteral("connection refused");
        // Gathers the text of every label in the alert, so the check does not depend on which
        // label holds the headline and which the reason.
        QStringList alertTexts;
        for (QLabel* l : dialogNamed("comparisonFailedDialog")->findChildren<QLabel*>())
            alertTexts << l->text();
        // An empty reason leaves just the fixed part of the translated sentence; it is trimmed
        // because blanks next to the inserted text would otherwise have to match as well.
        QVERIFY2(alertTexts.join('\n').contains(t.comparisonRightNotListed(QString()).trimmed()) &&
                     alertTexts.join('\n').contains(reason),
                 qPrintable(alertTexts.join('\n')));
        QVERIFY2(d->topBarText().startsWith(t.comparisonFailed()) && d->topBarText().contains(reason),
                 qPrintable(d->topBarText()));
        QVERIFY(uitest::saveGrab(m_window.get(), "compare-failed"));
        VERIFY_READABLE(m_window.get());
        // The first picture has the alert on top, the second shows the window alone with the
        // reason in its top bar.
        DialogHost::instance().closeTop();
        QVERIFY(uitest::saveGrab(m_window.get(), "compare-failed-window"));
        VERIFY_READABLE(m_window.get());
        // Back to the shared server, because the one of this test stops existing when the function
        // returns and later tests list through the selected one.
        selectServer(*m_server, true);
    }

    // Many batches in quick succession: the counts the window shows may lag
    // while rows arrive, but the moment the comparison ends the top bar and
    // both totals give the final figures.
    void theTotalsShowTheFinalFiguresWhenTheComparisonEnds() {
        constexpr int kFolders = 40;
        constexpr int kFiles = 25;
        FolderComparator::Lister lister = [](FileItemPtr folder) -> QCoro::Task<FileListing> {
            FileListing out;
            // Adds one entry to the listing, with a path built from the folder being listed: "d3"
            // in the root, "d3/f7.txt" inside it. It captures by reference, which holds because it
            // is called only while this coroutine body runs.
            const auto entry = [&](const QString& name, bool dir, qint64 size) {
                auto f = FileItemPtr::create();
                f->Name = name;
                f->Path = folder->Path.isEmpty() ? name : folder->Path + "/" + name;
                f->IsDir = dir;
                f->Size = size;
                f->Remote = folder->Remote;
                out.items << f;
            };
            if (folder->Path.isEmpty()) {
                for (int d = 0; d < kFolders; ++d)
                    entry(QStringLiteral("d%1").arg(d), true, -1);
            } else {
                // Both sides get the same names and sizes, 10 to 34 bytes, so every file has its
                // partner on the other side.
                for (int i = 0; i < kFiles; ++i)
                    entry(QStringLiteral("f%1.txt").arg(i), false, 10 + i);
            }
            co_return out;
        };
        CompareRetrievingNotifier expected;
        auto* session = new CompareSession(lister, &expected, m_filters.get());
        session->setLeft({QStringLiteral("L"), {}});
        session->setRight({QStringLiteral("R"), {}});
        session->setExpectedTotalsRequester([](const QString&) {});
        SyncFolderCompareDlg* d = open(session);
        QString topAtEnd, leftAtEnd, rightAtEnd;
        // The texts are copied inside the slot, at the moment the comparison ends. Read after the
        // wait below, they could have caught up in the meantime and the test would pass although
        // the figures were late. The copied top bar text also tells the wait that the signal came.
        connect(session, &CompareSession::finished, d, [&] {
            topAtEnd = d->topBarText();
            leftAtEnd = d->findChild<QLabel*>("compareLeftTotals")->text();
            rightAtEnd = d->findChild<QLabel*>("compareRightTotals")->text();
        });
        QTRY_VERIFY(!topAtEnd.isEmpty());
        const int files = kFolders * kFiles;
        // 40 folders with 25 files each are 1000 files per side; the top bar counts both sides, so
        // 2000 of 2000.
        QCOMPARE(topAtEnd, AppLocalizations::current().allDataRetrieved(2 * files, 2 * files));
        for (const QString& side : {leftAtEnd, rightAtEnd}) {
            // Each side's label must begin with "40 " and contain ", 1000 ", so the file count is
            // expected without a thousands separator.
            QVERIFY2(side.startsWith(QStringLiteral("%1 ").arg(kFolders)), qPrintable(side));
            QVERIFY2(side.contains(QStringLiteral(", %1 ").arg(files)), qPrintable(side));
        }
        // A row for each folder and for each of its files: 40 * 26 = 1040. Paired files share one
        // row, so the two sides do not double the number.
        QCOMPARE(d->model().rowCount(), kFolders * (kFiles + 1));
    }

    // Pictures of the window after a comparison and of the filter dialog,
    // light and dark, English and German (written to grabs/ for looking at),
    // in the program's own window themed as at its start: the look a user sees.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        ShownThemedRoot shown(dark, language == QLatin1String("de") ? UILanguage::german : UILanguage::english);
        QWidget* window = &shown.themed.root;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The other tests show their dialogs in the test's window again.
        const auto back = qScopeGuard([this] {
            // The guard is declared after the themed window and so runs before that window is
            // destroyed, also when a check fails and returns early. The dialogs must be closed by
            // then, and the host attached to the test's own window.
            uitest::closeAllDialogs();
            DialogHost::instance().attach(m_window.get());
        });
        // The three rules give the filter dialog something to show in its picture: a partly
        // checked group, a custom pattern and a size limit. Neither pattern matches the .txt files
        // being compared.
        m_filters->addFilter(ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0));
        m_filters->addFilter(ExcludeRule(ExcludeRuleType::customRule, "*.bak", true, 0));
        m_filters->addFilter(ExcludeRule(ExcludeRuleType::maxSize, "maxSize", true, 100));
        m_filters->saveFilters();
        auto* session = new CompareSession({}, nullptr, m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_right});
        SyncFolderCompareDlg* d = open(session);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed("comparisonSummaryDialog"), 30000);
        QVERIFY(uitest::saveGrab(window, "compare-summary"));
        VERIFY_READABLE(window);
        DialogHost::instance().closeTop();
        d->resultView().handleItemTap(2);
        QVERIFY(uitest::saveGrab(window, "compare"));
        VERIFY_READABLE(window);
        // The reload button's icon stands out 3:1 on the button, and the status
        // text before it ends clear of the buttons.
        auto* reload = d->findChild<QPushButton*>(QStringLiteral("compareReloadButton"));
        QVERIFY(reload && reload->isVisible());
        // Icon and text are centred together: the icon's middle, clear of the text.
        const QSize iconSize = reload->iconSize();
        // The left edge of icon and text taken as one block, with a gap of 4 pixels between them.
        // A button 120 wide with a 16 pixel icon and 50 pixels of text gives (120 - 16 - 4 - 50) /
        // 2 = 25.
        const int contentLeft = (reload->width() - iconSize.width() - 4 -
                                 reload->fontMetrics().horizontalAdvance(reload->text())) / 2;
        // Three pixels are cut off on each side, so a 16 pixel icon is measured on its inner 10 by
        // 10, away from its edges and the text.
        const QRect iconMiddle(contentLeft + 3, reload->height() / 2 - iconSize.height() / 2 + 3,
                               iconSize.width() - 6, iconSize.height() - 6);
        const double icon = uitest::markContrast(window, reload, iconMiddle, 1);
        QVERIFY2(icon >= 3.0, qPrintable(QStringLiteral("reload icon: %1:1").arg(icon, 0, 'f', 2)));
        auto* status = d->findChild<QLabel*>(QStringLiteral("compareTopText"));
        QVERIFY(status);
        auto* stop = d->findChild<QPushButton*>(QStringLiteral("compareStopButton"));
        // The button next to the status text is Stop while it is visible, otherwise Reload.
        const QWidget* next = stop && stop->isVisible() ? static_cast<QWidget*>(stop) : reload;
        // Mapped to window coordinates, since positions of widgets with different parents cannot
        // be compared directly. The label's whole width counts, not just the part its text fills;
        // a label ending at 600 needs the button at 608 or later.
        const int textRight = status->mapTo(window, QPoint(0, 0)).x() + status->width();
        QVERIFY2(next->mapTo(window, QPoint(0, 0)).x() - textRight >= 8,
                 qPrintable(QStringLiteral("text ends at %1, button at %2").arg(textRight).arg(next->mapTo(window, QPoint(0, 0)).x())));
        // Opened on the notifier the comparison used, so it shows the three rules added above.
        FilterSettingsDialog::show(m_filters.get());
        QVERIFY(uitest::saveGrab(window, "compare-filter"));
        VERIFY_READABLE(window);
    }

    void topBarTexts_data() {
        QTest::addColumn<bool>("retrieving");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("excluded");
        QTest::addColumn<QString>("text");
        const AppLocalizations& t = AppLocalizations::current();
        QTest::newRow("running") << true << qint64(3) << qint64(10) << qint64(0) << t.retrievingData() + "... (3 / 10)";
        // With fewer items than expected, the 2 excluded ones are not mentioned.
        QTest::newRow("fewer than expected") << false << qint64(42) << qint64(100) << qint64(2)
                                             << t.dataRetrieved(42, 100);
        // An expected total below the count is not shown as it is: 5 items with 0 expected read as
        // 5 of 5.
        QTest::newRow("all") << false << qint64(5) << qint64(0) << qint64(0) << t.allDataRetrieved(5, 5);
        QTest::newRow("all, filtered") << false << qint64(5) << qint64(5) << qint64(2)
                                       << t.allDataRetrieved(5, 5) + ", 2 " + t.filteredOut();
    }
    void topBarTexts() {
        QFETCH(bool, retrieving);
        QFETCH(qint64, n);
        QFETCH(qint64, expected);
        QFETCH(qint64, excluded);
        QFETCH(QString, text);
        // The text is computed from plain numbers, so these rows need neither a session nor a
        // window. The last argument stays 0 in all of them.
        QCOMPARE(compareTopBarText(retrieving, n, expected, excluded, 0), text);
    }
};

QTEST_MAIN(TestSyncFolderCompareDlg)
#include "tst_sync_folder_compare_dlg.moc"
