#pragma once
// What a screen reader hears of the program: the events that reach the
// accessibility bus, heard by a listener registered there as a screen reader
// registers (support/atspi_listener.py, on libatspi). The program's own hook
// (support/accessible_events.h) sees every event it sends, also those the
// toolkit's bridge drops on the way: where the two disagree, this one is right.
//
// The test must run where the bus is: name it tst_<name>_atspi.cpp and CTest
// runs it under tools/with-atspi.sh (Xvfb with the xcb platform, a private
// session bus with its accessibility bus, the toolkit's bridge switched on).
// The listener needs python3 with GObject introspection and libatspi's data
// (Debian python3-gi, gir1.2-atspi-2.0; scripts/install-deps installs them).
//
//     AtspiListener bus;
//     QVERIFY2(bus.start(), qPrintable(bus.lastError()));
//     bus.clear();
//     ... keys ...
//     QVERIFY(bus.waitFor([&](const BusEvent& e) { return e.is("focus:") && e.name == ".."; }));
//     QVERIFY(bus.sync());   // everything sent until now has been heard
//     QCOMPARE(bus.from(list, "focus:").size(), 0);
//
// The listener asks the program for the names of an event's object while the
// test runs: never block the test's thread (no waitFor* of a process, no
// nested exec() left open) while it must answer.

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

// One event as the listener heard it, with what its object said of itself
// when it arrived.
struct BusEvent {
    QString type;         // "focus:", "object:state-changed:focused", "object:property-change:accessible-name"...
    int detail1 = 0;      // for a state change: 1 set, 0 cleared
    int detail2 = 0;
    QString text;         // what the event itself carries as text (an announcement), else ""
    QString role;         // the object's role ("table cell", "label", "alert"...)
    QString name;
    QString description;
    QString path;         // the object on the bus (see AtspiListener::pathOf)
    QString parentRole;
    QString parentName;
    QString parentPath;   // for a table's cell: the table

    // The event's type is `prefix` or begins with it ("object:state-changed" matches every state).
    bool is(const QString& prefix) const { return type.startsWith(prefix); }
    // A state change of `state` to `on` ("expanded", "selected", "showing", "focused"...).
    bool isState(const QString& state, bool on = true) const {
        return type == QLatin1String("object:state-changed:") + state && (detail1 != 0) == on;
    }
    QString toString() const {
        return QStringLiteral("%1(%2) %3 \"%4\" [%5] in %6 \"%7\"")
            .arg(type)
            .arg(detail1)
            .arg(role, name, description, parentRole, parentName);
    }
};

class AtspiListener {
public:
    AtspiListener() = default;
    ~AtspiListener() { stop(); }
    AtspiListener(const AtspiListener&) = delete;
    AtspiListener& operator=(const AtspiListener&) = delete;

    // Starts the listener and waits until it hears the program's events. False,
    // with the reason in lastError(), when there is no bus or no listener.
    bool start(int timeoutMs = 60000) {
        if (m_process)
            return true;
        if (!QAccessible::isActive()) {
            // The bridge switches on once it has found the bus, a turn or two after start.
            QDeadlineTimer found(timeoutMs);
            while (!QAccessible::isActive() && !found.hasExpired())
                QTest::qWait(20);
            if (!QAccessible::isActive())
                return fail(QStringLiteral("the toolkit's accessibility bridge is off: run under tools/with-atspi.sh "
                                           "(name the test tst_<name>_atspi.cpp)"));
        }
        const QString script = QString::fromLocal8Bit(qgetenv("NUVORA_SOURCE_DIR")) +
                               QStringLiteral("/tests/support/atspi_listener.py");
        if (!QFile::exists(script))
            return fail(QStringLiteral("no listener at %1 (NUVORA_SOURCE_DIR)").arg(script));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
        QObject::connect(m_process.get(), &QProcess::readyReadStandardError,
                         [this] { m_errors += QString::fromLocal8Bit(m_process->readAllStandardError()); });
        // The system's python: the one GObject introspection is installed for.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        m_process->start(python, {QStringLiteral("-u"), script});
        QDeadlineTimer ready(timeoutMs);
        while (!m_ready && m_process->state() != QProcess::NotRunning && !ready.hasExpired())
            QTest::qWait(20);
        if (!m_ready)
            return fail(QStringLiteral("the listener did not start: %1").arg(m_errors.trimmed()));
        // The program learns of the listener's registrations a moment later:
        // probes until one is heard.
        QDeadlineTimer heard(timeoutMs);
        while (!heard.hasExpired()) {
            const QString token = sendProbe();
            if (waitForProbe(token, 500))
                break;
        }
        if (heard.hasExpired())
            return fail(QStringLiteral("the listener hears nothing of the program: %1").arg(m_errors.trimmed()));
        clear();
        return true;
    }
    QString lastError() const { return m_error; }

