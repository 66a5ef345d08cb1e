#include "view/compare/sync_folder_compare_dlg.h"

#include "controller/fetch_remote_list.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/filesize_formatter.h"
#include "view/compare/compare_hooks.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/ui_icons.h"
#include "view/remote/remote_icon.h"
#include "util/dlg_util.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

QString compareTopBarText(bool retrieving, qint64 compared, qint64 expected, qint64 excluded, int listingErrors) {
    const AppLocalizations& t = AppLocalizations::current();
    const qint64 total = std::max(compared, expected);
    QString text;
    if (retrieving)
        text = t.retrievingData() + QStringLiteral("... (%1 / %2)").arg(compared).arg(total);
    else if (compared != total)
        text = t.dataRetrieved(compared, total);
    else if (excluded == 0)
        text = t.allDataRetrieved(compared, total);
    else
        text = t.allDataRetrieved(compared, total) + QStringLiteral(", %1 ").arg(excluded) + t.filteredOut();
    if (!retrieving && listingErrors > 0)
        text += QStringLiteral(", ") + t.foldersNotListed(listingErrors);
    return text;
}

// --- rows ---

CompareResultModel::CompareResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void CompareResultModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CompareResultModel::append(const QList<CompareItemPtr>& rows) {
    if (rows.isEmpty())
        return;
    // One insertion per batch.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

int CompareResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int CompareResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

namespace {

QString entryText(const CompactFileItemPtr& e, bool isFolderRow) {
    if (!e)
        return {};
    if (e->IsDir || isFolderRow)
        return e->Name; // a folder row's name is its path below the compared folder
    QString text = e->Name + QStringLiteral("   ") + readableFileSize(double(e->Size));
    const QDateTime time = QDateTime::fromString(e->ModTime, Qt::ISODateWithMs);
    if (time.isValid())
        text += QStringLiteral("   ") + time.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm"));
    return text;
}

QString markText(const CompareItem& row) {
    if (row.listingError)
        return QStringLiteral("⚠");
    switch (row.type) {
    case FileComparisonType::copyToRight: return QStringLiteral("▶");
    case FileComparisonType::copyToLeft: return QStringLiteral("◀");
    case FileComparisonType::equal: return QStringLiteral("=");
    case FileComparisonType::notEqual: return QStringLiteral("≠");
    case FileComparisonType::none: break;
    }
    return {};
}

} // namespace

QVariant CompareResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CompareItem& row = *m_rows.at(index.row());
    const bool folderRow = row.isDir || (row.leftItem && row.leftItem->IsDir) || (row.rightItem && row.rightItem->IsDir);
    const AppTheme& theme = AppTheme::current();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case leftColumn: return entryText(row.leftItem, folderRow);
        case markColumn: return markText(row);
        case rightColumn: return entryText(row.rightItem, folderRow);
        }
        return {};
    case Qt::ToolTipRole:
        if (row.listingError)
            return *row.listingError;
        if (index.column() == leftColumn && row.leftItem)
            return row.leftItem->Path;
        if (index.column() == rightColumn && row.rightItem)
            return row.rightItem->Path;
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == markColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (row.listingError || row.isError)
            return theme.error;
        if (index.column() == markColumn && row.type == FileComparisonType::equal)
            return theme.dark ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32);
        if (index.column() == markColumn && row.type != FileComparisonType::none)
            return theme.primary;
        return theme.onSurface;
    case Qt::BackgroundRole:
        if (folderRow)
            return AppTheme::withOpacity(theme.primary, 0.12);
        return {};
    case Qt::FontRole:
        if (folderRow) {
            QFont f = theme.font();
            f.setBold(true);
            return f;
        }
        return {};
    }
    return {};
}

// --- the window ---

QPointer<SyncFolderCompareDlg> SyncFolderCompareDlg::show() {
    auto* dialog = new SyncFolderCompareDlg();
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    DialogHost::instance().show(dialog, options);
    return dialog;
}

