#include "view/mount_and_sync/sync_job_actions.h"

#include "controller/provider/job_state_log.h"
#include "controller/task_scheduler.h"
#include "l10n/app_localizations.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/jobs/sync_run_actions.h"
#include "view/mount_and_sync/job_editor_steps.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/mount_and_sync/sync_job_store.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

namespace syncJobActions {

namespace {

void showErrorDialog(const QString& message) {
    const AppLocalizations& l = AppLocalizations::current();
    showAlertDialog(l.ok(), message, l.error());
}

// Editors whose save is under way.
QSet<const SyncJobDlg*>& saving() {
    static QSet<const SyncJobDlg*> editors;
    return editors;
}

} // namespace

void saveJob(SyncJobDlg& dlg) {
    if (saving().contains(&dlg))
        return;
    SyncJobState& state = dlg.state();
    const AppLocalizations& l = AppLocalizations::current();
    if (!state.loadError.isEmpty()) {
        // What the editor holds is not the stored job: saving would overwrite it.
        showErrorDialog(l.jobSettingsUnreadable(state.loadError));
        return;
    }
    // Refused with the reason; never changed behind the user's back.
    if (const QString why = state.jobNameRefusalOnSave(); !why.isEmpty()) {
        showErrorDialog(why);
        return;
    }
    QString refused;
    const std::optional<QString> config = syncJobStore::buildConfigJson(state, &refused);
    if (!config) {
        showErrorDialog(refused);  // the fields keep what the user typed
        return;
    }
    saving().insert(&dlg);
    const auto done = qScopeGuard([&dlg] { saving().remove(&dlg); });
    const syncJobStore::SaveResult saved = syncJobStore::saveJob(state, *config, state.now());
    if (!saved.ok) {
        showErrorDialog(saved.error);  // nothing was written: the editor stays open as it was
        return;
    }
    TaskScheduler::instance().rescheduleTasks();
    if (dlg.args().refreshJobs)
        dlg.args().refreshJobs();
    UsageDataCollector::instance().logEvent(
        QStringLiteral("on_sync_job_dlg_save_job"),
        {{"job_type", syncJobDlgTypeText(dlg.args().dlgType).toStdString()}, {"1_to_n", !saved.childIds.isEmpty()}});
    dlg.closeDialog();
}

namespace {
// Editors whose run is being started.
QSet<const SyncJobDlg*>& starting() {
    static QSet<const SyncJobDlg*> editors;
    return editors;
}

QCoro::Task<void> startRun(QPointer<SyncJobDlg> dlg, Job main, QList<Job> children, RunStarter start) {
    const SyncJobDlg* key = dlg.data();
    starting().insert(key);
    // Once rclone has taken the main job the editor closes; a refusal is told
    // with rclone's reason and the editor stays open with its values.
    QCoro::Task<bool> run = start(dlg.data(), std::move(main), std::move(children));
    const bool started = co_await std::move(run);
    starting().remove(key);
    if (started && dlg)
        dlg->closeDialog();
}
} // namespace

void runJob(SyncJobDlg& dlg, RunStarter start) {
    if (starting().contains(&dlg))
        return;
    SyncJobState& state = dlg.state();
    QString refused;
    const std::optional<QString> config = syncJobStore::buildConfigJson(state, &refused);
    if (!config) {
        showErrorDialog(refused);  // the fields keep what the user typed
        return;
    }
    // The runner keeps its own copies: nothing here outlives the editor.
    QList<Job> jobs = syncJobStore::standaloneRunJobs(state, *config, state.now());
    if (jobs.isEmpty())
        return;
    const Job main = jobs.takeFirst();
    [[maybe_unused]] auto running = startRun(QPointer<SyncJobDlg>(&dlg), main, jobs, std::move(start));
}

void runJob(SyncJobDlg& dlg) {
    runJob(dlg, [](QWidget* context, Job main, QList<Job> children) {
        return runSyncAndShowSnackBar(context, &JobStateLogNotifier::instance(), std::move(main), std::move(children));
    });
}

void performDryRun(SyncJobDlg& dlg, DryRunStarter start) {
    SyncJobState& state = dlg.state();
    QString refused;
    const std::optional<QString> config = syncJobStore::buildConfigJson(state, &refused);
    if (!config) {
        showErrorDialog(refused);  // the fields keep what the user typed
        return;
    }
    QList<Job> jobs = syncJobStore::dryRunJobs(state, *config, state.now());
    const Job main = jobs.takeFirst();
    start(&dlg, main, jobs);
}

void performDryRun(SyncJobDlg& dlg) {
    performDryRun(dlg, [](QWidget* context, Job job, QList<Job> childJobs) {
        [[maybe_unused]] auto running =
            dryRunSync(context, &JobStateLogNotifier::instance(), std::move(job), std::move(childJobs));
    });
}

void showSaveToJobDialog(SyncJobDlg& dlg) {
    const AppLocalizations& l = AppLocalizations::current();
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    QLineEdit* name = makeJobNameField(dlg.state());
    name->setMinimumWidth(360);
    box->addWidget(name);
    QLabel* refusal = makeJobNameRefusalLine(name, dlg.state());
    refusal->setMaximumWidth(480);
    box->addWidget(refusal);
    auto* cancel = new CustomTextButton(l.cancel());
    cancel->setObjectName(QStringLiteral("saveToJobsCancel"));
    auto* save = new CustomTextButton(l.save());
    save->setObjectName(QStringLiteral("saveToJobsSave"));
    auto* frame = new CustomDialog(l.jobName(), content, {cancel, save});
    frame->setObjectName(QStringLiteral("saveToJobsDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, frame, [frame] { DialogHost::instance().close(frame, false); });
    QObject::connect(save, &QAbstractButton::clicked, frame, [frame] { DialogHost::instance().close(frame, true); });
    DialogHost::setDefaultButton(save); // Return in the name field saves
    // The field writes into the editor: it goes when the editor goes.
    QObject::connect(&dlg, &QObject::destroyed, frame, [frame] { DialogHost::instance().close(frame); });
    const QPointer<SyncJobDlg> editor(&dlg);
    DialogHost::instance().show(frame, {}, [editor](const QVariant& result) {
        if (editor && result.isValid() && result.toBool())
            saveJob(*editor);
    });
    name->setFocus();
}

SyncJobDlgActions actions(JobEditorFolderPicker pickFolder) {
    return {.saveJob = &saveJob,
            .runJob = [](SyncJobDlg& dlg) { runJob(dlg); },
            .performDryRun = [](SyncJobDlg& dlg) { performDryRun(dlg); },
            .showSaveToJobDialog = &showSaveToJobDialog,
            .loadJobData = &syncJobStore::loadJobData,
            .pickFolder = std::move(pickFolder)};
}

} // namespace syncJobActions
