#pragma once
// The compare window: two folders side by side, compared as soon as the window
// has been drawn, with the retrieval status and Stop/Reload at the top, the
// two sides and their folder buttons, the rows, and the totals at the bottom.

#include "controller/compare_session.h"
#include "controller/name_clash.h"
#include "model/compare_transfer.h"
#include "model/file_item.h"
#include "view/compare/compare_action_bar.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/compare_toolbar.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class FilterSettingsNotifier;
class CompareRetrievingNotifier;
class CompareDeleteItemNotifier;
class TransferItemsNotifier;
class Preferences;

// What a compare window is given by whoever opens it: the delete and copy
// queues it feeds (they outlive the window: a copy goes on when it closes),
// the chooser of its side buttons, and what checks a copy's destination
// folders for names that turned up since the comparison. The composition root
// gives its page's queues, the remote browse dialog, rclone's listing and the
// name clash dialog, and checks complete().
// The summary of a finished comparison, with its "Don't show this message
// again" box. The keys start on OK.
void showComparisonSummary(const CompareSummary& summary);

struct CompareWindowParts {
    CompareDeleteItemNotifier* deletes = nullptr;
    TransferItemsNotifier* transfers = nullptr;
    // The remote and folder browse dialog in folder mode: the chosen folder,
    // or null when the user cancelled. Empty: the side buttons are disabled.
    using BrowseFolder = std::function<QCoro::Task<FileItemPtr>(QString remote, QString path)>;
    BrowseFolder browseFolder;
    // Lists a copy's destination folders (required: a window without it stops the program).
    nameClash::DestinationLister listDestination;
    // Asked once when a copy's names turned up on the other side, and told when
    // a destination folder could not be listed. None: such a copy sends nothing.
    std::shared_ptr<ClashAsker> clashAsker;

    // Every part is given.
    bool complete() const { return deletes && transfers && browseFolder && listDestination && clashAsker; }
};

// The top bar's text.
QString compareTopBarText(bool retrieving, qint64 compared, qint64 expected, qint64 excluded, int listingErrors);
// The lines that say why a comparison failed: each side whose folder could not
// be listed, with rclone's reason.
QStringList comparisonFailureText(const FolderComparator::BaseFailure& failure);

class SyncFolderCompareDlg : public QWidget {
    Q_OBJECT
public:
    // Opens the window on the dialog layer (a click outside does not close it),
    // the sides preset from the explorer panels. Returns at once.
    static QPointer<SyncFolderCompareDlg> show(CompareWindowParts parts);

    // `parts`: the queues (both required: a window without them stops the
    // program) and the folder chooser; `session`: the comparison to show (made
    // from the panels when null); `prefs`: where the display switches are
    // kept (the program's store when null).
    explicit SyncFolderCompareDlg(CompareWindowParts parts, CompareSession* session = nullptr,
                                  QWidget* parent = nullptr, Preferences* prefs = nullptr);
    ~SyncFolderCompareDlg() override;

    CompareSession& session() const { return *m_session; }
    CompareResultModel& model() const { return *m_model; }
    CompareResultView& resultView() const { return *m_list; }
    CompareToolbar& toolbar() const { return *m_toolbar; }
    QString topBarText() const;
    // The positions of the selected rows among the shown rows, in selection order.
    QList<int> selectedIndices() const { return m_list->selection().indices(); }
    QList<CompareItemPtr> selectedRows() const;

    // The copy phase: switches, navigation, finder and row clicks are locked
    // during start and transferring; the first row click in finish leaves it.
    TransferState transferState() const { return m_transferState; }
    void setTransferState(TransferState state);

    // Display switches: flips and recomputes which rows show (the selection
    // stays on the rows it held), then stores the switches.
    void toggleDisplay(const CompareDisplaySwitches& switches);
    void loadDisplayPreferences();
    void saveDisplayPreferences() const;

    // Folder navigation and the major-change finder.
    void upperFolder();
    void lowerFolder();
    void findFolder(CompareToolbar::FinderStep step);
    void navigateFolderBySlider(double value);
    const QList<FolderChange>& currentFinderList() const;
    double sliderValue() const { return m_sliderValue; }

