#include "view/mount_and_sync/browse_remote_folder_dialog.h"

#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/file_list_order.h"
#include "util/log.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/table_announcer.h"
#include "view/components/current_cell_delegate.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/components/ui_icons.h"
#include "view/explorer/explorer_list_model.h"
#include "view/mount_and_sync/folder_browser.h"
#include "view/remote/remote_icon.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kPaneHeight = 480;
constexpr int kRemoteListWidth = 250;
constexpr int kFolderPaneWidth = 450;
constexpr int kFilePaneWidth = 450;
constexpr int kPaneGap = 20;
constexpr int kRemoteIconSize = 30;
constexpr int kBrowseFailureMessageMs = 5000;

// The file list's model as the dialog shows it: no check boxes, the chosen
// file's name on the secondary colour, Type centred and Size to the right.
class BrowseFileTableModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const int column = index.column();
        if (role == Qt::CheckStateRole)
            return {};
        if (role == Qt::BackgroundRole && column == ExplorerListModel::nameColumn &&
            QIdentityProxyModel::data(index, ExplorerListModel::SelectedRole).toBool())
            return AppTheme::current().secondary;
        if (role == Qt::TextAlignmentRole) {
            if (column == ExplorerListModel::typeColumn)
                return int(Qt::AlignCenter);
            if (column == ExplorerListModel::sizeColumn)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (role == Qt::ForegroundRole)
            return AppTheme::current().onSecondary;
        return QIdentityProxyModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QIdentityProxyModel::flags(index) & ~Qt::ItemIsUserCheckable;
    }
};

QIcon remoteRowIcon(const QString& name) {
    const qreal dpr = 2.0;
    QImage image;
    if (const RemoteItemPtr remote = FetchRemoteList::instance().getRemoteItem(name))
        image = remoteIconImage(*remote, kRemoteIconSize, dpr);
    else if (const RemoteItemPtr disk = TabConfig::instance().getLocalDiskRemoteItem(name))
        image = remoteIconImage(*disk, kRemoteIconSize, dpr);
    if (image.isNull()) // a grey that shows on the list and on its chosen row, in either theme
        return uiIcon(QStringLiteral("help"), AppTheme::current().dark ? QColor::fromRgb(0xBD, 0xBD, 0xBD)
                                                                       : QColor::fromRgb(0x61, 0x61, 0x61));
    return QIcon(QPixmap::fromImage(image));
}
} // namespace

