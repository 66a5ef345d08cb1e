/*
 * Drives the program's real main window inside the test process as a user would, against an rclone
 * with two alias remotes whose folders lie on the local disk. start() sets up stores, rclone,
 * settings, window and connection in that order, and the destructor takes them down again. In
 * between, the gesture methods find a row, button or dialog, send it mouse or key events and poll
 * with waitFor() for the effect. Lists and trees are judged by comparing the names they show with
 * the disk folder behind them. Views can be replaced whenever events are handled, so they are
 * looked up again by panel index after a wait.
 */
#include "support/ui/journey.h"

#include "main_window.h"
#include "startup.h"

#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/running_jobs_adoption.h"
#include "db/database_provider.h"
#include "l10n/app_language.h"
#include "model/connection_info.h"
#include "model/global.h"
#include "support/fake_secret_store.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Catches the drag object a list or tree makes as its drag starts. A child is
// announced while its base is being built: it is told apart once built.
class DragCatcher : public QObject {
public:
    // Guarded pointers: while installed on the application the filter notes children added to
    // objects of all kinds, and some of them may be destroyed before drag() looks.
    QList<QPointer<QObject>> added;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded)
            added << QPointer<QObject>(static_cast<QChildEvent*>(e)->child());
        return false;
    }
    QDrag* drag() const {
        for (const QPointer<QObject>& o : added)
            if (auto* d = qobject_cast<QDrag*>(o.data()))
                return d;
        return nullptr;
    }
};

// Drops the marks of shortcut letters: "&Copy" becomes "Copy". A doubled "&&", which stands for a
// visible ampersand, is lost as well, so comparisons pass both texts through here.
QString plain(QString text) { return text.remove(QLatin1Char('&')); }

// Hidden and system entries count too. QDir::Name sorts by case, as QStringList::sort() does, and
// listingShows() depends on both giving the same order.
QStringList namesOnDisk(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

} // namespace

Journey::Journey() = default;

