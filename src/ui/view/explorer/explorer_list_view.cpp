#include "view/explorer/explorer_list_view.h"
#include "view/explorer/listing_pacer.h"

#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/file_listing.h"
#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "controller/selected_fs_path.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/file_list_order.h"
#include "util/filesize_formatter.h"
#include "util/log.h"
#include "view/components/accessible_names.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/when_shown.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_panel_keys.h"

#include <QApplication>
#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {
constexpr int kRightClickDelayMs = 400;
// Red texts that keep 4.5:1 on the empty area's grey in each theme.
const QColor kFailureLight(0xBA, 0x1A, 0x1A);
const QColor kFailureDark(0xFF, 0xB4, 0xAB);

bool isSameFolder(const FileItemPtr& a, const FileItemPtr& b) {
    return a && b && a->Remote == b->Remote && a->Path == b->Path;
}
constexpr qsizetype kWorkerSortRows = 5000;
constexpr int kFailureMessageMs = 5000;
constexpr int kSummaryHeight = 40;
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);

// The area that says the folder has nothing to show yet; a right click there
// still offers the empty-area menu.
class EmptyView : public QWidget {
public:
    EmptyView(ExplorerListView* list, QWidget* parent) : QWidget(parent), m_list(list) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Grey 200; grey 800 in the dark theme, where the light grey would glare.
        p.fillRect(rect(), AppTheme::current().dark ? QColor(0x42, 0x42, 0x42) : QColor(0xEE, 0xEE, 0xEE));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton)
            m_list->onSecondaryPress(e->globalPosition().toPoint());
    }

private:
    ExplorerListView* m_list;
};

// The page shown while a folder is listed: the list's own surface under the
// busy mark. Without a fill of its own it showed the window's background,
// near black in the dark theme, so every reload flashed the list black.
class LoadingView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppTheme& theme = AppTheme::current();
        p.fillRect(rect(), theme.brightSurface.isValid() ? theme.brightSurface : theme.surface);
    }
};

// The summary row: its grey line on top, the counts and the duplicate-names
// button at the right end, or below the counts when the row has no room for
// both side by side. Where the counts in full do not fit on one line (a narrow
// panel, German beside the tree) they are shown without the size's label, the
// full text in their tooltip; only a row too narrow even for that wraps them.
// The row never holds the list wider than its longest word and the button, so
// the tree beside the list keeps its width.
class SummaryRow : public QWidget {
public:
    SummaryRow(QLabel* summary, QAbstractButton* button) : m_summary(summary), m_button(button) {
        m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_box->setContentsMargins(12, 0, 8, 0);
        m_summary->setWordWrap(true);
        m_box->addWidget(m_summary, 1);
        m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_box->addWidget(m_button, 0, Qt::AlignRight | Qt::AlignVCenter);
        setMinimumHeight(kSummaryHeight);
    }

    // The counts in full and in their shorter form.
    void setTexts(const QString& full, const QString& compact) {
        m_full = full;
        m_compact = compact;
        arrange();
    }

    QSize minimumSizeHint() const override {
        const QMargins m = m_box->contentsMargins();
        int width = m_summary->minimumSizeHint().width();
        if (!m_button->isHidden())
            width = qMax(width, m_button->sizeHint().width());
        return QSize(width + m.left() + m.right(), kSummaryHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1));
        p.drawLine(0, 0, width(), 0);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        arrange();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::event(e);
    }

private:
    void arrange() {
        const QMargins m = m_box->contentsMargins();
        const int free = width() - m.left() - m.right() - m_box->spacing();
        // The full counts when they fit on one line beside the button (or
        // alone), else the shorter form.
        const int beside = m_button->isHidden() ? free : free - m_button->sizeHint().width();
        const bool full = m_summary->fontMetrics().horizontalAdvance(m_full) <= qMax(beside, 0) || m_compact.isEmpty();
        const QString text = full ? m_full : m_compact;
        if (m_summary->text() != text) {
            m_summary->setText(text);
            m_summary->setToolTip(full ? QString() : m_full);
        }
        // Side by side while the counts keep at least half of their one-line width.
        const int oneLine = m_summary->fontMetrics().horizontalAdvance(m_summary->text());
        const bool sideBySide = m_button->isHidden() || free - m_button->sizeHint().width() >= qMin(oneLine, oneLine / 2 + 40);
        const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_box->direction() != direction) {
            m_box->setDirection(direction);
            m_box->setContentsMargins(12, sideBySide ? 0 : 4, 8, sideBySide ? 0 : 4);
        }
    }

    QLabel* m_summary;
    QAbstractButton* m_button;
    QString m_full, m_compact;
    QBoxLayout* m_box;
};
} // namespace

