/*
 * Drives a lazily listed folder tree inside a framed widget. Expander, click and redraw signals
 * from the tree widget all end in loadTreeChildren, which awaits the model and then opens the row
 * if asked. Scrolling to a folder reuses that path level by level and adds up visible rows on the
 * way. Reloads only set a dirty mark, so the listing itself starts when the row is painted. Menu
 * entries and drag events are passed on to the command and behaviour callbacks, many of which may
 * be empty. Code that resumes after a wait checks a QPointer to the view before touching members.
 */
#include "view/explorer/explorer_tree_view.h"

#include "controller/api/api.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/copy_paste_provider.h"
#include "controller/tab_config.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "theme/app_theme.h"
#include "util/common.h"
#include "util/log.h"
#include "util/rclone_path.h"
#include "view/components/snack_bar.h"
#include "view/explorer/alias_remote.h"
#include "view/explorer/explorer_menu.h"
#include "view/explorer/listing_pacer.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QQueue>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Used both as the layout margin and as the pen width, so the frame is painted in the strip that
// the tree leaves free.
constexpr int kFrameWidth = 2;
constexpr int kTreeFailureMessageMs = 5000;

// The timer is a local of the coroutine and so lives in its frame until the wait is over. The
// event loop keeps running meanwhile, so the caller must check afterwards that its own objects
// still exist.
QCoro::Task<void> waitMs(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// One level below `parent`: the path equals the target's, or the target lies
// inside it (a whole name followed by "/", so "ab/c" is not inside "a").
bool isSameOrInside(const QString& folder, const QString& target) {
    // With folder "a", the targets "a" and "a/b" match. An empty folder path matches every target,
    // because it stands for the top of a remote.
    return target == folder || folder.isEmpty() || target.startsWith(folder + QLatin1Char('/'));
}
} // namespace

ExplorerTreeView::ExplorerTreeView(QList<RemoteItemPtr> rootItems, QList<FileItemPtr> rootFolders,
                                   FileItemPtr selectedFolder, int panelIndex, ExplorerCommands commands,
                                   ExplorerTreeBehaviour behaviour,
                                   std::function<void(FileItemPtr)> onFolderSelectedByTreeView, QWidget* parent)
    : QWidget(parent),
      m_rootItems(std::move(rootItems)),
      m_rootFolders(std::move(rootFolders)),
      m_selectedFolder(std::move(selectedFolder)),
      m_panelIndex(panelIndex),
      m_commands(std::move(commands)),
      m_behaviour(std::move(behaviour)),
      m_onFolderSelected(std::move(onFolderSelectedByTreeView)) {
    setObjectName(QStringLiteral("explorerTreeView"));
    setAccessibleName(AppLocalizations::current().folder());
    // The model comes first because the tree widget is built on it. Its keys combine remote and
    // path, so equal paths on two remotes stay apart.
    m_model = new FolderTreeModel(m_rootFolders, FolderTreeModel::KeyMode::remoteAndPath, this);
    FolderTreeWidget::Style style;
    style.indentation = kIndentation;
    style.rowHeight = kRowHeight;
    style.hoverBorder = true;
    m_tree = new FolderTreeWidget(m_model, style, this);
    m_tree->setObjectName(QStringLiteral("explorerTree"));
    m_tree->setAccessibleName(AppLocalizations::current().folder());
    // Compares remote and path instead of pointers, since the selected folder may be a different
    // record object from the one in the tree. With no folder selected, no row is highlighted.
    m_tree->setHighlight([this](const FileItemPtr& item) {
        return m_selectedFolder && item->Remote == m_selectedFolder->Remote && item->Path == m_selectedFolder->Path;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrameWidth, kFrameWidth, kFrameWidth, kFrameWidth);
    layout->addWidget(m_tree);
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, [this] {
        setAccessibleName(AppLocalizations::current().folder());
        m_tree->setAccessibleName(AppLocalizations::current().folder());
    });

    // Callers of loadTreeChildren and their switches:
    //   expander of a folder never listed:   expand, no force, loading mark
    //   click on a row:                       no expand, force, loading mark
    //   row drawn while marked dirty:         no expand, force, no loading mark
    //   indexOf (scrolling to a folder):      expand, no force, no loading mark
    connect(m_tree, &FolderTreeWidget::loadRequested, this, [this](FileItemPtr node) { loadTreeChildren(node); });
    connect(m_tree, &FolderTreeWidget::folderClicked, this, [this](FileItemPtr node) { onFolderClicked(node); });
    connect(m_tree, &FolderTreeWidget::dirtyRowDrawn, this,
            [this](FileItemPtr node) { loadTreeChildren(node, false, true, false); });
    connect(m_tree, &FolderTreeWidget::folderMenuRequested, this,
            [this](QPoint pos, FileItemPtr node) { showFolderMenu(pos, node); });
    connect(&copyCutPasteStateProvider(), &CopyCutPasteStateNotifier::changed, this,
            &ExplorerTreeView::onClipboardStateChanged);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        update();
        m_tree->viewport()->update();
    });

    // Mouse and drop events of a scroll area arrive at its viewport, not at the tree widget
    // itself, so the filter and the drop flag belong there.
    m_tree->viewport()->installEventFilter(this);
    m_tree->viewport()->setAcceptDrops(true);
    setAcceptDrops(true);

    // After the first frame: open the tree down to the tab's folder.
    QPointer<ExplorerTreeView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_selectedFolder)
            self->expandToFolder(self->m_selectedFolder);
    });
}

