#include "view/explorer/explorer_view.h"

#include "controller/provider/job_status_notifier.h"
#include "controller/tab_config.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/rclone_path.h"
#include "view/components/component_util.h"
#include "view/components/material_icon.h"
#include "view/components/when_shown.h"
#include "view/components/ui_icons.h"
#include "view/explorer/alias_remote.h"
#include "view/explorer/explorer_clipboard.h"
#include "view/explorer/explorer_drag_drop.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_menu.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/path_suggestions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The divider between the tree and the list: a small drag-handle mark in its
// centre, lying along the divider (a quarter turn when the two stand side by side).
class ExplorerDividerHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppTheme& t = AppTheme::current();
        constexpr int kMark = 12;
        const QPixmap mark = components::materialPixmap(QStringLiteral("drag_handle"), t.iconColor, kMark,
                                                        devicePixelRatioF());
        p.translate(QRectF(rect()).center());
        if (orientation() == Qt::Horizontal)
            p.rotate(90.0);
        p.drawPixmap(QPointF(-kMark / 2.0, -kMark / 2.0), mark);
    }
};

class ExplorerDividerSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new ExplorerDividerHandle(orientation(), this); }
};

// The path row's icon buttons carry their icon name; applyTheme draws them.
QToolButton* iconButton(const char* icon, const QString& objectName) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setProperty("iconName", QString::fromLatin1(icon));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setFixedSize(30, 30);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

FileItemPtr rootFolderFor(const RemoteItemPtr& item) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Size = -1;
    f->ID = QString();
    f->Name = item->isLocal ? item->currentRemoteName : QStringLiteral("/");
    f->Remote = item->currentRemoteName;
    f->DisplayName = item->displayName;
    return f;
}
} // namespace

ExplorerView::ExplorerView(ExplorerViewLayout layout, QList<RemoteItemPtr> rootItems, int panelIndex, int tabIndex,
                           ExplorerServices services, std::function<void(FileItemPtr)> onSelectedItemChanged,
                           QWidget* parent)
    : QWidget(parent), m_rootItems(std::move(rootItems)), m_panelIndex(panelIndex), m_tabIndex(tabIndex),
      m_services(std::move(services)), m_onSelectedItemChanged(std::move(onSelectedItemChanged)), m_layout(layout) {
    setObjectName(QStringLiteral("explorerView"));
    for (const RemoteItemPtr& item : std::as_const(m_rootItems))
        m_rootFolders << rootFolderFor(item);
    // The start folder is a record of its own, not the root folder.
    const RemoteItemPtr first = m_rootItems.first();
    m_selectedFolder = FileItemPtr::create();
    m_selectedFolder->IsDir = true;
    m_selectedFolder->Size = -1;
    m_selectedFolder->ID = QString();
    m_selectedFolder->Path = first->path;
    // At a root the name is the root's own, as the tree's root node has it.
    m_selectedFolder->Name = first->path.isEmpty() ? rootFolderFor(first)->Name : first->path.section(QLatin1Char('/'), -1);
    m_selectedFolder->Remote = first->currentRemoteName;

    // The commands the tree and the list offer: the file commands (the rename
    // shows its wait in this tab's list), the drop, the reload, and the job
    // editor and mount dialog of this panel when they were given.
    const QPointer<ExplorerView> tab(this);
    explorer_commands::fillCommands(m_commands, [tab]() -> ExplorerListView* { return tab ? tab->list() : nullptr; },
                                    m_services.transferAskers);
    explorer_dnd::fillCommands(m_commands, m_services.transferAskers.clash);
    m_commands.onReload = [this](FileItemPtr folder) { onReload(folder); };
    m_commands.onShowSyncJobDialog = m_services.showSyncJobDialog;
    m_commands.onShowMountDialog = m_services.showMountDialog;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildPathRow());
    m_splitter = new ExplorerDividerSplitter(m_layout == ExplorerViewLayout::vertical ? Qt::Vertical : Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("explorerBody"));
    m_splitter->setHandleWidth(kDividerSize);
    m_splitter->setChildrenCollapsible(true);
    // The tree and the list share the keyboard clipboard and drag and drop of
    // every tab; the list has the file menus too.
    ExplorerTreeBehaviour treeBehaviour;
    treeBehaviour.clipboardCheck = [](ExplorerTreeView* tree, CopyCutPasteState flags) {
        explorer_clipboard::clipboardCheck(tree, flags);
    };
    explorer_dnd::fillBehaviour(treeBehaviour);
    ExplorerListBehaviour listBehaviour;
    listBehaviour.showPopupMenu = &explorer_menu::showListMenu;
    listBehaviour.clipboardCheck = [](ExplorerListView* list, CopyCutPasteState flags) {
        explorer_clipboard::clipboardCheck(list, flags);
    };
    explorer_dnd::fillBehaviour(listBehaviour);
    m_tree = new ExplorerTreeView(m_rootItems, m_rootFolders, m_selectedFolder, m_panelIndex, m_commands,
                                  std::move(treeBehaviour), [this](FileItemPtr f) { onFolderSelectedByTreeView(f); });
    m_list = new ExplorerListView(m_rootItems, m_selectedFolder, m_panelIndex, m_tabIndex, m_commands,
                                  std::move(listBehaviour), [this](FileItemPtr f) { onFolderSelectedByListView(f); });
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            m_treeShare = std::clamp(double(sizes.value(0)) / total, 0.0, 1.0);
        m_dividerMoved = true;
    });
    column->addWidget(m_splitter, 1);

    connect(&JobStatusNotifier::instance(), &JobStatusNotifier::changed, this, &ExplorerView::handleFinishedJobs);
    connect(&SettingsController::instance(), &SettingsController::changed, this,
            [this] { setLayoutMode(SettingsController::instance().state().explorerViewLayout); });
    // A tab not shown takes a new language or theme when it shows again.
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this,
            [this] { components::whenShown(this, "language", [this] { retranslate(); }); });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            [this] { components::whenShown(this, "theme", [this] { applyTheme(); }); });
    retranslate();
    applyTheme();
    m_pathSuggestions = new PathSuggestions(this);
}

