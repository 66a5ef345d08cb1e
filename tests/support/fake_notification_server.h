#pragma once
// A small desktop notification service for tests: it owns the name
// "org.freedesktop.Notifications" on the session bus (a private bus the test
// starts), records every Notify call, and emits ActionInvoked on request.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    // Starts a private session bus for this process (DBUS_SESSION_BUS_ADDRESS);
    // false when no bus daemon can be started here.
    static bool startPrivateBus();
    static void stopPrivateBus();

    FakeNotificationServer();
    ~FakeNotificationServer() override;
    bool isRegistered() const { return m_registered; }

    QList<Call> calls;
    // A click on notification `id` (the server's id) with the action key.
    void invoke(uint id, const QString& actionKey);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
    void notified();

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_nextId = 1;
};