ExplorerTreeView::~ExplorerTreeView() { *m_alive = false; }

// The highlight callback reads m_selectedFolder whenever it is asked, so a repaint is enough. The
// tree neither opens nor scrolls here; folderSelected does that.
void ExplorerTreeView::setSelectedFolder(FileItemPtr folder) {
    m_selectedFolder = std::move(folder);
    m_tree->viewport()->update();
}

// The shared pointer is captured by value, which keeps the folder record alive until the queued
// call runs.
void ExplorerTreeView::folderSelected(FileItemPtr folder) {
    QPointer<ExplorerTreeView> self(this);
    QTimer::singleShot(0, this, [self, folder] {
        if (self && folder)
            self->expandToFolder(folder);
    });
}

// Walks level by level over what has been listed so far, including children of collapsed folders,
// and starts no listing. Without a remote the path alone decides: for two roots that both have the
// path "", the first one is returned.
FileItemPtr ExplorerTreeView::findFolder(const QString& path, const std::optional<QString>& remote) const {
    QQueue<FileItemPtr> queue;
    for (const FileItemPtr& root : m_rootFolders)
        queue.enqueue(root);
    while (!queue.isEmpty()) {
        const FileItemPtr node = queue.dequeue();
        if (node->Path == path && (!remote || node->Remote == remote))
            return node;
        for (const FileItemPtr& child : childrenProvider(node))
            queue.enqueue(child);
    }
    return {};
}

// Starts no listing itself. The repaint makes the tree draw the row if it is visible, and drawing
// a dirty row leads to a forced load; a row hidden in a collapsed folder keeps its mark until it
// is shown.
void ExplorerTreeView::markDirty(const FileItemPtr& node) {
    node->Dirty = true;
    m_model->refreshItem(node);
    m_tree->viewport()->update();
}

// Marks the folder at once, without asking its pacer. Use reloadAfterJob where many requests may
// come close together.
bool ExplorerTreeView::reloadRequired(const QString& path, std::optional<QString> remote) {
    const FileItemPtr node = findFolder(path, remote);
    if (!node)
        return false;
    markDirty(node);
    return true;
}

ListingPacer* ExplorerTreeView::listingsOf(const FileItemPtr& node) {
    const QString key = m_model->keyOf(node);
    // A reference to the hash slot, so the assignment below stores the new pacer in the hash. Each
    // pacer is a child of this view and its entry is not removed, so it lasts as long as the view
    // does.
    ListingPacer*& pacer = m_listings[key];
    if (!pacer) {
        // When due, the folder (as listed then: its record may be another
        // one by now) is marked, and listed once its row is drawn.
        const QString path = node->Path;
        const std::optional<QString> remote = node->Remote;
        pacer = new ListingPacer(
            [this, path, remote] {
                if (const FileItemPtr now = findFolder(path, remote))
                    markDirty(now);
            },
            this);
    }
    return pacer;
}

