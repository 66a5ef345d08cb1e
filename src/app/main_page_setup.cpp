#include "main_page_setup.h"

#include "main_window.h"
#include "controller/compare_file_ops.h"
#include "controller/fetch_remote_list.h"
#include "controller/file_operation.h"
#include "controller/main_page_controller.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "controller/provider/transfer_items_notifier.h"
#include "util/analytics/startup_record.h"
#include "controller/mount_util.h"
#include "view/jobs/job_file_exchange.h"
#include "view/jobs/job_manager.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "controller/sync_notification.h"
#include "controller/sync_runner.h"
#include "l10n/app_localizations.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/mount_manager_dlg.h"
#include "view/mount_and_sync/mount_save.h"
#include "view/mount_and_sync/sync_job_actions.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/main/main_menu_commands.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_services.h"
#include "view/explorer/name_clash_dialog.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/main/job_group_info_dlg.h"
#include "view/main/main_page.h"
#include "view/main/sync_notifications.h"
#include "view/main/tray.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_manager_dialog.h"
#include "view/remote/remote_panel.h"
#include "view/remote/remote_wizard_widgets.h"
#include "view/settings/connection_manager_dlg.h"
#include "view/settings/categories/embedded_rclone.h"
#include "view/settings/settings_dialog.h"
#include "view/main/update_notice.h"

#include "util/window.h"

#include <QLayout>
#include <QSystemTrayIcon>

