#pragma once
// The details of one job group: its totals and the files it transferred, or
// the "not found" form when the group is unknown (a notification of an
// earlier run).

#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

class QWidget;

namespace jobGroupInfo {
// "N/A", or the time in the locale's numeric date (four-digit year) and a
// 24-hour time with seconds, shown in local time.
QString formatDateTime(const QDateTime& time, const QLocale& locale);
// The value of each label row, in order: group id, type, source, destination,
// start time, total size, files, transfer time, errors.
QStringList rowValues(const DbJobGroupInfo& info, const QLocale& locale);
} // namespace jobGroupInfo

// What of a group's details could not be read, and why (empty: read).
struct JobGroupInfoReadFailure {
    QString group;  // the group itself: nothing of it is shown
    QString files;  // its transferred files: the list is not shown
};

// The dialog's view (not shown); tests and screenshots look at it directly.
// `windowHeight`: the height of the window it will be shown in (0: not known);
// a lower window makes the items table lower before the details scroll.
// A failed read is said with its reason, never as "not found".
QWidget* makeJobGroupInfoDialog(const std::optional<DbJobGroupInfo>& info,
                                const std::optional<QList<DbTransferredItem>>& items, int windowWidth,
                                int windowHeight = 0, const JobGroupInfoReadFailure& failure = {});

// Shows the details on the window's dialog layer; closes on its button or a
// click outside. Returns at once.
void showJobGroupInfoDialog(const std::optional<DbJobGroupInfo>& info,
                            const std::optional<QList<DbTransferredItem>>& items,
                            const JobGroupInfoReadFailure& failure = {});

// The details of the group of this name as the database holds them (the
// notification's details), with what could not be read said so.
void showStoredJobGroupInfo(const QString& jobGroupIdString);

// The details of exactly this group as its run saved them (its run, its key
// and its name): the "not found" form while none is saved (a group still
// running); a read the database refused is said with its reason.
void showSavedJobGroupInfo(const QString& sessionId, const QString& runKey, const QString& jobGroupIdString);
