#pragma once
// One entry of a folder listing, named exactly as rclone's listing keys.
// Shared by identity: two items are equal only when they are the same object.

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <optional>

class FileItem;
using FileItemPtr = QSharedPointer<FileItem>;

class FileItem {
public:
    std::optional<QString> ID;
    bool IsDir = false;
    QString MimeType;
    QString ModTime;
    QString Name;
    QString Path;
    qint64 Size = 0;
    std::optional<QString> Remote;
    FileItemPtr Parent;
    std::optional<bool> Dirty;
    std::optional<QString> DisplayName;

    // Reads one listing entry. "IsDir", "MimeType", "ModTime", "Name", "Path" and
    // "Size" are required; a nested "Parent" is read by the same rules. Returns
    // null (and the reason in *error) when the entry does not have that form.
    static FileItemPtr fromJson(const QJsonObject& json, QString* error = nullptr);
    // The eleven keys in field order; absent fields are null, Parent nested.
    QJsonObject toJson() const;
    // "FileItem(ID: ..., IsDir: ..., ..., DisplayName: ...)".
    QString toString() const;
    // Size, Name, ModTime or MimeType by field name (for sorting columns); an
    // invalid QVariant for any other name.
    QVariant field(const QString& name) const;
};

// Marks a path step that was not found; recognised by identity.
FileItemPtr kErrorFileItem();
