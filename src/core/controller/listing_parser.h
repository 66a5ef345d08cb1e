#pragma once
// A direct reader for rclone's "operations/list" answers: one pass over the
// bytes into FileItems, without building a JSON document first. Large folders
// (100,000 entries, ~20 MB) are read several times faster this way.

#include "model/compare_item.h"
#include "model/file_item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The entries of the answer's "list" array, read by the same rules as
// FileItem::fromJson. Nothing (and the reason in *error) when the body is not
// a JSON object with a "list" array of such entries. Sets *unsupported
// as well when an entry uses a form this reader leaves to the general JSON
// reader (a nested "Parent", a fractional "Size"). Without requireMimeType an
// entry may lack "MimeType" (a listing asked for with "noMimeType").
std::optional<QList<FileItemPtr>> readListingEntries(const QByteArray& body, QString* error, bool* unsupported,
                                                     bool requireMimeType = true);

// The same entries in the comparison's slim form, "MimeType" not required;
// an entry's ID is its Path when the answer gives none (ParentPath is left
// to the caller). Read by the same rules, with the same refusals.
std::optional<QList<CompactFileItemPtr>> readCompactListingEntries(const QByteArray& body, QString* error,
                                                                   bool* unsupported);
