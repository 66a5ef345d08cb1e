/*
 * Reads HTTP requests from local sockets, decides what happens to each one, and writes the answer
 * back. onConnection() gathers bytes until a request is whole, then handle() records it and asks
 * first the rule, then the active faults, whether to answer, drop, delay or cut it. What is left
 * goes through forward(), whose reply handler hands rclone's answer to answer(), which writes it
 * or queues it while answers are held. It all runs on signals and timers, so the thread's event
 * loop must be running for anything to move.
 */
#include "support/rc_proxy.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

RcProxy::RcProxy(QString target, QObject* parent) : QObject(parent), m_target(std::move(target)) {
    if (!m_target.endsWith(QLatin1Char('/')))
        m_target += QLatin1Char('/');
    connect(&m_server, &QTcpServer::newConnection, this, &RcProxy::onConnection);
}

// Port 0 lets the system pick a free port, so address() is of use only after this has returned
// true.
bool RcProxy::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString RcProxy::address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

int RcProxy::receivedCount(const QByteArray& path) const {
    int n = 0;
    for (const Request& r : m_received)
        n += r.path == path ? 1 : 0;
    return n;
}

// Ending the hold also sends what waits. Calling this again with other paths while still holding
// leaves the answers already queued where they are.
void RcProxy::setHolding(bool hold, QList<QByteArray> paths) {
    m_holding = hold;
    m_holdPaths = std::move(paths);
    if (!hold)
        release();
}

void RcProxy::release() {
    // The queue is emptied before the first answer goes out, so the loop runs over a list of its
    // own and waitingCount() is already 0.
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto& send : waiting)
        send();
}

int RcProxy::faultedCount(const QByteArray& path) const { return int(m_faultedPaths.count(path)); }

int RcProxy::passedCount(const QByteArray& path) const { return int(m_passedPaths.count(path)); }

int RcProxy::addFault(Fault fault, int durationMs) {
    ActiveFault f;
    // Ids count up and are not reused, so removing a fault twice cannot hit a later one.
    f.id = m_nextFault++;
    f.fault = std::move(fault);
    f.durationMs = durationMs;
    f.since.start();
    m_faults.append(f);
    return f.id;
}

void RcProxy::removeFault(int id) {
    m_faults.removeIf([id](const ActiveFault& f) { return f.id == id; });
}

void RcProxy::clearFaults() { m_faults.clear(); }

// A fault whose time is over stays in the list until it is removed, so finding the id is not
// enough: its clock decides.
bool RcProxy::faultActive(int id) const {
    for (const ActiveFault& f : m_faults)
        if (f.id == id)
            return f.activeNow();
    return false;
}

int RcProxy::failWith(int status, QList<QByteArray> paths, int durationMs) {
    return addFault({.kind = FaultKind::status, .paths = std::move(paths), .status = status}, durationMs);
}

int RcProxy::closeConnections(QList<QByteArray> paths, int durationMs) {
    return addFault({.kind = FaultKind::close, .paths = std::move(paths)}, durationMs);
}

int RcProxy::delayAnswers(int delayMs, QList<QByteArray> paths, int durationMs) {
    return addFault({.kind = FaultKind::delay, .paths = std::move(paths), .delayMs = delayMs}, durationMs);
}

int RcProxy::cutAnswersOff(QList<QByteArray> paths, int durationMs, int cutAfter) {
    return addFault({.kind = FaultKind::cutOff, .paths = std::move(paths), .cutAfter = cutAfter}, durationMs);
}

int RcProxy::delayRequests(int delayMs, QList<QByteArray> paths, int durationMs) {
    return addFault({.kind = FaultKind::delayRequest, .paths = std::move(paths), .delayMs = delayMs}, durationMs);
}

int RcProxy::answerNonRclone(QList<QByteArray> paths, int durationMs, QByteArray body) {
    return addFault({.kind = FaultKind::status,
                     .paths = std::move(paths),
                     .status = 200,
                     .body = std::move(body),
                     .contentType = "text/html; charset=utf-8"},
                    durationMs);
}

// Faults are tried in the order they were added, so an earlier one hides a later one on the same
// path until it ends. The pointer goes into m_faults and holds only until that list changes.
const RcProxy::ActiveFault* RcProxy::faultFor(const QByteArray& path) const {
    for (const ActiveFault& f : m_faults)
        if (f.activeNow() && f.touches(path))
            return &f;
    return nullptr;
}

void RcProxy::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // One request can arrive over several readyRead signals, so each connection keeps its
        // unread bytes here between them.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const int end = int(buffer->indexOf("\r\n\r\n"));
                if (end < 0)
                    return;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() takes off. From "POST /job/status HTTP/1.1" the second word becomes
                // the path.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                QList<std::pair<QByteArray, QByteArray>> headers;
                qsizetype length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const int colon = int(line.indexOf(':'));
                    if (colon < 0)
                        continue;
                    const QByteArray name = line.left(colon).trimmed();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    headers.append({name, value});
                    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                        length = value.toLongLong();
                }
                // With the headers ending at byte 120 and a Content-Length of 30, 154 bytes are
                // needed. Until then the buffer stays untouched and the headers are parsed afresh
                // on the next read.
                if (buffer->size() < end + 4 + length)
                    return;
                const QByteArray body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                handle(socket, first.value(1), headers, body);
            }
        });
    }
}

