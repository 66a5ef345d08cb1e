#pragma once
// One entry of a folder listing, named exactly as rclone's listing keys.
// Shared by identity: two items are equal only when they are the same object.

#include "model/compact_optional.h"
#include "model/time_text.h"

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class FileItem;
using FileItemPtr = QSharedPointer<FileItem>;

class FileItem {
public:
    // A listing holds one FileItem per entry, so the fields are compact: the
    // optional ones take no more room than their value, the values shared by
    // the entries of a listing (Remote, MimeType, DisplayName) are one shared
    // pointer each, the modification time is kept as the moment it names, and
    // the order leaves no padding between fields.
    OptionalText ID;
    SharedText MimeType;
    TimeText ModTime;
    bool IsDir = false;
    OptionalFlag Dirty;
    QString Name;
    QString Path;
    qint64 Size = 0;
    SharedOptionalText Remote;
    FileItemPtr Parent;
    SharedOptionalText DisplayName;

    // Reads one listing entry. "IsDir", "MimeType", "ModTime", "Name", "Path" and
    // "Size" are required; a nested "Parent" is read by the same rules. Returns
    // null (and the reason in *error) when the entry does not have that form.
    static FileItemPtr fromJson(const QJsonObject& json, QString* error = nullptr);
    // The eleven keys in the order toString shows them; absent fields are null,
    // Parent nested.
    QJsonObject toJson() const;
    // "FileItem(ID: ..., IsDir: ..., ..., DisplayName: ...)".
    QString toString() const;
    // Size, Name, ModTime or MimeType by field name (for sorting columns); an
    // invalid QVariant for any other name.
    QVariant field(const QString& name) const;
};

// Marks a path step that was not found; recognised by identity.
FileItemPtr kErrorFileItem();
