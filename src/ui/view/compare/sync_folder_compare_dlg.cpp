/*
 * Runs a folder comparison in a window and lets the user copy or delete the rows it finds. The
 * session holds every row in allItems(), the model just the visible ones, and the selection stores
 * positions in the model, so a change of the shown rows has to remap or clear it. Session signals
 * fill the list and texts; the copy and delete queues report back through theirs. m_transferState
 * goes none, start, transferring, finish and back to none, and locks the rows, Reload and the
 * toolbar while copies run. Coroutines test a QPointer to the window after waiting, before they
 * touch it again.
 */
#include "view/compare/sync_folder_compare_dlg.h"

#include "controller/fetch_remote_list.h"
#include "controller/file_operation.h"
#include "controller/name_clash.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/job_state_log.h"
#include "util/compare_transfer_util.h"
#include "view/compare/filter_settings_dialog.h"
#include "controller/provider/transfer_items_notifier.h"
#include "util/compare_navigation.h"
#include "util/preferences.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/filesize_formatter.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/ui_icons.h"
#include "view/remote/remote_icon.h"
#include "util/dlg_util.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// The total is the larger of both numbers, so the text cannot read "120 / 100": 120 compared with
// 100 expected gives "120 / 120". A comparison that ended with 80 of 100 takes the dataRetrieved
// wording. The excluded count shows up just when everything was retrieved, and listing errors once
// retrieving is over.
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

QPointer<SyncFolderCompareDlg> SyncFolderCompareDlg::show(CompareWindowParts parts) {
    auto* dialog = new SyncFolderCompareDlg(std::move(parts));
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    DialogHost::instance().show(dialog, options);
    return dialog;
}

namespace {
// Preference names of the five switches. Entry i belongs to entry i of kSwitchFields, and the load
// and save loops walk both with one index, so a new switch needs a line in each array, at the same
// place, and a higher loop limit. Renaming a key makes the choice saved under the old name unread.
const char* const kSwitchKeys[] = {"isShowCopyToRight", "isShowCopyToLeft", "isShowEqual", "isShowNotEqual",
                                   "isShowError"};
bool CompareDisplaySwitches::* const kSwitchFields[] = {
    &CompareDisplaySwitches::copyToRight, &CompareDisplaySwitches::copyToLeft, &CompareDisplaySwitches::equal,
    &CompareDisplaySwitches::notEqual, &CompareDisplaySwitches::error};
} // namespace

