/*
 * Shows comparison rows in a scrolling list whose rows share one fixed height, so position, scroll
 * offset and hit testing are plain arithmetic on kCompareRowPitch. The model holds the rows and
 * announces changes; the view answers by adjusting its scroll range where rows came or went,
 * repainting and telling assistive technology. Mouse, keyboard and accessibility input end in
 * m_selection, which the delegate reads through a pointer while painting. Beside it the view keeps
 * m_current, the keyboard's row, and m_rangeStart, the fixed end of a Shift range.
 */
#include "view/compare/compare_result_view.h"

#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/date_text.h"
#include "util/filesize_formatter.h"
#include "view/compare/compare_images.h"
#include "view/compare/compare_result_accessible.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/material_icon.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolTip>

namespace {

constexpr int kImageBox = 25;
constexpr int kSizeColumn = 85;
constexpr int kDateColumn = 130;
constexpr int kPadding = 6;
constexpr int kFolderIcon = 16;

bool isFolderItem(const CompareItem& row) {
    return row.isDir || (row.leftItem && row.leftItem->IsDir) || (row.rightItem && row.rightItem->IsDir);
}

// A listing error outranks the comparison type. An error flag replaces the copy arrows but not the
// equal and not-equal marks; a type of none leaves the middle empty.
std::optional<CompareImage> centerImage(const CompareItem& row) {
    if (row.listingError)
        return CompareImage::error;
    switch (row.type) {
    case FileComparisonType::copyToRight: return row.isError ? CompareImage::error : CompareImage::arrowRightCopy;
    case FileComparisonType::copyToLeft: return row.isError ? CompareImage::error : CompareImage::arrowLeftCopy;
    case FileComparisonType::equal: return CompareImage::equal;
    case FileComparisonType::notEqual: return CompareImage::equalNot;
    case FileComparisonType::none: break;
    }
    return std::nullopt;
}

// The reference points into the static hash and may go stale at the next insert, so use it at
// once. The key packs kind and theme into one number: kind 2 in the dark theme gives 5, and a
// ratio of 1.25 gives 125.
const QPixmap& cachedImage(CompareImage kind, qreal dpr) {
    static QHash<QPair<int, int>, QPixmap> cache;
    // The colours follow the theme: one image per theme.
    const auto key = qMakePair(int(kind) * 2 + (AppTheme::current().dark ? 1 : 0), int(dpr * 100));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, compareImage(kind, 20, dpr));
    return *it;
}

QString modTimeText(const QString& modTime) {
    if (modTime.isEmpty())
        return {};
    const QDateTime time = QDateTime::fromString(modTime, Qt::ISODateWithMs);
    return listDateTimeText(time, QStringLiteral("MM/dd/yyyy HH:mm"));
}

// The three parts of one entry's details within its half of the row.
struct DetailRects {
    QRect name, size, date;
};

// Laid out from the right edge: date, then size, and the name gets the rest. For a half 400 wide
// at x = 0 the date covers 264 to 393, the size 179 to 263 and the name 6 to 172.
DetailRects detailRects(const QRect& half) {
    const QRect inner = half.adjusted(kPadding, 0, -kPadding, 0);
    DetailRects r;
    r.date = QRect(inner.right() - kDateColumn + 1, inner.top(), kDateColumn, inner.height());
    r.size = QRect(r.date.left() - kSizeColumn, inner.top(), kSizeColumn, inner.height());
    r.name = QRect(inner.left(), inner.top(), std::max(0, r.size.left() - inner.left() - kPadding), inner.height());
    return r;
}

// The odd pixel goes to the right half: a width of 1000 gives 487 for the left, 25 for the image
// box and 488 for the right, which starts at 512. Painting and tooltips both use this split.
std::pair<QRect, QRect> halves(const QRect& content) {
    const int half = (content.width() - kImageBox) / 2;
    return {QRect(content.left(), content.top(), half, content.height()),
            QRect(content.left() + half + kImageBox, content.top(), content.width() - half - kImageBox,
                  content.height())};
}

} // namespace

// --- model ---

CompareResultModel::CompareResultModel(QObject* parent) : QAbstractListModel(parent) {}

