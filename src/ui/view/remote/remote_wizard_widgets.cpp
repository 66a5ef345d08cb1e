/*
 * Draws the wizard's pieces and turns clicks and keys on them into signals or callbacks. The step
 * row computes its geometry in stepRect and circleRect, and painting and hit testing both go
 * through these, so a tap lands on what is drawn. For providers the model holds rows, selection
 * and an icon cache, and the delegate reads them through roles and paints them. The busy layer
 * follows its parent's size through an event filter and stops input from travelling on to that
 * parent. The option sheet sizes its panel from the same row heights its delegate reports and
 * hands the chosen title to DialogHost. Painted parts read the theme at each paint, while
 * LabeledField sets colours on its labels and must repeat that when the theme changes.
 */
#include "view/remote/remote_wizard_widgets.h"

#include "view/components/field_note.h"

#include "l10n/app_localizations.h"
#include "model/remote_item.h"
#include "theme/app_theme.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/remote/remote_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// Steps not yet reached: a dimmed mark that still stands out 3:1, and a title
// in the text colour (in regular weight, the reached ones in bold).
QColor muted() {
    // Read from the current theme on each call, not stored, so that a repaint after a theme change
    // gets the new colour.
    return AppTheme::withOpacity(AppTheme::current().onSurface, 0.6);
}
QColor mutedText() {
    return AppTheme::current().onSurface;
}

// The size is in pixels, not points, because the callers lay text out in fixed pixel boxes, such
// as the 60 pixel provider rows.
QFont wizardFontPx(int px, QFont::Weight weight = QFont::Normal) {
    QFont f = AppTheme::current().font();
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}
} // namespace

// --- WizardStepIndicator ----------------------------------------------------------------

WizardStepIndicator::WizardStepIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stepIndicator"));
    setCursor(Qt::PointingHandCursor);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, which
    // repaints the whole row in the new theme's colours.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void WizardStepIndicator::setTitles(const QStringList& titles) {
    m_titles = titles;
    update();
}

// Steps count from 1, while the list starts at 0 with step 1. The list may be shorter than the
// titles: isComplete reads a missing entry as false.
void WizardStepIndicator::setState(int current, const QList<bool>& complete) {
    m_current = current;
    m_complete = complete;
    update();
}

QSize WizardStepIndicator::sizeHint() const {
    // Independent of the titles, so setTitles only has to repaint and needs no new layout.
    return {560, 44};
}

QRect WizardStepIndicator::stepRect(int step) const {
    // At least 1, so that a row without titles does not divide by zero.
    const int n = qMax(1, int(m_titles.size()));
    // Whole pixels per step: with 5 titles a width of 563 gives 112 each, and the last 3 pixels on
    // the right belong to no step.
    const int w = width() / n;
    return QRect((step - 1) * w, 0, w, height());
}

// Centres the circle and its title as one group within the step's area and returns only the
// circle. With 4 steps on 560 pixels an area is 140 wide; a 60 pixel title makes a group of 26 + 8
// + 60 = 94, so the circle's area starts (140 - 94) / 2 = 23 pixels in.
QRectF WizardStepIndicator::circleRect(int step) const {
    const int d = 26;
    const QRect area = stepRect(step);
    // Must give the same weight as the title font in paintEvent: bold letters are wider, so a
    // different choice here would put the group off centre.
    const bool bold = step == m_current || isComplete(step);
    const QFont titleFont = wizardFontPx(13, bold ? QFont::Bold : QFont::Normal);
    const int textW = QFontMetrics(titleFont).horizontalAdvance(m_titles.value(step - 1));
    // A long title is limited to the area less 4 pixels; paintEvent then shortens it with an
    // ellipsis.
    const int total = qMin(area.width() - 4, d + 8 + textW);
    const int x0 = area.left() + (area.width() - total) / 2;
    // Half a pixel in and one pixel smaller than 26, which leaves room for half of the 1.5 pixel
    // outline on each side.
    return QRectF(x0 + 0.5, area.center().y() - d / 2.0 + 0.5, d - 1, d - 1);
}

// Reports on release, and only where the pointer is then: a press dragged off the row matches no
// area and reports nothing. A step not yet reached is reported too, so the receiver decides
// whether to go there.
void WizardStepIndicator::mouseReleaseEvent(QMouseEvent* e) {
    for (int s = 1; s <= m_titles.size(); ++s)
        if (stepRect(s).contains(e->position().toPoint())) emit stepTapped(s);
}