// Builds the whole window and wires it up; the comparison itself waits for showEvent(). Both
// queues and the destination lister are required, while the folder browser may be missing. A
// session passed in is used with the sides it has, and has to outlive the window because the
// destructor still reads it. The rebuild calls at the end need every label and button in place.
SyncFolderCompareDlg::SyncFolderCompareDlg(CompareWindowParts parts, CompareSession* session, QWidget* parent,
                                           Preferences* prefs)
    : QWidget(parent), m_session(session), m_prefs(prefs ? prefs : &Preferences::instance()),
      m_deletes(parts.deletes), m_transfers(parts.transfers), m_browseFolder(std::move(parts.browseFolder)),
      m_listDestination(std::move(parts.listDestination)), m_clashAsker(std::move(parts.clashAsker)),
      m_model(new CompareResultModel(this)) {
    // qFatal() does not return, so the rest of the class uses these three without testing them.
    if (!m_deletes || !m_transfers || !m_listDestination)
        qFatal("SyncFolderCompareDlg: opened without its delete or copy queue or its destination lister");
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
        // A panel that shows no folder (only the remotes' cards) gives no
        // side: its folder is asked for, never taken from the other side (a
        // comparison with the root of the local disk, copy and delete at hand).
        const int count = std::clamp(tabs.panelCount, 1, 3);
        // With one panel both sides start from it, with two the right side is the second panel,
        // and with three it is the second unless that one shows no remote. Panels "a", none, "b"
        // therefore give "b" on the right, and the right folder is asked for only if the third is
        // empty too.
        QString rightRemote = count == 1 ? info(0).remoteName : info(1).remoteName;
        if (count == 3 && info(1).remoteName.isEmpty())
            rightRemote = info(2).remoteName;
        m_askLeft = info(0).remoteName.isEmpty();
        m_askRight = rightRemote.isEmpty();
        if (m_askLeft)
            m_session->setLeft(CompareSide{});
        if (m_askRight)
            m_session->setRight(CompareSide{});
    }
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("syncFolderCompareDlg"));
    setAccessibleName(t.compare());
    setMinimumSize(640, 480);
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
    connect(close, &QPushButton::clicked, this, [this] { requestClose(); });
    DialogHost::setCancelButton(close); // Escape closes the window as its close button does
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    // Top bar.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 4, 16, 4);
    top->addStretch(1);
    m_topText = components::plainLabel(QString());
    m_topText->setObjectName(QStringLiteral("compareTopText"));
    components::setTextColor(m_topText, theme.onSurface); // the dialog's surface, not the window's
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
        // Reload waits while copies run: the queued rows must stay where they are.
        if (m_transferState == TransferState::start || m_transferState == TransferState::transferring)
            return;
        UsageDataCollector::instance().logEvent(QStringLiteral("click_start_comparison"));
        startComparison();
    });
    top->addSpacing(12);  // the status text never runs into the buttons
    top->addWidget(m_stopButton);
    top->addWidget(m_reloadButton);
    setReloadHighlighted(false);
    DialogHost::setDefaultButton(m_reloadButton); // Return compares again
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
    // Adds icon, label and button of one side to the row and stores them in that side's members.
    // The widgets line up in the order of the calls, so the divider is added between the two. The
    // click handler takes left by value, since it runs long after this call has returned.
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
        // Named apart: the side's folder, not one "Browse" twice.
        const QString choose = left ? t.compareChooseLeftFolder() : t.compareChooseRightFolder();
        button->setAccessibleName(choose);
        button->setToolTip(choose);
        // Without a browse callback the button stays disabled; chooseFolder() makes the same test,
        // because the first comparison calls it without a click.
        button->setEnabled(bool(m_browseFolder));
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
    m_actionBar = new CompareActionBar;
    m_toolbar->actionSlot()->addWidget(m_actionBar);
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
    // Passed on as the window's own signal, which refreshActions() listens to. Code that clears or
    // remaps the selection directly has to emit that signal itself, or the action buttons keep
    // their old state.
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

    // Status line, or the transfer bar while copies are under way.
    m_statusLine = new QWidget;
    m_statusLine->setObjectName(QStringLiteral("compareStatusLine"));
    auto* status = new QHBoxLayout(m_statusLine);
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
        // The text colour of the dialog's surface, not the window's.
        components::setTextColor(l, AppTheme::current().onSurface);
        status->addWidget(l, 1);
    }
    outer->addWidget(m_statusLine);
    m_transferBar = new CompareTransferBar;
    m_transferBar->hide();
    outer->addWidget(m_transferBar);
    connect(m_transferBar, &CompareTransferBar::cancelClicked, this, [this] { cancelTransfer(); });
    connect(m_actionBar, &CompareActionBar::hoveredOperationChanged, this, &SyncFolderCompareDlg::setHoveredOperation);
    connect(m_actionBar, &CompareActionBar::filterClicked, this, [] { FilterSettingsDialog::show(); });
    connect(m_actionBar, &CompareActionBar::actionClicked, this, [this](FileOperationType op) {
        switch (op) {
        case FileOperationType::copyToRight: copySelected(true); break;
        case FileOperationType::copyToLeft: copySelected(false); break;
        case FileOperationType::deleteLeftSide: deleteSelected(true); break;
        case FileOperationType::deleteRightSide: deleteSelected(false); break;
        case FileOperationType::none: break;
        }
    });
    // The queue may report at any time; checkTransfer() ignores what comes outside the start and
    // transferring states.
    connect(m_transfers, &TransferItemsNotifier::changed, this, &SyncFolderCompareDlg::checkTransfer);
    connect(m_transfers, &TransferItemsNotifier::itemsCompleted, this, &SyncFolderCompareDlg::applyFinishedCopies);
    // The second slot on the same signal. Qt calls slots in the order of connection, so
    // applyFinishedDeletes() has collected the failures before this one arranges to close the
    // progress dialog and report them.
    connect(m_deletes, &CompareDeleteItemNotifier::changed, this,
            &SyncFolderCompareDlg::checkAndShowDeleteLoadingDialog);
    connect(this, &SyncFolderCompareDlg::selectionChanged, this, &SyncFolderCompareDlg::refreshActions);
    connect(this, &SyncFolderCompareDlg::finishedPhaseLeft, this, &SyncFolderCompareDlg::resetTransferringData);
    // "Preparing copy" counts its dots once a second until bytes arrive.
    m_preparingTimer.setInterval(1000);
    // The timer runs for as long as the window exists and does nothing outside the start state.
    // The dots go 0, 1, 2, 3 and back to 0.
    connect(&m_preparingTimer, &QTimer::timeout, this, [this] {
        if (m_transferState != TransferState::start)
            return;
        m_preparingDots = (m_preparingDots + 1) % 4;
        checkTransfer();
    });
    m_preparingTimer.start();

    // Takes the window back to an empty list, both for a new comparison and for a changed side. A
    // finished copy phase is left first, as the transfer bar would otherwise keep the place of the
    // status line. The selection is cleared along with the model because its positions mean
    // nothing without the rows.
    const auto forgetShownRows = [this] {
        if (m_transferState == TransferState::finish) {
            m_transfers->clearTransferItems();
            setTransferState(TransferState::none);
            resetTransferringData();
        }
        setReloadHighlighted(false);
        m_model->clear();
        m_list->selection().clear();
        m_toolbar->setFinderList({});
        rebuildTopBar();
        rebuildStatus();
        emit selectionChanged();
    };
    connect(m_session, &CompareSession::started, this, forgetShownRows);
    // Rows of other folders never stay under a changed side's name.
    connect(m_session, &CompareSession::cleared, this, forgetShownRows);
    connect(m_session, &CompareSession::rowsAppended, this, &SyncFolderCompareDlg::onRowsAppended);
    // While rows arrive the counts change with every batch: the texts follow
    // them a few times a second (painting them each time costs the comparison
    // time); any other change, and the end of a comparison, shows at once.
    m_totalsTimer.setSingleShot(true);
    connect(&m_totalsTimer, &QTimer::timeout, this, &SyncFolderCompareDlg::rebuildTotals);
    connect(m_session, &CompareSession::totalsChanged, this, [this] {
        // The first change paints at once, as m_sinceTotals is not valid yet. Later ones inside
        // the interval start the timer for what is left of it: 40 ms after the last painting it
        // waits kTotalsEveryMs - 40. A timer already running is left alone, so a steady stream of
        // changes cannot push the painting back again and again.
        if (m_session->isRetrieving() && m_sinceTotals.isValid() && m_sinceTotals.elapsed() < kTotalsEveryMs) {
            if (!m_totalsTimer.isActive())
                m_totalsTimer.start(int(kTotalsEveryMs - m_sinceTotals.elapsed()));
            return;
        }
        rebuildTotals();
    });
    // The finder list is set here because the folder changes are complete only now;
    // forgetShownRows emptied it when the comparison started.
    connect(m_session, &CompareSession::finished, this, [this] {
        m_toolbar->setFinderList(currentFinderList());
        // A side that could not be listed is a failed comparison, never a completed one.
        if (m_session->failure())
            showComparisonFailedMessage();
        else
            showComparisonCompletedMessage();
    });
    // The expected count lives in this shared provider and not in the session, so it needs a
    // connection of its own to reach the top bar.
    connect(&compareRetrievingProvider(), &CompareRetrievingNotifier::changed, this,
            &SyncFolderCompareDlg::rebuildTopBar);
    rebuildPathBar();
    rebuildTopBar();
    rebuildStatus();
    loadDisplayPreferences();
}

// The session is still alive here: one made by the constructor is a child of the window, and
// QObject deletes children after this body has run.
SyncFolderCompareDlg::~SyncFolderCompareDlg() { saveDisplayPreferences(); }

// A widget gets a show event each time it is shown again, so m_started keeps a later one from
// starting another comparison over the rows on screen.
void SyncFolderCompareDlg::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    // Compared once the window has been drawn.
    QTimer::singleShot(0, this, [this] { startFirstComparison(); });
}

// Asks for the left folder, then the right, but just for sides the constructor found without a
// remote; with both known it goes straight on to compare. One refusal ends it, so no comparison
// runs with a side left open by the user.
QCoro::Task<void> SyncFolderCompareDlg::startFirstComparison() {
    const QPointer<SyncFolderCompareDlg> self(this);
    for (const bool left : {true, false}) {
        if (!(left ? m_askLeft : m_askRight))
            continue;
        const bool chosen = co_await chooseFolder(left);
        // Cancelled: the window waits for the folder buttons and Reload.
        if (!self || !chosen)
            co_return;
    }
    startComparison();
}

