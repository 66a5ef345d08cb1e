#pragma once
// The compare window: two folders side by side, compared as soon as the window
// has been drawn, with the retrieval status and Stop/Reload at the top, the
// two sides and their folder buttons, the rows, and the totals at the bottom.

#include "controller/compare_session.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class FilterSettingsNotifier;
class CompareRetrievingNotifier;

// The top bar's text.
QString compareTopBarText(bool retrieving, qint64 compared, qint64 expected, qint64 excluded, int listingErrors);

// The rows of the comparison that pass the display switches, appended batch by batch.
class CompareResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { leftColumn = 0, markColumn = 1, rightColumn = 2 };
    explicit CompareResultModel(QObject* parent = nullptr);

    void clear();
    void append(const QList<CompareItemPtr>& rows);
    const QList<CompareItemPtr>& visibleItems() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CompareItemPtr> m_rows;
};

class SyncFolderCompareDlg : public QWidget {
    Q_OBJECT
public:
    // Opens the window on the dialog layer (a click outside does not close it),
    // the sides preset from the explorer panels. Returns at once.
    static QPointer<SyncFolderCompareDlg> show();

    // `session`: the comparison to show (made from the panels when null).
    explicit SyncFolderCompareDlg(CompareSession* session = nullptr, QWidget* parent = nullptr);
    ~SyncFolderCompareDlg() override;

    CompareSession& session() const { return *m_session; }
    CompareResultModel& model() const { return *m_model; }
    QString topBarText() const;

    // Runs a comparison (Reload does this too).
    QCoro::Task<void> startComparison();
    void stopComparison();
    // Called when a comparison ended: the summary dialog when the setting says so.
    void showComparisonCompletedMessage();
    // The sides (the folder buttons do this).
    QCoro::Task<void> chooseFolder(bool left);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rebuildTopBar();
    void rebuildPathBar();
    void rebuildStatus();
    void onRowsAppended(int first, int count);

    CompareSession* m_session;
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
    QTableView* m_list = nullptr;
    QLabel* m_leftTotals = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_rightTotals = nullptr;
};
