#include "controller/provider/connection_state.h"

#include "controller/api/api.h"
#include "controller/api/api_connection.h"
#include "util/log.h"

#include <QPointer>
#include <QUrl>

namespace {
ConnectionStateNotifier*& installedNotifier() {
    static ConnectionStateNotifier* n = nullptr;
    return n;
}

bool sameServer(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}
} // namespace

ConnectionStateNotifier::ConnectionStateNotifier(QObject* parent) : QObject(parent) {
    m_lostRetest.setInterval(kLostRetestMs);
    connect(&m_lostRetest, &QTimer::timeout, this, [this] {
        // Our own server being started again is followed by its manager.
        if (m_manager && m_manager->isBusy())
            return;
        retest();
    });
}

void ConnectionStateNotifier::updateLostRetest() {
    if (m_state.lost && m_selected && m_state.status != ConnectionStatus::connected) {
        if (!m_lostRetest.isActive())
            m_lostRetest.start();
    } else {
        m_lostRetest.stop();
    }
}

ConnectionStateNotifier& ConnectionStateNotifier::instance() {
    ConnectionStateNotifier*& n = installedNotifier();
    if (!n) {
        n = new ConnectionStateNotifier; // lives as long as the program
        n->followConnectionFailures();
    }
    n->followCurrentInstances();
    return *n;
}

void ConnectionStateNotifier::followCurrentInstances() {
    if (m_connections != &ConnectionController::instance())
        follow(&ConnectionController::instance());
    EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    if (manager && manager != m_manager)
        followEmbeddedServer(manager);
}

void ConnectionStateNotifier::setInstance(ConnectionStateNotifier* notifier) { installedNotifier() = notifier; }

void ConnectionStateNotifier::follow(ConnectionController* connections) {
    if (m_connections)
        m_connections->disconnect(this);
    m_connections = connections;
    // Followed at the moment of selection: the change notification comes only
    // after the remote list loaded, by which time the version test has often
    // answered already (and its answer would be dropped as another selection's).
    connect(connections, &ConnectionController::selectionChanged, this, &ConnectionStateNotifier::onSelectionChanged);
    connect(connections, &ConnectionController::changed, this, &ConnectionStateNotifier::onSelectionChanged);
    connect(connections, &ConnectionController::connectionTested, this, &ConnectionStateNotifier::onTested);
    onSelectionChanged();
    // A selection made before we followed may have been tested already.
    if (m_selected && !connections->isTestingSelection()) {
        m_pending = false;
        m_answered = m_selected->isConnected;
        recompute();
    }
}

void ConnectionStateNotifier::followEmbeddedServer(EmbeddedRcloneManager* manager) {
    if (m_manager)
        m_manager->disconnect(this);
    m_manager = manager;
    connect(manager, &EmbeddedRcloneManager::busyChanged, this, [this] {
        // A start or restart that ended without a server: the internal
        // connection's last answer no longer holds.
        if (m_manager && !m_manager->isBusy() && m_manager->port() == -1 && m_selected && m_selected->isInternal) {
            m_answered = false;
            m_pending = false;
        }
        recompute();
    });
    connect(manager, &EmbeddedRcloneManager::serverLost, this, [this] {
        if (m_selected && m_selected->isInternal) {
            m_answered = false;
            m_pending = false;
            recompute();
        }
    });
    recompute();
}

void ConnectionStateNotifier::followConnectionFailures() {
    QPointer<ConnectionStateNotifier> self(this);
    API::setConnectionFailureListener([self](const QUrl& url) {
        if (self)
            self->onRequestFailed(url);
    });
}

void ConnectionStateNotifier::setStartingUp(bool starting) {
    m_startingUp = starting;
    recompute();
}

void ConnectionStateNotifier::onSelectionChanged() {
    const ConnectionInfoPtr selected = m_connections ? m_connections->selectedConnection() : ConnectionInfoPtr();
    if (selected == m_selected)
        return; // the same selection (its remote list was loaded)
    const bool sameServerAgain = selected && m_selected && selected->isInternal == m_selected->isInternal &&
                                 selected->displayName == m_selected->displayName;
    m_selected = selected;
    m_answered = false;
    m_pending = !selected.isNull(); // the setter has started its version test
    if (!sameServerAgain)
        m_state.lost = false; // another server: what happened to the last one is over
    recompute();
}

