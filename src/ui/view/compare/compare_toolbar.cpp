/*
 * Builds the compare window's column header, two divider lines and a toolbar that folds onto two
 * rows when narrow. The toolbar holds the display switches, the folder search mode and the
 * slider's value; clicks change that state first and then go out as signals, while the setters
 * change it without sending them. Images, check marks and enabled states are redrawn from that
 * state by two refresh functions, so a new way to change it must call the matching one. The lock
 * and an empty finder list both switch the slider off, so they are combined in one place.
 */
#include "view/compare/compare_toolbar.h"

#include "view/components/accessible_names.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/compare_navigation.h"
#include "view/compare/compare_images.h"
#include "view/components/component_util.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a square flat button whose tip doubles as its name for assistive technology, since the
// button shows only an image. It is returned without a parent; the layout it is added to gives it
// one.
QToolButton* imageButton(const QString& objectName, const QString& tip, int box, int image) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setFixedSize(box, box);
    b->setIconSize(QSize(image, image));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    // No tint under the pointer (the switches show their state by their image);
    // the theme's focus mark round the image while it has the keys.
    b->setStyleSheet(AppTheme::current().focusMarkRule(QStringLiteral("QToolButton")) +
                     QStringLiteral("QToolButton { padding: 0px; background: transparent; }"));
    return b;
}