// Jobs and dialogs are settled while the window, rclone and the database still exist. Then the
// window goes first, rclone after it and the scratch folder last, so nothing is removed under
// something that still uses it. Members are tested before use because start() may have failed
// halfway.
Journey::~Journey() {
    settle();
    if (m_window) {
        m_window->hide();
        delete m_window;
        m_window = nullptr;
        m_page = nullptr;
        // Carries out the deleteLater() calls still pending now, while rclone and the database are
        // there; no event loop may run later to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ConnectionController::instance().replaceSelectionForTests({});
    // Takes back what start() allowed with allowProtectedCredentialOn(). The permission belongs to
    // a port number, and another server may be given that port once this one has ended.
    if (!m_ownRclone && m_server)
        API::withdrawProtectedCredentialFrom(m_server->port());
    if (m_ownRclone) {
        // The program's rclone outlives the program by design: this one ends here.
        EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
        // The policy is switched off before the kill, because the end of this rclone is wanted
        // here.
        manager.setLossPolicy(EmbeddedRcloneManager::LossPolicy::none);
        QCoro::waitFor(manager.kill());
    }
    m_server.reset();
    DatabaseProvider::close();
    const QString scratch = Global::tempFolder();
    // The test for an empty path matters: QDir takes an empty path for the working directory, and
    // removeRecursively() would then delete that.
    if (!scratch.isEmpty())
        QDir(scratch).removeRecursively();
}

// Each early return leaves its reason in m_error for lastError(). The order of the steps counts:
// stores before what may read them, configuration file before rclone starts, settings before the
// window is built.
bool Journey::start(Rclone rclone) {
    m_ownRclone = rclone == Rclone::programsOwn;
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The program's own stores, in temporary places: preferences, secrets, database.
    qputenv("NUVORA_PREFS_FILE", (m_home.path() + QStringLiteral("/nuvora.ini")).toUtf8());
    m_secrets = installFakeSecretStore();
    const QString dbFolder = m_home.path() + QStringLiteral("/db");
    QDir().mkpath(dbFolder);
    DatabaseProvider::setDatabaseFolder(dbFolder);

    // rclone with the two alias remotes. Standing in for the program's own
    // rclone, it takes the credential the program gives its own: the program
    // reads its own connection back from the preferences (the Connection
    // Manager does, each time it opens) with that credential, never with the
    // test account, which it takes too (for a connection set up as external).
    RcloneServer::Options options;
    options.extraArgs = m_serverArgs;
    if (!m_ownRclone) {
        // QCoro::waitFor() runs an event loop until the coroutine has finished, so other pending
        // events are handled meanwhile.
        options.alsoAccepts = QCoro::waitFor(embeddedServerCredential());
        if (options.alsoAccepts.isEmpty()) {
            m_error = QStringLiteral("the program decided no credential for its own rclone");
            return false;
        }
    }
    // Made in both modes. With the program's own rclone this server is never started and only
    // provides the data folder and the configuration file.
    m_server = std::make_unique<RcloneServer>(options);
    // Absolute, because the path is written into rclone's configuration, where a relative one
    // would depend on the folder rclone runs in.
    m_data = QDir(m_server->dataDir()).absolutePath();
    QDir().mkpath(m_data + QLatin1Char('/') + kWork);
    QDir().mkpath(m_data + QLatin1Char('/') + kOther);
    // Each remote is an alias of the folder with its own name below m_data, so remote name plus
    // path is also the path that localPath() resolves on the disk. The arg() call with three
    // values fills the places in one pass, so a "%1" inside the data path would not be taken for a
    // placeholder.
    const QByteArray config = QStringLiteral("[%1]\ntype = alias\nremote = %3/%1\n\n[%2]\ntype = alias\nremote = %3/%2\n")
                                  .arg(kWork, kOther, m_data)
                                  .toUtf8();
    {
        // The block ends the file's life before the server starts: closing writes out what is
        // still buffered, so rclone reads the complete configuration.
        QFile f(m_server->configPath());
        if (!f.open(QIODevice::WriteOnly) || f.write(config) != config.size()) {
            m_error = QStringLiteral("cannot write ") + m_server->configPath();
            return false;
        }
    }
    if (!m_ownRclone && !m_server->start()) {
        m_error = m_server->lastError();
        return false;
    }
    // Jobs are watched often, so that a journey's steps follow each other quickly.
    JobStatusNotifier::Timings t;
    t.queueTick = 100;
    t.statusInterval = 150;
    t.slowCycle = 100;
    t.publishDelay = 20;
    JobStatusNotifier::instance().setTimings(t);

    // The hook finds the stores and, unless the program starts its own, a running rclone, but no
    // window yet. Text it returns is taken as an error and ends the start; an empty text lets it
    // go on.
    if (m_beforeWindow) {
        m_error = m_beforeWindow(*this);
        if (!m_error.isEmpty())
            return false;
    }
    // As the main window starts: the runs left "running" now are those of
    // earlier windows, the only ones ever decided in this process.
    runningJobs::noteRunsLeftByEarlierWindows();
    // The start of the program's window, with this rclone as its own.
    Global::tempFolder();
    Preferences& prefs = Preferences::instance();
    // The program starts its own rclone with the configuration file of its
    // settings, and hands the same file to the commands it has that rclone run
    // (bisync's error check, dry runs): this rclone's file is that setting.
    prefs.setString(QStringLiteral("vemto.rcloneConfigLocation"), m_server->configPath());
    // Loaded after the configuration location is stored and before the window is made, so the
    // views are built with the final settings and language.
    QCoro::waitFor(SettingsController::instance().loadSettings());
    AppLanguage::instance().followSetting(prefs);
    EmbeddedRcloneManager::instance().setPreferences(&prefs);
    // Stays true until the connection is set up below. No early return lies between the two calls,
    // so the flag cannot be left on by a failed start.
    ConnectionStateNotifier::instance().setStartingUp(true);
    m_window = new MainWindow;
    m_page = startup::installViews(m_window, true, prefs);
    m_window->place();
    // Room for the largest dialogs (the compare window is 1280 x 760) over the window.
    m_window->resize(1400, 900);
    if (m_ownRclone) {
        // As the program starts: the connections, then its rclone (on a free
        // port, with the configuration file above), registered as its own.
        EmbeddedRcloneManager::instance().setFirstPort(RcloneServer::freePort());
        QCoro::waitFor(startup::initEmbeddedRclone(prefs));
    } else {
        QCoro::waitFor(ConnectionController::instance().init(&prefs));
        // Registered as the program registers its own once it has seen it serve the port.
        API::allowProtectedCredentialOn(m_server->port());
        // The credential the server was told to accept in addition serves as both user name and
        // password; with another value here the internal connection would not match the server
        // started above.
        ConnectionInfo::Fields own;
        own.displayName = ConnectionInfo::kInternalDisplayName;
        own.remoteAddress = m_server->address();
        own.userName = m_server->alsoAccepts();
        own.password = m_server->alsoAccepts();
        own.useAccount = true;
        own.isInternal = true;
        QCoro::waitFor(ConnectionController::instance().setInternalConnection(ConnectionInfo::create(own)));
    }
    ConnectionStateNotifier::instance().setStartingUp(false);
    CoreTransferredNotifier::instance();
    m_page->start();

    if (!QTest::qWaitForWindowExposed(m_window)) {
        m_error = QStringLiteral("the window was not shown");
        return false;
    }
    m_window->activateWindow();
    // Ready means more than connected: both remotes are listed, two panels exist and the first one
    // has its local-disk tab. Returning before that tab is there would let it arrive while a test
    // is already working with a tab of its own.
    const bool ready = waitFor([this] {
        bool work = false, other = false;
        for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems()) {
            work |= r->currentRemoteName == kWork;
            other |= r->currentRemoteName == kOther;
        }
        if (!work || !other || m_page->showsNoConnectionView() || m_page->visiblePanelCount() < 2 || !panel(0) ||
            !panel(1))
            return false;
        // The first panel has placed its local-disk tab (once the connection answered).
        for (const TabEntry& tab : panel(0)->tabs())
            if (tab.isLocal())
                return true;
        return false;
    });
    if (!ready) {
        m_error = QStringLiteral("the window did not connect: ") + m_page->statusConnectionText();
        return false;
    }
    return true;
}

// --- The program ---------------------------------------------------------------

ExplorerPanelView* Journey::panel(int index) const {
    // Null when the panel has no view of this type. The accessors below pass that null on. Their
    // results hold only until events are handled again, so ask anew after a wait instead of
    // keeping the pointer.
    return qobject_cast<ExplorerPanelView*>(explorerPanelKeys().currentView(index));
}

