/*
 * Runs the main window's end of the messaging: it accepts local connections, authenticates them
 * and answers or forwards what they send. Each connection gets an entry in m_clients under a
 * rising id, and its bytes go through onReadyRead() and comm::takeLines() to handleClientData().
 * Until a valid key has set the entry's windowId, a client can only authenticate or send
 * "activate_app". A request to a client marks its id in m_pending, and the reply returns through
 * responseReady. Slots may drop a client at almost any step, so handlers look entries up by id
 * again.
 */
#include "util/comm_server.h"

#include "model/global.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/signal_wait.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <utility>

namespace comm {

// Keeps an unfinished line in the buffer for the next call: "show_w" followed by "indow\nter"
// yields "show_window" and leaves "ter". The length check looks at that remainder, so lines
// completed before it are still delivered when the result is false.
bool takeLines(QByteArray& buffer, const QByteArray& incoming, QList<QString>* lines) {
    buffer += incoming;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0)
            break;
        const QString line = QString::fromLatin1(buffer.constData() + start, end - start).trimmed();
        if (!line.isEmpty())
            lines->append(line);
        start = end + 1;
    }
    // Removed once after the loop, so the rest is not shifted for every line.
    buffer.remove(0, start);
    return buffer.size() <= kMaxLineLength;
}

bool keysEqual(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Every byte of the longer text is visited whatever the contents.
    const qsizetype n = qMax(x.size(), y.size());
    // Starting from the lengths keeps a shorter key from matching through the zero padding below:
    // sizes 2 and 3 give 1, and no later step can clear a bit again.
    unsigned diff = unsigned(x.size() ^ y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? uchar(x[i]) : 0;
        const unsigned char cy = i < y.size() ? uchar(y[i]) : 0;
        diff |= unsigned(cx ^ cy);
    }
    // Two empty keys do not match, so an unset key admits nobody.
    return diff == 0 && !x.isEmpty();
}

} // namespace comm

namespace {
// Accepts ASCII digits only; toInt() alone would also take signs and surrounding spaces. A value
// beyond int, such as 2147483648, fails and leaves *out unchanged.
bool parseDecimal(const QString& s, int* out) {
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}
} // namespace

CommServer::CommServer(int port, QObject* parent) : QObject(parent), m_port(port) {}

CommServer::~CommServer() {
    // The map is emptied and the signals detached before the sockets close, so no
    // disconnectClient() runs and no clientDisconnected is emitted during destruction.
    const QMap<int, ChildWindow> clients = std::exchange(m_clients, {});
    for (const ChildWindow& c : clients) {
        if (c.socket) {
            c.socket->disconnect(this);
            c.socket->abort();
        }
    }
}

bool CommServer::start(Preferences* prefs) {
    if (isListening())
        return true;
    if (!bindWithRetry(m_port, comm::kMaxRetries))
        return false;
    // From here m_port is the port really bound, which may be higher than the one asked for; that
    // is the value stored for other processes to find.
    appLogDebug(QStringLiteral("Main window started on port ") + QString::number(m_port));
    if (prefs)
        prefs->setInt(QStringLiteral("serverPort"), m_port);
    connect(m_server, &QTcpServer::newConnection, this, &CommServer::onNewConnection);
    return true;
}

bool CommServer::isListening() const { return m_server && m_server->isListening(); }

// Tries one port after another: from 13542 with 10 retries it reaches 13552 at most, eleven ports
// in all. Only a port in use leads to the next one; any other error, or port 65535, ends the
// search. m_port changes only on success.
bool CommServer::bindWithRetry(int port, int retriesLeft) {
    for (;;) {
        auto* server = new QTcpServer(this);
        if (server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
            m_server = server;
            m_port = port;
            return true;
        }
        // Read before the delete, which takes the error with it.
        const QAbstractSocket::SocketError err = server->serverError();
        const QString text = server->errorString();
        delete server;
        if (err != QAbstractSocket::AddressInUseError || port >= 65535) {
            appLogError(QStringLiteral("Failed to start the inter-window server: ") + text);
            return false;
        }
        if (retriesLeft <= 0) {
            appLogError(QStringLiteral("Failed to find a free port after multiple attempts."));
            return false;
        }
        ++port;
        --retriesLeft;
    }
}

QList<int> CommServer::getClients() const {
    QList<int> ids;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->windowId)
            ids.append(it.key());
    }
    return ids;
}

// Also none for a client that is connected but has not authenticated.
std::optional<int> CommServer::windowIdOf(int clientId) const {
    auto it = m_clients.constFind(clientId);
    return it == m_clients.cend() ? std::nullopt : it->windowId;
}