namespace startup {

MainPage* installMainPage(MainWindow* window, bool isMainWindow, Preferences& prefs) {
    auto* controller = new MainPageController(isMainWindow, prefs);
    // The start-up record: sent now and then daily by the sender itself
    // (calling it again only refreshes where the remote types come from).
    QObject::connect(controller, &MainPageController::startupRecordDue, controller, [] {
        StartupRecordSender::instance().start([] {
            QStringList types;
            for (const RemoteItemPtr& item : FetchRemoteList::instance().remoteItems())
                types << item->type;
            return types;
        });
    });
    // The auto-mount at start mounts through the mount service (not waited for).
    // A saved auto-mount that rclone refuses is told and its row marked, as
    // the mount manager's own Mount button does.
    QObject::connect(controller, &MainPageController::autoMountDue, controller, [](const Mount& mount) {
        [[maybe_unused]] auto running = [](Mount m) -> QCoro::Task<void> {
            const SavedMountOutcome outcome = co_await mountSaved(m, &JobStateLogNotifier::instance());
            tellSavedMountOutcome(m, true, outcome);
        }(mount);
    });
    // Every update check of the main window can tell of a newer version.
    if (isMainWindow)
        installUpdateNotices();
    // The tray lives in the main window's process only: set up when the window
    // is first closed to it (or a second after start once the user knows), its
    // menu rebuilt after every mount change.
    if (isMainWindow) {
        QObject::connect(controller, &MainPageController::trayWanted, controller,
                         [] { Tray::instance().setupTray(); });
        window->setTray({.setup = [] { return Tray::instance().setupTray(); },
                         .available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); }});
        Tray::instance().followMountChanges();
    }
    // What the ribbon opens (handed to the page below).
    MainMenuCommands commands;
    commands.showNewRemoteDialog = [] { RemoteConfigDialog::show(AppLocalizations::current().newRemote()); };
    commands.showRemoteManager = [] { RemoteManagerDialog::show(); };
    commands.showConnectionManager = [] { ConnectionManagerDialog::show(nullptr); };
    commands.showSettingsDialog = [] { SettingsDialog::show(nullptr); };
    // The mount dialog saves and mounts, and checks the mount driver; the mount
    // manager opens it with these for New mount and Edit.
    const MountDialogActions mountActions = mountDialogActions();
    if (!mountActions.complete())
        qFatal("installMainPage: the mount dialog has no save or no first-frame step");
    commands.showMountManager = [mountActions] { MountManagerDlg::show(mountActions); };
    // The job editor's Save, Run, Dry run, "Save to Jobs" and the load of an
    // edited job; its folders are picked in the browse dialog. Every editor
    // gets these, whether the ribbon, the explorer or the job manager opens it.
    const SyncJobDlgActions editorActions = syncJobActions::actions([](QString remote, QString path) {
        return BrowseRemoteFolderDialog::browse(std::move(remote), std::move(path));
    });
    if (!editorActions.complete())
        qFatal("installMainPage: the job editor lacks one of its actions");
    // The job manager's export and import go through the connection's remotes.
    const JobFileExchange jobFiles = remoteJobFileExchange();
    if (!jobFiles.complete())
        qFatal("installMainPage: the job manager has no export or no import");
    commands.showJobManager = [editorActions, jobFiles] { JobManager::show(editorActions, jobFiles); };
    commands.showSyncJobDialog = [editorActions] {
        SyncJobDlg::show(nullptr, editorActions, {.dlgType = SyncJobDlgType::standalone});
    };
    // The compare window's copies and deletes go through the explorer's file
    // operations (a copy under its destination item's name: a kept copy's
    // numbered one), their status and cancellation through rclone. Its queues
    // live with the window (a copy goes on when the compare window closes);
    // its sides are picked in the browse dialog. A copy's destination folders
    // are listed through rclone, and names that turned up there since the
    // comparison are asked about in the name clash dialog.
    static const CompareFileOps compareOps =
        CompareFileOps::withRcloneJobs(&FileOperation::copyToDestinationName, &FileOperation::deleteFileItems);
    const CompareWindowParts compareParts{
        .deletes = new CompareDeleteItemNotifier(compareOps, window),
        .transfers = new TransferItemsNotifier(compareOps, nullptr, {}, window),
        .browseFolder = [](QString remote, QString path) {
            return BrowseRemoteFolderDialog::browse(std::move(remote), std::move(path));
        },
        .listDestination = &nameClash::listDestination,
        .clashAsker = nameClashDialog::asker()};
    if (!compareOps.complete() || !compareParts.complete())
        qFatal("installMainPage: the compare window lacks a queue, a file call, its folder chooser or its "
               "destination check");
    commands.showCompareWindow = [compareParts] { SyncFolderCompareDlg::show(compareParts); };
    // A configuration password the secret store refused is told, wherever it was typed.
    showConfigPasswordFailures(SettingsController::instance());
    // What the explorer opens in other parts: the job editor and the mount
    // dialog for a panel (its tree's Sync and Mount, the mount buttons), the
    // remote wizard ("New Remote" entries, the tab's edit button) and the
    // remote manager's compact cards in a panel's overview.
    ExplorerServices explorer;
    explorer.showSyncJobDialog = [editorActions](int panel) {
        SyncJobDlg::show(nullptr, editorActions, {.dlgType = SyncJobDlgType::standalone, .tabIndex = panel});
    };
    explorer.showMountDialog = [mountActions](int panel) { MountDialog::show(panel, mountActions); };
    explorer.newRemote = [](std::function<void()> onNewRemoteAdded) {
        RemoteConfigDialog::show(AppLocalizations::current().newRemote(), std::nullopt, std::move(onNewRemoteAdded));
    };
    explorer.editRemote = [](const QString& remoteName, std::function<void()> onDone) {
        RemoteConfigDialog::show(AppLocalizations::current().editRemote(), remoteName, std::move(onDone));
    };
    explorer.remoteCard = &RemotePanel::explorerCard;
    explorer.transferAskers = explorer_commands::userAskers();
    // Every ribbon command and every explorer service has its window: a
    // missing one is a fault of this file, stopped here rather than shown as
    // a dead button.
    if (!commands.complete())
        qFatal("installMainPage: a ribbon command has no window to open");
    if (!explorer.complete())
        qFatal("installMainPage: an explorer service has no window to open");
    // The explorer panels: one view per shown slot (panel 0 with the local
    // disks), each given the services; a newly adopted connection starts every
    // shown panel's tabs again.
    auto panelFactory = [explorer](int index, bool holdsLocalDisks, QWidget* slot) -> QWidget* {
        return new ExplorerPanelView(index, holdsLocalDisks, explorer, slot);
    };
    QObject::connect(controller, &MainPageController::connectionReplaced, controller, [] {
        for (int i = 0; i < ExplorerPanelKeys::kSlots; ++i)
            if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(i))
                panel->resetTabs();
    });
    auto* page = new MainPage(controller, std::move(commands), std::move(panelFactory));
    // Finished runs are told through the desktop's notifications while the page lives.
    QObject::connect(&SyncRunEvents::instance(), &SyncRunEvents::syncCompleted, page,
                     [](const SyncCompletedNotification& n) {
                         const SyncNotificationTexts texts = syncCompletedNotificationTexts(
                             n.jobTitle, n.srcFs, n.dstFs, n.errors, n.transfers, n.totalTransfers,
                             n.totalBytes, n.scheduledRun, n.jobGroupIdString);
                         [[maybe_unused]] auto shown = showNotificationSyncCompleted(texts);
                     });
    // Runs that did not start, or whose start rclone did not answer, likewise.
    QObject::connect(&SyncRunEvents::instance(), &SyncRunEvents::startNotice, page,
                     [](const SyncStartNotice& n) {
                         [[maybe_unused]] auto shown = showNotificationSyncStartNotice(syncStartNoticeTexts(n));
                     });
    // The jobs area; a double-click on a job opens its source and destination;
    // a completed job's Details show what its run saved.
    auto* jobsArea = new JobsTabBarView([page](const QString& source, const QString& destination) {
        page->openSourceAndDestinationRemote(source, destination);
    });
    QObject::connect(jobsArea, &JobsTabBarView::detailsRequested, page,
                     [](const QString& sessionId, const QString& runKey, const QString& name) {
                         showSavedJobGroupInfo(sessionId, runKey, name);
                     });
    page->jobsArea()->layout()->addWidget(jobsArea);
    // The page answers the tray's menu while it lives.
    if (isMainWindow)
        QObject::connect(&Tray::instance(), &Tray::itemClicked, page,
                         [](const QString& key) { [[maybe_unused]] auto handled = Tray::instance().onTrayMenuItemClick(key); });
    window->setMainPage(page); // the root places the frameless window
    return page;
}

} // namespace startup
