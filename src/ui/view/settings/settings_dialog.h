#pragma once
// The settings: one scrolling page of sections, each control writing its
// setting the moment it changes (there is no OK or Apply).

#include <QPointer>
#include <QWidget>

class DraggableDialog;
class QAbstractButton;
class QLabel;
class QScrollArea;
class SettingsCategories;
class SettingsController;

class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDialog(SettingsController& settings, QWidget* parent = nullptr);

    // Opens the settings as a movable dialog of 800 × 650 on the dialog layer
    // (a click outside closes it) and returns at once. `context` may be null:
    // there is one dialog layer per window.
    static QPointer<SettingsDialog> show(QWidget* context);
    static QPointer<SettingsDialog> show(QWidget* context, SettingsController& settings);

private:
    void restyle();
    // Builds every text again in the language now in force.
    void retranslate();

    QLabel* m_title = nullptr;
    QAbstractButton* m_close = nullptr;
    SettingsCategories* m_categories = nullptr;
};

// The ordered list of the sections, scrolling.
class SettingsCategories : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCategories(SettingsController& settings, QWidget* parent = nullptr);

    // Makes the sections again from the settings (after a change of language),
    // keeping the scroll position and the control that had the keyboard focus.
    void rebuild();

private:
    QWidget* buildList();

    SettingsController& m_settings;
    QScrollArea* m_area = nullptr;
};