BrowseRemoteFolderDialog::BrowseRemoteFolderDialog(const QString& remoteName, const QString& path,
                                                   std::optional<QString> title, bool selectFile, QWidget* parent)
    : QWidget(parent), m_selectFile(selectFile), m_selectedRemote(remoteName) {
    setObjectName(QStringLiteral("browseRemoteFolderDialog"));
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    m_remoteNames = TabConfig::instance().localDisks();
    for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
        m_remoteNames << r->currentRemoteName;

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kPaneGap);
    row->addWidget(pane(t.remote() + QLatin1Char(':'), buildRemoteList(), kRemoteListWidth));

    m_browser = new FolderBrowser(remoteName, FolderBrowser::Style{});
    m_browser->setAccessibleName(t.folder());
    auto* pleaseSelect = components::plainLabel(t.pleaseSelectARemote());
    pleaseSelect->setObjectName(QStringLiteral("pleaseSelectARemote"));
    pleaseSelect->setAlignment(Qt::AlignCenter);
    components::setTextColor(pleaseSelect, theme.onSecondary);
    m_folderStack = new QStackedWidget;
    m_folderStack->addWidget(pleaseSelect);
    m_folderStack->addWidget(m_browser);
    row->addWidget(pane(t.folder() + QLatin1Char(':'), m_folderStack, kFolderPaneWidth));

    if (m_selectFile) {
        m_fileModel = new ExplorerListModel(this);
        auto* proxy = new BrowseFileTableModel(this);
        proxy->setSourceModel(m_fileModel);
        m_fileTable = new QTableView;
        m_fileTable->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
        m_fileTable->setObjectName(QStringLiteral("fileTable"));
        m_fileTable->setAccessibleName(t.file());
        m_fileTable->setModel(proxy);
        m_fileTable->setItemDelegate(new CurrentCellDelegate(m_fileTable));  // the current cell outlined, its text readable
        m_fileTable->setSelectionMode(QAbstractItemView::NoSelection);
        m_fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_fileTable->setShowGrid(false);
        m_fileTable->setFrameShape(QFrame::NoFrame);
        m_fileTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_fileTable->verticalHeader()->hide();
        m_fileTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_fileTable->verticalHeader()->setDefaultSectionSize(32);
        m_fileTable->setIconSize(QSize(20, 20));
        QHeaderView* header = m_fileTable->horizontalHeader();
        header->setDefaultAlignment(Qt::AlignCenter);
        header->setMinimumSectionSize(90);
        header->setSectionResizeMode(ExplorerListModel::nameColumn, QHeaderView::Fixed);
        header->setSectionResizeMode(ExplorerListModel::dateColumn, QHeaderView::Fixed);
        header->setSectionResizeMode(ExplorerListModel::typeColumn, QHeaderView::Stretch);
        header->setSectionResizeMode(ExplorerListModel::sizeColumn, QHeaderView::Stretch);
        header->resizeSection(ExplorerListModel::nameColumn, 450);
        header->resizeSection(ExplorerListModel::dateColumn, 150);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(-1, Qt::AscendingOrder);
        header->setSectionsClickable(true);
        connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
            if (column < 0 || isLoadingFiles())
                return;
            loadListChildren(m_browser->currentFolder(), std::make_pair(ExplorerListModel::columnId(column), order));
        });
        connect(m_fileTable, &QTableView::clicked, this,
                [this](const QModelIndex& index) { this->selectFile(m_fileModel->item(index.row())); });
        // The file the keyboard moves to is the chosen one, as a click would make it.
        connect(m_fileTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& index) {
                    if (index.isValid() && m_fileTable->hasFocus())
                        this->selectFile(m_fileModel->item(index.row()));
                });
        m_fileStack = new QStackedWidget;
        m_fileStack->addWidget(m_fileTable);
        auto* busyBox = new QWidget;
        auto* busyLayout = new QVBoxLayout(busyBox);
        busyLayout->addWidget(new BusyIndicator(busyBox), 0, Qt::AlignCenter);
        m_fileStack->addWidget(busyBox);
        m_filePane = pane(t.file() + QLatin1Char(':'), m_fileStack, kFilePaneWidth);
        row->addWidget(m_filePane);
    }

    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("okButton"));
    QPointer<BrowseRemoteFolderDialog> self(this);
    auto* titleLabel = components::plainLabel(title.value_or(t.selectRemoteAndFolder()));
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    QFont titleFont = theme.font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::Medium);
    titleLabel->setFont(titleFont);
    components::setTextColor(titleLabel, theme.onSecondary);
    auto* dialog = new CustomDialog(browseTitleRow(titleLabel, [self] { if (self) DialogHost::instance().close(self); }),
                                    content, {cancel, ok});
    connect(cancel, &QAbstractButton::clicked, this, [this] { DialogHost::instance().close(this); });
    connect(ok, &QAbstractButton::clicked, this, [this] {
        const FileItemPtr chosen = result();
        DialogHost::instance().close(this, chosen ? QVariant::fromValue(chosen) : QVariant());
    });
    // Return takes what is highlighted: in the remote list (its root) and, when
    // a folder is picked, on a folder of the tree. Escape cancels, as Cancel does.
    DialogHost::setDefaultButton(ok);
    DialogHost::setCancelButton(cancel);
    if (!m_selectFile)
        connect(m_browser, &FolderBrowser::folderActivated, ok, &QAbstractButton::click);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    connect(m_browser, &FolderBrowser::folderSelected, this,
            [this](FileItemPtr folder, bool userSelected) { onFolderSelected(folder, userSelected); });
    updatePanes();
    updateRemoteHighlight();

    // After the first frame: the jump in the remote list, the start path, the tree's scroll.
    QTimer::singleShot(0, this, [self, path] {
        if (self)
            self->open(path);
    });
}

