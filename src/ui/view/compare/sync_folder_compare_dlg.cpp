#include "view/compare/sync_folder_compare_dlg.h"

#include "controller/fetch_remote_list.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/transfer_items_notifier.h"
#include "util/compare_navigation.h"
#include "util/preferences.h"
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

// --- the window ---

QPointer<SyncFolderCompareDlg> SyncFolderCompareDlg::show() {
    auto* dialog = new SyncFolderCompareDlg();
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    DialogHost::instance().show(dialog, options);
    return dialog;
}

namespace {
const char* const kSwitchKeys[] = {"isShowCopyToRight", "isShowCopyToLeft", "isShowEqual", "isShowNotEqual",
                                   "isShowError"};
bool CompareDisplaySwitches::* const kSwitchFields[] = {
    &CompareDisplaySwitches::copyToRight, &CompareDisplaySwitches::copyToLeft, &CompareDisplaySwitches::equal,
    &CompareDisplaySwitches::notEqual, &CompareDisplaySwitches::error};
} // namespace

SyncFolderCompareDlg::SyncFolderCompareDlg(CompareSession* session, QWidget* parent, Preferences* prefs,
                                           CompareDeleteItemNotifier* deletes)
    : QWidget(parent), m_session(session), m_prefs(prefs ? prefs : &Preferences::instance()),
      m_deletes(deletes ? deletes : &compareDeleteItemProvider()), m_model(new CompareResultModel(this)) {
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

    outer->addWidget(compareHorizontalDivider());
    m_toolbar = new CompareToolbar;
    outer->addWidget(m_toolbar);
    outer->addWidget(compareHorizontalDivider());
    outer->addWidget(new CompareColumnHeader);

    // Rows.
    m_list = new CompareResultView(m_model);
    m_list->setObjectName(QStringLiteral("compareResultList"));
    m_list->setAccessibleName(t.compare());
    m_list->setTapGate([this] { return allowRowTap(); });
    outer->addWidget(m_list, 1);
    outer->addWidget(compareHorizontalDivider());
    connect(m_list, &CompareResultView::selectionChanged, this, [this] {
        rebuildStatus();
        emit selectionChanged();
    });
    connect(m_toolbar, &CompareToolbar::switchesToggled, this, &SyncFolderCompareDlg::toggleDisplay);
    connect(m_toolbar, &CompareToolbar::upperFolderClicked, this, &SyncFolderCompareDlg::upperFolder);
    connect(m_toolbar, &CompareToolbar::lowerFolderClicked, this, &SyncFolderCompareDlg::lowerFolder);
    connect(m_toolbar, &CompareToolbar::finderClicked, this, &SyncFolderCompareDlg::findFolder);
    connect(m_toolbar, &CompareToolbar::sliderMoved, this, &SyncFolderCompareDlg::navigateFolderBySlider);
    connect(m_toolbar, &CompareToolbar::findModeChanged, this,
            [this] { m_toolbar->setFinderList(currentFinderList()); });
    connect(m_deletes, &CompareDeleteItemNotifier::changed, this, &SyncFolderCompareDlg::applyFinishedDeletes);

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
        m_list->selection().clear();
        m_toolbar->setFinderList({});
        rebuildTopBar();
        rebuildStatus();
        emit selectionChanged();
    });
    connect(m_session, &CompareSession::rowsAppended, this, &SyncFolderCompareDlg::onRowsAppended);
    connect(m_session, &CompareSession::totalsChanged, this, [this] {
        rebuildTopBar();
        rebuildStatus();
    });
    connect(m_session, &CompareSession::finished, this, [this] {
        m_toolbar->setFinderList(currentFinderList());
        showComparisonCompletedMessage();
    });
    connect(&compareRetrievingProvider(), &CompareRetrievingNotifier::changed, this,
            &SyncFolderCompareDlg::rebuildTopBar);
    rebuildPathBar();
    rebuildTopBar();
    rebuildStatus();
    loadDisplayPreferences();
}

SyncFolderCompareDlg::~SyncFolderCompareDlg() { saveDisplayPreferences(); }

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
    int selected = 0;
    for (int position : m_list->selection().indices())
        if (position < m_model->rowCount())
            ++selected;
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

// --- result list, switches, navigation ---

QList<CompareItemPtr> SyncFolderCompareDlg::selectedRows() const {
    QList<CompareItemPtr> rows;
    for (int position : m_list->selection().indices())
        if (position >= 0 && position < m_model->visibleItems().size())
            rows.append(m_model->visibleItems().at(position));
    return rows;
}

void SyncFolderCompareDlg::setTransferState(TransferState state) {
    m_transferState = state;
    m_toolbar->setLocked(state == TransferState::start || state == TransferState::transferring);
}

bool SyncFolderCompareDlg::allowRowTap() {
    if (m_transferState == TransferState::start || m_transferState == TransferState::transferring)
        return false;
    if (m_transferState == TransferState::finish) {
        transferItemsProvider().clearTransferItems();
        setTransferState(TransferState::none);
        emit finishedPhaseLeft();
    } else if (!transferItemsProvider().state().items.isEmpty()) {
        transferItemsProvider().clearTransferItems();
    }
    return true;
}

