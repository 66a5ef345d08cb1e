/*
 * Accepts loopback connections and answers HTTP requests with canned or computed responses. Each
 * socket collects its bytes in a buffer of its own. Every readyRead cuts as many complete requests
 * from the front as are there, records them and builds the answer from the responder if one is
 * set, else from the fixed response. Everything runs on the event loop, so a test must keep it
 * turning for requests to be read and delayed answers to go out.
 */
#include "support/http_stub.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

QByteArray HttpStub::Received::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpStub::Received::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpStub::HttpStub(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::onConnection);
}

bool HttpStub::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString HttpStub::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void HttpStub::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        ++m_connections;
        // Shared with the lambda, so a request arriving in several pieces keeps its earlier bytes
        // between signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Received r;
                // Splitting at '\n' leaves a '\r' on each line but the last, whose own was cut off
                // with the blank line; hence the trimming here and the check before chopping
                // below.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0);
                r.path = first.value(1);
                qsizetype length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i];
                    const int colon = line.indexOf(':');
                    if (colon < 0)
                        continue;
                    // Keep the value exactly as sent, apart from the line end and the space after the colon.
                    QByteArray value = line.mid(colon + 1);
                    if (value.endsWith('\r'))
                        value.chop(1);
                    if (value.startsWith(' '))
                        value.remove(0, 1);
                    r.headers.append({line.left(colon), value});
                    if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                        length = value.trimmed().toLongLong();
                }
                // With the blank line at 40 and a Content-Length of 5, 49 bytes are needed. Until
                // then nothing is removed, and the next readyRead parses the headers again.
                if (buffer->size() < end + 4 + length)
                    return;
                r.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                m_received.append(r);
                // Taken by value after the request is recorded: a responder already sees it in
                // received(), and a later setResponse() does not change a delayed answer.
                const Response response = m_responder ? m_responder(r) : m_response;
                if (response.silent)
                    continue;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n";
                out += "Content-Type: text/plain; charset=utf-8\r\n";
                if (response.statesLength)
                    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                out += response.keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
                out += response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body;
                // The socket may be gone when a delayed answer falls due, so it is held weakly.
                // disconnectFromHost() still sends what was written before closing.
                const auto answer = [s = QPointer<QTcpSocket>(socket), out, close = !response.keepOpen] {
                    if (!s)
                        return;
                    s->write(out);
                    if (close)
                        s->disconnectFromHost();
                };
                if (response.delayMs > 0)
                    QTimer::singleShot(response.delayMs, this, answer);
                else
                    answer();
            }
        });
    }
}