// The frame around the table: its border tells drags and a waiting key copy
// apart, and pointer entry and exit mark the list as hovered.
class ListFrame : public QWidget {
public:
    ListFrame(ExplorerListView* list, QWidget* parent) : QWidget(parent), m_list(list) {
        setObjectName(QStringLiteral("explorerListFrame"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppTheme& theme = AppTheme::current();
        p.fillRect(rect(), theme.brightSurface.isValid() ? theme.brightSurface : theme.surface);
        const QColor border = m_list->frameColor();
        if (border.alpha() > 0) {
            p.setPen(QPen(border, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }
    void enterEvent(QEnterEvent*) override { m_list->setHovered(true); }
    void leaveEvent(QEvent*) override { m_list->setHovered(false); }

private:
    ExplorerListView* m_list;
};

ExplorerListView::ExplorerListView(QList<RemoteItemPtr> remoteItems, FileItemPtr folder, int panelIndex, int tabIndex,
                                   ExplorerCommands commands, ExplorerListBehaviour behaviour,
                                   std::function<void(FileItemPtr)> onFolderSelectedByListView, QWidget* parent)
    : QWidget(parent), m_remoteItems(std::move(remoteItems)), m_inputFolder(folder), m_currentFolder(ownCopy(folder)),
      m_panelIndex(panelIndex), m_tabIndex(tabIndex), m_commands(std::move(commands)),
      m_behaviour(std::move(behaviour)), m_onFolderSelected(std::move(onFolderSelectedByListView)) {
    setObjectName(QStringLiteral("explorerListView"));
    m_rightClickTimer = new QTimer(this);
    m_rightClickTimer->setSingleShot(true);
    m_rightClickTimer->setInterval(kRightClickDelayMs);
    connect(m_rightClickTimer, &QTimer::timeout, this, [this] {
        if (m_behaviour.showPopupMenu)
            m_behaviour.showPopupMenu(this, m_rightClickPos, FileItemPtr());
    });
    m_listings = new ListingPacer(
        [this] {
            m_keepRowsWhileListing = true;
            loadListChildren(m_sort);
        },
        this, kJobReloadSpacingMs);
    buildUi();
    connect(&copyCutPasteStateProvider(), &CopyCutPasteStateNotifier::changed, this, &ExplorerListView::refresh);
    // A list not shown (a hidden tab's) takes them when it shows again.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            [this] { components::whenShown(this, "theme", [this] { applyTheme(); }); });
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this,
            [this] { components::whenShown(this, "language", [this] { retranslate(); }); });
    applyTheme();
    retranslate();
    loadListChildren();
}

ExplorerListView::~ExplorerListView() = default;

// The list's folder is a record of its own: the tree's nodes, the rows of an
// earlier listing and the tab's selected folder are never written through it.
FileItemPtr ExplorerListView::ownCopy(const FileItemPtr& folder) {
    return folder ? FileItemPtr::create(*folder) : FileItemPtr();
}

void ExplorerListView::buildUi() {
    m_model = new ExplorerListModel(this);
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    auto* loading = new LoadingView;
    loading->setObjectName(QStringLiteral("explorerListLoading"));
    auto* loadingBox = new QVBoxLayout(loading);
    m_busy = new BusyIndicator;
    // Holds the keyboard focus while the list loads: a named progress mark.
    components::setAccessibleRole(m_busy, QAccessible::ProgressBar);
    components::nameFromCatalog(m_busy, [] { return AppLocalizations::current().loading(); });
    loadingBox->addWidget(m_busy, 0, Qt::AlignCenter);
    m_pages->addWidget(loading);

    m_emptyView = new EmptyView(this, nullptr);
    m_emptyView->setObjectName(QStringLiteral("explorerListEmpty"));
    auto* emptyBox = new QVBoxLayout(m_emptyView);
    m_emptyLabel = components::plainLabel(QString());
    m_emptyLabel->setObjectName(QStringLiteral("noFilesFound"));
    emptyBox->addStretch(1);
    emptyBox->addWidget(m_emptyLabel, 0, Qt::AlignCenter);
    // A folder that could not be listed says why and offers to try again.
    m_failureLabel = components::plainLabel(QString());
    m_failureLabel->setObjectName(QStringLiteral("listFailure"));
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyBox->addWidget(m_failureLabel);
    m_failureReload = new CustomTextButton(QString());
    m_failureReload->setObjectName(QStringLiteral("listFailureReload"));
    m_failureReload->setFocusPolicy(Qt::StrongFocus);
    emptyBox->addWidget(m_failureReload, 0, Qt::AlignCenter);
    emptyBox->addStretch(1);
    connect(m_failureReload, &QAbstractButton::clicked, this, [this] {
        if (m_commands.onReload)
            m_commands.onReload(m_currentFolder);
        else
            loadListChildren();
    });
    m_pages->addWidget(m_emptyView);

    m_frame = new ListFrame(this, nullptr);
    auto* frameBox = new QVBoxLayout(m_frame);
    frameBox->setContentsMargins(2, 2, 2, 2);
    frameBox->setSpacing(0);
    m_table = new ExplorerListTable(this, m_model);
    frameBox->addWidget(m_table, 1);
    m_summary = components::plainLabel(QString());
    m_summary->setObjectName(QStringLiteral("explorerListSummary"));
    m_duplicatesButton = new CustomTextButton(QString());
    m_duplicatesButton->setObjectName(QStringLiteral("duplicateNamesButton"));
    m_duplicatesButton->setFocusPolicy(Qt::StrongFocus);
    m_summaryRow = new SummaryRow(m_summary, m_duplicatesButton);
    m_summaryRow->setObjectName(QStringLiteral("explorerListSummaryRow"));
    frameBox->addWidget(m_summaryRow);
    m_pages->addWidget(m_frame);

    connect(m_table, &ExplorerListTable::rowTapped, this, [this](int row) {
        if (FileItemPtr item = m_model->item(row))
            onDataRowSingleTap(item);
    });
    connect(m_table, &ExplorerListTable::rowDoubleTapped, this, [this](int row) {
        FileItemPtr item = m_model->item(row);
        // The first click on ".." already went up: a double click goes up once.
        if (item && !(item->IsDir && item->Name == QLatin1String("..")))
            onDataRowDoubleTap(item);
    });
    connect(m_table, &ExplorerListTable::checkBoxClicked, this, [this](int row) {
        const FileItemPtr item = m_model->item(row);
        if (!item)
            return;
        if (row == 0 && isNavigationName(item->Name))
            onSelectAllClicked();
        else
            setItemChecked(item, !m_selectedItems.contains(item));
    });
    connect(m_table, &ExplorerListTable::secondaryPressed, this, &ExplorerListView::onSecondaryPress);
    connect(m_table, &ExplorerListTable::rowSecondaryTapped, this, [this](QPoint pos, int row) {
        if (FileItemPtr item = m_model->item(row))
            onDataRowSecondaryTap(pos, item);
    });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &ExplorerListView::onSort);
    connect(m_duplicatesButton, &QAbstractButton::clicked, this, &ExplorerListView::showDuplicateNameDialog);

    m_table->viewport()->setAcceptDrops(bool(m_behaviour.dragMove));
}

void ExplorerListView::retranslate() {
    const AppLocalizations& t = AppLocalizations::current();
    m_model->retranslate();
    m_table->setAccessibleName(t.files());
    m_emptyLabel->setText(t.noFilesFound());
    m_failureReload->setText(t.reload());
    m_failureReload->setAccessibleName(t.reload());
    if (m_listFailure)
        m_failureLabel->setText(t.folderListingFailed(*m_listFailure));
    m_duplicatesButton->setText(t.duplicateNamesFound());
    m_duplicatesButton->setAccessibleName(t.duplicateNamesFound());
    m_duplicatesButton->updateGeometry();
    static_cast<SummaryRow*>(m_summaryRow)->setTexts(summaryText(), compactSummaryText());
}

void ExplorerListView::applyTheme() {
    const AppTheme& theme = AppTheme::current();
    m_table->setFont(theme.font());
    components::setTextColor(m_summary, theme.onSurface);
    components::setTextColor(m_emptyLabel, theme.dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x61, 0x61, 0x61));
    components::setTextColor(m_failureLabel, theme.dark ? kFailureDark : kFailureLight);
    QPalette pal = m_table->palette();
    pal.setColor(QPalette::Base, theme.brightSurface.isValid() ? theme.brightSurface : theme.surface);
    pal.setColor(QPalette::Text, theme.onSurface);
    pal.setColor(QPalette::Button, theme.surface);
    pal.setColor(QPalette::ButtonText, theme.onSurface);
    pal.setColor(QPalette::WindowText, theme.onSurface);
    m_table->setPalette(pal);
    m_table->horizontalHeader()->setPalette(pal);
    m_table->viewport()->update();
    update();
}

void ExplorerListView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange)
        components::whenShown(this, "language", [this] { retranslate(); });
    QWidget::changeEvent(e);
}

