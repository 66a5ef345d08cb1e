/*
 * Holds one TCP connection to the main window's server and turns each line that arrives into a
 * reply, a signal or the end of the process. connect() makes a single attempt; a failed attempt
 * and a later loss both end in retryConnection(), whose timer calls connect() again with the
 * stored key. Incoming bytes pass through onReadyRead() and comm::takeLines() to
 * handleServerMessage(). A request and its reply meet through m_pending and the responseReady
 * signal.
 */
#include "util/comm_client.h"

#include <cstdio>

#include "model/global.h"
#include "util/common.h"
#include "util/log.h"
#include "util/signal_wait.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

CommClient::CommClient(const QString& host, int port, QObject* parent)
    : QObject(parent), m_host(host), m_port(port), m_exit([](int code) { exitApp(code); }) {
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    QObject::connect(m_retryTimer, &QTimer::timeout, this, [this] { connect(m_key); });
}

CommClient::~CommClient() {
    if (m_socket)
        m_socket->abort();
}

bool CommClient::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// The key is taken by value, so the coroutine has its own copy across the waits; it is also stored
// for the retry timer, which authenticates with it again.
QCoro::Task<bool> CommClient::connect(QString key) {
    m_key = key;
    m_retryTimer->stop();
    if (m_socket) {
        // Detached before the abort, since closing would otherwise reach onConnectionLost() and
        // schedule a retry for a socket that is being replaced.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    // Half a line from the old connection must not be joined to the first line of the new one.
    m_buffer.clear();
    ++m_attempts;
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    QPointer<CommClient> self(this);
    // "localhost" is the IPv4 loopback the server listens on.
    const QString address = m_host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : m_host;
    socket->connectToHost(address, quint16(m_port));
    // Wait until the attempt ends either way (refused, unreachable or connected).
    const QDeadlineTimer deadline(5000);
    // Each state change wakes the wait, including those on the way to connected, so it is repeated
    // with the time left: a change after 1200 ms leaves 3800 of the 5000.
    while (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::UnconnectedState) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        const std::chrono::milliseconds limit(left);
        co_await waitForSignal(socket, &QAbstractSocket::stateChanged, limit);
        if (!self || !socket)
            co_return false;
    }
    const bool ok = socket->state() == QAbstractSocket::ConnectedState;
    // Another connect() or a disconnect() during the wait has taken over m_socket, so this attempt
    // ends without a retry of its own.
    if (!self || m_socket != socket)
        co_return false;
    if (!ok) {
        appLogError(QStringLiteral("Failed to connect to server: ") + socket->errorString());
        m_socket = nullptr;
        socket->deleteLater();
        retryConnection();
        co_return false;
    }
    appLogInfo(QStringLiteral("Connected to main window at %1:%2").arg(m_host).arg(m_port));
    // Attached only after success: a failed attempt is retried above and must not be retried a
    // second time through onConnectionLost().
    QObject::connect(socket, &QTcpSocket::readyRead, this, &CommClient::onReadyRead);
    QObject::connect(socket, &QTcpSocket::disconnected, this, &CommClient::onConnectionLost);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, &CommClient::onConnectionLost);
    // Window 7 with key abc sends "auth_key:7:abc". Without a key the connection stays
    // unauthenticated, which is enough for "activate_app".
    if (!key.isEmpty())
        sendMessage(QStringLiteral("auth_key:%1:").arg(Global::windowId()) + key);
    emit connected();
    co_return true;
}

void CommClient::sendMessage(const QString& text) {
    if (!isConnected())
        return;
    m_socket->write(text.toLatin1() + '\n');
    m_socket->flush();
}

// The time limit applies to each wait, not to the whole call. The socket is held by QPointer
// because it may be deleted while the coroutine waits; the result is then false.
QCoro::Task<bool> CommClient::flush(int timeoutMs) {
    QPointer<QTcpSocket> socket = m_socket;
    if (!socket)
        co_return false;
    socket->flush();
    while (socket && socket->bytesToWrite() > 0) {
        const auto written = co_await qCoro(socket.data()).waitForBytesWritten(timeoutMs);
        if (!written)
            co_return false;
    }
    co_return socket != nullptr;
}

// The order matters: m_socket is cleared and the signals detached first, so closing cannot lead to
// a retry, and flush() comes before abort(), which discards what is still unsent.
void CommClient::disconnect() {
    m_retryTimer->stop();
    if (m_socket) {
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->flush();
        socket->abort();
        socket->deleteLater();
    }
    m_buffer.clear();
    // Ends a waiting request now instead of letting it run into its time limit.
    if (m_pending)
        emit responseReady(QStringLiteral("unknown"));
}

// One loss can raise both errorOccurred and disconnected. The first clears m_socket through
// disconnect(), so the second stops here and only one retry is scheduled.
void CommClient::onConnectionLost() {
    if (!m_socket)
        return;
    disconnect();
    retryConnection();
}

