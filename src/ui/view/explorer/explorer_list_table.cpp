#include "view/explorer/explorer_list_table.h"

#include "theme/app_theme.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/table_announcer.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_view.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int kCellPadding = 8;
constexpr int kCheckBoxSize = 18;
constexpr int kListIconSize = 20;
constexpr int kListIconGap = 10;
} // namespace

QRect ExplorerListDelegate::checkBoxRect(const QRect& cell) {
    return QRect(cell.left() + kCellPadding, cell.center().y() - kCheckBoxSize / 2 + 1, kCheckBoxSize, kCheckBoxSize);
}

QRect ExplorerListDelegate::iconRect(const QRect& cell) {
    return QRect(checkBoxRect(cell).right() + 1 + kCellPadding, cell.center().y() - kListIconSize / 2 + 1, kListIconSize,
                 kListIconSize);
}

QRect ExplorerListDelegate::nameLabelRect(const QRect& cell, const QFontMetrics& fm, const QString& name) {
    const QRect icon = iconRect(cell);
    const int textRight = qMin(cell.right() - kCellPadding, icon.right() + kListIconGap + fm.horizontalAdvance(name) + 4);
    return QRect(QPoint(icon.left(), cell.top() + 4), QPoint(textRight, cell.bottom() - 4));
}

QRect ExplorerListDelegate::valueRect(const QRect& cell) { return cell.adjusted(kCellPadding, 0, -kCellPadding, 0); }

namespace {
QRect nameTextRect(const QRect& cell) {
    return QRect(QPoint(ExplorerListDelegate::iconRect(cell).right() + 1 + kListIconGap, cell.top()),
                 QPoint(cell.right() - kCellPadding, cell.bottom()));
}
} // namespace

QString ExplorerListDelegate::shownValue(const QFontMetrics& fm, const QString& text, const QRect& cell) {
    return fm.elidedText(text, Qt::ElideRight, valueRect(cell).width());
}

QString ExplorerListDelegate::shownName(const QFontMetrics& fm, const QString& name, const QRect& cell) {
    // A name too long for its cell is cut at its end; the whole name is its tooltip.
    return fm.elidedText(name, Qt::ElideRight, nameTextRect(cell).width());
}

void ExplorerListDelegate::paintCurrentFrame(QPainter* p, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) {
    const auto* table = qobject_cast<const ExplorerListTable*>(option.widget);
    if (!table || index.row() != table->shownCurrentRow())
        return;
    // A frame round the whole row, drawn cell by cell: its top and bottom, the
    // left end in the first column and the right end in the last.
    const QRect cell = option.rect;
    const QColor ring = components::focusRingColor();
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(ring);
    p->drawRect(QRect(cell.left(), cell.top(), cell.width(), 2));
    p->drawRect(QRect(cell.left(), cell.bottom() - 1, cell.width(), 2));
    const int visual = table->horizontalHeader()->visualIndex(index.column());
    if (visual == 0)
        p->drawRect(QRect(cell.left(), cell.top(), 2, cell.height()));
    if (visual == index.model()->columnCount() - 1)
        p->drawRect(QRect(cell.right() - 1, cell.top(), 2, cell.height()));
    p->restore();
}

void ExplorerListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const AppTheme& theme = AppTheme::current();
    const auto* model = static_cast<const ExplorerListModel*>(index.model());
    const QRect cell = option.rect;
    p->save();
    // The theme has no dim surface colour: the surface colour shades the row.
    if (index.row() == model->hoveredRow())
        p->fillRect(cell, theme.surface);
    p->setFont(option.font);
    p->setPen(theme.onSurface);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() != ExplorerListModel::nameColumn) {
        const QRect r = valueRect(cell);
        const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        p->drawText(r, int(align), shownValue(option.fontMetrics, text, cell));
        paintCurrentFrame(p, option, index);
        p->restore();
        return;
    }
    // Check box.
    QStyleOptionButton box;
    box.rect = checkBoxRect(cell);
    box.state = QStyle::State_Enabled;
    switch (Qt::CheckState(index.data(Qt::CheckStateRole).toInt())) {
    case Qt::Checked:
        box.state |= QStyle::State_On;
        break;
    case Qt::PartiallyChecked:
        box.state |= QStyle::State_NoChange;
        break;
    case Qt::Unchecked:
        box.state |= QStyle::State_Off;
        break;
    }
    box.palette = option.palette;
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
    // Name highlight when selected.
    if (index.data(ExplorerListModel::SelectedRole).toBool()) {
        QRect label = nameLabelRect(cell, option.fontMetrics, text);
        label.setLeft(iconRect(cell).right() + kListIconGap - 4);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(AppTheme::withAlpha(theme.primary, 100));
        p->drawRoundedRect(label, 4, 4);
        p->setPen(theme.onSurface);
    }
    paintCurrentFrame(p, option, index);
    // Icon and name.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(p, iconRect(cell));
    p->drawText(nameTextRect(cell), Qt::AlignLeft | Qt::AlignVCenter, shownName(option.fontMetrics, text, cell));
    p->restore();
}

