#pragma once
// Type texts and icons of listed items: the Type column, the icon in front of
// each name, the drop confirmation table and the browse dialog.

#include <QColor>
#include <QIcon>
#include <QString>

enum class FileIcon {
    archive,
    filePresent,
    article,
    pictureAsPdf,
    image,
    audiotrack,
    videoFile,
    appRegistration,
    folder,
    arrowUpward,
    arrowDownward,
};

// The text after the last "." of a name, or the whole name without one.
QString fileExtension(const QString& name);

// The Type text for an extension (compared as written: "PDF" is not "pdf").
// Extensions outside the known list are named after their MIME type: the first
// extension registered for it, else the MIME type in lower case. MIME
// parameters ("; charset=utf-8") are left out of the lookup.
QString getDisplayFileType(const QString& extension, const QString& mimeType);

// ".." → arrowUpward, "." → arrowDownward, other folders → folder, files by
// their extension (filePresent for unknown ones).
FileIcon getDisplayIconData(const QString& name, bool isDir);

// The icon's resource path (":/file_types/<name>.svg") and its name.
QString fileIconResource(FileIcon icon);
QString fileIconName(FileIcon icon);

// Folders (other than "." and "..") in yellow 700, everything else in grey 500.
QColor getDisplayIconColor(const QString& name, bool isDir);
// The icon drawn in a colour, at the usual list sizes.
QIcon fileIcon(FileIcon icon, const QColor& color);
QIcon getDisplayIcon(const QString& name, bool isDir);
