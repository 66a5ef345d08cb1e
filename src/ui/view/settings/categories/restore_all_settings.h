#pragma once
// The Restore Settings button at the end of the settings: after a confirmation,
// every setting goes back to its default.

#include "view/settings/categories/settings_category.h"

#include <QCoroTask>

class QPushButton;

namespace settingsCategories {

class RestoreAllSettings : public SettingsCategory {
    Q_OBJECT
public:
    explicit RestoreAllSettings(SettingsController& settings, QWidget* parent = nullptr);

    // Asks, then restores. True when the settings were restored.
    QCoro::Task<bool> restore();
    void restyle() override;

signals:
    void restoreFinished(bool restored);

private:
    QPushButton* m_button;
};

} // namespace settingsCategories
