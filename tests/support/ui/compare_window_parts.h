#pragma once
// A compare window's parts for tests that copy and delete nothing: queues
// whose copies and deletes are refused as a failed request is (-1), job status
// and cancellation through rclone, the folder chooser the test gives (none:
// the side buttons are disabled), destination folders listed through rclone
// and nobody to ask about clashes. The queues outlive every window given them.

#include "controller/compare_file_ops.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/transfer_items_notifier.h"
#include "view/compare/sync_folder_compare_dlg.h"

struct IdleCompareQueues {
    CompareFileOps ops = CompareFileOps::withRcloneJobs(
        [](JobStateLogNotifier*, QList<FileItemPtr>, FileItemPtr) -> QCoro::Task<qint64> { co_return -1; },
        [](JobStateLogNotifier*, QList<FileItemPtr>) -> QCoro::Task<qint64> { co_return -1; });
    TransferItemsNotifier transfers{ops};
    CompareDeleteItemNotifier deletes{ops};

    CompareWindowParts parts(CompareWindowParts::BrowseFolder browse = {}) {
        return {.deletes = &deletes,
                .transfers = &transfers,
                .browseFolder = std::move(browse),
                .listDestination = &nameClash::listDestination};
    }
};
