// The explorer's folder tree against a real rclone: lazy listing, opening a
// deep folder from elsewhere with the scroll that follows, reloads that drop
// vanished folders, failures that keep what was listed, and the folder menu.

#include "controller/api/api.h"
#include "controller/file_listing.h"
#include "l10n/app_language.h"
#include "theme/app_theme.h"
#include "controller/tab_config.h"
#include "model/copy_paste.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_tree_view.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QCoroSignal>
#include <QCoroTimer>
#include <chrono>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
FileItemPtr rootFolder(const QString& remote) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Size = -1;
    f->Name = QStringLiteral("/");
    f->Remote = remote;
    f->DisplayName = remote;
    return f;
}

FileItemPtr folderAt(const QString& remote, const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Size = -1;
    f->Remote = remote;
    f->Path = path;
    f->Name = path.section(QLatin1Char('/'), -1);
    return f;
}

FileItemPtr childNamed(ExplorerTreeView& view, const FileItemPtr& parent, const QString& name) {
    for (const FileItemPtr& c : view.childrenProvider(parent))
        if (c->Name == name)
            return c;
    return {};
}

QStringList names(const QList<FileItemPtr>& items) {
    QStringList out;
    for (const auto& i : items)
        out << i->Name;
    return out;
}

QString actionNames(const QList<MenuAction>& actions) {
    static const QHash<MenuAction, QString> n{
        {MenuAction::sync, "sync"},       {MenuAction::mount, "mount"},
        {MenuAction::download, "download"}, {MenuAction::upload, "upload"},
        {MenuAction::cut, "cut"},         {MenuAction::copy, "copy"},
        {MenuAction::paste, "paste"},     {MenuAction::delete_, "delete"},
        {MenuAction::rename, "rename"},   {MenuAction::newFolder, "newFolder"},
        {MenuAction::openInExplorer, "openInExplorer"}, {MenuAction::reload, "reload"},
        {MenuAction::publicLink, "publicLink"}};
    QStringList out;
    for (MenuAction a : actions)
        out << n.value(a);
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestExplorerTreeView : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_rclone;
    QWidget m_window;
    QString m_work;   // the folder behind the alias remote "work"
    QString m_other;  // behind "other"

    void mkdirs(const QString& base, const QStringList& paths) {
        for (const QString& p : paths)
            QVERIFY(QDir().mkpath(base + QLatin1Char('/') + p));
    }

    // A tree over the given roots, placed in the test window at a fixed size.
    std::unique_ptr<ExplorerTreeView> makeTree(QList<FileItemPtr> roots, FileItemPtr selected,
                                               QList<RemoteItemPtr> items = {}, ExplorerCommands commands = {},
                                               std::function<void(FileItemPtr)> onSelected = {}) {
        if (items.isEmpty())
            for (const auto& r : roots)
                items << RemoteItemPtr::create(*r->Remote, QStringLiteral("alias"));
        auto view = std::make_unique<ExplorerTreeView>(items, roots, selected, 1, commands, ExplorerTreeBehaviour{},
                                                       onSelected, &m_window);
        new QAbstractItemModelTester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     view.get());
        view->setGeometry(0, 0, 300, 204);
        view->show();
        return view;
    }

    // Turns an event loop of its own until `done` (at most `ms`).
    static bool turnUntil(const std::function<bool()>& done, int ms) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        poll.start(5);
        loop.exec();
        return done();
    }

    bool waitListed(ExplorerTreeView& view, const FileItemPtr& f) {
        return QTest::qWaitFor([&] { return view.model()->isListed(f) && !view.model()->isLoading(f); }, 20000);
    }

