#pragma once
// The client end of the messaging between windows (see comm_server.h): one
// per client window, and one for the single message of a second start.

#include "util/comm_server.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

class CommClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 10000;
    static inline const QString kGiveUpTitle = QStringLiteral("Error");
    static inline const QString kGiveUpMessage =
        QStringLiteral("Failed to connect to the main window. Please restart the application.");

    CommClient(const QString& host, int port, QObject* parent = nullptr);
    ~CommClient() override;

    QString host() const { return m_host; }
    int port() const { return m_port; }

    // One connection attempt; with a key, authenticates as Global::windowId().
    // True when connected. When the attempt fails or the connection is lost
    // later, a new attempt follows every retry interval (when retrying is on),
    // at most maxRetries times; then gaveUp() is emitted and nothing more is tried.
    QCoro::Task<bool> connect(QString key = QString());
    bool isConnected() const;
    // Writes the message when connected; nothing otherwise.
    void sendMessage(const QString& text);
    // Waits until what was written has left (or the time is up).
    QCoro::Task<bool> flush(int timeoutMs = 2000);
    // Asks the main window "visible_window_count"; the answer is the count in
    // decimal, or "unknown" when the connection goes or no answer comes in
    // time. An error when not connected or a request is still unanswered.
    QCoro::Task<comm::Response> sendMessageAndReceiveResponse();
    // Closes the connection without a retry.
    void disconnect();

    int retryCount() const { return m_retryCount; }
    int maxRetries() const { return m_maxRetries; }
    int attempts() const { return m_attempts; }

    // Whether jobs run in this window: yes, no, or none while unknown.
    void setJobsRunningQuery(std::function<std::optional<bool>()> query) { m_jobsRunning = std::move(query); }
    void setRetryInterval(int ms) { m_retryIntervalMs = ms; }
    void setRetryEnabled(bool on) { m_retryEnabled = on; }
    void setResponseTimeout(int ms) { m_responseTimeoutMs = ms; }
    // How the process ends on "terminate" (0) and "auth_failed" (1); exitApp by default.
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }
    // What the window does on "terminate" before it ends (its runs are
    // recorded), given whether the main window's quit stops its rclone (none:
    // the main window did not say). The connection is closed once it is done,
    // which tells the main window this window has ended; then the process ends.
    void setBeforeEnd(std::function<QCoro::Task<void>(std::optional<bool> rcloneStops)> step) {
        m_beforeEnd = std::move(step);
    }
    // True from "terminate" on.
    bool isEnding() const { return m_ending; }

signals:
    void connected();
    // "show_window": this window should show itself.
    void showWindowRequested();
    // No connection after the last retry: the user is told to restart.
    void gaveUp();
    // Internal: the answer to the pending request.
    void responseReady(const QString& answer);

private:
    void onReadyRead();
    void onConnectionLost();
    void handleServerMessage(const QString& message);
    void retryConnection();
    QCoro::Task<void> endWhenTold();

    QString m_host;
    int m_port;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QString m_key;
    int m_retryCount = 0;
    int m_maxRetries = comm::kMaxRetries;
    int m_attempts = 0;
    int m_retryIntervalMs = kRetryIntervalMs;
    bool m_retryEnabled = true;
    QTimer* m_retryTimer = nullptr;
    bool m_pending = false;
    int m_responseTimeoutMs = comm::kDefaultResponseTimeoutMs;
    std::function<std::optional<bool>()> m_jobsRunning;
    std::function<void(int)> m_exit;
    std::function<QCoro::Task<void>(std::optional<bool>)> m_beforeEnd;
    std::optional<bool> m_quitStopsRclone;
    bool m_ending = false;
};