void ExplorerListView::setInputs(QList<RemoteItemPtr> remoteItems, FileItemPtr folder, int panelIndex, int tabIndex) {
    m_remoteItems = std::move(remoteItems);
    m_panelIndex = panelIndex;
    m_tabIndex = tabIndex;
    setFolder(std::move(folder));
}

void ExplorerListView::setFolder(FileItemPtr folder) {
    m_inputFolder = folder;
    if (!folder || isSameFolder(m_currentFolder, folder))
        return;
    showFolder(folder);
}

void ExplorerListView::showFolder(const FileItemPtr& folder) {
    m_currentFolder = ownCopy(folder);
    m_selectedItems = {};
    loadListChildren();
}

QCoro::Task<void> ExplorerListView::loadListChildren(std::optional<ListSortColumn> sort) {
    const quint64 serial = ++m_loadSerial;
    // A reload for jobs lists the folder whose rows are shown: they stay
    // shown meanwhile (the spinner only when it was asked for, see setLoading).
    const bool keepRows = std::exchange(m_keepRowsWhileListing, false) && isSameFolder(m_rowsFolder, m_currentFolder)
                          && !m_listFailure;
    if (!keepRows)
        m_isLoading = true;
    // The shown folder listed again (a job changed it, another order): its
    // rows stay until the new ones come, and the keys and a reader's focus
    // stay on them.
    m_relisting = isSameFolder(m_rowsFolder, m_currentFolder) && !m_listFailure && !m_children.isEmpty();
    m_sort = sort;
    // This listing sees every change made until now: one still under way is
    // superseded, and its request is cancelled rather than left to hold a
    // connection (and rclone) for an answer nobody shows.
    const QPointer<API::CancelToken> cancel = m_listings->begin();
    refresh();
    QPointer<ExplorerListView> self(this);
    const FileItemPtr folder = m_currentFolder;
    std::optional<QString> failure;
    bool keepKeyRowInView = false;
    FileListing listing;
    try {
        listing = co_await fetchChildFileItemsResult(folder, false, false, 3, false, cancel);
        if (!listing.ok())
            failure = listing.error;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || serial != m_loadSerial)
        co_return;  // gone, or a newer load decides
    if (failure && isSameFolder(m_rowsFolder, folder) && !m_listFailure) {
        // The same folder again: its rows stay, and the failure is told.
        showSnackBar(AppLocalizations::current().failedToLoadData(*failure), SnackBarKind::failure, kFailureMessageMs);
    } else if (failure) {
        // Never another folder's rows under this folder's name: the commands
        // of the empty list act on this folder, and the list says why it is empty.
        m_children = {};
        m_duplicateNames = {};
        m_numFiles = m_numFolders = 0;
        m_totalSize = 0;
        m_selectedItems = {};
        m_model->setRows(m_children);
        m_rowsFolder = folder;
        m_listFailure = *failure;
        m_failureLabel->setText(AppLocalizations::current().folderListingFailed(*failure));
    } else {
        std::optional<ColumnOrder> order;
        if (sort)
            order = ColumnOrder{ExplorerListModel::columnId(sort->column), sort->order};
        PreparedListing prepared;
        // Large folders are ordered on a worker thread: the window keeps turning.
        if (listing.items.size() < kWorkerSortRows) {
            prepared = prepareListing(std::move(listing.items), folder, order);
        } else {
            QFuture<PreparedListing> work =
                QtConcurrent::run([rows = std::move(listing.items), folder, order]() mutable {
                    return prepareListing(std::move(rows), folder, order);
                });
            prepared = co_await work;
            if (!self || serial != m_loadSerial)
                co_return;
        }
        m_duplicateNames = std::move(prepared.duplicateNames);
        m_numFiles = prepared.counts.files;
        m_numFolders = prepared.counts.folders;
        m_totalSize = prepared.counts.totalSize;
        // Another folder opens at its top; the same folder listed again keeps
        // the place the user scrolled to, and the keyboard's row (see keyRowAfterListing).
        const bool anotherFolder = !isSameFolder(m_rowsFolder, folder);
        const QList<FileItemPtr> before = anotherFolder ? QList<FileItemPtr>() : m_children;
        const int keyRowBefore = m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1;
        const std::optional<QStringList> expected = std::exchange(m_expectedNames, std::nullopt);
        m_children = std::move(prepared.rows);
        m_model->setRows(m_children);
        if (anotherFolder) {
            m_table->scrollToTop();
        } else if (const int row = keyRowAfterListing(before, keyRowBefore, m_children, expected); row >= 0) {
            // A reload for jobs leaves the place scrolled to as it was, unless
            // the keys are to go to a renamed or pasted item.
            const bool scrollToKeys = !keepRows || expected.has_value();
            // The item the keys were on, set again where it is: nothing moved,
            // nothing is said. Another row (the item went, a pasted one) is heard.
            const bool sameItem = keyRowBefore >= 0 && keyRowBefore < before.size() &&
                                  before.at(keyRowBefore)->Name == m_children.at(row)->Name;
            const bool autoScroll = m_table->hasAutoScroll();
            m_table->setAutoScroll(autoScroll && scrollToKeys);
            m_table->setCurrentIndex(m_model->index(row, ExplorerListModel::nameColumn), !sameItem);
            m_table->setAutoScroll(autoScroll);
            keepKeyRowInView = scrollToKeys;
        }
        m_rowsFolder = folder;
        m_listFailure.reset();
        remapSelection();
    }
    m_isLoading = false;
    refresh();
    if (keepKeyRowInView)
        m_table->scrollTo(m_table->currentIndex());
    // Jobs that ended while this listing ran: the next one, when it is due.
    m_listings->end(cancel);
    emit loadFinished();
}

