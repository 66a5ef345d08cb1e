/*
 * Maps job group types to two kinds of text and a label back to its type. The two switches hold
 * the texts; the string form adds a prefix to the name, and the reverse lookup runs every known
 * value through the label switch instead of keeping a second table. A label therefore needs
 * changing in one place only, but labels already stored under the old wording then read back as
 * none.
 */
#include "model/job_group_type.h"

QString jobGroupTypeLabel(JobGroupType type) {
    switch (type) {
    case JobGroupType::none: return QStringLiteral("None");
    case JobGroupType::copy: return QStringLiteral("Copy");
    case JobGroupType::move: return QStringLiteral("Move");
    case JobGroupType::download: return QStringLiteral("Download");
    case JobGroupType::delete_: return QStringLiteral("Delete");
    case JobGroupType::sync: return QStringLiteral("Sync");
    case JobGroupType::newFolder: return QStringLiteral("New Folder");
    case JobGroupType::rename: return QStringLiteral("Rename");
    case JobGroupType::upload: return QStringLiteral("Upload");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("None");
}

QString jobGroupTypeName(JobGroupType type) {
    switch (type) {
    case JobGroupType::none: return QStringLiteral("none");
    case JobGroupType::copy: return QStringLiteral("copy");
    case JobGroupType::move: return QStringLiteral("move");
    case JobGroupType::download: return QStringLiteral("download");
    case JobGroupType::delete_: return QStringLiteral("delete");
    case JobGroupType::sync: return QStringLiteral("sync");
    case JobGroupType::newFolder: return QStringLiteral("newFolder");
    case JobGroupType::rename: return QStringLiteral("rename");
    case JobGroupType::upload: return QStringLiteral("upload");
    }
    return QStringLiteral("none");
}

QString jobGroupTypeToString(JobGroupType type) { return QStringLiteral("JobGroupType.") + jobGroupTypeName(type); }

// Compares exactly, case included: "New Folder" gives newFolder, while the name "newFolder" gives
// none. A new enumerator must also be added to kAllJobGroupTypes, or its label will not be found
// here.
JobGroupType jobGroupTypeFromLabel(const QString& label) {
    for (JobGroupType t : kAllJobGroupTypes) {
        if (jobGroupTypeLabel(t) == label)
            return t;
    }
    return JobGroupType::none;
}

std::optional<JobGroupType> jobGroupTypeFromStoredLabel(const std::optional<QString>& label) {
    // Keeps "nothing stored" apart from "stored but unknown": the first gives no type, the second
    // gives none.
    if (!label)
        return std::nullopt;
    return jobGroupTypeFromLabel(*label);
}