QString SyncFolderCompareDlg::topBarText() const { return m_topText->text(); }

// Serves both the timer and the direct route. Stopping the timer drops a painting that is now out
// of date, and restarting the clock makes the next interval count from this one, whichever route
// led here.
void SyncFolderCompareDlg::rebuildTotals() {
    m_totalsTimer.stop();
    m_sinceTotals.start();
    rebuildTopBar();
    rebuildStatus();
}

// Picks one of three texts: the failure, nothing, or the counts. A failure counts only once
// retrieving has stopped, so one left from an earlier run does not cover the progress of the next.
// Stop and Reload share the place: exactly one of them is made visible.
void SyncFolderCompareDlg::rebuildTopBar() {
    const CompareTotals& totals = m_session->totals();
    const bool failed = !m_session->isRetrieving() && m_session->failure();
    if (failed)
        m_topText->setText(AppLocalizations::current().comparisonFailed() + QStringLiteral(": ") +
                           comparisonFailureText(*m_session->failure()).join(QLatin1Char(' ')));
    // Nothing compared yet (or refused): no count to report, and never "all retrieved".
    else if (!m_session->isRetrieving() && !m_session->hasResult())
        m_topText->clear();
    else
        m_topText->setText(compareTopBarText(m_session->isRetrieving(), totals.comparedCount(),
                                             compareRetrievingProvider().state(), totals.excludedCount,
                                             m_session->isRetrieving() ? 0 : m_session->listingErrorCount()));
    m_topText->setWordWrap(failed);
    components::setTextColor(m_topText, failed ? AppTheme::current().error : AppTheme::current().onSurface);
    m_stopButton->setVisible(m_session->isRetrieving());
    m_reloadButton->setVisible(!m_session->isRetrieving());
}

// Shows both sides with their icons. Leading slashes are taken off a local path because the disk
// name ends in one: "/" with "/home/a" gives "/home/a" and not "//home/a", and "C:/" with "/Users"
// gives "C:/Users". A remote "work" with path "docs" reads "work:docs".
void SyncFolderCompareDlg::rebuildPathBar() {
    const auto text = [](const CompareSide& side) {
        if (!side.remote)
            return QString(); // not chosen yet
        const QString remote = *side.remote;
        // A local disk ("/" or "C:/") shows its path; a remote "name:path".
        if (remote == QLatin1String("/") || (remote.size() == 3 && remote.endsWith(QLatin1String(":/")))) {
            QString path = side.path;
            while (path.startsWith(QLatin1Char('/')))
                path.remove(0, 1);
            return remote + path;
        }
        return remote + QStringLiteral(":") + side.path;
    };
    // Each label may take half the window less 80 pixels, and at least 200: a width of 1000 gives
    // 420, while 500 would give 170 and is raised to 200. Longer paths lose their middle, and the
    // tooltip keeps them whole.
    const int width = std::max(200, (this->width() / 2) - 80);
    for (bool left : {true, false}) {
        const CompareSide& side = left ? m_session->left() : m_session->right();
        QLabel* label = left ? m_leftSide : m_rightSide;
        const QString full = text(side);
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, width));
        label->setToolTip(full);
        // A side not chosen yet, or a remote the list does not know, gives a null item and so the
        // local icon. The same icon stands in when a remote's own image cannot be made.
        const RemoteItemPtr remote = side.remote ? FetchRemoteList::instance().getRemoteItem(*side.remote)
                                                 : RemoteItemPtr();
        const qreal dpr = devicePixelRatioF();
        QImage icon = remote ? remoteIconImage(*remote, 20, dpr) : localIconImage(20, dpr);
        if (icon.isNull())
            icon = localIconImage(20, dpr);
        (left ? m_leftIcon : m_rightIcon)->setPixmap(QPixmap::fromImage(icon));
    }
}

// Writes all three texts of the status line. The outer two are totals of the whole comparison, the
// middle one depends on the selection and the hovered action, so this has to run after a change to
// any of them.
void SyncFolderCompareDlg::rebuildStatus() {
    const AppLocalizations& t = AppLocalizations::current();
    const CompareTotals& s = m_session->totals();
    // "1 folder, 3 files, 2 KB": each count with the word its number takes
    // (a count of 0 as a number too, not as "No files").
    const auto count = [&](AppLocalizations::Key key, qint64 n) {
        return n == 0 ? t.textOf(key, {QString::number(n)}) : t.pluralOf(key, n);
    };
    const auto side = [&](qint64 folders, qint64 files, qint64 size) {
        return count(AppLocalizations::Key::nFolders, folders) + QStringLiteral(", ") +
               count(AppLocalizations::Key::nFiles, files) + QStringLiteral(", ") + readableFileSize(double(size));
    };
    m_leftTotals->setText(side(s.leftFolderCount, s.leftFileCount, s.leftTotalSize));
    m_rightTotals->setText(side(s.rightFolderCount, s.rightFileCount, s.rightTotalSize));
    m_status->setText(statusText());
}

// With an action hovered, counts just the selected rows that action would work on, and their bytes
// on the side it reads or deletes. Five rows selected, three of them copied to the right, give a
// text for 3 items while copy to right is hovered, and for 5 with nothing hovered. A hovered
// action reports a count of 0 too; without one, an empty selection gives an empty text.
QString SyncFolderCompareDlg::statusText() const {
    const AppLocalizations& t = AppLocalizations::current();
    int count = 0;
    qint64 size = 0;
    for (int position : m_list->selection().indices()) {
        // The selection holds plain numbers, so one outside the present rows is passed over
        // instead of being read from the list.
        if (position < 0 || position >= m_model->rowCount())
            continue;
        const CompareItem& row = *m_model->visibleItems().at(position);
        const auto sizeOf = [](const CompactFileItemPtr& e) { return e ? e->Size : 0; };
        switch (m_hovered) {
        case FileOperationType::copyToRight:
        case FileOperationType::copyToLeft:
            if (rowCopiesTo(row, m_hovered)) {
                ++count;
                size += sizeOf(m_hovered == FileOperationType::copyToRight ? row.leftItem : row.rightItem);
            }
            break;
        case FileOperationType::deleteLeftSide:
        case FileOperationType::deleteRightSide: {
            const bool left = m_hovered == FileOperationType::deleteLeftSide;
            if (rowHasFileOn(row, left)) {
                ++count;
                size += sizeOf(left ? row.leftItem : row.rightItem);
            }
            break;
        }
        case FileOperationType::none: ++count; break;
        }
    }
    const QString bytes = QStringLiteral(" (") + readableFileSize(double(size)) + QLatin1Char(')');
    switch (m_hovered) {
    case FileOperationType::copyToRight: return t.copyItemsRight(count) + bytes;
    case FileOperationType::copyToLeft: return t.copyItemsLeft(count) + bytes;
    case FileOperationType::deleteLeftSide:
    case FileOperationType::deleteRightSide: return t.deleteMultipleItems(count) + bytes;
    case FileOperationType::none: break;
    }
    return count > 0 ? t.itemsSelected(count) : QString();
}