ExplorerView* Journey::view(int index) const {
    ExplorerPanelView* p = panel(index);
    return p ? p->tabView(p->selectedTabIndex()) : nullptr;
}

ExplorerTreeView* Journey::tree(int index) const {
    ExplorerView* v = view(index);
    return v ? v->tree() : nullptr;
}

ExplorerListView* Journey::list(int index) const {
    ExplorerView* v = view(index);
    return v ? v->list() : nullptr;
}

// Leaves the panel on a tab showing the root of `remote`, with a listing that matches the disk. A
// tab already on that remote is reused; otherwise one is opened through the plus button's menu,
// whose entry carries the remote's name. Null tells that one of the steps failed or timed out.
ExplorerView* Journey::openRemote(int index, const QString& remote) {
    ExplorerPanelView* p = panel(index);
    if (!p)
        return nullptr;
    // Judged by the first root item of the shown tab. It is checked before anything is clicked, to
    // choose between reuse and a new tab, and once more at the end.
    const auto shows = [this, index, &remote] {
        ExplorerView* v = view(index);
        return v && !v->rootItems().isEmpty() && v->rootItems().first()->currentRemoteName == remote;
    };
    // A tab that showed the remote already may hold a listing made before the
    // test wrote its files: the user presses Reload.
    const bool shownBefore = shows();
    if (!shownBefore) {
        auto* plus = p->findChild<QToolButton*>(QStringLiteral("addTabButton"));
        if (!plus || !chooseMenuEntry(remote, [plus] { click(plus); }))
            return nullptr;
        if (!waitFor(shows))
            return nullptr;
    }
    // A tab that showed a folder goes back to its root.
    if (!waitFor([this, index] { return list(index) && list(index)->currentFolder() && !list(index)->isLoading(); }))
        return nullptr;
    // The empty path is the remote's root. The tree is used because its root row is there however
    // deep the list has gone.
    if (!list(index)->currentFolder()->Path.isEmpty() && !clickTreeFolder(index, QString()))
        return nullptr;
    // Reloaded only when it shows something else than the disk holds: a
    // reload under way would replace the rows the test goes on to click.
    if (shownBefore) {
        if (!waitFor([this, index] { return list(index) && !list(index)->isLoading(); }))
            return nullptr;
        // listingShows() compares names only: a file rewritten under the same name causes no
        // reload here, so its old size or date may still be shown.
        if (!listingShows(index, QString()))
            click(view(index)->reloadButton());
    }
    // Whatever the program still does at start (its own local-disk tab coming
    // late), the tab the user opened stays shown.
    if (!waitForListing(index, QString()))
        return nullptr;
    if (!shows()) {
        qWarning("panel %d no longer shows the remote \"%s\" the user opened", index, qPrintable(remote));
        return nullptr;
    }
    return view(index);
}

bool Journey::openFolder(int index, const QString& remote, const QString& folder) {
    if (!openRemote(index, remote))
        return false;
    // Goes down one level at a time. For "a/b" it double-clicks "a" and waits for the listing of
    // "a", then double-clicks "b" and waits for "a/b"; without the wait, the second name could be
    // looked for in the old listing. An empty `folder` stays at the root.
    QString path;
    for (const QString& name : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = path.isEmpty() ? name : path + QLatin1Char('/') + name;
        if (!doubleClickRow(index, name) || !waitForListing(index, path))
            return false;
    }
    return true;
}

// --- Waiting ---------------------------------------------------------------------

bool Journey::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    // Tests the condition first and returns at once if it holds, without handling events.
    // Otherwise it handles events between the tests, so a condition is run many times and has to
    // look up its widgets each time.
    return QTest::qWaitFor(condition, timeoutMs);
}

// True only when the list has finished loading the folder `path` and shows exactly the names the
// disk holds. It does not wait; waitForListing() polls it.
bool Journey::listingShows(int index, const QString& path) const {
    ExplorerListView* l = list(index);
    if (!l || l->isLoading() || !l->currentFolder() || l->currentFolder()->Path != path)
        return false;
    const QString remote = l->currentFolder()->Remote.value_or(QString());
    QStringList shown;
    for (const FileItemPtr& r : l->children())
        if (r->Name != QLatin1String(".") && r->Name != QLatin1String(".."))
            shown << r->Name;
    shown.sort();
    // Path "a/b" on remote "r" is compared with the folder "r/a/b" in the data folder. At the root
    // the path is empty and no slash is added.
    return shown == namesOnDisk(localPath(remote + (path.isEmpty() ? QString() : QLatin1Char('/') + path)));
}

bool Journey::waitForListing(int index, const QString& path) {
    if (waitFor([this, index, &path] { return listingShows(index, path); }))
        return true;
    // What the list shows instead, for the failure's reader.
    ExplorerListView* l = list(index);
    QStringList shown;
    if (l)
        for (const FileItemPtr& r : l->children())
            shown << r->Name;
    // A loading value of -1 means that there was no list at all; 0 and 1 are the list's own state.
    qWarning("panel %d: the list shows \"%s\" (loading: %d) with [%s], not \"%s\" as the disk holds it", index,
             l && l->currentFolder() ? qPrintable(l->currentFolder()->Path) : "(none)", l ? int(l->isLoading()) : -1,
             qPrintable(shown.join(QLatin1String(", "))), qPrintable(path));
    return false;
}

