#pragma once
// Whether the program is connected to its selected rclone server, as one
// immutable state value replaced on every change (changed() follows). The
// status bar, the main page's choice between its layout and the No-connection
// view, and the tray read it, so they never disagree.
//
//  - connecting: a server is being started, or the selected connection has not
//    been tested yet;
//  - connected: the selected connection passed the connection test ("core/version"
//    answered 200 and "rc/noopauth" did not refuse its account);
//  - disconnected: no connection is selected, or the selected one did not answer.
// `lost` marks a connection that answered and then stopped answering (the
// embedded rclone ended, or a request found no server or waited a few seconds
// without an answer, and a new short version probe failed); it lasts until the connection
// answers again. While it lasts the connection is tested again every few
// seconds, so that a server that was only frozen or unreachable for a while
// brings the window back by itself.

#include "model/connection_info.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
class QUrl;

enum class ConnectionStatus { connecting, connected, disconnected };

struct ConnectionState {
    ConnectionStatus status = ConnectionStatus::connecting;
    ConnectionInfoPtr connection; // the selected connection (null: none)
    bool lost = false;

    bool operator==(const ConnectionState& o) const {
        return status == o.status && connection == o.connection && lost == o.lost;
    }
};

class ConnectionStateNotifier : public QObject {
    Q_OBJECT
public:
    // How often a lost connection is tested again.
    static constexpr int kLostRetestMs = 3000;

    explicit ConnectionStateNotifier(QObject* parent = nullptr);

    // The process's store (made on first use; follows the process's connection
    // controller, embedded rclone and remote-control client, also when another
    // one is installed).
    static ConnectionStateNotifier& instance();
    static void setInstance(ConnectionStateNotifier* notifier);

    const ConnectionState& state() const { return m_state; }

    // Follows the selection and its version tests.
    void follow(ConnectionController* connections);
    // Follows the embedded rclone's start, loss and recovery.
    void followEmbeddedServer(EmbeddedRcloneManager* manager);
    // Re-tests the selected connection whenever a request to it finds no
    // server, or waits without a time limit and has no answer after a few
    // seconds (API::stillWaitingInterval()). That test is a short one
    // (API::quickTestTimeout()) and a probe (API::Request::probe): it never
    // waits behind the requests it is made for. A server that is only busy
    // answers it at once, and stays connected.
    void followConnectionFailures();

    // Start-up: until it ends, a missing selection reads as "connecting".
    void setStartingUp(bool starting);

    // Tests the selected connection again (one test at a time); `quick`: with
    // the short limit of API::quickTestTimeout() instead of the usual one.
    QCoro::Task<void> retest(bool quick = false);
    // The result of the main page's first version probe of `info`; a failure
    // there is not a loss (the page offers the connection manager instead).
    void reportAnswer(ConnectionInfoPtr info, bool answered200);

signals:
    void changed();

private:
    void onSelectionChanged();
    void onTested(ConnectionInfoPtr info);
    void onRequestFailed(const QUrl& url);
    void recompute();
    void followCurrentInstances();
    // Tests a lost connection again now and then, until it answers or another is selected.
    void updateLostRetest();

    ConnectionState m_state;
    QPointer<ConnectionController> m_connections;
    QPointer<EmbeddedRcloneManager> m_manager;
    ConnectionInfoPtr m_selected;
    bool m_pending = false;   // a version probe of m_selected has not answered yet
    bool m_answered = false;  // the last probe of m_selected answered 200
    bool m_startingUp = false;
    bool m_retesting = false;
    bool m_noLossThisTime = false;
    QTimer m_lostRetest;
};