// The rows of a new listing are new records: the selection follows them by
// path, and what is no longer listed drops out.
void ExplorerListView::remapSelection() {
    if (m_selectedItems.isEmpty())
        return;
    QHash<QString, FileItemPtr> byPath;
    byPath.reserve(m_children.size());
    for (int i = 1; i < m_children.size(); ++i)
        byPath.insert(m_children.at(i)->Path, m_children.at(i));
    QList<FileItemPtr> kept;
    for (const FileItemPtr& old : std::as_const(m_selectedItems)) {
        const FileItemPtr now = byPath.value(old->Path);
        if (now && !kept.contains(now))
            kept.append(now);
    }
    m_selectedItems = kept;
}

void ExplorerListView::reloadRequired(const QString& path) {
    if (path != m_currentFolder->Path) {
        // Another folder of the same remote: a record of its own, never the shown one rewritten.
        auto other = ownCopy(m_currentFolder);
        other->Path = path;
        other->Name = path.isEmpty() ? m_currentFolder->Name : path.section(QLatin1Char('/'), -1);
        other->Parent.reset();
        m_currentFolder = other;
    }
    m_selectedItems = {};
    loadListChildren();
}

void ExplorerListView::reloadAfterJob() { m_listings->changed(); }

bool ExplorerListView::isJobReloadPending() const { return m_listings->pending(); }