bool ExplorerTreeView::reloadAfterJob(const QString& path, std::optional<QString> remote) {
    const FileItemPtr node = findFolder(path, remote);
    // A folder never listed (nor being listed) shows its subfolders as they
    // are when it is first opened.
    if (!node || (!m_model->isListed(node) && !m_model->isLoading(node)))
        return false;
    // Only reports the change. The pacer decides when its callback runs, and that callback marks
    // the folder dirty.
    listingsOf(node)->changed();
    return true;
}

// Reads the hash with value(), so asking about a folder does not create a pacer for it. The dirty
// flag is checked on the record now in the tree, not on the one passed in, and covers the time
// between the pacer's callback and the drawing of the row.
bool ExplorerTreeView::isJobReloadPending(const FileItemPtr& folder) const {
    if (!folder)
        return false;
    const ListingPacer* pacer = m_listings.value(m_model->keyOf(folder));
    const FileItemPtr now = findFolder(folder->Path, folder->Remote);
    return (pacer && (pacer->pending() || pacer->underWay())) || (now && now->Dirty.value_or(false));
}

// The node is taken by value because the coroutine outlives the call: callers such as the signal
// handlers drop the returned task and do not wait for it.
QCoro::Task<void> ExplorerTreeView::loadTreeChildren(FileItemPtr node, bool expand, bool force, bool updateState) {
    QPointer<ExplorerTreeView> self(this);
    // A forced listing sees every change made until now: one of the folder
    // still under way is cancelled, and the asks of jobs wait for this one.
    QPointer<ListingPacer> pacer;
    QPointer<API::CancelToken> cancel;
    // Only forced loads go through the pacer. For an unforced load both pointers stay null and the
    // model gets no cancel token.
    if (force && node) {
        pacer = listingsOf(node);
        cancel = pacer->begin();
    }
    const FolderTreeModel::Outcome outcome = co_await m_model->loadChildren(node, force, updateState, cancel);
    // The view may have been destroyed during the await, so nothing of it may be touched before
    // this check.
    if (!self)
        co_return;
    // Must come before the early returns below: a listing that failed or was superseded is
    // reported as ended too. The token tells the pacer which of its listings this was.
    if (pacer)
        pacer->end(cancel);
    // A newer listing has taken over, so this one ends silently, without an error message and
    // without opening the row.
    if (outcome.superseded)
        co_return;
    if (outcome.error) {
        appLogError(QStringLiteral("loadTreeChildren - ") + *outcome.error);
        showSnackBar(AppLocalizations::current().failedToLoadData(*outcome.error), SnackBarKind::failure,
                     kTreeFailureMessageMs);
        co_return;
    }
    if (expand && outcome.listed)
        m_tree->expandItem(node);
}

// The load is started but not awaited, so the selection callback runs without waiting for the
// listing to finish.
void ExplorerTreeView::onFolderClicked(const FileItemPtr& node) {
    // The clicked folder's subfolders are listed afresh; the tree neither
    // opens nor scrolls.
    loadTreeChildren(node, false, true, true);
    if (m_onFolderSelected)
        m_onFolderSelected(node);
}

QList<FileItemPtr> ExplorerTreeView::childrenProvider(const FileItemPtr& node) const {
    return m_model->listedChildren(node).value_or(QList<FileItemPtr>());
}

// Counts the visible rows of this folder's subtree, itself included. An open folder with three
// closed children gives 4; if one of those children is open with two closed children of its own,
// the result is 6.
int ExplorerTreeView::numberOfExpandedNodes(const FileItemPtr& node) const {
    int n = 1;
    if (m_tree->isItemExpanded(node)) {
        for (const FileItemPtr& child : childrenProvider(node))
            n += numberOfExpandedNodes(child);
    }
    return n;
}

