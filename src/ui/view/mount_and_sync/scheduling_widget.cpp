/*
 * Builds two views of a job's run schedule, an editable step and a dialog, from the same field
 * list and time table column. The step works on editor state that it holds by reference: typing
 * and the switch write into that state, and refresh copies the state back to the widgets. Simulate
 * validates the state, computes the preview and then refreshes. The dialog owns its arguments, so
 * a month tap changes only its own tab and focused day, which it then reports through a callback.
 * Both number the five fields by position, so the field list and the lists of texts must keep one
 * order.
 */
#include "view/mount_and_sync/scheduling_widget.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/schedule_input.h"
#include "view/mount_and_sync/schedule_preview.h"
#include "view/mount_and_sync/sync_job_state.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// One number field's caption and its lowest and highest value, handed to buildNumberInputField.
struct FieldSpec {
    QString label;
    int min;
    int max;
};

// The order is minute, hour, day of week, day of month, month, and both views pair entry i with
// text i, so moving a row here alone would put texts under the wrong captions. Days of the week
// count from 0 to 6, while days of the month and months start at 1.
QList<FieldSpec> fieldSpecs() {
    const AppLocalizations& l = AppLocalizations::current();
    return {{l.schedulingMinute(), 0, 59},
            {l.schedulingHour(), 0, 23},
            {l.schedulingDayOfWeek(), 0, 6},
            {l.schedulingDayOfMonth(), 1, 31},
            {l.schedulingMonth(), 1, 12}};
}

// The time table column: a title, the month strip and the framed calendar.
QWidget* timeTable(QLabel* title, int gap, MonthStrip* strip, ScheduleCalendar* calendar) {
    // Made without a parent: the caller's layout takes it over, and this column's layout does the
    // same for the title, strip and framed calendar. The closing stretch takes spare height, so
    // the parts stay together at the top.
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(title);
    col->addSpacing(gap);
    col->addWidget(strip);
    col->addWidget(greyFramed(calendar));
    col->addStretch();
    return w;
}
} // namespace

// ---- the step ----

SchedulingWidget::SchedulingWidget(SyncJobState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("schedulingStep"));
    const AppLocalizations& l = AppLocalizations::current();

    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_switch = new QCheckBox(l.schedulingToggleText());
    m_switch->setObjectName(QStringLiteral("scheduleSwitch"));
    // Unlike typed text, a toggle redraws at once, but only the Simulate button depends on it; the
    // months and runs of the last preview stay on view.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        m_state.config.enableScheduling = on;
        rebuildSimulate();
    });
    col->addWidget(m_switch);
    col->addSpacing(10);

    auto* fieldsRow = new QHBoxLayout;
    fieldsRow->setSpacing(10);
    auto* fieldCol = new QVBoxLayout;
    fieldCol->setSpacing(10);
    const QList<QString*> texts = m_state.scheduleTexts();
    const QList<FieldSpec> specs = fieldSpecs();
    for (int i = 0; i < specs.size(); ++i) {
        NumberInputField* f = buildNumberInputField(specs[i].label, *texts[i], specs[i].min, specs[i].max);
        QLineEdit* edit = f->lineEdit();
        // The index is captured instead of the text pointer, so the state is asked for its texts
        // at each edit. Typing in the second field, i = 1, writes the hour text. Nothing is
        // checked or previewed until Simulate.
        connect(edit, &QLineEdit::textChanged, this, [this, i](const QString& t) { *m_state.scheduleTexts()[i] = t; });
        m_fields << edit;
        fieldCol->addWidget(f);
    }
    fieldsRow->addLayout(fieldCol);
    QLabel* legend = scheduleLabel(l.schedulingLegends(), 11);
    legend->setObjectName(QStringLiteral("schedulingLegend"));
    legend->setFixedWidth(250);
    legend->setWordWrap(true);
    // The theme's text colour: dimmed, the small legend read 2.9:1 on the dark box.
    const auto colourLegend = [legend] {
        legend->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().onSurface.name(QColor::HexArgb)));
    };
    // The signal tells only of later theme changes, so the first colour is set by hand. With the
    // legend as the connection's context, the connection ends when the legend is destroyed.
    colourLegend();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, legend, colourLegend);
    fieldsRow->addWidget(legend, 0, Qt::AlignTop);
    fieldsRow->addStretch();
    col->addLayout(fieldsRow);

    col->addSpacing(20);
    // Keeps the button's place in the column; rebuildSimulate puts the button in, so the slot and
    // its layout must exist before the first refresh.
    m_simulateSlot = new QWidget;
    auto* slotLayout = new QHBoxLayout(m_simulateSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_simulateSlot, 0, Qt::AlignHCenter);
    col->addSpacing(20);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    m_strip = new MonthStrip;
    m_calendar = new ScheduleCalendar;
    columns->addWidget(timeTable(scheduleLabel(l.schedulingTimeTable(), 13), 10, m_strip, m_calendar), 1);
    auto* listCol = new QVBoxLayout;
    listCol->setSpacing(0);
    listCol->addWidget(scheduleLabel(l.schedulingList(), 13));
    listCol->addSpacing(10);
    m_runList = new RunListView(4);
    listCol->addWidget(m_runList);
    listCol->addStretch();
    columns->addLayout(listCol, 1);
    col->addLayout(columns);
    col->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("schedulingScroll"));
    // A frame round controls that take the keys themselves, no stop of its own
    // (a reader would hear an unnamed scroll area between them).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the background fill on for the widget it is given.
    inner->setAutoFillBackground(false);
    auto* box = new CustomContainerInDlg(scroll, std::nullopt, std::nullopt, QMargins(16, 16, 16, 16));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    // Last, because refresh touches the switch, slot, fields, strip, calendar and run list, which
    // must all exist by now.
    refresh();
}