ExplorerView::~ExplorerView() = default;

bool ExplorerView::isAliasTab() const { return isAliasRemote(m_rootItems.first()); }

FileItemPtr ExplorerView::shownFolder() const {
    const FileItemPtr shown = m_list ? m_list->currentFolder() : FileItemPtr();
    return shown ? shown : m_selectedFolder;
}

bool ExplorerView::isLocalTab() const { return m_rootItems.first()->isLocal; }

QWidget* ExplorerView::buildPathRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pathRow"));
    row->setFixedHeight(kPathRowHeight);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 5, 8, 5);
    h->setSpacing(4);
    m_remoteLabel = components::plainLabel(QString());
    m_remoteLabel->setObjectName(QStringLiteral("remoteLabel"));
    QFont bold = AppTheme::current().font();
    bold.setWeight(QFont::Bold);
    m_remoteLabel->setFont(bold);
    h->addWidget(m_remoteLabel);
    m_chevron = new QLabel;
    m_chevron->setObjectName(QStringLiteral("pathChevron"));
    h->addWidget(m_chevron);
    m_pathField = new QLineEdit;
    m_pathField->setObjectName(QStringLiteral("pathField"));
    m_pathField->setFrame(false);
    // Left empty, the field names the shown folder again.
    connect(m_pathField, &QLineEdit::editingFinished, this, [this] {
        if (m_pathField->text().isEmpty())
            m_pathField->setText(shownFolder()->Path);
    });
    h->addWidget(m_pathField, 1);
    h->addSpacing(10);
    m_aliasSlot = new QWidget;
    m_aliasSlot->setObjectName(QStringLiteral("aliasButtonSlot"));
    auto* aliasBox = new QHBoxLayout(m_aliasSlot);
    aliasBox->setContentsMargins(0, 0, 0, 0);
    aliasBox->addWidget(buildAliasButton(this));
    h->addWidget(m_aliasSlot);
    h->addSpacing(8);

    // Mount: not on a local tab; shown but off on an alias tab.
    if (!isLocalTab()) {
        auto* mount = iconButton("add_to_drive", QStringLiteral("mountButton"));
        mount->setEnabled(!isAliasTab());
        connect(mount, &QToolButton::clicked, this, [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_mount"));
            QString remote = m_selectedFolder->Remote.value_or(QString());
            if (remote.endsWith(QLatin1Char(':')))
                remote.chop(1);
            TabConfig::instance().setTabInfo(m_panelIndex, remote, m_selectedFolder->Path);
            if (m_services.showMountDialog)
                m_services.showMountDialog(m_panelIndex);
        });
        m_mountButton = mount;
        h->addWidget(mount);
        auto* edit = iconButton("settings", QStringLiteral("editRemoteButton"));
        edit->setEnabled(bool(m_services.editRemote));
        connect(edit, &QToolButton::clicked, this, [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_remote"));
            if (m_services.editRemote) {
                QPointer<ExplorerView> self(this);
                m_services.editRemote(m_selectedFolder->Remote.value_or(QString()), [self] {
                    if (self)
                        self->onReload(self->m_selectedFolder);
                });
            }
        });
        m_editButton = edit;
        h->addWidget(edit);
    }
    auto* reload = iconButton("refresh", QStringLiteral("reloadButton"));
    connect(reload, &QToolButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_reload"));
        onReload(m_selectedFolder);
    });
    m_reloadButton = reload;
    h->addWidget(reload);
    // Every tooltip of the row waits a second before it shows.
    for (QWidget* w : row->findChildren<QWidget*>())
        components::delayToolTip(w, kToolTipDelayMs);
    return row;
}

