/*
 * Sends notifications to the freedesktop service over the session bus and turns its signals back
 * into responses. show() makes the asynchronous Notify call and, once the service answers with an
 * id, stores the payload under it. onActionInvoked() looks the payload up by that id, and
 * onNotificationClosed() drops it.
 */
#include "platform/notifications.h"

#include "util/log.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDetailsAction = QStringLiteral("details");

// Hands out the pointer by reference, so the two functions below share one slot to read and
// replace.
NotificationService*& current() {
    static NotificationService* s = nullptr;
    return s;
}
} // namespace

NotificationService& notificationService() {
    if (!current())
        current() = new DBusNotificationService;
    return *current();
}

// The previous object is not deleted here. Passing null makes the next notificationService() call
// create a D-Bus service again.
void setNotificationService(NotificationService* service) { current() = service; }

DBusNotificationService::DBusNotificationService(QObject* parent) : NotificationService(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> DBusNotificationService::show(DesktopNotification n) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        appLogError(QStringLiteral("showNotification - Error: no session bus"));
        co_return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QString body = n.body;
    // A line break goes only between texts: body "a" with lines "b" and "c" gives "a\nb\nc", while
    // an empty body gets no leading break.
    for (const QString& line : n.lines)
        body += (body.isEmpty() || body.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + line;
    QVariantMap hints;
    if (!n.imagePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), n.imagePath);
    // "default" is a click on the body; the details button has its own key.
    // Without a button label the notification offers nothing to click.
    const QStringList actions = n.buttonLabel.isEmpty()
                                    ? QStringList()
                                    : QStringList{QStringLiteral("default"), n.buttonLabel, kDetailsAction, n.buttonLabel};
    // The order follows Notify's signature. Id 0 replaces no earlier notification, and -1 leaves
    // the display time to the service. The uint cast matters: a plain 0 would be sent as a signed
    // integer, which is another D-Bus type.
    call << QStringLiteral("Nuvora") << uint(0) << n.imagePath << n.title << body << actions << hints << int(-1);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    // `n` is a by-value parameter and `watcher` a local of the coroutine, so both survive this
    // suspension.
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<uint> reply = watcher;
    if (reply.isError()) {
        appLogError(QStringLiteral("showNotification - Error: ") + reply.error().message());
        co_return false;
    }
    m_payloads.insert(reply.value(), n.payload);
    co_return true;
}

void DBusNotificationService::onActionInvoked(uint id, const QString& actionKey) {
    NotificationResponse r;
    const auto it = m_payloads.constFind(id);
    // With an unknown id or another action key, a response is still emitted, but its two texts
    // stay unset.
    if (it != m_payloads.constEnd() && (actionKey == QLatin1String("default") || actionKey == kDetailsAction)) {
        // As the toast facility reports it: the activation's argument text twice.
        r.actionId = it.value();
        r.payload = it.value();
    }
    emit responded(r);
}

void DBusNotificationService::onNotificationClosed(uint id, uint) { m_payloads.remove(id); }