bool Journey::waitForJobsIdle() {
    return waitFor([] { return JobStatusNotifier::instance().idle(); });
}

bool Journey::waitForFile(const QString& rel) {
    return waitFor([this, &rel] { return exists(rel); });
}

bool Journey::waitForNoFile(const QString& rel) {
    return waitFor([this, &rel] { return !exists(rel); });
}

// Brings the window back to rest between tests: popups, then dialogs, then running jobs. The
// result speaks of the jobs only, so true does not prove that the popups have closed.
bool Journey::settle() {
    // Popups can lie on top of each other, such as a submenu over its menu, so closing is
    // repeated. The limit of five keeps a popup that stays open from holding up the test forever.
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    uitest::closeAllDialogs();
    return waitForJobsIdle();
}

// --- The mouse and keys ----------------------------------------------------------

int Journey::rowOf(int index, const QString& name) const {
    // Looks once, without waiting, and returns the first row with this name or -1. The gestures
    // below therefore poll it until the row has appeared.
    ExplorerListView* l = list(index);
    if (!l)
        return -1;
    const ExplorerListModel* m = l->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (const FileItemPtr item = m->item(r); item && item->Name == name)
            return r;
    return -1;
}

namespace {
// The middle of a row's name in the table's viewport, scrolled into view; null when there is no such row.
QPoint rowPoint(ExplorerListTable* table, int row) {
    if (row < 0)
        return {};
    // Scrolling comes first, because the rectangle is in viewport coordinates and moves with the
    // contents. The null point returned for a missing row is also the viewport's corner, so
    // callers make sure of the row beforehand.
    table->scrollTo(table->model()->index(row, ExplorerListModel::nameColumn));
    return table->nameLabelRect(row).center();
}
} // namespace

bool Journey::clickRow(int index, const QString& name, Qt::KeyboardModifiers modifiers) {
    if (!waitFor([&] { return rowOf(index, name) >= 0; }))
        return false;
    ExplorerListTable* table = list(index)->table();
    const QPoint at = rowPoint(table, rowOf(index, name));
    // The keys are held as a user holds them: the window tracks Ctrl and Shift from key events.
    QWindow* w = m_window->windowHandle();
    if (modifiers & Qt::ControlModifier)
        QTest::keyPress(w, Qt::Key_Control, modifiers);
    if (modifiers & Qt::ShiftModifier)
        QTest::keyPress(w, Qt::Key_Shift, modifiers);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, at);
    // Released in the reverse order of pressing. With Ctrl+Shift, the release of Shift still
    // carries Ctrl as held, and the release of Ctrl then carries no modifier.
    if (modifiers & Qt::ShiftModifier)
        QTest::keyRelease(w, Qt::Key_Shift, modifiers & ~Qt::ShiftModifier);
    if (modifiers & Qt::ControlModifier)
        QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
    return true;
}

bool Journey::doubleClickRow(int index, const QString& name) {
    if (!waitFor([&] { return rowOf(index, name) >= 0; }))
        return false;
    ExplorerListTable* table = list(index)->table();
    const QPoint at = rowPoint(table, rowOf(index, name));
    // A real double click reaches a widget as press, release, double-click event and release, so
    // handlers of the first press run here too. The method returns without waiting for the folder
    // to open; openFolder() does that with waitForListing().
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    return true;
}

bool Journey::rightClickRow(int index, const QString& name) {
    if (!waitFor([&] { return rowOf(index, name) >= 0; }))
        return false;
    hover(list(index)->table()->viewport());
    // The hover handled events: the list may have built its table anew.
    if (!list(index) || rowOf(index, name) < 0)
        return false;
    ExplorerListTable* table = list(index)->table();
    const QPoint at = rowPoint(table, rowOf(index, name));
    // If the menu is shown with exec(), this call comes back only after the menu has closed. Run
    // it as the `open` of chooseMenuEntry(), whose timer then picks the entry from within.
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, at);
    return true;
}

bool Journey::rightClickListBackground(int index) {
    ExplorerListView* l = list(index);
    if (!l)
        return false;
    hover(l->table()->viewport());
    // The hover handled events: the list may have built its table anew.
    l = list(index);
    if (!l)
        return false;
    QWidget* vp = l->table()->viewport();
    // Four pixels above the lower edge, in the middle. This is empty background only while the
    // rows do not fill the viewport, so use it on short listings.
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(vp->width() / 2, vp->height() - 4));
    return true;
}

namespace {
// The tree row a user reads as folder `path` of the tab's first remote: the
// first root's row ("" for the root), then, name by name, the row below that
// shows the name. What the row's record says its path is plays no part: a
// command on the row acts on that record, and a record that names another
// folder than its row shows is what a journey is there to catch.
QModelIndex treeRow(ExplorerTreeView* tree, const QString& path) {
    if (!tree)
        return {};
    const FolderTreeModel* model = tree->model();
    QModelIndex at = model->index(0, 0);
    if (!path.isEmpty()) {
        // For "a/b" this looks for "a" among the root's children and then for "b" among those of
        // "a". Only rows the model already holds are found, so a folder below a parent that is not
        // yet listed gives an invalid index; expand the parents first.
        for (const QString& name : path.split(QLatin1Char('/'))) {
            QModelIndex below;
            for (int r = 0; r < model->rowCount(at) && !below.isValid(); ++r)
                if (const QModelIndex kid = model->index(r, 0, at); kid.data(Qt::DisplayRole).toString() == name)
                    below = kid;
            at = below;
            if (!at.isValid())
                break;
        }
    }
    return at;
}

FileItemPtr treeItem(ExplorerTreeView* tree, const QString& path) {
    const QModelIndex row = treeRow(tree, path);
    return row.isValid() ? tree->model()->itemAt(row) : FileItemPtr();
}
} // namespace

