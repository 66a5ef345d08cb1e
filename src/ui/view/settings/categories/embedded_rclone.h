#pragma once
// The Embedded Rclone section: stop with the program, the log switch with its
// folder, file and level, the global flags, the configuration password, restart.

#include "view/settings/categories/settings_category.h"

class LocationRow;
class QCheckBox;
class QComboBox;
class TextInputRow;
class SettingsController;

// Tells the user, in an alert on the main window, each time the secret store
// refuses the rclone configuration password (once per controller, whatever
// the number of calls).
void showConfigPasswordFailures(SettingsController& settings);

namespace settingsCategories {

class EmbeddedRclone : public SettingsCategory {
    Q_OBJECT
public:
    explicit EmbeddedRclone(SettingsController& settings, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    QCheckBox* m_killWithApp;
    QCheckBox* m_logEnabled;
    LocationRow* m_logFolder;
    LocationRow* m_logFile;
    QComboBox* m_logLevel;
    TextInputRow* m_globalFlags;
    TextInputRow* m_configPassword;
};

} // namespace settingsCategories