void ExplorerListView::reloadFolder(const FileItemPtr& folder) {
    if (!folder || isSameFolder(m_currentFolder, folder)) {
        reloadRequired(m_currentFolder->Path);
        return;
    }
    showFolder(folder);
}

void ExplorerListView::expectNames(QStringList names) { m_expectedNames = std::move(names); }

int ExplorerListView::keyRowAfterListing(const QList<FileItemPtr>& before, int keyRowBefore,
                                         const QList<FileItemPtr>& now, const std::optional<QStringList>& expected) {
    if (now.isEmpty())
        return -1;
    const auto rowNamed = [&now](const QString& name) {
        for (int i = 1; i < now.size(); ++i)
            if (now.at(i)->Name == name)
                return i;
        return -1;
    };
    if (expected) {
        // A renamed or pasted item: where it is now. A name the rows before
        // held already is the item pasted over only when nothing new came (a
        // clash's "Keep both" gives the pasted item a new name).
        QSet<QString> old;
        for (const FileItemPtr& item : before)
            old.insert(item->Name);
        for (const QString& name : *expected)
            if (const int row = rowNamed(name); row >= 0 && !old.contains(name)) return row;
        for (int i = 1; i < now.size(); ++i)
            if (!old.contains(now.at(i)->Name))
                return i;
        for (const QString& name : *expected)
            if (const int row = rowNamed(name); row >= 0) return row;
    }
    if (keyRowBefore < 0 || keyRowBefore >= before.size())
        return -1;
    // The same item, else (it was deleted) the row where it was.
    if (keyRowBefore > 0)
        if (const int row = rowNamed(before.at(keyRowBefore)->Name); row >= 0)
            return row;
    return std::min(keyRowBefore, int(now.size()) - 1);
}