void ConnectionStateNotifier::onTested(ConnectionInfoPtr info) {
    if (info != m_selected)
        return;
    m_pending = false;
    m_answered = info->isConnected;
    recompute();
}

void ConnectionStateNotifier::reportAnswer(ConnectionInfoPtr info, bool answered200) {
    if (!info || info != m_selected)
        return;
    m_pending = false;
    m_answered = answered200;
    // The page's first test: a server that does not answer it was never
    // connected for the page, so this is a failure to offer help for, not a loss.
    m_noLossThisTime = true;
    recompute();
    m_noLossThisTime = false;
}

void ConnectionStateNotifier::onRequestFailed(const QUrl& url) {
    if (!m_selected || !sameServer(url, QUrl(m_selected->remoteAddress)))
        return;
    // A lost connection is tested again at its own pace: the failures of its
    // tests (and of every request meanwhile) would otherwise test it again and
    // again without pause.
    if (m_state.lost)
        return;
    retest(true);
}

QCoro::Task<void> ConnectionStateNotifier::retest(bool quick) {
    if (m_retesting || !m_selected)
        co_return;
    QPointer<ConnectionStateNotifier> self(this);
    m_retesting = true;
    const ConnectionInfoPtr probed = m_selected;
    // The same test as at selection: a server that answers the version but
    // refuses this connection's account is not connected.
    // The quick test is a probe: it times from when it is made and never waits
    // for a connection that requests to a frozen rclone hold.
    const int timeoutMs = quick ? API::quickTestTimeout() : -2;
    const bool asProbe = quick;
    const API::GetVersionResult r = co_await API::testConnection(probed, nullptr, timeoutMs, asProbe);
    if (!self)
        co_return;
    m_retesting = false;
    if (probed != m_selected)
        co_return;
    const bool ok = r.success && r.statusCode == 200;
    if (!ok && m_answered)
        appLogWarning(QStringLiteral("The connection to %1 was lost").arg(probed->remoteAddress));
    probed->isConnected = ok;
    m_answered = ok;
    m_pending = false;
    recompute();
}

void ConnectionStateNotifier::recompute() {
    const bool embeddedBusy = m_manager && m_manager->isBusy();
    // Our server is being started, restarted or brought back: whatever it last
    // answered, the window waits for the new one.
    const bool ownServerStarting = m_selected && m_selected->isInternal && embeddedBusy;
    ConnectionState next = m_state;
    next.connection = m_selected;
    if (!m_selected)
        next.status = (m_startingUp || embeddedBusy) ? ConnectionStatus::connecting : ConnectionStatus::disconnected;
    else if (ownServerStarting)
        next.status = ConnectionStatus::connecting;
    else if (m_answered)
        next.status = ConnectionStatus::connected;
    else if (m_pending || m_startingUp || (m_selected->isInternal && embeddedBusy))
        next.status = ConnectionStatus::connecting;
    else
        next.status = ConnectionStatus::disconnected;
    if (next.status == ConnectionStatus::connected)
        next.lost = false;
    else if (m_state.status == ConnectionStatus::connected && m_state.connection == m_selected && !m_noLossThisTime &&
             !ownServerStarting)
        next.lost = true; // it answered, and now it does not
    if (next == m_state) {
        updateLostRetest();
        return;
    }
    if (next.status != m_state.status) {
        static const char* const names[] = {"connecting", "connected", "disconnected"};
        appLogInfo(QStringLiteral("Connection state: %1%2")
                       .arg(QLatin1String(names[int(next.status)]),
                            m_selected ? QStringLiteral(" (") + m_selected->remoteAddress + QLatin1Char(')') : QString()));
    }
    m_state = next;
    updateLostRetest();
    emit changed();
}
