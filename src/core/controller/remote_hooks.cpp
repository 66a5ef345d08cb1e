#include "controller/remote_hooks.h"

#include "controller/connection_hooks.h"
#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/mount_controller.h"
#include "controller/providers.h"

void registerRemoteHooks() {
    ConnectionHooks::setRemoteListLoader([]() -> QCoro::Task<bool> {
        return FetchRemoteList::instance().reload();
    });
    ConnectionHooks::setProvidersLoader([]() -> QCoro::Task<void> { return Providers::instance().init(); });
    ConnectionHooks::setMountOptionsLoader([]() -> QCoro::Task<void> { return MountController::instance().init(); });
    // Listings read a remote's options (a Dropbox Business remote gets "/" after its colon).
    FileListingService::setRemoteLookup(
        [](const QString& name) { return FetchRemoteList::instance().getRemoteItem(name); });
}