void SchedulingWidget::rebuildSimulate() {
    // One button for the step's life: one made anew on each redraw would take
    // the keyboard with it when pressed (the focus fell to the dialog's cross).
    const bool on = m_state.config.enableScheduling;
    if (!m_simulate) {
        m_simulate = new CustomFilledButton([this] { onSimulate(); }, AppLocalizations::current().schedulingSimulate());
        m_simulate->setObjectName(QStringLiteral("simulateButton"));
        m_simulate->setAccessibleName(AppLocalizations::current().schedulingSimulate());
        m_simulateSlot->layout()->addWidget(m_simulate);
    }
    // Its words follow the language in force, as a new button's would.
    if (auto* label = qobject_cast<QLabel*>(m_simulate->child()))
        label->setText(AppLocalizations::current().schedulingSimulate());
    m_simulate->setAccessibleName(AppLocalizations::current().schedulingSimulate());
    m_simulate->setEnabled(on);
    // Removing the effect also deletes it, so the next switch-off makes a new one. While the
    // button stays off, repeated refreshes keep the fade it already has.
    if (on) {
        m_simulate->setGraphicsEffect(nullptr);
    } else if (!m_simulate->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(m_simulate);
        fade->setOpacity(0.4);
        m_simulate->setGraphicsEffect(fade);
    }
}

void SchedulingWidget::onSimulate() {
    if (!m_state.config.enableScheduling)
        return;
    // Validation comes before the preview, and the refresh last, so that the widgets show whatever
    // both calls left in the state.
    m_state.validateSchedulingInputValues(true);
    m_state.previewSchedule();
    refresh();
}

void SchedulingWidget::refresh() {
    {
        // Without the blocker, setChecked would run the toggled handler whenever the value
        // differs; the button is brought up to date just below anyway.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_state.config.enableScheduling);
    }
    rebuildSimulate();
    // Only fields whose text differs are set, since setText moves the cursor to the end and drops
    // the selection and undo history.
    const QList<QString*> texts = m_state.scheduleTexts();
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->text() != *texts[i])
            m_fields[i]->setText(*texts[i]);
    // A tap goes through the state first and then redraws everything from it, so the strip and
    // calendar follow the same selection.
    m_strip->setMonths(m_state.runMonths, int(m_state.runYears.size()), m_state.selectedMonthIndex, [this](int i) {
        m_state.monthSelected(i);
        refresh();
    });
    m_calendar->setRunTimes(m_state.runTimes);
    m_calendar->setFocusedDay(m_state.focusedDay.date());
    m_runList->setRunTimes(m_state.runTimes);
}

// ---- the information dialog ----

