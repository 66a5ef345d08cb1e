#include "controller/remote_hooks.h"

#include "controller/connection_hooks.h"
#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/providers.h"

void registerRemoteHooks() {
    ConnectionHooks::setRemoteListLoader([]() -> QCoro::Task<bool> {
        return FetchRemoteList::instance().reload();
    });
    ConnectionHooks::setProvidersLoader([]() -> QCoro::Task<void> { return Providers::instance().init(); });
    ConnectionHooks::setMountOptionsLoader([]() -> QCoro::Task<void> { return MountController::instance().init(); });
}