private slots:
    void initTestCase() {
        m_rclone = std::make_unique<RcloneServer>();
        m_work = m_rclone->dataDir() + QStringLiteral("/work");
        m_other = m_rclone->dataDir() + QStringLiteral("/other");
        QStringList work;
        for (int i = 0; i < 30; ++i)
            work << QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0'));
        work << QStringLiteral("a2/z") << QStringLiteral("a20/b/c") << QStringLiteral("x/inner")
             << QStringLiteral("xy/deep");
        mkdirs(m_work, work);
        QStringList other;
        for (int i = 0; i < 20; ++i)
            other << QStringLiteral("q%1").arg(i, 2, 10, QLatin1Char('0'));
        mkdirs(m_other, other);
        QFile conf(m_rclone->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[work]\ntype = alias\nremote = %1\n\n[other]\ntype = alias\nremote = %2\n")
                       .arg(m_work, m_other)
                       .toUtf8());
        conf.close();
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        rctest::selectServer(*m_rclone);
        // Failed attempts are retried at once.
        FileListingService::setWaiter([](qint64) -> QCoro::Task<void> { co_return; });
        m_window.resize(800, 600);
        m_window.show();
        DialogHost::instance().attach(&m_window);
    }

    void cleanupTestCase() { FileListingService::resetTiming(); }

    void cleanup() {
        CutCopyPaste::clearItems();
    }

    void rootStartsCollapsedAndUnlisted() {
        const FileItemPtr root = rootFolder("work");
        auto view = makeTree({root}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTest::qWait(100);
        QVERIFY(!view->model()->isListed(root));
        QVERIFY(!view->tree()->isItemExpanded(root));
        QCOMPARE(view->model()->nodeState(root), FolderTreeModel::NodeState::unlisted);

        // The expander lists and opens it; a folder without subfolders then has no expander.
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, view->tree()->expanderRect(root).center());
        QVERIFY(waitListed(*view, root));
        QTRY_VERIFY(view->tree()->isItemExpanded(root));
        const FileItemPtr a00 = childNamed(*view, root, "a00");
        QVERIFY(a00);
        QCOMPARE(view->model()->nodeState(a00), FolderTreeModel::NodeState::unlisted);
        view->loadTreeChildren(a00);
        QVERIFY(waitListed(*view, a00));
        QCOMPARE(view->model()->nodeState(a00), FolderTreeModel::NodeState::empty);
    }

    void clickSelectsAndRefreshesWithoutExpanding() {
        const FileItemPtr root = rootFolder("work");
        FileItemPtr chosen;
        auto view = makeTree({root}, folderAt("work", ""), {}, {}, [&](FileItemPtr f) { chosen = f; });
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, view->tree()->nameRect(root).center());
        QCOMPARE(chosen, root);
        QVERIFY(waitListed(*view, root));
        QVERIFY(!view->tree()->isItemExpanded(root));
    }

    // The list opens work:a20/b/c: every ancestor is listed and opened, and
    // the folder ends up second from the top. "a2" (a name that merely begins
    // the path) is neither listed nor opened.
    void deepFolderFromListExpandsAndScrolls() {
        const FileItemPtr root = rootFolder("work");
        auto view = makeTree({root}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const FileItemPtr target = folderAt("work", "a20/b/c");
        view->setSelectedFolder(target);
        view->folderSelected(target);
        QTRY_VERIFY_WITH_TIMEOUT(view->tree()->verticalScrollBar()->value() > 0, 20000);
        const FileItemPtr a20 = childNamed(*view, root, "a20");
        QVERIFY(a20);
        const FileItemPtr b = childNamed(*view, a20, "b");
        QVERIFY(b);
        const FileItemPtr c = childNamed(*view, b, "c");
        QVERIFY(c);
        QVERIFY(view->tree()->isItemExpanded(root));
        QVERIFY(view->tree()->isItemExpanded(a20));
        QVERIFY(view->tree()->isItemExpanded(b));
        QVERIFY(!view->model()->isListed(c));
        const FileItemPtr a2 = childNamed(*view, root, "a2");
        QVERIFY(a2);
        QVERIFY(!view->model()->isListed(a2));
        // Rows above c: the root, a00..a19, a2, a20, b; minus one.
        const int rowHeight = view->tree()->visualRect(view->model()->indexForItem(root)).height();
        QTRY_COMPARE_WITH_TIMEOUT(view->tree()->verticalScrollBar()->value(), 23 * rowHeight, 5000);
        QCOMPARE(view->tree()->visualRect(view->model()->indexForItem(c)).top(), rowHeight);
        // The selected folder's row is highlighted (same remote and path).
        QVERIFY(view->tree()->isHighlighted(c));
        QVERIFY(!view->tree()->isHighlighted(b));
    }

    void collapsedAncestorStaysCollapsed() {
        const FileItemPtr root = rootFolder("work");
        auto view = makeTree({root}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(QCoro::waitFor(view->expandToFolder(folderAt("work", "a20/b"))));
        const FileItemPtr a20 = childNamed(*view, root, "a20");
        QVERIFY(view->tree()->isItemExpanded(a20));
        view->tree()->collapseItem(a20);
        QVERIFY(QCoro::waitFor(view->expandToFolder(folderAt("work", "a20/b"))));
        QVERIFY(!view->tree()->isItemExpanded(a20));
        QVERIFY(view->tree()->isItemExpanded(root));
    }

    // On a tab with two roots, rows of the second are counted after every
    // visible row of the first.
    void secondRootCountedAfterFirst() {
        const FileItemPtr work = rootFolder("work");
        const FileItemPtr other = rootFolder("other");
        auto view = makeTree({work, other}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->loadTreeChildren(work);
        QVERIFY(waitListed(*view, work));
        QTRY_VERIFY(view->tree()->isItemExpanded(work));
        const int firstRows = view->numberOfExpandedNodes(work);
        QCOMPARE(firstRows, 1 + 33);  // a00..a29, a2, x, xy
        const FileItemPtr q05 = folderAt("other", "q05");
        QVERIFY(QCoro::waitFor(view->expandToFolder(q05)));
        const int rowHeight = view->tree()->visualRect(view->model()->indexForItem(work)).height();
        QTRY_COMPARE_WITH_TIMEOUT(view->tree()->verticalScrollBar()->value(), (firstRows + 5) * rowHeight, 5000);
        const FileItemPtr shown = childNamed(*view, other, "q05");
        QCOMPARE(view->tree()->visualRect(view->model()->indexForItem(shown)).top(), rowHeight);
    }

    // A Reload after "x" was deleted: x and what was listed below it go, and so
    // does the cached entry of its sibling "xy" (whose key begins the same),
    // which is listed again when opened.
    void reloadDropsVanishedFolders() {
        const FileItemPtr root = rootFolder("work");
        auto view = makeTree({root}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->loadTreeChildren(root);
        QVERIFY(waitListed(*view, root));
        const FileItemPtr x = childNamed(*view, root, "x");
        const FileItemPtr xy = childNamed(*view, root, "xy");
        view->loadTreeChildren(x);
        view->loadTreeChildren(xy);
        QVERIFY(waitListed(*view, x));
        QVERIFY(waitListed(*view, xy));
        QVERIFY(view->model()->listedKeys().contains("workx"));
        QVERIFY(QDir(m_work + "/x").removeRecursively());

        QVERIFY(view->reloadRequired(""));
        QTRY_VERIFY_WITH_TIMEOUT(!childNamed(*view, root, "x"), 20000);
        QTRY_VERIFY(!view->model()->isLoading(root));
        QVERIFY(!view->model()->listedKeys().contains("workx"));
        QVERIFY(!view->model()->listedKeys().contains("workxy"));
        const FileItemPtr newXy = childNamed(*view, root, "xy");
        QVERIFY(newXy);
        QVERIFY(newXy != xy);
        QCOMPARE(view->model()->nodeState(newXy), FolderTreeModel::NodeState::unlisted);
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, view->tree()->expanderRect(newXy).center());
        QVERIFY(waitListed(*view, newXy));
        QCOMPARE(names(view->childrenProvider(newXy)), QStringList{"deep"});
        QVERIFY(QDir().mkpath(m_work + "/x/inner"));
    }

    void reloadRequiredMatchesRemoteWhenGiven() {
        const FileItemPtr work = rootFolder("work");
        const FileItemPtr other = rootFolder("other");
        auto view = makeTree({work, other}, folderAt("work", ""));
        QVERIFY(!view->reloadRequired("nowhere"));
        QVERIFY(view->reloadRequired("", QStringLiteral("other")));
        QVERIFY(!work->Dirty.value_or(false));
        QVERIFY(other->Dirty.value_or(false) || view->model()->isListed(other));
    }

    // Jobs ask again and again for the root to be listed: while a listing of
    // it runs the asks wait, and one listing after it serves them all. A
    // click on the folder while a listing asked for by a job runs supersedes
    // it: that one is cancelled, and what it would have shown never shows.
    // A folder never listed is not listed for a job.
    void jobReloadsOfAFolderAreMadeTogether() {
        struct Listings {
            int begun = 0;
            int ended = 0;
            int holdNext = 0;
            bool release = false;
            QList<QPointer<API::CancelToken>> tokens;
        } l;
        const FileItemPtr root = rootFolder("work");
        auto view = makeTree({root}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->loadTreeChildren(root);
        QVERIFY(waitListed(*view, root));
        view->model()->setLister([&l](FileItemPtr f, QPointer<API::CancelToken> cancel) -> QCoro::Task<FileListing> {
            ++l.begun;
            l.tokens << cancel;
            const bool held = l.holdNext > 0;
            if (held)
                --l.holdNext;
            const bool cancellable = !cancel.isNull();
            const std::chrono::milliseconds step(10);
            while (held && !l.release && cancel && !cancel->isCancelled())
                co_await QCoro::sleepFor(step);
            if (held && cancellable && (!cancel || cancel->isCancelled())) {
                // What the superseded listing would have shown: a folder that is not there.
                FileListing ghost;
                const FileItemPtr g = folderAt("work", "ghost");
                g->Parent = f;
                ghost.items << g;
                ++l.ended;
                co_return ghost;
            }
            const FileListing listing = co_await fetchChildFileItemsResult(f, true, false, 3, false, cancel);
            ++l.ended;
            co_return listing;
        });

        // The first ask lists at once; twenty more while it runs list nothing yet.
        l.holdNext = 1;
        QVERIFY(view->reloadAfterJob("", QStringLiteral("work")));
        QTRY_COMPARE(l.begun, 1);
        for (int i = 0; i < 20; ++i)
            QVERIFY(view->reloadAfterJob("", QStringLiteral("work")));
        QCOMPARE(l.begun, 1);
        QVERIFY(view->isJobReloadPending(root));
        // It ends: one more listing, a second after it began, serves them all.
        QVERIFY(QDir().mkpath(m_work + "/fresh"));
        l.release = true;
        QTRY_COMPARE_WITH_TIMEOUT(l.begun, 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(l.ended == 2 && !view->isJobReloadPending(root), 10000);
        QCOMPARE(l.begun, 2);
        QTRY_VERIFY(childNamed(*view, root, "fresh"));

        // A job's listing under way, superseded by a click on the folder.
        l.release = false;
        l.holdNext = 1;
        QVERIFY(view->reloadAfterJob("", QStringLiteral("work")));
        QTRY_COMPARE_WITH_TIMEOUT(l.begun, 3, 10000);
        QVERIFY(QDir(m_work + "/fresh").removeRecursively());
        QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, view->tree()->nameRect(root).center());
        QTRY_COMPARE(l.begun, 4);
        QVERIFY(l.tokens.at(2).isNull() || l.tokens.at(2)->isCancelled());
        QVERIFY(!l.tokens.at(3)->isCancelled());
        QTRY_VERIFY_WITH_TIMEOUT(l.ended == 4 && !view->model()->isLoading(root), 10000);
        QVERIFY(!childNamed(*view, root, "fresh"));
        QVERIFY(!childNamed(*view, root, "ghost"));
        QVERIFY(!SnackBar::current() || !SnackBar::current()->text().startsWith("Failed to load data"));

        // A folder never listed: nothing to list again for a job.
        const FileItemPtr a00 = childNamed(*view, root, "a00");
        QVERIFY(a00 && !view->model()->isListed(a00));
        QVERIFY(!view->reloadAfterJob("a00", QStringLiteral("work")));
        QVERIFY(!view->isJobReloadPending(a00));
        QVERIFY(!a00->Dirty.value_or(false));
        QCOMPARE(l.begun, 4);
    }

    // A listing ends as soon as it is superseded, before its token is
    // dropped: an aborted request answers at once, and an answer that came
    // just before the folder was asked for again is taken up after that. A
    // Reload or a click on the folder while a job's listing of it runs then
    // tells the user nothing failed, and what the superseded listing brought
    // is never stored, not even until the newer listing ends.
    void aSupersededListingShowsNoFailureAndStoresNothing_data() {
        QTest::addColumn<bool>("byClick");   // else a Reload of the folder
        QTest::addColumn<bool>("answered");  // the job's listing had its answer just before
        QTest::newRow("reload, aborted") << false << false;
        QTest::newRow("click, aborted") << true << false;
        QTest::newRow("click, answer came first") << true << true;
    }
    void aSupersededListingShowsNoFailureAndStoresNothing() {
        QFETCH(bool, byClick);
        QFETCH(bool, answered);
        // Each listing waits for its answer (given by the test) or its abort;
        // either way it goes on from the event loop, as a request does.
        struct Call {
            QPointer<API::CancelToken> token;
            API::CancelToken gate;   // its cancelled(): the listing goes on
            std::optional<FileListing> answer;  // none: rclone's own, or aborted
            bool ended = false;
        };
        auto calls = std::make_shared<QList<std::shared_ptr<Call>>>();
        const FileItemPtr root = rootFolder("work");
        auto view = makeTree({root}, folderAt("work", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->loadTreeChildren(root);
        QVERIFY(waitListed(*view, root));
        const QStringList before = names(view->childrenProvider(root));
        QVERIFY(before.contains("a00"));
        QVERIFY(!before.contains("ghost"));
        view->model()->setLister([calls](FileItemPtr f, QPointer<API::CancelToken> cancel) -> QCoro::Task<FileListing> {
            auto call = std::make_shared<Call>();
            call->token = cancel;
            calls->append(call);
            API::CancelToken* gate = &call->gate;
            if (cancel)
                QObject::connect(cancel.data(), &API::CancelToken::cancelled, gate, [gate] { gate->cancel(); });
            co_await qCoro(gate, &API::CancelToken::cancelled);
            call->ended = true;
            if (call->answer)
                co_return *call->answer;
            if (!cancel || cancel->isCancelled())
                co_return FileListing{{}, QStringLiteral("Listing cancelled")};
            const FileListing listing = co_await fetchChildFileItemsResult(f, true, false, 3, false, cancel);
            co_return listing;
        });
        if (SnackBar::current())
            SnackBar::current()->hide();  // one an earlier case left
        QSignalSpy failed(view->model(), &FolderTreeModel::listingFailed);
        const auto failureShown = [] {
            return SnackBar::current() && SnackBar::current()->isVisible() &&
                   SnackBar::current()->text().startsWith("Failed to load data");
        };
        QVERIFY(!failureShown());

        // A job's listing of the folder is under way.
        QVERIFY(view->reloadAfterJob("", QStringLiteral("work")));
        QTRY_COMPARE_WITH_TIMEOUT(calls->size(), 1, 10000);
        QVERIFY(calls->at(0)->token && !calls->at(0)->token->isCancelled());

        // A newer listing of the folder supersedes it (and waits).
        if (answered) {
            FileListing ghost;
            const FileItemPtr g = folderAt("work", "ghost");
            g->Parent = root;
            ghost.items << g;
            calls->at(0)->answer = ghost;
            calls->at(0)->gate.cancel();
        }
        if (byClick)
            QTest::mouseClick(view->tree()->viewport(), Qt::LeftButton, {}, view->tree()->nameRect(root).center());
        else
            QVERIFY(view->reloadRequired("", QStringLiteral("work")));
        // Waited for as the program's own event loop turns (QTRY's waits
        // also drop objects deleted later between their turns).
        QVERIFY2(turnUntil([&] { return calls->size() == 2 && calls->at(0)->ended; }, 10000),
                 qPrintable(QStringLiteral("%1 listings").arg(calls->size())));
        QVERIFY(calls->at(0)->token.isNull() || calls->at(0)->token->isCancelled());
        QVERIFY(!calls->at(1)->ended);
        // The superseded listing's end: nothing reported, nothing stored.
        QCOMPARE(failed.count(), 0);
        QVERIFY(!failureShown());
        QCOMPARE(names(view->childrenProvider(root)), before);
        QVERIFY(!view->model()->listedKeys().contains("workghost"));

        // The newer listing ends with what is there now.
        QVERIFY(QDir().mkpath(m_work + "/later"));
        calls->at(1)->gate.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(calls->at(1)->ended && !view->model()->isLoading(root), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(childNamed(*view, root, "later"), 10000);
        QVERIFY(!childNamed(*view, root, "ghost"));
        QCOMPARE(failed.count(), 0);
        QVERIFY(!failureShown());
        QCOMPARE(calls->size(), 2);
        QVERIFY(QDir(m_work + "/later").removeRecursively());
    }

    // A Reload while the server is down keeps every row and says why.
    void failedReloadKeepsRows() {
        RcloneServer second;
        QVERIFY(QDir().mkpath(second.dataDir() + "/s/one/two"));
        QFile conf(second.configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[s]\ntype = alias\nremote = %1/s\n").arg(second.dataDir()).toUtf8());
        conf.close();
        QVERIFY(second.start());
        rctest::selectServer(second);
        const FileItemPtr root = rootFolder("s");
        auto view = makeTree({root}, folderAt("s", ""));
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(QCoro::waitFor(view->expandToFolder(folderAt("s", "one/two"))));
        const FileItemPtr one = childNamed(*view, root, "one");
        QVERIFY(one);
        const QStringList keys = view->model()->listedKeys();
        second.stop();

        QVERIFY(view->reloadRequired(""));
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(), 20000);
        QVERIFY(SnackBar::current()->text().startsWith("Failed to load data: "));
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        QTRY_VERIFY(!view->model()->isLoading(root));
        QCOMPARE(childNamed(*view, root, "one"), one);
        QCOMPARE(view->model()->listedKeys(), keys);
        QVERIFY(view->tree()->isItemExpanded(one));
        rctest::selectServer(*m_rclone);
    }

    void menuEntries_data() {
        QTest::addColumn<QString>("rootType");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("clipboard");
        QTest::addColumn<bool>("feature");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remote root") << "drive" << false << "" << 0 << true
                                     << "sync mount download upload copy newFolder reload";
        QTest::newRow("remote folder") << "drive" << false << "a" << 0 << true
                                       << "sync mount download upload cut copy delete rename newFolder reload "
                                          "publicLink";
        QTest::newRow("no public links") << "drive" << false << "a" << 2 << false
                                         << "sync mount download upload cut copy paste delete rename newFolder "
                                            "reload";
        QTest::newRow("alias root") << "alias" << false << "" << 1 << false
                                    << "sync download upload copy paste newFolder reload";
        QTest::newRow("alias folder") << "alias" << false << "a" << 0 << false
                                      << "sync download upload cut copy delete rename newFolder reload";
        QTest::newRow("local root") << "local" << true << "" << 0 << false
                                    << "sync mount copy newFolder openInExplorer reload";
        QTest::newRow("local folder") << "local" << true << "a" << 1 << false
                                      << "sync mount cut copy paste delete rename newFolder openInExplorer reload";
    }
    void menuEntries() {
        QFETCH(QString, rootType);
        QFETCH(bool, local);
        QFETCH(QString, path);
        QFETCH(int, clipboard);
        QFETCH(bool, feature);
        QFETCH(QString, expected);
        const QString remote = local ? QStringLiteral("/") : QStringLiteral("r");
        auto item = RemoteItemPtr::create(remote, rootType, local);
        if (!local)
            item->features = QJsonObject{{"PublicLink", feature}};
        auto view = makeTree({rootFolder(remote)}, folderAt(remote, ""), {item});
        if (clipboard > 0)
            CutCopyPaste::setItems(QList<FileItemPtr>(clipboard, folderAt("r", "c")), false);
        const FileItemPtr node = path.isEmpty() ? view->rootFolders().first() : folderAt(remote, path);
        QCOMPARE(actionNames(ExplorerTreeView::menuActions(view->menuContextFor(node))), expected);
    }

    // The menu's texts, and Sync and Mount using the tab's selected folder.
    void menuUsesSelectedFolder() {
        const FileItemPtr root = rootFolder("work");
        const FileItemPtr selected = folderAt("work:", "a20/b");
        int mountPanel = -1;
        ExplorerCommands commands;
        commands.onShowMountDialog = [&](int panel) { mountPanel = panel; };
        auto view = makeTree({root}, selected, {RemoteItemPtr::create("work", "drive")}, commands);
        CutCopyPaste::setItems({folderAt("work", "a00"), folderAt("work", "a01")}, false);
        std::unique_ptr<QMenu> menu(view->buildFolderMenu(folderAt("work", "a05")));
        QStringList texts;
        QList<bool> enabled;
        for (QAction* a : menu->actions()) {
            texts << a->text();
            enabled << a->isEnabled();
        }
        QCOMPARE(texts.first(), QStringLiteral("Sync"));
        QVERIFY(texts.contains(QStringLiteral("Paste 2 items")));
        QVERIFY(!enabled.first());  // no job editor registered: offered, not usable
        QVERIFY(enabled.at(1));     // Mount

        view->runMenuAction(MenuAction::mount, folderAt("work", "a05"));
        QCOMPARE(mountPanel, 1);
        QCOMPARE(TabConfig::instance().tabInfo(1), TabInfo("work", "a20/b"));

        view->runMenuAction(MenuAction::cut, folderAt("work", "a05"));
        QCOMPARE(CutCopyPaste::items().size(), 1);
        QVERIFY(CutCopyPaste::isCut());
        QCOMPARE(CutCopyPaste::items().first()->Path, QStringLiteral("a05"));
    }

    // Pictures of an opened tree and its menu, light and dark, English and
    // German (grabs/), and what a user would notice in the tree.
    void grabs_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light-en") << false << "en";
        QTest::newRow("dark-de") << true << "de";
    }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(&m_window);
        const FileItemPtr root = rootFolder("work");
        const FileItemPtr selected = folderAt("work", "a20/b");
        auto view = makeTree({root}, selected, {RemoteItemPtr::create("work", "drive")});
        view->resize(320, 420);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(view->tree()->verticalScrollBar()->value() > 0, 20000);
        auto* scrolling = view->findChild<QPropertyAnimation*>();
        QVERIFY(scrolling);
        QTRY_COMPARE(scrolling->state(), QAbstractAnimation::Stopped);
        const FileItemPtr a20 = childNamed(*view, root, "a20");
        QTest::mouseMove(view->tree()->viewport(), view->tree()->nameRect(a20).center());
        QVERIFY(uitest::saveGrab(view.get(), "tree"));
        VERIFY_READABLE(view.get());
        CutCopyPaste::setItems({folderAt("work", "a00")}, false);
        std::unique_ptr<QMenu> menu(view->buildFolderMenu(a20));
        menu->adjustSize();
        QVERIFY(uitest::saveGrab(menu.get(), "tree-menu"));
    }
};

QTEST_MAIN(TestExplorerTreeView)
#include "tst_explorer_tree_view.moc"