void WizardStepIndicator::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 1; s <= m_titles.size(); ++s) {
        const QRect area = stepRect(s);
        const bool current = s == m_current;
        // The current step counts as not complete here, so it shows its number even when its entry
        // in the list is true.
        const bool complete = !current && isComplete(s);
        const QFont titleFont = wizardFontPx(13, current || complete ? QFont::Bold : QFont::Normal);
        const QRectF circle = circleRect(s);
        // Three looks: the current step is filled with the secondary colour, a complete one keeps
        // that outline around an onPrimary fill for the check mark, and a later one is dimmed in
        // both.
        QColor border = t.secondary, fill = t.secondary;
        if (complete)
            fill = t.onPrimary;
        else if (!current)
            border = fill = muted();
        p.setPen(QPen(border, 1.5));
        p.setBrush(fill);
        p.drawEllipse(circle);
        if (complete) {
            p.drawPixmap(
                QPointF(circle.center().x() - 9, circle.center().y() - 9),
                components::materialPixmap(QStringLiteral("check"), t.primary, 18, devicePixelRatioF()));
        } else {
            // The current step's digit stands on the secondary fill, the others' on the dimmed one.
            p.setPen(current ? t.onSecondary : t.onPrimary);
            p.setFont(wizardFontPx(13, QFont::Bold));
            p.drawText(circle, Qt::AlignCenter, QString::number(s));
        }
        // Set again because the digit was drawn in its own bold font; without this a later step's
        // title would come out bold and wider than circleRect measured.
        p.setFont(titleFont);
        p.setPen(current || complete ? t.onSurface : mutedText());
        // Runs from 8 pixels after the circle to the end of the step's area, so a title never
        // reaches into the next step.
        const QRect textRect(int(circle.right()) + 8, area.top(), area.right() - int(circle.right()) - 8,
                             area.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(titleFont).elidedText(m_titles[s - 1], Qt::ElideRight, textRect.width()));
    }
}

// --- ProviderListModel ------------------------------------------------------------

void ProviderListModel::setRows(QList<ProviderItem> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // A row number means nothing in the new list, so the selection is dropped; the caller selects
    // again if the provider is still shown. The icon cache stays, since it is keyed by path and
    // not by row.
    m_selected = -1;
    endResetModel();
}

// Takes -1 to select nothing. The number is not checked against the rows; one outside them simply
// marks no row.
void ProviderListModel::setSelectedRow(int row) {
    const int old = m_selected;
    m_selected = row;
    // Both the row that loses the mark and the one that gains it must be redrawn. The check state
    // is announced along with the selected role because both are derived from m_selected.
    for (int r : {old, row})
        if (r >= 0 && r < m_rows.size()) emit dataChanged(index(r), index(r), {SelectedRole, Qt::CheckStateRole});
}

Qt::ItemFlags ProviderListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

int ProviderListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProviderListModel::data(const QModelIndex& index, int role) const {
    // An index kept from before setRows may point past a shorter list; it gets an empty answer.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const ProviderItem& p = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return p.name;
    case DescriptionRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return p.description;
    case SelectedRole:
        return index.row() == m_selected;
    case Qt::CheckStateRole:
        return index.row() == m_selected ? Qt::Checked : Qt::Unchecked;
    case IconRole: {
        // The backend's own icon, or the local-disk icon for a type without one.
        const QString path = RemoteItem(QStringLiteral("x"), p.name).getIconPath();
        auto it = m_icons.constFind(path);
        if (it == m_icons.constEnd()) {
            // Loaded on first use and then kept by path, so scrolling does not load images again
            // and providers with the same path share one pixmap.
            QPixmap pm = QPixmap::fromImage(remoteIconImageForPath(path, 32, 2.0));
            // Without the ratio Qt would take each image pixel for a logical one and draw the icon
            // at twice its size.
            pm.setDevicePixelRatio(2.0);
            // data() is const, yet it fills the cache; the cast allows that. The cache never
            // changes what a caller gets, only how fast.
            it = const_cast<ProviderListModel*>(this)->m_icons.insert(path, pm);
        }
        return *it;
    }
    default:
        return {};
    }
}

// --- ProviderRowDelegate ----------------------------------------------------------

QSize ProviderRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The list stretches each row to its width; a row asking for the width it
    // had before the vertical scroll bar came would be wider than the list.
    return {120, 60};
}

void ProviderRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const AppTheme& t = AppTheme::current();
    // The view uses one painter for its rows, so pen, brush and font are put back at the end;
    // every way out must pass the matching restore.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, AppTheme::withOpacity(t.onSurface, 0.06));
    // Radio mark.
    const bool selected = index.data(ProviderListModel::SelectedRole).toBool();
    // An 18 pixel square, centred on the row's height. The ring is drawn 1 pixel inside it, the
    // dot of a selected row 6 pixels inside, which leaves the dot 8 pixels wide.
    const QRectF radio(r.left() + 14, r.center().y() - 9, 18, 18);
    // The theme's primary colour reads on the list in both themes (its secondary
    // is a fill colour that a dark list swallows).
    p->setPen(QPen(selected ? t.primary : AppTheme::withOpacity(t.onSurface, 0.6), 2));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.primary);
        p->drawEllipse(radio.adjusted(5, 5, -5, -5));
    }
    // Icon.
    const QPixmap icon = index.data(ProviderListModel::IconRole).value<QPixmap>();
    // The offset of 16 is half the icon's 32 logical pixels, which centres it on the row. It ends
    // at 78 from the left, 14 before the text column at 92.
    p->drawPixmap(QPoint(r.left() + 46, r.center().y() - 16), icon);
    // Name and description.
    const int textX = r.left() + 92;
    // In a 60 pixel row this is 44 high, 8 from the top and bottom, and the name and the
    // description get 22 each. Changing sizeHint's height moves both lines.
    const QRect textRect(textX, r.top() + 8, r.right() - textX - 8, r.height() - 16);
    const QFont nameFont = wizardFontPx(14, QFont::Bold);
    const QFont descFont = wizardFontPx(12);
    p->setFont(nameFont);
    p->setPen(t.onSurface);
    p->drawText(QRect(textRect.left(), textRect.top(), textRect.width(), textRect.height() / 2),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    p->setFont(descFont);
    // Dimmed below the name where that still reads; the dark list is too dark for it.
    p->setPen(t.dark ? t.onSurface : AppTheme::withOpacity(t.onSurface, 0.7));
    p->drawText(QRect(textRect.left(), textRect.center().y(), textRect.width(), textRect.height() / 2),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(descFont).elidedText(index.data(ProviderListModel::DescriptionRole).toString(),
                                                  Qt::ElideRight, textRect.width()));
    // The row the keys are on: a ring in the focus colour, which stands out
    // from the list in both themes.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus())
        components::paintFocusRing(*p, QRectF(r).adjusted(2, 1, -2, -1), 6, components::focusRingColor());
    p->restore();
}

// --- BusyOverlay ------------------------------------------------------------------

namespace {
// A white cross on a grey circle.
class OverlayCancelButton : public QAbstractButton {
public:
    // Takes focus by Tab as well as by click, so that the overlay can be cancelled from the
    // keyboard.
    explicit OverlayCancelButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Darker while the pointer is over the button.
        p.setBrush(underMouse() ? QColor(0x75, 0x75, 0x75) : QColor(0x9E, 0x9E, 0x9E));
        p.drawEllipse(QRectF(rect()));
        // The 16 pixel cross stands 4 pixels in on each side of the 24 pixel button.
        p.drawPixmap(4, 4,
                     components::materialPixmap(QStringLiteral("close"), Qt::white, 16, devicePixelRatioF()));
    }
};
} // namespace

// Covers its parent from the start and follows it through the event filter.
BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busyOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // It holds the keys while the wizard waits: a reader hears what goes on.
    setAccessibleName(AppLocalizations::current().loading());
    // Spinner and cross are made before setGeometry, because a resize leads to place(), which uses
    // both.
    m_spinner = new BusyIndicator(this, 40);
    auto* cancel = new OverlayCancelButton(this);
    cancel->setObjectName(QStringLiteral("cancelLoadingButton"));
    cancel->setAccessibleName(AppLocalizations::current().cancel());
    connect(cancel, &QAbstractButton::clicked, this, &BusyOverlay::cancelled);
    m_cancel = cancel;
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    // A hidden widget gets its resize event only when it is shown, and without a parent no
    // geometry was set, so the children are placed here once.
    place();
}

