#pragma once
// What the program tells assistive technology while a test runs: every event
// it sends through components::sendAccessibleEvent, with the name the object
// had at that moment. (Without a screen reader the toolkit drops events before
// any handler of its own sees them, so this is where a test can hear them.)

#include "view/components/accessible_names.h"

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AccessibleEventLog {
public:
    struct Entry {
        QPointer<QObject> object;
        QAccessible::Event type;
        QString name;
    };

    AccessibleEventLog() {
        components::setAccessibleEventWatcher([this](QAccessibleEvent* e) {
            QAccessibleInterface* iface = e->accessibleInterface();
            m_entries.append({e->object(), e->type(), iface ? iface->text(QAccessible::Name) : QString()});
        });
    }
    ~AccessibleEventLog() { components::setAccessibleEventWatcher({}); }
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
};