void ExplorerView::retranslate() {
    const AppLocalizations& t = AppLocalizations::current();
    if (m_mountButton) {
        m_mountButton->setToolTip(isAliasTab() ? t.cannotMountAliasRemote() : t.mount());
        m_mountButton->setAccessibleName(t.mount());
    }
    if (m_editButton) {
        m_editButton->setToolTip(t.editRemote());
        m_editButton->setAccessibleName(t.editRemote());
    }
    m_reloadButton->setToolTip(t.reload());
    m_reloadButton->setAccessibleName(t.reload());
    m_pathField->setAccessibleName(t.path());
    m_remoteLabel->setText(m_selectedFolder->Remote.value_or(m_selectedFolder->Name));
    if (m_pathField->text().isEmpty() && !shownFolder()->Path.isEmpty())
        m_pathField->setText(shownFolder()->Path);
}

void ExplorerView::applyTheme() {
    const AppTheme& theme = AppTheme::current();
    const QColor color = theme.dark ? QColor(Qt::white) : theme.iconColor;
    components::setTextColor(m_remoteLabel, theme.onSurface);
    // No border: the field reads as part of the row; with the keyboard in it
    // a line in the primary colour underlines it.
    m_pathField->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none;"
                                              " border-bottom: 2px solid transparent; border-radius: 0px; padding: 3px 6px 1px 6px; }"
                                              "QLineEdit:focus { border-bottom-color: %3; }")
                                   .arg((theme.dark ? theme.surface : theme.brightSurface).name(), theme.onSurface.name(),
                                        theme.primary.name()));
    m_chevron->setPixmap(uiIcon(QStringLiteral("chevron_right"), color).pixmap(QSize(18, 18), devicePixelRatioF()));
    for (QAbstractButton* b : {m_mountButton, m_editButton, m_reloadButton}) {
        if (!b)
            continue;
        // A button that cannot be used is drawn faint.
        const QString name = b->property("iconName").toString();
        QIcon icon = uiIcon(name, color);
        const QIcon faint = uiIcon(name, AppTheme::withAlpha(color, 80));
        for (int size : {20, 40})
            icon.addPixmap(faint.pixmap(QSize(size, size)), QIcon::Disabled);
        b->setIcon(icon);
        b->setStyleSheet(components::flatIconButtonStyle());
    }
}

void ExplorerView::selectFolder(const FileItemPtr& folder) {
    m_selectedFolder = folder;
    m_pathField->setText(folder->Path);
    m_remoteLabel->setText(folder->Remote.value_or(folder->Name));
    if (m_onSelectedItemChanged)
        m_onSelectedItemChanged(folder);
    m_tree->setSelectedFolder(folder);
    m_list->setFolder(folder);
    emit selectedFolderChanged(folder);
}

void ExplorerView::onFolderSelectedByTreeView(FileItemPtr folder) { selectFolder(folder); }

void ExplorerView::onFolderSelectedByListView(FileItemPtr folder) {
    selectFolder(folder);
    if (m_tree->isVisible())
        m_tree->folderSelected(folder);
}