bool BusyOverlay::event(QEvent* e) {
    // Keys and wheel turns stop here: nothing under the overlay reacts.
    if (e->type() == QEvent::Wheel || e->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride tells Qt not to match the key against shortcuts but to
        // deliver it as an ordinary key press, which then ends in keyPressEvent.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* e) {
    // The parent already has its new size when this event arrives, so its rect can be copied
    // directly.
    if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Only watches: the parent must still handle its own resize.
    return false;
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void BusyOverlay::resizeEvent(QResizeEvent*) {
    place();
}

// Centres the spinner and sets the cross by fixed offsets from the middle. In an 800 by 600 window
// the middle is (400, 300) and the cross's top left corner is at (430, 270).
void BusyOverlay::place() {
    m_spinner->move(width() / 2 - m_spinner->width() / 2, height() / 2 - m_spinner->height() / 2);
    m_cancel->move(width() / 2 + 30, height() / 2 - 30);
}

void BusyOverlay::mousePressEvent(QMouseEvent* e) {
    // An unaccepted press would go on to the parent widget below.
    e->accept();
}

// A key that the focused cross does not use itself is passed on to its parent, this overlay;
// Return, Enter and Space then count as pressing the cross. Other keys are accepted without
// effect, so that they do not travel further up.
void BusyOverlay::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
        m_cancel->hasFocus())
        emit cancelled();
    e->accept();
}

// --- OptionSheet ------------------------------------------------------------------

namespace {
class SheetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // 40 pixels for a title alone, 56 with a subtitle. OptionSheet::resizeEvent adds up the
        // same two numbers to size the panel, so they must change together.
        return {option.rect.width(), index.data(Qt::UserRole).toString().isEmpty() ? 40 : 56};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const AppTheme& t = AppTheme::current();
        p->save();
        const QRect r = option.rect.adjusted(16, 6, -16, -6);
        // The row the keys are on gets the same tint as the one under the pointer.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(option.rect, AppTheme::withOpacity(t.onSurface, 0.06));
        const QString sub = index.data(Qt::UserRole).toString();
        const QFont bold = wizardFontPx(14, QFont::Bold);
        p->setFont(bold);
        p->setPen(t.onSurface);
        // Without a subtitle the title is centred in the whole row; with one, the 44 pixels left
        // of a 56 pixel row are split into two lines.
        const QRect titleRect = sub.isEmpty() ? r : QRect(r.left(), r.top(), r.width(), r.height() / 2);
        p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        if (!sub.isEmpty()) {
            const QFont f = wizardFontPx(12);
            p->setFont(f);
            p->setPen(AppTheme::withOpacity(t.onSurface, 0.7));
            p->drawText(QRect(r.left(), r.center().y(), r.width(), r.height() / 2),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(sub, Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

class SheetPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::current().surface);
        p.drawPath(components::roundedRect(QRectF(rect()), 16, 16, 0, 0));
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); } // inside the sheet: not a click outside
};
} // namespace

