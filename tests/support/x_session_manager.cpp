#include "support/x_session_manager.h"

#include <QByteArray>
#include <QObject>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <cstdlib>
#include <cstring>

// Keeps libICE from listening on TCP: the session's programs reach the
// manager through local sockets only.
extern "C" int _IceTransNoListen(const char* protocol);

namespace {

XSessionManager*& current() {
    static XSessionManager* manager = nullptr;
    return manager;
}

XSessionManager* managerOf(SmPointer data) { return static_cast<XSessionManager*>(data); }

QString clientName(const std::shared_ptr<XSessionManager::Client>& c) {
    return c && !c->id.isEmpty() ? c->id : QStringLiteral("(unregistered client)");
}

// Only programs on this machine, through a local socket.
Bool localHostOnly(char* hostName) {
    const QByteArray host(hostName ? hostName : "");
    const bool local = host.startsWith("local/") || host.startsWith("unix/");
    if (XSessionManager* m = current())
        m->note(QStringLiteral("host check %1: %2").arg(QString::fromLatin1(host), local ? "accepted" : "refused"));
    return local ? True : False;
}

// libICE's and libSM's own handlers end the process on a broken or odd
// connection; here a broken connection is what a program's end looks like.
void ignoreIoError(IceConn) {}
void noteIceError(IceConn, Bool, int minor, unsigned long, int errorClass, int severity, IcePointer) {
    if (XSessionManager* m = current())
        m->note(QStringLiteral("ICE error: opcode %1, class %2, severity %3").arg(minor).arg(errorClass).arg(severity));
}
void noteSmsError(SmsConn, Bool, int minor, unsigned long, int errorClass, int severity, SmPointer) {
    if (XSessionManager* m = current())
        m->note(QStringLiteral("XSMP error: opcode %1, class %2, severity %3").arg(minor).arg(errorClass).arg(severity));
}

const char* saveTypeName(int t) {
    return t == SmSaveLocal ? "SmSaveLocal" : t == SmSaveGlobal ? "SmSaveGlobal" : "SmSaveBoth";
}
const char* interactStyleName(int s) {
    return s == SmInteractStyleNone ? "SmInteractStyleNone"
           : s == SmInteractStyleErrors ? "SmInteractStyleErrors"
                                        : "SmInteractStyleAny";
}

Status registerClient(SmsConn sms, SmPointer data, char* previousId) {
    XSessionManager* m = managerOf(data);
    const auto c = m->clientOf(sms);
    char* id = previousId;
    if (!id)
        id = SmsGenerateClientID(sms);
    static int serial = 0;
    const QByteArray fallback = QByteArrayLiteral("1nuvoratest") + QByteArray::number(++serial);
    const QByteArray chosen = id ? QByteArray(id) : fallback;
    if (id)
        std::free(id);
    if (!SmsRegisterClientReply(sms, const_cast<char*>(chosen.constData())))
        return 0;
    if (c) {
        c->id = QString::fromLatin1(chosen);
        c->registered = true;
    }
    m->note(QStringLiteral("RegisterClient -> %1").arg(QString::fromLatin1(chosen)));
    return 1;
}

void interactRequest(SmsConn sms, SmPointer data, int dialogType) {
    XSessionManager* m = managerOf(data);
    const auto c = m->clientOf(sms);
    if (c)
        c->interactRequested = true;
    m->note(QStringLiteral("InteractRequest(%1) from %2 -> Interact")
                .arg(dialogType == SmDialogError ? "SmDialogError" : "SmDialogNormal", clientName(c)));
    SmsInteract(sms);
}

void interactDone(SmsConn sms, SmPointer data, Bool cancelShutdown) {
    XSessionManager* m = managerOf(data);
    const auto c = m->clientOf(sms);
    if (c) {
        c->interactDone = true;
        c->cancelledShutdown = c->cancelledShutdown || cancelShutdown;
    }
    m->note(QStringLiteral("InteractDone(cancel shutdown: %1) from %2").arg(cancelShutdown ? "yes" : "no", clientName(c)));
}

void saveYourselfRequest(SmsConn sms, SmPointer data, int saveType, Bool shutdown, int, Bool, Bool global) {
    XSessionManager* m = managerOf(data);
    m->note(QStringLiteral("SaveYourselfRequest(%1, shutdown %2, global %3) from %4 (not followed)")
                .arg(saveTypeName(saveType), shutdown ? "yes" : "no", global ? "yes" : "no",
                     clientName(m->clientOf(sms))));
}

void saveYourselfPhase2Request(SmsConn sms, SmPointer data) {
    XSessionManager* m = managerOf(data);
    m->note(QStringLiteral("SaveYourselfPhase2Request from %1 -> SaveYourselfPhase2").arg(clientName(m->clientOf(sms))));
    SmsSaveYourselfPhase2(sms);
}

void saveYourselfDone(SmsConn sms, SmPointer data, Bool success) {
    XSessionManager* m = managerOf(data);
    const auto c = m->clientOf(sms);
    m->note(QStringLiteral("SaveYourselfDone(success: %1) from %2").arg(success ? "yes" : "no", clientName(c)));
    if (!c)
        return;
    c->saveDone = true;
    c->saveSucceeded = success;
    m->saveDone(c);
}

void closeConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
    XSessionManager* m = managerOf(data);
    QStringList why;
    for (int i = 0; i < count; ++i)
        why << QString::fromLocal8Bit(reasons[i]);
    SmFreeReasons(count, reasons);
    const auto c = m->clientOf(sms);
    m->note(QStringLiteral("CloseConnection from %1 (%2)").arg(clientName(c), why.join(QStringLiteral("; "))));
    if (c) {
        c->closedConnection = true;
        m->dropClient(c, false);
    }
}