// first and count refer to allItems(), not to the model. Of 50 new rows with 20 visible, 20 are
// appended, in the session's order; toggleDisplay() relies on that shared order. The bound on
// all.size() keeps a range that is too long from reading past the end.
void SyncFolderCompareDlg::onRowsAppended(int first, int count) {
    QList<CompareItemPtr> rows;
    rows.reserve(count);
    const QList<CompareItemPtr>& all = m_session->allItems();
    for (int i = first; i < first + count && i < all.size(); ++i)
        if (all.at(i)->isVisible)
            rows.append(all.at(i));
    m_model->append(rows);
}

// The session does the comparing and fills the window through its signals. What comes back here is
// just whether it refused to start, which is answered with a request to choose both remotes and
// paths.
QCoro::Task<void> SyncFolderCompareDlg::startComparison() {
    const QPointer<SyncFolderCompareDlg> self(this);
    const CompareSession::Refusal refusal = co_await m_session->startComparison();
    if (!self || refusal == CompareSession::Refusal::none)
        co_return;
    const AppLocalizations& t = AppLocalizations::current();
    showMessageDialog(t.compareSelectRemote(), t.compareSelectRemoteAndPath());
}

// The top bar is rebuilt at once, so the buttons and the text follow the session's state without
// waiting for its next signal.
void SyncFolderCompareDlg::stopComparison() {
    m_session->stopComparison();
    rebuildTopBar();
}

// Answers true when a folder was picked, even the one already set, so startFirstComparison() can
// go on. False means no browse callback, a cancelled choice or a window that has gone.
QCoro::Task<bool> SyncFolderCompareDlg::chooseFolder(bool left) {
    if (!m_browseFolder)
        co_return false;
    const CompareWindowParts::BrowseFolder browse = m_browseFolder; // a copy: the window may close meanwhile
    const QPointer<SyncFolderCompareDlg> self(this);
    const CompareSide current = left ? m_session->left() : m_session->right();
    const QString remote = current.remote.value_or(QString());
    const QString path = current.path;
    const FileItemPtr folder = co_await browse(remote, path);
    if (!self || !folder)
        co_return false;
    CompareSide chosen{folder->Remote, folder->Path};
    // Compared before the new side is set; afterwards the two would be equal every time and the
    // old rows would stay. Picking the same folder again keeps the results.
    const bool changed = !(chosen == (left ? m_session->left() : m_session->right()));
    if (left)
        m_session->setLeft(chosen);
    else
        m_session->setRight(chosen);
    // The session's cleared signal runs forgetShownRows, which empties the list, the selection and
    // the finder.
    if (changed)
        m_session->clearResults();
    rebuildPathBar();
    co_return true;
}

// Gives one line for each side that failed, left before right, so at most two. Callers choose how
// to join them: the top bar with a space, the alert with a line break.
QStringList comparisonFailureText(const FolderComparator::BaseFailure& failure) {
    const AppLocalizations& t = AppLocalizations::current();
    QStringList lines;
    if (failure.left)
        lines << t.comparisonLeftNotListed(*failure.left);
    if (failure.right)
        lines << t.comparisonRightNotListed(*failure.right);
    return lines;
}

// Needs a session with a failure set, since it is dereferenced without a test. The handler of
// finished checks that before calling.
void SyncFolderCompareDlg::showComparisonFailedMessage() {
    const AppLocalizations& t = AppLocalizations::current();
    QWidget* alert =
        makeAlertDialog(t.comparisonFailed(), comparisonFailureText(*m_session->failure()).join(u'\n'),
                        {AlertButton{.text = t.ok(), .objectName = QStringLiteral("comparisonFailedOk")}});
    alert->setObjectName(QStringLiteral("comparisonFailedDialog"));
    DialogHost::instance().show(alert);
}

// The summary appears unless the settings say no; without a settings controller there is nothing
// to say so, and it is shown.
void SyncFolderCompareDlg::showComparisonCompletedMessage() {
    if (SettingsController::hasInstance() && !SettingsController::instance().state().showComparisonCompleted)
        return;
    showComparisonSummary(m_session->summary());
}

void showComparisonSummary(const CompareSummary& s) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    // One line per count, each worded for its own number ("1 file", "2 files").
    QLabel* text = CustomDialog::contentLabel(QStringList{t.leftOnlyFiles(s.leftOnly), t.rightOnlyFiles(s.rightOnly),
                                                          t.differentFiles(s.different), t.identicalFiles(s.identical)}
                                                  .join(QLatin1Char('\n')));
    text->setObjectName(QStringLiteral("comparisonSummaryText"));
    components::markAsDialogMessage(text);
    box->addWidget(text);
    auto* dontShow = new QCheckBox(t.dontShowMsgAgain());
    dontShow->setObjectName(QStringLiteral("comparisonSummaryDontShow"));
    dontShow->setChecked(false);
    // The choice is stored as soon as the box changes, so it holds even if the message is left by
    // its close icon. The setting says "show" and the box "don't show", hence the negation: ticked
    // stores false.
    QObject::connect(dontShow, &QCheckBox::toggled, content, [](bool on) {
        if (SettingsController::hasInstance())
            SettingsController::instance().updateShowComparisonCompleted(!on);
    });
    box->addWidget(dontShow);
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("comparisonSummaryOk"));
    DialogHost::setDefaultButton(ok);
    // The title with a close button on its right.
    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(CustomDialog::titleLabel(t.comparisonCompleted()), 1);
    QAbstractButton* closeIcon = makeCloseIconButton();
    closeIcon->setObjectName(QStringLiteral("comparisonSummaryClose"));
    closeIcon->setAccessibleName(t.close());
    closeIcon->setToolTip(t.close());
    tl->addWidget(closeIcon, 0, Qt::AlignTop);
    auto* dialog = new CustomDialog(titleRow, content, {ok});
    dialog->setObjectName(QStringLiteral("comparisonSummaryDialog"));
    dialog->setAccessibleName(t.comparisonCompleted());
    // The keys start on OK: Return or Space there closes the message, and
    // turning the message off is always a choice of its own (Shift+Tab). OK
    // comes first in the Tab order, so the dialog layer puts the keys there at
    // once: the box never has them (nor is announced) on the way.
    QWidget::setTabOrder(ok, closeIcon);
    QWidget::setTabOrder(closeIcon, dontShow);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog, true); });
    QObject::connect(closeIcon, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog); });
    // While the layer opens the dialog the box takes no keys at all (a window
    // system that activates the window then would otherwise hand them to it
    // first); from then on it is a Tab stop as any other.
    const Qt::FocusPolicy boxPolicy = dontShow->focusPolicy();
    dontShow->setFocusPolicy(Qt::NoFocus);
    DialogHost::instance().show(dialog);
    ok->setFocus(Qt::OtherFocusReason);
    dontShow->setFocusPolicy(boxPolicy);
}