ExplorerListTable::ExplorerListTable(ExplorerListView* list, ExplorerListModel* model, QWidget* parent)
    : components::AnnouncedTable(parent), m_list(list), m_model(model) {
    setObjectName(QStringLiteral("explorerListTable"));
    setModel(model);
    // A reader hears the keys' cell once per move, and that cell last when the
    // keys come in. A row is told apart by its place and its name: another
    // item on the keys' row is heard; the same row set again after a
    // re-listing (setCurrentIndex with `heard` false) is the row a reader is on.
    components::announceCurrentCell(this, [this](const QModelIndex& index) {
        return components::AnnouncedRow{m_currentHeard ? rowKey(index) : m_currentKey, std::nullopt, std::nullopt};
    });
    setItemDelegate(new ExplorerListDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the next and previous control; arrows move within.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCursor(Qt::PointingHandCursor);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(24);
    // Name fills what the others leave; the others can be dragged wider or narrower.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(ExplorerListModel::nameColumn, QHeaderView::Fixed);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_layingOut || column == ExplorerListModel::nameColumn || size <= 0)
            return;
        m_userWidths.insert(column, size);
        // While a border is dragged it follows the pointer; Name takes up the
        // difference when the button is let go (or at once for a double click).
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            scheduleLayout();
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &ExplorerListTable::scheduleLayout);
    const auto textsChanged = [this] {
        m_contentWidths.clear();
        scheduleLayout();
    };
    connect(model, &QAbstractItemModel::modelReset, this, textsChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, textsChanged);
    connect(model, &QAbstractItemModel::headerDataChanged, this, textsChanged);
    layoutColumns();
}

QRect ExplorerListTable::checkBoxRect(int row) const {
    const QRect cell = visualRect(m_model->index(row, ExplorerListModel::nameColumn));
    return cell.isValid() ? ExplorerListDelegate::checkBoxRect(cell) : QRect();
}

QRect ExplorerListTable::nameLabelRect(int row) const {
    const QModelIndex index = m_model->index(row, ExplorerListModel::nameColumn);
    const QRect cell = visualRect(index);
    return cell.isValid() ? ExplorerListDelegate::nameLabelRect(cell, fontMetrics(), index.data().toString()) : QRect();
}

int ExplorerListTable::nameMinimumWidth() const {
    const QFontMetrics fm = fontMetrics();
    const int cell = kCellPadding + kCheckBoxSize + kCellPadding + kListIconSize + kListIconGap +
                     fm.averageCharWidth() * kMinNameChars + kCellPadding;
    return qMax(cell, columnMinimumWidth(ExplorerListModel::nameColumn));
}

int ExplorerListTable::nameWishedWidth() const {
    return nameMinimumWidth() + fontMetrics().averageCharWidth() * (kWishedNameChars - kMinNameChars);
}

int ExplorerListTable::columnMinimumWidth(int column) const {
    // The header's text uncut, with the sort mark when the column is sorted.
    const QHeaderView* header = horizontalHeader();
    const QString text = m_model->headerData(column, Qt::Horizontal).toString();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int width = header->fontMetrics().horizontalAdvance(text) + 2 * margin + 8;
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
        width += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
    return qMax(width, 2 * kCellPadding + fontMetrics().averageCharWidth() * 3);
}

