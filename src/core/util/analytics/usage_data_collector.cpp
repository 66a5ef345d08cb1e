/*
 * Collects usage events in a memory queue and uploads them as one gzip-compressed JSON array.
 * logEvent() builds a record and append() numbers it; sendData() copies the queue into a batch,
 * sendWithRetries() decides how often to try, and postOnce() makes a single request and sorts its
 * result. Events leave the queue after an accepted upload, or when the queue outgrows its limit.
 * m_uploading keeps uploads from overlapping, while m_closing and m_closeDeadline shorten time
 * limits and waits once sendDataOnClose() has begun. The free functions supply the installation
 * id, the integrity hash and the endpoint address.
 */
#include "util/analytics/usage_data_collector.h"

#include "model/global.h"
#include "util/preferences.h"
#include "util/signal_wait.h"

#include <chrono>
#include <memory>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <zlib.h>

namespace {
struct LaterDeleter {
    void operator()(QObject* o) const {
        if (o) o->deleteLater();
    }
};
} // namespace

namespace {
const QString kInstallationIdKey = QStringLiteral("installation_id");

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Failures of the connection itself: worth another attempt at once.
bool isTransportError(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // our own time limit
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}
} // namespace

QString getUniqueId(Preferences& prefs) {
    QString id = prefs.getString(kInstallationIdKey);
    if (id.isEmpty()) {
        // The first group of a UUID is exactly 8 hex digits, so left(8) stops before the first
        // dash. With the braces kept, it would take in the brace and only 7 digits.
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
        prefs.setString(kInstallationIdKey, id);
    }
    return id;
}

QString getUniqueId() {
    return getUniqueId(Preferences::instance());
}

QString requestIntegrityValue(const QByteArray& data, const QByteArray& key) {
    if (key.isEmpty())
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256).toHex());
}

QByteArray analyticsSigningKey() {
    return QByteArrayLiteral(NUVORA_ANALYTICS_KEY);
}

QString analyticsServerBase() {
    return QStringLiteral(NUVORA_ANALYTICS_URL);
}

QUrl analyticsEndpoint(const QString& base, const QString& path) {
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    if (b.isEmpty())
        return {};
    const QUrl url(b + path);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) ? url : QUrl();
}

