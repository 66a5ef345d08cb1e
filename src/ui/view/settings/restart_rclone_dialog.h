#pragma once
// The restart of the embedded rclone from the settings: a confirmation, then
// a restart with the settings as they stood when the confirmation opened, and
// an alert on the main window with the outcome.

class QWidget;
class SettingsController;

// Opens the confirmation and returns at once.
void confirmRestartRcloneDialog(QWidget* context, SettingsController& settings);