// --- result list, switches, navigation ---

QList<CompareItemPtr> SyncFolderCompareDlg::selectedRows() const {
    QList<CompareItemPtr> rows;
    // Positions outside the model are left out, so the result can be shorter than the selection.
    // findFolder() tests both counts for that reason.
    for (int position : m_list->selection().indices())
        if (position >= 0 && position < m_model->visibleItems().size())
            rows.append(m_model->visibleItems().at(position));
    return rows;
}

// Every change of the transfer state goes through here, so the widgets cannot drift from it. The
// transfer bar and the status line take turns: in finish the bar stays with its result, but
// without Cancel and with the toolbar unlocked, until the state returns to none.
void SyncFolderCompareDlg::setTransferState(TransferState state) {
    m_transferState = state;
    const bool copying = state == TransferState::start || state == TransferState::transferring;
    m_toolbar->setLocked(copying);
    m_transferBar->setVisible(state != TransferState::none);
    m_statusLine->setVisible(state == TransferState::none);
    m_transferBar->setCancelVisible(copying);
    refreshActions();
}

// Besides answering whether a tap may select, this ends a finished copy phase. Taps are refused
// while copySelected() is still building its items and while copies run. In finish the first tap
// empties the queue, brings the status line back and has resetTransferringData() run through
// finishedPhaseLeft, and then counts as a normal tap.
bool SyncFolderCompareDlg::allowRowTap() {
    if (m_queueing)
        return false;
    if (m_transferState == TransferState::start || m_transferState == TransferState::transferring)
        return false;
    if (m_transferState == TransferState::finish) {
        m_transfers->clearTransferItems();
        setTransferState(TransferState::none);
        emit finishedPhaseLeft();
    } else if (!m_transfers->state().items.isEmpty()) {
        m_transfers->clearTransferItems();
    }
    return true;
}

void SyncFolderCompareDlg::toggleDisplay(const CompareDisplaySwitches& switches) {
    // The session works out each row's isVisible first. The model still holds the old rows at this
    // point, which is what makes the comparison of before and after possible.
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
    // For shown rows A, B, C, with B now hidden and a row D between B and C now visible, moved
    // becomes 0, -1, 2 and visible becomes A, D, C. old advances only past rows that were shown,
    // so D takes no entry in moved.
    for (const CompareItemPtr& row : m_session->allItems()) {
        const bool wasShown = old < before.size() && before.at(old) == row;
        if (wasShown)
            moved[old++] = row->isVisible ? int(visible.size()) : -1;
        if (row->isVisible)
            visible.append(row);
    }
    // before refers to the model's own list, so the rows are replaced only after the walk. The
    // selection follows with the finished map.
    m_model->replaceRows(visible);
    m_list->selection().remap(moved);
    saveDisplayPreferences();
    rebuildStatus();
    emit selectionChanged();
}

// A key not stored yet reads as off. The pointer to member picks the field that belongs to each
// key, and the toolbar gets the same set as the session so that the buttons match what is
// filtered.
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

// Expects a position among the visible rows. The finder works with positions in allItems() and has
// to come through jumpToFolder().
void SyncFolderCompareDlg::jumpTo(int visiblePosition) {
    m_list->selectAndScrollTo(visiblePosition);
}

// Translates from allItems() to the visible rows: position 10 with four hidden rows before it is
// row 6 in the list. An empty value, as from a search that found no folder, leaves the selection
// where it is.
void SyncFolderCompareDlg::jumpToFolder(std::optional<int> allPosition) {
    if (allPosition)
        jumpTo(visiblePositionOf(m_session->allItems(), *allPosition));
}

// The search runs over the visible rows, so its result goes to jumpTo() without translation. With
// no folder further up, nothing moves.
void SyncFolderCompareDlg::upperFolder() {
    if (const auto p = upperFolderPosition(m_model->visibleItems(), m_list->selection()))
        jumpTo(*p);
}

void SyncFolderCompareDlg::lowerFolder() {
    if (const auto p = lowerFolderPosition(m_model->visibleItems(), m_list->selection()))
        jumpTo(*p);
}

// Hands out a reference to the session's list for the toolbar's present mode, by size or by count.
// An index found in one list says nothing about the other, so each search fetches the list afresh.
const QList<FolderChange>& SyncFolderCompareDlg::currentFinderList() const {
    return m_toolbar->findMode() == CompareToolbar::FindMode::size ? m_session->sortedSizeList()
                                                                    : m_session->sortedCountList();
}

// Smallest and Largest start from the ends of the sorted list and move the slider there even when
// no folder is found to jump to. Smaller and Larger step from the selected row and do nothing
// unless exactly one row is selected and has a place in the list.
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
        // The slider maps index 0 to 0 and the last index to 1. With five entries and k = 2,
        // Larger gives 3 / 4 = 0.75 and Smaller 1 / 4 = 0.25. A list of one entry is left out, as
        // it would divide by zero.
        if (list.size() > 1) {
            m_sliderValue = std::clamp(double(larger ? *k + 1 : *k - 1) / double(list.size() - 1), 0.0, 1.0);
            m_toolbar->setSliderValue(m_sliderValue);
        }
        return;
    }
    }
}