SyncFolderCompareDlg::SyncFolderCompareDlg(CompareSession* session, QWidget* parent)
    : QWidget(parent), m_session(session), m_model(new CompareResultModel(this)) {
    if (!m_session) {
        m_session = new CompareSession({}, nullptr, nullptr, this);
        m_ownsSession = true;
        const TabConfig& tabs = TabConfig::instance();
        const auto info = [&](int i) { return tabs.tabInfo(i); };
        const auto [left, right] = CompareSession::initialSides(tabs.panelCount, info(0).remoteName, info(0).path,
                                                                info(1).remoteName, info(1).path, info(2).remoteName,
                                                                info(2).path);
        m_session->setLeft(left);
        m_session->setRight(right);
    }
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("syncFolderCompareDlg"));
    setAccessibleName(t.compare());
    setFixedSize(1280, 760);
    setAutoFillBackground(true);
    // The theme's colours whatever window hosts the dialog.
    QPalette pal = theme.palette();
    pal.setColor(QPalette::Window, theme.surface);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 8, 8, 8);
    titleRow->addWidget(CustomDialog::titleLabel(t.compare()), 1);
    auto* close = new QPushButton(uiIcon(QStringLiteral("close"), theme.iconColor), QString());
    close->setObjectName(QStringLiteral("compareCloseButton"));
    close->setAccessibleName(t.close());
    close->setFlat(true);
    close->setFixedSize(32, 32);
    connect(close, &QPushButton::clicked, this, [this] { DialogHost::instance().close(this); });
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    // Top bar.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 4, 16, 4);
    top->addStretch(1);
    m_topText = components::plainLabel(QString());
    m_topText->setObjectName(QStringLiteral("compareTopText"));
    QFont bold = theme.font();
    bold.setBold(true);
    m_topText->setFont(bold);
    top->addWidget(m_topText);
    m_stopButton = new QPushButton(uiIcon(QStringLiteral("stop"), theme.error), t.stop());
    m_stopButton->setObjectName(QStringLiteral("compareStopButton"));
    m_stopButton->setStyleSheet(QStringLiteral("color: %1;").arg(theme.error.name()));
    connect(m_stopButton, &QPushButton::clicked, this, &SyncFolderCompareDlg::stopComparison);
    m_reloadButton = new QPushButton(uiIcon(QStringLiteral("refresh"), theme.iconColor), t.reload());
    m_reloadButton->setObjectName(QStringLiteral("compareReloadButton"));
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_start_comparison"));
        startComparison();
    });
    top->addWidget(m_stopButton);
    top->addWidget(m_reloadButton);
    outer->addLayout(top);

    // Path bar: the two sides on the primary colour.
    auto* pathBar = new QWidget;
    pathBar->setObjectName(QStringLiteral("comparePathBar"));
    pathBar->setAutoFillBackground(true);
    QPalette barPal = pathBar->palette();
    barPal.setColor(QPalette::Window, theme.primary);
    barPal.setColor(QPalette::WindowText, theme.onPrimary);
    barPal.setColor(QPalette::ButtonText, theme.onPrimary);
    pathBar->setPalette(barPal);
    auto* pathRow = new QHBoxLayout(pathBar);
    pathRow->setContentsMargins(12, 6, 12, 6);
    const auto makeSide = [&](bool left) {
        QLabel* label = components::plainLabel(QString());
        label->setObjectName(left ? QStringLiteral("compareLeftSide") : QStringLiteral("compareRightSide"));
        components::setTextColor(label, theme.onPrimary);
        label->setMinimumWidth(100);
        auto* button = new QToolButton;
        button->setObjectName(left ? QStringLiteral("compareLeftFolderButton")
                                   : QStringLiteral("compareRightFolderButton"));
        button->setIcon(uiIcon(QStringLiteral("folder_open"), theme.onPrimary));
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        button->setAccessibleName(t.browse());
        button->setToolTip(t.browse());
        button->setEnabled(bool(CompareWindowHooks::browseFolder()));
        connect(button, &QToolButton::clicked, this, [this, left] { chooseFolder(left); });
        auto* icon = new QLabel;
        icon->setFixedSize(22, 22);
        (left ? m_leftIcon : m_rightIcon) = icon;
        pathRow->addWidget(icon);
        pathRow->addWidget(label, 1);
        pathRow->addWidget(button);
        (left ? m_leftSide : m_rightSide) = label;
        (left ? m_leftFolder : m_rightFolder) = button;
    };
    makeSide(true);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: white;"));
    pathRow->addWidget(divider);
    makeSide(false);
    outer->addWidget(pathBar);

    // Rows.
    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("compareResultList"));
    m_list->setAccessibleName(t.compare());
    m_list->setModel(m_model);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(26);
    m_list->horizontalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(CompareResultModel::leftColumn, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(CompareResultModel::markColumn, QHeaderView::Fixed);
    m_list->horizontalHeader()->setSectionResizeMode(CompareResultModel::rightColumn, QHeaderView::Stretch);
    m_list->setColumnWidth(CompareResultModel::markColumn, 40);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    outer->addWidget(m_list, 1);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SyncFolderCompareDlg::rebuildStatus);

    // Status line.
    auto* status = new QHBoxLayout;
    status->setContentsMargins(16, 6, 16, 8);
    m_leftTotals = components::plainLabel(QString());
    m_leftTotals->setObjectName(QStringLiteral("compareLeftTotals"));
    m_status = components::plainLabel(QString());
    m_status->setObjectName(QStringLiteral("compareStatusText"));
    m_status->setAlignment(Qt::AlignCenter);
    m_rightTotals = components::plainLabel(QString());
    m_rightTotals->setObjectName(QStringLiteral("compareRightTotals"));
    m_rightTotals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_leftTotals, m_status, m_rightTotals}) {
        l->setFont(bold);
        status->addWidget(l, 1);
    }
    outer->addLayout(status);

    connect(m_session, &CompareSession::started, this, [this] {
        m_model->clear();
        rebuildTopBar();
        rebuildStatus();
    });
    connect(m_session, &CompareSession::rowsAppended, this, &SyncFolderCompareDlg::onRowsAppended);
    connect(m_session, &CompareSession::totalsChanged, this, [this] {
        rebuildTopBar();
        rebuildStatus();
    });
    connect(m_session, &CompareSession::finished, this, [this] { showComparisonCompletedMessage(); });
    connect(&compareRetrievingProvider(), &CompareRetrievingNotifier::changed, this,
            &SyncFolderCompareDlg::rebuildTopBar);
    rebuildPathBar();
    rebuildTopBar();
    rebuildStatus();
}

