#pragma once
// The start-up record: which installation started, in which version, on which
// system, and which kinds of storage its remotes use. Sent by the main window
// once its connection test has succeeded, then once a day. One POST, no retry,
// never stored. Without a server address (the default build) nothing is sent.

#include <functional>
#include <nlohmann/json.hpp>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class Preferences;
class QNetworkAccessManager;

class StartupRecordSender : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString serverBase;           // empty: disabled
        Preferences* prefs = nullptr; // nullptr: Preferences::instance()
        QByteArray signingKey;
        int intervalMs = 86400 * 1000;
        int timeoutMs = 30 * 1000;
    };

    // The process's sender, configured from the build settings.
    static StartupRecordSender& instance();

    explicit StartupRecordSender(Config config, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    QUrl serverUrl() const { return m_serverUrl; }

    // Sends the record now and then every day, each time with the remote types
    // that `remoteTypes` gives at that moment. Calling it again only replaces
    // the source of the types.
    void start(std::function<QStringList()> remoteTypes);
    bool isScheduled() const { return m_timer.isActive(); }

    // Sends one record with these remote types (in list order, repeats kept).
    // Returns the HTTP status, 0 when nothing was sent or the request failed.
    QCoro::Task<int> sendStartupEvent(QStringList remoteTypes);

    // The record: "event": "startup", the fields in order, then
    // "security_request_hash" over what precedes it.
    static nlohmann::ordered_json buildRecord(const QList<QPair<QString, QString>>& fields,
                                              const QByteArray& signingKey);
    // "windows", "macos" or "linux": the system the program runs on.
    static QString hostOs();

private:
    QCoro::Task<int> telemetry(QList<QPair<QString, QString>> fields);

    Config m_config;
    bool m_enabled = false;
    QUrl m_serverUrl;
    QTimer m_timer;
    std::function<QStringList()> m_remoteTypes;
    QNetworkAccessManager* m_nam = nullptr;
};