// The value is clamped and kept before the jump, so m_sliderValue follows the user's move even
// when no folder is found there.
void SyncFolderCompareDlg::navigateFolderBySlider(double value) {
    m_sliderValue = std::clamp(value, 0.0, 1.0);
    jumpToFolder(folderAtSlider(currentFinderList(), m_sliderValue, m_session->allItems()));
}

// Takes in deletes the queue reports as completed. An entry stays in state.completed until it is
// cleared from the event loop, and another changed signal can come before that, so
// m_appliedDeletes remembers the ids already handled. Successful ones change the rows together in
// one step; failed ones are collected for a single message.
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
        if (done.success) {
            deletes.append({done.row, done.isLeftSide});
        } else {
            // The row can be null, and so can its entry on that side; the failure is then listed
            // with an empty name.
            const CompactFileItemPtr entry =
                done.row ? (done.isLeftSide ? done.row->leftItem : done.row->rightItem) : CompactFileItemPtr();
            // The name: rclone's reason names the whole path already.
            m_deleteFailures.append({entry ? entry->Name : QString(), done.error});
        }
    }
    if (ids.isEmpty())
        return;
    applyDeletes(deletes);
    // While the progress dialog is wanted or open, the failures wait:
    // checkAndShowDeleteLoadingDialog() reports them when it closes that dialog. Otherwise they
    // are shown in the next turn of the event loop.
    if (!m_deleteFailures.isEmpty() && !m_deleteDialogShown && !m_deletingDialog)
        QTimer::singleShot(0, this, [this] { reportDeleteFailures(); });
    // Each finished delete is acknowledged once, after it has been applied.
    const QPointer<CompareDeleteItemNotifier> queue(m_deletes);
    // Clearing waits for the event loop because this method runs inside the queue's changed signal
    // and has just walked its list. An id is forgotten only after the queue has dropped the entry;
    // the other way round, a changed signal in between would apply the same delete twice.
    QTimer::singleShot(0, this, [this, queue, ids] {
        for (quint64 id : ids) {
            if (queue)
                queue->clearCompleted(id);
            m_appliedDeletes.remove(id);
        }
    });
}

// The conditions are tested again because calls arrive through timers, and a new delete may have
// started since. With 15 failures the message has the heading, 12 lines and a last one for the
// other 3.
void SyncFolderCompareDlg::reportDeleteFailures() {
    if (m_deleteFailures.isEmpty() || m_deleteDialogShown || m_deletingDialog)
        return;
    // A list that fits the screen: the first few, then how many more.
    constexpr int kListed = 12;
    const AppLocalizations& t = AppLocalizations::current();
    QStringList lines{t.deleteFailedItems(int(m_deleteFailures.size()))};
    for (int i = 0; i < m_deleteFailures.size() && i < kListed; ++i) {
        // path holds the entry's name, as applyFinishedDeletes() stored it. An empty reason is
        // replaced by the general word for an error.
        const auto& [path, why] = m_deleteFailures.at(i);
        lines << path + QStringLiteral(": ") + (why.isEmpty() ? t.error() : why);
    }
    if (m_deleteFailures.size() > kListed)
        lines << t.andMoreItems(int(m_deleteFailures.size() - kListed));
    // Emptied before the alert opens, so a later batch does not list the same failures again.
    m_deleteFailures.clear();
    QWidget* alert = makeAlertDialog(t.error(), lines.join(u'\n'),
                                     {AlertButton{.text = t.ok(), .objectName = QStringLiteral("deleteFailedOk")}});
    alert->setObjectName(QStringLiteral("compareDeleteFailedDialog"));
    DialogHost::instance().show(alert);
}

// The session goes first because the model applies its outcome. The model answers with a map from
// old to new positions, used like the one in toggleDisplay(); an empty map leaves the selection as
// it is.
void SyncFolderCompareDlg::applyDeletes(const QList<FinishedDelete>& deletes) {
    const DeleteOutcome outcome = m_session->applyFinishedDeletes(deletes);
    const QList<int> moved = m_model->applyDeleteOutcome(outcome);
    if (!moved.isEmpty())
        m_list->selection().remap(moved);
    m_list->viewport()->update();
    rebuildStatus();
    emit selectionChanged();
}

// --- copy and delete actions ---

void SyncFolderCompareDlg::refreshActions() {
    // Actions need a selection and no copy being prepared, so a second click cannot start another
    // queue while copySelected() is waiting.
    m_actionBar->refresh(!m_list->selection().isEmpty() && !m_queueing, m_transferState);
}

void SyncFolderCompareDlg::setHoveredOperation(FileOperationType operation) {
    m_hovered = operation;
    rebuildStatus();
}

// Switched on once a copy has completed, and off again when a new comparison starts or the rows
// are cleared.
void SyncFolderCompareDlg::setReloadHighlighted(bool on) {
    m_reloadHighlighted = on;
    const AppTheme& theme = AppTheme::current();
    // Its own colours in both states, its icon in the colour of its text: the
    // window's style would otherwise draw it light in the dark theme too.
    const QColor fill = on ? theme.primary : (theme.dark ? theme.brightSurface : theme.background);
    const QColor ink = on ? theme.onPrimary : theme.onSurface;
    // Focus widens the border from 1 to 2 pixels and takes one off the padding, so 1 + 4 and 2 + 3
    // both make 5 (and 1 + 10 and 2 + 9 make 11): the button keeps its size when the focus comes
    // and goes.
    m_reloadButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                                 " border-radius: 4px; padding: 4px 10px;%4 }"
                                                 "QPushButton:focus { border: 2px solid %2; padding: 3px 9px; }")
                                      .arg(fill.name(), ink.name(), theme.divider.name(),
                                           on ? QStringLiteral(" font-weight: bold;") : QString()));
    m_reloadButton->setIcon(uiIcon(QStringLiteral("refresh"), ink));
}

