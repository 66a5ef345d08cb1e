#pragma once
// The history of a job and of its extra destinations: one tab per job, a
// table of its runs, a date range that all tabs follow, and deletion of one
// run or of all runs of a job.

#include "db/history.h"
#include "db/job.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QHBoxLayout;

// A date range; an empty one has neither end.
struct DateRange {
    QDateTime from;
    QDateTime to;
};

// Holds the dialog's date range and tells every tab page on each assignment
// (also when the dates are the same).
class DateRangeHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const DateRange& value() const { return m_value; }
    void setValue(const DateRange& range) {
        m_value = range;
        emit changed();
    }
signals:
    void changed();

private:
    DateRange m_value;
};

// The texts of the history table's cells.
namespace historyCells {
QString executionType(std::optional<qint64> executionType);
QString startTime(const std::optional<QString>& startTime);
QString timeSpent(std::optional<qint64> elapsedTime);
QString totalSize(std::optional<qint64> numBytes);
QString speed(std::optional<qint64> numBytes, std::optional<qint64> elapsedTime);
QString files(std::optional<qint64> numFiles);
QString jobType(std::optional<qint64> type);
// An ended run's figure that rclone never gave (stored as null): "\u2014".
// A running run's figures are not stored yet and read as 0 (the cells above).
bool figureNotKnown(const History& run, std::optional<qint64> figure);
} // namespace historyCells

// One job's runs: the nine columns of the history table.
class JobHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ExecutionType, StartTime, ElapsedTime, Status, NumBytes, Speed, NumFiles, JobType, Delete, ColumnCount };

    explicit JobHistoryModel(Job job, QObject* parent = nullptr);

    void setRows(QList<History> rows);
    const QList<History>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A title of more than one word shown on two lines ("Benötigte" over
    // "Zeit"), for a table too narrow for the titles on one line.
    void setTitlesOnTwoLines(bool twoLines);
    bool titlesOnTwoLines() const { return m_titlesOnTwoLines; }
    // The title of `section` on one line.
    static QString title(int section);

private:
    Job m_job;
    QList<History> m_rows;
    bool m_titlesOnTwoLines = false;
};

// One tab page: the runs of one job within the shared date range.
class JobHistoryTabContent : public QWidget {
    Q_OBJECT
public:
    JobHistoryTabContent(Job job, DateRangeHolder* dateRange, QWidget* parent = nullptr);

    const Job& job() const { return m_job; }
    JobHistoryModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

    void readHistory();
    void reloadHistory();
    // The delete button of a row.
    void deleteRow(int row);

private:
    Job m_job;
    QPointer<DateRangeHolder> m_dateRange;
    QDateTime m_fromDate;
    QDateTime m_toDate;
    JobHistoryModel* m_model;
    QTableView* m_table;
    QLabel* m_unreadable;  // stands for the table when the runs could not be read
};

// A read-only date field with a calendar button.
class DatePickerField : public QWidget {
    Q_OBJECT
public:
    DatePickerField(const QString& label, const QString& hint, std::function<void(QDate)> onDateSelected,
                    QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // What picking `date` in the calendar does.
    void pick(const QDate& date);

private:
    void selectDate();

    QLineEdit* m_edit;
    std::function<void(QDate)> m_onDateSelected;
};

class JobHistoryDlg : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the window and returns at once. `jobs`: the job
    // first, then its child jobs (at least one job).
    static JobHistoryDlg* show(QList<Job> jobs, int initialIndex = 0);

    JobHistoryDlg(QList<Job> jobs, int initialIndex, QWidget* parent = nullptr);

    void selectTab(int index);
    int selectedIndex() const { return m_selectedIndex; }
    QList<JobHistoryTabContent*> tabs() const { return m_tabs; }
    DateRangeHolder* dateRange() const { return m_dateRange; }
    DatePickerField* fromField() const { return m_from; }
    DatePickerField* toField() const { return m_to; }

    // The presets, relative to `now`.
    void today(const QDateTime& now = QDateTime::currentDateTime());
    void yesterday(const QDateTime& now = QDateTime::currentDateTime());
    void lastWeek(const QDateTime& now = QDateTime::currentDateTime());
    void lastMonth(const QDateTime& now = QDateTime::currentDateTime());
    void onFromPicked(const QDate& date);
    void onToPicked(const QDate& date);
    // Delete all (with its confirmation).
    void confirmDeleteAll();
    // The confirmation's Delete: every run of the selected tab's job.
    void deleteAllOfSelected();

    // The locale's short numeric date ("12/14/2026" in US English).
    static QString shortDate(const QDateTime& time);

private:
    void setRange(const QDateTime& from, const QDateTime& to);
    void updateTabs();
    void rebuildTabStrip();
    // Tab goes from the job tabs to the runs and on along the action line
    // (tabs made anew by a rebuild would otherwise come last).
    void orderTabStops();

    QList<Job> m_jobs;
    int m_selectedIndex;
    DateRangeHolder* m_dateRange;
    QList<JobHistoryTabContent*> m_tabs;
    QStackedWidget* m_pages = nullptr;
    QHBoxLayout* m_tabStrip = nullptr;
    // The action line's controls, in the order Tab visits them.
    QList<QWidget*> m_actionControls;
    DatePickerField* m_from = nullptr;
    DatePickerField* m_to = nullptr;
    QDateTime m_fromDate;
    QDateTime m_toDate;
};
