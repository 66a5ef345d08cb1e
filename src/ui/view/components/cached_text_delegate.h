#pragma once
// An item delegate that draws a cell as QStyledItemDelegate does (the style
// draws its background, icon and focus, in the palette and style sheet in
// force) but keeps the laid-out text of the cells it drew: laying out and
// eliding a text is most of a cell's drawing, and a table that is repainted
// whole (a row put first moves every row below it) then lays out only the
// texts it has not drawn before in that font and size.

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <memory>

class CachedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Given its view as `parent`, it forgets what it laid out when the view's
    // style, font or direction changes.
    explicit CachedTextDelegate(QObject* parent = nullptr);
    ~CachedTextDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text the cell at `index` shows when drawn in `option` (the view's
    // option for that cell): its display text, elided as drawn. Empty for a
    // cell this delegate leaves wholly to the style.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // How many texts were laid out so far (the cells not found in the cache).
    qint64 layoutsMade() const { return m_layoutsMade; }

    // Laid-out texts kept: some screens of a wide table.
    static constexpr int kKept = 3000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a cell's text and its place depend on, apart from where the cell is.
    struct Key {
        QString text;
        QFont font;
        QSize cell, decoration;
        int alignment = 0, decorationAlignment = 0, decorationPosition = 0, elide = 0, direction = 0, features = 0,
            state = 0;
        bool decorationSelected = false;
        friend bool operator==(const Key& a, const Key& b) {
            return a.cell == b.cell && a.decoration == b.decoration && a.alignment == b.alignment &&
                   a.decorationAlignment == b.decorationAlignment && a.decorationPosition == b.decorationPosition &&
                   a.elide == b.elide && a.direction == b.direction && a.features == b.features && a.state == b.state &&
                   a.decorationSelected == b.decorationSelected && a.text == b.text && a.font == b.font;
        }
        friend size_t qHash(const Key& k, size_t seed = 0) {
            return qHashMulti(seed, k.text, k.cell.width(), k.cell.height(), k.alignment, k.features, k.state);
        }
    };
    struct Laid {
        std::unique_ptr<QTextLayout> layout;  // its glyphs kept, ready to draw
        QList<QGlyphRun> runs;                // the layout's glyphs, placed from where it is drawn
        QRect textRect;                       // the style's rectangle for the text, from the cell's top left
        QPointF at;                           // where the layout is drawn, from the cell's top left
        bool withinCell = false;              // its glyphs' box lies within the cell: nothing to clip
        QString shown;
    };

    // The laid-out text of a cell whose text is drawn here, or null.
    const Laid* laidOut(const QStyleOptionViewItem& opt, const QStyle* style) const;

    mutable QCache<Key, Laid> m_cache{kKept};
    mutable qint64 m_layoutsMade = 0;
};
