/*
 * Builds the section for the language and launch at login. A language choice goes straight to the
 * controller, while the launch box goes through setLaunchAtLogin(), which also changes the
 * system's registration and corrects the setting if that fails. refresh() copies the state into
 * both controls.
 */
#include "view/settings/categories/general.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "platform/desktop.h"
#include "util/log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace settingsCategories {

General::General(SettingsController& s, QWidget* parent) : SettingsCategory(s, QStringLiteral("general"), true, parent) {
    const AppLocalizations& t = AppLocalizations::current();
    addHeading(t.general());
    auto* row = new QWidget(this);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(20, 0, 0, 0);
    rl->setSpacing(10);
    rl->addWidget(label(t.language()));
    m_language = dropdown(QStringLiteral("languageDropdown"), t.language(), [this](int index) {
        const QList<UILanguage>& all = settings::allLanguages();
        // Position n in the dropdown is language n of the list that fills it; -1, no selection, is
        // ignored.
        if (index >= 0 && index < all.size())
            settings().updateUILanguage(all[index]);
    });
    for (UILanguage l : settings::allLanguages())
        m_language->addItem(settings::title(l));
    rl->addWidget(m_language);
    rl->addStretch(1);
    column()->addWidget(row);
    m_launchAtLogin = checkBox(t.launchAtLogin(), QStringLiteral("launchAtLoginCheckBox"), s.state().launchAtLogin,
                               [this](bool on) { setLaunchAtLogin(on); });
    column()->addWidget(m_launchAtLogin);
    refresh();
}

void General::refresh() {
    const SettingsState& st = settings().state();
    setCurrentIndexQuietly(m_language, int(settings::allLanguages().indexOf(st.uiLanguage)));
    setCheckedQuietly(m_launchAtLogin, st.launchAtLogin);
}

// Writes the wish first and corrects it on failure: if enable() fails and isEnabled() is false,
// the setting goes to true and then back to false.
void General::setLaunchAtLogin(bool on) {
    settings().updateLaunchAtLogin(on);
    platform::LaunchAtLogin launch;
    // The entry's name and program path must be set before the calls below act on them.
    launch.setup(QStringLiteral("Nuvora"), QCoreApplication::applicationFilePath());
    const bool done = on ? launch.enable() : launch.disable();
    if (!done) {
        // The setting follows what the system really does.
        appLogError(QStringLiteral("Could not %1 launch at login").arg(on ? QStringLiteral("enable") : QStringLiteral("disable")));
        settings().updateLaunchAtLogin(launch.isEnabled());
    }
}

} // namespace settingsCategories