    // Waits until every event the program sent before this call has been heard.
    bool sync(int timeoutMs = 60000) {
        if (!m_process)
            return false;
        return waitForProbe(sendProbe(), timeoutMs);
    }

    // The events heard (probes left out), in order.
    const QList<BusEvent>& events() const { return m_events; }
    void clear() { m_events.clear(); }

    // The events of type `prefix` (all when empty) whose object is `object`, or,
    // with `cells`, one of its children (a table's cells).
    QList<BusEvent> from(QObject* object, const QString& prefix = {}, bool cells = true) const {
        const QString path = pathOf(object);
        QList<BusEvent> out;
        for (const BusEvent& e : m_events)
            if ((prefix.isEmpty() || e.is(prefix)) && (e.path == path || (cells && e.parentPath == path)))
                out << e;
        return out;
    }
    QList<BusEvent> ofType(const QString& prefix) const {
        QList<BusEvent> out;
        for (const BusEvent& e : m_events)
            if (e.is(prefix))
                out << e;
        return out;
    }
    QList<BusEvent> matching(const std::function<bool(const BusEvent&)>& test) const {
        QList<BusEvent> out;
        for (const BusEvent& e : m_events)
            if (test(e))
                out << e;
        return out;
    }
    // Waits until an event that passes `test` has been heard (since the last clear()).
    bool waitFor(const std::function<bool(const BusEvent&)>& test, int timeoutMs = 60000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (const BusEvent& e : m_events)
                if (test(e))
                    return true;
            if (deadline.hasExpired() || !m_process || m_process->state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
    }
    // Every event heard, one a line: for failure messages.
    QString dump(const QList<BusEvent>& events) const {
        QStringList lines;
        for (const BusEvent& e : events)
            lines << e.toString();
        return lines.join(u'\n');
    }
    QString dump() const { return dump(m_events); }

    // The object's path on the accessibility bus ("" for none).
    static QString pathOf(QObject* object) {
        QAccessibleInterface* iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        if (!iface)
            return {};
        if (object == QCoreApplication::instance())
            return QStringLiteral("/org/a11y/atspi/accessible/root");
        return QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(iface));
    }

private:
    bool fail(const QString& why) {
        m_error = why;
        stop();
        return false;
    }

    void stop() {
        if (!m_process)
            return;
        m_process->disconnect();
        m_process->terminate();
        // Events keep turning meanwhile: the listener may be asking the program something.
        QDeadlineTimer ended(10000);
        while (m_process->state() != QProcess::NotRunning && !ended.hasExpired())
            QTest::qWait(20);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    // A name change of a widget of the test's own, named by a new token.
    QString sendProbe() {
        if (!m_probe) {
            m_probe = std::make_unique<QWidget>();
            m_probe->setObjectName(QStringLiteral("atspiListenerProbe"));
        }
        const QString token = QStringLiteral("atspi-listener-probe-%1").arg(++m_probes);
        m_probe->setAccessibleName(token);
        QAccessibleEvent changed(m_probe.get(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
        return token;
    }
    bool waitForProbe(const QString& token, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_heardProbes.contains(token)) {
            if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    void readLines() {
        while (m_process->canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(m_process->readLine()).object();
            if (o.value(QLatin1String("ready")).toBool()) {
                m_ready = true;
                continue;
            }
            BusEvent e;
            e.type = o.value(QLatin1String("type")).toString();
            e.detail1 = o.value(QLatin1String("detail1")).toInt();
            e.detail2 = o.value(QLatin1String("detail2")).toInt();
            e.text = o.value(QLatin1String("text")).toString();
            e.role = o.value(QLatin1String("role")).toString();
            e.name = o.value(QLatin1String("name")).toString();
            e.description = o.value(QLatin1String("description")).toString();
            e.path = o.value(QLatin1String("path")).toString();
            e.parentRole = o.value(QLatin1String("parentRole")).toString();
            e.parentName = o.value(QLatin1String("parentName")).toString();
            e.parentPath = o.value(QLatin1String("parentPath")).toString();
            if (m_probe && e.path == pathOf(m_probe.get())) {
                m_heardProbes << e.name;
                continue;
            }
            m_events << e;
        }
    }

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QWidget> m_probe;
    QList<BusEvent> m_events;
    QStringList m_heardProbes;
    QString m_errors;
    QString m_error;
    int m_probes = 0;
    bool m_ready = false;
};
