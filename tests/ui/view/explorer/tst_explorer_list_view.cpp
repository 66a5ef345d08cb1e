#include "controller/file_listing.h"
#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "controller/connection_controller.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_list_behaviour.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace rctest;

namespace {
QStringList names(const QList<FileItemPtr>& rows) {
    QStringList out;
    for (const FileItemPtr& r : rows)
        out << r->Name;
    return out;
}

FileItemPtr folderItem(const QString& remote, const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Remote = remote;
    f->Path = path;
    f->Name = path.section('/', -1);
    return f;
}

// One "operations/list" entry as rclone writes it.
QByteArray entry(const QString& name, bool dir, qint64 size, const QString& mime = QStringLiteral("text/plain")) {
    return QStringLiteral(R"({"Path":"%1","Name":"%1","Size":%2,"MimeType":"%3","ModTime":"2024-05-01T12:03:07.123456789Z","IsDir":%4})")
        .arg(name)
        .arg(size)
        .arg(mime, dir ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}
} // namespace

class TestExplorerListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        RcloneServer::Options o;
        o.configText = QStringLiteral("[files]\ntype = alias\nremote = %1\n"
                                      );
        // The alias targets are known once the server has its data folder.
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
        o.configText = o.configText.arg(m_data);
        m_aliased = std::make_unique<RcloneServer>(o);
        QVERIFY2(m_aliased->start(), qPrintable(m_aliased->lastError()));
        QVERIFY(writeFile(m_data + "/fx/A.txt", "AAA"));
        QVERIFY(writeFile(m_data + "/fx/a.txt", "a"));
        QVERIFY(writeFile(m_data + "/fx/B/inner.txt", "i"));
        QVERIFY(writeFile(m_data + "/fx/a/b/deep.txt", "d"));
        // Failed attempts are retried without real waits.
        FileListingService::setWaiter([](qint64) -> QCoro::Task<void> { co_return; });
    }
    void cleanupTestCase() {
        FileListingService::resetTiming();
        m_aliased.reset();
        m_server.reset();
    }
    void init() {
        selectServer(*m_server);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 700);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
        isCtrlKeyDown = false;
        isShiftKeyDown = false;
        Global::logger().clear();
    }
    void cleanup() {
        m_list.reset();
        m_window.reset();
        DialogHost::instance().clearAnswers();
    }

    void navigationRowAtEachDepth_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("navName");
        QTest::addColumn<QString>("navPath");
        QTest::newRow("root") << "" << "." << "";
        QTest::newRow("a") << "fx/a" << ".." << "fx";
        QTest::newRow("a/b") << "fx/a/b" << ".." << "fx/a";
    }
    void navigationRowAtEachDepth() {
        QFETCH(QString, path);
        QFETCH(QString, navName);
        QFETCH(QString, navPath);
        selectServer(*m_aliased);
        open(folderItem("files", path));
        const FileItemPtr nav = m_list->children().first();
        QCOMPARE(nav->Name, navName);
        QCOMPARE(nav->Path, navPath);
        QCOMPARE(nav->Remote, std::optional<QString>(QStringLiteral("files")));
        QCOMPARE(m_list->model()->rowCount(), m_list->children().size());
    }

    // The counts under a list too narrow for them on one line (German beside
    // the tree) stay on one line, without the size's label; the full text is
    // their tooltip. A wide list shows them in full.
    void theSummaryStaysOnOneLine_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }
    void theSummaryStaysOnOneLine() {
        QFETCH(QString, language);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        open(fx());
        auto* label = m_list->findChild<QLabel*>(QStringLiteral("explorerListSummary"));
        QVERIFY(label);
        QTRY_COMPARE(label->text(), m_list->summaryText());
        // Too narrow for the full counts, wide enough for the short ones.
        const int full = label->fontMetrics().horizontalAdvance(m_list->summaryText());
        const int compact = label->fontMetrics().horizontalAdvance(m_list->compactSummaryText());
        QVERIFY(compact < full - 20);
        m_list->resize(full + 20 - 10, 600);
        QTRY_COMPARE(label->text(), m_list->compactSummaryText());
        QCOMPARE(label->toolTip(), m_list->summaryText());
        // On one line: the label is as wide as its text.
        QTRY_VERIFY2(label->width() >= compact, qPrintable(QStringLiteral("%1 of %2 px").arg(label->width()).arg(compact)));
        m_list->resize(1000, 600);
        QTRY_COMPARE(label->text(), m_list->summaryText());
    }

    void defaultOrderThenColumnOrders() {
        open(fx());
        QCOMPARE(names(m_list->children()), QStringList({"..", "B", "a", "A.txt", "a.txt"}));
        QCOMPARE(m_list->summaryText(), QStringLiteral(u"2 files, 2 folders, Total file size: 4\u00a0B"));
        QCOMPARE(ExplorerListModel::typeText(*m_list->children().at(1)), QStringLiteral("Folder"));
        QCOMPARE(ExplorerListModel::typeText(*m_list->children().at(0)), QString());
        QCOMPARE(ExplorerListModel::sizeText(*m_list->children().at(1)), QString());
        QCOMPARE(ExplorerListModel::sizeText(*m_list->children().at(3)), QStringLiteral("3 B"));
        // A header click lists the folder again in that column's order.
        // (A listing may end within the click that asks for it: count loads, not wait for the next.)
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        clickHeader(ExplorerListModel::nameColumn);
        QTRY_COMPARE(loads.count(), 1);
        QCOMPARE(names(m_list->children()), QStringList({"..", "A.txt", "B", "a", "a.txt"}));
        QCOMPARE(m_list->table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        clickHeader(ExplorerListModel::typeColumn);
        QTRY_COMPARE(loads.count(), 2);
        clickHeader(ExplorerListModel::typeColumn);
        QTRY_COMPARE(loads.count(), 3);
        QCOMPARE(m_list->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(names(m_list->children()).mid(0, 3), QStringList({"..", "B", "a"}));
    }

    void shiftBeforeAnyPlainTapSelectsNothing() {
        open(fx());
        isShiftKeyDown = true;
        tapRow(4);
        QVERIFY(m_list->selectedItems().isEmpty());
        QVERIFY(!m_list->lastTappedIndex());
        isShiftKeyDown = false;
        tapRow(2);
        QCOMPARE(m_list->lastTappedIndex(), std::optional<int>(2));
        isShiftKeyDown = true;
        tapRow(4);
        QCOMPARE(names(m_list->selectedItems()), QStringList({"a", "A.txt", "a.txt"}));
        QCOMPARE(m_list->lastTappedIndex(), std::optional<int>(2));
        // Ctrl wins over Shift and toggles.
        isCtrlKeyDown = true;
        tapRow(3);
        QCOMPARE(names(m_list->selectedItems()), QStringList({"a", "a.txt"}));
        isCtrlKeyDown = false;
        isShiftKeyDown = false;
        // A plain tap on a folder selects it and does not open it.
        tapRow(1);
        QCOMPARE(names(m_list->selectedItems()), QStringList({"B"}));
        QCOMPARE(m_list->currentFolder()->Path, m_data.mid(1) + "/fx");
    }

    void selectAllStates() {
        open(fx());
        ExplorerListTable* t = m_list->table();
        QCOMPARE(m_list->selectAllState(), Qt::Unchecked);
        clickCheckBox(3);
        QCOMPARE(m_list->selectAllState(), Qt::PartiallyChecked);
        QCOMPARE(t->model()->index(3, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(t->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        QVERIFY(!m_list->lastTappedIndex());
        // A partly ticked box empties the selection; an empty one selects every row but "..".
        clickCheckBox(0);
        QVERIFY(m_list->selectedItems().isEmpty());
        clickCheckBox(0);
        QCOMPARE(names(m_list->selectedItems()), QStringList({"B", "a", "A.txt", "a.txt"}));
        QCOMPARE(m_list->selectAllState(), Qt::Checked);
        QVERIFY(logMentions(QStringLiteral("onChanged: true")));
        clickCheckBox(0);
        QVERIFY(m_list->selectedItems().isEmpty());
        QCOMPARE(m_list->selectAllState(), Qt::Unchecked);
    }

    // The selection shown is the selection acted on: after a header click the
    // selected names are matched to the new rows, and a vanished one drops out.
    void selectionFollowsTheRowsOfASortAndDropsVanishedItems() {
        QVERIFY(writeFile(m_data + "/sel/one.txt", "1"));
        QVERIFY(writeFile(m_data + "/sel/two.txt", "22"));
        QVERIFY(writeFile(m_data + "/sel/three.txt", "333"));
        QList<FileItemPtr> deleted;
        ExplorerCommands cb;
        cb.onDelete = [&deleted](QList<FileItemPtr> items) { deleted = items; };
        open(folderItem("/", m_data.mid(1) + "/sel"), cb);
        tapRow(rowNamed("one.txt"));
        isCtrlKeyDown = true;
        tapRow(rowNamed("two.txt"));
        isCtrlKeyDown = false;
        QVERIFY(QFile::remove(m_data + "/sel/two.txt"));
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        clickHeader(ExplorerListModel::sizeColumn);
        QTRY_VERIFY(!loads.isEmpty());
        QCOMPARE(names(m_list->selectedItems()), QStringList({"one.txt"}));
        // The kept item is the new row, marked in the table.
        const int row = rowNamed("one.txt");
        QCOMPARE(m_list->selectedItems().first(), m_list->children().at(row));
        QVERIFY(m_list->model()->index(row, 0).data(ExplorerListModel::SelectedRole).toBool());
        m_list->commands().onDelete(m_list->selectedItems());
        QCOMPARE(names(deleted), QStringList({"one.txt"}));
    }

    void aFailedListingKeepsTheRowsAndSaysWhy() {
        RcloneServer doomed;
        QVERIFY(doomed.start());
        QVERIFY(writeFile(doomed.dataDir() + "/k/kept.txt", "k"));
        selectServer(doomed);
        open(folderItem("/", doomed.dataDir().mid(1) + "/k"));
        QCOMPARE(names(m_list->children()), QStringList({"..", "kept.txt"}));
        doomed.stop();
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        m_list->reloadRequired(m_list->currentFolder()->Path);
        // The rows stay shown while the folder is listed again, until the
        // listing fails; a server already known to be gone fails it at once.
        if (loads.isEmpty()) {
            QCOMPARE(m_list->page(), ExplorerListView::Page::table);
            QVERIFY(loads.wait(30000));
        }
        QCOMPARE(m_list->page(), ExplorerListView::Page::table);
        QCOMPARE(names(m_list->children()), QStringList({"..", "kept.txt"}));
        QCOMPARE(m_list->summaryText(), QStringLiteral(u"1 file, No folders, Total file size: 1\u00a0B"));
        QVERIFY(SnackBar::current());
        QVERIFY2(SnackBar::current()->text().startsWith(QStringLiteral("Failed to load data: ")),
                 qPrintable(SnackBar::current()->text()));
        QVERIFY(SnackBar::current()->text().size() > 21);
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        QCOMPARE(SnackBar::current()->durationMs(), 5000);
    }

    // A re-listing of the shown folder keeps its rows; a rename's wait for its
    // job (setLoading) shows "Loading..." even right after such a re-listing,
    // until the listing that follows it ends.
    void setLoadingShowsLoadingAfterARelisting() {
        open(fx());
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        m_list->reloadRequired(m_list->currentFolder()->Path);
        QCOMPARE(m_list->page(), ExplorerListView::Page::table);
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, 20000);
        QCOMPARE(m_list->page(), ExplorerListView::Page::table);

        m_list->setLoading();
        QCOMPARE(m_list->page(), ExplorerListView::Page::loading);
        QCoreApplication::processEvents();
        QCOMPARE(m_list->page(), ExplorerListView::Page::loading);
        QCOMPARE(loads.size(), 1);
        // The job's end lists the folder again: its rows come back.
        m_list->reloadRequired(m_list->currentFolder()->Path);
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, 20000);
        QCOMPARE(m_list->page(), ExplorerListView::Page::table);
        QVERIFY(rowNamed(QStringLiteral("A.txt")) > 0);
    }

    void aFirstFailedListingShowsNoFilesFound() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({500, R"({"error":"boom"})"});
        selectAddress(stub.address());
        m_list = std::make_unique<ExplorerListView>(QList<RemoteItemPtr>{}, folderItem("x", ""), 0, 0,
                                                    ExplorerCommands{}, ExplorerListBehaviour{}, nullptr,
                                                    m_window.get());
        QTRY_VERIFY_WITH_TIMEOUT(!m_list->isLoading(), 20000);
        QCOMPARE(m_list->page(), ExplorerListView::Page::empty);
        QCOMPARE(m_list->findChild<QLabel*>("noFilesFound")->text(), QStringLiteral("No files found"));
        QCOMPARE(stub.received().size(), 3);
    }

    void negativeSizeAndDuplicatesFromAFakeListing() {
        HttpStub stub;
        QVERIFY(stub.listen());
        const QByteArray list = "{\"list\":[" + entry("odd.bin", false, -1) + "," + entry("x", false, 4) + ","
                                + entry("x", true, -1, "inode/directory") + "," + entry("y.txt", false, 6) + ","
                                + entry("x", false, 9) + "]}";
        stub.setResponse({200, list});
        selectAddress(stub.address());
        open(folderItem("gd", "some/where"));
        const int odd = rowNamed("odd.bin");
        QCOMPARE(ExplorerListModel::sizeText(*m_list->children().at(odd)), QString());
        QCOMPARE(m_list->totalSize(), qint64(-1 + 4 + 6 + 9));
        QCOMPARE(m_list->numFiles(), 4);
        QCOMPARE(m_list->numFolders(), 1);
        QCOMPARE(names(m_list->duplicateNames()), QStringList({"x"}));
        QVERIFY(!m_list->duplicateNames().first()->IsDir);  // the first one listed
        auto* button = m_list->findChild<QWidget*>("duplicateNamesButton");
        QVERIFY(button->isVisible());
        // The date column: RFC 3339 with nanoseconds, shown in local time.
        const QString expected = QDateTime(QDate(2024, 5, 1), QTime(12, 3, 7), Qt::UTC)
                                     .toLocalTime()
                                     .toString(QStringLiteral("MM/dd/yyyy HH:mm"));
        QCOMPARE(ExplorerListModel::dateText(*m_list->children().at(odd)), expected);
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* dialog = DialogHost::instance().topDialog();
        QVERIFY(dialog && dialog->objectName() == QStringLiteral("duplicateNamesDialog"));
        QCOMPARE(dialog->findChild<QLabel*>("duplicateNamesList")->text(), QStringLiteral("x"));
        QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("gd: Duplicate names found"));
        QTest::mouseClick(dialog->findChild<QWidget*>("cancelButton"), Qt::LeftButton);
        QVERIFY(!DialogHost::instance().topDialog());
    }

    void dedupeRunsWithTheServersConfigurationFile() {
        // Only the server's own file knows "files": the child
        // rclone of the dedupe finds them only when told the file.
        selectServer(*m_aliased, true);
        Preferences::instance().setString(QStringLiteral("vemto.rcloneConfigLocation"), m_aliased->configPath());
        open(folderItem("files", "fx"));
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        DialogHost::instance().setNextAnswer(true);
        m_list->showDuplicateNameDialog();
        QVERIFY(loads.wait(30000));
        QVERIFY(SnackBar::current());
        QCOMPARE(SnackBar::current()->text(), QStringLiteral("Rename duplicates action executed"));
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::repaired);
        QVERIFY(logMentions(QStringLiteral(">>> API: core/command: path=files:fx")));

        Preferences::instance().remove(QStringLiteral("vemto.rcloneConfigLocation"));

        // An external server names no configuration file: no command is sent
        // (it could rename in another configuration's remote of that name),
        // and the list says why rather than report a repair.
        selectServer(*m_aliased);
        Global::logger().clear();
        DialogHost::instance().setNextAnswer(true);
        m_list->showDuplicateNameDialog();
        QVERIFY(loads.wait(30000));
        QCOMPARE(SnackBar::current()->text(), AppLocalizations::current().renameDuplicatesNotRun(
                                                  AppLocalizations::current().serverConfigUnknown()));
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        QVERIFY(logMentions(QStringLiteral("dedupeWithCoreCommand - Error: not run")));
    }

    void openingFoldersAndTheNavigationRow() {
        QList<FileItemPtr> opened;
        QList<FileItemPtr> downloaded;
        ExplorerCommands commands;
        commands.onDownload = [&downloaded](QList<FileItemPtr> items) { downloaded = items; };
        open(folderItem("/", m_data.mid(1) + "/fx/a/b"), commands, [&opened](FileItemPtr f) { opened << f; });
        // A single tap on ".." opens the parent, named after it.
        tapRow(0);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first()->Path, m_data.mid(1) + "/fx/a");
        QCOMPARE(opened.first()->Name, QStringLiteral("a"));
        // The tab view hands the folder back: the list follows, in a record of its own.
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        m_list->setFolder(opened.first());
        QTRY_VERIFY(!loads.isEmpty());
        QCOMPARE(m_list->currentFolder()->Path, opened.first()->Path);
        QVERIFY(m_list->currentFolder() != opened.first());
        QCOMPARE(m_list->children().first()->Name, QStringLiteral(".."));
        QCOMPARE(names(m_list->children()), QStringList({"..", "b"}));
        // A double tap on a file downloads it through the tab's command.
        QVERIFY(downloaded.isEmpty());
        loads.clear();
        m_list->setFolder(folderItem("/", m_data.mid(1) + "/fx/a/b"));
        QTRY_VERIFY(!loads.isEmpty());
        doubleClickRow(rowNamed("deep.txt"));
        QCOMPARE(names(downloaded), QStringList({"deep.txt"}));
    }

    // Two local drive roots: same (empty) path, other remote — a new listing.
    void anotherRemoteWithTheSamePathReloads() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{\"list\":[" + entry("f.txt", false, 1) + "]}"});
        selectAddress(stub.address());
        open(folderItem("C:/", ""));
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        m_list->setFolder(folderItem("C:/", ""));
        QVERIFY(!loads.wait(300));
        m_list->setFolder(folderItem("D:/", ""));
        QVERIFY(loads.wait(20000));
        QCOMPARE(stub.received().size(), 2);
        QVERIFY(stub.received().last().body.contains("\"fs\":\"D:/\""));
    }

    void theNewerOfTwoOverlappingLoadsDecides() {
        auto stub = std::make_unique<HttpStub>();
        QVERIFY(stub->listen());
        int calls = 0;
        stub->setResponder([&calls](const HttpStub::Received&) {
            ++calls;
            // The second request (the older reload) stays unanswered.
            if (calls == 2)
                return HttpStub::Response{200, {}, true};
            return HttpStub::Response{200, "{\"list\":[" + entry("new.txt", false, 1) + "]}"};
        });
        selectAddress(stub->address());
        open(folderItem("gd", ""));
        m_list->loadListChildren();
        QTRY_COMPARE(calls, 2);
        QSignalSpy loads(m_list.get(), &ExplorerListView::loadFinished);
        m_list->loadListChildren();
        QVERIFY(loads.wait(20000));
        QCOMPARE(names(m_list->children()), QStringList({".", "new.txt"}));
        QVERIFY(!m_list->isLoading());
        // The older load was cancelled when the newer one began: it changes
        // nothing and says nothing.
        QTRY_VERIFY_WITH_TIMEOUT(logMentions(QStringLiteral("fetchChildFileItems - Listing cancelled")), 20000);
        stub.reset();
        QTest::qWait(100);
        QCOMPARE(loads.size(), 1);
        QCOMPARE(names(m_list->children()), QStringList({".", "new.txt"}));
        QVERIFY(!SnackBar::current());
    }

    void aLoadEndingAfterTheViewIsGoneChangesNothing() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{\"list\":[]}"});
        selectAddress(stub.address());
        m_list = std::make_unique<ExplorerListView>(QList<RemoteItemPtr>{}, folderItem("gd", ""), 0, 0,
                                                    ExplorerCommands{}, ExplorerListBehaviour{}, nullptr,
                                                    m_window.get());
        m_list.reset();
        QTRY_COMPARE(stub.received().size(), 1);
        QTest::qWait(50);
    }

    void rightClicksOpenTheRightMenus() {
        QList<QPair<QString, bool>> menus;  // (row name or "", was a row)
        ExplorerListBehaviour behaviour;
        behaviour.showPopupMenu = [&menus](ExplorerListView*, QPoint, FileItemPtr row) {
            menus.append({row ? row->Name : QString(), bool(row)});
        };
        open(fx(), {}, {}, behaviour);
        // On a row: the row menu at once; the empty-area timer is cancelled.
        rightClickRow(rowNamed("A.txt"));
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first().first, QStringLiteral("A.txt"));
        QVERIFY(!m_list->isRightClickTimerActive());
        // On "..": no menu at all.
        rightClickRow(0);
        QTest::qWait(500);
        QCOMPARE(menus.size(), 1);
        // Below the rows: the empty-area menu after 400 ms.
        QWidget* vp = m_list->table()->viewport();
        QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(200, vp->height() - 5));
        QVERIFY(m_list->isRightClickTimerActive());
        QTRY_COMPARE(menus.size(), 2);
        QVERIFY(!menus.last().second);
    }

    void frameColoursFollowDragsAndAWaitingCopy() {
        open(fx());
        QCOMPARE(m_list->frameColor(), QColor(Qt::transparent));
        m_list->setDragState(true, true);
        QCOMPARE(m_list->frameColor(), QColor(0x4C, 0xAF, 0x50));
        m_list->setDragState(true, false);
        QCOMPARE(m_list->frameColor(), QColor(0xF4, 0x43, 0x36));
        m_list->setDragState(false, false);
        QWidget* frame = m_list->findChild<QWidget*>("explorerListFrame");
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(frame, &leave);
        copyCutPasteStateProvider().setCopyWaiting();
        QCOMPARE(m_list->frameColor(), QColor(Qt::transparent));  // not hovered
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(frame, &enter);
        QVERIFY(m_list->isHovered());
        QCOMPARE(m_list->frameColor(), QColor(0x4C, 0xAF, 0x50));
        copyCutPasteStateProvider().resetState();
        QCOMPARE(m_list->frameColor(), QColor(Qt::transparent));
    }

    void keyFlagsAskTheClipboardCheckAfterTheFrame() {
        QList<CopyCutPasteState> checks;
        ExplorerListBehaviour behaviour;
        // Like the explorer's own check, which ends the key's state once it
        // acts: a redraw of the list meanwhile (a busy machine lets one come)
        // would otherwise ask again for the same key.
        behaviour.clipboardCheck = [&checks](ExplorerListView*, CopyCutPasteState f) {
            checks << f;
            copyCutPasteStateProvider().resetState();
        };
        open(fx(), {}, {}, behaviour);
        copyCutPasteStateProvider().setCopyPressed();
        QVERIFY(checks.isEmpty());  // not during the change itself
        QTRY_COMPARE(checks.size(), 1);
        QVERIFY(checks.first().isCopyPressed);
        copyCutPasteStateProvider().resetState();
        QTest::qWait(20);
        QCOMPARE(checks.size(), 1);
    }

    void headersFollowTheLanguage() {
        open(fx());
        QAbstractItemModelTester tester(m_list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m_list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Date Modified"));
        // At 1000 px every column shows; Name takes the room the others leave,
        // so the columns fill the list without sideways scrolling.
        QHeaderView* header = m_list->table()->horizontalHeader();
        QTRY_COMPARE(header->length(), header->viewport()->width());
        for (int c = 1; c < ExplorerListModel::kColumnCount; ++c) {
            QVERIFY(!header->isSectionHidden(c));
            QVERIFY(header->sectionSize(0) > header->sectionSize(c));
            QVERIFY(header->sectionSize(c) >= m_list->table()->columnMinimumWidth(c));
        }
        QVERIFY(!m_list->table()->horizontalScrollBar()->isVisible());
    }

    // Jobs that end one after another in the folder on screen: the list is
    // listed again at most once at a time and once per second, each listing
    // serving every job that ended before it began, while the rows stay on
    // screen and the selection, the keyboard's row and the place scrolled to
    // stay as they were.
    void reloadsForJobsComeTogetherAndKeepThePlace() {
        const QString folder = m_data + "/jobs";
        for (int i = 0; i < 300; ++i)
            QVERIFY(writeFile(folder + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(*m_server, false, proxy.address().chopped(1)));
        const QString path = folder.mid(1);
        const auto listings = [&proxy, &path] {
            int n = 0;
            for (const RcProxy::Request& r : proxy.received())
                n += r.path == "/operations/list" && r.body.value("remote").toString() == path;
            return n;
        };
        open(folderItem("/", path));
        QCOMPARE(listings(), 1);
        QList<ExplorerListView::Page> pages;
        connect(m_list.get(), &ExplorerListView::stateChanged, this, [&] { pages << m_list->page(); });

        // Two items selected, the keys on a third, the list scrolled to its end, away from the keys.
        tapRow(rowNamed("f002.txt"));
        isCtrlKeyDown = true;
        tapRow(rowNamed("f005.txt"));
        isCtrlKeyDown = false;
        QCOMPARE(names(m_list->selectedItems()), QStringList({"f002.txt", "f005.txt"}));
        ExplorerListTable* table = m_list->table();
        table->setCurrentIndex(m_list->model()->index(rowNamed("f008.txt"), ExplorerListModel::nameColumn));
        QScrollBar* bar = table->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        QVERIFY(table->rowAt(0) > rowNamed("f008.txt"));

        // Twenty jobs end at once: one listing serves them.
        proxy.setHolding(true, {"/operations/list"});
        for (int i = 0; i < 20; ++i)
            m_list->reloadAfterJob();
        QTRY_COMPARE(proxy.waitingCount(), 1);
        QCOMPARE(listings(), 2);
        // Twenty more end while it is under way, after rclone listed the
        // folder for it: one listing more serves them, made after it.
        QVERIFY(writeFile(folder + "/new.txt", "n"));
        for (int i = 0; i < 20; ++i)
            m_list->reloadAfterJob();
        QCOMPARE(listings(), 2);
        proxy.setHolding(false);
        QTRY_VERIFY(rowNamed("new.txt") >= 0);
        QCOMPARE(listings(), 3);
        QVERIFY(!m_list->isLoading());

        // The rows never left the screen; the place is kept.
        QVERIFY(!pages.contains(ExplorerListView::Page::loading));
        QCOMPARE(m_list->page(), ExplorerListView::Page::table);
        QCOMPARE(names(m_list->selectedItems()), QStringList({"f002.txt", "f005.txt"}));
        QCOMPARE(m_list->selectedItems().first(), m_list->children().at(rowNamed("f002.txt")));
        QCOMPARE(table->currentIndex().row(), rowNamed("f008.txt"));
        QCOMPARE(bar->value(), scrolled);
    }

    // A job that ends in the folder on screen has it listed once more, and
    // that is all: when that listing is done nothing is left waiting, and the
    // folder is not listed again while no other job ends.
    void aFinishedJobListsTheFolderOnceAndNoMore() {
        const QString folder = m_data + "/onejob";
        QVERIFY(writeFile(folder + "/before.txt", "b"));
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(*m_server, false, proxy.address().chopped(1)));
        const QString path = folder.mid(1);
        const auto listings = [&proxy, &path] {
            int n = 0;
            for (const RcProxy::Request& r : proxy.received())
                n += r.path == "/operations/list" && r.body.value("remote").toString() == path;
            return n;
        };
        open(folderItem("/", path));
        QCOMPARE(listings(), 1);
        QVERIFY(!m_list->isJobReloadPending());
        QSignalSpy finished(m_list.get(), &ExplorerListView::loadFinished);
        bool pendingAtTheEnd = true;
        connect(m_list.get(), &ExplorerListView::loadFinished, this,
                [&] { pendingAtTheEnd = m_list->isJobReloadPending(); });

        // The job wrote a file and ended.
        QVERIFY(writeFile(folder + "/after.txt", "a"));
        QElapsedTimer reload;
        reload.start();
        m_list->reloadAfterJob();
        QVERIFY(m_list->isJobReloadPending());
        QTRY_COMPARE(finished.count(), 1);
        const qint64 reloadMs = reload.elapsed(); // at least the listing's own time
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QVERIFY(rowNamed("after.txt") >= 0);
        QCOMPARE(listings(), 2);
        // The listing served the job: nothing waits when it ends.
        QVERIFY(!pendingAtTheEnd);
        QVERIFY(!m_list->isJobReloadPending());

        // Past the time another reload for jobs would be due (the spacing, or
        // twice the listing's time, from the listing's start), an unrelated
        // listing through the same proxy marks the moment: the folder on
        // screen was not listed again before it. (This waits a bounded time
        // only to show that nothing more happens.)
        const qint64 due = std::max<qint64>(ExplorerListView::kJobReloadSpacingMs, 2 * reloadMs) + 500;
        QTRY_VERIFY_WITH_TIMEOUT(sinceEnd.elapsed() > due, int(due) + 60000);
        const FileListing other = QCoro::waitFor(fetchChildFileItemsResult(fx(), false));
        QVERIFY(other.ok());
        QCOMPARE(listings(), 2);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_list->isJobReloadPending());
    }

    // The user goes from folder to folder while none of them answers: each
    // listing left behind is cancelled, so the folder chosen last is listed
    // at once rather than queued behind the ones nobody will see.
    void aListingLeftBehindIsCancelled() {
        HttpStub stub;
        QVERIFY(stub.listen());
        const QByteArray quick = "{\"list\":[" + entry("q.txt", false, 1) + "]}";
        stub.setResponder([quick](const HttpStub::Received& r) {
            HttpStub::Response answer;
            if (r.body.contains("\"remote\":\"quick\""))
                answer.body = quick;
            else
                answer.silent = true;
            return answer;
        });
        selectAddress(stub.address());
        m_list = std::make_unique<ExplorerListView>(QList<RemoteItemPtr>{}, folderItem("r", "slow0"), 0, 0,
                                                    ExplorerCommands{}, ExplorerListBehaviour{}, nullptr,
                                                    m_window.get());
        m_list->show();
        // More folders than the connections a server gets at once.
        for (int i = 1; i < 10; ++i) {
            QTRY_COMPARE(stub.received().size(), i);
            m_list->setFolder(folderItem("r", QStringLiteral("slow%1").arg(i)));
        }
        QTRY_COMPARE(stub.received().size(), 10);
        m_list->setFolder(folderItem("r", "quick"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_list->isLoading(), 20000);
        QCOMPARE(names(m_list->children()), QStringList({"..", "q.txt"}));
    }

private:
    FileItemPtr fx() { return folderItem("/", m_data.mid(1) + "/fx"); }

    void open(FileItemPtr folder, ExplorerCommands cb = {}, std::function<void(FileItemPtr)> onOpen = {},
              ExplorerListBehaviour behaviour = {}) {
        m_list = std::make_unique<ExplorerListView>(QList<RemoteItemPtr>{}, folder, 0, 0, std::move(cb),
                                                    std::move(behaviour), std::move(onOpen), m_window.get());
        m_list->resize(1000, 600);
        m_list->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_list->isLoading(), 20000);
        QCOMPARE(m_list->page(), ExplorerListView::Page::table);
    }

    int rowNamed(const QString& name) const {
        const auto& rows = m_list->children();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->Name == name)
                return i;
        return -1;
    }

    QPoint nameText(int row) const {
        const QRect label = m_list->table()->nameLabelRect(row);
        return QPoint(label.right() - 4, label.center().y());
    }
    void tapRow(int row) { QTest::mouseClick(m_list->table()->viewport(), Qt::LeftButton, {}, nameText(row)); }
    // As the system delivers a double click: press, release, double click, release.
    void doubleClickRow(int row) {
        QWidget* vp = m_list->table()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, nameText(row));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, nameText(row));
        QTest::mouseDClick(vp, Qt::LeftButton, {}, nameText(row));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, nameText(row));
    }
    void rightClickRow(int row) { QTest::mouseClick(m_list->table()->viewport(), Qt::RightButton, {}, nameText(row)); }
    void clickCheckBox(int row) {
        QTest::mouseClick(m_list->table()->viewport(), Qt::LeftButton, {},
                          m_list->table()->checkBoxRect(row).center());
    }
    void clickHeader(int column) {
        QHeaderView* h = m_list->table()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 20, h->height() / 2));
    }

    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<RcloneServer> m_aliased;
    QString m_data;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ExplorerListView> m_list;
};

QTEST_MAIN(TestExplorerListView)
#include "tst_explorer_list_view.moc"