void CommServer::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const int id = m_nextClientId++;
        socket->setParent(this);
        ChildWindow child;
        child.socket = socket;
        m_clients.insert(id, child);
        appLogInfo(QStringLiteral("Child connected: ") + QString::number(id));
        // The handlers capture the id, not the entry. Ids count up and are not reused, so a late
        // signal for a removed client finds nothing.
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { disconnectClient(id); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError) {
            disconnectClient(id);
        });
        emit clientConnected(id);
    }
}

void CommServer::onReadyRead(int clientId) {
    auto it = m_clients.find(clientId);
    if (it == m_clients.end() || !it->socket)
        return;
    QList<QString> lines;
    const bool fits = comm::takeLines(it->buffer, it->socket->readAll(), &lines);
    for (const QString& line : lines) {
        if (!m_clients.contains(clientId))
            return; // dropped while handling an earlier line
        handleClientData(clientId, line);
    }
    // The complete lines above are handled first; one of them may already have dropped the client.
    if (!fits && m_clients.contains(clientId)) {
        appLogWarning(QStringLiteral("Child window %1 sent an overlong message").arg(clientId));
        disconnectClient(clientId);
    }
}

// The client must exist, because operator[] would otherwise insert an empty entry. The order of
// the checks is the access rule: whatever stands below the authentication test is reached only by
// clients with a windowId.
void CommServer::handleClientData(int clientId, const QString& message) {
    ChildWindow& child = m_clients[clientId];
    const bool authenticated = child.windowId.has_value();

    // 1. The answer to a pending request.
    static const QString kJobsReply = QStringLiteral("has_jobs_running:");
    if (message.startsWith(kJobsReply)) {
        // A reply counts only while a request to this client is open; one that comes too late is
        // ignored.
        if (authenticated && m_pending.contains(clientId))
            emit responseReady(clientId, message.mid(kJobsReply.size()));
        return;
    }
    // 2. Authentication.
    if (message.startsWith(QLatin1String("auth_key:"))) {
        const QStringList parts = message.split(u':');
        // The key itself must not contain a colon: "auth_key:7:a:b" has four parts and is ignored
        // without an "auth_failed".
        if (parts.size() != 3)
            return;
        int windowId = 0;
        const bool idOk = parseDecimal(parts[1], &windowId);
        const bool keyOk = comm::keysEqual(parts[2], Global::commClientAuthKey());
        if (idOk && keyOk) {
            child.windowId = windowId;
            emit clientAuthenticated(clientId, windowId);
        } else {
            appLogError(QStringLiteral("Child window %1 failed authentication").arg(clientId));
            // Written while the entry still exists, since write() finds the socket through it.
            // After disconnectClient() the reference child is no longer valid.
            write(clientId, QStringLiteral("auth_failed"));
            disconnectClient(clientId);
        }
        return;
    }
    // 3. Accepted from anyone.
    if (message == QLatin1String("activate_app")) {
        appLogDebug(QStringLiteral("Activate app"));
        emit showMainWindowRequested();
        // Reaches authenticated clients only, so the second start that sent the request gets no
        // "show_window" itself.
        broadcastMessage(QStringLiteral("show_window"));
        return;
    }
    // 4. Nothing else before authentication.
    if (!authenticated)
        return;
    if (message.startsWith(QLatin1String("child_closing:"))) {
        int windowId = 0;
        // 14 is the length of "child_closing:". The message is only logged; the entry goes when
        // the socket closes.
        if (parseDecimal(message.mid(14).trimmed(), &windowId))
            appLogInfo(QStringLiteral("Child window %1 is closing").arg(windowId));
        return;
    }
    if (message.startsWith(QLatin1String("runs_left:"))) {
        // Empty parts do not count: "runs_left:a,,b" names two groups, and "runs_left:" names none
        // and emits nothing.
        const QStringList groups = message.mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const int windowId = m_clients.value(clientId).windowId.value_or(0);
        appLogInfo(QStringLiteral("Child window %1 leaves %2 run(s) to this window").arg(windowId).arg(groups.size()));
        if (!groups.isEmpty())
            emit runsLeftByWindow(windowId, groups);
        return;
    }
    if (message.startsWith(QLatin1String("records_stored:"))) {
        const QString text = message.mid(15).trimmed();
        const int windowId = m_clients.value(clientId).windowId.value_or(0);
        appLogInfo(QStringLiteral("Child window %1 stored records: ").arg(windowId) + text);
        if (!text.isEmpty())
            emit recordsStoredByWindow(windowId, text);
        return;
    }
    if (message.startsWith(QLatin1String("transfers_left:"))) {
        const QString text = message.mid(15).trimmed();
        const int windowId = m_clients.value(clientId).windowId.value_or(0);
        appLogInfo(QStringLiteral("Child window %1 leaves transfers to this window: ").arg(windowId) + text);
        if (!text.isEmpty())
            emit transfersLeftByWindow(windowId, text);
        return;
    }
    if (message == QLatin1String("visible_window_count")) {
        // The asking client is included, as it is authenticated: two clients and a visible main
        // window give 3. Without a query set, the main window counts as hidden.
        const int visible = int(getClients().size()) + (m_mainVisible && m_mainVisible() ? 1 : 0);
        write(clientId, QStringLiteral("visible_window_count:") + QString::number(visible));
        return;
    }
    if (message == QLatin1String("show_main_window")) {
        emit showMainWindowRequested();
        return;
    }
    appLogInfo(QStringLiteral("Unexpected message from child window %1: ").arg(clientId) + message);
}

