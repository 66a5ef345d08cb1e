/*
 * Draws the preview of a schedule from the run times it is given: a strip of month tabs, a
 * calendar that circles the days with a run, a numbered list of the times, and a caption with an
 * arrow. The parts do not call one another. Whoever holds them feeds each through its setter, and
 * a tap on a month comes back as an index through the callback given to setMonths. Colours come
 * from the current theme, and the calendar applies its own again when the theme changes.
 */
#include "view/mount_and_sync/schedule_preview.h"

#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "view/components/accessible_names.h"
#include "view/components/custom_tab_item.h"
#include "view/mount_and_sync/sync_job_state.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {
QColor grey() { return AppTheme::withOpacity(AppTheme::current().onSurface, 0.45); }
} // namespace

QLabel* scheduleLabel(const QString& text, int pixelSize, bool bold, bool underlined) {
    auto* l = new QLabel(text);
    // Plain text keeps Qt from reading markup into a text that holds angle brackets.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setUnderline(underlined);
    l->setFont(f);
    return l;
}

// The style selects by object name, so the border stays on the frame and does not spread to the
// widgets inside. The margin of 1 keeps the child off that border. The layout makes the frame the
// child's parent, and so its owner.
QWidget* greyFramed(QWidget* child) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("greyFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#greyFrame { border: 1px solid %1; }").arg(grey().name(QColor::HexArgb)));
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(child);
    return frame;
}

// ---- month strip ----

MonthStrip::MonthStrip(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("monthStrip"));
    setFocusPolicy(Qt::NoFocus); // a row of month names to look at, no stop for the keys
    setFixedHeight(24);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // This stretch is permanent and stays the last item: it holds the tabs to the left, and
    // setMonths, tabCount and tab all count on it.
    m_layout->addStretch();
    setWidget(m_row);
    viewport()->setAutoFillBackground(false);
}

void MonthStrip::setMonths(const QList<QDate>& runMonths, int runYearCount, int selectedIndex,
                           std::function<void(int)> onTap) {
    // Takes the old tabs from the front until only the stretch is left. takeAt() hands over the
    // layout item, so the item and its widget are both deleted by hand.
    while (m_layout->count() > 1) {
        QLayoutItem* item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const int width = scheduleMonthTabWidth(runYearCount);
    for (int i = 0; i < runMonths.size(); ++i) {
        // Each tab holds its own copy of the callback and its index; with an empty callback a tap
        // does nothing.
        auto* tab = new CustomTabItem(scheduleMonthLabel(runMonths[i], runYearCount), i, selectedIndex,
                                      i == selectedIndex, false, [onTap, i] { if (onTap) onTap(i); }, {}, width);
        tab->setObjectName(QStringLiteral("monthTab"));
        tab->setFixedHeight(24);
        // The month written out, in the program's language.
        tab->setToolTip(QLocale().toString(runMonths[i], QStringLiteral("MMMM yyyy")));
        tab->setAccessibleName(tab->toolTip());
        m_layout->insertWidget(i, tab);
    }
}

int MonthStrip::tabCount() const { return m_layout->count() - 1; }
// Null outside 0 to tabCount() - 1, so the stretch is never taken for a tab.
QWidget* MonthStrip::tab(int index) const {
    QLayoutItem* item = index >= 0 && index < tabCount() ? m_layout->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

// ---- calendar ----

ScheduleCalendar::ScheduleCalendar(QWidget* parent) : QCalendarWidget(parent) {
    setObjectName(QStringLiteral("scheduleCalendar"));
    // The month grid takes the keys: named for a reader by what it shows.
    const auto name = [this] {
        const QString text = AppLocalizations::current().schedulingTimeTable();
        components::setAccessibleNameTold(this, text);
        // The grid is looked up by the object name Qt gives it; if it is not found, only the
        // calendar itself is named.
        if (auto* grid = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview")))
            components::setAccessibleNameTold(grid, text);
    };
    name();
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, name);
    const QDate today = QDate::currentDate();
    // From 1 January of this year to 31 December a hundred years on: created in 2030, the range is
    // 2030-01-01 to 2130-12-31.
    setDateRange(QDate(today.year(), 1, 1), QDate(today.year() + 100, 12, 31));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setSelectionMode(QCalendarWidget::NoSelection);
    setLocale(QLocale());
    setFocusedDay(today);
    setMinimumHeight(180);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &ScheduleCalendar::applyTheme);
    applyTheme();
}

// Runs once from the constructor and again on each theme change. The cells need no colour here,
// since paintCell reads the theme while it draws.
void ScheduleCalendar::applyTheme() {
    const AppTheme& t = AppTheme::current();
    // The month and year bar in the theme's colours (the toolkit's blue under white read 3.7:1).
    if (auto* bar = findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Highlight, t.primary);
        pal.setColor(QPalette::HighlightedText, t.onPrimary);
        bar->setPalette(pal);
        // The palette is set on each child too, so that one with a palette of its own also
        // changes.
        for (QWidget* w : bar->findChildren<QWidget*>())
            w->setPalette(pal);
    }
    // The day names in the theme's text colour: the toolkit's red weekend names read 3.7:1.
    QTextCharFormat day;
    day.setForeground(t.onSurface);
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d)
        setWeekdayTextFormat(Qt::DayOfWeek(d), day);
    QTextCharFormat header = headerTextFormat();
    header.setForeground(t.onSurface);
    setHeaderTextFormat(header);
}

