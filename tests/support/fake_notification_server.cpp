/*
 * Runs a private D-Bus daemon and answers notification calls on it. startPrivateBus() has to
 * succeed before a server object is constructed, because the constructor connects to whatever
 * session bus the environment names at that moment. Notify() then stores each call and hands out
 * its id, which invoke() takes to signal a click back to the client.
 */
#include "support/fake_notification_server.h"

#include <QStandardPaths>

namespace {
std::unique_ptr<QProcess>& busDaemon() {
    static std::unique_ptr<QProcess> p;
    return p;
}
const QString kConnection = QStringLiteral("fake-notification-server");
} // namespace

bool FakeNotificationServer::startPrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return false;
    auto p = std::make_unique<QProcess>();
    p->start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!p->waitForStarted(10000) || !p->waitForReadyRead(10000))
        return false;
    // The daemon prints its address as one line on standard output, so waiting for that output
    // also waits until the address is known.
    const QByteArray address = p->readLine().trimmed();
    if (address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Kept only on success; on the earlier returns the local pointer destroys the QProcess, which
    // ends the daemon.
    busDaemon() = std::move(p);
    return true;
}

void FakeNotificationServer::stopPrivateBus() {
    if (busDaemon()) {
        busDaemon()->kill();
        busDaemon()->waitForFinished(5000);
        busDaemon().reset();
    }
}

FakeNotificationServer::FakeNotificationServer()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
    // The object is exported before the name is claimed, so a client that sees the service appear
    // finds the object there.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                   m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationServer::~FakeNotificationServer() {
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(kConnection);
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString& appIcon, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    // The replaced id is ignored: two calls give ids 1 and 2 and two records, even if the second
    // means to replace the first.
    Call c{appName, appIcon, summary, body, actions, hints, m_nextId++};
    calls.append(c);
    emit notified();
    return c.id;
}

QStringList FakeNotificationServer::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void FakeNotificationServer::invoke(uint id, const QString& actionKey) { emit ActionInvoked(id, actionKey); }
