#pragma once
// The models of the jobs area's three tables. Each keeps its rows and, when
// handed a new list, changes them in place: rows that went are removed, new
// rows inserted, rows that stay report only a data change, so selection and
// scroll position survive every update.

#include "controller/jobs_area_rows.h"
#include "controller/provider/job_state_log.h"
#include "util/row_splice.h"
#include "util/row_store.h"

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

// Rows keyed by text. An update changes the rows in place: rows that went are
// removed, new ones inserted in runs, rows that stay report one data change per
// run of changed rows.
template <typename Row>
class KeyedRowModel : public QAbstractTableModel {
public:
    explicit KeyedRowModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // A copy of the rows (the table itself keeps them in chunks).
    QList<Row> rows() const { return m_rows.toList(); }
    // The row at `row`, or a default row when there is none.
    Row rowAt(qsizetype row) const { return m_rows.value(row); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    // Replaces every row. The rows that keep their keys at the start and at the
    // end are only compared, so a change at one place costs little more than it.
    void setRows(const QList<Row>& next) {
        const qsizetype oldCount = m_rows.size();
        const qsizetype newCount = next.size();
        qsizetype head = 0;
        while (head < oldCount && head < newCount && keyOf(m_rows[head]) == keyOf(next[head]))
            ++head;
        qsizetype tail = 0;
        while (tail < oldCount - head && tail < newCount - head &&
               keyOf(m_rows[oldCount - 1 - tail]) == keyOf(next[newCount - 1 - tail]))
            ++tail;
        updateKept(0, next.constData(), head);
        splice(head, oldCount - head - tail, next.mid(head, newCount - head - tail));
        updateKept(newCount - tail, next.constData() + (newCount - tail), tail);
    }

    void applySplices(const QList<RowSplice<Row>>& splices) {
        for (const RowSplice<Row>& s : splices)
            splice(s.first, s.count, s.rows);
    }

    // `count` rows from `first` on give way to `next`: rows whose keys stay
    // are updated in place, the others removed or inserted.
    void splice(qsizetype first, qsizetype count, const QList<Row>& next) {
        QStringList nextKeys;
        nextKeys.reserve(next.size());
        QSet<QString> nextSet;
        for (const Row& r : next) {
            nextKeys << keyOf(r);
            nextSet.insert(nextKeys.back());
        }
        QSet<QString> present;
        for (qsizetype i = first; i < first + count; ++i)
            present.insert(keyOf(m_rows[i]));
        if (nextSet.size() != next.size() || present.size() != count) {  // keys repeat: no diff possible
            replace(first, count, next, 0);
            return;
        }
        // Rows that went, from the bottom, in contiguous runs.
        qsizetype end = first + count;
        for (qsizetype i = end - 1; i >= first;) {
            if (nextSet.contains(keyOf(m_rows[i]))) {
                --i;
                continue;
            }
            qsizetype from = i;
            while (from > first && !nextSet.contains(keyOf(m_rows[from - 1])))
                --from;
            beginRemoveRows({}, int(from), int(i));
            for (qsizetype k = from; k <= i; ++k)
                present.remove(keyOf(m_rows[k]));
            m_rows.remove(from, i - from + 1);
            endRemoveRows();
            end -= i - from + 1;
            i = from - 1;
        }
        for (qsizetype i = 0; i < next.size();) {
            const qsizetype at = first + i;
            if (at < end && keyOf(m_rows[at]) == nextKeys[i]) {
                qsizetype same = 1;
                while (i + same < next.size() && at + same < end && keyOf(m_rows[at + same]) == nextKeys[i + same])
                    ++same;
                updateKept(at, next.constData() + i, same);
                i += same;
                continue;
            }
            if (present.contains(nextKeys[i])) {  // the order changed: the rest again
                replace(at, end - at, next, i);
                return;
            }
            // Insert the run of new keys that ends before the next known key.
            qsizetype runEnd = i;
            while (runEnd + 1 < next.size() && !present.contains(nextKeys[runEnd + 1]))
                ++runEnd;
            insertFrom(at, next, i, runEnd + 1);
            end += runEnd - i + 1;
            i = runEnd + 1;
        }
    }

protected:
    virtual QString keyOf(const Row& row) const = 0;

    RowStore<Row> m_rows;

private:
    // Rows from `first` on take the `n` rows at `src`; one data change per run of changed rows.
    void updateKept(qsizetype first, const Row* src, qsizetype n) {
        qsizetype runStart = -1;
        const auto flush = [&](qsizetype runEnd) {
            if (runStart >= 0)
                emit dataChanged(index(int(runStart), 0), index(int(runEnd), columnCount() - 1));
            runStart = -1;
        };
        for (qsizetype k = 0; k < n; ++k) {
            Row& row = m_rows[first + k];
            if (sameRow(row, src[k])) {
                flush(first + k - 1);
                continue;
            }
            row = src[k];
            if (runStart < 0)
                runStart = first + k;
        }
        flush(first + n - 1);
    }

    // `count` rows from `first` on removed, the rows of `next` from `from` on inserted.
    void replace(qsizetype first, qsizetype count, const QList<Row>& next, qsizetype from) {
        if (count > 0) {
            beginRemoveRows({}, int(first), int(first + count - 1));
            m_rows.remove(first, count);
            endRemoveRows();
        }
        insertFrom(first, next, from, next.size());
    }

    // The rows of `next` in [from, to) inserted at `at`.
    void insertFrom(qsizetype at, const QList<Row>& next, qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        beginInsertRows({}, int(at), int(at + to - from - 1));
        m_rows.insert(at, next.cbegin() + from, next.cbegin() + to);
        endInsertRows();
    }
};

class AppLocalizations;
using ColumnTitle = QString (AppLocalizations::*)() const;

// Column titles from the catalog, centred; a null entry has no title.
QVariant columnHeader(const ColumnTitle* titles, int count, int section, Qt::Orientation orientation, int role);

// A keyed table whose columns `Columns` describes: an enum ending in
// `ColumnCount`, the columns' widths `kWidths` (0: takes what is left) and
// their titles `kTitles`.
template <typename Row, typename Columns>
class KeyedTableModel : public KeyedRowModel<Row>, public Columns {
public:
    explicit KeyedTableModel(QObject* parent = nullptr) : KeyedRowModel<Row>(parent) {}
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Columns::ColumnCount; }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        return columnHeader(Columns::kTitles, Columns::ColumnCount, section, orientation, role);
    }
    static int columnWidth(int column) {
        return column >= 0 && column < Columns::ColumnCount ? Columns::kWidths[column] : 0;
    }
};