int ExplorerListTable::columnWishedWidth(int column) const {
    const int least = columnMinimumWidth(column);
    int most = kMaxSizeWidth;
    if (column == ExplorerListModel::dateColumn)
        most = kMaxDateWidth;
    else if (column == ExplorerListModel::typeColumn)
        most = kMaxTypeWidth;
    return qMax(least, qMin(contentWidth(column), most));
}

int ExplorerListTable::contentWidth(int column) const {
    const auto cached = m_contentWidths.constFind(column);
    if (cached != m_contentWidths.cend())
        return *cached;
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    const int rows = qMin(m_model->rowCount(), kMeasuredRows);
    for (int row = 0; row < rows; ++row) {
        const FileItemPtr item = m_model->item(row);
        QString text;
        if (column == ExplorerListModel::dateColumn)
            text = ExplorerListModel::dateText(*item);
        else if (column == ExplorerListModel::typeColumn)
            text = ExplorerListModel::typeText(*item);
        else if (column == ExplorerListModel::sizeColumn)
            text = ExplorerListModel::sizeText(*item);
        // One pixel more: the advance is rounded, the text drawn at its true width.
        if (!text.isEmpty())
            widest = qMax(widest, fm.horizontalAdvance(text) + 1);
    }
    const int width = widest > 0 ? widest + 2 * kCellPadding : 0;
    m_contentWidths.insert(column, width);
    return width;
}

void ExplorerListTable::scheduleLayout() {
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_layoutPending)
            layoutColumns();
    }, Qt::QueuedConnection);
}

void ExplorerListTable::layoutColumns() {
    m_layoutPending = false;
    const int available = viewport()->width();
    if (available <= 0)
        return;
    QHeaderView* header = horizontalHeader();
    const int nameLeast = nameMinimumWidth();
    // The columns other than Name, the one kept longest first.
    const QList<int> byNeed{ExplorerListModel::sizeColumn, ExplorerListModel::dateColumn,
                            ExplorerListModel::typeColumn};
    QHash<int, int> least, wished;
    for (int c : byNeed) {
        least[c] = m_userWidths.value(c, columnMinimumWidth(c));
        wished[c] = m_userWidths.value(c, columnWishedWidth(c));
    }
    // Dates and sizes are never cut, not even by a width the user dragged: at
    // least their widest text; a type may be, down to its header.
    for (int c : {int(ExplorerListModel::dateColumn), int(ExplorerListModel::sizeColumn)}) {
        least[c] = qMax(qMax(wished[c], contentWidth(c)), columnMinimumWidth(c));
        wished[c] = qMax(wished[c], least[c]);
    }
    QList<int> shown = byNeed;
    const auto sumOf = [&shown](const QHash<int, int>& widths) {
        int sum = 0;
        for (int c : shown)
            sum += widths.value(c);
        return sum;
    };
    // Too narrow for every column: they go in turn (never one the user sized).
    while (nameLeast + sumOf(least) > available) {
        int drop = -1;
        for (int i = int(shown.size()) - 1; i >= 0 && drop < 0; --i)
            if (!m_userWidths.contains(shown.at(i)))
                drop = i;
        if (drop < 0)
            break;
        shown.removeAt(drop);
    }
    // What is left over the least widths goes to Name first, up to a good
    // part of a long name, then to the others up to what their texts need, in
    // proportion, and the rest to Name again.
    int room = qMax(0, available - nameLeast - sumOf(least));
    const int nameExtra = qMin(room, nameWishedWidth() - nameLeast);
    room -= nameExtra;
    QHash<int, int> width = least;
    const int slack = sumOf(wished) - sumOf(least);
    if (slack > 0) {
        const int given = qMin(room, slack);
        int left = given;
        for (int c : shown) {
            const int share = qMin(left, int((qint64(given) * (wished[c] - least[c]) + slack - 1) / slack));
            width[c] += share;
            left -= share;
        }
    }
    m_layingOut = true;
    for (int c : byNeed) {
        const bool show = shown.contains(c);
        if (header->isSectionHidden(c) == show)
            header->setSectionHidden(c, !show);
        if (show && header->sectionSize(c) != width[c])
            header->resizeSection(c, width[c]);
    }
    header->resizeSection(ExplorerListModel::nameColumn, qMax(nameLeast, available - sumOf(width)));
    m_layingOut = false;
}