FileItemPtr Journey::treeFolder(int index, const QString& path) const { return treeItem(tree(index), path); }

bool Journey::treeShows(int index, const QString& path) const {
    ExplorerTreeView* t = tree(index);
    const QModelIndex row = treeRow(t, path);
    if (!row.isValid())
        return false;
    const FolderTreeModel* model = t->model();
    const FileItemPtr item = model->itemAt(row);
    // A folder not yet listed has no child rows either and would pass for an empty one on the
    // disk, so it does not count as shown.
    if (!model->isListed(item) || model->isLoading(item))
        return false;
    QStringList shown;
    for (int r = 0; r < model->rowCount(row); ++r)
        shown << model->index(r, 0, row).data(Qt::DisplayRole).toString();
    shown.sort();
    const QString remote = t->rootFolders().first()->Remote.value_or(QString());
    // Folders only, since the tree has no rows for files. Both lists go through the same sort, so
    // the order in the tree plays no part in the comparison.
    QStringList onDisk = QDir(localPath(remote + (path.isEmpty() ? QString() : QLatin1Char('/') + path)))
                             .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    onDisk.sort();
    return shown == onDisk;
}

bool Journey::waitForTreeFolder(int index, const QString& path) {
    if (waitFor([this, index, &path] { return treeShows(index, path); }))
        return true;
    qWarning("panel %d: the tree does not show the subfolders of \"%s\" as the disk holds them", index,
             qPrintable(path));
    return false;
}

bool Journey::clickTreeFolder(int index, const QString& path) {
    FileItemPtr item;
    // The condition also stores the item it found, so `item` is set whenever the wait succeeds.
    // The other tree gestures use the same form.
    if (!waitFor([&] { return bool(item = treeItem(tree(index), path)); }))
        return false;
    FolderTreeWidget* w = tree(index)->tree();
    w->scrollTo(w->folderModel()->indexForItem(item));
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->nameRect(item).center());
    return true;
}

bool Journey::rightClickTreeFolder(int index, const QString& path) {
    FileItemPtr item;
    if (!waitFor([&] { return bool(item = treeItem(tree(index), path)); }))
        return false;
    FolderTreeWidget* w = tree(index)->tree();
    w->scrollTo(w->folderModel()->indexForItem(item));
    hover(w->viewport());
    // The hover handled events: the tree may have listed its rows anew.
    item = treeItem(tree(index), path);
    if (!item)
        return false;
    // The widget is fetched again along with the item, as both may have been replaced while the
    // hover handled events.
    w = tree(index)->tree();
    w->scrollTo(w->folderModel()->indexForItem(item));
    QTest::mouseClick(w->viewport(), Qt::RightButton, {}, w->nameRect(item).center());
    return true;
}

bool Journey::expandTreeFolder(int index, const QString& path) {
    FileItemPtr item;
    if (!waitFor([&] { return bool(item = treeItem(tree(index), path)); }))
        return false;
    FolderTreeWidget* w = tree(index)->tree();
    w->scrollTo(w->folderModel()->indexForItem(item));
    // The click goes to the expander whether or not the folder is already open, so call this on a
    // closed one. The wait afterwards also covers the loading, so the children can be looked up as
    // soon as this returns true.
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->expanderRect(item).center());
    return waitFor([&] { return w->isItemExpanded(item) && !w->folderModel()->isLoading(item); });
}

void Journey::hover(QWidget* widget) {
    if (!widget)
        return;
    QTest::mouseMove(widget, widget->rect().center());
    // Events are handled here, so that the effects of the pointer's arrival are in place before
    // the next click is sent. Callers must look up their rows and views again.
    QCoreApplication::processEvents();
}

void Journey::hoverList(int index) {
    if (ExplorerListView* l = list(index))
        hover(l->table()->viewport());
}

void Journey::key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
    QWindow* w = m_window->windowHandle();
    // Only Ctrl is pressed and released as a key of its own; other modifiers travel just as the
    // state of the key events.
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl)
        QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(w, k, modifiers);
    QTest::keyRelease(w, k, modifiers);
    if (ctrl)
        QTest::keyRelease(w, Qt::Key_Control);
}

