/*
 * Builds a small JSON record with an integrity hash and posts it to the telemetry endpoint.
 * start() stores the callback that supplies the remote types, sends once and starts the timer;
 * each tick then asks the callback again. sendStartupEvent() gathers the fields, and telemetry()
 * builds the signed body, posts it and hands back the HTTP status. Without a valid endpoint the
 * sender stays disabled, and both start() and sendStartupEvent() return early.
 */
#include "util/analytics/startup_record.h"

#include "platform/desktop.h"

#include "model/global.h"
#include "util/analytics/usage_data_collector.h"
#include "util/preferences.h"

#include <memory>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {
struct DeleteLater {
    void operator()(QObject* o) const {
        if (o) o->deleteLater();
    }
};
} // namespace

StartupRecordSender& StartupRecordSender::instance() {
    static StartupRecordSender* sender = [] {
        Config c;
        c.serverBase = analyticsServerBase();
        c.signingKey = analyticsSigningKey();
        return new StartupRecordSender(c); // lives for the whole process
    }();
    return *sender;
}

StartupRecordSender::StartupRecordSender(Config config, QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
    m_serverUrl = analyticsEndpoint(m_config.serverBase, QStringLiteral("/telemetry"));
    m_enabled = m_serverUrl.isValid();
    m_nam = new QNetworkAccessManager(this);
    m_timer.setInterval(m_config.intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_remoteTypes) sendStartupEvent(m_remoteTypes());
    });
}

void StartupRecordSender::start(std::function<QStringList()> remoteTypes) {
    // Must be read before the assignment below: a callback already stored means that the first
    // send and the timer were dealt with by an earlier call.
    const bool first = !m_remoteTypes;
    m_remoteTypes = std::move(remoteTypes);
    if (!m_enabled || !first || !m_remoteTypes) return;
    // The task is not awaited: QCoro runs it at once up to its first suspension, and it finishes
    // on its own from the event loop.
    sendStartupEvent(m_remoteTypes());
    m_timer.start();
}

QString StartupRecordSender::hostOs() { return platform::hostOs(); }

nlohmann::ordered_json StartupRecordSender::buildRecord(const QList<QPair<QString, QString>>& fields,
                                                        const QByteArray& signingKey) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["event"] = "startup";
    for (const auto& [key, value] : fields)
        record[key.toStdString()] = value.toStdString();
    // The hash covers the compact dump as it stands here, before its own key is added.
    // ordered_json keeps insertion order, so these bytes hold the event first and then the fields
    // in list order.
    const QByteArray covered = QByteArray::fromStdString(record.dump());
    record["security_request_hash"] = requestIntegrityValue(covered, signingKey).toStdString();
    return record;
}

QCoro::Task<int> StartupRecordSender::sendStartupEvent(QStringList remoteTypes) {
    if (!m_enabled) co_return 0;
    Preferences& prefs = m_config.prefs ? *m_config.prefs : Preferences::instance();
    QList<QPair<QString, QString>> fields;
    fields.append({QStringLiteral("uniqueId"), getUniqueId(prefs)});
    fields.append({QStringLiteral("version"), Global::appVersion()});
    fields.append({QStringLiteral("os"), hostOs()});
    fields.append({QStringLiteral("remotes"), remoteTypes.join(QLatin1Char(','))});
    co_return co_await telemetry(fields);
}

QCoro::Task<int> StartupRecordSender::telemetry(QList<QPair<QString, QString>> fields) {
    const QByteArray body = QByteArray::fromStdString(buildRecord(fields, m_config.signingKey).dump());
    QNetworkRequest req(m_serverUrl);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QPointer<StartupRecordSender> self(this);
    // The reply is deleted later: the coroutine may resume inside its own signal.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(m_nam->post(req, body));
    QTimer limit;
    limit.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    // abort() makes the reply finish, which can resume this coroutine and destroy `limit`. The
    // queued connection keeps that from happening inside the timer's own signal.
    connect(
        &limit, &QTimer::timeout, raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
    limit.start(m_config.timeoutMs);
    co_await reply.get();
    if (!self) co_return 0;
    // Any answer is taken as it is: no retry, no message.
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