// Works in two ways. If the target lies below the parent, the result is its zero-based row counted
// from the parent's first child. If it does not, the loop runs to the end and the result is the
// number of visible rows below the parent, which is how open siblings are measured.
QCoro::Task<std::optional<int>> ExplorerTreeView::indexOf(FileItemPtr parent, FileItemPtr target) {
    QPointer<ExplorerTreeView> self(this);
    co_await loadTreeChildren(parent, true, false, false);
    if (!self)
        co_return std::nullopt;
    // Still empty when the folder has no listing, for example after a first listing that failed.
    // The whole search then gives up, since the row count would be wrong.
    const std::optional<QList<FileItemPtr>> children = m_model->listedChildren(parent);
    if (!children)
        co_return std::nullopt;
    int extra = 0;
    for (int i = 0; i < children->size(); ++i) {
        const FileItemPtr child = children->at(i);
        if (child->Path == target->Path)
            co_return i + extra;
        if (isSameOrInside(child->Path, target->Path)) {
            const std::optional<int> below = co_await indexOf(child, target);
            if (!self || !below)
                co_return std::nullopt;
            // Counts the siblings before this child, their open descendants, the child's own row
            // and the position below it. With i = 2, extra = 3 and below = 1 the target is at row
            // 7.
            co_return i + extra + 1 + *below;
        }
        // An open sibling above the target pushes it down by its visible descendants. The
        // sibling's own row is already counted in i.
        if (m_tree->isItemExpanded(child)) {
            const std::optional<int> rows = co_await indexOf(child, target);
            if (!self || !rows)
                co_return std::nullopt;
            extra += *rows;
        }
    }
    // The target was not found here, so this is the size of the visible block: three children, one
    // of them open with two closed children, give 3 + 2 = 5.
    co_return int(children->size()) + extra;
}

QCoro::Task<bool> ExplorerTreeView::expandToFolder(FileItemPtr target) {
    if (!target || m_rootFolders.isEmpty())
        co_return false;
    QPointer<ExplorerTreeView> self(this);
    // The first root is the fallback when no root matches both the remote and the start of the
    // path.
    FileItemPtr chosen = m_rootFolders.first();
    for (const FileItemPtr& root : m_rootFolders) {
        if (target->Path.startsWith(root->Path) && root->Remote == target->Remote) {
            chosen = root;
            break;
        }
    }
    // Counts the rows above the chosen root. The root's own row is left out, so a target below it
    // ends up one row under the top. For example, with one closed root before the chosen one and
    // the target as its first child, count is 1 + 0 and the chosen root is scrolled to the top.
    int count = 0;
    for (const FileItemPtr& root : m_rootFolders) {
        if (root->Remote == chosen->Remote)
            break;
        count += numberOfExpandedNodes(root);
    }
    if (chosen->Path != target->Path) {
        const std::optional<int> rows = co_await indexOf(chosen, target);
        if (!self || !rows)
            co_return false;
        count += *rows;
    }

    co_await waitMs(kScrollDelayMs);
    if (!self)
        co_return false;
    // Measured once from the first root's row and kept for later calls. If that row has no valid
    // rectangle yet, nothing is stored and the next call measures again.
    if (m_rowHeight <= 0) {
        const QRect first = m_tree->visualRect(m_model->indexForItem(m_rootFolders.first()));
        if (!first.isValid() || first.height() <= 0)
            co_return false;
        m_rowHeight = first.height();
    }
    QScrollBar* bar = m_tree->verticalScrollBar();
    // Limited to the end of the scroll range, so a target near the bottom appears lower in the
    // view. Ten rows of 28 pixels ask for 280, but a maximum of 200 gives 200.
    const int offset = std::min(int(count * m_rowHeight), bar->maximum());
    if (!m_scroll) {
        m_scroll = new QPropertyAnimation(bar, "value", this);
        m_scroll->setDuration(kScrollAnimationMs);
        m_scroll->setEasingCurve(QEasingCurve::InOutQuad);
    }
    // One animation is reused for every scroll. Stopping it and starting from the bar's present
    // value lets a new request continue from where a running scroll had got to.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(offset);
    m_scroll->start();
    co_return true;
}

// ---------------------------------------------------------------------------
// Folder menu

