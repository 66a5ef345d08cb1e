#include "util/windows_drives.h"

#include "controller/api/api.h"
#include "model/disk_usage.h"
#include "platform/drives.h"
#include "util/log.h"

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


QCoro::Task<QList<WindowsDrive>> WindowsDrive::probeServerDrives() {
    QList<WindowsDrive> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString dir = QString(QLatin1Char(letter)) + QLatin1Char(':');
        const QJsonObject params{{QStringLiteral("dir"), dir}};
        const API::HttpResponse r = co_await API::post(QStringLiteral("core/du"), params);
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

QCoro::Task<QList<WindowsDrive>> WindowsDrive::getDrives(bool useLocalCommand) {
    if (useLocalCommand)
        co_return localDrives();
    QList<WindowsDrive> drives = co_await probeServerDrives();
    co_return drives;
}
