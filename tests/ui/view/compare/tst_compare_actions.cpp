// The compare window's copy and delete actions against a real rclone on two
// local trees: which rows each action takes, the sides they act on, the delete
// confirmation, the transfer bar through a batch with a failure and through a
// cancelled one, and closing during a copy.
#include "controller/compare_session.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/provider/transfer_items_notifier.h"
#include "l10n/app_localizations.h"
#include "support/fake_secret_store.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_compare_ops.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/ui_test_util.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

using namespace rctest;

class TestCompareActions : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<FilterSettingsNotifier> m_filters;
    std::unique_ptr<CompareRetrievingNotifier> m_expected;
    CompareFileOps m_ops;
    std::unique_ptr<CoreStatsNotifier> m_stats;
    std::unique_ptr<TransferItemsNotifier> m_transfers;
    std::unique_ptr<CompareDeleteItemNotifier> m_deletes;
    QString m_left, m_right;
    int m_tree = 0;
    qint64 m_fakeJob = 100000;

    // left: only.txt, diff.txt (4 bytes), same.txt, sub/deep.txt; right:
    // r.txt, diff.txt (2 bytes), same.txt. A fresh pair of folders each time.
    void makeTrees() {
        ++m_tree;
        m_left = m_server->dataDir() + QStringLiteral("/t%1/left").arg(m_tree);
        m_right = m_server->dataDir() + QStringLiteral("/t%1/right").arg(m_tree);
        QVERIFY(writeFile(m_left + "/only.txt", "only"));
        QVERIFY(writeFile(m_left + "/diff.txt", "aaaa"));
        QVERIFY(writeFile(m_left + "/same.txt", "same"));
        QVERIFY(writeFile(m_left + "/sub/deep.txt", "deep"));
        QVERIFY(writeFile(m_right + "/r.txt", "r"));
        QVERIFY(writeFile(m_right + "/diff.txt", "bb"));
        QVERIFY(writeFile(m_right + "/same.txt", "same"));
    }

    SyncFolderCompareDlg* open() {
        auto* session = new CompareSession({}, m_expected.get(), m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_right});
        session->setExpectedTotalsRequester([](const QString&) {});
        auto* d = new SyncFolderCompareDlg(session, nullptr, &m_prefs->prefs(), m_deletes.get(), m_transfers.get());
        session->setParent(d);
        QSignalSpy finished(session, &CompareSession::finished);
        DialogOptions o;
        o.dismissOnOutsideClick = false;
        DialogHost::instance().show(d, o);
        if (finished.wait(30000))
            closeDialogNamed("comparisonSummaryDialog");
        return d;
    }
    static QWidget* dialogNamed(const QString& name) {
        for (QWidget* w : DialogHost::instance().openDialogs())
            if (w->objectName() == name)
                return w;
        return nullptr;
    }
    static void closeDialogNamed(const QString& name) {
        if (QWidget* w = dialogNamed(name))
            DialogHost::instance().close(w);
    }
    static void press(const QString& dialog, const char* button) {
        QWidget* d = dialogNamed(dialog);
        QVERIFY2(d, qPrintable(dialog));
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(button));
        QVERIFY(b);
        b->click();
    }
    // Copies that start and run until they are cancelled.
    void neverEndingCopies() {
        m_ops.copyFileItems = [this](JobStateLogNotifier*, QList<FileItemPtr>, FileItemPtr) -> QCoro::Task<qint64> {
            co_return ++m_fakeJob;
        };
        m_ops.jobStatus = [](qint64 id) -> QCoro::Task<API::JobStatusReply> {
            API::JobStatusReply reply;
            reply.status = JobStatus(id, std::nullopt, std::nullopt, false, false, QString());
            co_return reply;
        };
        m_ops.cancelJob = [](qint64) -> QCoro::Task<bool> { co_return true; };
    }
    static int positionOf(SyncFolderCompareDlg* d, const QString& name) {
        const QList<CompareItemPtr>& rows = d->model().visibleItems();
        for (int i = 0; i < rows.size(); ++i) {
            const CompactFileItemPtr e = rows.at(i)->leftItem ? rows.at(i)->leftItem : rows.at(i)->rightItem;
            if (!rows.at(i)->isDir && e->Name == name)
                return i;
        }
        return -1;
    }
    static void selectAll(SyncFolderCompareDlg* d) {
        CompareResultView& v = d->resultView();
        v.startDrag(QPoint(10, 0));
        v.updateDrag(QPoint(10, d->model().rowCount() * kCompareRowPitch));
        v.endDrag();
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        selectServer(*m_server, true);
        m_window = uitest::makeDialogWindow(QSize(1400, 900));
        QVERIFY(m_window);
    }
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_secrets = std::make_unique<FakeSecretStore>();
        m_settings = std::make_unique<SettingsController>(m_prefs->prefs(), *m_secrets);
        SettingsController::setInstance(m_settings.get());
        m_filters = std::make_unique<FilterSettingsNotifier>(&m_prefs->prefs());
        m_expected = std::make_unique<CompareRetrievingNotifier>();
        m_ops = rcloneCompareOps();
        m_stats = std::make_unique<CoreStatsNotifier>();
        m_transfers = std::make_unique<TransferItemsNotifier>(m_stats.get(), &m_ops);
        TransferItemsNotifier::Timings tt;
        tt.pollMs = 50;
        m_transfers->setTimings(tt);
        m_deletes = std::make_unique<CompareDeleteItemNotifier>(&m_ops);
        CompareDeleteItemNotifier::Timings dt;
        dt.pollMs = 50;
        m_deletes->setTimings(dt);
        makeTrees();
    }
    void cleanup() {
        uitest::closeAllDialogs();
        // The window is gone: wait for queued work to end before the queues go.
        QTRY_VERIFY_WITH_TIMEOUT(m_transfers->state().isFinished() && !m_deletes->state().isLoading, 30000);
        m_deletes.reset();
        m_transfers.reset();
        SettingsController::setInstance(nullptr);
        m_settings.reset();
    }
    void cleanupTestCase() { m_server.reset(); }

    void copiesTakeOnlyTheirRowsAndTurnThemEqual() {
        SyncFolderCompareDlg* d = open();
        selectAll(d);
        QVERIFY(d->actionBar().button(FileOperationType::copyToRight)->isEnabled());
        d->copySelected(true);
        // only.txt, diff.txt and sub/deep.txt go right; r.txt and same.txt stay.
        QCOMPARE(m_transfers->state().items.size(), 3);
        QCOMPARE(d->transferState(), TransferState::start);
        QVERIFY(!d->actionBar().button(FileOperationType::copyToLeft)->isEnabled());
        QVERIFY(d->transferBar().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        QCOMPARE(d->transferBar().statusText(), QStringLiteral("3/3 ") + AppLocalizations::current().copied() + '.');
        QCOMPARE(readFile(m_right + "/only.txt"), QByteArray("only"));
        QCOMPARE(readFile(m_right + "/diff.txt"), QByteArray("aaaa"));
        QCOMPARE(readFile(m_right + "/sub/deep.txt"), QByteArray("deep"));
        QVERIFY(!exists(m_right + "/sub/sub"));
        const CompareItemPtr only = d->model().visibleItems().at(positionOf(d, "only.txt"));
        QCOMPARE(only->type, FileComparisonType::equal);
        QCOMPARE(only->rightItem->Path, m_right + "/only.txt");
        QVERIFY(d->isReloadHighlighted());
        QVERIFY(d->selectedIndices().isEmpty());
        // The first click leaves the finished phase; then copy left takes r.txt only.
        d->resultView().handleItemTap(positionOf(d, "r.txt"));
        QCOMPARE(d->transferState(), TransferState::none);
        QVERIFY(!d->transferBar().isVisible());
        QVERIFY(m_transfers->state().items.isEmpty());
        d->copySelected(false);
        QCOMPARE(m_transfers->state().items.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        QCOMPARE(readFile(m_left + "/r.txt"), QByteArray("r"));
    }

    void copyToRightOfCopyToLeftRowsQueuesNothing() {
        SyncFolderCompareDlg* d = open();
        d->resultView().handleItemTap(positionOf(d, "r.txt"));
        d->setHoveredOperation(FileOperationType::copyToRight);
        d->copySelected(true);
        QVERIFY(m_transfers->state().items.isEmpty());
        QCOMPARE(d->transferState(), TransferState::none);
        QCOMPARE(d->hoveredOperation(), FileOperationType::none);
    }

    void hoverTextsDescribeTheAction() {
        SyncFolderCompareDlg* d = open();
        selectAll(d);
        const AppLocalizations& t = AppLocalizations::current();
        d->setHoveredOperation(FileOperationType::copyToRight);
        QCOMPARE(d->statusText(), t.copyItemsRight(3) + " (12 B)");
        d->setHoveredOperation(FileOperationType::deleteRightSide);
        QCOMPARE(d->statusText(), t.deleteMultipleItems("3") + " (7 B)"); // r, diff, same
        d->setHoveredOperation(FileOperationType::none);
        QCOMPARE(d->statusText(), t.itemsSelected(d->model().rowCount()));
    }

    void deleteAsksAndStoresTheBoxOnCancel() {
        SyncFolderCompareDlg* d = open();
        d->resultView().handleItemTap(positionOf(d, "only.txt"));
        auto del = d->deleteSelected(true);
        QTRY_VERIFY(dialogNamed("deleteWarningDialog"));
        dialogNamed("deleteWarningDialog")->findChild<QCheckBox*>("deleteWarningDontShow")->setChecked(true);
        QVERIFY(!m_settings->state().confirmDeleteFilesCompare); // stored at once
        press("deleteWarningDialog", "cancelButton");
        QCoro::waitFor(std::move(del));
        QVERIFY(exists(m_left + "/only.txt"));
        QCOMPARE(d->selectedIndices().size(), 1); // the selection stays
        // Now without asking: the file goes and the row with it.
        QCoro::waitFor(d->deleteSelected(true));
        QVERIFY(!dialogNamed("deleteWarningDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(!exists(m_left + "/only.txt"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(positionOf(d, "only.txt"), -1, 30000);
        QVERIFY(d->selectedIndices().isEmpty());
    }

    void deleteActsOnTheComparedSide() {
        m_settings->updateConfirmDeleteFilesCompare(false);
        const QString other = m_server->dataDir() + QStringLiteral("/t%1/other").arg(m_tree);
        QVERIFY(writeFile(other + "/diff.txt", "keep"));
        SyncFolderCompareDlg* d = open();
        // The left side is changed afterwards without Reload.
        d->session().setLeft({QStringLiteral("/"), other});
        d->resultView().handleItemTap(positionOf(d, "diff.txt"));
        QCoro::waitFor(d->deleteSelected(true));
        QTRY_VERIFY_WITH_TIMEOUT(!exists(m_left + "/diff.txt"), 30000);
        QCOMPARE(readFile(other + "/diff.txt"), QByteArray("keep"));
        // The row keeps its right entry and now copies to the left.
        QTRY_COMPARE_WITH_TIMEOUT(d->model().visibleItems().at(positionOf(d, "diff.txt"))->type,
                                  FileComparisonType::copyToLeft, 30000);
    }

    void aFailedCopyMarksItsRow() {
        SyncFolderCompareDlg* d = open();
        QVERIFY(QFile::remove(m_left + "/diff.txt")); // its copy will fail
        selectAll(d);
        d->copySelected(true);
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(d->transferBar().statusText(), QStringLiteral("2/3, 1 ") + t.errors() + '.');
        QVERIFY(d->model().visibleItems().at(positionOf(d, "diff.txt"))->isError);
        QVERIFY(!d->model().visibleItems().at(positionOf(d, "only.txt"))->isError);
        QVERIFY(d->isReloadHighlighted());
    }

    void aCancelledBatchMarksNoRow() {
        // Copies that never end keep the batch open until it is cancelled.
        neverEndingCopies();
        SyncFolderCompareDlg* d = open();
        selectAll(d);
        d->copySelected(true);
        QCOMPARE(d->transferState(), TransferState::start);
        auto cancel = d->cancelTransfer();
        QTRY_VERIFY(dialogNamed("compareCancelDialog"));
        press("compareCancelDialog", "proceedButton");
        QCoro::waitFor(std::move(cancel));
        QVERIFY(d->isTransferCancelled());
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        for (const CompareItemPtr& row : d->model().visibleItems())
            QVERIFY(!row->isError);
        QVERIFY(d->transferBar().statusText().endsWith(AppLocalizations::current().cancel() + '.'));
    }

    void closingDuringACopyWarnsAndCancels() {
        neverEndingCopies();
        QPointer<SyncFolderCompareDlg> d = open();
        selectAll(d);
        d->copySelected(true);
        auto close = d->requestClose();
        QTRY_VERIFY(dialogNamed("compareCloseDialog"));
        press("compareCloseDialog", "cancelButton");
        QCoro::waitFor(std::move(close));
        QVERIFY(d); // still open, still copying
        close = d->requestClose();
        QTRY_VERIFY(dialogNamed("compareCloseDialog"));
        press("compareCloseDialog", "proceedButton");
        QCoro::waitFor(std::move(close));
        QTRY_VERIFY(!d);
        QTRY_VERIFY_WITH_TIMEOUT(m_transfers->state().isFinished(), 30000);
    }

    // The window during a copy batch and after it, light and dark.
    void grabs_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void grabs() {
        QFETCH(bool, dark);
        uitest::useTheme(dark);
        neverEndingCopies();
        SyncFolderCompareDlg* d = open();
        selectAll(d);
        d->copySelected(true);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QCoreApplication::processEvents(); // the transfer bar's layout for its new texts
        QVERIFY(m_window->grab().save(uitest::grabDir() + "/compare-copying-" + tag + ".png"));
        auto cancel = d->cancelTransfer();
        QTRY_VERIFY(dialogNamed("compareCancelDialog"));
        press("compareCancelDialog", "proceedButton");
        QCoro::waitFor(std::move(cancel));
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        QVERIFY(m_window->grab().save(uitest::grabDir() + "/compare-copied-" + tag + ".png"));
        uitest::useTheme(false);
    }
};

QTEST_MAIN(TestCompareActions)
#include "tst_compare_actions.moc"
