#pragma once
// The global alert: any part of the program posts a message (for example the
// error details of a failed run, with ANSI colours) and the window shows it.
// Messages posted before the window got to the previous one wait their turn.

#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>

struct AlertState {
    QString message;
    bool show = false;

    bool operator==(const AlertState&) const = default;
};

class AlertNotifier : public QObject {
    Q_OBJECT
public:
    // The process's alert store (globalAlertProvider).
    static AlertNotifier& instance();

    explicit AlertNotifier(QObject* parent = nullptr);

    const AlertState& state() const { return m_state; }
    // Messages waiting behind the one in the state.
    int pendingCount() const { return int(m_queue.size()); }

    // Shows `message` now, or after the alerts posted before it.
    void showAlert(const QString& message);
    // The same, at most once per run for each `kind` (a failure that repeats
    // at every use is told once).
    void showAlertOnce(const QString& kind, const QString& message);
    // Forgets which kinds were told (tests).
    void forgetToldKinds() { m_toldKinds.clear(); }
    // The shown alert was taken: the next waiting one follows, else the state empties.
    void clearAlert();

signals:
    void changed();

private:
    void replace(AlertState next);
    AlertState m_state;
    QQueue<QString> m_queue;
    QSet<QString> m_toldKinds;
};
