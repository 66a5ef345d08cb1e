#pragma once
// The jobs area at the bottom of the main window: the tabs Transfer,
// Completed and Log (Log while the setting shows it), each a table fed by its
// store. Hidden pages stay alive, so each table keeps its scroll position.

#include "controller/jobs_area_rows.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class CompletedModel;
class CurrentCellDelegate;
class JobStateLogModel;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class TransferringModel;

using OpenRemotesCallback = std::function<void(const QString& source, const QString& destination)>;

// One tab's page: its table, or the "nothing here" text while it has no rows.
class JobsTabView : public QWidget {
    Q_OBJECT
public:
    enum Kind { Transferring = 0, Completed = 1, Log = 2 };
    JobsTabView(Kind kind, OpenRemotesCallback onOpenRemotes, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QTableView* table() const { return m_table; }
    QLabel* emptyText() const { return m_empty; }
    // The Completed page's line above its list when the runs of earlier
    // sessions could not be read (hidden otherwise); null on other pages.
    QLabel* unreadableNotice() const { return m_unreadable; }
    // The Transfer page's lines about file actions on many items (how many of
    // how many are done, what failed and why), and the button that dismisses
    // the ended ones; null on other pages.
    QLabel* itemsProgressText() const { return m_itemsText; }
    QToolButton* itemsProgressDismiss() const { return m_itemsDismiss; }
    // The lines in the language in force (empty without an action).
    static QString itemsProgressLines(int failuresShown);
    bool showsTable() const;
    TransferringModel* transferringModel() const { return m_transferring; }
    CompletedModel* completedModel() const { return m_completed; }
    JobStateLogModel* logModel() const { return m_log; }

    // The Transferring rows are rebuilt at most once in this many milliseconds.
    static constexpr int kTransferringInterval = 400;

    // The cancel dialog of a running job.
    static void showTransferCancellationDialog(qint64 jobId);

    // The commands of a job row (the keyboard's menu key, Shift+F10 or a right
    // click), not yet shown: Expand or Collapse, Cancel (Transferring) or
    // Delete and Details (Completed). Null for a file row or no row.
    QMenu* makeRowMenu(const QModelIndex& index);

signals:
    // Details of a completed job group: its run, its key and its name.
    void detailsRequested(const QString& sessionId, const QString& runKey, const QString& jobGroupIdString);

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTransferring();
    void buildCompleted();
    void buildLog();
    void setEmpty(bool empty);
    void onClicked(const QModelIndex& index);
    void onDoubleClicked(const QModelIndex& index);
    void showRowMenu(const QModelIndex& index, const QPoint& globalPos);
    void applyTheme();
    void drawItemsProgress();
    void announceItemsProgress();

    Kind m_kind;
    OpenRemotesCallback m_onOpenRemotes;
    QStackedWidget* m_stack;
    QLabel* m_empty;
    QLabel* m_unreadable = nullptr;
    QWidget* m_itemsStrip = nullptr;
    QLabel* m_itemsText = nullptr;
    QToolButton* m_itemsDismiss = nullptr;
    QTimer* m_itemsDraw = nullptr;
    // The actions of many items whose first failure, and whose end, a reader was told.
    QSet<int> m_firstFailureTold;
    QSet<int> m_endTold;
    QTableView* m_table;
    CurrentCellDelegate* m_delegate = nullptr;
    TransferringModel* m_transferring = nullptr;
    CompletedModel* m_completed = nullptr;
    JobStateLogModel* m_log = nullptr;
    QSortFilterProxyModel* m_logSort = nullptr;
    CompletedRowsBuilder m_completedRows;
    QElapsedTimer m_lastTransferringBuild;
    QTimer* m_pendingBuild = nullptr;
};

class JobsTabBarView : public QWidget {
    Q_OBJECT
public:
    explicit JobsTabBarView(OpenRemotesCallback onOpenRemotes, QWidget* parent = nullptr);

    void selectTab(int position);
    int selectedIndex() const { return m_selectedIndex; }
    // The shown tabs' kinds, in order.
    QList<JobsTabView::Kind> shownTabs() const;
    JobsTabView* page(JobsTabView::Kind kind) const { return m_pages.value(int(kind)); }
    QToolButton* clearButton() const { return m_clear; }
    // Width of each tab item for an area `available` pixels wide with `count` tabs.
    static double tabWidth(double available, int count);

signals:
    // The details of a completed job group were asked for from its row.
    void detailsRequested(const QString& sessionId, const QString& runKey, const QString& jobGroupIdString);

public:
    void clearCompleted();
    void clearJobStateLogs();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void rebuildBar();

    QList<JobsTabView*> m_pages;
    int m_selectedIndex = 0;
    QHBoxLayout* m_strip = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_topLine = nullptr;
};
