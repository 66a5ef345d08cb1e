#pragma once
// A small X session manager for tests (XSMP over ICE, with libSM): programs
// started with SESSION_MANAGER=address() register with it, and logOut() ends
// the session the way a desktop's logout does: every registered program is
// asked to save itself before a shutdown, its requests to talk to the user
// are granted, and a program that says it is done is told to die.
//
// It answers on this thread's event loop: a test waits for what it expects
// with QTRY_* or QTest::qWaitFor, never with a blocking wait (a blocked loop
// leaves the program's questions unanswered).

#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <memory>

class XSessionManager {
public:
    // What a client of the session went through.
    struct Client {
        void* sms = nullptr; // SmsConn
        void* ice = nullptr; // IceConn
        QString id;
        QString program;      // its SmProgram property, once set
        bool registered = false;
        bool askedToSave = false;
        bool interactRequested = false;
        bool interactDone = false;
        bool cancelledShutdown = false;
        bool saveDone = false;
        bool saveSucceeded = false;
        bool toldToDie = false;
        bool closedConnection = false; // said goodbye (CloseConnection)
        bool lost = false;             // its connection broke (the process ended)
    };

    XSessionManager();
    ~XSessionManager();
    XSessionManager(const XSessionManager&) = delete;
    XSessionManager& operator=(const XSessionManager&) = delete;

    // Whether it listens; else error() says why.
    bool isListening() const { return !m_address.isEmpty(); }
    QString error() const { return m_error; }
    // The value of SESSION_MANAGER for the session's programs (local
    // transports only).
    QString address() const { return m_address; }

    int registeredCount() const;
    // The clients still connected and registered.
    int connectedCount() const;
    const QList<std::shared_ptr<Client>>& clients() const { return m_clients; }

    // Logs the session out: SaveYourself(saveType, shutdown, interactStyle,
    // not fast) to every registered client (SmSave* and SmInteractStyle*
    // values of SMlib.h). A client that answers SaveYourselfDone is told to
    // die, unless it cancelled the shutdown: then every client is told the
    // shutdown is cancelled. Returns how many clients were asked.
    int logOut(int saveType, int interactStyle);

    // What happened, in order, for a failure message.
    QString account() const { return m_events.join(u'\n'); }

    // Callbacks of libSM and libICE (internal).
    void note(const QString& event) { m_events << event; }
    std::shared_ptr<Client> clientOf(void* sms) const;
    std::shared_ptr<Client> clientOfIce(void* ice) const;
    void addClient(std::shared_ptr<Client> client) { m_clients << std::move(client); }
    void dropClient(const std::shared_ptr<Client>& client, bool broken);
    void saveDone(const std::shared_ptr<Client>& client);
    void settle();

private:
    void accept(int index);
    void watch(void* ice);
    void process(void* ice);
    void unwatch(void* ice);

    QString m_error;
    QString m_address;
    int m_listenCount = 0;
    void** m_listenObjs = nullptr; // IceListenObj*
    QList<QSocketNotifier*> m_listenNotifiers;
    struct Watched {
        void* ice;
        QSocketNotifier* notifier;
    };
    QList<Watched> m_watched;
    QList<std::shared_ptr<Client>> m_clients;
    QStringList m_events;
    bool m_shutdownCancelled = false;
};
