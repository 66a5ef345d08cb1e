#pragma once
// The job editor's scheduling step, and the read-only schedule information
// dialog that the job manager opens with the same preview.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class CustomFilledButton;
class MonthStrip;
class ScheduleCalendar;
class RunListView;
class SyncJobState;

// The step: the switch, the five fields with their hints and the legend,
// Simulate (only while the switch is on), the month strip with the calendar,
// and the first ten runs. Draws the editor state and writes typed texts back.
class SchedulingWidget : public QWidget {
    Q_OBJECT
public:
    explicit SchedulingWidget(SyncJobState& state, QWidget* parent = nullptr);
    // Draws the state again (after Simulate, a month tap or a load).
    void refresh();

    QCheckBox* scheduleSwitch() const { return m_switch; }
    QList<QLineEdit*> fields() const { return m_fields; }
    CustomFilledButton* simulateButton() const { return m_simulate; }
    MonthStrip* monthStrip() const { return m_strip; }
    ScheduleCalendar* calendar() const { return m_calendar; }
    RunListView* runList() const { return m_runList; }

private:
    void rebuildSimulate();
    void onSimulate();

    SyncJobState& m_state;
    QCheckBox* m_switch;
    QList<QLineEdit*> m_fields;
    QWidget* m_simulateSlot;
    CustomFilledButton* m_simulate = nullptr;
    MonthStrip* m_strip;
    ScheduleCalendar* m_calendar;
    RunListView* m_runList;
};

struct SchedulingDialogArgs {
    QList<QDate> runMonths;
    QList<QDate> runYears;
    QString daysOfMonth, daysOfWeek, hours, minutes, months;
    QDateTime focusedDay;
    QList<QDateTime> runTimes;
    std::function<void(int index, QDate focusedDay)> onMonthSelected;
    int selectedMonthIndex = 0;
};

// The schedule information dialog (read-only): the five fields, the month
// strip and calendar, and the first ten runs. A month tap is reported to the
// caller. A kept month index past the run months shows the first month.
class SchedulingDialog : public QWidget {
    Q_OBJECT
public:
    explicit SchedulingDialog(SchedulingDialogArgs args, QWidget* parent = nullptr);
    // Opens the dialog over the program's window; a click outside closes it.
    static QPointer<SchedulingDialog> show(SchedulingDialogArgs args);

    int selectedTab() const { return m_selectedTab; }
    QDate focusedDay() const { return m_focusedDay; }
    MonthStrip* monthStrip() const { return m_strip; }
    ScheduleCalendar* calendar() const { return m_calendar; }
    RunListView* runList() const { return m_runList; }
    QList<QLineEdit*> fields() const { return m_fields; }

private:
    void selectTab(int index);
    void redraw();

    SchedulingDialogArgs m_args;
    int m_selectedTab = 0;
    QDate m_focusedDay;
    QList<QLineEdit*> m_fields;
    MonthStrip* m_strip;
    ScheduleCalendar* m_calendar;
    RunListView* m_runList;
};