void ExplorerView::onReload(FileItemPtr folder) {
    UsageDataCollector::instance().logEvent(QStringLiteral("on_reload_folder"));
    m_tree->reloadRequired(folder->Path, folder->Remote);
    // Another folder (the tree's menu) is shown by the list and named by the
    // path row; the tab's selected folder and every tree node stay as they are.
    m_list->reloadFolder(folder);
    const FileItemPtr shown = m_list->currentFolder();
    m_pathField->setText(shown->Path);
    m_remoteLabel->setText(shown->Remote.value_or(shown->Name));
}

void ExplorerView::setLayoutMode(ExplorerViewLayout layout) {
    if (layout == m_layout)
        return;
    m_layout = layout;
    m_splitter->setOrientation(layout == ExplorerViewLayout::vertical ? Qt::Vertical : Qt::Horizontal);
    applyShares();
}

void ExplorerView::dragDivider(int delta) {
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        return;
    m_treeShare = std::clamp(m_treeShare + double(delta) / total, 0.0, 1.0);
    m_dividerMoved = true;
    applyShares();
}

void ExplorerView::applyShares() {
    const QList<int> sizes = m_splitter->sizes();
    int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        total = (m_layout == ExplorerViewLayout::vertical ? m_splitter->height() : m_splitter->width()) - kDividerSize;
    if (total <= 0)
        return;
    int tree = int(std::lround(m_treeShare * total));
    // Side by side, folder names need room: until the divider is moved the tree
    // is never narrower than kMinTreeWidth, nor wider than half the view for it.
    if (!m_dividerMoved && m_layout == ExplorerViewLayout::horizontal)
        tree = std::max(tree, std::min(kMinTreeWidth, total / 2));
    m_splitter->setSizes({tree, total - tree});
}

void ExplorerView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyShares();
}

void ExplorerView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    applyShares();
    // Panels 1 and 2 report their start folder once, after the first frame
    // (panel 0 records its location itself).
    if (!m_reportedStart && m_panelIndex != 0) {
        m_reportedStart = true;
        QPointer<ExplorerView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_onSelectedItemChanged)
                self->m_onSelectedItemChanged(self->m_selectedFolder);
        });
    }
}

bool ExplorerView::concernsThisTab(const QString& remote) const {
    if (isLocalFs(remote) && isLocalTab())
        return true;
    return remote == m_selectedFolder->Remote.value_or(QString());
}

void ExplorerView::handleFinishedJobs() {
    JobStatusNotifier& jobs = JobStatusNotifier::instance();
    // Each key's publications in order: those beyond the ones handled are new.
    QHash<QString, int> published;
    QHash<QString, bool> subfoldersChanged;  // by a new publication of the key
    QStringList fresh;
    for (const JobStatusItem& item : jobs.state()) {
        const int n = ++published[item.path];
        if (n <= m_handledKeys.value(item.path))
            continue;
        if (!subfoldersChanged.contains(item.path))
            fresh << item.path;
        subfoldersChanged[item.path] |= item.subfoldersChanged;
    }
    for (const QString& path : std::as_const(fresh)) {
        m_handledKeys.insert(path, published.value(path));
        const FsAndPath key = splitFolderKey(path);
        // Keys of other remotes are left for their tabs.
        if (!concernsThisTab(key.fs))
            continue;
        const FileItemPtr shown = m_list->currentFolder();
        // The list takes the reloads of many jobs together (see reloadAfterJob).
        if (key.path == shown->Path && (isLocalFs(key.fs) || key.fs == shown->Remote.value_or(QString())))
            m_list->reloadAfterJob();
        // The node of this job's own remote: on a tab with several roots the
        // same path on another root is a different folder. Files added or
        // removed leave the subfolders the tree shows as they were.
        if (subfoldersChanged.value(path))
            m_tree->reloadAfterJob(key.path, key.fs);
        jobs.removePathAfterDelay(path);  // gone 100 ms later
    }
    // Keys removed are counted afresh when published again.
    for (auto it = m_handledKeys.begin(); it != m_handledKeys.end();) {
        const int now = published.value(it.key());
        if (now == 0)
            it = m_handledKeys.erase(it);
        else {
            it.value() = std::min(it.value(), now);
            ++it;
        }
    }
}