// Drags `grabbedName` onto the row `targetName`, or onto the background of the target list when
// that name is empty. The result tells whether the target accepted the drop. Jobs the drop starts
// are not waited for, and the contents of the folders are not checked.
bool Journey::dragRows(int fromPanel, const QString& grabbedName, int toPanel, const QString& targetName, bool ctrl) {
    if (!waitFor([&] { return rowOf(fromPanel, grabbedName) >= 0; }))
        return false;
    if (!targetName.isEmpty() && !waitFor([&] { return rowOf(toPanel, targetName) >= 0; }))
        return false;
    ExplorerListTable* from = list(fromPanel)->table();
    ExplorerListTable* to = list(toPanel)->table();
    QWindow* w = m_window->windowHandle();
    if (ctrl)
        QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
    const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;

    // The drag starts from a press on the name and a move past the drag distance.
    DragCatcher catcher;
    // Installed on the application, the filter sees the events of every object in this thread, so
    // the drag is caught whichever object becomes its parent. It is removed right after the move,
    // to keep unrelated children out.
    qApp->installEventFilter(&catcher);
    const QPoint start = rowPoint(from, rowOf(fromPanel, grabbedName));
    QTest::mousePress(from->viewport(), Qt::LeftButton, mods, start);
    // With Qt's usual drag distance of 10 pixels the pointer moves 18 to the right and 4 down,
    // which is clearly past the threshold.
    QTest::mouseMove(from->viewport(), start + QPoint(QApplication::startDragDistance() + 8, 4));
    qApp->removeEventFilter(&catcher);
    // The offscreen system ends a drag at once; its payload is carried on by hand.
    std::unique_ptr<QMimeData> data;
    if (QDrag* drag = catcher.drag(); drag && drag->mimeData()) {
        // Copied format by format, because a QDrag owns its mime data and deletes it together with
        // itself, possibly before the drop below is sent.
        data = std::make_unique<QMimeData>();
        for (const QString& format : drag->mimeData()->formats())
            data->setData(format, drag->mimeData()->data(format));
    }
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, mods, start);
    bool accepted = false;
    if (data) {
        QPoint at;
        if (!targetName.isEmpty() && rowOf(toPanel, targetName) >= 0) {
            at = rowPoint(to, rowOf(toPanel, targetName));
        } else {
            const int rows = to->model()->rowCount();
            // Six pixels below the last row: if that row ends at 120 in a viewport 400 high, the
            // drop lands at 126. In a longer list the point is held at 396, inside the viewport,
            // where it may hit a row instead of the background.
            const int below = rows > 0 ? to->visualRect(to->model()->index(rows - 1, 0)).bottom() + 6 : 6;
            at = QPoint(to->viewport()->width() / 2, qMin(below, to->viewport()->height() - 4));
        }
        hover(to->viewport());
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, mods);
        QApplication::sendEvent(to->viewport(), &enter);
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, mods);
        QApplication::sendEvent(to->viewport(), &move);
        // A drop follows only a move that was accepted, as in a real drag. Otherwise the target
        // gets a leave event, so that it can end what the enter event began.
        if (move.isAccepted()) {
            QDropEvent drop(at, actions, data.get(), Qt::LeftButton, mods);
            QApplication::sendEvent(to->viewport(), &drop);
            accepted = drop.isAccepted();
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(to->viewport(), &leave);
        }
    }
    if (ctrl)
        QTest::keyRelease(w, Qt::Key_Control);
    return accepted;
}

QWidget* Journey::widgetNamed(QWidget* parent, const QString& accessibleName) {
    if (!parent)
        return nullptr;
    // Hidden widgets are passed over, since a command with the same name may sit on a page that is
    // not shown.
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (w->isVisible() && w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

// Finds the command by its accessible name on the ribbon tab shown now, or else by clicking
// through the tabs in order. False when no tab has it or the command is disabled.
bool Journey::clickRibbonCommand(const QString& label) {
    QWidget* bar = m_page->menuBar();
    const auto command = [bar, &label]() -> QWidget* {
        QWidget* w = widgetNamed(bar, label);
        return w && w->objectName().startsWith(QLatin1String("menuCommand_")) ? w : nullptr;
    };
    // Tabs are numbered from 0, and the first missing number ends the search. If the command is
    // visible from the start, no tab is clicked.
    for (int tab = 0; !command(); ++tab) {
        QWidget* header = bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab));
        if (!header)
            return false;
        click(header);
        // The tabs and the row are built again for the chosen tab.
        waitFor([&] {
            // The header is looked up by name again, because the one clicked may have been
            // replaced. Should this wait time out, the loop simply looks for the command and goes
            // on to the next tab.
            QWidget* chosen = bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab));
            if (!chosen || !chosen->property("selected").toBool())
                return false;
            for (QWidget* w : bar->findChildren<QWidget*>())
                if (w->isVisible() && w->objectName().startsWith(QLatin1String("menuCommand_")))
                    return true;
            return false;
        });
    }
    // Looked up once more instead of kept from the loop, so that the click goes to a button of the
    // row as it is now.
    return click(command());
}

QStringList Journey::menuEntries() {
    QStringList out;
    // Lists the entries of the popup open at this moment, disabled ones included and separators
    // left out. Without an open menu the list is empty.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                out << plain(a->text());
    return out;
}

// Opens a menu through `open` and chooses the enabled entry with this text. It works for a menu
// that blocks inside exec() as well as for one that returns at once. `done` says that a menu was
// seen, `chosen` that the entry was in it; a missing entry is reported and the menu closed.
bool Journey::chooseMenuEntry(const QString& text, const std::function<void()>& open) {
    bool done = false;
    bool chosen = false;
    const auto pick = [&] {
        if (done)
            return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Set before the key is sent: the chosen action may run an event loop of its own, such as
        // a dialog's, in which the timer fires again. Without this a second menu could be picked
        // from.
        done = true;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && a->isEnabled() && plain(a->text()) == plain(text)) {
                // Chosen with Return, not by triggering the action, so the menu itself handles the
                // choice and closes as it does for a user.
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        }
        qWarning("No enabled menu entry \"%s\" among: %s", qPrintable(text), qPrintable(menuEntries().join(", ")));
        menu->close();
    };
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, pick);
    poll.start();
    // May be left empty when the menu is already open; the timer then finds it at its first tick.
    if (open)
        open(); // a menu shown with exec() is chosen from within, by the timer
    const bool came = waitFor([&] { return done; });
    poll.stop();
    // Success includes the popup being gone, because an open popup would take the mouse events of
    // the next step.
    return came && chosen && waitFor([] { return !QApplication::activePopupWidget(); });
}