QByteArray gzipCompress(const QByteArray& data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format, which the "Content-Encoding: gzip" header of the upload relies on.
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray out;
    // Room for the worst case lets a single deflate() call with Z_FINISH complete the stream. Any
    // result other than Z_STREAM_END is treated as a failure, so a cut-off stream is never
    // returned.
    out.resize(int(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype written = out.size() - qsizetype(zs.avail_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return {};
    out.resize(written);
    return out;
}

namespace {
// Returns the pointer by reference so that instance() and setInstance() work on the same slot.
UsageDataCollector*& installedCollector() {
    static UsageDataCollector* collector = nullptr;
    return collector;
}
} // namespace

UsageDataCollector& UsageDataCollector::instance() {
    UsageDataCollector*& collector = installedCollector();
    if (!collector) {
        Config c;
        c.serverBase = analyticsServerBase();
        c.signingKey = analyticsSigningKey();
        collector = new UsageDataCollector(c); // lives for the whole process
    }
    return *collector;
}

// Takes no ownership and does not delete the collector it displaces. After a null pointer, the
// next instance() call builds a new one from the build settings.
void UsageDataCollector::setInstance(UsageDataCollector* collector) { installedCollector() = collector; }

UsageDataCollector::UsageDataCollector(Config config, QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
    m_serverUrl = analyticsEndpoint(m_config.serverBase, QStringLiteral("/analytics"));
    m_enabled = m_serverUrl.isValid();
    m_nam = new QNetworkAccessManager(this);
    m_timer.setInterval(m_config.uploadIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { sendData(); });
    if (m_enabled) m_timer.start();
}

UsageDataCollector::~UsageDataCollector() = default;

void UsageDataCollector::logEvent(const QString& name) {
    if (m_tap)
        m_tap(name, nlohmann::ordered_json::object());
    queueEvent(name);
}

void UsageDataCollector::queueEvent(const QString& name) {
    // Returning here, before getUniqueId(), also means that a disabled collector writes no
    // installation id to the preferences.
    if (!m_enabled) return;
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    Preferences& prefs = m_config.prefs ? *m_config.prefs : Preferences::instance();
    record["uniqueId"] = getUniqueId(prefs).toStdString();
    record["sessionId"] = Global::sessionId().toStdString();
    record["timestamp"] =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
    record["event"] = name.toStdString();
    append(std::move(record));
}

void UsageDataCollector::logEvent(const QString& name, nlohmann::ordered_json parameters) {
    if (parameters.is_null()) {
        logEvent(name); // none given: the record has no "parameters"
        return;
    }
    if (!parameters.is_object())
        parameters = nlohmann::ordered_json::object(); // only a map is a parameter set
    if (m_tap)
        m_tap(name, parameters);
    if (!m_enabled) return;
    queueEvent(name);
    // append() trims from the front, so the record just queued is still the last one, even with a
    // limit of 1.
    m_queue.last().record["parameters"] = std::move(parameters);
}

void UsageDataCollector::append(nlohmann::ordered_json record) {
    // Sequence numbers identify events independently of their position, which shifts when old ones
    // are dropped while an upload is waiting.
    m_queue.append(QueuedEvent{m_nextSeq++, std::move(record)});
    // An offline program must not grow without end: the oldest events go first.
    while (m_config.maxQueuedEvents > 0 && m_queue.size() > m_config.maxQueuedEvents)
        m_queue.removeFirst();
}

QList<nlohmann::ordered_json> UsageDataCollector::queuedEvents() const {
    QList<nlohmann::ordered_json> out;
    for (const QueuedEvent& e : m_queue)
        out << e.record;
    return out;
}

QCoro::Task<void> UsageDataCollector::sendData() {
    if (!m_enabled || m_queue.isEmpty() || m_uploading) co_return;
    m_uploading = true;
    QPointer<UsageDataCollector> self(this);

    // The batch is a copy; the events stay queued until the server accepts them, so a failed
    // upload leaves them for the next one.
    QSet<quint64> sent;
    nlohmann::ordered_json batch = nlohmann::ordered_json::array();
    for (const QueuedEvent& e : m_queue) {
        sent.insert(e.seq);
        batch.push_back(e.record);
    }
    QByteArray body;
    try {
        // Text that is not valid UTF-8 is replaced rather than left to block
        // every later upload.
        const std::string text = batch.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        body = gzipCompress(QByteArray::fromStdString(text));
    } catch (const std::exception&) {
        body.clear(); // not encodable: keep the events
    }
    bool accepted = false;
    // An empty body means that encoding or compression failed. Nothing is posted then, but the
    // steps below still run, so the upload flag is cleared and waiters get their signal.
    if (!body.isEmpty()) accepted = co_await sendWithRetries(body);
    if (!self) co_return;
    if (accepted) {
        // Only what this upload carried; events recorded meanwhile stay queued.
        m_queue.removeIf([&](const QueuedEvent& e) { return sent.contains(e.seq); });
    }
    // Cleared before the signal, because sendDataOnClose() tests the flag once its wait ends and
    // would otherwise skip the final upload.
    m_uploading = false;
    emit uploadFinished(accepted);
}

int UsageDataCollector::remainingCloseBudget() const {
    return int(qMax<qint64>(0, m_closeDeadline - nowMs()));
}

QCoro::Task<void> UsageDataCollector::sendDataOnClose() {
    m_timer.stop();
    if (!m_enabled) co_return;
    // Set before the wait below, so that an upload already running also fits its further attempts
    // and pauses into the budget. A request already posted keeps the time limit it started with.
    m_closing = true;
    m_closeDeadline = nowMs() + m_config.closeBudgetMs;
    QPointer<UsageDataCollector> self(this);
    if (m_uploading) {
        const std::chrono::milliseconds limit(qMax(1, remainingCloseBudget()));
        co_await waitForSignal(this, &UsageDataCollector::uploadFinished, limit);
        if (!self) co_return;
    }
    // Events recorded during the earlier upload, or left by its failure, go out here if time
    // remains. If that upload is still running, no second one is started.
    if (!m_uploading && remainingCloseBudget() > 0) co_await sendData();
}

QCoro::Task<bool> UsageDataCollector::sendWithRetries(QByteArray body) {
    // Computed over the compressed bytes, exactly as they are posted, and only once because each
    // attempt sends the same body.
    const QString integrity = requestIntegrityValue(body, m_config.signingKey);
    QPointer<UsageDataCollector> self(this);
    int n = 0;
    while (n < 3) {
        int timeoutMs = m_config.attemptTimeoutMs;
        if (m_closing) {
            // With the defaults, an attempt has 30000 ms normally but at most 4000 ms while
            // closing, less whatever has already been spent.
            timeoutMs = qMin(timeoutMs, remainingCloseBudget());
            if (timeoutMs <= 0) co_return false;
        }
        const Attempt a = co_await postOnce(body, integrity, timeoutMs);
        if (!self) co_return false;
        switch (a) {
        case Attempt::Accepted:
            co_return true;
        case Attempt::Fatal:
            co_return false;
        case Attempt::Retry:
            // Counts as an attempt but does not pause, unlike a rejection; three failures of
            // either kind, in any mix, end the upload.
            ++n;
            break;
        case Attempt::Rejected: {
            ++n;
            // With the default unit, the pause is 2000 ms after a first failed attempt and 4000 ms
            // after a second; the third ends the loop without one. While closing, with 1500 ms
            // left, a 2000 ms pause shrinks to 1500.
            int wait = n * m_config.retryDelayUnitMs;
            if (m_closing) wait = qMin(wait, remainingCloseBudget());
            if (n < 3 && wait > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
                if (!self) co_return false;
            }
            break;
        }
        }
    }
    co_return false;
}

QCoro::Task<UsageDataCollector::Attempt> UsageDataCollector::postOnce(QByteArray body, QString integrity,
                                                                      int timeoutMs) {
    QNetworkRequest req(m_serverUrl);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setRawHeader("Content-Encoding", "gzip");
    req.setRawHeader("X-Security-Hash", integrity.toLatin1());
    // The reply is deleted later: the coroutine may resume inside its own signal.
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(m_nam->post(req, body));
    QTimer limit;
    limit.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    // Queued because abort() finishes the reply, which can resume this coroutine and end the life
    // of `limit` while its signal is still being delivered.
    connect(
        &limit, &QTimer::timeout, raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
    limit.start(timeoutMs);
    co_await reply.get();
    limit.stop();
    // Without an HTTP answer the attribute is missing and converts to 0, so the error code decides
    // between Retry and Fatal. Any status other than 200 is a rejection, even another success code
    // such as 204.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200) co_return Attempt::Accepted;
    if (status > 0) co_return Attempt::Rejected;
    co_return isTransportError(reply->error()) ? Attempt::Retry : Attempt::Fatal;
}