CompareResultModel::~CompareResultModel() { releaseRowsAside(std::move(m_rows)); }

void CompareResultModel::clear() {
    beginResetModel();
    releaseRowsAside(std::move(m_rows));
    endResetModel();
}

// The last position given to beginInsertRows is inclusive: five rows added to ten are announced as
// 10 to 14. An empty list has no such range, hence the early return.
void CompareResultModel::append(const QList<CompareItemPtr>& rows) {
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

void CompareResultModel::replaceRows(const QList<CompareItemPtr>& rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Returns where each old position went, or -1 for a removed row, so positions kept outside the
// model can follow. From A B C D E without B, C and E the result is 0, -1, -1, 1, -1. An outcome
// with nothing in it returns an empty list, not an identity map.
QList<int> CompareResultModel::applyDeleteOutcome(const DeleteOutcome& outcome) {
    if (outcome.changed.isEmpty() && outcome.removed.isEmpty())
        return {};
    // Rows are matched by pointer, so the outcome must carry the very objects the model holds, not
    // copies.
    QSet<const CompareItem*> removed;
    for (const CompareItemPtr& row : outcome.removed)
        removed.insert(row.get());
    QSet<const CompareItem*> changed;
    for (const CompareItemPtr& row : outcome.changed)
        changed.insert(row.get());
    QList<int> moved(m_rows.size(), -1);
    int next = 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (!removed.contains(m_rows.at(i).get()))
            moved[i] = next++;
    // Removed rows leave in ranges, the last range first so earlier positions hold.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (moved[end] >= 0) {
            --end;
            continue;
        }
        // Widens the gap upwards over neighbouring removed rows, so that one signal covers a run.
        // In the example E leaves first as 4 to 4, then B and C as 1 to 2.
        int start = end;
        while (start > 0 && moved[start - 1] < 0)
            --start;
        beginRemoveRows({}, start, end);
        m_rows.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }
    // Runs after the removal, so the positions are the new ones. One signal spans the first to the
    // last changed row and may include unchanged rows between them, which in this view costs just
    // a repaint.
    int first = -1, last = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (changed.contains(m_rows.at(i).get())) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last));
    return moved;
}

int CompareResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CompareResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CompareItem& row = *m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString left = row.leftItem ? row.leftItem->Name : QString();
        const QString right = row.rightItem ? row.rightItem->Name : QString();
        return left.isEmpty() ? right : right.isEmpty() || right == left ? left : left + QStringLiteral(" | ") + right;
    }
    if (role == Qt::ToolTipRole && row.listingError)
        return *row.listingError;
    return {};
}

// --- delegate ---

CompareRowDelegate::CompareRowDelegate(const CompareSelection* selection, QObject* parent)
    : QStyledItemDelegate(parent), m_selection(selection) {}

QSize CompareRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(200, kCompareRowPitch);
}

void CompareRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CompareResultModel*>(index.model());
    if (!model || index.row() >= model->visibleItems().size())
        return;
    const CompareItem& row = *model->visibleItems().at(index.row());
    const AppTheme& theme = AppTheme::current();
    const bool folderRow = isFolderItem(row);
    const QRect rect = option.rect;
    // The row's last pixel line is the divider, so the content is one pixel shorter than the
    // pitch; textAt() repeats this to hit what was painted.
    const QRect content(rect.left(), rect.top(), rect.width(), kCompareRowPitch - 1);
    painter->save();
    QColor background;
    if (m_selection && m_selection->contains(index.row()))
        background = AppTheme::withAlpha(QColor(0x21, 0x96, 0xF3), 51);
    else if (folderRow)
        background = theme.surface;
    else
        background = AppTheme::withAlpha(theme.brightSurface, 200);
    painter->fillRect(content, background);
    painter->fillRect(QRect(rect.left(), content.bottom() + 1, rect.width(), 1), theme.divider);

    const auto [leftHalf, rightHalf] = halves(content);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto detail = [&](const CompactFileItemPtr& e, const QRect& half) {
        if (!e)
            return;
        const QFontMetrics fm(option.font);
        if (e->IsDir || folderRow) {
            const QRect inner = half.adjusted(kPadding, 0, -kPadding, 0);
            static QHash<QRgb, QPixmap> icons;
            const QColor iconColour = theme.dark ? QColor(0xFF, 0xCA, 0x28) : QColor(0xF9, 0xA8, 0x25);
            auto it = icons.find(iconColour.rgba());
            if (it == icons.end())
                it = icons.insert(iconColour.rgba(), components::materialPixmap(QStringLiteral("folder"), iconColour,
                                                                                 kFolderIcon, dpr));
            painter->drawPixmap(QPoint(inner.left(), inner.top() + (inner.height() - kFolderIcon) / 2), *it);
            const QRect text = inner.adjusted(kFolderIcon + 6, 0, 0, 0);
            painter->setPen(AppTheme::withAlpha(theme.text, 200));
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(e->Name, Qt::ElideRight, text.width()));
            return;
        }
        const DetailRects r = detailRects(half);
        painter->setPen(theme.text);
        painter->drawText(r.name, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(e->Name, Qt::ElideRight, r.name.width()));
        painter->drawText(r.size, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(readableFileSize(double(e->Size)), Qt::ElideRight, r.size.width()));
        painter->drawText(r.date, Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(modTimeText(e->ModTime), Qt::ElideRight, r.date.width()));
    };
    painter->setFont(option.font);
    detail(row.leftItem, leftHalf);
    detail(row.rightItem, rightHalf);
    if (const auto image = centerImage(row)) {
        // The box is the gap between the halves. Its centre is at offset 12, so the 20 pixel image
        // starts at 3 and ends at 22, inside the box of 25.
        const QRect box(leftHalf.right() + 1, content.top(), kImageBox, kImageBox);
        painter->drawPixmap(box.center() - QPoint(9, 9), cachedImage(*image, dpr));
    }
    painter->restore();
}

// Gives the tooltip from the same rectangles that paint() uses. The middle gap answers with the
// listing error if there is one; a half without an entry gives nothing, and within a file's half
// any spot outside size and date counts as the name.
QString CompareRowDelegate::textAt(const CompareItem& row, const QRect& rowRect, const QPoint& pos) {
    const QRect content(rowRect.left(), rowRect.top(), rowRect.width(), kCompareRowPitch - 1);
    const auto [leftHalf, rightHalf] = halves(content);
    if (!leftHalf.contains(pos) && !rightHalf.contains(pos))
        return row.listingError ? *row.listingError : QString();
    const CompactFileItemPtr& e = leftHalf.contains(pos) ? row.leftItem : row.rightItem;
    if (!e)
        return {};
    if (e->IsDir || isFolderItem(row))
        return e->Name;
    const DetailRects r = detailRects(leftHalf.contains(pos) ? leftHalf : rightHalf);
    if (r.size.contains(pos))
        return readableFileSize(double(e->Size));
    if (r.date.contains(pos))
        return modTimeText(e->ModTime);
    return e->Name;
}

// --- view ---