void SyncFolderCompareDlg::toggleDisplay(const CompareDisplaySwitches& switches) {
    m_session->toggleDisplay(switches);
    m_toolbar->setSwitches(switches);
    // The shown rows before and after are both in the order of allItems: one
    // walk gives each old position its new one (-1 when the row is now hidden),
    // so the selection stays on the rows it held.
    const QList<CompareItemPtr>& before = m_model->visibleItems();
    QList<int> moved(before.size(), -1);
    QList<CompareItemPtr> visible;
    visible.reserve(m_session->allItems().size());
    qsizetype old = 0;
    for (const CompareItemPtr& row : m_session->allItems()) {
        const bool wasShown = old < before.size() && before.at(old) == row;
        if (wasShown)
            moved[old++] = row->isVisible ? int(visible.size()) : -1;
        if (row->isVisible)
            visible.append(row);
    }
    m_model->replaceRows(visible);
    m_list->selection().remap(moved);
    saveDisplayPreferences();
    rebuildStatus();
    emit selectionChanged();
}

void SyncFolderCompareDlg::loadDisplayPreferences() {
    if (!m_prefs)
        return;
    CompareDisplaySwitches switches;
    for (int i = 0; i < 5; ++i)
        switches.*kSwitchFields[i] = m_prefs->getBool(QString::fromLatin1(kSwitchKeys[i]), false);
    m_session->setDisplaySwitches(switches);
    m_toolbar->setSwitches(switches);
}

void SyncFolderCompareDlg::saveDisplayPreferences() const {
    if (!m_prefs)
        return;
    const CompareDisplaySwitches& switches = m_session->displaySwitches();
    for (int i = 0; i < 5; ++i)
        m_prefs->setBool(QString::fromLatin1(kSwitchKeys[i]), switches.*kSwitchFields[i]);
}

void SyncFolderCompareDlg::jumpTo(int visiblePosition) {
    m_list->selectAndScrollTo(visiblePosition);
}

void SyncFolderCompareDlg::jumpToFolder(std::optional<int> allPosition) {
    if (allPosition)
        jumpTo(visiblePositionOf(m_session->allItems(), *allPosition));
}

void SyncFolderCompareDlg::upperFolder() {
    if (const auto p = upperFolderPosition(m_model->visibleItems(), m_list->selection()))
        jumpTo(*p);
}

void SyncFolderCompareDlg::lowerFolder() {
    if (const auto p = lowerFolderPosition(m_model->visibleItems(), m_list->selection()))
        jumpTo(*p);
}

const QList<FolderChange>& SyncFolderCompareDlg::currentFinderList() const {
    return m_toolbar->findMode() == CompareToolbar::FindMode::size ? m_session->sortedSizeList()
                                                                    : m_session->sortedCountList();
}

void SyncFolderCompareDlg::findFolder(CompareToolbar::FinderStep step) {
    const QList<FolderChange>& list = currentFinderList();
    const QList<CompareItemPtr>& all = m_session->allItems();
    switch (step) {
    case CompareToolbar::FinderStep::smallest:
        m_sliderValue = 0;
        m_toolbar->setSliderValue(0);
        jumpToFolder(findVisibleFolderIndex(list, all));
        return;
    case CompareToolbar::FinderStep::largest:
        m_sliderValue = 1;
        m_toolbar->setSliderValue(1);
        jumpToFolder(findLastVisibleFolderIndex(list, all));
        return;
    case CompareToolbar::FinderStep::smaller:
    case CompareToolbar::FinderStep::larger: {
        const QList<CompareItemPtr> selected = selectedRows();
        if (selected.size() != 1 || m_list->selection().count() != 1)
            return;
        const auto k = findIndexInSortedList(list, selected.first(), all);
        if (!k)
            return;
        const bool larger = step == CompareToolbar::FinderStep::larger;
        const auto target = larger ? findNextVisibleFolderIndex(list, *k, all)
                                   : findPreviousVisibleFolderIndex(list, *k, all);
        if (!target)
            return;
        jumpToFolder(target);
        if (list.size() > 1) {
            m_sliderValue = std::clamp(double(larger ? *k + 1 : *k - 1) / double(list.size() - 1), 0.0, 1.0);
            m_toolbar->setSliderValue(m_sliderValue);
        }
        return;
    }
    }
}

void SyncFolderCompareDlg::navigateFolderBySlider(double value) {
    m_sliderValue = std::clamp(value, 0.0, 1.0);
    jumpToFolder(folderAtSlider(currentFinderList(), m_sliderValue, m_session->allItems()));
}

void SyncFolderCompareDlg::applyFinishedDeletes() {
    const CompareDeleteItemState& state = m_deletes->state();
    QList<FinishedDelete> deletes;
    QList<quint64> ids;
    for (const CompletedDelete& done : state.completed) {
        if (m_appliedDeletes.contains(done.id))
            continue;
        m_appliedDeletes.insert(done.id);
        ids.append(done.id);
        // A delete that failed leaves its file in place: its row stays as it is.
        if (done.success)
            deletes.append({done.row, done.isLeftSide});
    }
    if (ids.isEmpty())
        return;
    applyDeletes(deletes);
    // Each finished delete is acknowledged once, after it has been applied.
    const QPointer<CompareDeleteItemNotifier> queue(m_deletes);
    QTimer::singleShot(0, this, [this, queue, ids] {
        for (quint64 id : ids) {
            if (queue)
                queue->clearCompleted(id);
            m_appliedDeletes.remove(id);
        }
    });
}

void SyncFolderCompareDlg::applyDeletes(const QList<FinishedDelete>& deletes) {
    const DeleteOutcome outcome = m_session->applyFinishedDeletes(deletes);
    const QList<int> moved = m_model->applyDeleteOutcome(outcome);
    if (!moved.isEmpty())
        m_list->selection().remap(moved);
    m_list->viewport()->update();
    rebuildStatus();
    emit selectionChanged();
}