// --- Dialogs ---------------------------------------------------------------------

QWidget* Journey::waitForDialog(const QString& objectName) {
    QWidget* found = nullptr;
    // From the back of the host's list, so the latest dialog with this name wins. One that is open
    // but not yet visible is waited for; after the timeout the result is null.
    waitFor([&] {
        const QList<QWidget*> all = DialogHost::instance().openDialogs();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->objectName() == objectName && (*it)->isVisible())
                return bool(found = *it);
        return false;
    });
    return found;
}

// Returns the dialog itself when it is of the type, otherwise the first visible widget of the type
// inside it. The result may thus be a child: do not take it for the dialog's frame. Classes
// derived from the type match too.
QWidget* Journey::waitForDialogHolding(const QMetaObject& type) {
    QWidget* found = nullptr;
    waitFor([&] {
        const QList<QWidget*> all = DialogHost::instance().openDialogs();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (!(*it)->isVisible())
                continue;
            if ((*it)->metaObject()->inherits(&type))
                return bool(found = *it);
            for (QWidget* child : (*it)->findChildren<QWidget*>())
                if (child->isVisible() && child->metaObject()->inherits(&type))
                    return bool(found = child);
        }
        return false;
    });
    return found;
}

QAbstractButton* Journey::buttonWithText(QWidget* parent, const QString& text) {
    if (!parent)
        return nullptr;
    for (QAbstractButton* b : parent->findChildren<QAbstractButton*>())
        if (b->isVisible() && (plain(b->text()) == plain(text) || b->accessibleName() == text))
            return b;
    return nullptr;
}

bool Journey::click(QWidget* widget) {
    // Refuses what a user could not press. True means that the click was sent, not that it had an
    // effect.
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return true;
}

bool Journey::typeInto(QLineEdit* field, const QString& text) {
    if (!field)
        return false;
    field->setFocus();
    // Select all and delete replace the old text by keys, so the field's own key handling and
    // signals run as they do for a user.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    // False when the field holds something else than was typed, for instance because a validator
    // refused a character or a length limit cut the text.
    return field->text() == text;
}

bool Journey::answerDialog(const QString& objectName, const QString& buttonText) {
    QWidget* d = waitForDialog(objectName);
    QAbstractButton* b = nullptr;
    // The button is looked up at each poll and must be enabled, since a dialog may enable it only
    // after it has loaded or checked something.
    if (!d || !waitFor([&] { return (b = buttonWithText(d, buttonText)) && b->isEnabled(); })) {
        qWarning("No dialog \"%s\" with a button \"%s\"", qPrintable(objectName), qPrintable(buttonText));
        return false;
    }
    return click(b);
}

// Types into the line edit of the dialog that has the focus, or into its first one if none gets
// the focus within five seconds. `finish` is the key pressed afterwards, and Qt::Key_unknown
// leaves the dialog as it is.
bool Journey::typeIntoDialog(const QString& objectName, const QString& text, Qt::Key finish) {
    QWidget* d = waitForDialog(objectName);
    if (!d)
        return false;
    QLineEdit* field = nullptr;
    waitFor([&] {
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field && d->isAncestorOf(field);
    }, 5000);
    // Checked again because a wait that timed out may leave `field` pointing to a line edit
    // outside this dialog.
    if (!field || !d->isAncestorOf(field))
        field = d->findChild<QLineEdit*>();
    if (!field)
        return false;
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    // Tested before the finishing key is pressed, so a wrong text is not confirmed.
    if (field->text() != text)
        return false;
    if (finish != Qt::Key_unknown)
        QTest::keyClick(field, finish);
    return true;
}

// --- The disk ----------------------------------------------------------------------

QString Journey::localPath(const QString& rel) const {
    // `rel` starts with the name of a remote: "r/a.txt" is the file a.txt at the root of remote
    // "r". An empty `rel` is the folder that holds both remotes.
    return rel.isEmpty() ? m_data : m_data + QLatin1Char('/') + rel;
}