// The least width at which `text` takes at most `lines` lines in `fm`.
int wrappedWidth(const QFontMetrics& fm, const QString& text, int lines) {
    // Searches by halving between 1 and the one-line width. `high` starts as the width of the
    // whole text plus 2 spare pixels and only drops to widths that passed the test, so the result
    // never exceeds the one-line width. With `full` at 200 the first try is 100: if the text fits
    // in `lines` lines there, the search goes on in 1 to 100, else in 101 to 200.
    const int full = fm.horizontalAdvance(text) + 2;
    // The height of 10000 only leaves room for wrapping; the wrapped text's own height is what
    // counts.
    const auto fits = [&](int width) {
        return fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() <= lines * fm.lineSpacing();
    };
    int low = 1, high = full;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (fits(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return high;
}

// The toolbar's three parts on one row where they fit: the switches and the
// navigation at the left, the actions in the middle, the finder at the right
// (the left and right parts share the room beyond what they ask for). Where
// the row is too narrow for them (a small window, longer words), the finder
// goes to a second row of its own.
class ToolbarRows : public QLayout {
public:
    static constexpr int kRowHeight = 40;

    explicit ToolbarRows(QWidget* parent) : QLayout(parent) {
        setContentsMargins(12, 0, 12, 0);
        setSpacing(0);
    }
    // A layout owns its items, so they are deleted here; takeAt returns null once the list is
    // empty, which ends the loop.
    ~ToolbarRows() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // `value` gives null for an index out of range, which Qt relies on when it walks a layout
    // until itemAt returns null.
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // Makes the parent layout ask heightForWidth, so the toolbar grows from 40 to 80 pixels when
    // the finder moves down.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return oneRow(width) ? kRowHeight : 2 * kRowHeight; }
    QSize sizeHint() const override { return {oneRowWidth(), kRowHeight}; }
    // The narrowest case is the two-row form: the first row needs the left part and the actions
    // side by side, the second only the finder. With least widths of 300, 100 and 350 that is
    // max(400, 350) plus 24 for the margins, 424. Asking for the one-row width here would keep the
    // window from ever getting narrow enough to fold.
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        return {std::max(least(0) + least(1), least(2)) + m.left() + m.right(), kRowHeight};
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        // The parts are placed by index, so nothing is laid out until all three have been added.
        if (m_items.size() != 3)
            return;
        const QRect inner = r.marginsRemoved(contentsMargins());
        const int top = inner.top();
        if (oneRow(r.width())) {
            // Half of the spare width goes to the left part and the rest to the finder. With an
            // inner width of 1000 and wishes of 300, 200 and 400, 100 pixels are spare: the left
            // part gets 350, the actions 200 and the finder 450.
            const int extra = inner.width() - (wish(0) + wish(1) + wish(2));
            const int left = wish(0) + extra / 2;
            m_items[0]->setGeometry(QRect(inner.left(), top, left, kRowHeight));
            m_items[1]->setGeometry(QRect(inner.left() + left, top, wish(1), kRowHeight));
            const int right = inner.left() + left + wish(1);
            // QRect::right() is the last pixel inside, hence the + 1. Taking what remains, not a
            // computed share, gives the finder the odd pixel when the spare width does not halve
            // evenly.
            m_items[2]->setGeometry(QRect(right, top, inner.right() + 1 - right, kRowHeight));
            return;
        }
        // The actions get the width they ask for unless that would push the left part below its
        // minimum; then they shrink, but not below their own minimum. With an inner width of 600,
        // a left minimum of 350 and actions that wish for 300 and need 100, they get 250 and the
        // left part keeps 350.
        const int middle = std::min(wish(1), std::max(least(1), inner.width() - least(0)));
        m_items[0]->setGeometry(QRect(inner.left(), top, inner.width() - middle, kRowHeight));
        m_items[1]->setGeometry(QRect(inner.right() + 1 - middle, top, middle, kRowHeight));
        m_items[2]->setGeometry(QRect(inner.left(), top + kRowHeight, inner.width(), kRowHeight));
    }

private:
    int wish(int i) const { return m_items[i]->sizeHint().width(); }
    int least(int i) const { return m_items.value(i) ? m_items[i]->minimumSize().width() : 0; }
    int oneRowWidth() const {
        const QMargins m = contentsMargins();
        int sum = m.left() + m.right();
        for (QLayoutItem* item : m_items)
            sum += item->sizeHint().width();
        return sum;
    }
    // `width` includes the margins, as oneRowWidth does, so callers pass the outer width and not
    // the inner one. The sum is taken anew at each call, so added buttons or longer words count at
    // once.
    bool oneRow(int width) const { return m_items.size() != 3 || width >= oneRowWidth(); }

    QList<QLayoutItem*> m_items;
};

// A one-pixel line centred in a 9-pixel strip, at x = 4, that stops 8 pixels short of the top and
// bottom. In a 40-pixel row it is 24 pixels long; at 16 pixels or less the clamp leaves nothing to
// draw.
class VerticalDivider : public QWidget {
public:
    explicit VerticalDivider(QColor colour) : m_colour(colour) { setFixedWidth(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(width() / 2, 8, 1, std::max(0, height() - 16)), m_colour);
    }

private:
    QColor m_colour;
};

// One display switch as data. The pointer to member says which flag of CompareDisplaySwitches it
// flips, so a single loop can build and refresh them all.
struct SwitchButton {
    CompareImage image;
    const char* objectName;
    const char* event;
    bool CompareDisplaySwitches::*field;
};

// The order matters: m_switchButtons is filled in this order, and refreshSwitchImages pairs both
// with its list of names by index. A new switch needs its name at the same place there.
const SwitchButton kSwitches[] = {
    {CompareImage::arrowRightCopy, "compareShowCopyToRight", "click_toggle_copy_to_right",
     &CompareDisplaySwitches::copyToRight},
    {CompareImage::arrowLeftCopy, "compareShowCopyToLeft", "click_toggle_copy_to_left",
     &CompareDisplaySwitches::copyToLeft},
    {CompareImage::equal, "compareShowEqual", "click_toggle_equal", &CompareDisplaySwitches::equal},
    {CompareImage::equalNot, "compareShowNotEqual", "click_toggle_not_equal", &CompareDisplaySwitches::notEqual},
    {CompareImage::error, "compareShowError", "click_toggle_show_error", &CompareDisplaySwitches::error},
};

} // namespace

QWidget* customVerticalDivider(const QColor& dividerColor) { return new VerticalDivider(dividerColor); }

QWidget* compareHorizontalDivider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child widget does not paint its own background, so without this the palette colour
    // set below would not show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(0x9E, 0x9E, 0x9E));
    line->setPalette(pal);
    return line;
}

