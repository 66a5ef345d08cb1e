#pragma once
// The views of a schedule's preview, shared by the job editor's scheduling step
// and the schedule information dialog: the strip of month tabs, the calendar
// with the run days marked, the list of the first ten runs, and the
// "Simulated → Schedule" caption.

#include <QAbstractTableModel>
#include <QCalendarWidget>
#include <QDateTime>
#include <QScrollArea>
#include <QSet>
#include <QTableView>
#include <functional>

class QHBoxLayout;

// One tab per run month; the selected one highlighted; a tap reports the index.
class MonthStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit MonthStrip(QWidget* parent = nullptr);
    void setMonths(const QList<QDate>& runMonths, int runYearCount, int selectedIndex,
                   std::function<void(int)> onTap);
    int tabCount() const;
    QWidget* tab(int index) const;

private:
    QWidget* m_row;
    QHBoxLayout* m_layout;
};

// A month view from January 1 of this year to December 31 a hundred years on,
// in the program's language; days with runs sit on a light-blue circle.
class ScheduleCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    static inline const QColor kMarkColor = QColor::fromRgba(0xFFB3E5FC);

    explicit ScheduleCalendar(QWidget* parent = nullptr);
    void setRunTimes(const QList<QDateTime>& runTimes);
    // Shows the month of `day`.
    void setFocusedDay(const QDate& day);
    bool isMarked(const QDate& day) const { return m_marked.contains(day); }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    void applyTheme();
    QSet<QDate> m_marked;
};

// Always ten rows: the run number and the run time "yyyy-MM-dd HH:mm" (empty
// past the last run).
class RunListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRows = 10;
    using QAbstractTableModel::QAbstractTableModel;
    void setRunTimes(const QList<QDateTime>& runTimes);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QDateTime> m_runTimes;
};

class RunListView : public QTableView {
    Q_OBJECT
public:
    explicit RunListView(int cellPadding, QWidget* parent = nullptr);
    RunListModel* runModel() const { return m_model; }
    void setRunTimes(const QList<QDateTime>& runTimes) { m_model->setRunTimes(runTimes); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    RunListModel* m_model;
};

// The arrow of the "Simulated → Schedule" caption, in one colour.
class ArrowPainter {
public:
    explicit ArrowPainter(QColor color) : m_color(std::move(color)) {}
    void paint(QPainter& p, QSizeF size) const;

private:
    QColor m_color;
};

class SimulatedScheduleWidget : public QWidget {
    Q_OBJECT
public:
    explicit SimulatedScheduleWidget(QWidget* parent = nullptr);
};

// A grey 1-pixel frame around a child.
QWidget* greyFramed(QWidget* child);
// A label in the given pixel size (bold and underlined when asked).
class QLabel;
QLabel* scheduleLabel(const QString& text, int pixelSize, bool bold = false, bool underlined = false);