QList<MenuAction> ExplorerTreeView::menuActions(const MenuContext& c) {
    QList<MenuAction> out{MenuAction::sync};
    if (!c.isAliasRemote)
        out << MenuAction::mount;
    if (!c.isLocalTab)
        out << MenuAction::download << MenuAction::upload;
    if (!c.isRoot)
        out << MenuAction::cut;
    out << MenuAction::copy;
    if (c.clipboardCount > 0)
        out << MenuAction::paste;
    if (!c.isRoot)
        out << MenuAction::delete_ << MenuAction::rename;
    out << MenuAction::newFolder;
    if (c.isLocalTab)
        out << MenuAction::openInExplorer;
    out << MenuAction::reload;
    if (!c.isRoot && c.publicLinkFeature)
        out << MenuAction::publicLink;
    return out;
}

ExplorerTreeView::MenuContext ExplorerTreeView::menuContextFor(const FileItemPtr& node) const {
    MenuContext c;
    c.isRoot = node->Path.isEmpty();
    // value(0) gives null for an empty list, so with no roots the alias and public link flags stay
    // false.
    const RemoteItemPtr first = m_rootItems.value(0);
    c.isAliasRemote = first && isAliasRemote(first);
    c.isLocalTab = !m_rootFolders.isEmpty() && isLocalFs(m_rootFolders.first()->Remote);
    c.clipboardCount = int(CutCopyPaste::items().size());
    c.publicLinkFeature = first && first->offersPublicLink();
    // The context is already filled at this point and the task is not awaited, so opening the menu
    // does not wait for the answer.
    if (first && !first->featuresError.isEmpty())  // could not be read: asked again for the next menu
        [[maybe_unused]] auto asking = FetchRemoteList::instance().fetchFeatures(first);
    return c;
}

QMenu* ExplorerTreeView::buildFolderMenu(const FileItemPtr& node) {
    const AppLocalizations& t = AppLocalizations::current();
    QMenu* menu = explorer_menu::makeMenu(this, QStringLiteral("treeFolderMenu"));
    // An entry whose command callback is empty is still added, but marked as not available. Cut,
    // copy and opening in the file manager need no callback and stay available.
    for (MenuAction action : menuActions(menuContextFor(node))) {
        QString text;
        QString icon;
        bool available = true;
        switch (action) {
        case MenuAction::sync:
            text = t.sync(), icon = QStringLiteral("sync"), available = bool(m_commands.onShowSyncJobDialog);
            break;
        case MenuAction::mount:
            text = t.mount(), icon = QStringLiteral("add_to_drive"), available = bool(m_commands.onShowMountDialog);
            break;
        case MenuAction::download:
            text = t.download(), icon = QStringLiteral("download"), available = bool(m_commands.onDownload);
            break;
        case MenuAction::upload:
            text = t.upload(), icon = QStringLiteral("upload"), available = bool(m_commands.onUpload);
            break;
        case MenuAction::cut: text = t.cut(), icon = QStringLiteral("content_cut"); break;
        case MenuAction::copy: text = t.copy(), icon = QStringLiteral("content_copy"); break;
        case MenuAction::paste:
            text = t.pasteMultipleItems(CutCopyPaste::items().size());
            icon = QStringLiteral("content_paste"), available = bool(m_commands.onPaste);
            break;
        case MenuAction::delete_:
            text = t.delete_(), icon = QStringLiteral("delete"), available = bool(m_commands.onDelete);
            break;
        case MenuAction::rename:
            text = t.rename(), icon = QStringLiteral("drive_file_rename_outline"), available = bool(m_commands.onRename);
            break;
        case MenuAction::newFolder:
            text = t.newFolder(), icon = QStringLiteral("create_new_folder");
            available = bool(m_commands.onCreateDirectory);
            break;
        case MenuAction::openInExplorer:
            text = t.openInExplorer(), icon = QStringLiteral("open_in_new");
            break;
        case MenuAction::reload:
            text = t.reload(), icon = QStringLiteral("refresh"), available = bool(m_commands.onReload);
            break;
        case MenuAction::publicLink:
            text = t.getPublicLink(), icon = QStringLiteral("link"), available = bool(m_commands.onGetPublicLink);
            break;
        case MenuAction::info: break;
        }
        explorer_menu::addEntry(menu, action, text, icon, available);
    }
    return menu;
}

