/*
 * Keeps one shown alert and a queue behind it; each change of the shown state goes through
 * replace(), which emits changed(), while queueing a message emits nothing.
 */
#include "util/alert_provider.h"

AlertNotifier& AlertNotifier::instance() {
    static AlertNotifier* n = new AlertNotifier;
    return *n;
}

AlertNotifier::AlertNotifier(QObject* parent) : QObject(parent) {}

void AlertNotifier::replace(AlertState next) {
    m_state = std::move(next);
    emit changed();
}

void AlertNotifier::showAlert(const QString& message) {
    if (m_state.show) {
        m_queue.enqueue(message); // the one shown now is not replaced and lost
        return;
    }
    replace({message, true});
}

void AlertNotifier::showAlertOnce(const QString& kind, const QString& message) {
    if (m_toldKinds.contains(kind))
        return;
    // Marked before posting, so a repeat is dropped even while the first one still waits its turn.
    m_toldKinds.insert(kind);
    showAlert(message);
}

void AlertNotifier::clearAlert() {
    if (!m_queue.isEmpty())
        replace({m_queue.dequeue(), true});
    else
        replace({QString(), false});
}