// Works in four steps: build an item for each selected row that copies this way, let
// guardCompareCopies() ask about name clashes, turn the items into queue entries, and queue them
// in one go. The event loop runs between slices and during questions, so everything needed later
// is held in locals, and the window is tested after each wait.
QCoro::Task<void> SyncFolderCompareDlg::copySelected(bool toRight) {
    const QPointer<SyncFolderCompareDlg> self(this);
    UsageDataCollector::instance().logEvent(toRight ? QStringLiteral("click_copy_to_right")
                                                    : QStringLiteral("click_copy_to_left"));
    // Old items go first: further down, a queue that is not empty is taken to mean that this call
    // queued something.
    m_transfers->clearTransferItems();
    // The sides the rows were compared on, whatever the path bar shows now.
    const CompareSide& from = toRight ? m_session->comparedLeft() : m_session->comparedRight();
    const CompareSide& to = toRight ? m_session->comparedRight() : m_session->comparedLeft();
    const FileOperationType operation = toRight ? FileOperationType::copyToRight : FileOperationType::copyToLeft;
    // Building the items of a large selection takes a while: rows are locked
    // meanwhile, and the event loop gets its turn every few milliseconds.
    m_queueing = true;
    refreshActions();
    // Snapshots of the selection and the shown rows, so the loop keeps one consistent view however
    // long the waits between its slices are.
    const QList<int> positions = m_list->selection().indices();
    const QList<CompareItemPtr> rows = m_model->visibleItems();
    // Copied before the first wait, because from and to are references into the session and the
    // sides could change under them while the event loop runs.
    const CompareSide fromSide = from;
    const CompareSide toSide = to;
    QList<TransferItem> items;
    items.reserve(positions.size()); // grown in one piece, not moved over and over while the window waits
    QElapsedTimer busy;
    busy.start();
    for (int position : positions) {
        // The limit is time and not a number of rows: after 12 ms of work a zero sleep lets events
        // through, then the clock starts again.
        if (busy.elapsed() >= 12) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
            busy.restart();
        }
        if (position < 0 || position >= rows.size())
            continue;
        const CompareItemPtr& row = rows.at(position);
        // This test also protects the next line, which dereferences the entry on the source side.
        if (!rowCopiesTo(*row, operation))
            continue;
        const CompactFileItem& entry = toRight ? *row->leftItem : *row->rightItem;
        const FileItemPtr source = makeFileItemFromCompactItem(entry, fromSide.remote.value_or(QString()));
        auto destination = FileItemPtr::create();
        destination->ID = QString();
        destination->IsDir = source->IsDir;
        destination->MimeType = source->MimeType;
        destination->ModTime = source->ModTime;
        destination->Name = source->Name;
        destination->Size = source->Size;
        destination->Path = compareDestinationFolder(source->Path, fromSide.path, toSide.path);
        destination->Remote = toSide.remote.value_or(QString());
        auto pair = CompareTransferItemPtr::create();
        // left and right mean the sides of the window and not source and destination: for a copy
        // to the left the source is the right item.
        pair->leftItem = toRight ? source : destination;
        pair->rightItem = toRight ? destination : source;
        pair->type = toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
        TransferItem item;
        item.item = pair;
        // The place among the visible rows, used by applyFinishedCopies() as a shortcut to the
        // row. The row itself goes along to check that shortcut.
        item.index = position;
        item.size = entry.Size;
        item.operationType = operation;
        item.row = row;
        items.append(item);
    }
    if (!items.isEmpty()) {
        // Rows on one side only are asked about when their names have turned
        // up on the other side since the comparison; nothing is replaced unasked.
        const QString sideLabel = FileOperation::folderFs(toSide.remote.value_or(QString()), toSide.path);
        const QString sidePath = toSide.path;
        // The items are handed on, never shared: nothing copies them all.
        const nameClash::DestinationLister lister = m_listDestination;
        const std::shared_ptr<ClashAsker> asker = m_clashAsker;
        std::optional<QList<TransferItem>> guarded =
            co_await nameClash::guardCompareCopies(std::move(items), sideLabel, sidePath, lister, asker);
        if (!self)
            co_return;
        // No value means the copy is off. It becomes an empty list rather than a return, because
        // the code below still has to reset m_queueing and free the actions.
        items = guarded ? std::move(*guarded) : QList<TransferItem>();
    }
    // The queue's items are made a slice at a time too; queueing them is one step.
    PreparedTransfers made;
    made.reserve(items.size());
    busy.restart();
    for (TransferItem& item : items) {
        if (busy.elapsed() >= 12) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
            busy.restart();
        }
        made.add(std::move(item));
    }
    items.clear();
    // The last wait is behind this line, so rows and actions are not released while items are
    // still being made.
    m_queueing = false;
    // (Nothing queued, after a skip or a cancel: the actions are free again.)
    refreshActions();
    if (!made.isEmpty()) {
        // The result is held but not waited for. Progress and finished items come back through the
        // queue's signals.
        [[maybe_unused]] auto queued =
            m_transfers->addPreparedTransfers(&JobStateLogNotifier::instance(), std::move(made));
    }
    // The queue is asked, since made has been moved away. checkTransfer() is called directly
    // because a changed signal sent during queueing met the state none and was ignored.
    if (!m_transfers->state().items.isEmpty()) {
        m_preparingDots = 0;
        setTransferState(TransferState::start);
        checkTransfer();
    }
    setHoveredOperation(FileOperationType::none);
}

// Asks first, then queues one delete per row. Rows with no file on that side are left out: of four
// selected rows, one of them present on the right only, a delete on the left takes three. With
// none left, not even the question appears.
QCoro::Task<void> SyncFolderCompareDlg::deleteSelected(bool leftSide) {
    const QPointer<SyncFolderCompareDlg> self(this);
    UsageDataCollector::instance().logEvent(leftSide ? QStringLiteral("click_delete_left_side")
                                                     : QStringLiteral("click_delete_right_side"));
    // Rows and positions are kept from before the question, so what gets deleted is what was
    // selected when the user clicked.
    QList<QPair<int, CompareItemPtr>> rows;
    for (int position : m_list->selection().indices())
        if (position >= 0 && position < m_model->rowCount() &&
            rowHasFileOn(*m_model->visibleItems().at(position), leftSide))
            rows.append({position, m_model->visibleItems().at(position)});
    if (rows.isEmpty())
        co_return;
    const AppLocalizations& t = AppLocalizations::current();
    // Named values: GCC 12 destroys temporaries in an awaited call's arguments twice.
    const QString title = t.warning();
    QString message;
    if (leftSide)
        message = t.deleteTheFilesOnLeftSide();
    else
        message = t.deleteTheFilesOnRightSide();
    const bool go = co_await showDeleteWarningDialog(title, message);
    if (!self || !go)
        co_return;
    // The side the rows were compared on, whatever the path bar shows now.
    const QString remote = (leftSide ? m_session->comparedLeft() : m_session->comparedRight()).remote.value_or(QString());
    const QPointer<CompareDeleteItemNotifier> queue(m_deletes);
    // Once confirmed, the loop works from locals alone and goes on even if the window closes
    // meanwhile. Each turn tests the queue, which could be gone after the previous wait; the
    // window is tested only afterwards, before its selection is cleared.
    for (const auto& [position, row] : rows) {
        const CompactFileItemPtr& entry = leftSide ? row->leftItem : row->rightItem;
        QList<FileItemPtr> items;
        if (entry)
            items.append(makeFileItemFromCompactItem(*entry, remote));
        if (!queue)
            co_return;
        co_await queue->addTransferItem(&JobStateLogNotifier::instance(), items, row, position, leftSide);
    }
    if (!self)
        co_return;
    m_list->selection().clear();
    m_list->viewport()->update();
    rebuildStatus();
    emit selectionChanged();
}