int ExplorerListTable::nameCellRowAt(QPoint pos) const {
    const int row = rowAt(pos.y());
    if (row < 0 || columnAt(pos.x()) != ExplorerListModel::nameColumn)
        return -1;
    return row;
}

void ExplorerListTable::updateHover(QPoint pos) { m_model->setHoveredRow(rowAt(pos.y())); }

void ExplorerListTable::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    m_pressPos = pos;
    m_dragging = false;
    m_pressRow = rowAt(pos.y());
    m_pressOnCheckBox = m_pressRow >= 0 && checkBoxRect(m_pressRow).contains(pos);
    m_pressOnName = m_pressRow >= 0 && !m_pressOnCheckBox && nameLabelRect(m_pressRow).contains(pos);
    m_pressItem = m_pressRow >= 0 ? m_model->item(m_pressRow) : FileItemPtr();
    if (e->button() == Qt::RightButton)
        emit secondaryPressed(e->globalPosition().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (m_pressRow >= 0)
        setCurrentIndex(m_model->index(m_pressRow, ExplorerListModel::nameColumn));
    e->accept();
}

void ExplorerListTable::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos.y());
    const bool sameRow = row >= 0 && row == m_pressRow;
    if (!m_dragging && sameRow) {
        if (e->button() == Qt::LeftButton) {
            if (m_pressOnCheckBox && checkBoxRect(row).contains(pos))
                emit checkBoxClicked(row);
            else if (!m_pressOnCheckBox)
                emit rowTapped(row);
        } else if (e->button() == Qt::RightButton) {
            emit rowSecondaryTapped(e->globalPosition().toPoint(), row);
        }
    }
    m_pressRow = -1;
    m_dragging = false;
    e->accept();
}

void ExplorerListTable::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos.y());
    if (e->button() != Qt::LeftButton || row < 0) {
        e->accept();
        return;
    }
    if (checkBoxRect(row).contains(pos)) {
        // A quick second click on a box is a second toggle, not an open.
        m_pressRow = row;
        m_pressOnCheckBox = true;
    } else {
        m_pressRow = -1;  // the release of a double click is no tap
        // The first click opened a folder (".." or another): the rows under the
        // pointer now belong to it and the second click is not theirs.
        if (!m_pressItem || m_model->item(row) == m_pressItem)
            emit rowDoubleTapped(row);
    }
    m_pressItem.reset();
    e->accept();
}

void ExplorerListTable::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    updateHover(pos);
    if ((e->buttons() & Qt::LeftButton) && m_pressOnName && !m_dragging && m_pressRow >= 0
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const FileItemPtr grabbed = m_model->item(m_pressRow);
        const auto& hook = m_list->behaviour().startDrag;
        if (grabbed && hook && grabbed->Name != QLatin1String(".") && grabbed->Name != QLatin1String("..")) {
            m_dragging = true;
            hook(m_list, grabbed);
        }
    }
    e->accept();
}

void ExplorerListTable::leaveEvent(QEvent* e) {
    m_model->setHoveredRow(-1);
    QTableView::leaveEvent(e);
}

void ExplorerListTable::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    layoutColumns();
}

void ExplorerListTable::changeEvent(QEvent* e) {
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        m_contentWidths.clear();
        scheduleLayout();
    }
}

bool ExplorerListTable::eventFilter(QObject* watched, QEvent* e) {
    // A border dragged by the user was let go: Name takes up the difference.
    if (watched == horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonRelease)
        scheduleLayout();
    return QTableView::eventFilter(watched, e);
}

void ExplorerListTable::setMenuRow(int row) {
    if (m_menuRow == row)
        return;
    m_menuRow = row;
    viewport()->update();
}

int ExplorerListTable::shownCurrentRow() const {
    if (m_menuRow >= 0)
        return m_menuRow;
    return hasFocus() && currentIndex().isValid() ? currentIndex().row() : -1;
}

void ExplorerListTable::setCurrentIndex(const QModelIndex& index, bool heard) {
    m_currentHeard = heard;
    QTableView::setCurrentIndex(index);
    m_currentHeard = true;
}

void ExplorerListTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Assistive technology hears of the new cell from the announcer alone:
    // only while the list has the keys (a re-listing of a list behind a
    // question or beside the panel the keys are in sets its row again), and
    // not for a row set again.
    if (m_currentHeard && current.isValid())
        m_currentKey = rowKey(current);
    components::AnnouncedTable::currentChanged(current, previous);
    viewport()->update(); // the frame goes round the whole row
}

QString ExplorerListTable::rowKey(const QModelIndex& index) const {
    return QString::number(index.row()) + u'/' + index.siblingAtColumn(ExplorerListModel::nameColumn).data().toString();
}

void ExplorerListTable::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    viewport()->update();
}

void ExplorerListTable::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void ExplorerListTable::keyPressEvent(QKeyEvent* e) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    const FileItemPtr item = m_model->item(row);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (item)
            m_list->onDataRowDoubleTap(item);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The first or last row, on its name: a row is one item, its other
        // cells no places of their own (a reader would read empty cells there).
        if (!(e->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) && m_model->rowCount() > 0) {
            const int to = e->key() == Qt::Key_Home ? 0 : m_model->rowCount() - 1;
            const QModelIndex target = m_model->index(to, ExplorerListModel::nameColumn);
            setCurrentIndex(target);
            scrollTo(target);
            return;
        }
        QTableView::keyPressEvent(e);
        return;
    case Qt::Key_Menu:
        openMenuByKey();
        return;
    case Qt::Key_F10:
        if (e->modifiers() == Qt::ShiftModifier) {
            openMenuByKey();
            return;
        }
        QTableView::keyPressEvent(e);
        return;
    case Qt::Key_Space:
        if (row == 0)
            emit checkBoxClicked(0);
        else if (item)
            m_list->setItemChecked(item, !m_list->selectedItems().contains(item));
        // Heard: ".." ticks (or clears) every row at once, a row its own box.
        if (row == 0 || item) tellCheckChanged();
        return;
    default:
        QTableView::keyPressEvent(e);
    }
}

void ExplorerListTable::contextMenuEvent(QContextMenuEvent* e) {
    // The menu key: the menu of the current row (mouse menus come from the
    // button events).
    if (e->reason() != QContextMenuEvent::Keyboard)
        return;
    openMenuByKey();
    e->accept();
}

void ExplorerListTable::tellCheckChanged() {
    // The box is in the name column: its cell's state says checked or not.
    const int child =
        components::accessibleCellIndex(this, currentIndex().siblingAtColumn(ExplorerListModel::nameColumn));
    if (child < 0) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(child);
    components::sendAccessibleEvent(&event);
}

void ExplorerListTable::openMenuByKey() {
    // The current row's menu; without a current row (or on "..") the shown folder's.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    const QPoint at = row >= 0 ? viewport()->mapToGlobal(visualRect(currentIndex()).center())
                               : viewport()->mapToGlobal(QPoint(20, 20));
    const FileItemPtr item = m_model->item(row);
    if (item && item->Name != QLatin1String(".."))
        m_list->onDataRowSecondaryTap(at, item);
    else
        m_list->onSecondaryPress(at);
}

void ExplorerListTable::dragEnterEvent(QDragEnterEvent* e) {
    dragMoveEvent(e);
    // The enter is taken even where the drop is refused: otherwise no move or
    // leave would follow, the red frame would stay and an accepting row further
    // on would never be asked.
    if (m_list->behaviour().dragMove)
        e->accept();
}

void ExplorerListTable::dragMoveEvent(QDragMoveEvent* e) {
    const auto& hook = m_list->behaviour().dragMove;
    const int row = nameCellRowAt(e->position().toPoint());
    if (hook && hook(m_list, e, m_model->item(row)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void ExplorerListTable::dragLeaveEvent(QDragLeaveEvent* e) {
    if (const auto& hook = m_list->behaviour().dragLeave)
        hook(m_list);
    e->accept();
}

void ExplorerListTable::dropEvent(QDropEvent* e) {
    const auto& hook = m_list->behaviour().drop;
    if (!hook) {
        e->ignore();
        return;
    }
    hook(m_list, e, m_model->item(nameCellRowAt(e->position().toPoint())));
}

// Drags start from the name cell only (see mouseMoveEvent), never from Qt's
// own item drag.
void ExplorerListTable::startDrag(Qt::DropActions) {}