SyncFolderCompareDlg::~SyncFolderCompareDlg() = default;

void SyncFolderCompareDlg::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    // Compared once the window has been drawn.
    QTimer::singleShot(0, this, [this] { startComparison(); });
}

QString SyncFolderCompareDlg::topBarText() const { return m_topText->text(); }

void SyncFolderCompareDlg::rebuildTopBar() {
    const CompareTotals& totals = m_session->totals();
    m_topText->setText(compareTopBarText(m_session->isRetrieving(), totals.comparedCount(),
                                         compareRetrievingProvider().state(), totals.excludedCount,
                                         m_session->isRetrieving() ? 0 : m_session->listingErrorCount()));
    m_stopButton->setVisible(m_session->isRetrieving());
    m_reloadButton->setVisible(!m_session->isRetrieving());
}

void SyncFolderCompareDlg::rebuildPathBar() {
    const auto text = [](const CompareSide& side) {
        const QString remote = side.remote.value_or(QString());
        // A local disk ("/" or "C:/") shows its path; a remote "name:path".
        if (remote == QLatin1String("/") || (remote.size() == 3 && remote.endsWith(QLatin1String(":/")))) {
            QString path = side.path;
            while (path.startsWith(QLatin1Char('/')))
                path.remove(0, 1);
            return remote + path;
        }
        return remote + QStringLiteral(":") + side.path;
    };
    const int width = std::max(200, (this->width() / 2) - 80);
    for (bool left : {true, false}) {
        const CompareSide& side = left ? m_session->left() : m_session->right();
        QLabel* label = left ? m_leftSide : m_rightSide;
        const QString full = text(side);
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, width));
        label->setToolTip(full);
        const RemoteItemPtr remote = side.remote ? FetchRemoteList::instance().getRemoteItem(*side.remote)
                                                 : RemoteItemPtr();
        const qreal dpr = devicePixelRatioF();
        QImage icon = remote ? remoteIconImage(*remote, 20, dpr) : localIconImage(20, dpr);
        if (icon.isNull())
            icon = localIconImage(20, dpr);
        (left ? m_leftIcon : m_rightIcon)->setPixmap(QPixmap::fromImage(icon));
    }
}

