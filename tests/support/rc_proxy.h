#pragma once
// A loopback HTTP proxy in front of a real rclone: every request is passed on
// unchanged, except those a rule or a fault answers itself (a failure for one
// folder, say). Answers can be held back and released together, to see how
// many requests a client has in flight at once.
//
// An answer passed on from rclone carries rclone's own headers (its
// "X-Rclone-Jobid" among them), as the client would get them directly.
//
// Faults stand for a server that misbehaves for a while: for chosen endpoints
// (or all of them) the proxy answers with another status (502 by default),
// closes the connection without an answer, passes the request on and holds
// rclone's answer back for a time, or answers 200 with a body that is not
// rclone's JSON (an HTML page, as a captive portal or another service would),
// or passes the request on and sends rclone's answer only partway: its status
// line and headers with the whole body's length, part of the body, then the
// connection is closed (with a cut of 0 bytes: right after rclone's headers);
// or holds the request itself back for a time before rclone gets it (another
// request sent after it then reaches rclone first).
// A fault lasts a stated time from when it is added, or until it is removed.

#include <QByteArray>
#include <QElapsedTimer>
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
    // A rule's status that closes the connection without an answer.
    static constexpr int kCloseConnection = -1;
    struct Answer {
        int status = 0;    // 0: pass the request on to rclone; kCloseConnection: no answer at all
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
    };

    enum class FaultKind {
        status,    // answer `status` with `body` instead of rclone
        close,     // close the connection without an answer
        delay,     // pass the request on; rclone's answer leaves `delayMs` later
        cutOff,    // pass the request on; rclone's answer stops after `cutAfter` bytes of its body
        delayRequest,  // rclone gets the request `delayMs` after it came
    };
    struct Fault {
        FaultKind kind = FaultKind::status;
        QList<QByteArray> paths;  // the endpoints it touches ("/job/status"); empty: every one
        int status = 502;
        QByteArray body = "{\"error\":\"bad gateway (proxy fault)\"}";
        QByteArray contentType = "application/json";
        int delayMs = 0;
        int cutAfter = -1;  // cutOff: bytes of the body sent; below 0: half of it
    };
    static constexpr int kUntilRemoved = -1;

    // Passes requests on to `target` ("http://127.0.0.1:PORT/").
    explicit RcProxy(QString target, QObject* parent = nullptr);
    bool listen();
    QString address() const;  // "http://127.0.0.1:PORT/"

    // Answers a request itself when the rule gives a status (checked before the faults).
    void setRule(std::function<Answer(const Request&)> rule) { m_rule = std::move(rule); }
    // While held, answers wait; release() sends every waiting one. With
    // `paths`, only the answers to those endpoints wait.
    void setHolding(bool hold, QList<QByteArray> paths = {});
    void release();

    // Starts a fault now, for `durationMs` (kUntilRemoved: until removed); its id.
    int addFault(Fault fault, int durationMs = kUntilRemoved);
    void removeFault(int id);
    void clearFaults();
    // Whether the fault still acts (added, not removed, its time not over).
    bool faultActive(int id) const;
    // Shorthands: every listed endpoint (none: all) answers `status` / gets no
    // answer / is answered `delayMs` late / answers 200 with an HTML page.
    int failWith(int status, QList<QByteArray> paths = {}, int durationMs = kUntilRemoved);
    int closeConnections(QList<QByteArray> paths = {}, int durationMs = kUntilRemoved);
    int delayAnswers(int delayMs, QList<QByteArray> paths = {}, int durationMs = kUntilRemoved);
    // Every listed endpoint (none: all) is passed on to rclone, and rclone's
    // answer is sent with its whole Content-Length but only `cutAfter` bytes of
    // its body (below 0: half), then the connection is closed.
    int cutAnswersOff(QList<QByteArray> paths = {}, int durationMs = kUntilRemoved, int cutAfter = -1);
    // Every listed endpoint (none: all) reaches rclone `delayMs` after it came
    // (rclone works on it only then); requests of other endpoints pass at once.
    int delayRequests(int delayMs, QList<QByteArray> paths = {}, int durationMs = kUntilRemoved);
    int answerNonRclone(QList<QByteArray> paths = {}, int durationMs = kUntilRemoved,
                        QByteArray body = "<html><body><h1>Welcome</h1></body></html>");

    const QList<Request>& received() const { return m_received; }
    int receivedCount(const QByteArray& path) const;
    int answeredCount() const { return m_answered; }
    int waitingCount() const { return int(m_waiting.size()); }
    // Requests a fault answered, left without an answer or held back.
    int faultedCount() const { return m_faulted; }
    int faultedCount(const QByteArray& path) const;
    // Requests passed on to rclone and answered with rclone's answer.
    int passedCount(const QByteArray& path) const;

private:
    struct ActiveFault {
        int id = 0;
        Fault fault;
        QElapsedTimer since;
        int durationMs = kUntilRemoved;
        bool activeNow() const { return durationMs < 0 || since.elapsed() < durationMs; }
        bool touches(const QByteArray& path) const { return fault.paths.isEmpty() || fault.paths.contains(path); }
    };
    void onConnection();
    void handle(QTcpSocket* socket, QByteArray path, QList<std::pair<QByteArray, QByteArray>> headers,
                QByteArray body);
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    // Passes the request on to rclone and answers with rclone's answer (late, or cut off).
    void forward(QPointer<QTcpSocket> to, QByteArray path, Headers headers, QByteArray body, int delayMs, bool cut,
                 int cutAfter);
    // With `cutAfter` 0 or more, only that many bytes of `body` are sent.
    // `passed`: rclone's headers of an answer passed on.
    void answer(QPointer<QTcpSocket> socket, const QByteArray& path, int status, QByteArray body,
                QByteArray contentType = "application/json", int cutAfter = -1, Headers passed = {});
    void closeWithoutAnswer(QPointer<QTcpSocket> socket);
    // The first active fault that touches `path`, or nothing.
    const ActiveFault* faultFor(const QByteArray& path) const;

    QString m_target;
    QTcpServer m_server;
    QNetworkAccessManager m_nam;
    std::function<Answer(const Request&)> m_rule;
    QList<Request> m_received;
    bool m_holding = false;
    QList<QByteArray> m_holdPaths;  // empty: every endpoint
    QList<std::function<void()>> m_waiting;
    int m_answered = 0;
    QList<ActiveFault> m_faults;
    int m_nextFault = 1;
    int m_faulted = 0;
    QList<QByteArray> m_faultedPaths;
    QList<QByteArray> m_passedPaths;
};
