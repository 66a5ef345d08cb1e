/*
 * Builds drive records from a CSV listing or from the operating system. parseListing cuts the text
 * into lines, drops the heading and hands the rest to parse, leaving out lines it rejects.
 */
#include "util/windows_drives.h"

#include "platform/drives.h"

#include <QRegularExpression>

QString WindowsDrive::toString() const {
    return QStringLiteral("DriveLetter: ") + driveLetter + QStringLiteral(", FreeSpace: ")
           + (freeSpace ? QString::number(*freeSpace) : QStringLiteral("null"));
}

std::optional<WindowsDrive> WindowsDrive::parse(const QString& line) {
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 3)
        return std::nullopt;
    WindowsDrive d;
    d.driveLetter = fields.at(1);
    bool ok = false;
    // "PC,C:,1024" gives C: with 1024 free; "PC,D:," still gives D:, only without a free space.
    const qint64 free = fields.at(2).trimmed().toLongLong(&ok);
    if (ok)
        d.freeSpace = free;
    return d;
}

QList<WindowsDrive> WindowsDrive::parseListing(const QString& output) {
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    QList<WindowsDrive> out;
    bool heading = true;
    for (const QString& raw : output.split(lineEnd)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Blank lines are skipped before this test, so one ahead of the heading is not taken for
        // it.
        if (heading) {
            heading = false;
            continue;
        }
        if (auto d = parse(line))
            out.append(*d);
    }
    return out;
}

QList<WindowsDrive> WindowsDrive::localDrives() {
    QList<WindowsDrive> out;
    for (const LocalDrive& l : platform::localDrives())
        out.append(WindowsDrive{l.root, l.freeBytes});
    return out;
}
