/*
 * Connects file listings to the remote list through a callback.
 */
#include "controller/remote_hooks.h"

#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"

void registerRemoteHooks() {
    // Each lookup calls instance() anew; registering does not.
    FileListingService::setRemoteLookup(
        [](const QString& name) { return FetchRemoteList::instance().getRemoteItem(name); });
}
