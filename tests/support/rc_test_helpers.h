#pragma once
// Helpers for tests that drive rclone jobs through the program's client: the
// selected connection, files on disk, waiting for a job with plain calls.

#include "controller/connection_controller.h"
#include "model/connection_info.h"
#include "model/global.h"
#include "util/log.h"
#include "support/rclone_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>

namespace rctest {

// The test server as a connection with its account: the program's own
// (internal) one, or an external one named "test". `address` reaches it
// another way (through a proxy); empty: the server's own address.
inline ConnectionInfoPtr connectionTo(const RcloneServer& server, bool internal, const QString& address = {}) {
    ConnectionInfo::Fields f;
    f.displayName = internal ? ConnectionInfo::kInternalDisplayName : QStringLiteral("test");
    f.remoteAddress = address.isEmpty() ? server.address() : address;
    f.userName = server.user();
    f.password = server.pass();
    f.useAccount = true;
    f.isInternal = internal;
    return ConnectionInfo::create(f);
}

inline ConnectionInfoPtr selectServer(const RcloneServer& server, bool internal = false) {
    const ConnectionInfoPtr c = connectionTo(server, internal);
    ConnectionController::instance().replaceSelectionForTests(c);
    return c;
}

inline ConnectionInfoPtr selectAddress(const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("stub");
    f.remoteAddress = address;
    f.useAccount = false;
    const ConnectionInfoPtr c = ConnectionInfo::create(f);
    ConnectionController::instance().replaceSelectionForTests(c);
    return c;
}

inline bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Whether a line of the program's log contains `text`.
inline bool logMentions(const QString& text) {
    for (const LogEntry& e : Global::logger().entries())
        if (e.message.contains(text))
            return true;
    return false;
}

inline bool exists(const QString& path) { return QFileInfo::exists(path); }

// Every file below `dir`, as relative paths, sorted.
inline QStringList filesBelow(const QString& dir) {
    QStringList out;
    const QDir root(dir);
    std::function<void(const QString&)> walk = [&](const QString& d) {
        const QDir here(d);
        for (const QFileInfo& fi : here.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir())
                walk(fi.absoluteFilePath());
            else
                out << root.relativeFilePath(fi.absoluteFilePath());
        }
    };
    walk(dir);
    out.sort();
    return out;
}

// Polls "job/status" with plain calls until the job has finished; its last answer.
inline QJsonObject waitForJob(const RcloneServer& server, qint64 jobId, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    QJsonObject last;
    while (!deadline.hasExpired()) {
        last = server.call(QStringLiteral("job/status"), QJsonObject{{QStringLiteral("jobid"), jobId}}).body;
        if (last.value(QStringLiteral("finished")).toBool())
            return last;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return last;
}

} // namespace rctest
