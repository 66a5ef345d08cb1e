#include "view/components/eliding_combo_box.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QStylePainter>

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    // The styled delegate cuts entries with the view's elide mode (at the end).
    setItemDelegate(new QStyledItemDelegate(this));
    view()->setTextElideMode(Qt::ElideRight);
    connect(this, &QComboBox::currentIndexChanged, this, &ElidingComboBox::followCurrent);
    auto* m = model();
    connect(m, &QAbstractItemModel::dataChanged, this, &ElidingComboBox::followCurrent);
    connect(m, &QAbstractItemModel::rowsInserted, this, &ElidingComboBox::followCurrent);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &ElidingComboBox::followCurrent);
    connect(m, &QAbstractItemModel::modelReset, this, &ElidingComboBox::followCurrent);
}

int ElidingComboBox::textRoom() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // Before the text go the icon and a gap (4 pixels in the plain styles, 6 under
    // a style sheet); the plain styles also keep a pixel on either side of it.
    const int icon = opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 6;
    return qMax(0, field.width() - icon - 2);
}

QString ElidingComboBox::shownText() const {
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textRoom());
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (!isEditable())
        opt.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    // An entry chosen with the box's signals blocked reaches the tooltip here.
    followCurrent();
}

void ElidingComboBox::showPopup() {
    QComboBox::showPopup();
    // Qt widens the list to its longest entry, up to the screen's width: a long
    // name would spread it across the window. As wide as the box, as the user
    // expects, with the entries cut.
    if (QWidget* popup = view()->window(); popup && popup != window() && popup->width() > width())
        popup->resize(width(), popup->height());
}

void ElidingComboBox::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    followCurrent();
}

void ElidingComboBox::followCurrent() {
    // The whole entry in the tooltip when it does not fit; an entry with a tooltip
    // of its own (why it is marked) says that too.
    const QString whole = currentText();
    const QString own = currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString() : QString();
    QString tip;
    if (!whole.isEmpty() && shownText() != whole)
        tip = whole;
    if (!own.isEmpty() && own != whole)
        tip = tip.isEmpty() ? own : tip + QLatin1Char('\n') + own;
    if (tip != toolTip())
        setToolTip(tip);
}