void SyncFolderCompareDlg::rebuildStatus() {
    const AppLocalizations& t = AppLocalizations::current();
    const CompareTotals& s = m_session->totals();
    const auto side = [&](qint64 folders, qint64 files, qint64 size) {
        return QStringLiteral("%1 %2, %3 %4, %5")
            .arg(folders)
            .arg(t.folder())
            .arg(files)
            .arg(t.files())
            .arg(readableFileSize(double(size)));
    };
    m_leftTotals->setText(side(s.leftFolderCount, s.leftFileCount, s.leftTotalSize));
    m_rightTotals->setText(side(s.rightFolderCount, s.rightFileCount, s.rightTotalSize));
    const int selected = m_list->selectionModel() ? int(m_list->selectionModel()->selectedRows().size()) : 0;
    m_status->setText(selected > 0 ? t.itemsSelected(selected) : QString());
}

void SyncFolderCompareDlg::onRowsAppended(int first, int count) {
    QList<CompareItemPtr> rows;
    rows.reserve(count);
    const QList<CompareItemPtr>& all = m_session->allItems();
    for (int i = first; i < first + count && i < all.size(); ++i)
        if (all.at(i)->isVisible)
            rows.append(all.at(i));
    m_model->append(rows);
}

QCoro::Task<void> SyncFolderCompareDlg::startComparison() {
    const QPointer<SyncFolderCompareDlg> self(this);
    const CompareSession::Refusal refusal = co_await m_session->startComparison();
    if (!self || refusal == CompareSession::Refusal::none)
        co_return;
    const AppLocalizations& t = AppLocalizations::current();
    showMessageDialog(t.compareSelectRemote(), t.compareSelectRemoteAndPath());
}

void SyncFolderCompareDlg::stopComparison() {
    m_session->stopComparison();
    rebuildTopBar();
}

QCoro::Task<void> SyncFolderCompareDlg::chooseFolder(bool left) {
    const auto& browse = CompareWindowHooks::browseFolder();
    if (!browse)
        co_return;
    const QPointer<SyncFolderCompareDlg> self(this);
    const CompareSide current = left ? m_session->left() : m_session->right();
    const FileItemPtr folder = co_await browse(current.remote.value_or(QString()), current.path);
    if (!self || !folder)
        co_return;
    CompareSide chosen{folder->Remote, folder->Path};
    if (left)
        m_session->setLeft(chosen);
    else
        m_session->setRight(chosen);
    rebuildPathBar();
}

void SyncFolderCompareDlg::showComparisonCompletedMessage() {
    if (SettingsController::hasInstance() && !SettingsController::instance().state().showComparisonCompleted)
        return;
    const AppLocalizations& t = AppLocalizations::current();
    const CompareSummary s = m_session->summary();
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    QLabel* text = CustomDialog::contentLabel(t.leftRightOnlyFiles(s.leftOnly, s.rightOnly) + QStringLiteral("\n") +
                                              t.differIdenticalFiles(s.different, s.identical));
    text->setObjectName(QStringLiteral("comparisonSummaryText"));
    box->addWidget(text);
    auto* dontShow = new QCheckBox(t.dontShowMsgAgain());
    dontShow->setObjectName(QStringLiteral("comparisonSummaryDontShow"));
    dontShow->setChecked(false);
    connect(dontShow, &QCheckBox::toggled, content, [](bool on) {
        if (SettingsController::hasInstance())
            SettingsController::instance().updateShowComparisonCompleted(!on);
    });
    box->addWidget(dontShow);
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("comparisonSummaryOk"));
    auto* dialog = new CustomDialog(t.comparisonCompleted(), content, {ok});
    dialog->setObjectName(QStringLiteral("comparisonSummaryDialog"));
    connect(ok, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog); });
    DialogHost::instance().show(dialog);
}
