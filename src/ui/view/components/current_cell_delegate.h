#pragma once
// Cells as CachedTextDelegate draws them, the keyboard's current cell marked
// by the program's focus outline instead of the style's own mark: the style
// fills that cell with a lighter tint, under which the cell's text no longer
// reads well on the dark surfaces, and its mark is faint on the light ones.
// The text of the current cell stays on the cell's own background.

#include "view/components/cached_text_delegate.h"

#include <QList>

class CurrentCellDelegate : public CachedTextDelegate {
    Q_OBJECT
public:
    using CachedTextDelegate::CachedTextDelegate;

    // The columns whose texts are places (paths): cut in the middle, so that
    // their beginning and their last name both show.
    void setMiddleElidedColumns(QList<int> columns) { m_middleElided = std::move(columns); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QList<int> m_middleElided;
};
