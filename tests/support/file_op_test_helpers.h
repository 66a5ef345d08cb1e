#pragma once
// File records and a real rclone for tests of the file operations: folders and
// their children as the listing makes them, and a database and server whose
// remote "work" is an alias of the folder data/work, with the job monitor polling fast.

#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/provider/job_status_notifier.h"
#include "support/rc_test_helpers.h"
#include "db/database_provider.h"
#include "support/rclone_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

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

// A test case's database and a server whose remote "work" is an alias of the
// folder <data>/work; each test starts on an empty work tree.
class WorkServer {
public:
    // For initTestCase; false when the server did not start. `options`: the
    // server's (e.g. extra arguments of rclone).
    bool start(RcloneServer::Options options = {}) {
        DatabaseProvider::setDatabaseFolder(m_db.path());
        m_server = std::make_unique<RcloneServer>(options);
        data = QDir(m_server->dataDir()).absolutePath();
        const QByteArray config = QStringLiteral("[work]\ntype = alias\nremote = %1/work\n").arg(data).toUtf8();
        if (!rctest::writeFile(m_server->configPath(), config) || !m_server->start()) return false;
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 150;
        t.slowCycle = 100;
        t.publishDelay = 20;
        JobStatusNotifier::instance().setTimings(t);
        return true;
    }
    // For init: the server selected and the work tree empty; false when it could not be made.
    bool startTest() {
        rctest::selectServer(*m_server);
        QDir(work()).removeRecursively();
        return QDir().mkpath(work());
    }
    // For cleanupTestCase, once the jobs are over: no server selected, the database closed.
    void stop() {
        ConnectionController::instance().replaceSelectionForTests({});
        m_server.reset();
        DatabaseProvider::close();
    }

    // A path in the work tree (the tree itself for an empty `rel`).
    QString work(const QString& rel = {}) const {
        return data + "/work" + (rel.isEmpty() ? "" : "/" + rel);
    }

    QString data;  // the server's data folder, absolute
    // The server itself (to put a proxy in front of it, say).
    const RcloneServer& server() const { return *m_server; }

private:
    QTemporaryDir m_db;
    std::unique_ptr<RcloneServer> m_server;
};

} // namespace fileoptest