// Creates the folders above the file as needed and replaces an existing file. It writes straight
// to the disk, so a list that is already open does not show the file before it is reloaded.
bool Journey::writeFile(const QString& rel, const QByteArray& bytes) const {
    const QString path = localPath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool Journey::makeFolder(const QString& rel) const { return QDir().mkpath(localPath(rel)); }

QByteArray Journey::readBytes(const QString& rel) const {
    QFile f(localPath(rel));
    // A missing file and an empty one both give an empty array; use exists() to tell them apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Journey::exists(const QString& rel) const { return QFileInfo::exists(localPath(rel)); }

// One level only, sorted by name. Folders end in a slash, so a folder "a" appears as "a/" and is
// not confused with a file "a".
QStringList Journey::listFolder(const QString& rel) const {
    QStringList out;
    for (const QFileInfo& fi : QDir(localPath(rel)).entryInfoList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
        out << (fi.isDir() ? fi.fileName() + QLatin1Char('/') : fi.fileName());
    return out;
}

// All files at any depth, relative to `rel`: for "r", the file r/a/b.txt is listed as "a/b.txt".
// Folders are only walked through, so an empty one leaves no trace here; listFolder() shows it.
QStringList Journey::filesBelow(const QString& rel) const {
    QStringList out;
    const QDir root(localPath(rel));
    std::function<void(const QString&)> walk = [&](const QString& d) {
        for (const QFileInfo& fi : QDir(d).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir())
                walk(fi.absoluteFilePath());
            else
                out << root.relativeFilePath(fi.absoluteFilePath());
        }
    };
    walk(root.absolutePath());
    out.sort();
    return out;
}

// Empties the folders of the two remotes but keeps the folders themselves, because the aliases in
// rclone's configuration point at them.
bool Journey::resetFolders() const {
    bool ok = true;
    for (const QString& remote : {kWork, kOther}) {
        QDir d(localPath(remote));
        for (const QString& name : namesOnDisk(d.absolutePath())) {
            const QString p = d.filePath(name);
            // A failure is remembered and the loop goes on, so one entry that cannot be removed
            // does not leave the others behind.
            ok &= QFileInfo(p).isDir() ? QDir(p).removeRecursively() : QFile::remove(p);
        }
    }
    return ok;
}

// --- The base of a journey program ---------------------------------------------------

void JourneyTest::initTestCase() {
    // One journey serves all tests of the program, as starting the window and rclone takes long.
    // If the start fails, Qt Test runs none of the tests but still calls cleanupTestCase().
    j = std::make_unique<Journey>();
    QVERIFY2(j->start(), qPrintable(j->lastError()));
}

void JourneyTest::cleanupTestCase() { j.reset(); }

// Runs before each test and each data row, so files left by a failed test do not reach the next.
// The window is not reset: tabs and selections carry over.
void JourneyTest::init() { QVERIFY(j->resetFolders()); }

// Jobs still running after the waiting time fail the test that started them, not the one that
// follows.
void JourneyTest::cleanup() { QVERIFY(j->settle()); }

// A click on a remote of the browse dialog's remote list.
bool Journey::clickPickerRemote(BrowseRemoteFolderDialog* d, const QString& name) {
    QListWidget* list = d->remoteList();
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    // Exactly one entry must match; with none or several the click would be a guess. Success means
    // that the browser has taken over the remote, not that its folders are listed.
    if (found.size() != 1)
        return false;
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    return waitFor([&] { return d->browser()->remoteName() == name; });
}

// A click on a top folder of the chosen remote in the browse dialog's tree, once it is listed.
bool Journey::clickPickerTopFolder(BrowseRemoteFolderDialog* d, const QString& name) {
    FolderBrowser* b = d->browser();
    FileItemPtr target;
    if (!waitFor([&] {
            const QModelIndex root = b->model()->index(0, 0);
            // The folder may be a top-level row or a child of the first row, so both levels are
            // searched. The root item is left out, as it could bear the same name as the folder.
            for (const QModelIndex& parent : {QModelIndex(), root}) {
                for (int r = 0; r < b->model()->rowCount(parent); ++r) {
                    const FileItemPtr item = b->model()->itemAt(b->model()->index(r, 0, parent));
                    if (item && item->Name == name && item != b->rootItem())
                        target = item;
                }
            }
            return target != nullptr;
        }))
        return false;
    b->tree()->scrollTo(b->model()->indexForItem(target));
    QTest::mouseClick(b->tree()->viewport(), Qt::LeftButton, {}, b->tree()->nameRect(target).center());
    return waitFor([&] { return b->currentFolder() && b->currentFolder()->Name == name; });
}

QFileDialog* Journey::waitForFilePicker() {
    QFileDialog* found = nullptr;
    waitFor([&] {
        // Looked for among the top-level windows, not through DialogHost, since a QFileDialog is a
        // window of its own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

bool Journey::pickFilePath(QFileDialog* picker, const QString& path) {
    // "fileNameEdit" is the object name inside Qt's own file dialog. A native picker has no such
    // child, and the method then returns false.
    auto* name = picker ? picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* box = picker ? picker->findChild<QDialogButtonBox*>() : nullptr;
    if (!name || !box)
        return false;
    // The picker may fill its field as its folder finishes loading: the user
    // types again until the field holds the path.
    const bool typed = waitFor([&] {
        if (name->text() == path)
            return true;
        name->setFocus();
        // Selecting everything makes the typed path replace what the picker has filled in instead
        // of being added to it.
        name->selectAll();
        QTest::keyClicks(name, path);
        // False even after typing: the text is compared only at the next poll, once events have
        // run and the picker had its chance to change the field.
        return false;
    });
    if (!typed)
        return false;
    QAbstractButton* accept = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            accept = b;
    // The accept button may be enabled only after the picker has checked the path, so this waits
    // for it before clicking.
    if (!accept || !waitFor([accept] { return accept->isEnabled(); }))
        return false;
    click(accept);
    QPointer<QFileDialog> open(picker);
    // Hidden or already deleted both count as closed; the guarded pointer turns null when the
    // picker is deleted during the wait.
    return waitFor([open] { return !open || !open->isVisible(); });
}