void ExplorerTreeView::showFolderMenu(QPoint globalPos, FileItemPtr node) {
    if (!node)
        return;
    QMenu* menu = buildFolderMenu(node);
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
    // closes. The node is captured by value so that its record is still there when an entry is
    // chosen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ExplorerTreeView> self(this);
    connect(menu, &QMenu::triggered, this, [self, node](QAction* a) {
        if (self)
            self->runMenuAction(explorer_menu::actionOf(a), node);
    });
    menu->popup(globalPos);
}

void ExplorerTreeView::runMenuAction(MenuAction action, const FileItemPtr& node) {
    // Sync and Mount take the tab's selected folder, not the clicked one.
    const auto recordTabInfo = [this] {
        if (!m_selectedFolder)
            return;
        QString remote = m_selectedFolder->Remote.value_or(QString());
        if (remote.endsWith(QLatin1Char(':')))
            remote.chop(1);
        TabConfig::instance().setTabInfo(m_panelIndex, remote, m_selectedFolder->Path);
    };
    switch (action) {
    case MenuAction::sync:
        if (m_commands.onShowSyncJobDialog) {
            recordTabInfo();
            m_commands.onShowSyncJobDialog(m_panelIndex);
        }
        break;
    case MenuAction::mount:
        if (m_commands.onShowMountDialog) {
            recordTabInfo();
            m_commands.onShowMountDialog(m_panelIndex);
        }
        break;
    case MenuAction::download:
        if (m_commands.onDownload)
            m_commands.onDownload({node});
        break;
    case MenuAction::upload:
        if (m_commands.onUpload)
            m_commands.onUpload(node);
        break;
    case MenuAction::cut:
        // Clears the clipboard first, so earlier items do not remain beside this folder. Copy does
        // the same.
        CutCopyPaste::clearItems();
        CutCopyPaste::cutItem(node);
        break;
    case MenuAction::copy:
        CutCopyPaste::clearItems();
        CutCopyPaste::copyItem(node);
        break;
    case MenuAction::paste:
        if (m_commands.onPaste)
            m_commands.onPaste(node);
        break;
    case MenuAction::delete_:
        if (m_commands.onDelete)
            m_commands.onDelete({node});
        break;
    case MenuAction::rename:
        if (m_commands.onRename)
            m_commands.onRename(node);
        break;
    case MenuAction::newFolder:
        if (m_commands.onCreateDirectory)
            m_commands.onCreateDirectory(node);
        break;
    case MenuAction::openInExplorer:
        openInFileManager(node->Remote.value_or(QString()), node->Path);
        break;
    case MenuAction::reload:
        if (m_commands.onReload)
            m_commands.onReload(node);
        break;
    case MenuAction::publicLink:
        if (m_commands.onGetPublicLink)
            m_commands.onGetPublicLink(node);
        break;
    case MenuAction::info:
        break;
    }
}

// ---------------------------------------------------------------------------
// Pointer, clipboard keys, drag and drop, frame

void ExplorerTreeView::setHovered(bool hovered) {
    // Repeated events with the same state stop here, so hoveredChanged is emitted only on a real
    // change.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
    emit hoveredChanged(hovered);
    if (hovered)
        onClipboardStateChanged();  // a shortcut pressed outside every list applies here
}

void ExplorerTreeView::enterEvent(QEnterEvent* e) {
    setHovered(true);
    QWidget::enterEvent(e);
}

void ExplorerTreeView::leaveEvent(QEvent* e) {
    setHovered(false);
    QWidget::leaveEvent(e);
}

