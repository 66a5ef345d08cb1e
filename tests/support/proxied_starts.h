#pragma once
// For tests of a run whose start rclone's answer leaves in doubt: the
// program's requests to a test server through an RcProxy (which can hold,
// delay, refuse or cut them), a shorter wait for answers, the start notices
// told meanwhile, and a server that copies slowly for a while.

#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/sync_notification.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QJsonObject>
#include <QList>
#include <optional>

namespace jobtest {

// While this lives: the start notices told are kept in `notices`, and with
// `answerTimeoutMs` an answer must begin within that time (the usual limit
// again after). select() makes `server` the selected connection, the
// program's own, reached through `proxy`; the selection stays after (a test
// case selects its server anew for each test).
class ProxiedStarts {
public:
    explicit ProxiedStarts(const RcloneServer& server, std::optional<int> answerTimeoutMs = std::nullopt)
        : proxy(server.url()), m_server(server), m_usualTimeout(API::answerTimeout()),
          m_shortened(answerTimeoutMs.has_value()) {
        if (answerTimeoutMs)
            API::setAnswerTimeout(*answerTimeoutMs);
        m_collecting = QObject::connect(&SyncRunEvents::instance(), &SyncRunEvents::startNotice,
                                        [this](const SyncStartNotice& n) { notices << n; });
    }
    ~ProxiedStarts() {
        stopCollecting();
        if (m_shortened)
            API::setAnswerTimeout(m_usualTimeout);
    }
    ProxiedStarts(const ProxiedStarts&) = delete;
    ProxiedStarts& operator=(const ProxiedStarts&) = delete;

    // False when the proxy cannot listen (then nothing is selected).
    bool select() {
        if (!proxy.listen())
            return false;
        ConnectionController::instance().replaceSelectionForTests(
            rctest::connectionTo(m_server, true, proxy.address().chopped(1)));
        return true;
    }
    // No notice told from now on is kept.
    void stopCollecting() { QObject::disconnect(m_collecting); }

    RcProxy proxy;
    QList<SyncStartNotice> notices;

private:
    const RcloneServer& m_server;
    const int m_usualTimeout;
    const bool m_shortened;
    QMetaObject::Connection m_collecting;
};

// While this lives `server` copies at `rate` ("100k"); at full speed after.
class ServerBandwidthLimit {
public:
    ServerBandwidthLimit(const RcloneServer& server, const QString& rate)
        : m_server(server), m_set(server.call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", rate}}).status == 200) {}
    ~ServerBandwidthLimit() { m_server.call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}}); }
    ServerBandwidthLimit(const ServerBandwidthLimit&) = delete;
    ServerBandwidthLimit& operator=(const ServerBandwidthLimit&) = delete;

    // Whether rclone took the limit.
    bool isSet() const { return m_set; }

private:
    const RcloneServer& m_server;
    const bool m_set;
};

} // namespace jobtest
