#pragma once
// The General section: the language and launch at login.

#include "view/settings/categories/settings_category.h"

class QCheckBox;
class QComboBox;

namespace settingsCategories {

class General : public SettingsCategory {
    Q_OBJECT
public:
    explicit General(SettingsController& settings, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    void setLaunchAtLogin(bool on);
    QComboBox* m_language;
    QCheckBox* m_launchAtLogin;
};

} // namespace settingsCategories
