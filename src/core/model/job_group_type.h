#pragma once
// The kind of a job group. The declaration order matters: a stored label is
// mapped back to the first value, in this order, whose label equals it.

#include <QString>
#include <optional>

enum class JobGroupType { none, copy, move, download, delete_, sync, newFolder, rename, upload };

// Every value, in declaration order.
inline constexpr JobGroupType kAllJobGroupTypes[] = {
    JobGroupType::none,   JobGroupType::copy,      JobGroupType::move,   JobGroupType::download, JobGroupType::delete_,
    JobGroupType::sync,   JobGroupType::newFolder, JobGroupType::rename, JobGroupType::upload};

// The label that is stored, shown and written to the job-state log ("Copy", "New Folder", ...).
QString jobGroupTypeLabel(JobGroupType type);
// The value's name ("copy", "newFolder", "delete", ...).
QString jobGroupTypeName(JobGroupType type);
// "JobGroupType." followed by the value's name.
QString jobGroupTypeToString(JobGroupType type);
// The first value whose label equals `label`; `none` when no label matches.
JobGroupType jobGroupTypeFromLabel(const QString& label);
// No stored label gives no type; otherwise as jobGroupTypeFromLabel.
std::optional<JobGroupType> jobGroupTypeFromStoredLabel(const std::optional<QString>& label);