void ExplorerListView::setLoading() {
    m_isLoading = true;
    m_relisting = false;
    refresh();
}

bool ExplorerListView::isTabSelected() const {
    const ExplorerPanelViewState* panel = explorerPanelKeys().currentState(m_panelIndex);
    return panel && panel->selectedTabIndex() == m_tabIndex;
}

void ExplorerListView::setSelectedItems(QList<FileItemPtr> items) {
    m_selectedItems = std::move(items);
    refresh();
}

void ExplorerListView::setDragState(bool isDragOver, bool canAcceptDrop) {
    if (isDragOver == m_isDragOver && canAcceptDrop == m_canAcceptDrop)
        return;
    m_isDragOver = isDragOver;
    m_canAcceptDrop = canAcceptDrop;
    refresh();
}

void ExplorerListView::setHovered(bool hovered) {
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    refresh();
}

QColor ExplorerListView::frameColor() const {
    if (m_isDragOver)
        return m_canAcceptDrop ? kGreen : kRed;
    if (copyCutPasteStateProvider().state().isCopyWaiting && m_isHovered)
        return kGreen;
    return Qt::transparent;
}

ExplorerListView::Page ExplorerListView::page() const {
    if (m_isLoading && !m_relisting)
        return Page::loading;
    if (m_children.isEmpty())
        return Page::empty;
    return Page::table;
}

void ExplorerListView::moveFocusToPage(Page shown) {
    QWidget* going = m_pages->currentWidget();
    QWidget* focus = QApplication::focusWidget();
    if (m_pages->currentIndex() == int(shown) || !going || !focus || (focus != going && !going->isAncestorOf(focus)))
        return;
    QWidget* target = m_table;
    if (shown == Page::loading)
        target = m_busy;
    else if (shown == Page::empty)
        target = m_listFailure && m_commands.onReload ? static_cast<QWidget*>(m_failureReload) : m_emptyLabel;
    target->setFocus(Qt::OtherFocusReason);
}

