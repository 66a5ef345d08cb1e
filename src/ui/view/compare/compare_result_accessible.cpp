/*
 * Presents the compare result list to assistive technology as a table of cells. The factory wraps
 * a view in a CompareTableAccessible, which makes its cells on demand, registers them with
 * QAccessible and keeps their ids. A cell stores just the view, a row and a column, and reads
 * text, geometry and selection from the view at the time it is asked. Cells stand for positions
 * rather than entries, which is why a model change event throws them away. Actions and row
 * selection go back through the view's own tap and toggle methods.
 */
#include "view/compare/compare_result_accessible.h"

#include "l10n/app_localizations.h"
#include "util/filesize_formatter.h"
#include "view/compare/compare_result_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

namespace {

using compareaccess::kColumns;

// Gives a file as name, size and local date joined by commas, and a folder by its name alone. A
// side without an entry gives an empty string, which the cell's text uses to fall back to the
// other side. `folderRow` also cuts a file to its name when the other side is a folder.
QString entryText(const CompactFileItemPtr& e, bool folderRow) {
    if (!e)
        return {};
    if (e->IsDir || folderRow)
        return e->Name;
    QStringList parts{e->Name, readableFileSize(double(e->Size))};
    const QDateTime time = QDateTime::fromString(e->ModTime, Qt::ISODateWithMs);
    if (time.isValid())
        parts << QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
    return parts.join(QStringLiteral(", "));
}

// The order matters: a listing error with its own message comes before the plain error flag, and
// both come before the comparison type. A type of none yields an empty string, so callers must
// cope with having no verdict.
QString resultText(const CompareItem& row) {
    const AppLocalizations& t = AppLocalizations::current();
    if (row.listingError)
        return t.error() + QStringLiteral(": ") + *row.listingError;
    if (row.isError)
        return t.error();
    // What the comparison found, in words (the list shows it as colours and arrows).
    switch (row.type) {
    case FileComparisonType::copyToRight: return t.compareStateLeftOnly();
    case FileComparisonType::copyToLeft: return t.compareStateRightOnly();
    case FileComparisonType::equal: return t.compareStateEqual();
    case FileComparisonType::notEqual: return t.compareStateNotEqual();
    case FileComparisonType::none: break;
    }
    return {};
}

bool isFolderRow(const CompareItem& row) {
    return row.isDir || (row.leftItem && row.leftItem->IsDir) || (row.rightItem && row.rightItem->IsDir);
}

class CompareTableAccessible;

// One cell: its text, where it is on screen, whether its row is selected.
class CompareCellAccessible : public QAccessibleInterface,
                              public QAccessibleTableCellInterface,
                              public QAccessibleActionInterface {
public:
    CompareCellAccessible(CompareResultView* view, int row, int column) : m_view(view), m_row(row), m_column(column) {}

    // A cell can outlive its row when the list shrinks, or the view itself (the QPointer then
    // reads null), so the methods that touch the model check this first.
    bool isValid() const override { return m_view && m_row < m_view->resultModel()->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }

    QString text(QAccessible::Text t) const override {
        if ((t != QAccessible::Name && t != QAccessible::Description) || !isValid())
            return {};
        const CompareItem& row = *m_view->resultModel()->visibleItems().at(m_row);
        const QString verdict = resultText(row);
        if (t == QAccessible::Description) {
            // The toolkit's bridge carries no change of a cell's selected
            // state: a chosen row says so in its words, which it does carry.
            if (!isSelected()) return verdict;
            const QString chosen = AppLocalizations::current().selected();
            return verdict.isEmpty() ? chosen : verdict + QStringLiteral(", ") + chosen;
        }
        switch (m_column) {
        case 0: {
            // The row's first cell has the keyboard focus and is what a screen
            // reader reads on each row: it says which entry the row is (the
            // left one, else the right one for a row only on the right) and
            // the verdict.
            QString entry = entryText(row.leftItem, isFolderRow(row));
            if (entry.isEmpty())
                entry = entryText(row.rightItem, isFolderRow(row));
            if (verdict.isEmpty())
                return entry;
            return entry.isEmpty() ? verdict : entry + QStringLiteral(", ") + verdict;
        }
        case 1: return verdict;
        default: return entryText(row.rightItem, isFolderRow(row));
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        QRect r = m_view->visualRect(m_view->resultModel()->index(m_row));
        const int third = r.width() / kColumns;
        // The last column takes what the division leaves: a row 500 wide gives 166, 166 and 168,
        // so the three cells cover it without a gap. These are equal thirds, not the columns as
        // painted.
        r = QRect(r.left() + m_column * third, r.top(), m_column == kColumns - 1 ? r.width() - 2 * third : third,
                  r.height());
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    // A row scrolled out of view is still a selectable, focusable cell, marked offscreen. Focus
    // goes by row alone, so the three cells of the keyboard's row all report it.
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QRect inView = m_view->visualRect(m_view->resultModel()->index(m_row));
        if (!m_view->viewport()->rect().intersects(inView)) {
            s.invisible = true;
            s.offscreen = true;
        }
        s.selectable = true;
        s.multiSelectable = true;
        s.selected = isSelected();
        s.focusable = true;
        s.focused = m_view->hasFocus() && m_view->currentRow() == m_row;
        return s;
    }

    // The cast picks the right base subobject: with several bases their addresses differ, so
    // returning `this` as a bare void* would hand out a wrong pointer.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Table cell.
    bool isSelected() const override { return isValid() && m_view->selection().contains(m_row); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // Actions: pressing a cell is a click on its row.
    QStringList actionNames() const override { return {pressAction()}; }
    // Goes through the same path as a mouse click, including the view's tap gate and the modifier
    // keys held at that moment. A cell whose row is gone does nothing.
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            m_view->handleItemTap(m_row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CompareResultView> m_view;
    int m_row;
    int m_column;
};

class CompareTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit CompareTableAccessible(CompareResultView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~CompareTableAccessible() override { dropCells(); }

    CompareResultView* view() const { return static_cast<CompareResultView*>(object()); }
    int rows() const { return view()->resultModel()->rowCount(); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && view()->accessibleName().isEmpty())
            return AppLocalizations::current().compareResults();
        return QAccessibleWidget::text(t);
    }

    // The rows' cells are the children (the scroll bar is left out).
    int childCount() const override { return rows() * kColumns; }
    // Children run row by row: index 7 is row 2, column 1. The view's events use the same
    // numbering when they name a row's first cell, so the two must change together.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return cellAt(index / kColumns, index % kColumns);
    }
    // The inverse of child(). The role and table checks come first because a foreign interface has
    // no row or column that means anything here.
    int indexOfChild(const QAccessibleInterface* iface) const override {
        if (!iface || iface->role() != QAccessible::Cell)
            return -1;
        auto* cell = const_cast<QAccessibleInterface*>(iface)->tableCellInterface();
        if (!cell || cell->table() != this)
            return -1;
        return cell->rowIndex() * kColumns + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint p = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(p);
        if (!index.isValid() || !view()->viewport()->rect().contains(p))
            return nullptr;
        // max() keeps a viewport of zero width from dividing by zero and clamp() holds the result
        // to a real column. With a width of 600, x = 400 gives 1200 / 600 = 2, the right column.
        const int column = std::clamp(p.x() * kColumns / std::max(1, view()->viewport()->width()), 0, kColumns - 1);
        return cellAt(index.row(), column);
    }

    // Table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= rows() || column < 0 || column >= kColumns)
            return nullptr;
        const int key = row * kColumns + column;
        auto it = m_cells.constFind(key);
        // A stored id may name an interface that QAccessible has already deleted; the lookup then
        // returns null and a new cell replaces the id under the same key.
        if (it != m_cells.constEnd())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it))
                return known;
        auto* cell = new CompareCellAccessible(view(), row, column);
        // Registering hands the cell to QAccessible, which owns it from here on; only the id is
        // kept, and dropCells() deletes through it.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int columnCount() const override { return kColumns; }
    int rowCount() const override { return rows(); }
    QString columnDescription(int column) const override {
        const AppLocalizations& t = AppLocalizations::current();
        switch (column) {
        case 0: return t.compareColumnLeft();
        case 1: return t.compareColumnResult();
        case 2: return t.compareColumnRight();
        default: return {};
        }
    }
    QString rowDescription(int row) const override {
        return row >= 0 && row < rows() ? view()->resultModel()->index(row).data().toString() : QString();
    }
    int selectedCellCount() const override { return selectedRowCount() * kColumns; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> out;
        for (int row : selectedRows())
            for (int c = 0; c < kColumns; ++c)
                out << cellAt(row, c);
        return out;
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    // Filters out positions beyond the current rows, which a selection may still hold after the
    // list has shrunk, and sorts the rest into list order.
    QList<int> selectedRows() const override {
        QList<int> out;
        for (int row : view()->selection().indices())
            if (row >= 0 && row < rows())
                out << row;
        std::sort(out.begin(), out.end());
        return out;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return view()->selection().contains(row); }
    // toggleRow() flips, so it is called just when the row is not yet selected. The view may
    // refuse through its tap gate, hence the answer is read back from the selection instead of
    // assumed.
    bool selectRow(int row) override {
        if (row < 0 || row >= rows())
            return false;
        if (!view()->selection().contains(row))
            view()->toggleRow(row);
        return view()->selection().contains(row);
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        if (row < 0 || row >= rows())
            return false;
        if (view()->selection().contains(row))
            view()->toggleRow(row);
        return !view()->selection().contains(row);
    }
    bool unselectColumn(int) override { return false; }
    // QAccessible calls this while delivering the event that the view sends in
    // notifyAccessibility(true). Cells kept past it would describe whichever entry now sits at
    // their position.
    void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

private:
    void dropCells() const {
        for (QAccessible::Id id : std::as_const(m_cells))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Cell ids by row * kColumns + column; mutable because the const cellAt() fills it on demand.
    mutable QHash<int, QAccessible::Id> m_cells;
};

} // namespace

namespace compareaccess {
// QAccessible asks with a class name and an object; null leaves the object to other factories. The
// cast also rejects an object that merely carries the name.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("CompareResultView"))
        if (auto* view = qobject_cast<CompareResultView*>(object))
            return new CompareTableAccessible(view);
    return nullptr;
}
} // namespace compareaccess