void CommClient::retryConnection() {
    if (!m_retryEnabled)
        return;
    // With a limit of 10, the first attempt and ten retries may fail; the eleventh failure gives
    // up.
    if (m_retryCount >= m_maxRetries) {
        appLogError(QStringLiteral("Failed to connect to server after %1 attempts. Exiting...").arg(m_maxRetries));
        m_retryCount = 0;
        emit gaveUp();
        return;
    }
    ++m_retryCount;
    appLogWarning(QStringLiteral("Retrying connection to main window in %1 seconds... (Attempt %2/%3)")
                      .arg(m_retryIntervalMs / 1000)
                      .arg(m_retryCount)
                      .arg(m_maxRetries));
    m_retryTimer->start(m_retryIntervalMs);
}

void CommClient::onReadyRead() {
    if (!m_socket)
        return;
    QList<QString> lines;
    const bool fits = comm::takeLines(m_buffer, m_socket->readAll(), &lines);
    QPointer<CommClient> self(this);
    for (const QString& line : lines) {
        handleServerMessage(line);
        // Handling a line may close the connection or delete this object, so both are checked
        // before the next line.
        if (!self || !m_socket)
            return;
    }
    if (!fits) {
        appLogWarning(QStringLiteral("The main window sent an overlong message"));
        onConnectionLost();
    }
}

void CommClient::handleServerMessage(const QString& message) {
    appLogInfo(QStringLiteral("Received from main window: ") + message);
    static const QString kCountReply = QStringLiteral("visible_window_count:");
    if (message.startsWith(kCountReply)) {
        // An answer that comes after the time limit finds nothing pending and is dropped.
        if (m_pending)
            emit responseReady(message.mid(kCountReply.size()));
        return;
    }
    if (message == QLatin1String("has_jobs_running")) {
        const std::optional<bool> running = m_jobsRunning ? m_jobsRunning() : std::nullopt;
        const QString answer = !running ? QStringLiteral("unknown") : *running ? QStringLiteral("yes") : QStringLiteral("no");
        sendMessage(QStringLiteral("has_jobs_running:") + answer);
        return;
    }
    static const QString kQuitStops = QStringLiteral("quit_stops_rclone:");
    if (message.startsWith(kQuitStops)) {
        const QString said = message.mid(kQuitStops.size());
        // Any other value leaves the earlier answer as it was. The value is read when "terminate"
        // starts endWhenTold(), so it has to arrive before that.
        if (said == QLatin1String("yes") || said == QLatin1String("no"))
            m_quitStopsRclone = said == QLatin1String("yes");
        return;
    }
    if (message == QLatin1String("terminate")) {
        if (m_ending)
            return;
        if (!m_beforeEnd) {
            disconnect();
            m_exit(0);
            return;
        }
        // The task is not awaited: a QCoro task starts at once and goes on after its handle is
        // gone.
        [[maybe_unused]] auto ending = endWhenTold();
        return;
    }
    if (message == QLatin1String("show_window")) {
        emit showWindowRequested();
        return;
    }
    if (message == QLatin1String("auth_failed")) {
        appLogError(QStringLiteral("Authentication failed"));
        // Said where whoever started this window can read it (it ends at once).
        std::fprintf(stderr, "Nuvora: the main window refused this window's key (authentication failed).\n");
        std::fflush(stderr);
        disconnect();
        m_exit(1);
        return;
    }
    appLogInfo(QStringLiteral("Unexpected message from main window: ") + message);
}

QCoro::Task<void> CommClient::endWhenTold() {
    m_ending = true;
    // Ending: a lost connection is not taken up again.
    m_retryEnabled = false;
    // Copied to locals because the client may be destroyed during the wait; the step's closure
    // must outlive its coroutine, and the process must still end.
    const std::function<void(int)> exit = m_exit;
    const std::function<QCoro::Task<void>(std::optional<bool>)> step = m_beforeEnd;
    const std::optional<bool> rcloneStops = m_quitStopsRclone;
    QPointer<CommClient> self(this);
    co_await step(rcloneStops);
    // The main window waits for this window to go before it stops rclone.
    if (self)
        disconnect();
    exit(0);
}

QCoro::Task<comm::Response> CommClient::sendMessageAndReceiveResponse() {
    comm::Response result;
    if (m_pending) {
        result.error = QStringLiteral("A pending response already exists");
        co_return result;
    }
    if (!isConnected()) {
        result.error = QStringLiteral("Not connected to the main window");
        co_return result;
    }
    // Set before sending, since handleServerMessage() passes a count on only while a request is
    // pending.
    m_pending = true;
    result.answer = QStringLiteral("unknown");
    QPointer<CommClient> self(this);
    sendMessage(QStringLiteral("visible_window_count"));
    const std::chrono::milliseconds limit(m_responseTimeoutMs);
    const auto reply = co_await waitForSignal(this, &CommClient::responseReady, limit);
    if (!self)
        co_return result;
    m_pending = false;
    if (reply)
        result.answer = *reply;
    co_return result;
}