void RcProxy::handle(QTcpSocket* socket, QByteArray path, QList<std::pair<QByteArray, QByteArray>> headers,
                     QByteArray body) {
    // A body that is not a JSON object is recorded as an empty one. Recording comes before the
    // rule, so receivedCount() already includes this request when the rule runs.
    Request request{path, QJsonDocument::fromJson(body).object()};
    m_received.append(request);
    const QPointer<QTcpSocket> to(socket);
    // Without a rule the default answer has status 0, which lets the request go on to the faults.
    // Requests the rule settles do not count as faulted.
    const Answer own = m_rule ? m_rule(request) : Answer{};
    if (own.status == kCloseConnection) {
        closeWithoutAnswer(to);
        return;
    }
    if (own.status != 0) {
        answer(to, path, own.status, own.body, own.contentType);
        return;
    }
    int delayMs = 0;
    bool cut = false;
    int cutAfter = -1;
    if (const ActiveFault* f = faultFor(path)) {
        ++m_faulted;
        m_faultedPaths.append(path);
        switch (f->fault.kind) {
        case FaultKind::status:
            answer(to, path, f->fault.status, f->fault.body, f->fault.contentType);
            return;
        case FaultKind::close:
            closeWithoutAnswer(to);
            return;
        case FaultKind::delay:
            delayMs = f->fault.delayMs;
            break;
        case FaultKind::cutOff:
            cut = true;
            cutAfter = f->fault.cutAfter;
            break;
        case FaultKind::delayRequest:
            // Once the wait is over the request goes on with no further delay or cut, even if the
            // fault has been removed meanwhile.
            QTimer::singleShot(f->fault.delayMs, this, [this, to, path, headers, body] {
                forward(to, path, headers, body, 0, false, -1);
            });
            return;
        }
    }
    forward(to, path, std::move(headers), std::move(body), delayMs, cut, cutAfter);
}

void RcProxy::forward(QPointer<QTcpSocket> to, QByteArray path, Headers headers,
                      QByteArray body, int delayMs, bool cut, int cutAfter) {
    QNetworkRequest request(QUrl(m_target + QString::fromLatin1(path.mid(1))));
    // Only these two headers are copied; Qt writes those that belong to its own connection, such
    // as Host and Content-Length.
    for (const auto& [name, value] : headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
            name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            request.setRawHeader(name, value);
    }
    request.setTransferTimeout(120000);
    QNetworkReply* reply = m_nam.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, to, path, delayMs, cut, cutAfter] {
        // Without an HTTP answer, as when the connection is refused, the attribute is missing and
        // this is 0, which the client gets as 502. An error status from rclone itself is passed on
        // with its body.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // rclone's own headers go with its answer; the framing is the proxy's.
        Headers passed;
        QByteArray contentType = "application/json";
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            const QByteArray lower = name.toLower();
            if (lower == "content-type")
                contentType = value;
            else if (lower != "content-length" && lower != "connection" && lower != "transfer-encoding")
                passed.append({name, value});
        }
        reply->deleteLater();
        // Counted as soon as rclone has answered, before any delay or hold, so a test can see that
        // rclone did the work while the client still waits.
        if (status > 0)
            m_passedPaths.append(path);
        if (cut) {
            // With no cut given, a body of 101 bytes is cut after 50.
            answer(to, path, status > 0 ? status : 502, body, contentType,
                   cutAfter >= 0 ? cutAfter : int(body.size() / 2), passed);
            return;
        }
        if (delayMs <= 0) {
            answer(to, path, status > 0 ? status : 502, body, contentType, -1, passed);
            return;
        }
        QTimer::singleShot(delayMs, this, [this, to, path, status, body, contentType, passed] {
            answer(to, path, status > 0 ? status : 502, body, contentType, -1, passed);
        });
    });
}

void RcProxy::closeWithoutAnswer(QPointer<QTcpSocket> socket) {
    // abort() drops the connection at once. This path skips answer(), so a hold does not keep it
    // back and answeredCount() stays as it was.
    if (socket)
        socket->abort();
}

void RcProxy::answer(QPointer<QTcpSocket> socket, const QByteArray& path, int status, QByteArray body, QByteArray contentType,
                     int cutAfter, Headers passed) {
    // Everything is captured by value because the answer may wait in m_waiting long after this
    // call. It counts as answered when its turn comes, even if the client has gone by then.
    const auto send = [this, socket, status, body, contentType, cutAfter, passed] {
        ++m_answered;
        if (!socket)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Proxy\r\n";
        for (const auto& [name, value] : passed)
            out += name + ": " + value + "\r\n";
        out += "Content-Type: " + contentType + "\r\n";
        // The length is that of the whole body even when it is cut: with 200 bytes and a cut after
        // 50 the client is told 200, gets 50 and sees the connection end early.
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += cutAfter >= 0 ? body.left(cutAfter) : body;
        socket->write(out);
        // Unlike abort(), this lets the bytes just written go out before the connection closes.
        socket->disconnectFromHost();
    };
    // The hold is checked when the answer is ready, not when the request came, so it also catches
    // answers from rules and faults, and delayed ones after their delay.
    if (m_holding && (m_holdPaths.isEmpty() || m_holdPaths.contains(path)))
        m_waiting.append(send);
    else
        send();
}
