#pragma once
// A loopback HTTP/1.1 server for the odd servers real rclone cannot play: one
// that accepts and stays silent, answers with a chosen status and body, or
// stops its answer partway through the body.
// It records every request it receives (raw header block and body).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>

class HttpStub : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray body = "{}";
        bool silent = false;   // accept, read, never answer
        int delayMs = 0;       // answer this long after the request arrived
        // With 0 or more: the status line and headers (the whole body's
        // Content-Length) and only this many bytes of the body, then the
        // connection is closed: an answer whose body stops partway.
        int cutAfter = -1;
        // Without the Content-Length header: the body runs to the connection's close.
        bool statesLength = true;
        // Keeps the connection open after the answer (HTTP/1.1 keep-alive), for the next request.
        bool keepOpen = false;
    };
    struct Received {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The value of the first header of that name (case-insensitive); null when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    explicit HttpStub(QObject* parent = nullptr);
    bool listen();                       // 127.0.0.1, a free port
    int port() const { return m_server.serverPort(); }
    QString address() const;             // "http://127.0.0.1:PORT"
    void setResponse(Response r) { m_response = std::move(r); }
    // Chooses the answer per request (overrides setResponse while set).
    void setResponder(std::function<Response(const Received&)> responder) { m_responder = std::move(responder); }
    const QList<Received>& received() const { return m_received; }
    // The connections accepted so far.
    int connections() const { return m_connections; }

private:
    void onConnection();
    QTcpServer m_server;
    Response m_response;
    std::function<Response(const Received&)> m_responder;
    QList<Received> m_received;
    int m_connections = 0;
};