CompareColumnHeader::CompareColumnHeader(QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = AppLocalizations::current();
    setObjectName(QStringLiteral("compareColumnHeader"));
    setFixedHeight(22);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    // A width of 0 leaves the label free, so the name column can take the stretch while size and
    // date stay fixed.
    const auto label = [&](const QString& text, int width) {
        QLabel* l = components::plainLabel(text);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::withAlpha(AppTheme::current().text, 215).name(QColor::HexArgb)));
        // At least as wide as its word ("Date de modification" is longer than the column).
        if (width > 0)
            l->setFixedWidth(std::max(width, l->fontMetrics().horizontalAdvance(text) + 4));
        return l;
    };
    // The halves mirror each other around the middle: each leaves 20 pixels on its inner side, so
    // 40 pixels stay free between the left entry's columns and the right entry's.
    for (bool left : {true, false}) {
        auto* half = new QHBoxLayout;
        half->setSpacing(0);
        if (!left)
            half->addSpacing(20);
        half->addWidget(label(t.name(), 0), 1);
        half->addWidget(label(t.size(), 85));
        half->addWidget(label(t.dateModified(), 120));
        if (left)
            half->addSpacing(20);
        row->addLayout(half, 1);
    }
}

CompareToolbar::CompareToolbar(QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("compareToolbar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* rows = new ToolbarRows(this);
    // Wraps a finished layout in a widget and adds it to the rows. Setting the layout gives the
    // widgets already in it their parent. The calls must come in the order left, actions, finder,
    // because ToolbarRows goes by index.
    const auto part = [rows](QLayout* inside, const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        inside->setContentsMargins(0, 0, 0, 0);
        w->setLayout(inside);
        rows->addWidget(w);
    };

    // Left: display switches, a divider, the navigation.
    auto* leftPart = new QHBoxLayout;
    leftPart->setSpacing(2);
    leftPart->addWidget(components::plainLabel(t.display() + QLatin1Char(':')));
    leftPart->addSpacing(4);
    for (const SwitchButton& sw : kSwitches) {
        QToolButton* b = imageButton(QString::fromLatin1(sw.objectName), QString(), 26, 20);
        b->setCheckable(true);
        // The flag is flipped in m_switches, not read from the button, and the refresh then sets
        // the check mark and image from it. The signal goes last, so listeners find the toolbar
        // already up to date. `sw` is captured by value.
        connect(b, &QToolButton::clicked, this, [this, sw] {
            UsageDataCollector::instance().logEvent(QString::fromLatin1(sw.event));
            m_switches.*sw.field = !(m_switches.*sw.field);
            refreshSwitchImages();
            emit switchesToggled(m_switches);
        });
        m_switchButtons.append(b);
        m_lockable.append(b);
        leftPart->addWidget(b);
    }
    leftPart->addWidget(customVerticalDivider());
    leftPart->addWidget(components::plainLabel(t.navigate() + QLatin1Char(':')));
    leftPart->addSpacing(10);
    QToolButton* lower = imageButton(QStringLiteral("compareLowerFolder"), t.lowerFolder(), 32, 28);
    lower->setIcon(compareIcon(CompareImage::folderLower, 30));
    connect(lower, &QToolButton::clicked, this, &CompareToolbar::lowerFolderClicked);
    QToolButton* upper = imageButton(QStringLiteral("compareUpperFolder"), t.upperFolder(), 32, 28);
    upper->setIcon(compareIcon(CompareImage::folderUpper, 30));
    connect(upper, &QToolButton::clicked, this, &CompareToolbar::upperFolderClicked);
    leftPart->addWidget(lower);
    leftPart->addSpacing(7);
    leftPart->addWidget(upper);
    m_lockable << lower << upper;
    leftPart->addStretch(1);
    part(leftPart, "compareToolbarLeft");

    // Middle: the action buttons.
    m_actionSlot = new QHBoxLayout;
    m_actionSlot->setSpacing(4);
    part(m_actionSlot, "compareToolbarActions");

    // Right: the finder.
    auto* rightPart = new QHBoxLayout;
    rightPart->setSpacing(0);
    rightPart->addStretch(1);
    // The finder's title, whole: on one line where there is room, else on two.
    QLabel* title = components::plainLabel(t.findFolderMajorChange());
    title->setObjectName(QStringLiteral("compareFinderTitle"));
    QFont small = theme.font();
    small.setPixelSize(12);
    // The font must be set before the widths below are measured, since they come from the label's
    // own metrics.
    title->setFont(small);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The minimum is the width for two lines and the maximum that for one line. wrappedWidth
    // returns at most the text's width plus 2, and the maximum is that width plus 4, so the
    // minimum cannot pass the maximum.
    title->setMinimumWidth(wrappedWidth(title->fontMetrics(), title->text(), 2));
    title->setMaximumWidth(title->fontMetrics().horizontalAdvance(title->text()) + 4);
    rightPart->addWidget(title, 1);
    rightPart->addSpacing(10);

    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("compareFindMode"));
    // As wide as the longer of the two words needs (German ones are longer).
    segments->setFixedHeight(20);
    segments->setMinimumWidth(65);
    auto* segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(0, 0, 0, 0);
    segRow->setSpacing(0);
    // A button group is exclusive by default: checking one mode unchecks the other, and a click on
    // the checked one leaves it checked.
    auto* group = new QButtonGroup(this);
    QFont tiny = theme.font();
    tiny.setPixelSize(9);
    const QString segStyle = QStringLiteral(
        "QToolButton { border: 1px solid %1; padding: 0px; color: %2; background: transparent; }"
        "QToolButton:checked { background: %3; color: %4; }")
        .arg(theme.primary.name(), theme.text.name(), theme.primary.name(), theme.onPrimary.name());
    for (bool count : {true, false}) {
        auto* b = new QToolButton;
        b->setObjectName(count ? QStringLiteral("compareFindModeCount") : QStringLiteral("compareFindModeSize"));
        b->setText(count ? t.count() : t.size());
        b->setAccessibleName(b->text());
        b->setCheckable(true);
        b->setFont(tiny);
        b->setStyleSheet(segStyle);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        group->addButton(b);
        segRow->addWidget(b);
        (count ? m_countButton : m_sizeButton) = b;
        m_lockable.append(b);
        // `clicked` also comes for the mode that is already checked, so findModeChanged can repeat
        // the current mode.
        connect(b, &QToolButton::clicked, this, [this, count] {
            m_findMode = count ? FindMode::count : FindMode::size;
            emit findModeChanged(m_findMode);
        });
    }
    // setChecked does not emit `clicked`, so this starting choice sends no findModeChanged.
    m_countButton->setChecked(true);
    // Taken out of the lockable buttons, the two mode buttons stay usable while setLocked disables
    // the rest.
    m_lockable.removeOne(m_countButton);
    m_lockable.removeOne(m_sizeButton);
    rightPart->addWidget(segments);
    rightPart->addSpacing(5);
    QLabel* colon = components::plainLabel(QStringLiteral(":"));
    QFont big = theme.font();
    big.setPixelSize(16);
    big.setBold(true);
    colon->setFont(big);
    rightPart->addWidget(colon);
    rightPart->addSpacing(4);

    // Builds one step button and adds it to the row at once, so the calls before and after the
    // slider put the smaller steps at its left and the larger ones at its right.
    const auto finderButton = [&](CompareImage image, const char* name, const QString& tip, FinderStep step) {
        QToolButton* b = imageButton(QString::fromLatin1(name), tip, 25, 20);
        b->setIcon(compareIcon(image, 20));
        connect(b, &QToolButton::clicked, this, [this, step] { emit finderClicked(step); });
        m_lockable.append(b);
        rightPart->addWidget(b);
    };
    finderButton(CompareImage::findSmallest, "compareFindSmallest", t.findTheFolderSmallest(), FinderStep::smallest);
    finderButton(CompareImage::findSmaller, "compareFindSmaller", t.findTheFolderSmaller(), FinderStep::smaller);

    auto* sliderColumn = new QWidget;
    sliderColumn->setFixedWidth(110);
    auto* sliderBox = new QVBoxLayout(sliderColumn);
    sliderBox->setContentsMargins(7, 2, 0, 0);
    sliderBox->setSpacing(0);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("compareFinderSlider"));
    m_slider->setAccessibleName(t.findFolderMajorChange());
    // The slider counts whole thousandths, while the rest of the class works with 0.0 to 1.0:
    // position 250 is 0.25.
    m_slider->setRange(0, 1000);
    m_slider->setFixedHeight(15);
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #E0E0E0; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: %1; width: 11px; margin: -4px 0; border-radius: 5px; }"
                       "QSlider::handle:horizontal:disabled, QSlider::sub-page:horizontal:disabled { background: #BDBDBD; }")
            .arg(theme.primary.name()));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        const double value = std::clamp(v / 1000.0, 0.0, 1.0);
        // qFuzzyCompare is of no use when one side is 0, so both are shifted by 1. One slider step
        // is 0.001, far above its tolerance, so real moves pass and only an unchanged value is
        // dropped.
        if (qFuzzyCompare(1.0 + value, 1.0 + m_sliderValue))
            return;
        m_sliderValue = value;
        emit sliderMoved(value);
    });
    sliderBox->addWidget(m_slider);
    auto* labels = new QHBoxLayout;
    QFont labelFont = theme.font();
    labelFont.setPixelSize(10);
    m_lowPercent = components::plainLabel(QStringLiteral("0%"));
    m_lowPercent->setObjectName(QStringLiteral("compareFinderLowPercent"));
    m_highPercent = components::plainLabel(QStringLiteral("0%"));
    m_highPercent->setObjectName(QStringLiteral("compareFinderHighPercent"));
    m_highPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_lowPercent, m_highPercent}) {
        l->setFont(labelFont);
        labels->addWidget(l);
    }
    sliderBox->addLayout(labels);
    rightPart->addWidget(sliderColumn);
    rightPart->addSpacing(2);

    finderButton(CompareImage::findLarger, "compareFindLarger", t.findTheFolderLarger(), FinderStep::larger);
    finderButton(CompareImage::findLargest, "compareFindLargest", t.findTheFolderLargest(), FinderStep::largest);
    part(rightPart, "compareToolbarFinder");

    // Both calls need the widgets built above: the first walks m_switchButtons, the second uses
    // m_slider.
    refreshSwitchImages();
    refreshFinderEnabled();
    // Labels without a colour of their own take the dialog surface's text colour.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->styleSheet().isEmpty() && !l->palette().isBrushSet(QPalette::Active, QPalette::WindowText))
            components::setTextColor(l, AppTheme::current().onSurface);
}