// A failed write leaves the client in place and only reports the reason; the caller decides
// whether to drop it.
bool CommServer::write(int clientId, const QString& text, QString* error) {
    auto it = m_clients.find(clientId);
    if (it == m_clients.end() || !it->socket || it->socket->state() != QAbstractSocket::ConnectedState) {
        if (error)
            *error = QStringLiteral("not connected");
        return false;
    }
    const QByteArray data = text.toLatin1() + '\n';
    if (it->socket->write(data) != data.size()) {
        if (error)
            *error = it->socket->errorString();
        return false;
    }
    it->socket->flush(); // out now, even when the event loop is busy next
    return true;
}

void CommServer::sendMessageToClient(int clientId, const QString& text) { write(clientId, text); }

void CommServer::broadcastMessage(const QString& text) {
    // Clients that failed are dropped after the loop, so the slots of clientDisconnected run only
    // once every client has been written to.
    QList<int> failed;
    for (int id : getClients()) {
        QString error;
        if (!write(id, text, &error)) {
            appLogError(QStringLiteral("Error sending to child window %1: ").arg(id) + error);
            failed.append(id);
        }
    }
    for (int id : failed)
        disconnectClient(id);
}

void CommServer::disconnectClient(int clientId) {
    auto it = m_clients.find(clientId);
    if (it == m_clients.end())
        return;
    ChildWindow child = *it;
    // Removed before the socket is closed and signals go out, so a nested call for the same id
    // returns at the top and clientDisconnected is emitted once per client. The copy keeps the
    // socket and window id at hand.
    m_clients.erase(it);
    if (child.socket) {
        child.socket->disconnect(this);
        child.socket->flush(); // a last message ("auth_failed") still goes out
        child.socket->abort();
        child.socket->deleteLater();
    }
    appLogInfo(QStringLiteral("Child window ") +
               (child.windowId ? QString::number(*child.windowId) : QStringLiteral("null")) +
               QStringLiteral(" has been disconnected and removed."));
    emit clientDisconnected(clientId);
    // A request that the client can no longer answer ends now.
    if (m_pending.contains(clientId))
        emit responseReady(clientId, QStringLiteral("unknown"));
}

QCoro::Task<comm::Response> CommServer::sendMessageAndReceiveResponse(int clientId) {
    comm::Response result;
    if (!windowIdOf(clientId)) {
        result.error = QStringLiteral("Client %1 not found").arg(clientId);
        co_return result;
    }
    if (m_pending.contains(clientId)) {
        result.error = QStringLiteral("A pending response already exists for client %1").arg(clientId);
        co_return result;
    }
    result.answer = QStringLiteral("unknown");
    // A failed write is not an error to the caller: the answer stays "unknown", as for a client
    // that went away.
    if (!write(clientId, QStringLiteral("has_jobs_running")))
        co_return result;
    m_pending.insert(clientId, true);
    QPointer<CommServer> self(this);
    const QDeadlineTimer deadline(m_responseTimeoutMs);
    // responseReady is shared by all clients, so a reply from another one also wakes this wait. It
    // then goes on with the time left: after 2000 ms of a 5000 ms limit, 3000 remain.
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        const std::chrono::milliseconds limit(left);
        const auto reply = co_await waitForSignal(this, &CommServer::responseReady, limit);
        // The server may be destroyed during the wait; its members must not be touched then.
        if (!self)
            co_return result;
        if (!reply)
            break; // no answer in time
        if (std::get<0>(*reply) == clientId) {
            result.answer = std::get<1>(*reply);
            break;
        }
    }
    // Cleared after an answer and after a timeout alike; otherwise each later request to this
    // client would be refused as still pending.
    m_pending.remove(clientId);
    co_return result;
}
