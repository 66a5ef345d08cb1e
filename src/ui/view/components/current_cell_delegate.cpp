/*
 * Paints each cell through the base class with the focus flag removed from a copy of the option,
 * then draws the focus ring on top of the finished cell.
 */
#include "view/components/current_cell_delegate.h"

#include "view/components/component_util.h"

#include <QPainter>
#include <QStyle>

void CurrentCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    const bool focused = opt.state & QStyle::State_HasFocus;
    opt.state &= ~QStyle::State_HasFocus;
    CachedTextDelegate::paint(painter, opt, index);
    if (focused)
        components::paintFocusRing(*painter, QRectF(option.rect), 2, components::focusRingColor());
}

void CurrentCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base fills the option first, so the elide mode chosen here is not overwritten.
    CachedTextDelegate::initStyleOption(option, index);
    if (m_middleElided.contains(index.column()))
        option->textElideMode = Qt::ElideMiddle;
}
