#pragma once
// Writing all saved jobs into one JSON file and reading such a file back into
// the job table. A file is one compact JSON array of job rows (the 15 columns
// of Job::toJson). An import gives every job a new id and rewrites the links
// between parents and their extra-destination children to the new ids; it is
// one transaction, so a file that cannot be read changes nothing.

#include "db/db_result.h"
#include "db/job.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace jobTransfer {

// "rclone_jobs_2026-12-14_21-05-03-123.json": the local time with ":" and "."
// as "-" and "T" as "_" (microseconds are written when they are not zero,
// which Qt's millisecond clock never gives).
QString jobsFileName(const QDateTime& time);
// The time as ISO 8601 without a zone and with milliseconds.
QString isoTime(const QDateTime& time);

// Writes the jobs into a new file in the program's temporary folder; its full
// path, or an empty text (with a log line) when it could not be written.
QString exportJobsToTempFile(const QList<Job>& jobs, const QDateTime& now = QDateTime::currentDateTime());

// The largest job file an import reads: thousands of jobs fit well below it,
// while a file of another kind (or a damaged one) is refused before it is read.
inline constexpr qint64 kMaxImportFileBytes = 16 * 1024 * 1024;

// The longest text an import takes for a column, in characters: far above
// what the program writes, far below what would stall the window (a title of
// megabytes takes seconds to lay out on every repaint). An entry with a longer
// text is refused, and so is the whole file.
inline constexpr qsizetype kMaxImportTitleLength = 1000;
inline constexpr qsizetype kMaxImportNameLength = 1000;          // remote and connection names
inline constexpr qsizetype kMaxImportPathLength = 32767;         // the longest path Windows allows
inline constexpr qsizetype kMaxImportSettingsLength = 1 << 20;   // the settings record and the child list
inline constexpr qsizetype kMaxImportShortLength = 64;           // times, the child flag and the parent id
qsizetype maxImportLength(int column);

// Reads a job file into the table (a file above kMaxImportFileBytes is refused unread): parents first, then children (their
// parentId mapped to the new parent, or cleared when the parent is not in the
// file), then each parent's child list mapped to the new ids (ids that were
// not imported are dropped). A text longer than maxImportLength of its column
// refuses the file, naming the entry and the column. The imported jobs in insertion order, or the
// reason nothing was imported.
DbResult<QList<Job>> importJobsFromFile(const QString& path, const QDateTime& now = QDateTime::currentDateTime());

} // namespace jobTransfer