// Only the dates are kept, so a day with several runs has one circle. The old marks are cleared
// first, and an empty list leaves none.
void ScheduleCalendar::setRunTimes(const QList<QDateTime>& runTimes) {
    m_marked.clear();
    for (const QDateTime& t : runTimes)
        m_marked.insert(t.date());
    updateCells();
}

// Turns the page and selects nothing; with an invalid date the page shown stays.
void ScheduleCalendar::setFocusedDay(const QDate& day) {
    if (day.isValid())
        setCurrentPage(day.year(), day.month());
}

// Draws the whole cell without the base class. A run on a neighbouring month's day gets no circle
// until its own month is the page shown.
void ScheduleCalendar::paintCell(QPainter* p, const QRect& rect, QDate date) const {
    const AppTheme& t = AppTheme::current();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(rect, t.brightSurface);
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    QFont f = font();
    f.setPixelSize(11);
    p->setFont(f);
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    if (inMonth && m_marked.contains(date)) {
        // The largest circle that fits: a cell of 40 by 24 leaves 36 by 20 inside, so the diameter
        // is 20.
        const int d = std::min(inner.width(), inner.height());
        p->setPen(Qt::NoPen);
        p->setBrush(kMarkColor);
        p->drawEllipse(QRectF(inner.center().x() - d / 2.0 + 0.5, inner.center().y() - d / 2.0 + 0.5, d, d));
        p->setPen(QColor(0x21, 0x21, 0x21)); // dark text on the light circle in both themes
    } else {
        // The neighbouring months' days are smaller, not dimmer: the dark cell leaves
        // no room below the text colour for a grey that still reads; their thin
        // strokes take the strongest text colour.
        p->setPen(inMonth ? t.onSurface : t.onBackground);
        if (!inMonth) {
            f.setPixelSize(9);
            p->setFont(f);
        }
    }
    p->drawText(inner, Qt::AlignCenter, QString::number(date.day()));
    p->restore();
}

// ---- run list ----

void RunListModel::setRunTimes(const QList<QDateTime>& runTimes) {
    beginResetModel();
    m_runTimes = runTimes;
    endResetModel();
}

QVariant RunListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The first column numbers the rows from 1 whether or not they have a run; a row beyond the
    // run times has an empty second column.
    if (index.column() == 0)
        return index.row() + 1;
    return index.row() < m_runTimes.size() ? m_runTimes[index.row()].toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                           : QString();
}

RunListView::RunListView(int cellPadding, QWidget* parent) : QTableView(parent), m_model(new RunListModel(this)) {
    setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    setObjectName(QStringLiteral("runList"));
    setModel(m_model);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A font height of 16 with a padding of 4 gives rows of 26.
    const int rowHeight = fontMetrics().height() + 2 * cellPadding + 2;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // Room for all kRows rows and the two border pixels: with both scroll bars off, a row outside
    // the view would have no bar to reach it.
    setFixedHeight(rowHeight * RunListModel::kRows + 2);
    setStyleSheet(QStringLiteral("QTableView { border: 1px solid %1; background: transparent; color: %2; }")
                      .arg(grey().name(QColor::HexArgb), AppTheme::current().onSurface.name()));
}

void RunListView::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    const int w = viewport()->width();
    // The second column takes the remainder, so the integer division leaves no gap: a width of 203
    // gives 50 and 153.
    setColumnWidth(0, w / 4);
    setColumnWidth(1, w - w / 4);
}

// ---- caption ----

void ArrowPainter::paint(QPainter& p, QSizeF size) const {
    const qreal w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, h));
    p.drawLine(QPointF(0, h / 2), QPointF(w - 10, h / 2));
    QPainterPath head;
    // For a size of 120 by 2 the line ends at x = 110 and the head runs through (110, 1), (100,
    // -5), (120, 1) and (100, 7): notched at the back and taller than the size given.
    head.moveTo(w - 10, h / 2);
    head.lineTo(w - 20, -5);
    head.lineTo(w, h / 2);
    head.lineTo(w - 20, h + 5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawPath(head);
    p.restore();
}

namespace {
class ArrowView : public QWidget {
public:
    // The head spans 12 pixels, from -5 to 7; moved down by 6 in paintEvent, it lies between 1 and
    // 13 of these 14.
    ArrowView() { setFixedSize(120, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.translate(0, 6); // room for the head, which reaches 5 px beyond the line
        ArrowPainter(AppTheme::current().onSurface).paint(p, QSizeF(120, 2));
    }
};
} // namespace

// The stretches above and below centre the caption in whatever height it gets. Its texts are read
// once, at construction.
SimulatedScheduleWidget::SimulatedScheduleWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("simulatedSchedule"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addStretch();
    const AppLocalizations& l = AppLocalizations::current();
    col->addWidget(scheduleLabel(l.simulated(), 16, true), 0, Qt::AlignHCenter);
    col->addWidget(new ArrowView, 0, Qt::AlignHCenter);
    col->addWidget(scheduleLabel(l.schedule(), 16, true), 0, Qt::AlignHCenter);
    col->addStretch();
}
