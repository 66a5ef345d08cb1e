#pragma once
// Turning the program's (remote name, path) pairs into rclone's "fs" and
// "remote" forms and back. Local disks are remotes of their own whose names are
// their roots: "/" on a server that is not Windows, drive roots such as "C:/" on
// a Windows server.

#include <QString>
#include <optional>

// An rclone fs and a path inside it.
struct FsAndPath {
    QString fs;
    QString path;
    bool operator==(const FsAndPath&) const = default;
};

// A single rclone path text for the job calls and whether it names a local disk.
struct FsString {
    QString fsString;
    bool isLocal = false;
    bool operator==(const FsString&) const = default;
};

// True for "/" and for a drive root: three characters whose second and third
// are ":/" ("C:/"). False for anything else and for none.
bool isLocalFs(const std::optional<QString>& remote);

// The pair that rclone's "fs" and "remote" parameters take. On a Windows server
// a local path on another drive ("D:/data" under "C:/") moves to that drive's
// root. A remote name gets ":" unless it already ends with one; one leading "/"
// of the path is dropped.
FsAndPath getFsPath(const QString& remote, const QString& path, bool windowsServer);

// Whether a remote name of the program names a folder of the server's own
// disks rather than an rclone remote: "/" and anything below it (mount
// folders), a drive ("C:", "C:/") or a folder on one ("D:/Media/Cloud/").
// Decided from the name alone: rclone's remote names hold neither "/" nor ":".
bool namesLocalDisk(const QString& remote);

// One rclone path text: "remote:path" for a remote, the plain local path for a
// local disk, root and path joined by one "/" ("C:/" + "/Users/me" →
// "C:/Users/me", "/" + "/home/me" → "/home/me", "/mnt/x" + "/a" → "/mnt/x/a");
// on a Windows server a path on another drive ("D:/data") stands alone.
FsString makeFsString(const QString& remote, const QString& path, bool isLocalDisk, bool windowsServer);

// The place as the user knows it: the plain local path for a local disk
// ("/home/me/docs", "C:/Users/me"), "remote:path" otherwise.
QString locationText(const QString& remote, const QString& path, bool windowsServer);

// Splits "fs:path" as rclone reports it for jobs. The split is at the colon
// that ends the remote name (remote names hold neither ":" nor "/"), so file
// names containing ":" stay whole; a drive letter ("C:/x") splits the same way.
// A text without such a colon is both the fs and the path. One leading "/" is
// dropped from the path.
FsAndPath getFsAndPath(const QString& fullPath);

// Splits a folder key of the job monitor into its remote (or local root) and
// path: "/:home/ann" → ("/", "home/ann"), "C:/:Users" → ("C:/", "Users"),
// "work:a/b" → ("work", "a/b"). Other texts as getFsAndPath.
FsAndPath splitFolderKey(const QString& key);

// The folder part of a "/"-separated path; empty for "a", "/a" and "".
QString getParentPath(const QString& path);

// The path of a file relative to a job's folder: the prefix loses everything up
// to its first ":", then, when fullPath begins with it, the rest without one
// leading "/"; otherwise fullPath unchanged.
QString removePrefix(const QString& prefix, const QString& fullPath);

QString addLeadingSlash(const QString& text);

// The text without a final ":" ("gdrive:" → "gdrive", "a::" → "a:").
QString deleteColonInString(const QString& text);

// The user's documents folder, with native separators: the default folder of
// the rclone log file.
QString getDefaultLogFolderPath();
