#pragma once
// What rclone's statistics group of a job tells of its end once rclone no
// longer lists the job itself: rclone forgets a finished job after a while
// (a minute by default) but keeps its group's figures and files.

#include "controller/api/api.h"
#include "controller/provider/core_transferred_notifier.h"
#include "model/stats_item.h"
#include "model/transferred_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Whether a statistics group rclone lists holds nothing of a job: rclone
// makes such a group for any group it is asked about. Its elapsed time runs
// from when it was made, so only the time spent transferring counts.
bool statsGroupHoldsNothing(const StatsItem& s);

// The time a job's files took, from the first start to the last end rclone
// lists for them; nothing when it does not list both.
std::optional<double> secondsOfFiles(const QList<TransferredItem>& files);

// What rclone's statistics group `group` on `target` (the selected rclone
// when none) tells of a job that rclone no longer follows. A group it does
// not list (`listed` false), or an empty one, holds nothing of the job.
// Otherwise the job ended on this rclone with the group's figures and files;
// it failed when the group counts an error, a fatal or a retry error, or
// lists a file that ended in error (with rclone's last error, else that
// file's). Not read when rclone does not tell the statistics or the files of
// a group it lists.
struct GroupEnd {
    enum class Read { notRead, nothing, ended };
    Read read = Read::notRead;
    bool failed = false;
    QString error;  // why it failed
    CoreTransferredNotifier::EarlierRunEnd end;
};
QCoro::Task<GroupEnd> endOfGroup(QString group, bool listed, std::optional<API::Target> target = {});
