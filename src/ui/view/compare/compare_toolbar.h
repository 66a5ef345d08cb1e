#pragma once
// The compare window's toolbar: the five display switches, the folder
// navigation, a middle slot for the action buttons, and the major-change
// finder (Count/Size, Smallest, Smaller, the slider with its percent labels,
// Larger, Largest). It only shows and reports; the window acts.

#include "controller/compare_session.h"

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

// The column header above the result list: name, size and date for each side.
class CompareColumnHeader : public QWidget {
    Q_OBJECT
public:
    explicit CompareColumnHeader(QWidget* parent = nullptr);
};

// A vertical line inset by 8 pixels at its top and bottom (grey 500 unless given).
QWidget* customVerticalDivider(const QColor& dividerColor = QColor(0x9E, 0x9E, 0x9E));
// A 1-pixel horizontal line in grey 500 between the window's bars.
QWidget* compareHorizontalDivider();

class CompareToolbar : public QWidget {
    Q_OBJECT
public:
    enum class FinderStep { smallest, smaller, larger, largest };
    enum class FindMode { count, size };

    explicit CompareToolbar(QWidget* parent = nullptr);

    void setSwitches(const CompareDisplaySwitches& switches);
    const CompareDisplaySwitches& switches() const { return m_switches; }
    // Switches, navigation and finder refuse input while copies run.
    void setLocked(bool locked);
    FindMode findMode() const { return m_findMode; }
    double sliderValue() const { return m_sliderValue; }
    // Moves the slider without running its jump.
    void setSliderValue(double value);
    // The labels under the slider and whether the slider can be used.
    void setFinderList(const QList<FolderChange>& currentList);
    // Where the action buttons go (between the navigation and the finder).
    QHBoxLayout* actionSlot() const { return m_actionSlot; }

signals:
    // A switch was clicked: its new set (the usage event is recorded already).
    void switchesToggled(const CompareDisplaySwitches& switches);
    void upperFolderClicked();
    void lowerFolderClicked();
    void findModeChanged(CompareToolbar::FindMode mode);
    void finderClicked(CompareToolbar::FinderStep step);
    // The user moved the slider to `value` (0 to 1).
    void sliderMoved(double value);

private:
    void refreshSwitchImages();
    void refreshFinderEnabled();

    CompareDisplaySwitches m_switches;
    QList<QToolButton*> m_switchButtons;
    QList<QToolButton*> m_lockable;
    QToolButton* m_countButton = nullptr;
    QToolButton* m_sizeButton = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_lowPercent = nullptr;
    QLabel* m_highPercent = nullptr;
    QHBoxLayout* m_actionSlot = nullptr;
    FindMode m_findMode = FindMode::count;
    double m_sliderValue = 0;
    bool m_locked = false;
    bool m_listEmpty = true;
};