bool BrowseRemoteFolderDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_remoteList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = m_remoteList->currentRow();
        const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
        const bool choose = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The arrows only move through the list (each row is announced); Space
        // chooses the row as a click does. Return chooses it too and takes the
        // keys on to its folders (where Return goes on to OK), so that what
        // the keys are on is what assistive technology hears; a Return on the
        // chosen remote goes on to OK (its root).
        if (plain && choose && row >= 0 && row < m_remoteNames.size() &&
            (key->key() == Qt::Key_Space || m_remoteNames[row] != m_selectedRemote)) {
            chooseRemote(m_remoteNames[row]);
            if (key->key() != Qt::Key_Space)
                m_browser->tree()->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* BrowseRemoteFolderDialog::pane(const QString& label, QWidget* box, int width) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* l = components::plainLabel(label);
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSecondary);
    layout->addWidget(l);
    layout->addWidget(new CustomContainerInDlg(box, width, kPaneHeight));
    column->setFixedSize(width, 520);
    return column;
}

QWidget* BrowseRemoteFolderDialog::buildRemoteList() {
    const AppTheme& theme = AppTheme::current();
    m_remoteList = new QListWidget;
    m_remoteList->setObjectName(QStringLiteral("remoteList"));
    m_remoteList->setAccessibleName(AppLocalizations::current().remote());
    m_remoteList->setFrameShape(QFrame::NoFrame);
    m_remoteList->setIconSize(QSize(kRemoteIconSize, kRemoteIconSize));
    m_remoteList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_remoteList->setUniformItemSizes(true);
    // The chosen row: a light fill (the remotes' coloured marks stay readable
    // on it) and a bar at its start in the theme's colour.
    const QColor chosen = theme.dark ? theme.secondary : AppTheme::withAlpha(theme.secondary, 70);
    m_remoteList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; }"
                                               "QListWidget::item { padding-left: 8px; border: none; }"
                                               "QListWidget::item:selected { background: %2; color: %1; "
                                               "padding-left: 5px; border: none; border-left: 3px solid %3; }")
                                    .arg(theme.onSecondary.name(), chosen.name(QColor::HexArgb), theme.primary.name()));
    QFont f = theme.font();
    f.setPixelSize(15);
    m_remoteList->setFont(f);
    for (const QString& name : std::as_const(m_remoteNames)) {
        auto* item = new QListWidgetItem(remoteRowIcon(name), name, m_remoteList);
        item->setSizeHint(QSize(kRemoteListWidth - 20, kRemoteRowHeight));
        item->setToolTip(name);
    }
    connect(m_remoteList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseRemote(item->text()); });
    connect(m_remoteList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->text() != m_selectedRemote)
            chooseRemote(item->text());
    });
    // The chosen remote is the selected row; the keyboard's row is the current
    // one, and moving it chooses nothing (Space and Return do, see eventFilter).
    m_remoteList->setSelectionMode(QAbstractItemView::NoSelection);
    m_remoteList->installEventFilter(this);
    // When the keys come into the list (Tab, Shift+Tab), a reader hears the row
    // they land on (the list tells the rows the arrows move to itself).
    components::announceCurrentOnEntry(m_remoteList);
    return m_remoteList;
}

