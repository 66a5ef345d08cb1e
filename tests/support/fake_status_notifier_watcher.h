#pragma once
// A minimal status-notifier watcher for tests: it owns
// "org.kde.StatusNotifierWatcher" on the session bus (a private bus the test
// starts), says a tray host is present, and records the items that register.
// It answers from a thread of its own, so that the toolkit's blocking
// questions from the main thread get their answers.
// Also: a private X server for tests that need a real display, and a reader
// of an item's exported menu ("com.canonical.dbusmenu" GetLayout).

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Safe from any thread.
    QStringList registeredItems() const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// Runs the watcher on its own thread and bus connection.
class StatusNotifierWatcherHost {
public:
    StatusNotifierWatcherHost();
    ~StatusNotifierWatcherHost();
    bool isRegistered() const { return m_registered; }
    QStringList registeredItems() const { return m_watcher->registeredItems(); }

private:
    QThread m_thread;
    FakeStatusNotifierWatcher* m_watcher;
    bool m_registered = false;
};

// One entry of an exported menu.
struct DBusMenuNode {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuNode> children;
};

// Reads the layout of the menu at `service` / `path`, without blocking the
// event loop (the menu may live in this process); nothing on failure.
std::optional<DBusMenuNode> readDBusMenu(const QString& service, const QString& path, int timeoutMs = 20000);
// Reads a property of an object without blocking the event loop.
std::optional<QVariant> readDBusProperty(const QString& service, const QString& path, const QString& interface,
                                         const QString& name, int timeoutMs = 20000);

// Starts Xvfb on a free display and points DISPLAY at it; false when no X
// server can be started here.
bool startPrivateXServer();
void stopPrivateXServer();
