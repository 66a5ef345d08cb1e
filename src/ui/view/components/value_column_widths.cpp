/*
 * Keeps the widest wished width of chosen table columns up to date while the model changes. A few
 * new or changed rows are measured in the slot itself; more of them, or a change that voids the
 * old widths, start a pass, which a zero timer carries through the rows in slices. Both ways meet
 * in widen, which raises the widths at once and notes them for the pass as well. Only the end of a
 * replacing pass, or an empty model, makes a column narrower.
 */
#include "view/components/value_column_widths.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>

// m_widest and m_pass run parallel to m_columns and take their size from it, so m_columns must
// stay declared before them.
ValueColumnWidths::ValueColumnWidths(QTableView* table, QList<int> columns)
    : QObject(table), m_table(table), m_model(table->model()), m_columns(std::move(columns)),
      m_widest(m_columns.size(), 0), m_pass(m_columns.size(), 0), m_turn(new QTimer(this)) {
    m_turn->setSingleShot(true);
    m_turn->setInterval(0);
    connect(m_turn, &QTimer::timeout, this, &ValueColumnWidths::runPass);
    table->installEventFilter(this);
    if (!m_model)
        return;
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ValueColumnWidths::onRowsInserted);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ValueColumnWidths::onRowsRemoved);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ValueColumnWidths::onDataChanged);
    // Rows moved (a new order) keep their values, rows replaced may not: both measured again.
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { startPass(0, true); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { startPass(0, true); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The range 0 to -1 counts no row off; with the model empty, the call just stops the pass
        // and clears the widths.
        if (m_model->rowCount() == 0)
            onRowsRemoved({}, 0, -1);
        else
            startPass(0, true);
    });
    // New titles: the language changed, and with it the words in the cells.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, &ValueColumnWidths::measureAgain);
    if (m_model->rowCount() > 0)
        startPass(0, true);
}

int ValueColumnWidths::widest(int column) const {
    const qsizetype at = m_columns.indexOf(column);
    return at < 0 ? 0 : m_widest[at];
}

void ValueColumnWidths::measureAgain() { startPass(0, true); }

bool ValueColumnWidths::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
                               event->type() == QEvent::LanguageChange))
        measureAgain();
    return QObject::eventFilter(watched, event);
}

// `into` must hold one entry per measured column. Entries are only raised, so several calls can
// add up in one list.
void ValueColumnWidths::measureRows(int first, int last, QList<int>& into) const {
    if (!m_table || !m_model)
        return;
    // As QTableView::sizeHintForColumn counts a cell: its delegate's wish and the grid line.
    const int grid = m_table->showGrid() ? 1 : 0;
    const int columns = m_model->columnCount();
    for (int row = first; row <= last; ++row) {
        if (m_table->isRowHidden(row))
            continue;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i] >= columns)
                continue;
            const QModelIndex index = m_model->index(row, m_columns[i]);
            into[i] = std::max(into[i], m_table->sizeHintForIndex(index).width() + grid);
        }
    }
}

bool ValueColumnWidths::widen(const QList<int>& found) {
    bool grew = false;
    for (qsizetype i = 0; i < m_widest.size(); ++i) {
        if (found[i] > m_widest[i]) {
            m_widest[i] = found[i];
            grew = true;
        }
        // The pass must know of rows measured outside it too, or its end would throw their width
        // away. With an old width of 120 and 90 found by the pass, a new row of 100 leaves 120 for
        // now and makes 100 the least the pass can end with.
        m_pass[i] = std::max(m_pass[i], found[i]);
    }
    return grew;
}

void ValueColumnWidths::onRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    // The pass's place needs no shift here: with the pass at row 500 and 100 rows put in at 200,
    // startPass takes it back to 200, and it meets the moved rows again.
    if (last - first + 1 > kRowsAtOnce) {
        startPass(first, false);
        return;
    }
    // The rows behind the new ones moved down, the pass's place with them.
    if (m_passNext > first)
        m_passNext += last - first + 1;
    QList<int> found(m_columns.size(), 0);
    measureRows(first, last, found);
    if (widen(found))
        emit changed();
}

