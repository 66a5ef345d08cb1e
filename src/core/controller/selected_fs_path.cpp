#include "controller/selected_fs_path.h"

#include "controller/connection_controller.h"
#include "controller/tab_config.h"

FsAndPath getFsPath(const QString& remote, const QString& path) {
    return getFsPath(remote, path, ConnectionController::instance().isWindows());
}

FsString makeFsString(const QString& remote, const QString& path) {
    return makeFsString(remote, path, TabConfig::instance().hasLocalDisk(remote),
                        ConnectionController::instance().isWindows());
}
