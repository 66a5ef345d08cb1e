#pragma once
// The widest value of some columns of a table, as its cells ask to be drawn
// (what QTableView::sizeHintForColumn would find), kept up to date at the cost
// of the rows that arrive or change: a new or changed row is measured alone
// and can only widen a column. A table that fits its value columns to their
// values then costs the same per arriving row whether it lists ten rows or
// ten thousand.
//
// Everything is measured again when the rows are replaced (a reset, a new
// order), when the language changes (new titles, new words in the cells) and
// when the table's font or style changes (a theme): the shown rows first,
// the others a few milliseconds per turn of the event loop, so that a long
// list never stalls the window. A column keeps its width while it is measured
// again and takes the new one, narrower or not, only once every row was seen.

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractItemModel;
class QModelIndex;
class QTableView;
class QTimer;

class ValueColumnWidths : public QObject {
    Q_OBJECT
public:
    // `columns`: the columns of `table`'s model whose values are measured.
    // Follows the model the table has now.
    ValueColumnWidths(QTableView* table, QList<int> columns);

    // The width the widest value of `column` asks for; 0 with no rows or for
    // a column not measured.
    int widest(int column) const;

    // Forgets what was measured and measures every row again.
    void measureAgain();

    // Whether rows remain to be measured again.
    bool measuring() const { return m_passNext >= 0; }

    // Rows measured one by one in the slot of a change; a larger change is
    // measured in turns, as a whole new measure is.
    static constexpr int kRowsAtOnce = 32;
    // The longest piece of measuring in one turn of the event loop.
    static constexpr int kSliceMs = 4;
    // The most rows taken for the rows in sight.
    static constexpr int kRowsInSight = 40;

signals:
    // A column's widest value changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widest value of the rows [first, last] in each measured column, merged into `into`.
    void measureRows(int first, int last, QList<int>& into) const;
    // Widens the columns to `found`; whether one grew.
    bool widen(const QList<int>& found);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    // Measures the rows from `from` to the last in the turns to come;
    // `replace`: every row, from the first, and the result replaces the
    // widths (else it only widens them).
    void startPass(int from, bool replace);
    void runPass();

    QPointer<QTableView> m_table;
    QPointer<QAbstractItemModel> m_model;
    QList<int> m_columns;
    QList<int> m_widest;   // per measured column
    QList<int> m_pass;     // what the pass in course found so far
    int m_passNext = -1;   // the next row of the pass in course, -1 with none
    bool m_passReplaces = false;
    bool m_passPending = false;
    QTimer* m_turn;
};
