#pragma once
// Usage events: named events ("click_about", "on_run_sync", ...) with optional
// parameters, kept in memory and uploaded in batches (gzip-compressed JSON) to
// the usage-report server, once an hour and once at quit. The server address is
// a build setting; without one nothing is collected and nothing is sent.

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class Preferences;
class QNetworkAccessManager;

// The installation id: preference "installation_id", 8 lower-case hex digits,
// created on first use.
QString getUniqueId(Preferences& prefs);
QString getUniqueId();

// Integrity value of a request body: HMAC-SHA256 with the build's signing key
// when there is one, else plain SHA-256; lower-case hex.
QString requestIntegrityValue(const QByteArray& data, const QByteArray& key);
// The build's signing key (empty by default).
QByteArray analyticsSigningKey();
// The build's server address (empty by default).
QString analyticsServerBase();
// The address of `path` ("/analytics") on the server `base`; invalid when the
// base is empty or not an http(s) address (nothing is sent then).
QUrl analyticsEndpoint(const QString& base, const QString& path);

// gzip (deflate level 6, 15-bit window, memory level 8, default strategy, gzip
// header). Empty on failure.
QByteArray gzipCompress(const QByteArray& data);

class UsageDataCollector : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString serverBase;           // "https://host"; empty: disabled
        Preferences* prefs = nullptr; // nullptr: Preferences::instance()
        QByteArray signingKey;
        int maxQueuedEvents = 1000; // oldest dropped first
        int uploadIntervalMs = 3600 * 1000;
        int attemptTimeoutMs = 30 * 1000; // per POST
        int retryDelayUnitMs = 2000;      // waits of 1, 2, 3 units after non-200 answers
        int closeBudgetMs = 4000;         // the quit flush waits at most this long
    };

    // The process's collector: configured from the build settings on first
    // use, unless one was installed (a test's, with a stub server's address).
    static UsageDataCollector& instance();
    static void setInstance(UsageDataCollector* collector);

    explicit UsageDataCollector(Config config, QObject* parent = nullptr);
    ~UsageDataCollector() override;

    bool isEnabled() const { return m_enabled; }
    QUrl serverUrl() const { return m_serverUrl; }

    // Records one event. Without a server address this does nothing. A record
    // carries "parameters" only when parameters were given: a null value means
    // none (no key), an empty object is sent as {}.
    void logEvent(const QString& name);
    void logEvent(const QString& name, nlohmann::ordered_json parameters);

    // Sees every event logged, also without a server (tests, diagnostics).
    using EventTap = std::function<void(const QString& name, const nlohmann::ordered_json& parameters)>;
    void setEventTap(EventTap tap) { m_tap = std::move(tap); }

    // Uploads the queued events now. Only one upload runs at a time: a call
    // while one runs returns at once (the next tick or the quit sends the rest).
    QCoro::Task<void> sendData();
    // Stops the hourly timer and uploads what is queued, waiting at most the
    // close budget (an upload already running is waited for first).
    QCoro::Task<void> sendDataOnClose();

    // Queued events, oldest first (JSON objects).
    QList<nlohmann::ordered_json> queuedEvents() const;
    int queuedCount() const { return int(m_queue.size()); }
    bool isUploading() const { return m_uploading; }
    bool timerActive() const { return m_timer.isActive(); }

signals:
    void uploadFinished(bool accepted);

private:
    struct QueuedEvent {
        quint64 seq;
        nlohmann::ordered_json record;
    };
    enum class Attempt { Accepted, Rejected, Retry, Fatal };

    QCoro::Task<bool> sendWithRetries(QByteArray body);
    QCoro::Task<Attempt> postOnce(QByteArray body, QString integrity, int timeoutMs);
    void queueEvent(const QString& name);
    void append(nlohmann::ordered_json record);
    int remainingCloseBudget() const;

    Config m_config;
    bool m_enabled = false;
    QUrl m_serverUrl;
    QList<QueuedEvent> m_queue;
    quint64 m_nextSeq = 1;
    bool m_uploading = false;
    bool m_closing = false;
    qint64 m_closeDeadline = 0;
    QTimer m_timer;
    QNetworkAccessManager* m_nam = nullptr;
    EventTap m_tap;
};