struct TransferringColumns {
    enum Column { Expand, Job, Source, Destination, Received, Speed, Progress, Percentage, TimeLeft, JobId, Cancel, ColumnCount };
    static constexpr int kWidths[ColumnCount] = {50, 110, 190, 190, 140, 90, 130, 100, 80, 70, 70};
    static const ColumnTitle kTitles[ColumnCount];
};

class TransferringModel : public KeyedTableModel<JobStatsItemContent, TransferringColumns> {
    Q_OBJECT
public:
    using KeyedTableModel::KeyedTableModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    QString keyOf(const JobStatsItemContent& row) const override;
};

struct CompletedColumns {
    enum Column { Expand, Job, Source, Destination, Status, StartedAt, TimeSpent, Files, Size, Speed, JobId, Delete, ColumnCount };
    static constexpr int kWidths[ColumnCount] = {44, 90, 0, 0, 150, 120, 80, 60, 80, 80, 60, 60};
    static const ColumnTitle kTitles[ColumnCount];
};

class CompletedModel : public KeyedTableModel<TransferredJobContent, CompletedColumns> {
    Q_OBJECT
public:
    using KeyedTableModel::KeyedTableModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    QString keyOf(const TransferredJobContent& row) const override;
};

struct JobStateLogColumns {
    enum Column { Time, EventType, JobType, Message, Details, ColumnCount };
    static constexpr int kWidths[ColumnCount] = {220, 100, 120, 350, 0};
    static const ColumnTitle kTitles[ColumnCount];
};

class JobStateLogModel : public KeyedTableModel<JobStateLogItem, JobStateLogColumns> {
    Q_OBJECT
public:
    using KeyedTableModel::KeyedTableModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The Message column: what happened, in the language in force.
    static QString outcomeText(const JobStateLogItem& item);
    // The Details column.
    static QString detailsText(const JobStateLogItem& item);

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