// m_deleteDialogShown says that a progress dialog is wanted, m_deletingDialog that one is there.
// Opening and closing both wait for the event loop and look at these again. If a delete ends
// before the first timer runs, the flag is false by then: no dialog opens, and the second timer
// just reports failures.
void SyncFolderCompareDlg::checkAndShowDeleteLoadingDialog() {
    const bool loading = m_deletes->state().isLoading;
    if (loading && !m_deleteDialogShown) {
        m_deleteDialogShown = true;
        const QPointer<CompareDeleteItemNotifier> queue(m_deletes);
        QTimer::singleShot(0, this, [this, queue] {
            if (!m_deleteDialogShown || m_deletingDialog)
                return;
            m_deletingDialog = showDeletingDialog([queue] {
                if (queue)
                    queue->stopPolling();
            });
        });
    } else if (!loading && m_deleteDialogShown) {
        m_deleteDialogShown = false;
        QTimer::singleShot(0, this, [this] {
            // Another delete has begun since, so the dialog stays up for it. Its own timer then
            // finds the dialog already there and opens no second one.
            if (m_deleteDialogShown)
                return;
            if (m_deletingDialog) {
                DialogHost::instance().close(m_deletingDialog);
                m_deletingDialog.clear(); // it goes later; it is closed now
            }
            reportDeleteFailures();
        });
    }
}

// Brings the transfer bar up to date from the queue's figures and moves the state on.
// checkTransferPass() decides the texts, the progress and the next state; this method applies
// them. It runs on each changed signal, on the dots timer, after queueing and after a cancel, so
// it has to bear being called at any time.
void SyncFolderCompareDlg::checkTransfer() {
    if (m_transferState != TransferState::start && m_transferState != TransferState::transferring)
        return;
    const TransferItemsInfo& info = m_transfers->state();
    const TransferPass pass = checkTransferPass(info, m_transferState, m_cancelled, m_preparingDots);
    m_transferBar->setFigures(info.totalSpeed, info.totalSize, info.totalReceivedSize);
    m_transferBar->setTexts(pass.statusText, pass.progressText, pass.progress);
    // Set only on a real change, which spares the toolbar, the bars and the actions a refresh with
    // every progress report.
    if (pass.state != m_transferState)
        setTransferState(pass.state);
    if (pass.done) {
        m_list->selection().clear();
        m_list->viewport()->update();
        emit selectionChanged();
        // The finish state follows one turn of the event loop later. Several calls may be waiting
        // by then; the first finds transferring and ends it, and the others do nothing.
        QTimer::singleShot(0, this, [this] {
            if (m_transferState == TransferState::transferring)
                setTransferState(TransferState::finish);
        });
    }
}

// Marks the rows of completed copies and highlights Reload if there was at least one. Null and
// unfinished items are skipped. applyFinishedCopy() is told about a cancel through m_cancelled, so
// that flag has to be right before the queue reports.
void SyncFolderCompareDlg::applyFinishedCopies(const QList<TransferItemPtr>& items) {
    bool highlight = false;
    for (const TransferItemPtr& item : items) {
        if (!item || !item->isCompleted)
            continue;
        applyFinishedCopy(*item, m_cancelled);
        highlight = true;
        // Rows keep their places while copies run: the queued position names the row.
        int position = item->index;
        // If the queued position is out of range or holds another row, the visible rows are
        // searched instead. indexOf() gives -1 for a row that is not shown, and then there is
        // nothing to repaint.
        if (position < 0 || position >= m_model->rowCount() || m_model->visibleItems().at(position) != item->row)
            position = int(m_model->visibleItems().indexOf(item->row));
        if (position >= 0)
            emit m_model->dataChanged(m_model->index(position), m_model->index(position));
    }
    if (highlight)
        setReloadHighlighted(true);
}

// Readies the window for the next copy. Above all it takes back m_cancelled, which copySelected()
// does not reset: left at true, the items of the next copy would be handled as cancelled.
void SyncFolderCompareDlg::resetTransferringData() {
    m_cancelled = false;
    m_hovered = FileOperationType::none;
    m_preparingDots = 0;
    m_transferBar->setTexts(QString(), QString(), 0);
    m_transferBar->setFigures(0, 0, 0);
    rebuildStatus();
}

// Nothing here pauses the copies while the question is open, so they may have ended by the time it
// is answered; checkTransfer() then returns at once.
QCoro::Task<void> SyncFolderCompareDlg::cancelTransfer() {
    const QPointer<SyncFolderCompareDlg> self(this);
    const bool proceed = co_await showCancellationDialog();
    if (!self || !proceed)
        co_return;
    // Cancelled before the queue reports the stopped items, so none marks its row.
    m_cancelled = true;
    [[maybe_unused]] auto stopping = m_transfers->cancelTransferring();
    checkTransfer();
}

// Asks only while copies run and closes at once in the other states. A yes starts the cancel
// without waiting for the copies to stop, with m_cancelled set first as in cancelTransfer(). A no
// leaves the window and its copies as they are.
QCoro::Task<void> SyncFolderCompareDlg::requestClose() {
    const QPointer<SyncFolderCompareDlg> self(this);
    if (m_transferState == TransferState::start || m_transferState == TransferState::transferring) {
        const bool proceed = co_await showCloseDialog();
        if (!self || !proceed)
            co_return;
        m_cancelled = true;
        [[maybe_unused]] auto stopping = m_transfers->cancelTransferring();
    }
    DialogHost::instance().close(this);
}
