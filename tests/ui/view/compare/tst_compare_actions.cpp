// The compare window's copy and delete actions against a real rclone on two
// local trees (reached through a loopback proxy that can hold or refuse
// listings): which rows each action takes, the sides they act on, names that
// turned up in the destination folders since the comparison, the delete
// confirmation, the transfer bar through a batch with a failure and through a
// cancelled one, and closing during a copy.
#include "controller/compare_session.h"
#include "controller/file_operation.h"
#include "controller/name_clash.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/provider/transfer_items_notifier.h"
#include "l10n/app_localizations.h"
#include "support/fake_secret_store.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_compare_ops.h"
#include "support/rclone_server.h"
#include "support/scripted_clash_asker.h"
#include "support/temp_prefs.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

using namespace rctest;

class TestCompareActions : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<RcProxy> m_proxy;
    std::shared_ptr<ScriptedAsker> m_asker;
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
    QString m_mirror; // the folder behind the remote "mirror"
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
    // Added to the trees: twelve folders on both sides, each with a.txt on the
    // left only ("a0" … "a11"), and f0/g/h/x.txt on the left, its folder empty on the right.
    void addFolders() {
        for (int i = 0; i < 12; ++i) {
            QVERIFY(writeFile(m_left + QStringLiteral("/f%1/a.txt").arg(i), QStringLiteral("a%1").arg(i).toUtf8()));
            QVERIFY(QDir().mkpath(m_right + QStringLiteral("/f%1").arg(i)));
        }
        QVERIFY(writeFile(m_left + "/f0/g/h/x.txt", "x"));
        QVERIFY(QDir().mkpath(m_right + "/f0/g/h"));
    }

    SyncFolderCompareDlg* open() {
        auto* session = new CompareSession({}, m_expected.get(), m_filters.get());
        session->setLeft({QStringLiteral("/"), m_left});
        session->setRight({QStringLiteral("/"), m_right});
        session->setExpectedTotalsRequester([](const QString&) {});
        auto* d = new SyncFolderCompareDlg({.deletes = m_deletes.get(),
                                            .transfers = m_transfers.get(),
                                            .listDestination = &nameClash::listDestination,
                                            .clashAsker = m_asker},
                                           session, nullptr, &m_prefs->prefs());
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
    static QString labelTexts(QWidget* w) {
        QStringList texts;
        for (QLabel* l : w->findChildren<QLabel*>())
            texts << l->text();
        return texts.join(u'\n');
    }
    // A folder whose entries cannot be removed, for as long as it lives: read
    // only for a normal user, immutable for root (whom permissions do not stop).
    class FolderLock {
    public:
        explicit FolderLock(const QString& dir) : m_dir(dir) {
            if (::geteuid() == 0)
                m_ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_dir}) == 0;
            else
                m_ok = QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner);
        }
        ~FolderLock() {
            if (::geteuid() == 0)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_dir});
            else
                QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        bool ok() const { return m_ok; }

    private:
        QString m_dir;
        bool m_ok = false;
    };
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
        m_proxy = std::make_unique<RcProxy>(m_server->address());
        QVERIFY(m_proxy->listen());
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_server, true, m_proxy->address()));
        // Another remote the user can pick for a side: an alias of another
        // folder, where the same paths lead to other files.
        m_mirror = m_server->dataDir() + QStringLiteral("/mirror");
        QVERIFY(QDir().mkpath(m_mirror));
        const auto created = m_server->call(
            QStringLiteral("config/create"),
            {{QStringLiteral("name"), QStringLiteral("mirror")}, {QStringLiteral("type"), QStringLiteral("alias")},
             {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("remote"), m_mirror}}}});
        QCOMPARE(created.status, 200);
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
        m_transfers = std::make_unique<TransferItemsNotifier>(m_ops, m_stats.get());
        TransferItemsNotifier::Timings tt;
        tt.pollMs = 50;
        m_transfers->setTimings(tt);
        m_deletes = std::make_unique<CompareDeleteItemNotifier>(m_ops);
        CompareDeleteItemNotifier::Timings dt;
        dt.pollMs = 50;
        m_deletes->setTimings(dt);
        m_asker = std::make_shared<ScriptedAsker>();
        m_proxy->setRule({});
        m_proxy->setHolding(false);
        makeTrees();
    }
    void cleanup() {
        m_proxy->setRule({});
        m_proxy->setHolding(false);
        uitest::closeAllDialogs();
        // The window is gone: wait for queued work to end before the queues go.
        QTRY_VERIFY_WITH_TIMEOUT(m_transfers->state().isFinished() && !m_deletes->state().isLoading, 30000);
        m_deletes.reset();
        m_transfers.reset();
        SettingsController::setInstance(nullptr);
        m_settings.reset();
    }
    void cleanupTestCase() {
        ConnectionController::instance().replaceSelectionForTests({});
        m_proxy.reset();
        m_server.reset();
    }

    void copiesTakeOnlyTheirRowsAndTurnThemEqual() {
        SyncFolderCompareDlg* d = open();
        selectAll(d);
        QVERIFY(d->actionBar().button(FileOperationType::copyToRight)->isEnabled());
        QCoro::waitFor(d->copySelected(true));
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
        QCoro::waitFor(d->copySelected(false));
        QCOMPARE(m_transfers->state().items.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        QCOMPARE(readFile(m_left + "/r.txt"), QByteArray("r"));
        // The copy is the row's left side; its right side is still the original.
        const CompareItemPtr r = d->model().visibleItems().at(positionOf(d, "r.txt"));
        QCOMPARE(r->type, FileComparisonType::equal);
        QVERIFY(r->leftItem);
        QCOMPARE(r->leftItem->Path, m_left + "/r.txt");
        QVERIFY(r->rightItem);
        QCOMPARE(r->rightItem->Path, m_right + "/r.txt");
    }

    // Names written on the right after the comparison, one of them three
    // folders down, are asked about once for the whole copy; the destination
    // folders are listed a level at a time, several at once, and a folder the
    // right side's own listing does not hold (sub) is taken as empty. Kept
    // both: the new copies get numbered names, what turned up stays.
    void copiesAskOnceAboutNamesThatTurnedUpInAnyFolder() {
        // The program's copy call: under the destination item's name (a kept copy's numbered one).
        m_ops.copyFileItems = &FileOperation::copyToDestinationName;
        m_transfers = std::make_unique<TransferItemsNotifier>(m_ops, m_stats.get());
        addFolders();
        SyncFolderCompareDlg* d = open();
        QVERIFY(writeFile(m_right + "/f9/a.txt", "turned up"));
        QVERIFY(writeFile(m_right + "/f0/g/h/x.txt", "turned up too"));
        selectAll(d);
        m_asker->answer = ClashChoice::keepBoth;
        m_proxy->setHolding(true, {QByteArrayLiteral("/operations/list")});
        QCoro::Task<void> copying = d->copySelected(true);
        // The right side's own folder first, then its twelve subfolders, more than one at a time.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->waitingCount(), 1, 30000);
        m_proxy->release();
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->waitingCount() >= 4, 30000);
        m_proxy->setHolding(false);
        QCoro::waitFor(std::move(copying));

        QCOMPARE(m_asker->asked.size(), 1);
        const QStringList clashing = m_asker->asked[0].clashing;
        QCOMPARE(QSet<QString>(clashing.begin(), clashing.end()), (QSet<QString>{"f9/a.txt", "f0/g/h/x.txt"}));
        QCOMPARE(m_asker->asked[0].total, 16); // only, diff, sub/deep, twelve a.txt, x.txt
        QVERIFY(m_asker->failures.isEmpty());
        QCOMPARE(m_transfers->state().items.size(), 16);
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 60000);
        QCOMPARE(readFile(m_right + "/f9/a.txt"), QByteArray("turned up"));
        QCOMPARE(readFile(m_right + "/f9/a (1).txt"), QByteArray("a9"));
        QCOMPARE(readFile(m_right + "/f0/g/h/x.txt"), QByteArray("turned up too"));
        QCOMPARE(readFile(m_right + "/f0/g/h/x (1).txt"), QByteArray("x"));
        QCOMPARE(readFile(m_right + "/f5/a.txt"), QByteArray("a5"));
        QCOMPARE(readFile(m_right + "/sub/deep.txt"), QByteArray("deep"));
        QCOMPARE(readFile(m_right + "/diff.txt"), QByteArray("aaaa")); // a chosen replacement, not asked about
    }

    // One destination folder that cannot be listed refuses the whole copy and
    // says why: nothing is asked, nothing queued, nothing written.
    void aDestinationFolderThatCannotBeListedRefusesTheCopy() {
        addFolders();
        SyncFolderCompareDlg* d = open();
        QVERIFY(writeFile(m_right + "/f9/a.txt", "turned up"));
        const QStringList before = filesBelow(m_right);
        m_proxy->setRule([](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/operations/list" && r.body.value("remote").toString().endsWith("right/f7")) {
                a.status = 500;
                a.body = R"({"error":"listing refused for this test","status":500})";
            }
            return a;
        });
        selectAll(d);
        m_asker->answer = ClashChoice::replace;
        QCoro::waitFor(d->copySelected(true));
        QCOMPARE(m_asker->failures.size(), 1);
        QVERIFY2(m_asker->failures[0].contains(" | ") && m_asker->failures[0].contains("listing refused for this test"),
                 qPrintable(m_asker->failures[0]));
        QVERIFY(m_asker->asked.isEmpty());
        QVERIFY(m_transfers->state().items.isEmpty());
        QCOMPARE(d->transferState(), TransferState::none);
        QVERIFY(d->actionBar().button(FileOperationType::copyToRight)->isEnabled());
        QCOMPARE(filesBelow(m_right), before);
    }

    void copyToRightOfCopyToLeftRowsQueuesNothing() {
        SyncFolderCompareDlg* d = open();
        d->resultView().handleItemTap(positionOf(d, "r.txt"));
        d->setHoveredOperation(FileOperationType::copyToRight);
        QCoro::waitFor(d->copySelected(true));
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
        QCOMPARE(d->statusText(), t.deleteMultipleItems(3) + " (7 B)"); // r, diff, same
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

    // After the comparison the user picks another remote (or another folder)
    // for a side without comparing again: copies and deletes still act on the
    // folders the rows were compared on. "mirror" holds decoys at the same
    // paths; they must stay as they are, and nothing may be written there.
    void actionsUseTheComparedSides_data() {
        QTest::addColumn<QString>("action");   // copyRight, copyLeft, deleteLeft, deleteRight
        QTest::addColumn<bool>("moveLeft");    // which side the user moved
        QTest::addColumn<bool>("toMirror");    // to the remote "mirror" (else to another folder)
        QTest::newRow("copy right, left picks another remote") << "copyRight" << true << true;
        QTest::newRow("copy right, right picks another remote") << "copyRight" << false << true;
        QTest::newRow("copy left, left picks another remote") << "copyLeft" << true << true;
        QTest::newRow("copy left, right picks another remote") << "copyLeft" << false << true;
        QTest::newRow("delete left, left picks another remote") << "deleteLeft" << true << true;
        QTest::newRow("delete right, right picks another remote") << "deleteRight" << false << true;
        QTest::newRow("delete left, left picks another folder") << "deleteLeft" << true << false;
        QTest::newRow("copy right, right picks another folder") << "copyRight" << false << false;
    }
    void actionsUseTheComparedSides() {
        QFETCH(QString, action);
        QFETCH(bool, moveLeft);
        QFETCH(bool, toMirror);
        m_settings->updateConfirmDeleteFilesCompare(false);
        // Decoys where the moved side's paths lead: under "mirror", and in a sibling folder.
        const QString other = m_server->dataDir() + QStringLiteral("/t%1/other").arg(m_tree);
        const QString decoyRoot = toMirror ? m_mirror + (moveLeft ? m_left : m_right) : other;
        for (const char* name : {"only.txt", "diff.txt", "r.txt", "same.txt"})
            QVERIFY(writeFile(decoyRoot + "/" + name, "decoy"));
        const QStringList decoys = filesBelow(m_mirror) + filesBelow(other);
        SyncFolderCompareDlg* d = open();
        QVERIFY(!d->session().isRetrieving());
        const CompareSide moved{toMirror ? QStringLiteral("mirror") : QStringLiteral("/"),
                                toMirror ? (moveLeft ? m_left : m_right) : other};
        if (moveLeft)
            d->session().setLeft(moved);
        else
            d->session().setRight(moved);

        if (action == "copyRight") {
            d->resultView().handleItemTap(positionOf(d, "only.txt"));
            QCoro::waitFor(d->copySelected(true));
            QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
            QCOMPARE(readFile(m_right + "/only.txt"), QByteArray("only"));
            QVERIFY(!d->model().visibleItems().at(positionOf(d, "only.txt"))->isError);
        } else if (action == "copyLeft") {
            d->resultView().handleItemTap(positionOf(d, "r.txt"));
            QCoro::waitFor(d->copySelected(false));
            QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
            QCOMPARE(readFile(m_left + "/r.txt"), QByteArray("r"));
            QVERIFY(!d->model().visibleItems().at(positionOf(d, "r.txt"))->isError);
        } else {
            const bool left = action == "deleteLeft";
            d->resultView().handleItemTap(positionOf(d, "diff.txt"));
            QCoro::waitFor(d->deleteSelected(left));
            QTRY_VERIFY_WITH_TIMEOUT(!exists((left ? m_left : m_right) + "/diff.txt"), 30000);
            QVERIFY(exists((left ? m_right : m_left) + "/diff.txt"));
            // The row keeps its other entry and now copies towards the emptied side.
            QTRY_COMPARE_WITH_TIMEOUT(d->model().visibleItems().at(positionOf(d, "diff.txt"))->type,
                                      left ? FileComparisonType::copyToLeft : FileComparisonType::copyToRight, 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_transfers->state().isFinished() && !m_deletes->state().isLoading, 30000);
        // Nothing was read from, written to or deleted at the moved side.
        QCOMPARE(filesBelow(m_mirror) + filesBelow(other), decoys);
        for (const char* name : {"only.txt", "diff.txt", "r.txt", "same.txt"})
            QCOMPARE(readFile(decoyRoot + "/" + name), QByteArray("decoy"));
        QDir(m_mirror).removeRecursively();
        QVERIFY(QDir().mkpath(m_mirror));
    }

    // A delete that fails leaves its file, and its row says so: the row keeps
    // both entries and its type.
    void aFailedDeleteLeavesItsRow_data() {
        QTest::addColumn<bool>("leftSide");
        QTest::newRow("left") << true;
        QTest::newRow("right") << false;
    }
    void aFailedDeleteLeavesItsRow() {
        QFETCH(bool, leftSide);
        m_settings->updateConfirmDeleteFilesCompare(false);
        SyncFolderCompareDlg* d = open();
        QVERIFY(!d->session().isRetrieving());
        // rclone takes the delete and reports it failed.
        m_ops.deleteFileItems = [this](JobStateLogNotifier*, QList<FileItemPtr>) -> QCoro::Task<qint64> {
            co_return ++m_fakeJob;
        };
        m_ops.jobStatus = [](qint64 id) -> QCoro::Task<API::JobStatusReply> {
            API::JobStatusReply reply;
            reply.status = JobStatus(id, std::nullopt, std::nullopt, true, false, QStringLiteral("permission denied"));
            co_return reply;
        };
        const int rows = d->model().rowCount();
        const CompareItemPtr diff = d->model().visibleItems().at(positionOf(d, "diff.txt"));
        d->resultView().handleItemTap(positionOf(d, "diff.txt"));
        QCoro::waitFor(d->deleteSelected(leftSide));
        // The queue saw it end and the window took it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_deletes->state().isLoading && m_deletes->state().completed.isEmpty() &&
                                     m_deletes->deleteItemList().isEmpty(),
                                 30000);
        QCOMPARE(d->model().rowCount(), rows);
        QCOMPARE(positionOf(d, "diff.txt"), int(d->model().visibleItems().indexOf(diff)));
        QCOMPARE(diff->type, FileComparisonType::notEqual);
        QVERIFY(diff->leftItem && diff->rightItem);
        QCOMPARE(readFile(m_left + "/diff.txt"), QByteArray("aaaa"));
        QCOMPARE(readFile(m_right + "/diff.txt"), QByteArray("bb"));
        QCOMPARE(d->session().summary().different, 1);
    }

    void aRefusedDeleteSaysWhy() {
        m_settings->updateConfirmDeleteFilesCompare(false);
        SyncFolderCompareDlg* d = open();
        // The left folder refuses changes; its sub folder does not.
        const FolderLock locked(m_left);
        QVERIFY(locked.ok());
        selectAll(d);
        QCoro::waitFor(d->deleteSelected(true));
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed("compareDeleteFailedDialog"), 30000);
        QVERIFY(!dialogNamed("compareDeletingDialog"));
        const QString text = labelTexts(dialogNamed("compareDeleteFailedDialog"));
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY2(text.contains(t.deleteFailedItems(3)), qPrintable(text));
        for (const char* name : {"only.txt", "diff.txt", "same.txt"})
            QVERIFY2(text.contains(QStringLiteral("\n%1: ").arg(QLatin1String(name))) &&
                         text.contains(m_left + u'/' + QLatin1String(name)),
                     qPrintable(text));
        // rclone's own reason, once per failed item.
        QCOMPARE(text.count(QStringLiteral("not permitted"), Qt::CaseInsensitive) +
                     text.count(QStringLiteral("permission denied"), Qt::CaseInsensitive),
                 3);
        QVERIFY(!text.contains(QStringLiteral("deep.txt")));
        // The files that could not go stay, and so do their rows.
        QVERIFY(exists(m_left + "/only.txt"));
        QVERIFY(positionOf(d, "only.txt") >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!exists(m_left + "/sub/deep.txt"), 30000);
        QVERIFY(m_window->grab().save(uitest::grabDir() + "/compare-delete-failed.png"));
        VERIFY_READABLE(m_window.get());
        press("compareDeleteFailedDialog", "deleteFailedOk");
        QTRY_VERIFY(!dialogNamed("compareDeleteFailedDialog"));
    }

    void aFailedCopyMarksItsRow() {
        SyncFolderCompareDlg* d = open();
        QVERIFY(QFile::remove(m_left + "/diff.txt")); // its copy will fail
        selectAll(d);
        QCoro::waitFor(d->copySelected(true));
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
        QCoro::waitFor(d->copySelected(true));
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
        QCoro::waitFor(d->copySelected(true));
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

    // The window during a copy batch and after it, light and dark, English and German.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        neverEndingCopies();
        SyncFolderCompareDlg* d = open();
        selectAll(d);
        QCoro::waitFor(d->copySelected(true));
        QCoreApplication::processEvents(); // the transfer bar's layout for its new texts
        QVERIFY(uitest::saveGrab(m_window.get(), "compare-copying"));
        VERIFY_READABLE(m_window.get());
        auto cancel = d->cancelTransfer();
        QTRY_VERIFY(dialogNamed("compareCancelDialog"));
        QVERIFY(uitest::saveGrab(m_window.get(), "compare-cancel"));
        VERIFY_READABLE(m_window.get());
        press("compareCancelDialog", "proceedButton");
        QCoro::waitFor(std::move(cancel));
        QTRY_COMPARE_WITH_TIMEOUT(d->transferState(), TransferState::finish, 30000);
        QVERIFY(uitest::saveGrab(m_window.get(), "compare-copied"));
        VERIFY_READABLE(m_window.get());
    }
};

QTEST_MAIN(TestCompareActions)
#include "tst_compare_actions.moc"