void ExplorerListView::refresh() {
    const Page shown = page();
    moveFocusToPage(shown);
    m_pages->setCurrentIndex(int(shown));
    m_emptyLabel->setVisible(!m_listFailure);
    m_failureLabel->setVisible(bool(m_listFailure));
    m_failureReload->setVisible(bool(m_listFailure) && bool(m_commands.onReload));
    m_model->setSelection(m_selectedItems, selectAllState());
    static_cast<SummaryRow*>(m_summaryRow)->setTexts(summaryText(), compactSummaryText());
    m_duplicatesButton->setVisible(!m_duplicateNames.isEmpty());
    QHeaderView* header = m_table->horizontalHeader();
    header->setSortIndicatorShown(m_sort.has_value());
    if (m_sort)
        header->setSortIndicator(m_sort->column, m_sort->order);
    m_table->scheduleLayout();  // the sort mark needs room in its header
    m_frame->update();
    // The keyboard clipboard acts after the frame, in the list under the pointer.
    const CopyCutPasteState flags = copyCutPasteStateProvider().state();
    if ((flags.isCopyPressed || flags.isCutPressed || flags.isPastePressed) && shown == Page::table
        && m_behaviour.clipboardCheck && !m_clipboardCheckPending) {
        m_clipboardCheckPending = true;
        QTimer::singleShot(0, this, [this, flags] {
            m_clipboardCheckPending = false;
            m_behaviour.clipboardCheck(this, flags);
        });
    }
    emit stateChanged();
}

void ExplorerListView::openFolder(const FileItemPtr& folder) {
    // The tab hands the folder back through setFolder; a list on its own opens it itself.
    if (m_onFolderSelected)
        m_onFolderSelected(folder);
    else
        setFolder(folder);
}

void ExplorerListView::onDataRowSingleTap(const FileItemPtr& item) {
    const int index = int(m_children.indexOf(item));
    if (item->IsDir && item->Name == QLatin1String("..")) {
        // The folder above, as a record of its own (the row keeps its name).
        auto up = FileItemPtr::create(*item);
        up->Name = item->Path.section(QLatin1Char('/'), -1);
        onDataRowDoubleTap(up);
        return;
    }
    if (item->Name == QLatin1String("."))
        return;
    if (isCtrlKeyDown) {
        if (!m_selectedItems.removeOne(item))
            m_selectedItems.append(item);
        refresh();
        return;
    }
    if (isShiftKeyDown) {
        // An anchor from rows no longer shown (another folder) selects nothing.
        if (!m_lastTappedIndex || *m_lastTappedIndex >= m_children.size() || index < 0)
            return;
        const int from = qMin(*m_lastTappedIndex, index);
        const int to = qMax(*m_lastTappedIndex, index);
        m_selectedItems = {};
        for (int i = from; i <= to; ++i)
            if (!(i == 0 && isNavigationName(m_children.at(i)->Name)))
                m_selectedItems.append(m_children.at(i));
        refresh();
        return;
    }
    m_selectedItems = {item};
    m_lastTappedIndex = index;
    refresh();
}

void ExplorerListView::onDataRowDoubleTap(const FileItemPtr& item) {
    if (item->IsDir) {
        openFolder(item);
        return;
    }
    if (m_commands.onDownload)
        m_commands.onDownload({item});
    else
        appLogDebug(QStringLiteral("onDataRowDoubleTap - no download available"));
}

void ExplorerListView::onDataRowSecondaryTap(QPoint globalPos, const FileItemPtr& item) {
    m_rightClickTimer->stop();
    if (item->Name == QLatin1String(".."))
        return;
    if (m_behaviour.showPopupMenu)
        m_behaviour.showPopupMenu(this, globalPos, item);
}

void ExplorerListView::onSecondaryPress(QPoint globalPos) {
    m_rightClickPos = globalPos;
    m_rightClickTimer->start();
}

bool ExplorerListView::isRightClickTimerActive() const { return m_rightClickTimer->isActive(); }

void ExplorerListView::setItemChecked(const FileItemPtr& item, bool checked) {
    if (checked) {
        if (!m_selectedItems.contains(item))
            m_selectedItems.append(item);
    } else {
        m_selectedItems.removeOne(item);
    }
    refresh();
}

Qt::CheckState ExplorerListView::selectAllState() const {
    if (m_selectedItems.isEmpty())
        return Qt::Unchecked;
    if (m_children.size() > 1 && m_selectedItems.size() == m_children.size() - 1)
        return Qt::Checked;
    return Qt::PartiallyChecked;
}

