#pragma once
// The program's settings over temporary preferences and an in-memory secret
// store, installed as SettingsController's instance while this object lives.

#include "controller/provider/settings_controller.h"
#include "support/fake_secret_store.h"
#include "support/temp_prefs.h"

class InstalledSettings {
public:
    InstalledSettings() { SettingsController::setInstance(&m_settings); }
    ~InstalledSettings() { SettingsController::setInstance(nullptr); }
    InstalledSettings(const InstalledSettings&) = delete;
    InstalledSettings& operator=(const InstalledSettings&) = delete;

    SettingsController* operator->() { return &m_settings; }
    Preferences& prefs() { return m_prefs.prefs(); }

private:
    TempPrefs m_prefs;
    FakeSecretStore m_secrets;
    SettingsController m_settings{m_prefs.prefs(), m_secrets};
};