void setProperties(SmsConn sms, SmPointer data, int count, SmProp** props) {
    XSessionManager* m = managerOf(data);
    const auto c = m->clientOf(sms);
    for (int i = 0; i < count; ++i) {
        if (c && std::strcmp(props[i]->name, SmProgram) == 0 && props[i]->num_vals > 0)
            c->program = QString::fromLocal8Bit(static_cast<const char*>(props[i]->vals[0].value),
                                                props[i]->vals[0].length);
        SmFreeProperty(props[i]);
    }
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status newClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char**) {
    XSessionManager* m = managerOf(data);
    auto c = std::make_shared<XSessionManager::Client>();
    c->sms = sms;
    c->ice = SmsGetIceConnection(sms);
    m->addClient(c);
    m->note(QStringLiteral("a client connected"));
    std::memset(cb, 0, sizeof(*cb));
    cb->register_client.callback = registerClient;
    cb->register_client.manager_data = data;
    cb->interact_request.callback = interactRequest;
    cb->interact_request.manager_data = data;
    cb->interact_done.callback = interactDone;
    cb->interact_done.manager_data = data;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_request.manager_data = data;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_phase2_request.manager_data = data;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->save_yourself_done.manager_data = data;
    cb->close_connection.callback = closeConnection;
    cb->close_connection.manager_data = data;
    cb->set_properties.callback = setProperties;
    cb->set_properties.manager_data = data;
    cb->delete_properties.callback = deleteProperties;
    cb->delete_properties.manager_data = data;
    cb->get_properties.callback = getProperties;
    cb->get_properties.manager_data = data;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

} // namespace

XSessionManager::XSessionManager() {
    current() = this;
    IceSetIOErrorHandler(ignoreIoError);
    IceSetErrorHandler(noteIceError);
    SmsSetErrorHandler(noteSmsError);
    char error[256] = {0};
    if (!SmsInitialize("Nuvora tests", "1.0", newClient, this, localHostOnly, sizeof error, error)) {
        m_error = QStringLiteral("SmsInitialize: ") + QString::fromLocal8Bit(error);
        return;
    }
    _IceTransNoListen("tcp");
    IceListenObj* objs = nullptr;
    if (!IceListenForConnections(&m_listenCount, &objs, sizeof error, error)) {
        m_error = QStringLiteral("IceListenForConnections: ") + QString::fromLocal8Bit(error);
        return;
    }
    m_listenObjs = reinterpret_cast<void**>(objs);
    QList<IceListenObj> local;
    for (int i = 0; i < m_listenCount; ++i) {
        IceSetHostBasedAuthProc(objs[i], localHostOnly);
        char* where = IceGetListenConnectionString(objs[i]);
        const QByteArray address(where ? where : "");
        std::free(where);
        if (!address.startsWith("local/") && !address.startsWith("unix/"))
            continue;
        local << objs[i];
        auto* n = new QSocketNotifier(IceGetListenConnectionNumber(objs[i]), QSocketNotifier::Read);
        QObject::connect(n, &QSocketNotifier::activated, n, [this, i] { accept(i); });
        m_listenNotifiers << n;
    }
    if (local.isEmpty()) {
        m_error = QStringLiteral("no local ICE transport to listen on");
        return;
    }
    char* ids = IceComposeNetworkIdList(int(local.size()), local.data());
    m_address = QString::fromLatin1(ids);
    std::free(ids);
}

XSessionManager::~XSessionManager() {
    for (const auto& c : m_clients)
        if (c->sms)
            dropClient(c, false);
    for (const Watched& w : m_watched)
        delete w.notifier;
    qDeleteAll(m_listenNotifiers);
    if (m_listenObjs)
        IceFreeListenObjs(m_listenCount, reinterpret_cast<IceListenObj*>(m_listenObjs));
    if (current() == this)
        current() = nullptr;
}

