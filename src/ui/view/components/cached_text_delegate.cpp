#include "view/components/cached_text_delegate.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// The cells whose text is drawn here: one plain line that the style would
// lay out and elide itself. The rest (wrapped or multi-line text, a focused
// or edited cell, a check box) the style draws as it always does.
bool drawsText(const QStyleOptionViewItem& opt) {
    if (opt.text.isEmpty() || (opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator)))
        return false;
    if (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        return false;
    for (const QChar c : opt.text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\x9c')
            return false;
    return true;
}

// One line of `width` pixels, as the style lays out an item's text.
void layOutLine(QTextLayout& layout, int width) {
    layout.setCacheEnabled(true);  // keeps the glyphs, so drawing it again shapes nothing
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

} // namespace

CachedTextDelegate::CachedTextDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    if (parent && parent->isWidgetType())
        parent->installEventFilter(this);
}

CachedTextDelegate::~CachedTextDelegate() = default;

bool CachedTextDelegate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        m_cache.clear();
        break;
    default:
        break;
    }
    // The view is watched for its look only. The base class takes whatever it
    // filters for an open editor and swallows Tab, Shift+Tab, Escape and
    // Return: on the view itself that would keep the keyboard in it.
    if (watched == parent())
        return false;
    return QStyledItemDelegate::eventFilter(watched, event);
}

const CachedTextDelegate::Laid* CachedTextDelegate::laidOut(const QStyleOptionViewItem& opt, const QStyle* style) const {
    Key key{opt.text,
            opt.font,
            opt.rect.size(),
            opt.features & QStyleOptionViewItem::HasDecoration ? opt.decorationSize : QSize(),
            int(opt.displayAlignment),
            int(opt.decorationAlignment),
            int(opt.decorationPosition),
            int(opt.textElideMode),
            int(opt.direction),
            int(opt.features),
            int(opt.state),
            opt.showDecorationSelected};
    if (const Laid* known = m_cache.object(key))
        return known;
    auto laid = std::make_unique<Laid>();
    // The style's rectangle for the text (it lays the text out to find its size).
    laid->textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).translated(-opt.rect.topLeft());
    // The text's room within it, as the style reckons it: a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect room = QRect(QPoint(0, 0), laid->textRect.size()).adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0)
        return nullptr;
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(opt.direction);
    option.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));

    laid->layout = std::make_unique<QTextLayout>(opt.text, opt.font);
    laid->layout->setTextOption(option);
    layOutLine(*laid->layout, room.width());
    ++m_layoutsMade;
    if (laid->layout->lineCount() != 1)
        return nullptr;
    // Placed vertically by the whole text's height; the line's own alignment places it across.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                             laid->layout->boundingRect().size().toSize(), room);
    laid->at = QPointF(laid->textRect.topLeft()) + QPointF(room.x(), placed.top());
    laid->shown = opt.text;
    if (laid->layout->lineAt(0).naturalTextWidth() > room.width()) {
        // Too long: the elided text, laid out anew.
        laid->shown = QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, room.width());
        laid->layout = std::make_unique<QTextLayout>(laid->shown, opt.font);
        laid->layout->setTextOption(option);
        layOutLine(*laid->layout, room.width());
        ++m_layoutsMade;
    }
    // Drawn as glyphs: the layout would look up its formats and selections
    // at every paint. Its box within the cell needs no clip.
    laid->runs = laid->layout->glyphRuns();
    const QRectF box = laid->layout->boundingRect().translated(laid->at);
    QRectF glyphs;
    for (const QGlyphRun& run : std::as_const(laid->runs))
        glyphs |= run.boundingRect();
    laid->withinCell = QRectF(QPointF(0, 0), QSizeF(opt.rect.size())).contains(box.united(glyphs.translated(laid->at)));
    const Laid* out = laid.get();
    m_cache.insert(std::move(key), laid.release());
    return out;
}

void CachedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const Laid* laid = drawsText(opt) ? laidOut(opt, style) : nullptr;
    if (!laid) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The colour the style writes an item's text in.
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QColor pen = opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    if (opt.features & QStyleOptionViewItem::HasDecoration) {
        // The style draws the rest (background, icon) as it would with the
        // text; without one it has no text to measure.
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    } else {
        // Nothing but the text on the item's panel: the panel is all the style draws.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    }
    const QPointF origin = QPointF(opt.rect.topLeft()) + laid->at;
    if (laid->withinCell) {
        const QPen before = painter->pen();
        painter->setPen(pen);
        for (const QGlyphRun& run : laid->runs)
            painter->drawGlyphRun(origin, run);
        painter->setPen(before);
        return;
    }
    painter->save();
    painter->setClipRect(opt.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter->setPen(pen);
    for (const QGlyphRun& run : laid->runs)
        painter->drawGlyphRun(origin, run);
    painter->restore();
}

QString CachedTextDelegate::shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!drawsText(opt))
        return {};
    const QWidget* widget = opt.widget;
    const Laid* laid = laidOut(opt, widget ? widget->style() : QApplication::style());
    return laid ? laid->shown : QString();
}