// Takes over the switches from outside; switchesToggled is not sent, since that comes only from
// clicks.
void CompareToolbar::setSwitches(const CompareDisplaySwitches& switches) {
    m_switches = switches;
    refreshSwitchImages();
}

void CompareToolbar::refreshSwitchImages() {
    for (int i = 0; i < m_switchButtons.size(); ++i) {
        const bool on = m_switches.*kSwitches[i].field;
        // The image and the check mark are set from the same flag so that they cannot disagree.
        // setChecked does not emit `clicked`, so the click handler can call this without running
        // again.
        m_switchButtons[i]->setIcon(compareIcon(kSwitches[i].image, 20, on));
        m_switchButtons[i]->setChecked(on);
    }
    const AppLocalizations& t = AppLocalizations::current();
    // The switches show rows by their centre image; their names say in words
    // which rows (as the list's result column is read), not the image's symbol.
    const QStringList names{t.compareStateLeftOnly(), t.compareStateRightOnly(), t.compareStateEqual(),
                            t.compareStateNotEqual(), t.error()};
    for (int i = 0; i < m_switchButtons.size(); ++i)
        components::setAccessibleNameTold(m_switchButtons[i], t.display() + QStringLiteral(": ") + names.at(i));
}

// Disables the buttons in m_lockable. The slider is handled apart because it must stay disabled
// after unlocking if the finder's list is empty.
void CompareToolbar::setLocked(bool locked) {
    m_locked = locked;
    for (QToolButton* b : std::as_const(m_lockable))
        b->setEnabled(!locked);
    refreshFinderEnabled();
}

void CompareToolbar::setSliderValue(double value) {
    // The exact value is kept while the slider shows the nearest thousandth: 0.3337 is stored as
    // it is and shown at 334.
    m_sliderValue = std::clamp(value, 0.0, 1.0);
    // Without the block, the valueChanged handler would replace the stored 0.3337 by 0.334 and
    // send sliderMoved as if the user had dragged the slider.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(m_sliderValue * 1000)));
}

// Sets the percentages at the slider's ends for the given list and remembers whether it is empty.
// Called while locked, it leaves the slider disabled; the remembered state takes effect on
// unlocking.
void CompareToolbar::setFinderList(const QList<FolderChange>& currentList) {
    const auto [low, high] = finderPercentLabels(currentList);
    m_lowPercent->setText(low);
    m_highPercent->setText(high);
    m_listEmpty = currentList.isEmpty();
    refreshFinderEnabled();
}

void CompareToolbar::refreshFinderEnabled() { m_slider->setEnabled(!m_locked && !m_listEmpty); }
