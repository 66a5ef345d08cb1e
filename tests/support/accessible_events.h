#pragma once
// What the program tells assistive technology while a test runs: every event
// it sends through components::sendAccessibleEvent, with the name the object
// had at that moment. (Without a screen reader the toolkit drops events before
// any handler of its own sees them, so this is where a test can hear them.)
// The toolkit's own focus event goes out each time a widget takes the keyboard
// focus: the log takes it from the application's focus changes.

#include "view/components/accessible_names.h"

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AccessibleEventLog {
public:
    struct Entry {
        QPointer<QObject> object;
        const QObject* address;  // the object's identity, kept once it is gone (never read through)
        QAccessible::Event type;
        QString name;
        QString description;   // of the object, or of its child the event is for
        int child = -1;        // the child (a table's cell) the event is for
        QAccessible::State changed; // the states a StateChanged event says changed
    };

    AccessibleEventLog() {
        components::setAccessibleEventWatcher([this](QAccessibleEvent* e) {
            QAccessibleInterface* iface = e->accessibleInterface();
            Entry entry{e->object(), e->object(), e->type(), iface ? iface->text(QAccessible::Name) : QString(),
                        iface ? iface->text(QAccessible::Description) : QString(), e->child(), {}};
            if (e->type() == QAccessible::StateChanged)
                entry.changed = static_cast<QAccessibleStateChangeEvent*>(e)->changedStates();
            m_entries.append(entry);
        });
        m_focus = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
            if (now)
                m_entries.append({now, now, QAccessible::Focus, nameOf(now), QString(), -1, {}});
        });
    }
    ~AccessibleEventLog() {
        QObject::disconnect(m_focus);
        components::setAccessibleEventWatcher({});
    }
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    // How many events of that type were sent for the object.
    int count(const QObject* object, QAccessible::Event type) const {
        int n = 0;
        for (const Entry& e : m_entries)
            n += (e.object == object && e.type == type) ? 1 : 0;
        return n;
    }
    // The names the object had when events of that type were sent for it.
    QStringList names(const QObject* object, QAccessible::Event type) const {
        QStringList out;
        for (const Entry& e : m_entries)
            if (e.object == object && e.type == type)
                out << e.name;
        return out;
    }
    void clear() { m_entries.clear(); }
    const QList<Entry>& entries() const { return m_entries; }
    // The events of that type sent for the object, in order.
    QList<Entry> of(const QObject* object, QAccessible::Event type) const {
        QList<Entry> out;
        for (const Entry& e : m_entries)
            if (e.object == object && e.type == type)
                out << e;
        return out;
    }
    // The widgets that took the keyboard focus, in order (gone ones too).
    QList<const QObject*> focused() const {
        QList<const QObject*> out;
        for (const Entry& e : m_entries)
            if (e.type == QAccessible::Focus && e.child < 0)
                out << e.address;
        return out;
    }

    // The role and name assistive technology reads for the object.
    static QAccessible::Role roleOf(QObject* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->role() : QAccessible::NoRole;
    }
    static QString nameOf(QObject* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

private:
    QList<Entry> m_entries;
    QMetaObject::Connection m_focus;
};
