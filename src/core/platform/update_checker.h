#pragma once
// The update checker: reads an appcast feed (RSS with enclosure versions) over
// HTTPS and tells when a newer version than ours is offered. The feed address
// is a build setting; without one no check ever runs.

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

struct UpdateInfo {
    QString version;      // "1.2.3"
    QString title;
    QUrl downloadUrl;
    QUrl releaseNotesUrl;
    bool isValid() const { return !version.isEmpty(); }
};

// The outcome of one check.
struct UpdateCheckResult {
    enum class Outcome { updateAvailable, upToDate, failed };
    Outcome outcome = Outcome::failed;
    UpdateInfo info;  // the newer version offered (updateAvailable)
    QString error;    // why the check failed (failed)
};

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject* parent = nullptr);

    static UpdateChecker& instance();

    // Only https addresses are taken (a loopback http address is allowed for tests).
    bool setFeedURL(const QUrl& url);
    QUrl feedURL() const { return m_feed; }
    void setScheduledCheckInterval(int seconds);
    void setCurrentVersion(const QString& version) { m_current = version; }

    // Fetches the feed; the newest offered entry when it is newer than ours, else an invalid one.
    QCoro::Task<UpdateInfo> checkForUpdates();
    // A check with its outcome told apart: a newer version, up to date, or a
    // failure (no feed, no answer, a feed that cannot be read). While another
    // check runs, waits for that one's outcome.
    QCoro::Task<UpdateCheckResult> checkNow();
    bool isChecking() const { return m_checking; }

    // Parses appcast XML; the entry with the highest version (invalid when none).
    // `readable`: set to whether the text was well-formed XML.
    static UpdateInfo parseAppcast(const QByteArray& xml, bool* readable = nullptr);
    // Compares dotted versions numerically: <0, 0, >0.
    static int compareVersions(const QString& a, const QString& b);

signals:
    void updateAvailable(const UpdateInfo& info);
    void checkFailed(const QString& error);
    // Every check's outcome (scheduled or asked for).
    void checkFinished(const UpdateCheckResult& result);

private:
    QUrl m_feed;
    QString m_current;
    QTimer m_timer;
    QNetworkAccessManager* m_nam = nullptr;
    bool m_checking = false;
};
