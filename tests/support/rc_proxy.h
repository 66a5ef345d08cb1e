#pragma once
// A loopback HTTP proxy in front of a real rclone: every request is passed on
// unchanged, except those a rule answers itself (a failure for one folder,
// say). Answers can be held back and released together, to see how many
// requests a client has in flight at once.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class RcProxy : public QObject {
public:
    struct Request {
        QByteArray path;   // "/operations/list"
        QJsonObject body;  // the parameters sent
    };
    struct Answer {
        int status = 0;    // 0: pass the request on to rclone
        QByteArray body = "{}";
    };

    // Passes requests on to `target` ("http://127.0.0.1:PORT/").
    explicit RcProxy(QString target, QObject* parent = nullptr);
    bool listen();
    QString address() const;  // "http://127.0.0.1:PORT/"

    // Answers a request itself when the rule gives a status.
    void setRule(std::function<Answer(const Request&)> rule) { m_rule = std::move(rule); }
    // While held, answers wait; release() sends every waiting one.
    void setHolding(bool hold);
    void release();

    const QList<Request>& received() const { return m_received; }
    int receivedCount(const QByteArray& path) const;
    int answeredCount() const { return m_answered; }
    int waitingCount() const { return int(m_waiting.size()); }

private:
    void onConnection();
    void handle(QTcpSocket* socket, QByteArray path, QList<std::pair<QByteArray, QByteArray>> headers,
                QByteArray body);
    void answer(QPointer<QTcpSocket> socket, int status, QByteArray body);

    QString m_target;
    QTcpServer m_server;
    QNetworkAccessManager m_nam;
    std::function<Answer(const Request&)> m_rule;
    QList<Request> m_received;
    bool m_holding = false;
    QList<std::function<void()>> m_waiting;
    int m_answered = 0;
};
