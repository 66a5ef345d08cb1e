#include "view/components/table_announcer.h"

#include "view/components/accessible_names.h"

#include <QAccessible>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>

namespace components {

namespace {

class TableAnnouncer : public QObject {
public:
    TableAnnouncer(QAbstractItemView* view, std::function<AnnouncedRow(const QModelIndex&)> rowOf)
        : QObject(view), m_view(view), m_rowOf(std::move(rowOf)) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { onCurrent(current); });
        QAbstractItemModel* model = view->model();
        // The rows are set again when one opens or closes: looked at once they are.
        const auto rowsMoved = [this] {
            forgetCells();
            checkLater();
        };
        connect(model, &QAbstractItemModel::modelReset, this, rowsMoved);
        connect(model, &QAbstractItemModel::layoutChanged, this, rowsMoved);
        connect(model, &QAbstractItemModel::rowsInserted, this, rowsMoved);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rowsMoved);
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { checkLater(); });
        view->installEventFilter(this);
    }

protected:
    // The keys come into the view: the toolkit tells assistive technology
    // that the view has the focus once the view has taken it (after this
    // event, and after the current cell the view may set meanwhile). The
    // cell is told after that, once: what a reader hears last is the cell
    // under the keys, not the table.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::FocusIn && !m_entering) {
            m_entering = true;
            QTimer::singleShot(0, this, [this] {
                m_entering = false;
                const QModelIndex current = m_view->currentIndex();
                if (!m_view->hasFocus() || !current.isValid())
                    return;
                send(QAccessible::Focus, current);
                m_told = true;
            });
        }
        return false;
    }

private:
    void onCurrent(const QModelIndex& current) {
        if (!current.isValid())
            return;  // rows being set again: the row is found again after
        const AnnouncedRow row = m_rowOf(current);
        const bool sameRow = m_last && m_last->key == row.key;
        if (!sameRow || current.column() != m_lastColumn || !m_told) {
            // (While the keys come in, the cell is told once they are in.)
            if (m_view->hasFocus() && !m_entering)
                send(QAccessible::Focus, current);
        }
        if (sameRow)
            tellStateChange(*m_last, row, current);
        m_last = row;
        m_lastColumn = current.column();
        m_told = m_view->hasFocus();
    }

    // The toolkit has the table forget the cells it made for assistive
    // technology when rows come, go or move only while a screen reader runs;
    // without one, a cell asked for later (an event's, or a test's) would be
    // one of the rows before. Forgotten here then too.
    void forgetCells() {
        if (QAccessible::isActive())
            return;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_view);
        if (QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr) {
            QAccessibleTableModelChangeEvent reset(m_view, QAccessibleTableModelChangeEvent::ModelReset);
            cells->modelChange(&reset);
        }
    }

    void checkLater() {
        if (m_checkQueued)
            return;
        m_checkQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_checkQueued = false;
            const QModelIndex current = m_view->currentIndex();
            if (!current.isValid() || !m_last)
                return;
            const AnnouncedRow row = m_rowOf(current);
            if (row.key != m_last->key)
                return;  // another row came under the keys: told when the keys move
            tellStateChange(*m_last, row, current);
            m_last = row;
        });
    }

    void tellStateChange(const AnnouncedRow& before, const AnnouncedRow& now, const QModelIndex& current) {
        QAccessible::State changed;
        if (before.expanded && now.expanded && *before.expanded != *now.expanded) {
            changed.expanded = true;
            changed.collapsed = true;
        }
        if (before.selected && now.selected && *before.selected != *now.selected)
            changed.selected = true;
        if (!changed.expanded && !changed.selected)
            return;
        QAccessibleStateChangeEvent event(m_view, changed);
        if (const int child = accessibleCellIndex(m_view, current); child >= 0)
            event.setChild(child);
        sendAccessibleEvent(&event);
        tellNewWords(current);
    }

    // The toolkit's bridge to the accessibility bus passes on no change of a
    // cell's expanded or selected state: what a reader hears is the cell's
    // words, which say the row's state. The cell under the keys, made again
    // when the rows were set again, is a new object to a reader: it gets the
    // focus; the same cell tells its new name and description.
    void tellNewWords(const QModelIndex& current) {
        if (!m_view->hasFocus())
            return;
        QAccessibleInterface* cell = cellOf(current);
        if (!cell)
            return;
        if (QAccessible::uniqueId(cell) != m_toldCell) {
            send(QAccessible::Focus, current);
            return;
        }
        const bool newName = cell->text(QAccessible::Name) != m_toldName;
        const bool newDescription = cell->text(QAccessible::Description) != m_toldDescription;
        if (newName)
            send(QAccessible::NameChanged, current);
        if (newDescription)
            send(QAccessible::DescriptionChanged, current);
    }

    QAccessibleInterface* cellOf(const QModelIndex& index) const {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_view);
        QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
        return cells && index.isValid() ? cells->cellAt(index.row(), index.column()) : nullptr;
    }

    void send(QAccessible::Event type, const QModelIndex& index) {
        QAccessibleEvent event(m_view, type);
        const int child = accessibleCellIndex(m_view, index);
        if (child < 0)
            return;
        event.setChild(child);
        sendAccessibleEvent(&event);
        // What a reader last heard of the cell under the keys.
        if (QAccessibleInterface* cell = cellOf(index)) {
            m_toldCell = QAccessible::uniqueId(cell);
            m_toldName = cell->text(QAccessible::Name);
            m_toldDescription = cell->text(QAccessible::Description);
        }
    }

    QAbstractItemView* m_view;
    std::function<AnnouncedRow(const QModelIndex&)> m_rowOf;
    std::optional<AnnouncedRow> m_last;
    int m_lastColumn = -1;
    bool m_told = false;
    bool m_checkQueued = false;
    bool m_entering = false;
    QAccessible::Id m_toldCell = 0;
    QString m_toldName;
    QString m_toldDescription;
};

// The current cell told once the keys have come into the view.
class EntryAnnouncer : public QObject {
public:
    explicit EntryAnnouncer(QAbstractItemView* view) : QObject(view), m_view(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::FocusIn && !m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                const QModelIndex current = m_view->currentIndex();
                const int child = accessibleCellIndex(m_view, current);
                if (!m_view->hasFocus() || child < 0)
                    return;
                QAccessibleEvent focus(m_view, QAccessible::Focus);
                focus.setChild(child);
                sendAccessibleEvent(&focus);
            });
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
    bool m_queued = false;
};

} // namespace

void announceCurrentOnEntry(QAbstractItemView* view) {
    if (view)
        new EntryAnnouncer(view);
}

void AnnouncedTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Past the toolkit's table, whose part is a focus event for the cell.
    QAbstractItemView::currentChanged(current, previous);
}

void announceCurrentCell(QAbstractItemView* view, std::function<AnnouncedRow(const QModelIndex&)> rowOf) {
    if (!view || !view->selectionModel() || !rowOf)
        return;
    new TableAnnouncer(view, std::move(rowOf));
}

int accessibleCellIndex(QAbstractItemView* view, const QModelIndex& index) {
    if (!view || !index.isValid())
        return -1;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(index.row(), index.column()) : nullptr;
    return cell ? table->indexOfChild(cell) : -1;
}

} // namespace components
