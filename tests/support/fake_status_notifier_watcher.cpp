/*
 * Hosts a status-notifier watcher on its own thread and gives tests non-blocking D-Bus reads and a
 * virtual X server. StatusNotifierWatcherHost creates, registers and destroys the watcher by
 * blocking calls into that thread, while registered items cross threads under the watcher's mutex.
 * readDBusMenu() and readDBusProperty() share callWithoutBlocking(), which keeps the caller's
 * event loop turning. The session bus address must be in place before the host is constructed.
 */
#include "support/fake_status_notifier_watcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace {
const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");

std::unique_ptr<QProcess>& xServer() {
    static std::unique_ptr<QProcess> p;
    return p;
}

// Reads one (id, properties, children) structure and recurses into the children. Reads must follow
// that order, since the argument is a stream. Each child comes wrapped in a variant, which is
// opened before its own structure can be read; an entry without children ends the recursion with
// an empty array.
DBusMenuNode readNode(const QDBusArgument& arg) {
    DBusMenuNode node;
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    arg.endArray();
    arg.endStructure();
    return node;
}

std::optional<QDBusMessage> callWithoutBlocking(const QDBusMessage& call, int timeoutMs) {
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, timeoutMs);
    QDeadlineTimer deadline(timeoutMs);
    // qWait runs the event loop between checks, so an object living in the calling thread can
    // answer; a blocked thread could never produce that reply.
    while (!pending.isFinished() && !deadline.hasExpired())
        QTest::qWait(10);
    // A timeout and an error reply both come out as nothing, so callers cannot tell them apart.
    if (!pending.isFinished() || pending.isError())
        return std::nullopt;
    return pending.reply();
}
} // namespace

const QString kConnection = QStringLiteral("fake-status-notifier-watcher");

StatusNotifierWatcherHost::StatusNotifierWatcherHost() : m_watcher(new FakeStatusNotifierWatcher) {
    m_watcher->moveToThread(&m_thread);
    m_thread.start();
    // The bus work runs on the watcher's thread. The blocking call makes the constructor wait for
    // it, so m_registered is settled before anyone can read it. The thread must already be
    // started, or this would wait forever.
    QMetaObject::invokeMethod(
        m_watcher,
        [this] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
            m_registered = bus.isConnected() &&
                           bus.registerObject(kPath, m_watcher,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                  QDBusConnection::ExportAllProperties) &&
                           bus.registerService(kService);
        },
        Qt::BlockingQueuedConnection);
}

// The order matters: the watcher leaves the bus and is deleted on its own thread while that
// thread's event loop still runs, and only then is the thread stopped. Quitting first would leave
// the blocking call without anyone to run it. Must not be called from the watcher's thread, where
// the blocking call would deadlock.
StatusNotifierWatcherHost::~StatusNotifierWatcherHost() {
    QMetaObject::invokeMethod(
        m_watcher,
        [this] {
            QDBusConnection bus(kConnection);
            bus.unregisterService(kService);
            bus.unregisterObject(kPath);
            QDBusConnection::disconnectFromBus(kConnection);
            delete m_watcher;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList FakeStatusNotifierWatcher::registeredItems() const {
    QMutexLocker lock(&m_mutex);
    return m_items;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    {
        // The lock ends with this block, before the signal is emitted, so a directly connected
        // slot may call registeredItems() without deadlock. A service registering twice is listed
        // once but signalled both times.
        QMutexLocker lock(&m_mutex);
        if (!m_items.contains(service))
            m_items << service;
    }
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

std::optional<DBusMenuNode> readDBusMenu(const QString& service, const QString& path, int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    // Asks for the layout from the root entry 0, to unlimited depth (-1), with no filter on
    // property names.
    call.setArguments({0, -1, QStringList()});
    const std::optional<QDBusMessage> reply = callWithoutBlocking(call, timeoutMs);
    if (!reply || reply->arguments().size() < 2)
        return std::nullopt;
    // The reply holds the layout's revision first and the root node second, hence index 1.
    return readNode(reply->arguments().at(1).value<QDBusArgument>());
}

std::optional<QVariant> readDBusProperty(const QString& service, const QString& path, const QString& interface,
                                         const QString& name, int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call.setArguments({interface, name});
    const std::optional<QDBusMessage> reply = callWithoutBlocking(call, timeoutMs);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return reply->arguments().at(0).value<QDBusVariant>().variant();
}

bool startPrivateXServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return false;
    auto p = std::make_unique<QProcess>();
    // Xvfb picks a free display and writes its number to the given descriptor.
    p->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
    if (!p->waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    // Waits in short steps until a whole line is there, since the number may arrive in pieces. It
    // stops early if the server exits, and after 20 seconds at the latest; an empty line then
    // means failure.
    while (!p->canReadLine() && !deadline.hasExpired() && p->state() == QProcess::Running)
        p->waitForReadyRead(200);
    const QByteArray display = p->readLine().trimmed();
    if (display.isEmpty())
        return false;
    // A printed "99" becomes the display name ":99".
    qputenv("DISPLAY", ":" + display);
    xServer() = std::move(p);
    return true;
}

void stopPrivateXServer() {
    if (xServer()) {
        xServer()->terminate();
        if (!xServer()->waitForFinished(5000))
            xServer()->kill();
        xServer().reset();
    }
}
