/*
 * Lists Windows drives either from the local system or by asking the selected server for the disk
 * usage of one letter after another, each request waiting for the one before.
 */
#include "controller/windows_drive_probe.h"

#include "controller/api/api.h"
#include "model/disk_usage.h"
#include "util/log.h"

QCoro::Task<QList<WindowsDrive>> probeServerDrives() {
    QList<WindowsDrive> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString dir = QString(QLatin1Char(letter)) + QLatin1Char(':');
        const QJsonObject params{{QStringLiteral("dir"), dir}};
        const API::HttpResponse r = co_await API::post(QStringLiteral("core/du"), params);
        // Ends the loop but not the result: drives found up to here are still returned.
        if (!r.answered()) {
            appLogDebug(QStringLiteral("getDrives - Error: ") + r.errorText);
            break;
        }
        if (r.statusCode == 404) {
            appLogDebug(QStringLiteral("getDrives - the server has no core/du"));
            break;
        }
        if (r.statusCode != 200)
            continue;
        WindowsDrive d;
        d.driveLetter = dir;
        // A status of 200 is enough to list the drive; without a readable "Free" value, freeSpace
        // just keeps its default.
        if (const auto json = r.json()) {
            if (const auto usage = DiskUsage::fromJson(*json)) {
                const auto free = usage->info().constFind(QStringLiteral("Free"));
                if (free != usage->info().constEnd())
                    d.freeSpace = *free;
            }
        }
        drives.append(d);
    }
    co_return drives;
}

QCoro::Task<QList<WindowsDrive>> fetchWindowsDrives(bool useLocalCommand) {
    if (useLocalCommand)
        co_return WindowsDrive::localDrives();
    QList<WindowsDrive> drives = co_await probeServerDrives();
    co_return drives;
}
