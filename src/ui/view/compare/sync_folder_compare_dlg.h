#pragma once
// The compare window: two folders side by side, compared as soon as the window
// has been drawn, with the retrieval status and Stop/Reload at the top, the
// two sides and their folder buttons, the rows, and the totals at the bottom.

#include "controller/compare_session.h"
#include "model/compare_transfer.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/compare_toolbar.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class FilterSettingsNotifier;
class CompareRetrievingNotifier;
class CompareDeleteItemNotifier;
class Preferences;

// The top bar's text.
QString compareTopBarText(bool retrieving, qint64 compared, qint64 expected, qint64 excluded, int listingErrors);

class SyncFolderCompareDlg : public QWidget {
    Q_OBJECT
public:
    // Opens the window on the dialog layer (a click outside does not close it),
    // the sides preset from the explorer panels. Returns at once.
    static QPointer<SyncFolderCompareDlg> show();

    // `session`: the comparison to show (made from the panels when null);
    // `prefs`: where the display switches are kept (the program's store when
    // null); `deletes`: the delete queue whose finished deletes change rows.
    explicit SyncFolderCompareDlg(CompareSession* session = nullptr, QWidget* parent = nullptr,
                                  Preferences* prefs = nullptr, CompareDeleteItemNotifier* deletes = nullptr);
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

    // Applies the delete queue's finished deletes to their rows, once each.
    void applyFinishedDeletes();
    // Applies deletes to the rows, the shown list and the selection.
    void applyDeletes(const QList<FinishedDelete>& deletes);

    // Runs a comparison (Reload does this too).
    QCoro::Task<void> startComparison();
    void stopComparison();
    // Called when a comparison ended: the summary dialog when the setting says so.
    void showComparisonCompletedMessage();
    // The sides (the folder buttons do this).
    QCoro::Task<void> chooseFolder(bool left);

signals:
    // The finished copy phase was left by a row click (the copy figures are to be reset).
    void finishedPhaseLeft();
    void selectionChanged();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rebuildTopBar();
    void rebuildPathBar();
    void rebuildStatus();
    void onRowsAppended(int first, int count);
    void jumpTo(int visiblePosition);
    void jumpToFolder(std::optional<int> allPosition);
    bool allowRowTap();

    CompareSession* m_session;
    // Tests give a store of their own that may go before a closed window is deleted.
    QPointer<Preferences> m_prefs;
    CompareDeleteItemNotifier* m_deletes;
    TransferState m_transferState = TransferState::none;
    double m_sliderValue = 0;
    QSet<quint64> m_appliedDeletes;
    bool m_ownsSession = false;
    bool m_started = false;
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