void ExplorerListView::onSelectAllClicked() {
    const Qt::CheckState state = selectAllState();
    // The box goes empty → ticked → partly ticked → empty, as a tri-state box does.
    appLogDebug(QStringLiteral("onChanged: ")
                + (state == Qt::Unchecked ? QStringLiteral("true")
                                          : state == Qt::Checked ? QStringLiteral("null") : QStringLiteral("false")));
    if (state == Qt::Unchecked) {
        for (const FileItemPtr& row : std::as_const(m_children))
            if (!isNavigationName(row->Name))
                m_selectedItems.append(row);
    } else {
        m_selectedItems = {};
    }
    refresh();
}

void ExplorerListView::onSort(int column) {
    Qt::SortOrder order = Qt::AscendingOrder;
    if (m_sort && m_sort->column == column && m_sort->order == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    loadListChildren(ListSortColumn{column, order});
}

QString ExplorerListView::summaryText() const {
    const AppLocalizations& t = AppLocalizations::current();
    // The size keeps its unit on its line when the text wraps.
    return t.nFiles(m_numFiles) + QStringLiteral(", ") + t.nFolders(m_numFolders) + QStringLiteral(", ")
           + t.totalFileSize() + QStringLiteral(": ") + readableFileSize(m_totalSize).replace(u' ', QChar::Nbsp);
}

QString ExplorerListView::compactSummaryText() const {
    const AppLocalizations& t = AppLocalizations::current();
    return t.nFiles(m_numFiles) + QStringLiteral(", ") + t.nFolders(m_numFolders) + QStringLiteral(", ")
           + readableFileSize(m_totalSize).replace(u' ', QChar::Nbsp);
}

void ExplorerListView::showDuplicateNameDialog() {
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("duplicateNamesContent"));
    content->setFixedSize(600, 300);
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(CustomDialog::contentLabel(t.duplicateNamesFoundMessage()));
    QStringList names;
    for (const FileItemPtr& item : std::as_const(m_duplicateNames))
        names << item->Name;
    QLabel* list = CustomDialog::contentLabel(names.join(QLatin1Char('\n')));
    list->setObjectName(QStringLiteral("duplicateNamesList"));
    list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid #9E9E9E; background: transparent; }"));
    scroll->widget()->setAutoFillBackground(false);
    box->addWidget(scroll, 1);
    box->addWidget(CustomDialog::contentLabel(t.duplicateNamesAskToRename()));

    QLabel* title = CustomDialog::titleLabel(m_currentFolder->Remote.value_or(QString()) + QStringLiteral(": ")
                                             + t.duplicateNamesFound());
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* rename = new CustomTextButton(t.rename());
    rename->setObjectName(QStringLiteral("renameButton"));
    auto* dialog = new CustomDialog(title, content, {cancel, rename});
    dialog->setObjectName(QStringLiteral("duplicateNamesDialog"));
    connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, false); });
    connect(rename, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, true); });
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    QPointer<ExplorerListView> self(this);
    DialogHost::instance().show(dialog, options, [self](QVariant answer) {
        if (self && answer.toBool())
            self->renameDuplicates();
    });
}

QCoro::Task<void> ExplorerListView::renameDuplicates() {
    const FileItemPtr folder = m_currentFolder;
    const QString path = folder->Path;
    const QString location = makeFsString(folder->Remote.value_or(QString()), path).fsString;
    QPointer<ExplorerListView> self(this);
    const API::DedupeResult result = co_await API::dedupeWithCoreCommand(location);
    // A refusal, or a command not run, is said with its reason rather than
    // reported as a repair that did not happen.
    if (!result.success)
        showSnackBar(AppLocalizations::current().renameDuplicatesNotRun(result.error), SnackBarKind::failure,
                     kFailureMessageMs);
    else
        showSnackBar(AppLocalizations::current().renameDuplicatesDone(), SnackBarKind::repaired);
    if (self && isSameFolder(self->m_currentFolder, folder))
        co_await self->loadListChildren();
}
