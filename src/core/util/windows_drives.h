#pragma once
// The drives a Windows rclone server offers as local remotes, with free space:
// the record and its readers. Asking a server for them is
// controller/windows_drive_probe.h.

#include <QList>
#include <QString>
#include <optional>

struct WindowsDrive {
    QString driveLetter;            // "C:" (letter and colon); a mount point on other systems
    std::optional<qint64> freeSpace; // none when not reported

    QString toString() const;

    // One CSV line of a drive listing: "node,caption,freespace". The caption is
    // the drive; a free space that does not read as a number gives none. A
    // line with fewer than three fields gives none.
    static std::optional<WindowsDrive> parse(const QString& line);

    // Turns a whole CSV listing (heading first) into drives, in order.
    static QList<WindowsDrive> parseListing(const QString& output);

    // The drives of this machine, from the operating system.
    static QList<WindowsDrive> localDrives();
};