// Builds the panel and its list but gives the panel no place: the sheet has no layout of its own,
// and resizeEvent sets the geometry once the size is known.
OptionSheet::OptionSheet(const QList<SheetRow>& rows, const QString& header, const QString& headerText,
                         QWidget* parent)
    : QWidget(parent), m_rows(rows) {
    setObjectName(QStringLiteral("optionSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    const AppTheme& t = AppTheme::current();
    m_panel = new SheetPanel(this);
    auto* v = new QVBoxLayout(m_panel);
    v->setContentsMargins(0, 12, 0, 8);
    v->setSpacing(4);
    // The header decides for the whole heading: with an empty one, neither headerText nor the
    // divider is added. resizeEvent tells the two cases apart by the number of layout items.
    if (!header.isEmpty()) {
        QLabel* h = components::plainLabel(header);
        h->setFont(wizardFontPx(16, QFont::Bold));
        components::setTextColor(h, t.onSurface);
        h->setContentsMargins(16, 4, 16, 0);
        v->addWidget(h);
        QLabel* ht = components::plainLabel(headerText);
        ht->setWordWrap(true);
        ht->setFont(wizardFontPx(12));
        components::setTextColor(ht, AppTheme::withOpacity(t.onSurface, 0.7));
        ht->setContentsMargins(16, 0, 16, 4);
        v->addWidget(ht);
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, t.divider);
        divider->setPalette(pal);
        v->addWidget(divider);
    }
    auto* model = new QStandardItemModel(this);
    // Items follow the order of m_rows, so a row number from the list can be used in choose()
    // unchanged.
    for (const SheetRow& r : rows) {
        auto* item = new QStandardItem(r.title);
        item->setData(r.subtitle, Qt::UserRole);
        item->setToolTip(r.subtitle);
        // Items are editable by default, and a double click or the edit key would open an editor
        // in the row.
        item->setEditable(false);
        model->appendRow(item);
    }
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("sheetList"));
    m_list->setModel(model);
    // The view does not take ownership of a delegate, so the list is also made its parent.
    m_list->setItemDelegate(new SheetRowDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setAccessibleName(header);
    // A single click chooses at once; the activated signal below adds the activation key for the
    // keyboard.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& i) { choose(i.row()); });
    v->addWidget(m_list, 1);
    // Makes the first row current, so that the arrow and activation keys have a row to start from.
    if (!rows.isEmpty()) m_list->setCurrentIndex(model->index(0, 0));
    m_list->setFocus();
}

void OptionSheet::choose(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    // The value is the title alone, so rows with equal titles cannot be told apart by the
    // receiver.
    DialogHost::instance().close(this, m_rows[row].title);
}

void OptionSheet::resizeEvent(QResizeEvent*) {
    // At most 640 wide and centred: in a window 1000 wide the panel starts at 180.
    const int w = qMin(width(), 640);
    // Five rows with subtitles need 20 + 5 * 56 = 300, and with a heading 300 + 90 + 20 = 410. A
    // window 900 high allows 450, so the panel is 410 high; one 700 high limits it to 350 and the
    // list scrolls.
    int rowsHeight = 20;
    for (const SheetRow& r : m_rows)
        rowsHeight += r.subtitle.isEmpty() ? 40 : 56;
    // The list alone is one layout item; more than one means a heading, for which a fixed 90
    // pixels are reckoned whatever the length of its text.
    const int headerHeight = m_panel->layout()->count() > 1 ? 90 : 0;
    const int h = qMin(height() / 2, rowsHeight + headerHeight + 20);
    m_panel->setGeometry((width() - w) / 2, height() - h, w, h);
}

void OptionSheet::open(const QList<SheetRow>& rows, const QString& header, const QString& headerText,
                       std::function<void(QString)> onChosen) {
    auto* sheet = new OptionSheet(rows, header, headerText);
    DialogOptions o;
    o.fillLayer = true;
    // The callback is moved into the closure because the answer comes after open() has returned.
    // An invalid value means that nothing was chosen, and then the callback is not run at all.
    DialogHost::instance().show(sheet, o, [cb = std::move(onChosen)](QVariant v) {
        if (v.isValid() && cb) cb(v.toString());
    });
}

// --- LabeledField -----------------------------------------------------------------

LabeledField::LabeledField(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    m_label = components::plainLabel(QString());
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_edit = new QLineEdit;
    m_edit->setMinimumHeight(34);
    m_error = components::plainLabel(QString());
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the field is lower while there is no error.
    m_error->hide();
    v->addWidget(m_label);
    v->addWidget(m_edit);
    v->addWidget(m_error);
    // "This field is required" (or why the text cannot be used) is read with the field.
    components::describeWith(m_edit, m_error);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &LabeledField::applyTheme);
    // Runs last, since it needs the label, the edit and the error line.
    applyTheme();
}

void LabeledField::setLabel(const QString& text) {
    m_label->setText(text);
    // The label is a separate widget, so its text is also given to the edit as the name that
    // assistive technology reads.
    m_edit->setAccessibleName(text);
}
QString LabeledField::label() const {
    return m_label->text();
}

void LabeledField::setError(const QString& text) {
    // Setting the same error again, as repeated checks of a field do, must not count as a new
    // text.
    const bool changed = m_error->text() != text;
    if (changed) m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    // Comes after the visibility is set, so that whoever is told finds the line already shown or
    // hidden.
    if (changed) components::noteTextChanged(m_error);
}
QString LabeledField::error() const {
    // Asks whether the line would show if this field did. A plain isVisible() would be false while
    // the field's page or window is hidden, and the error would seem to be gone.
    return m_error->isVisibleTo(const_cast<LabeledField*>(this)) ? m_error->text() : QString();
}

// May be called again at any time: it sets fonts and colours anew and leaves the texts alone.
void LabeledField::applyTheme() {
    const AppTheme& t = AppTheme::current();
    m_label->setFont(wizardFontPx(12, QFont::Medium));
    components::setTextColor(m_label, AppTheme::withOpacity(t.onSurface, 0.9));
    m_error->setFont(wizardFontPx(12));
    components::setTextColor(m_error, t.error);
    m_edit->setFont(wizardFontPx(14));
}
