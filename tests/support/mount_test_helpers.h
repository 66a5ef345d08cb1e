#pragma once
// Helpers for tests that mount through a real rclone: whether FUSE mounts can
// work on this machine, saved mount rows and their stored status.

#include "db/mount.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace mounttest {

// Why a FUSE mount cannot work here; empty when it can.
inline QString fuseProblem() {
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty())
        return QStringLiteral("no fusermount program is installed");
    QFile fuse(QStringLiteral("/dev/fuse"));
    if (!fuse.open(QIODevice::ReadWrite))
        return QStringLiteral("/dev/fuse cannot be opened (%1); run as root or on a FUSE-enabled system")
            .arg(fuse.errorString());
    return QString();
}

// A saved row of the default mount type, written to the table (id set).
inline Mount saveRow(const QString& info, const QString& remote, const QString& path, const QString& point,
                     const QString& status = Mount::kConfigured) {
    Mount m;
    m.setRcloneInfo(info);
    m.setRemoteName(remote);
    m.setRemotePath(path);
    m.setMountPoint(point);
    m.setMountCmdType(QStringLiteral("mount"));
    m.setStatus(status);
    m.setId(Mount::insert(m));
    return m;
}

// The stored status of row `id` ("<missing>" when there is no such row).
inline QString statusOf(qint64 id) {
    const auto m = Mount::getMount(id).value();
    return m ? m->status().value_or(QString()) : QStringLiteral("<missing>");
}

} // namespace mounttest
