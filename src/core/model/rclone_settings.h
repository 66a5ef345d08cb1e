#pragma once
// Settings of the embedded rclone, read from the preference store at start.

#include <QString>

class Preferences;

struct RcloneSettings {
    bool logEnabled = false;
    QString logFilePath;   // folder joined with the file name; empty when logging is off
    QString logLevel;      // empty when logging is off
    QString globalFlags;   // extra rclone flags separated by ";"
    QString configPath;    // empty: rclone's own default
    QString rclonePath;    // empty: the one next to the program
};

// No extra flag by default: rclone before 1.63 refuses "--s3-directory-markers"
// and would not start. A stored value that holds it is kept (the start then
// leaves the flag out once rclone refused it).
inline const QString kDefaultRcloneGlobalFlags = QString();
inline const QString kDefaultRcloneLogFileName = QStringLiteral("rclone.log");

// The rclone log file: `folder` and `fileName` joined by this system's path rules
// (native separators); an empty folder gives the file name alone.
QString joinLogFilePath(const QString& folder, const QString& fileName);

// Reads "vemto.rcloneLogEnabled", "vemto.rcloneLogFolder", "vemto.rcloneLogFileName",
// "vemto.rcloneLogLevel", "vemto.rcloneGlobalFlags", "vemto.rcloneConfigLocation"
// and "vemto.rcloneLocation"; stored values are used exactly as stored.
RcloneSettings loadRcloneSettings(Preferences& prefs);
