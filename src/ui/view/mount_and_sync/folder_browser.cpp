/*
 * Shows one remote's folders as a tree and keeps one current folder, which clicks, keyboard moves
 * and path walks set through onFolderSelected. The tree widget asks for a listing by signal,
 * loadTreeChildren has the model fetch it and then expands the row, and loadPath repeats that step
 * along a path. Listings are coroutines, so after each wait the code checks that the widget still
 * exists. A change of remote swaps the root item, and a walk under way notices it by comparing
 * root pointers.
 */
#include "view/mount_and_sync/folder_browser.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/log.h"
#include "view/components/ui_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

QWidget* browseTitleRow(QLabel* title, std::function<void()> onClose) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title, 1);
    auto* close = new QToolButton(row);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(uiIcon(QStringLiteral("close"), AppTheme::current().onSecondary));
    close->setIconSize(QSize(22, 22));
    close->setAccessibleName(AppLocalizations::current().close());
    close->setToolTip(AppLocalizations::current().close());
    // With `row` as the context object the handler is dropped together with the row.
    QObject::connect(close, &QToolButton::clicked, row, [onClose = std::move(onClose)] { onClose(); });
    layout->addWidget(close, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

FolderBrowser::FolderBrowser(const QString& remoteName, Style style, QWidget* parent)
    : QWidget(parent), m_rootItem(makeRoot(remoteName)), m_current(m_rootItem) {
    m_model = new FolderTreeModel({m_rootItem}, FolderTreeModel::KeyMode::pathOnly, this);
    FolderTreeWidget::Style treeStyle;
    treeStyle.indentation = style.indentation;
    treeStyle.rowHeight = style.rowHeight;
    treeStyle.nameMaxWidth = style.nameMaxWidth;
    m_tree = new FolderTreeWidget(m_model, treeStyle, this);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setAccessibleName(AppLocalizations::current().folder());
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Compares paths, not pointers, and reads m_current at each call, so onFolderSelected only has
    // to repaint the viewport.
    m_tree->setHighlight([this](const FileItemPtr& item) { return m_current && item->Path == m_current->Path; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    // The task is not awaited: QCoro starts it at once and it goes on by itself, so it must guard
    // against the widget's end.
    connect(m_tree, &FolderTreeWidget::loadRequested, this, [this](FileItemPtr f) { loadTreeChildren(f); });
    connect(m_tree, &FolderTreeWidget::folderClicked, this, [this](FileItemPtr f) { onFolderSelected(f, true); });
    // The folder the keyboard moves to is the chosen one: OK takes what is highlighted.
    connect(m_tree, &FolderTreeWidget::currentFolderMovedByKey, this,
            [this](FileItemPtr f) { onFolderSelected(f, true); });
    connect(m_tree, &FolderTreeWidget::folderActivated, this, &FolderBrowser::folderActivated);
}

// Each call gives a new object, even for the same name, so a changed m_rootItem pointer shows that
// setRemote ran.
FileItemPtr FolderBrowser::makeRoot(const QString& remoteName) {
    auto root = FileItemPtr::create();
    root->ID = QString();
    root->IsDir = true;
    root->Name = QStringLiteral("/");
    root->Size = -1;
    root->Remote = remoteName;
    return root;
}

void FolderBrowser::setRemote(const QString& remoteName) {
    m_rootItem = makeRoot(remoteName);
    // The current folder must change with the root, or it would still name a folder of the
    // previous remote. No folderSelected is emitted here.
    m_current = m_rootItem;
    m_model->resetRoots({m_rootItem});
}

QCoro::Task<void> FolderBrowser::loadTreeChildren(FileItemPtr folder) {
    appLogDebug(QStringLiteral("loadChildren data.Remote = ") + folder->Remote.value_or(QString()));
    appLogDebug(QStringLiteral("loadChildren data.Path = ") + folder->Path);
    if (m_model->isListed(folder))
        co_return;
    if (folder->Remote.value_or(QString()).isEmpty()) {
        appLogDebug(QStringLiteral("loadTreeChildren: remote or path is empty"));
        co_return;
    }
    QPointer<FolderBrowser> self(this);
    // `folder` is a by-value parameter, so the coroutine keeps the item alive while it waits.
    const FolderTreeModel::Outcome outcome = co_await m_model->loadChildren(folder);
    if (!self)
        co_return;
    if (outcome.error)
        appLogWarning(QStringLiteral("loadTreeChildren - ") + *outcome.error);
    if (outcome.listed)
        m_tree->expandItem(folder);
}

QCoro::Task<void> FolderBrowser::loadPath(QString path) {
    QPointer<FolderBrowser> self(this);
    const FileItemPtr root = m_rootItem;
    FileItemPtr current = root;
    // "/a/b" splits into "", "a" and "b": the first part is skipped, then the root is listed to
    // find "a", and "a" to find "b". An empty path gives one empty part, so the root itself gets
    // selected.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i].isEmpty())
            continue;
        co_await loadTreeChildren(current);
        if (!self || m_rootItem != root)
            co_return;  // closed, or another remote was chosen meanwhile
        // Empty when the wait brought no listing, for instance after an error or for a root
        // without a remote.
        const std::optional<QList<FileItemPtr>> children = m_model->listedChildren(current);
        if (!children) {
            appLogDebug(QStringLiteral("children is null"));
            co_return;
        }
        FileItemPtr next;
        for (const FileItemPtr& child : *children) {
            if (child->Name == parts[i]) {
                next = child;
                break;
            }
        }
        if (!next) {
            appLogDebug(QStringLiteral("item not found: ") + parts[i]);
            appLogDebug(QStringLiteral("currentItem is kErrorFileItem"));
            co_return;
        }
        current = next;
    }
    onFolderSelected(current, false);
}

void FolderBrowser::onFolderSelected(const FileItemPtr& folder, bool userSelected) {
    if (!folder) {
        appLogDebug(QStringLiteral("selectedFolder is null"));
        return;
    }
    appLogDebug(QStringLiteral("Selected folder: ") + folder->Name);
    appLogDebug(QStringLiteral("Selected folder path: ") + folder->Path);
    // Both members are set before the signal, so a slot that reads currentFolder() or
    // userSelected() gets the new values.
    m_userSelected = userSelected;
    m_current = folder;
    // The keyboard goes on from the chosen folder.
    const QModelIndex row = m_model->indexForItem(folder);
    if (row.isValid() && m_tree->currentIndex() != row)
        m_tree->setCurrentIndex(row);
    m_tree->viewport()->update();
    emit folderSelected(folder, userSelected);
}

// Counts 1 for a collapsed child and 2 plus its contents for an expanded one. With the root open,
// "a" open holding two closed folders, and "b" as the target: "a" gives 2 + 2 = 4, then "b"
// returns 4 + 1 = 5.
int FolderBrowser::calculateOffsetForExpandedNodes(const FileItemPtr& node, const FileItemPtr& target) const {
    if (target->Path.isEmpty() || target->Path == QLatin1String("/") || !m_tree->isItemExpanded(node))
        return 0;
    const std::optional<QList<FileItemPtr>> children = m_model->listedChildren(node);
    if (!children)
        return 0;
    int counter = 0;
    for (const FileItemPtr& child : *children) {
        if (child->Path == target->Path)
            return counter + 1;
        // The target lies inside the child (its whole name, then "/").
        if (target->Path.startsWith(child->Path + QLatin1Char('/')))
            return counter + 2 + calculateOffsetForExpandedNodes(child, target);
        if (m_tree->isItemExpanded(child))
            counter += calculateOffsetForExpandedNodes(child, target) + 2;
        else
            counter += 1;
    }
    return counter;
}

void FolderBrowser::scrollToSelectedFolder() {
    const int n = calculateOffsetForExpandedNodes(m_rootItem, m_current);
    // A count of 9 leaves the view alone, while 10 sets the bar to 200; Qt clamps a value beyond
    // the bar's range.
    if (n >= kScrollFromRows)
        m_tree->verticalScrollBar()->setValue(n * kOffsetRowPx);
}
