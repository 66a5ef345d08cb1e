#pragma once
// Messaging between the program's windows. Every window is a process of its
// own; the main window's process runs a small TCP server on the loopback
// interface, each client window holds one connection to it, and a second start
// of the program uses one connection to ask the running one to show itself.
//
// Wire format: short ASCII messages, one per line ("\n" ends each). A reply
// carries the name of its request: "visible_window_count" is answered
// "visible_window_count:2", "has_jobs_running" with "has_jobs_running:yes",
// "…:no" or "…:unknown", so replies cannot be taken for other messages.
//
//   auth_key:<window id>:<key>   client → server, right after connecting
//   child_closing:<window id>    client → server, when a client window closes
//   records_stored:<session> <key>/<name>...  client → server: records of unsent
//                                items it stored, for the main window's list
//   visible_window_count         client → server, answered with the count
//   activate_app                 second start → server (needs no key)
//   show_main_window             client → server
//   has_jobs_running             server → client, answered yes/no/unknown
//   show_window                  server → every client
//   quit_stops_rclone:yes|no     server → every client, before "terminate": whether
//                                the quit stops the program's rclone (and the jobs on it)
//   terminate                    server → every client: the client records its runs,
//                                closes its connection and ends (0)
//   auth_failed                  server → a client with a wrong key: it ends (1)

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class Preferences;

namespace comm {
constexpr int kDefaultPort = 13542;
constexpr int kMaxRetries = 10;
constexpr int kDefaultResponseTimeoutMs = 5000;
// A peer that sends this much without a line end is dropped.
constexpr int kMaxLineLength = 4096;

// The outcome of a request: the answer text, or why there is none.
struct Response {
    QString answer;  // "unknown" when the peer went away or did not answer in time
    QString error;   // set when the request could not be sent at all
    bool ok() const { return error.isEmpty(); }
};

// Splits a byte stream into trimmed lines; returns false when a line grows
// past kMaxLineLength (the peer is then dropped).
bool takeLines(QByteArray& buffer, const QByteArray& incoming, QList<QString>* lines);

// Compares two keys in time that does not depend on where they differ.
bool keysEqual(const QString& a, const QString& b);
} // namespace comm

class CommServer : public QObject {
    Q_OBJECT
public:
    explicit CommServer(int port = comm::kDefaultPort, QObject* parent = nullptr);
    ~CommServer() override;

    // Listens on 127.0.0.1 at the port, or at the next free one (at most
    // kMaxRetries further ports). Writes the port to the preference
    // "serverPort" of `prefs` when given. False when no port was free.
    bool start(Preferences* prefs = nullptr);
    bool isListening() const;
    // The port listened on (the port it was made with before start).
    int port() const { return m_port; }

    // Ids of the authenticated clients, in order of connection.
    QList<int> getClients() const;
    // The window id a client gave when it authenticated, or none.
    std::optional<int> windowIdOf(int clientId) const;

    void sendMessageToClient(int clientId, const QString& text);
    // Writes the text to every authenticated client; a client whose write
    // fails is dropped.
    void broadcastMessage(const QString& text);
    // Asks an authenticated client "has_jobs_running". The answer is "yes",
    // "no" or "unknown" (also when the client goes away or does not answer
    // within the time limit). An error when there is no such client or a
    // request to it is still unanswered.
    QCoro::Task<comm::Response> sendMessageAndReceiveResponse(int clientId);

    void setResponseTimeout(int ms) { m_responseTimeoutMs = ms; }
    // Whether the main window is visible, for "visible_window_count".
    void setMainWindowVisibleQuery(std::function<bool()> query) { m_mainVisible = std::move(query); }

signals:
    // "activate_app" or "show_main_window": the main window should show itself.
    void showMainWindowRequested();
    void clientConnected(int clientId);
    void clientAuthenticated(int clientId, int windowId);
    void clientDisconnected(int clientId);
    // "runs_left:<group>,...": an authenticated window that ends on its own
    // leaves the runs of these groups, on the main window's rclone, to it.
    void runsLeftByWindow(int windowId, const QStringList& groups);
    // "transfers_left:<text>": such a window leaves the file transfers of its
    // explorer on the main window's rclone to it (the text as the window wrote it).
    void transfersLeftByWindow(int windowId, const QString& text);
    // A client window stored records of what its actions did not send (the
    // text after "records_stored:"): the main window lists them at once.
    void recordsStoredByWindow(int windowId, const QString& text);
    // Internal: a reply to a pending request of that client.
    void responseReady(int clientId, const QString& answer);

private:
    struct ChildWindow {
        QPointer<QTcpSocket> socket;
        std::optional<int> windowId;
        QByteArray buffer;
    };

    bool bindWithRetry(int port, int retriesLeft);
    void onNewConnection();
    void onReadyRead(int clientId);
    void handleClientData(int clientId, const QString& message);
    void disconnectClient(int clientId);
    bool write(int clientId, const QString& text, QString* error = nullptr);

    int m_port;
    int m_nextClientId = 1;
    QMap<int, ChildWindow> m_clients; // ordered by id = order of connection
    QTcpServer* m_server = nullptr;
    QMap<int, bool> m_pending;        // clients with an unanswered request
    int m_responseTimeoutMs = comm::kDefaultResponseTimeoutMs;
    std::function<bool()> m_mainVisible;
};
