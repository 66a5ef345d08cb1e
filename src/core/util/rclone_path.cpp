#include "util/rclone_path.h"

#include <QDir>
#include <QStandardPaths>

namespace {
bool isDriveRoot(const QString& s) {
    return s.size() == 3 && s.at(1) == QLatin1Char(':') && s.at(2) == QLatin1Char('/');
}

bool startsWithDriveRoot(const QString& s) {
    return s.size() > 2 && s.at(1) == QLatin1Char(':') && s.at(2) == QLatin1Char('/');
}

QString dropLeadingSlash(const QString& s) {
    return s.startsWith(QLatin1Char('/')) ? s.mid(1) : s;
}
} // namespace

bool isLocalFs(const std::optional<QString>& remote) {
    if (!remote)
        return false;
    return *remote == QLatin1String("/") || isDriveRoot(*remote);
}

FsAndPath getFsPath(const QString& remote, const QString& path, bool windowsServer) {
    QString fs = remote;
    QString p = path;
    if (isLocalFs(remote)) {
        if (windowsServer && startsWithDriveRoot(p)) {
            fs = p.left(3);
            p = p.mid(3);
        }
    } else if (!fs.endsWith(QLatin1Char(':'))) {
        fs += QLatin1Char(':');
    }
    return {fs, dropLeadingSlash(p)};
}

bool namesLocalDisk(const QString& remote) {
    // rclone's remote names hold neither "/" nor ":": such a name is a folder
    // of the server's own disks ("/", a mount folder, a drive or a folder on one).
    if (remote.startsWith(QLatin1Char('/')))
        return true;
    return remote.size() >= 2 && remote.at(0).isLetter() && remote.at(1) == QLatin1Char(':') &&
           (remote.size() == 2 || remote.at(2) == QLatin1Char('/') || remote.at(2) == QLatin1Char('\\'));
}

FsString makeFsString(const QString& remote, const QString& path, bool isLocalDisk, bool windowsServer) {
    if (!isLocalDisk)
        return {remote + QLatin1Char(':') + path, false};
    // A path on another drive of a Windows server stands on its own.
    if (windowsServer && startsWithDriveRoot(path))
        return {path, true};
    // The root and the path joined by one "/": "C:/" + "/Users/me" gives
    // "C:/Users/me", "/" + "/home/me" gives "/home/me", a mount folder
    // "D:/Media/Cloud/" + "/x" gives "D:/Media/Cloud/x", a bare root stays a root.
    QString root = remote;
    while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'))))
        root.chop(1);
    const QString rest = dropLeadingSlash(path);
    if (root == QLatin1String("/"))
        return {root + rest, true};
    if (rest.isEmpty())
        return {root.endsWith(QLatin1Char(':')) ? root + QLatin1Char('/') : root, true};
    return {root + QLatin1Char('/') + rest, true};
}

QString locationText(const QString& remote, const QString& path, bool windowsServer) {
    if (namesLocalDisk(remote))
        return makeFsString(remote, path, true, windowsServer).fsString;
    // A remote named with its colon ("dstr:") keeps that one.
    if (remote.endsWith(QLatin1Char(':'))) return remote + path;
    return remote + QLatin1Char(':') + path;
}

FsAndPath getFsAndPath(const QString& fullPath) {
    const qsizetype colon = fullPath.indexOf(QLatin1Char(':'));
    // The text before the colon must be able to name a remote (or a drive
    // letter): a "/" or "\" there means the colon belongs to a local path.
    const bool hasRemote = colon > 0 && !fullPath.left(colon).contains(QLatin1Char('/'))
                           && !fullPath.left(colon).contains(QLatin1Char('\\'));
    if (!hasRemote)
        return {fullPath, dropLeadingSlash(fullPath)};
    return {fullPath.left(colon), dropLeadingSlash(fullPath.mid(colon + 1))};
}

FsAndPath splitFolderKey(const QString& key) {
    if (key.startsWith(QLatin1String("/:")))
        return {QStringLiteral("/"), dropLeadingSlash(key.mid(2))};
    if (key.size() >= 4 && key.at(1) == QLatin1Char(':') && key.at(2) == QLatin1Char('/') && key.at(3) == QLatin1Char(':'))
        return {key.left(3), dropLeadingSlash(key.mid(4))};
    return getFsAndPath(key);
}

QString getParentPath(const QString& path) {
    // POSIX dirname, then "/" and "." become empty.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    QString dir = p.left(slash);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (dir.isEmpty() || dir == QLatin1String("/"))
        return {};
    return dir;
}

QString removePrefix(const QString& prefix, const QString& fullPath) {
    QString p = prefix;
    const qsizetype colon = p.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        p = p.mid(colon + 1);
    if (!fullPath.startsWith(p))
        return fullPath;
    return dropLeadingSlash(fullPath.mid(p.size()));
}

QString addLeadingSlash(const QString& text) {
    return text.startsWith(QLatin1Char('/')) ? text : QLatin1Char('/') + text;
}

QString deleteColonInString(const QString& text) {
    return text.endsWith(QLatin1Char(':')) ? text.chopped(1) : text;
}

QString getDefaultLogFolderPath() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::toNativeSeparators(docs);
}
