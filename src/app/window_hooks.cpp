/*
 * Hands the window helpers closures over this process's messaging server or client, whichever
 * exists when it runs, so startMessaging must have registered one first.
 */
#include "window_hooks.h"

#include "model/global.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "util/window.h"

#include <QPointer>

namespace startup {

void installWindowHooks() {
    WindowHooks hooks = windowHooks(); // keeps what others set (the tray)
    if (CommServer* server = Global::commServer()) {
        // The hooks can outlive the server: once it is destroyed the QPointer reads null, and they
        // report 0 clients and the default port and send nothing.
        QPointer<CommServer> s(server);
        hooks.connectedClientCount = [s] { return s ? int(s->getClients().size()) : 0; };
        hooks.commPort = [s] { return s ? s->port() : comm::kDefaultPort; };
        hooks.broadcastToClients = [s](QString text) {
            if (s)
                s->broadcastMessage(text);
        };
    }
    if (CommClient* client = Global::commClient()) {
        QPointer<CommClient> c(client);
        hooks.sendToMainWindow = [c](QString text) -> QCoro::Task<void> {
            if (!c)
                co_return;
            c->sendMessage(text);
            // Awaited so that the caller resumes only after the flush ends.
            co_await c->flush();
        };
        hooks.askMainWindow = [c](QString) -> QCoro::Task<QString> {
            if (!c)
                co_return QString();
            const comm::Response r = co_await c->sendMessageAndReceiveResponse();
            // A failed request and a vanished client both give an empty string.
            co_return r.ok() ? r.answer : QString();
        };
    }
    setWindowHooks(hooks);
}

} // namespace startup
