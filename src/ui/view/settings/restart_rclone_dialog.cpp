#include "view/settings/restart_rclone_dialog.h"

#include "controller/embedded_rclone_manager.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>

namespace {

// The outcome, on the main window whether or not the settings are still open.
// A failure says why: the encrypted configuration that has no password, or
// what the new rclone said when it ended.
void handleRestartResult(bool ok) {
    const AppLocalizations& t = AppLocalizations::current();
    if (ok) {
        showAlertDialog(t.ok(), t.rcloneRestarted(), t.success());
        return;
    }
    const QString why = EmbeddedRcloneManager::instance().lastStartFailure();
    showAlertDialog(t.ok(), why.isEmpty() ? t.failedToRestartRclone() : t.rcloneNotRestartedBecause(why), t.error());
}

QCoro::Task<void> restartAfterPasswordWrites(SettingsState state, QPointer<SettingsController> settings) {
    // Stopping the old server and starting the new one takes seconds: the
    // spinner says the program is at work until the outcome shows.
    QPointer<QWidget> progress = showLoadingDialog();
    if (progress)
        progress->setObjectName(QStringLiteral("restartRcloneProgress"));
    // rclone asks the secret store for the configuration password: a write
    // still under way ends first, so the new server gets what was stored (a
    // refused one has been told and is not in the settings any more).
    if (settings)
        co_await settings->configPasswordWritten();
    const RcloneSettings s = embeddedRcloneSettings(state);
    const bool ok = co_await EmbeddedRcloneManager::instance().restart(s.logEnabled, s.logFilePath, s.logLevel,
                                                                       s.globalFlags, s.configPath, s.rclonePath);
    if (progress)
        DialogHost::instance().close(progress);
    handleRestartResult(ok);
}

void handleProceed(QWidget* dialog, SettingsState state, QPointer<SettingsController> settings) {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_confirm_restart_rclone"));
    DialogHost::instance().close(dialog, true);
    [[maybe_unused]] auto running = restartAfterPasswordWrites(std::move(state), settings);
}

} // namespace

void confirmRestartRcloneDialog(QWidget* context, SettingsController& settings) {
    Q_UNUSED(context);
    const AppLocalizations& t = AppLocalizations::current();
    // This copy is the one restarted with, whatever changes meanwhile.
    const SettingsState state = settings.state();
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomTextButton(t.proceed());
    proceed->setObjectName(QStringLiteral("proceedButton"));
    auto* d = new CustomDialog(t.warning(), CustomDialog::contentLabel(t.confirmRestartRclone()), {cancel, proceed});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("confirmRestartRcloneDialog"));
    d->setMaximumWidth(560);
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    QPointer<SettingsController> controller(&settings);
    QObject::connect(proceed, &QAbstractButton::clicked, d,
                     [d, state, controller] { handleProceed(d, state, controller); });
    DialogHost::instance().show(d);
}
