#pragma once
// The settings: one scrolling page of sections, each control writing its
// setting the moment it changes (there is no OK or Apply).

#include <QPointer>
#include <QWidget>

class DraggableDialog;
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
};

// The ordered list of the sections, scrolling.
class SettingsCategories : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCategories(SettingsController& settings, QWidget* parent = nullptr);
};
