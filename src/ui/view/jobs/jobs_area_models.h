#pragma once
// The models of the jobs area's three tables. Each keeps its rows and, when
// handed a new list, changes them in place: rows that went are removed, new
// rows inserted, rows that stay report only a data change, so selection and
// scroll position survive every update.

#include "controller/jobs_area_rows.h"
#include "controller/provider/job_state_log.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>

// Roles beyond Qt's: the raw value a column sorts by.
inline constexpr int kSortRole = Qt::UserRole + 1;

// Whether a row that stays needs redrawing.
template <typename Row>
bool sameRow(const Row& a, const Row& b) {
    return a == b;
}
inline bool sameRow(const JobStateLogItem& a, const JobStateLogItem& b) {
    return a.time == b.time && a.level == b.level && a.jobType == b.jobType && a.status == b.status &&
           a.message == b.message;
}

// Rows keyed by text, diffed on every update.
template <typename Row>
class KeyedRowModel : public QAbstractTableModel {
public:
    explicit KeyedRowModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    const QList<Row>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    void setRows(QList<Row> next) {
        QStringList nextKeys;
        nextKeys.reserve(next.size());
        QSet<QString> keySet;
        for (const Row& r : next) {
            nextKeys << keyOf(r);
            keySet.insert(nextKeys.back());
        }
        if (keySet.size() != nextKeys.size()) {  // keys not unique: no diff possible
            reset(std::move(next));
            return;
        }
        // Rows that went, from the bottom, in contiguous runs.
        for (int i = int(m_rows.size()) - 1; i >= 0;) {
            if (keySet.contains(keyOf(m_rows[i]))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !keySet.contains(keyOf(m_rows[first - 1])))
                --first;
            beginRemoveRows({}, first, i);
            m_rows.remove(first, i - first + 1);
            endRemoveRows();
            i = first - 1;
        }
        QSet<QString> present;
        for (const Row& r : m_rows)
            present.insert(keyOf(r));
        int changedFirst = -1;
        int changedLast = -1;
        const auto flushChanged = [&] {
            if (changedFirst >= 0)
                emit dataChanged(index(changedFirst, 0), index(changedLast, columnCount() - 1));
            changedFirst = changedLast = -1;
        };
        for (int i = 0; i < next.size();) {
            if (i < m_rows.size() && keyOf(m_rows[i]) == nextKeys[i]) {
                if (!sameRow(m_rows[i], next[i])) {
                    m_rows[i] = next[i];
                    if (changedFirst >= 0 && changedLast == i - 1) {
                        changedLast = i;
                    } else {
                        flushChanged();
                        changedFirst = changedLast = i;
                    }
                }
                ++i;
                continue;
            }
            if (present.contains(nextKeys[i])) {  // the order changed
                flushChanged();
                reset(std::move(next));
                return;
            }
            flushChanged();
            // Insert the run of new keys that ends before the next known key.
            int runEnd = i;
            while (runEnd + 1 < next.size() && !present.contains(nextKeys[runEnd + 1]))
                ++runEnd;
            beginInsertRows({}, i, runEnd);
            for (int k = i; k <= runEnd; ++k) {
                m_rows.insert(k, next[k]);
                present.insert(nextKeys[k]);
            }
            endInsertRows();
            i = runEnd + 1;
        }
        flushChanged();
    }

protected:
    virtual QString keyOf(const Row& row) const = 0;

    void reset(QList<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    QList<Row> m_rows;
};

class TransferringModel : public KeyedRowModel<JobStatsItemContent> {
    Q_OBJECT
public:
    enum Column { Expand, Job, Source, Destination, Received, Speed, Progress, Percentage, TimeLeft, JobId, Cancel, ColumnCount };
    using KeyedRowModel::KeyedRowModel;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    static int columnWidth(int column);

protected:
    QString keyOf(const JobStatsItemContent& row) const override;
};

class CompletedModel : public KeyedRowModel<TransferredJobContent> {
    Q_OBJECT
public:
    enum Column { Expand, Job, Source, Destination, Status, StartedAt, TimeSpent, Files, Size, Speed, JobId, Delete, ColumnCount };
    using KeyedRowModel::KeyedRowModel;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    static int columnWidth(int column);

protected:
    QString keyOf(const TransferredJobContent& row) const override;
};

class JobStateLogModel : public KeyedRowModel<JobStateLogItem> {
    Q_OBJECT
public:
    enum Column { Time, EventType, JobType, Message, Details, ColumnCount };
    using KeyedRowModel::KeyedRowModel;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    static int columnWidth(int column);  // 0: takes what is left
    static QString outcomeText(const JobStateLogItem& item);

protected:
    QString keyOf(const JobStateLogItem& row) const override;
};

// Paints the Progress column as a horizontal bar.
class ProgressBarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
