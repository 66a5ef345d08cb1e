/*
 * Links the update checker to the dialogs the user sees. The checker's updateAvailable signal
 * builds and shows a dialog about the newer version, whichever check found it. A check the user
 * asks for relies on that same signal for a newer version and adds its own message when the
 * program is up to date or the check failed. The signal must therefore be connected before such a
 * check starts.
 */
#include "view/main/update_notice.h"

#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "util/dlg_util.h"
#include "util/url_launcher.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {
void showNotice(const UpdateInfo& info) { DialogHost::instance().show(makeUpdateAvailableNotice(info)); }
} // namespace

void installUpdateNotices(UpdateChecker* checker) {
    UpdateChecker* c = checker ? checker : &UpdateChecker::instance();
    if (c->property("noticesInstalled").toBool())
        return;
    // The mark is kept on the checker itself, so a second call for the same checker adds no second
    // connection and one signal does not open two notices.
    c->setProperty("noticesInstalled", true);
    QObject::connect(c, &UpdateChecker::updateAvailable, c, [](const UpdateInfo& info) { showNotice(info); });
}

QWidget* makeUpdateAvailableNotice(const UpdateInfo& info) {
    const AppLocalizations& t = AppLocalizations::current();
    QLabel* message = CustomDialog::contentLabel(t.newVersionAvailable(info.version, Global::appVersion()));
    message->setObjectName(QStringLiteral("updateMessage"));
    QList<QWidget*> actions;
    // The buttons are made before the dialog they close, so their handlers share this holder,
    // which is filled once the dialog exists. The inner QPointer turns null when the dialog is
    // destroyed, and the handlers then close nothing.
    auto self = std::make_shared<QPointer<QWidget>>();
    if (info.releaseNotesUrl.isValid()) {
        auto* notes = new CustomTextButton(t.releaseNotes());
        notes->setObjectName(QStringLiteral("releaseNotesButton"));
        QObject::connect(notes, &QAbstractButton::clicked, notes, [url = info.releaseNotesUrl] { launchURL(url); });
        actions << notes;
    }
    auto* later = new CustomTextButton(t.close());
    later->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(later, &QAbstractButton::clicked, later, [self] {
        if (*self)
            DialogHost::instance().close(*self);
    });
    actions << later;
    // Without a valid download URL the button is left out, and Close remains as a way to end the
    // notice.
    if (info.downloadUrl.isValid()) {
        auto* download = new CustomFilledButton(
            [self, url = info.downloadUrl] {
                launchURL(url);
                if (*self)
                    DialogHost::instance().close(*self);
            },
            t.download());
        download->setObjectName(QStringLiteral("downloadButton"));
        actions << download;
    }
    auto* dialog = new CustomDialog(CustomDialog::titleLabel(t.updateAvailableTitle()), message, actions);
    dialog->setFrame(CustomDialog::Frame::Alert);
    dialog->setObjectName(QStringLiteral("updateAvailableDialog"));
    *self = dialog;
    return dialog;
}

QCoro::Task<UpdateCheckResult> checkForUpdatesNow(UpdateChecker* checker) {
    UpdateChecker* c = checker ? checker : &UpdateChecker::instance();
    installUpdateNotices(c); // the newer-version notice comes from the checker's signal
    const UpdateCheckResult r = co_await c->checkNow();
    // Read after the wait, so the messages use the language current when the check ends.
    const AppLocalizations& t = AppLocalizations::current();
    if (r.outcome == UpdateCheckResult::Outcome::upToDate)
        showMessageDialog(t.upToDateTitle(), t.upToDateMessage(Global::appVersion()));
    else if (r.outcome == UpdateCheckResult::Outcome::failed)
        showMessageDialog(t.error(), t.updateCheckFailed(r.error));
    co_return r;
}