    // The copy and delete actions on the selected rows, on the sides the rows
    // were compared on. Copies go to the copy queue as one batch; deletes ask
    // first (when the setting says so) and start one row after another.
    QCoro::Task<void> copySelected(bool toRight);
    QCoro::Task<void> deleteSelected(bool leftSide);
    CompareActionBar& actionBar() const { return *m_actionBar; }
    CompareTransferBar& transferBar() const { return *m_transferBar; }
    FileOperationType hoveredOperation() const { return m_hovered; }
    void setHoveredOperation(FileOperationType operation);
    bool isTransferCancelled() const { return m_cancelled; }
    bool isReloadHighlighted() const { return m_reloadHighlighted; }
    QString statusText() const;
    // One pass over the copy queue's state (runs on each of its changes while copies run).
    void checkTransfer();
    // Asks, then stops the batch (the transfer bar's Cancel).
    QCoro::Task<void> cancelTransfer();
    // The window's close button: asks first while copies run.
    QCoro::Task<void> requestClose();

    // Applies the delete queue's finished deletes to their rows, once each.
    void applyFinishedDeletes();
    // Applies deletes to the rows, the shown list and the selection.
    void applyDeletes(const QList<FinishedDelete>& deletes);
    // Once no delete is under way: one alert with every failed delete and
    // rclone's reason for it.
    void reportDeleteFailures();

    // Runs a comparison (Reload does this too).
    QCoro::Task<void> startComparison();
    void stopComparison();
    // Called when a comparison ended: the summary dialog when the setting says so.
    void showComparisonCompletedMessage();
    void showComparisonFailedMessage();
    // The sides (the folder buttons do this). True when a folder was chosen.
    QCoro::Task<bool> chooseFolder(bool left);

signals:
    // The finished copy phase was left by a row click (the copy figures are to be reset).
    void finishedPhaseLeft();
    void selectionChanged();

protected:
    void showEvent(QShowEvent* e) override;
    // 1280 × 760 where the window has room; the dialog layer gives it less in a
    // smaller window (down to its minimum) and the result list takes the difference.
    QSize sizeHint() const override { return {1280, 760}; }

private:
    // The first comparison, once the window shows: a side whose panel showed no
    // folder is asked for first; nothing is compared while one is missing.
    QCoro::Task<void> startFirstComparison();
    void rebuildTotals();
    void rebuildTopBar();
    void rebuildPathBar();
    void rebuildStatus();
    void onRowsAppended(int first, int count);
    void jumpTo(int visiblePosition);
    void refreshActions();
    void checkAndShowDeleteLoadingDialog();
    void applyFinishedCopies(const QList<TransferItemPtr>& items);
    void resetTransferringData();
    void setReloadHighlighted(bool on);
    void jumpToFolder(std::optional<int> allPosition);
    bool allowRowTap();

    CompareSession* m_session;
    // Tests give a store of their own that may go before a closed window is deleted.
    QPointer<Preferences> m_prefs;
    CompareDeleteItemNotifier* m_deletes;
    TransferItemsNotifier* m_transfers;
    CompareWindowParts::BrowseFolder m_browseFolder;
    nameClash::DestinationLister m_listDestination;
    std::shared_ptr<ClashAsker> m_clashAsker;
    TransferState m_transferState = TransferState::none;
    FileOperationType m_hovered = FileOperationType::none;
    bool m_cancelled = false;
    bool m_queueing = false;
    bool m_reloadHighlighted = false;
    int m_preparingDots = 0;
    // The totals and the top bar while rows arrive: at most this often.
    static constexpr qint64 kTotalsEveryMs = 100;
    QTimer m_totalsTimer;
    QElapsedTimer m_sinceTotals;
    QTimer m_preparingTimer;
    bool m_deleteDialogShown = false;
    QPointer<QWidget> m_deletingDialog;
    CompareActionBar* m_actionBar = nullptr;
    CompareTransferBar* m_transferBar = nullptr;
    QWidget* m_statusLine = nullptr;
    double m_sliderValue = 0;
    QSet<quint64> m_appliedDeletes;
    // Deletes that failed and were not reported yet: the file's name and why.
    QList<QPair<QString, QString>> m_deleteFailures;
    bool m_ownsSession = false;
    bool m_started = false;
    // The side's panel showed no folder (only the remotes' cards): ask for it.
    bool m_askLeft = false;
    bool m_askRight = false;
    CompareResultModel* m_model;
    QLabel* m_topText = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QLabel* m_leftIcon = nullptr;
    QLabel* m_rightIcon = nullptr;
    QLabel* m_leftSide = nullptr;
    QLabel* m_rightSide = nullptr;
    QToolButton* m_leftFolder = nullptr;
    QToolButton* m_rightFolder = nullptr;
    CompareToolbar* m_toolbar = nullptr;
    CompareResultView* m_list = nullptr;
    QLabel* m_leftTotals = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_rightTotals = nullptr;
};