int XSessionManager::registeredCount() const {
    int n = 0;
    for (const auto& c : m_clients)
        n += c->registered ? 1 : 0;
    return n;
}

int XSessionManager::connectedCount() const {
    int n = 0;
    for (const auto& c : m_clients)
        n += c->registered && c->sms ? 1 : 0;
    return n;
}

std::shared_ptr<XSessionManager::Client> XSessionManager::clientOf(void* sms) const {
    for (const auto& c : m_clients)
        if (c->sms && c->sms == sms)
            return c;
    return nullptr;
}

std::shared_ptr<XSessionManager::Client> XSessionManager::clientOfIce(void* ice) const {
    for (const auto& c : m_clients)
        if (c->sms && c->ice == ice)
            return c;
    return nullptr;
}

int XSessionManager::logOut(int saveType, int interactStyle) {
    m_shutdownCancelled = false;
    int asked = 0;
    for (const auto& c : m_clients) {
        if (!c->registered || !c->sms)
            continue;
        c->askedToSave = true;
        c->saveDone = false;
        note(QStringLiteral("SaveYourself(%1, shutdown, %2, not fast) -> %3")
                 .arg(saveTypeName(saveType), interactStyleName(interactStyle), c->id));
        SmsSaveYourself(static_cast<SmsConn>(c->sms), saveType, True, interactStyle, False);
        ++asked;
    }
    return asked;
}

void XSessionManager::saveDone(const std::shared_ptr<Client>&) { settle(); }

// Once every client asked to save has said it is done, the logout goes on:
// they are told to die, or, when one of them cancelled it, that it is off.
void XSessionManager::settle() {
    bool cancelled = false;
    for (const auto& c : m_clients) {
        if (c->askedToSave && c->sms && !c->saveDone)
            return;
        cancelled = cancelled || c->cancelledShutdown;
    }
    for (const auto& c : m_clients) {
        if (!c->askedToSave || !c->sms || c->toldToDie)
            continue;
        c->askedToSave = false;
        if (cancelled) {
            note(QStringLiteral("ShutdownCancelled -> %1").arg(c->id));
            SmsShutdownCancelled(static_cast<SmsConn>(c->sms));
        } else {
            note(QStringLiteral("Die -> %1").arg(c->id));
            c->toldToDie = true;
            SmsDie(static_cast<SmsConn>(c->sms));
        }
    }
}

void XSessionManager::dropClient(const std::shared_ptr<Client>& c, bool broken) {
    if (!c->sms)
        return;
    auto* ice = static_cast<IceConn>(c->ice);
    SmsCleanUp(static_cast<SmsConn>(c->sms));
    c->sms = nullptr;
    c->lost = c->lost || broken;
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    // The others may have been waiting for this one only.
    settle();
}

void XSessionManager::accept(int index) {
    IceAcceptStatus status = IceAcceptFailure;
    IceConn ice = IceAcceptConnection(reinterpret_cast<IceListenObj*>(m_listenObjs)[index], &status);
    if (!ice || status != IceAcceptSuccess) {
        note(QStringLiteral("a connection could not be accepted (%1)").arg(int(status)));
        return;
    }
    watch(ice);
}

void XSessionManager::watch(void* ice) {
    auto* n = new QSocketNotifier(IceConnectionNumber(static_cast<IceConn>(ice)), QSocketNotifier::Read);
    QObject::connect(n, &QSocketNotifier::activated, n, [this, ice] { process(ice); });
    m_watched << Watched{ice, n};
}

void XSessionManager::unwatch(void* ice) {
    for (qsizetype i = 0; i < m_watched.size(); ++i) {
        if (m_watched[i].ice != ice)
            continue;
        m_watched[i].notifier->setEnabled(false);
        m_watched[i].notifier->deleteLater(); // it may be the one calling
        m_watched.removeAt(i);
        return;
    }
}

void XSessionManager::process(void* ice) {
    auto* conn = static_cast<IceConn>(ice);
    switch (IceProcessMessages(conn, nullptr, nullptr)) {
    case IceProcessMessagesIOError: {
        const auto c = clientOfIce(ice);
        note(QStringLiteral("the connection of %1 broke").arg(clientName(c)));
        unwatch(ice);
        if (c) {
            dropClient(c, true);
        } else {
            IceSetShutdownNegotiation(conn, False);
            IceCloseConnection(conn);
        }
        break;
    }
    case IceProcessMessagesConnectionClosed:
        // Closed while its messages were handled (CloseConnection): libICE
        // has freed it.
        unwatch(ice);
        break;
    case IceProcessMessagesSuccess:
        break;
    }
}