void paintDragSelection(QPainter& painter, const QPoint& start, const QPoint& end) {
    const QColor primary = AppTheme::current().primary;
    const QRect box = QRect(start, end).normalized();
    painter.save();
    painter.fillRect(box, AppTheme::withAlpha(primary, 50));
    painter.setPen(QPen(primary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.restore();
}

// The delegate gets the address of m_selection, so it paints the current state without being told
// of changes, but the view has to repaint after changing it.
CompareResultView::CompareResultView(CompareResultModel* model, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model), m_delegate(new CompareRowDelegate(&m_selection, this)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    static const bool accessible = [] {
        QAccessible::installFactory(compareaccess::factory);
        return true;
    }();
    Q_UNUSED(accessible);
    setAccessibleName(AppLocalizations::current().compareResults());
    // Moves arrive whether or not a button is reported held; a drag needs a press first.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(kCompareRowPitch);
    // For changes that may move or remove rows. The scroll range comes first, because painting
    // reads the bar's value; the current row is pulled back to the last one, or to -1 in an empty
    // list.
    const auto changed = [this] {
        updateScrollRange();
        if (m_current >= m_model->rowCount())
            m_current = m_model->rowCount() - 1;
        viewport()->update();
        notifyAccessibility(true);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        updateScrollRange();
        // Rows that arrive below the ones in view change none of the list's
        // pixels: only the rows from the first inserted one down are repainted,
        // and nothing while a comparison appends far below the screen.
        const qint64 top = qint64(first) * kCompareRowPitch - scrollOffset();
        // A negative top means the insertion starts above the visible part, which moves what is on
        // screen, so the update starts at 0 and covers the whole viewport.
        if (top < viewport()->height()) {
            const int y = int(std::max<qint64>(0, top));
            viewport()->update(QRect(0, y, viewport()->width(), viewport()->height() - y));
        }
        notifyAccessibility(true);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    updateScrollRange();
}

// Has to run whenever the row count or the viewport's height changes. The product is taken in 64
// bits and limited to what the scroll bar's int can hold; content shorter than the viewport gives
// a range of 0 to 0.
void CompareResultView::updateScrollRange() {
    const qint64 content = qint64(m_model->rowCount()) * kCompareRowPitch;
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(height);
    bar->setRange(0, int(std::clamp<qint64>(content - height, 0, std::numeric_limits<int>::max())));
}

QModelIndex CompareResultView::indexAt(const QPoint& pos) const {
    // Integer division rounds towards zero, so without this a position just above the top row
    // would count as row 0.
    if (pos.y() < 0)
        return {};
    const qint64 row = (qint64(pos.y()) + scrollOffset()) / kCompareRowPitch;
    return row < m_model->rowCount() ? m_model->index(int(row)) : QModelIndex();
}

// In viewport coordinates, and not clipped: a row scrolled away gets a rectangle outside the
// viewport, by which the accessible cells tell that they are off screen.
QRect CompareResultView::visualRect(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return QRect(0, index.row() * kCompareRowPitch - scrollOffset(), viewport()->width(), kCompareRowPitch);
}

// Scrolls no further than needed: a row above the view goes to its top edge, one below to its
// bottom edge, and a row fully in view stays put.
void CompareResultView::scrollTo(const QModelIndex& index) {
    if (!index.isValid())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = index.row() * kCompareRowPitch;
    if (top < bar->value())
        bar->setValue(top);
    else if (top + kCompareRowPitch > bar->value() + viewport()->height())
        bar->setValue(top + kCompareRowPitch - viewport()->height());
}

void CompareResultView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRange();
}

int CompareResultView::scrollOffset() const { return verticalScrollBar()->value(); }

// Also reached from an accessible cell's press action, where there is no mouse event, so the
// modifiers come from the key providers and from Qt's live state.
void CompareResultView::handleItemTap(int position) {
    if (m_tapGate && !m_tapGate())
        return;
    const bool ctrl = ctrlKeyDownProvider().state() || cmdKeyDownProvider().state() ||
                      QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    const bool shift = shiftKeyDownProvider().state() ||
                       QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    m_selection.tap(position, ctrl, shift);
    m_current = position;
    // Ends any Shift range from the keyboard, so the next one starts at the selection's anchor.
    m_rangeStart = -1;
    viewport()->update();
    emit selectionChanged();
    notifyAccessibility(false);
}

// Falls back to the selection's anchor while no valid row has been set, and gives -1 if that is
// missing or beyond the list.
int CompareResultView::currentRow() const {
    if (m_current >= 0 && m_current < m_model->rowCount())
        return m_current;
    const std::optional<int> anchor = m_selection.lastSelectedIndex();
    return anchor && *anchor < m_model->rowCount() ? *anchor : -1;
}

void CompareResultView::toggleRow(int position) {
    if (position < 0 || position >= m_model->rowCount() || (m_tapGate && !m_tapGate()))
        return;
    m_selection.tap(position, true, false);
    m_current = position;
    m_rangeStart = -1;
    viewport()->update();
    emit selectionChanged();
    notifyAccessibility(false);
    // Heard: the row's first cell (the one a reader is on) now says whether it is chosen.
    QAccessibleEvent told(this, QAccessible::DescriptionChanged);
    told.setChild(position * compareaccess::kColumns);
    components::sendAccessibleEvent(&told);
}

void CompareResultView::setCurrentRow(int position) {
    m_current = position;
    scrollTo(m_model->index(position));
    viewport()->update();
    notifyAccessibility(false);
}

// A model change sends just the reset, which makes the accessible table drop its cells; other
// calls report the selection and then the keyboard's row.
void CompareResultView::notifyAccessibility(bool modelChanged) {
    if (!QAccessible::isActive())
        return;
    if (modelChanged) {
        QAccessibleTableModelChangeEvent e(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&e);
        return;
    }
    QAccessibleEvent selection(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&selection);
    const int row = currentRow();
    // Without the focus check, a change made while another widget is in use would pull a screen
    // reader over to the list.
    if (row >= 0 && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(row * compareaccess::kColumns);
        QAccessible::updateAccessibility(&focus);
    }
}

void CompareResultView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void CompareResultView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

// For calls from code rather than from a click: the tap gate is not asked.
void CompareResultView::selectAndScrollTo(int position) {
    if (position < 0 || position >= m_model->rowCount())
        return;
    m_selection.selectOne(position);
    m_current = position;
    m_rangeStart = -1;
    viewport()->update();
    emit selectionChanged();
    notifyAccessibility(false);
    scrollToIndex(position);
}

void CompareResultView::scrollToIndex(int position) {
    QScrollBar* bar = verticalScrollBar();
    const int target = centredScrollOffset(position, viewport()->height(), bar->maximum());
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CompareResultView::startDrag(const QPoint& pos) {
    m_dragging = true;
    m_dragStart = pos;
    m_dragEnd = pos;
    m_selection.empty(); // the anchor stays
    viewport()->update();
    emit selectionChanged();
}

// Just the vertical extent and the scroll offset are passed on, so a row counts however narrow the
// box is.
void CompareResultView::updateDrag(const QPoint& pos) {
    m_dragEnd = pos;
    if (m_dragStart)
        m_selection.setFromDragBox(m_dragStart->y(), m_dragEnd->y(), scrollOffset(), m_model->rowCount());
    viewport()->update();
    emit selectionChanged();
}

void CompareResultView::endDrag() {
    m_dragging = false;
    viewport()->update();
}

void CompareResultView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressPos = e->position().toPoint();
    e->accept();
}

// Mouse tracking also delivers moves without a button, which m_pressPos filters out. The threshold
// keeps a shaky click from becoming a drag; once it is crossed, the same event already extends the
// box.
void CompareResultView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressPos)
        return;
    const QPoint pos = e->position().toPoint();
    if (!m_dragging && (pos - *m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        startDrag(*m_pressPos);
    if (m_dragging)
        updateDrag(pos);
    e->accept();
}

// A drag ends without a tap, which would replace the box's selection. Otherwise the row under the
// release point is tapped, and a release below the last row changes nothing.
void CompareResultView::mouseReleaseEvent(QMouseEvent* e) {
    if (m_dragging) {
        endDrag();
    } else if (m_pressPos) {
        const QModelIndex index = indexAt(e->position().toPoint());
        if (index.isValid())
            handleItemTap(index.row());
    }
    m_pressPos.reset();
    e->accept();
}

// Qt sends this instead of the second press; passing it on sets m_pressPos, without which the
// following release would not tap.
void CompareResultView::mouseDoubleClickEvent(QMouseEvent* e) {
    // A second click in quick succession is a click like the first.
    mousePressEvent(e);
}

// Touchpads may give exact pixels; otherwise the angle is used as pixels, 120 for a usual wheel
// notch. A running animation is stopped so it cannot overwrite the new value, and a positive delta
// means up, hence the minus.
void CompareResultView::wheelEvent(QWheelEvent* e) {
    const int delta = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y();
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::clamp(bar->value() - delta, bar->minimum(), bar->maximum()));
    e->accept();
}

// Paints just the rows that meet the exposed rectangle, so a small update stays cheap in a long
// list. In an empty list last is -1 and the loop does not run; the ring is skipped too, as the
// current row is -1 there.
void CompareResultView::paintEvent(QPaintEvent* e) {
    QPainter painter(viewport());
    const int offset = scrollOffset();
    const int count = m_model->rowCount();
    const int first = std::max(0, (e->rect().top() + offset) / kCompareRowPitch);
    const int last = std::min(count - 1, (e->rect().bottom() + offset) / kCompareRowPitch);
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.font = font();
    for (int row = first; row <= last; ++row) {
        option.rect = QRect(0, row * kCompareRowPitch - offset, viewport()->width(), kCompareRowPitch);
        m_delegate->paint(&painter, option, m_model->index(row));
    }
    if (m_dragging && m_dragStart && m_dragEnd)
        paintDragSelection(painter, *m_dragStart, *m_dragEnd);
    // The keyboard's row, while the list has the focus.
    const int current = currentRow();
    if (hasFocus() && current >= first && current <= last)
        components::paintFocusRing(painter, QRectF(0, current * kCompareRowPitch - offset, viewport()->width(),
                                                   kCompareRowPitch - 1),
                                   3, components::focusRingColor());
}

bool CompareResultView::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() && index.row() < m_model->visibleItems().size()
                                 ? CompareRowDelegate::textAt(*m_model->visibleItems().at(index.row()),
                                                              visualRect(index), help->pos())
                                 : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void CompareResultView::keyPressEvent(QKeyEvent* e) {
    const int count = m_model->rowCount();
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // Also protects the clamp below, whose upper bound of count - 1 must not fall under 0.
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // One row less than fits, so a row stays in sight as a reference after paging; at least 1, so
    // the keys still move in a tiny window.
    const int page = std::max(1, viewport()->height() / kCompareRowPitch - 1);
    const int cur = currentRow();
    int to = -1;
    switch (e->key()) {
    case Qt::Key_Down: to = cur < 0 ? 0 : cur + 1; break;
    case Qt::Key_Up: to = cur < 0 ? count - 1 : cur - 1; break;
    case Qt::Key_PageDown: to = cur < 0 ? 0 : cur + page; break;
    case Qt::Key_PageUp: to = cur < 0 ? 0 : cur - page; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = count - 1; break;
    case Qt::Key_Space:
        // Space flips the selection of the keyboard's row (as Ctrl+click does).
        if (cur >= 0 && !(mods & Qt::ShiftModifier))
            toggleRow(cur);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Taken by the list: it must not reach the window's default button
        // (comparing again would drop the rows and the selection).
        return;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier) {
            if (m_tapGate && !m_tapGate())
                return;
            // Everything is selected as a range: row 0 becomes the start and a Shift tap on the
            // last row extends to it.
            m_selection.selectOne(0);
            m_selection.tap(count - 1, false, true);
            m_current = count - 1;
            viewport()->update();
            emit selectionChanged();
            notifyAccessibility(false);
            return;
        }
        QAbstractScrollArea::keyPressEvent(e);
        return;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    to = std::clamp(to, 0, count - 1);
    if (m_tapGate && !m_tapGate())
        return;
    if (mods == Qt::ControlModifier) {
        // Ctrl moves the keyboard's row and leaves the selection as it is.
        setCurrentRow(to);
        return;
    }
    if (mods == Qt::ShiftModifier && (m_rangeStart >= 0 || m_selection.lastSelectedIndex())) {
        // The range from where Shift started to the new row.
        if (m_rangeStart < 0 || m_rangeStart >= count)
            m_rangeStart = *m_selection.lastSelectedIndex();
        // Rebuilt from the fixed start each time, so the range can also shrink: from 5, Down twice
        // gives 5 to 7, and Up then gives 5 to 6.
        m_selection.selectOne(m_rangeStart);
        m_selection.tap(to, false, true);
    } else {
        m_selection.selectOne(to);
        m_rangeStart = -1;
    }
    // m_current still holds the previous row when a directly connected slot runs; setCurrentRow()
    // then moves it, scrolls, repaints and tells assistive technology.
    emit selectionChanged();
    setCurrentRow(to);
}
