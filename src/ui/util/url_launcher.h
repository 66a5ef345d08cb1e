#pragma once
// Opening web, mail and file addresses in the user's own applications.

#include <QString>
#include <QUrl>
#include <functional>

// Opens the address in its default application. A failure is logged
// ("Could not launch " and the address) and answered false; nothing is thrown.
bool launchURL(const QString& address);
bool launchURL(const QUrl& url);

// Opens a local folder in the system's file manager through the launcher; a
// bare drive letter ("X:") opens as its root ("X:\\"). False for an empty path
// or when it could not be opened (logged).
bool openLocalFolder(const QString& path);

// Replaces the system's launcher (tests); an empty function restores it.
void setUrlLauncher(std::function<bool(const QUrl&)> launcher);