// Repaints even when no key flag is set, because the shared copy-waiting state also decides the
// frame colour. The behaviour callback is queued only if copy, cut or paste is pressed.
void ExplorerTreeView::onClipboardStateChanged() {
    update();
    const CopyCutPasteState flags = copyCutPasteStateProvider().state();
    if (!flags.isCopyPressed && !flags.isCutPressed && !flags.isPastePressed)
        return;
    // After the frame, with the flags read now.
    QPointer<ExplorerTreeView> self(this);
    QTimer::singleShot(0, this, [self, flags] {
        if (self && self->m_behaviour.clipboardCheck)
            self->m_behaviour.clipboardCheck(self, flags);
    });
}

void ExplorerTreeView::setCopyWaiting(bool waiting) {
    m_copyWaiting = waiting;
    update();
}

void ExplorerTreeView::setDragState(bool isDragOver, bool canAcceptDrop) {
    m_dragOver = isDragOver;
    m_canAcceptDrop = canAcceptDrop;
    update();
}

QColor ExplorerTreeView::frameColor() const {
    const QColor green = QColor::fromRgb(0x4C, 0xAF, 0x50);
    const QColor red = QColor::fromRgb(0xF4, 0x43, 0x36);
    // A drag takes precedence over a waiting copy. The waiting state can come from this view or
    // from the shared provider, and shows only while the pointer is inside.
    if (m_dragOver)
        return m_canAcceptDrop ? green : red;
    const bool waiting = m_copyWaiting || copyCutPasteStateProvider().state().isCopyWaiting;
    if (waiting && m_hovered)
        return green;
    return Qt::transparent;
}

void ExplorerTreeView::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    QPainter p(this);
    p.fillRect(rect(), theme.brightSurface.isValid() ? theme.brightSurface : theme.surface);
    const QColor frame = frameColor();
    if (frame.alpha() > 0) {
        p.setPen(QPen(frame, kFrameWidth));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so moving it in by 1, half of the frame width, keeps
        // the stroke inside the widget: the left line at x = 1 covers 0 to 2. A new frame width
        // needs a new inset.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// Only the name area counts as the row. A point on the blank part beside a name gives null, so no
// drag starts there and drop handlers see no row.
FileItemPtr ExplorerTreeView::rowAt(const QPoint& viewportPos) const {
    const FileItemPtr item = m_model->itemAt(m_tree->indexAt(viewportPos));
    return item && m_tree->nameRect(item).contains(viewportPos) ? item : FileItemPtr();
}

bool ExplorerTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    const ExplorerTreeBehaviour& drag = m_behaviour;
    switch (event->type()) {
    // Remembers the row under a left press as a possible drag and lets the event continue, so that
    // the tree still handles clicks. Any other button clears the candidate.
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressPos = e->position().toPoint();
        m_pressed = e->button() == Qt::LeftButton ? rowAt(m_pressPos) : FileItemPtr();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_pressed && (e->buttons() & Qt::LeftButton) && drag.startDrag &&
            (e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Taking the row out of m_pressed first means that one press starts at most one drag,
            // even if more moves arrive during the callback.
            const FileItemPtr grabbed = std::exchange(m_pressed, FileItemPtr());
            // The last argument is the grab point within the name: a press at (50, 40) on a name
            // that starts at (44, 28) gives (6, 12).
            drag.startDrag(this, grabbed, m_pressPos - m_tree->nameRect(grabbed).topLeft());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed.reset();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast also holds for DragEnter, because QDragEnterEvent derives from QDragMoveEvent.
        auto* e = static_cast<QDragMoveEvent*>(event);
        const bool accepted = drag.dragMove && drag.dragMove(this, e, rowAt(e->position().toPoint()));
        if (accepted)
            e->acceptProposedAction();
        else
            e->ignore();
        // Enter must be accepted for moves (and the red frame) to follow.
        if (event->type() == QEvent::DragEnter && drag.dragMove)
            e->accept();
        return true;
    }
    case QEvent::DragLeave:
        // A leave handler replaces the default reset, so the frame state is then up to that
        // handler.
        if (drag.dragLeave)
            drag.dragLeave(this);
        else
            setDragState(false, false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (drag.drop)
            drag.drop(this, e, rowAt(e->position().toPoint()));
        // Reset after the handler, so the drag frame disappears whether or not the drop was taken.
        setDragState(false, false);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