SchedulingDialog::SchedulingDialog(SchedulingDialogArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("schedulingDialogContent"));
    const AppLocalizations& l = AppLocalizations::current();
    // An index outside the run months becomes 0: with three months, 7 and -1 both give tab 0,
    // while 2 is kept.
    m_selectedTab = m_args.selectedMonthIndex >= 0 && m_args.selectedMonthIndex < m_args.runMonths.size()
                        ? m_args.selectedMonthIndex
                        : 0;
    // Starts from the given day, or today if that is invalid. When the index above was replaced
    // and there are run months, the first month wins, so that the calendar agrees with the
    // highlighted tab.
    m_focusedDay = m_args.focusedDay.isValid() ? m_args.focusedDay.date() : QDate::currentDate();
    if (m_args.selectedMonthIndex != m_selectedTab && !m_args.runMonths.isEmpty())
        m_focusedDay = m_args.runMonths.first();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* settings = new QVBoxLayout;
    settings->setSpacing(0);
    settings->addWidget(scheduleLabel(l.schedulingSettings(), 14, true, true));
    settings->addSpacing(60);
    // Follows the order of fieldSpecs, not that of the members in SchedulingDialogArgs, where
    // daysOfMonth comes first.
    const QList<QString> texts{m_args.minutes, m_args.hours, m_args.daysOfWeek, m_args.daysOfMonth, m_args.months};
    const QList<FieldSpec> specs = fieldSpecs();
    for (int i = 0; i < specs.size(); ++i) {
        NumberInputField* f = buildNumberInputField(specs[i].label, texts[i], specs[i].min, specs[i].max, true, false);
        m_fields << f->lineEdit();
        if (i > 0)
            settings->addSpacing(10);
        settings->addWidget(f);
    }
    settings->addStretch();
    row->addLayout(settings);
    row->addSpacing(20);
    row->addWidget(new SimulatedScheduleWidget);
    row->addSpacing(20);

    m_strip = new MonthStrip;
    m_calendar = new ScheduleCalendar;
    // Set once here, as the run times don't change while the dialog lives; redraw only updates the
    // strip and the focused day.
    m_calendar->setRunTimes(m_args.runTimes);
    row->addWidget(timeTable(scheduleLabel(l.schedulingTimeTable(), 14, true, true), 30, m_strip, m_calendar), 1);
    row->addSpacing(40);
    auto* listCol = new QVBoxLayout;
    listCol->setSpacing(0);
    QLabel* listTitle = scheduleLabel(l.schedulingList(), 14, true, true);
    listTitle->setWordWrap(true); // longer in some languages than the list below it
    listCol->addWidget(listTitle);
    listCol->addSpacing(50);
    m_runList = new RunListView(2);
    m_runList->setRunTimes(m_args.runTimes);
    listCol->addSpacing(10);
    listCol->addWidget(m_runList);
    listCol->addSpacing(10);
    listCol->addStretch();
    row->addLayout(listCol, 1);
    redraw();
}

// Ignores an index without a run month. The new tab and day are stored and drawn before the
// callback runs, so a caller that reads selectedTab or focusedDay from it gets the new values.
void SchedulingDialog::selectTab(int index) {
    if (index < 0 || index >= m_args.runMonths.size())
        return;
    m_selectedTab = index;
    m_focusedDay = m_args.runMonths[index];
    redraw();
    if (m_args.onMonthSelected)
        m_args.onMonthSelected(index, m_focusedDay);
}

void SchedulingDialog::redraw() {
    m_strip->setMonths(m_args.runMonths, int(m_args.runYears.size()), m_selectedTab, [this](int i) { selectTab(i); });
    m_calendar->setFocusedDay(m_focusedDay);
}

QPointer<SchedulingDialog> SchedulingDialog::show(SchedulingDialogArgs args) {
    auto* content = new SchedulingDialog(std::move(args));
    auto* box = new CustomContainerInDlg(content, 950, 340, QMargins(16, 16, 16, 16));
    // The close button is made before the dialog that will hold it, so its handler shares a
    // pointer that is filled in once the dialog exists. As a QPointer it turns null when the
    // dialog is destroyed, and the handler then does nothing.
    auto self = std::make_shared<QPointer<QWidget>>();
    auto* close = new CustomFilledButton(
        [self] {
            if (*self)
                DialogHost::instance().close(*self);
        },
        AppLocalizations::current().close());
    close->setObjectName(QStringLiteral("closeButton"));
    QLabel* title = CustomDialog::titleLabel(AppLocalizations::current().jobScheduleInformation());
    auto* dialog = new CustomDialog(title, box, {close}, 15);
    dialog->setObjectName(QStringLiteral("schedulingDialog"));
    *self = dialog;
    DialogHost::instance().show(dialog);
    // The caller gets a guarded pointer to the content, not to the frame around it; it turns null
    // once the content is destroyed, so test it before use.
    return content;
}
