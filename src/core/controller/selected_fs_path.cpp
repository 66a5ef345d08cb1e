/*
 * Reads the Windows flag afresh on each call and forwards to the overloads that take it, so a path
 * built earlier keeps the form of the connection selected then.
 */
#include "controller/selected_fs_path.h"

#include "controller/connection_controller.h"

FsAndPath getFsPath(const QString& remote, const QString& path) {
    return getFsPath(remote, path, ConnectionController::instance().isWindows());
}

FsString makeFsString(const QString& remote, const QString& path) {
    const bool windows = ConnectionController::instance().isWindows();
    return makeFsString(remote, path, namesLocalDisk(remote), windows);
}

QString locationText(const QString& remote, const QString& path) {
    return locationText(remote, path, ConnectionController::instance().isWindows());
}
