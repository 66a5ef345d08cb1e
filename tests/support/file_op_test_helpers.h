#pragma once
// File records and a real rclone for tests of the file operations: folders and
// their children as the listing makes them, and a server whose remote "work"
// is an alias of the folder data/work, with the job monitor polling fast.

#include "controller/file_operation.h"
#include "controller/provider/job_status_notifier.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <memory>
#include <QDir>

namespace fileoptest {

inline FileItemPtr folder(const QString& remote, const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Remote = remote;
    f->Path = path;
    f->Name = path.isEmpty() ? remote : path.section(QLatin1Char('/'), -1);
    return f;
}

inline FileItemPtr child(const FileItemPtr& parent, const QString& name, bool isDir = false) {
    auto f = FileItemPtr::create();
    f->IsDir = isDir;
    f->Remote = parent->Remote;
    f->Name = name;
    f->Path = FileOperation::joinPath(parent->Path, name);
    f->Parent = parent;
    return f;
}

// Starts a server with the alias remote "work" of <data>/work; null when it
// did not start. `data` receives the absolute data folder.
inline std::unique_ptr<RcloneServer> startWorkServer(QString* data) {
    auto server = std::make_unique<RcloneServer>();
    *data = QDir(server->dataDir()).absolutePath();
    const QByteArray config = QStringLiteral("[work]\ntype = alias\nremote = %1/work\n").arg(*data).toUtf8();
    if (!rctest::writeFile(server->configPath(), config) || !server->start()) return nullptr;
    JobStatusNotifier::Timings t;
    t.queueTick = 100;
    t.statusInterval = 150;
    t.slowCycle = 100;
    t.publishDelay = 20;
    JobStatusNotifier::instance().setTimings(t);
    return server;
}

} // namespace fileoptest
