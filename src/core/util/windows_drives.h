#pragma once
// The drives a Windows rclone server offers as local remotes, with free space.

#include <QCoroTask>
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

    // useLocalCommand: the drives of this machine, from the operating system.
    // Otherwise the letters A: to Z: are probed in order on the selected rclone
    // server ("core/du", 30 s each); the letters it answers with status 200
    // are the drives, with the answer's "Free" as free space. A server that
    // lacks the endpoint (404) or stops answering ends the probe early: it
    // answers no further drive either.
    static QCoro::Task<QList<WindowsDrive>> getDrives(bool useLocalCommand);
    static QList<WindowsDrive> localDrives();
    static QCoro::Task<QList<WindowsDrive>> probeServerDrives();
};
