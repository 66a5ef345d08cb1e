/*
 * Builds the section for the embedded rclone and links its controls to the settings in both
 * directions. A user's change goes from the control's callback straight to the controller, while
 * refresh() copies the state back into the controls. The log switch also governs the folder, file
 * name and level rows, which are usable only while logging is on. A refused configuration password
 * is handled twice from one signal: the section corrects its field, and
 * showConfigPasswordFailures() raises the alert whether or not a section exists.
 */
#include "view/settings/categories/embedded_rclone.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "util/debounced_field.h"
#include "util/dlg_util.h"
#include "util/location_mixin.h"
#include "util/text_input_mixin.h"
#include "view/settings/categories/locations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

void showConfigPasswordFailures(SettingsController& settings) {
    // A QPointer turns null when its controller is destroyed, so a new controller that happens to
    // get the same address is still connected.
    static QPointer<SettingsController> watched;
    if (watched == &settings)
        return;
    watched = &settings;
    // The controller is sender and context at once, so the connection lasts as long as it does.
    // The texts are looked up when the signal arrives, which puts the alert in the language then
    // in force.
    QObject::connect(&settings, &SettingsController::configPasswordNotSaved, &settings, [](const QString& reason) {
        const AppLocalizations& t = AppLocalizations::current();
        showAlertDialog(t.ok(), t.rcloneConfigPasswordNotSaved(reason), t.error());
    });
}

namespace settingsCategories {

EmbeddedRclone::EmbeddedRclone(SettingsController& s, QWidget* parent)
    : SettingsCategory(s, QStringLiteral("embeddedRclone"), true, parent) {
    const AppLocalizations& t = AppLocalizations::current();
    const SettingsState& st = s.state();
    addHeading(t.embeddedRclone());
    column()->addSpacing(10);
    m_killWithApp = checkBox(t.stopRcloneWithApp(), QStringLiteral("killRcloneWithAppCheckBox"), st.killRcloneWithApp,
                             [&s](bool on) { s.updateKillRcloneWithApp(on); });
    column()->addWidget(m_killWithApp);
    m_logEnabled = checkBox(t.embeddedRcloneLogEnabled(), QStringLiteral("rcloneLogEnabledCheckBox"),
                            st.rcloneLogEnabled, [&s](bool on) { s.updateRcloneLogEnabled(on); });
    column()->addWidget(m_logEnabled);

    m_logFolder = locationRow(t.rcloneLogFolder(), st.rcloneLogFolder, true,
                              [&s](QString v) { s.updateRcloneLogFolder(v); }, st.rcloneLogEnabled);
    m_logFolder->setObjectName(QStringLiteral("rcloneLogFolderRow"));
    m_logFolder->setParent(this);
    column()->addWidget(m_logFolder);
    column()->addSpacing(10);
    // The log file is a bare name rather than a path, so the folder flag is left empty.
    m_logFile = locationRow(t.logFileName(), st.rcloneLogFileName, std::nullopt,
                            [&s](QString v) { s.updateRcloneLogFileName(v); }, st.rcloneLogEnabled);
    m_logFile->setObjectName(QStringLiteral("rcloneLogFileNameRow"));
    m_logFile->setParent(this);
    column()->addWidget(m_logFile);
    column()->addSpacing(10);

    auto* levelRow = new QWidget(this);
    auto* ll = new QHBoxLayout(levelRow);
    ll->setContentsMargins(20, 0, 0, 0);
    ll->setSpacing(0);
    // The stretches 2, 3 and 1 share the width left by the margin: a 620 px row has 600 px to
    // give, about 200 for the label, 300 for the dropdown and 100 for the empty widget.
    ll->addWidget(label(t.embeddedRcloneLogLevel()), 2);
    m_logLevel = dropdown(QStringLiteral("rcloneLogLevelDropdown"), t.embeddedRcloneLogLevel(), [&s](int index) {
        // The index is a position in the same list that fills the dropdown below, so both must
        // keep one order. The check drops -1, Qt's index for no selection.
        const QList<RcloneLogLevel>& all = settings::allLogLevels();
        if (index >= 0 && index < all.size())
            s.updateRcloneLogLevel(all[index]);
    });
    for (RcloneLogLevel l : settings::allLogLevels())
        m_logLevel->addItem(settings::title(l));
    ll->addWidget(m_logLevel, 3);
    ll->addWidget(new QWidget(levelRow), 1);
    column()->addWidget(levelRow);
    column()->addSpacing(10);

    const QString flagsTip = t.globalFlagDescription() + QStringLiteral("\n") + t.example() + QStringLiteral(": ") +
                             QStringLiteral("--no-check-certificate;--ftp-no-check-certificate;--fast-list");
    m_globalFlags = textInputRow(t.globalFlag(), flagsTip, st.rcloneGlobalFlags, false,
                                 [&s](QString v) { s.updateRcloneGlobalFlags(v); });
    m_globalFlags->setObjectName(QStringLiteral("rcloneGlobalFlagsRow"));
    m_globalFlags->setParent(this);
    column()->addWidget(m_globalFlags);
    column()->addSpacing(20);
    m_configPassword = textInputRow(t.rcloneConfigPassword(), t.rcloneConfigPasswordDescription(),
                                    st.rcloneConfigPassword, true,
                                    [&s](QString v) { s.updateRcloneConfigPassword(v); });
    m_configPassword->setObjectName(QStringLiteral("rcloneConfigPasswordRow"));
    m_configPassword->setParent(this);
    column()->addWidget(m_configPassword);
    // A password the secret store refused is not set: the field says so too.
    connect(&s, &SettingsController::configPasswordNotSaved, this, [this] {
        // The text comes from the settings at the time of the refusal, not from what was typed.
        m_configPassword->debounce()->showRefusedChange(settings().state().rcloneConfigPassword);
    });
    column()->addSpacing(20);
    column()->addWidget(restartRcloneButton(this, s));
    // Has to come last: refresh() uses the member controls, which hold no valid pointer until they
    // are created above.
    refresh();
}

void EmbeddedRclone::refresh() {
    const SettingsState& st = settings().state();
    setCheckedQuietly(m_killWithApp, st.killRcloneWithApp);
    setCheckedQuietly(m_logEnabled, st.rcloneLogEnabled);
    // The switch's callback only writes the setting; the dependent rows are enabled or disabled
    // here, from the state.
    m_logFolder->setRowEnabled(st.rcloneLogEnabled);
    m_logFile->setRowEnabled(st.rcloneLogEnabled);
    // A level that is not in the list gives -1, which leaves the dropdown with no entry selected.
    setCurrentIndexQuietly(m_logLevel, int(settings::allLogLevels().indexOf(st.rcloneLogLevel)));
    m_logLevel->setEnabled(st.rcloneLogEnabled);
    // The path rows keep their text; these two show the settings unless being edited.
    m_globalFlags->setTextFromSettings(st.rcloneGlobalFlags);
    m_configPassword->setTextFromSettings(st.rcloneConfigPassword);
}

} // namespace settingsCategories