void ValueColumnWidths::onRowsRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid() || !m_model)
        return;
    // Only removed rows before the pass's place count: from 10, removing rows 4 to 6 gives 7, and
    // removing 8 to 12 gives 8.
    if (m_passNext > first)
        m_passNext -= std::min(last - first + 1, m_passNext - first);
    // The widest values stay until the rows are measured again, but no rows, no values.
    if (m_model->rowCount() > 0)
        return;
    m_turn->stop();
    m_passNext = -1;
    m_passReplaces = false;
    const bool had = std::any_of(m_widest.cbegin(), m_widest.cend(), [](int w) { return w > 0; });
    m_widest.fill(0);
    m_pass.fill(0);
    if (had)
        emit changed();
}

void ValueColumnWidths::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QList<int>& roles) {
    if (topLeft.parent().isValid() || !bottomRight.isValid())
        return;
    // Only the roles a cell's width depends on.
    static const QList<int> sized{Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::SizeHintRole,
                                  Qt::CheckStateRole};
    // An empty role list means that any role may have changed.
    if (!roles.isEmpty() && std::none_of(roles.cbegin(), roles.cend(), [](int r) { return sized.contains(r); }))
        return;
    if (std::none_of(m_columns.cbegin(), m_columns.cend(),
                     [&](int c) { return c >= topLeft.column() && c <= bottomRight.column(); }))
        return;
    if (bottomRight.row() - topLeft.row() + 1 > kRowsAtOnce) {
        startPass(topLeft.row(), false);
        return;
    }
    QList<int> found(m_columns.size(), 0);
    measureRows(topLeft.row(), bottomRight.row(), found);
    if (widen(found))
        emit changed();
}

void ValueColumnWidths::startPass(int from, bool replace) {
    if (!m_model)
        return;
    if (replace) {
        // A new measure from the first row; what an earlier one found is void.
        m_passNext = 0;
        m_passReplaces = true;
        m_pass.fill(0);
    } else if (m_passNext < 0) {
        m_passNext = from;
        m_passReplaces = false;
    } else {
        // A pass in course goes on from the earlier row and keeps its kind: a replacing one still
        // replaces.
        m_passNext = std::min(m_passNext, from);
    }
    m_passPending = m_passPending || replace;
    m_turn->start();
}

void ValueColumnWidths::runPass() {
    if (!m_table || !m_model || m_passNext < 0)
        return;
    QElapsedTimer slice;
    slice.start();
    QList<int> found(m_columns.size(), 0);
    if (m_passPending) {
        // The rows in sight first, so that what is shown is right in this turn.
        m_passPending = false;
        // (A table not shown, or shown in part, is measured as far as a screen.)
        const int top = m_table->rowAt(0);
        int bottom = m_table->rowAt(m_table->viewport()->height() - 1);
        // rowAt gives -1 below the last row, as in a table shorter than its viewport; the range is
        // then taken as long as allowed and cut at the model's last row below.
        if (bottom < 0 || bottom - top > kRowsInSight)
            bottom = top + kRowsInSight;
        if (top >= 0)
            measureRows(top, std::min(bottom, m_model->rowCount() - 1), found);
    }
    const int rows = m_model->rowCount();
    // The clock is read before each row, so a slow row can overrun the slice. The rows in sight
    // count against the same slice, and are measured again when the pass reaches them.
    while (m_passNext < rows && slice.elapsed() < kSliceMs) {
        measureRows(m_passNext, m_passNext, found);
        ++m_passNext;
    }
    bool moved = widen(found);
    if (m_passNext < rows) {
        m_turn->start();
    } else {
        // A column of 120 whose rows now ask for 90 at most shrinks here, not earlier.
        if (m_passReplaces && m_widest != m_pass) {
            m_widest = m_pass;
            moved = true;
        }
        m_passNext = -1;
        m_passReplaces = false;
    }
    if (moved)
        emit changed();
}
