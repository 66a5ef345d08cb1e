/*
 * Collects the rclone start settings from the preference store into one plain struct, filling in
 * defaults where nothing usable is stored. Log settings are read only while logging is on.
 */
#include "model/rclone_settings.h"

#include "util/preferences.h"
#include "util/rclone_path.h"

#include <QDir>

QString joinLogFilePath(const QString& folder, const QString& fileName) {
    if (folder.isEmpty())
        return fileName;
    return QDir::toNativeSeparators(QDir(folder).filePath(fileName));
}

RcloneSettings loadRcloneSettings(Preferences& prefs) {
    RcloneSettings s;
    // The presence test comes first, so a missing setting means logging is off.
    s.logEnabled = prefs.hasBool(QStringLiteral("vemto.rcloneLogEnabled")) &&
                   prefs.getBool(QStringLiteral("vemto.rcloneLogEnabled"));
    if (s.logEnabled) {
        QString folder = prefs.getString(QStringLiteral("vemto.rcloneLogFolder"));
        // An empty folder falls back to the default folder, whether it was stored empty or not.
        if (folder.isEmpty())
            folder = getDefaultLogFolderPath();
        // Tests presence, not emptiness: a file name stored as empty text is kept.
        const QString name = prefs.contains(QStringLiteral("vemto.rcloneLogFileName"))
                                 ? prefs.getString(QStringLiteral("vemto.rcloneLogFileName"))
                                 : kDefaultRcloneLogFileName;
        s.logFilePath = joinLogFilePath(folder, name);
        s.logLevel = prefs.getString(QStringLiteral("vemto.rcloneLogLevel"));
    }
    s.globalFlags = prefs.contains(QStringLiteral("vemto.rcloneGlobalFlags"))
                        ? prefs.getString(QStringLiteral("vemto.rcloneGlobalFlags"))
                        : kDefaultRcloneGlobalFlags;
    s.configPath = prefs.getString(QStringLiteral("vemto.rcloneConfigLocation"));
    s.rclonePath = prefs.getString(QStringLiteral("vemto.rcloneLocation"));
    return s;
}