void BrowseRemoteFolderDialog::updateRemoteHighlight() {
    const int row = m_remoteNames.indexOf(m_selectedRemote);
    const QSignalBlocker block(m_remoteList);
    m_remoteList->clearSelection();
    if (row >= 0) {
        // The list takes no selection from the user: the chosen row is marked here.
        const QModelIndex index = m_remoteList->model()->index(row, 0);
        m_remoteList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_remoteList->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
}

QCoro::Task<void> BrowseRemoteFolderDialog::open(QString path) {
    QPointer<BrowseRemoteFolderDialog> self(this);
    // The keys start where the dialog shows the choice (and where assistive
    // technology reads it): the chosen remote's tree, or the remote list when
    // no remote is chosen yet.
    if (m_selectedRemote.isEmpty())
        m_remoteList->setFocus(Qt::OtherFocusReason);
    else
        m_browser->tree()->setFocus(Qt::OtherFocusReason);
    const int row = m_remoteNames.indexOf(m_selectedRemote);
    if (row > kJumpFromRow)
        m_remoteList->verticalScrollBar()->setValue((row - kJumpFromRow) * kRemoteRowHeight);
    co_await m_browser->loadPath(path);
    if (!self)
        co_return;
    m_browser->scrollToSelectedFolder();
    m_opened = true;
    emit opened();
}

void BrowseRemoteFolderDialog::chooseRemote(const QString& name) {
    m_selectedRemote = name;
    m_browser->setRemote(name);
    updateRemoteHighlight();
    updatePanes();
    m_browser->loadPath(QStringLiteral("/"));
}

void BrowseRemoteFolderDialog::onFolderSelected(const FileItemPtr& folder, bool userSelected) {
    if (m_selectFile && userSelected)
        loadListChildren(folder);
    updatePanes();
}

bool BrowseRemoteFolderDialog::isFilePaneShown() const {
    return m_filePane && !m_filePane->isHidden();
}

void BrowseRemoteFolderDialog::updatePanes() {
    m_folderStack->setCurrentIndex(m_selectedRemote.isEmpty() ? 0 : 1);
    if (m_filePane) {
        const bool show = m_browser->userSelected();
        if (show != isFilePaneShown()) {
            m_filePane->setVisible(show);
            // The dialog grows and shrinks with the file pane, centred where it is shown.
            if (QWidget* layer = parentWidget()) {
                layout()->activate();
                const QSize s = sizeHint().expandedTo(minimumSizeHint()).boundedTo(layer->size());
                setGeometry(QRect(QPoint((layer->width() - s.width()) / 2, (layer->height() - s.height()) / 2), s));
            }
        }
        m_fileStack->setCurrentIndex(isLoadingFiles() ? 1 : 0);
        m_fileTable->horizontalHeader()->setSectionsClickable(!isLoadingFiles());
    }
}

void BrowseRemoteFolderDialog::selectFile(const FileItemPtr& file) {
    m_selectedFile = file;
    if (m_fileModel)
        m_fileModel->setSelection(file ? QList<FileItemPtr>{file} : QList<FileItemPtr>{}, Qt::Unchecked);
}

FileItemPtr BrowseRemoteFolderDialog::result() const {
    return m_selectFile ? m_selectedFile : m_browser->currentFolder();
}

QCoro::Task<void> BrowseRemoteFolderDialog::loadListChildren(FileItemPtr folder,
                                                             std::optional<std::pair<ColumnId, Qt::SortOrder>> sort) {
    QPointer<BrowseRemoteFolderDialog> self(this);
    // Of overlapping loads the newest decides the rows: a folder clicked
    // later is never replaced by the files of one clicked before it.
    const int request = ++m_fileRequest;
    ++m_loadingFiles;
    m_fileModel->setRows({});
    updatePanes();
    QList<FileItemPtr> rows;
    std::optional<QString> error;
    if (sort && !m_fileList.isEmpty()) {
        rows = m_fileList;
    } else {
        ++m_fileListings;
        const FileListing listing = co_await fetchChildFileItemsResult(folder, false, true);
        if (!self)
            co_return;
        rows = listing.items;
        error = listing.error;
    }
    rows.removeIf([](const FileItemPtr& f) { return f->Name == QLatin1String(".") || f->Name == QLatin1String(".."); });
    if (sort)
        sortFileItems(rows, sort->first, sort->second);
    else
        sortFileItemsDefault(rows);
    --m_loadingFiles;
    if (request == m_fileRequest) {
        if (error) {
            appLogError(QStringLiteral("loadListChildren - ") + *error);
            showSnackBar(AppLocalizations::current().failedToLoadData(*error), SnackBarKind::failure, kBrowseFailureMessageMs);
        }
        // A failed listing shows no files rather than another folder's.
        m_fileList = rows;
        m_fileModel->setRows(m_fileList);
        selectFile(m_selectedFile);
    }
    updatePanes();
}

QCoro::Task<FileItemPtr> BrowseRemoteFolderDialog::browse(QString remoteName, QString path,
                                                          std::optional<QString> title, bool selectFile) {
    // Only OK, Cancel (or Escape) and the close button end the choice: a click
    // beside the dialog keeps it open.
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    const QVariant result = co_await DialogHost::instance().exec(
        new BrowseRemoteFolderDialog(remoteName, path, title, selectFile), options);
    co_return result.value<FileItemPtr>();
}
