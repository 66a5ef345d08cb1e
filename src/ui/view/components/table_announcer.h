#pragma once
// What assistive technology hears of a table whose rows the keys walk: the
// keyboard's current cell as it moves (a focus event for that cell, whose
// name and description say which row it is and in what state), and the state
// change when the current row opens or closes its rows below.

#include <QAbstractItemView>
#include <QString>
#include <QTableView>
#include <functional>
#include <optional>

namespace components {

// A row as the table announcer tells it apart.
struct AnnouncedRow {
    QString key;                    // the row's identity, the same after the rows are set again
    std::optional<bool> expanded;   // open or closed; none for a row that opens nothing
    std::optional<bool> selected;   // chosen or not; none for a table that chooses no row
};

// A table whose current cell assistive technology hears of from
// announceCurrentCell alone. The toolkit's table sends a focus event of its own
// for every new current cell, whether or not it has the keys: besides the
// announcer's, a reader would hear each cell twice, and cells of a table the
// keys are not in.
class AnnouncedTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};

// Tells assistive technology of `view`'s current cell (a QAccessible::Focus
// event for the cell, while the view has the keyboard focus, once per move;
// when the keys come into the view, after the focus event of the view itself,
// so that a reader ends on the cell, not on the table) and of its row
// being opened or closed (QAccessible::StateChanged with expanded and
// collapsed) or chosen (StateChanged with selected), however that happened,
// with the cell's new name and description (NameChanged, DescriptionChanged:
// the accessibility bus carries no such state change), or a focus event for
// the cell when it was made again. `rowOf` describes the row of an index of
// the view's model. Call after the view has its model. A table view should be
// an AnnouncedTable.
void announceCurrentCell(QAbstractItemView* view, std::function<AnnouncedRow(const QModelIndex&)> rowOf);

// Tells assistive technology of `view`'s current cell when the keys come into
// the view, after the focus event of the view itself (the toolkit's views tell
// only the view, or the cell before the view, so that a reader ends on the view
// and names no row). For a view whose own moves are heard as they are (a list);
// announceCurrentCell does this as well.
void announceCurrentOnEntry(QAbstractItemView* view);

// The accessible child index of the cell of `index` in `view`, or -1.
int accessibleCellIndex(QAbstractItemView* view, const QModelIndex& index);

} // namespace components
