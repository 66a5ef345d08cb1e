#pragma once
// The job manager: the saved sync jobs of the connection selected when it
// opened, in a table whose parents unfold their extra destinations, with Add,
// Edit, Duplicate, Delete, Dry run and Run, a history button per row, the
// schedule information of scheduled jobs, and the export and import of all jobs.

#include "controller/job_list.h"
#include "db/job.h"
#include "view/jobs/job_file_exchange.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class CustomFilledButton;
class JobRunButton;
class QSortFilterProxyModel;
class QLabel;
class QStackedWidget;
class QTableView;

// The rows of the table; the upcoming run of each row is computed when the
// rows are set, not when they are drawn.
class JobManagerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Expand, JobName, Source, Destination, Upcoming, LastExecution, Created, History, ColumnCount };
    enum Role { SortRole = Qt::UserRole + 1, JobIdRole, ScheduledRole, IconsRole, ClickableRole };

    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    static int columnWidth(int column);

    void setRows(QList<Job> rows, QList<Job> all, QSet<qint64> expanded, const QDateTime& now);
    void setSelectedId(qint64 id);
    const QList<Job>& rows() const { return m_rows; }
    const Job& job(int row) const { return m_rows[row]; }
    const jobList::UpcomingRun& upcoming(int row) const { return m_upcoming[row]; }

private:
    QList<Job> m_rows;
    QList<Job> m_all;
    QSet<qint64> m_expanded;
    QList<jobList::UpcomingRun> m_upcoming;
    qint64 m_selectedId = -1;
};

// The job name cell: the schedule icon of a scheduled job, the title, and the
// line of icons (source, direction, destination, extra destinations).
class JobNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the schedule icon of a cell is drawn.
    static QRect scheduleIconRect(const QRect& cell);
};

class JobManager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1140;
    static constexpr int kHeight = 400;

    // `editorActions`: what the job editors opened by Add and Edit are given;
    // `jobFiles`: where Export puts the job file and Import takes one from.
    JobManager(SyncJobDlgActions editorActions, JobFileExchange jobFiles, QWidget* parent = nullptr);
    // The size where the window has room (a smaller window gives it less).
    QSize sizeHint() const override { return {kWidth - 60, kHeight}; }

    // Opens the window over the program's window; a click outside closes it.
    static QPointer<JobManager> show(SyncJobDlgActions editorActions, JobFileExchange jobFiles,
                                     QWidget* context = nullptr);

    // Reads every job again; the selection is cleared, unfolded parents stay unfolded.
    void readJobs();
    // The list shown as loading, then read again (after a save or an import).
    void refreshJobs();

    const QList<Job>& allJobs() const { return m_all; }
    std::optional<Job> selectedJob() const { return m_selected; }
    QTableView* table() const { return m_table; }
    JobManagerModel* model() const { return m_model; }
    CustomFilledButton* actionButton(const QString& name) const;
    JobRunButton* runButton() const { return m_run; }

    // The actions (public for the window's buttons and for tests).
    void tapRow(int row);
    void toggleExpand(int row);
    void addJob();
    void editJob();
    void duplicateJob();
    void deleteJob();  // asks first
    void dryRun();
    void showHistory(int row);
    void showSchedule(int row);
    QCoro::Task<void> exportData();
    QCoro::Task<void> importData();
    // The schedule information's month, kept between openings.
    int selectedMonthIndex() const { return m_monthIndex; }

signals:
    void jobsRead();

protected:
    void changeEvent(QEvent* e) override;
    // The table's keys: arrows move and select, Space and Return press the
    // current cell as a click does, Delete asks to delete the selected job.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void updateRows();
    // The columns at their widths, each at least as wide as its header text;
    // the name column takes what is left of the window's width.
    void fitColumns();
    void updateSelectionLook();
    void onClicked(const QModelIndex& proxyIndex);
    // A click or Space on a cell; `atPointer`: a schedule icon counts only under the pointer.
    void activateCell(const QModelIndex& proxyIndex, bool atPointer);
    void deleteConfirmed();
    QWidget* buildActions();

    SyncJobDlgActions m_editorActions;
    JobFileExchange m_jobFiles;
    std::optional<QString> m_connectionName;
    QList<Job> m_all;
    QSet<qint64> m_expanded;
    qint64 m_selectedId = -1;
    std::optional<Job> m_selected;
    int m_monthIndex = 0;
    QDate m_focusedDay;

    QStackedWidget* m_stack;
    QLabel* m_unreadable = nullptr;  // where the list would be when the jobs could not be read
    QTableView* m_table = nullptr;
    JobManagerModel* m_model;
    QSortFilterProxyModel* m_sorted;
    QMap<QString, CustomFilledButton*> m_actions;
    JobRunButton* m_run = nullptr;
    bool m_keyboardMoves = false; // the last input on the table was a key
    bool m_fittingColumns = false;
    bool m_columnsSizedByUser = false; // then the widths stay as the user left them
};
