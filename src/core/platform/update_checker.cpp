/*
 * Fetches an appcast feed, picks its highest version and compares it with the running one.
 * checkNow() does the work and reports through both its result and signals; the timer and
 * checkForUpdates() go through it. m_checking keeps it to one download at a time, and callers of
 * checkNow() that arrive meanwhile share the running check's result. The feed has to be set before
 * the schedule, because an interval given without a feed leaves the timer stopped.
 */
#include "platform/update_checker.h"

#include "model/global.h"
#include "util/log.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <memory>

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {
    m_current = Global::appVersion();
    // The returned task is dropped here; listeners learn the outcome of a scheduled check from the
    // signals that checkNow() emits.
    connect(&m_timer, &QTimer::timeout, this, [this] { checkForUpdates(); });
}

UpdateChecker& UpdateChecker::instance() {
    static UpdateChecker* c = new UpdateChecker;
    return *c;
}

// Accepts https for any host and plain http only for the local machine. A refused URL also clears
// the feed set earlier, so later checks find none instead of using the old one.
bool UpdateChecker::setFeedURL(const QUrl& url) {
    const bool loopback = url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && !(loopback && url.scheme() == QLatin1String("http")))) {
        m_feed.clear();
        return false;
    }
    m_feed = url;
    return true;
}

void UpdateChecker::setScheduledCheckInterval(int seconds) {
    m_timer.stop();
    if (seconds > 0 && !m_feed.isEmpty()) {
        m_timer.setInterval(std::chrono::seconds(seconds));
        m_timer.start();
    }
}

// Reduces the outcome to an update or an empty info. Empty therefore also stands for a failed
// check, a missing feed or a check already running; checkNow() tells these apart.
QCoro::Task<UpdateInfo> UpdateChecker::checkForUpdates() {
    if (m_feed.isEmpty() || m_checking)
        co_return UpdateInfo{};
    const UpdateCheckResult r = co_await checkNow();
    co_return r.outcome == UpdateCheckResult::Outcome::updateAvailable ? r.info : UpdateInfo{};
}

QCoro::Task<UpdateCheckResult> UpdateChecker::checkNow() {
    if (m_checking) {
        // checkFinished carries the result, so a second caller gets the same answer without
        // another request.
        const UpdateCheckResult running = co_await qCoro(this, &UpdateChecker::checkFinished);
        co_return running;
    }
    UpdateCheckResult result;
    if (m_feed.isEmpty()) {
        result.error = QStringLiteral("No update feed is configured");
        co_return result;
    }
    // Nothing suspends between the test of m_checking and this line, so two callers on the same
    // thread cannot both get here.
    m_checking = true;
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    QNetworkRequest req(m_feed);
    // In milliseconds. A stalled transfer is aborted and ends as a reply error, so callers waiting
    // for checkFinished are not left hanging.
    req.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(co_await m_nam->get(req));
    // Cleared before the signals below, so a slot that starts a new check gets a fresh download
    // instead of waiting on this one.
    m_checking = false;
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else {
        bool readable = false;
        const UpdateInfo info = parseAppcast(reply->readAll(), &readable);
        if (!readable) {
            result.error = QStringLiteral("The update feed could not be read");
        } else if (info.isValid() && compareVersions(info.version, m_current) > 0) {
            result.outcome = UpdateCheckResult::Outcome::updateAvailable;
            result.info = info;
        } else {
            result.outcome = UpdateCheckResult::Outcome::upToDate;
        }
    }
    if (result.outcome == UpdateCheckResult::Outcome::failed) {
        appLogWarning(QStringLiteral("Update check - Error: ") + result.error);
        emit checkFailed(result.error);
    } else if (result.outcome == UpdateCheckResult::Outcome::updateAvailable) {
        emit updateAvailable(result.info);
    }
    emit checkFinished(result);
    co_return result;
}

// Returns the item with the highest version, whatever the feed's order. A parse error anywhere
// discards the items already found; a well-formed feed without a usable item is readable but gives
// an empty info.
UpdateInfo UpdateChecker::parseAppcast(const QByteArray& xml, bool* readable) {
    UpdateInfo best;
    UpdateInfo cur;
    bool inItem = false;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            if (name == QLatin1String("item")) {
                inItem = true;
                cur = UpdateInfo{};
            } else if (inItem && name == QLatin1String("title")) {
                // readElementText() raises a parse error on a child element, so markup nested in a
                // title makes the whole feed unreadable.
                cur.title = r.readElementText();
            } else if (inItem && name == QLatin1String("version") && r.prefix() == QLatin1String("sparkle")) {
                cur.version = r.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("releaseNotesLink")) {
                cur.releaseNotesUrl = QUrl(r.readElementText().trimmed());
            } else if (inItem && name == QLatin1String("enclosure")) {
                const auto attrs = r.attributes();
                cur.downloadUrl = QUrl(attrs.value(QStringLiteral("url")).toString());
                // Fallback for items whose version is not yet known: the first non-empty match in
                // attribute order wins. A sparkle:version element that follows the enclosure still
                // overwrites it.
                for (const auto& a : attrs) {
                    if (a.name() == QLatin1String("version") && cur.version.isEmpty())
                        cur.version = a.value().toString().trimmed();
                    if (a.name() == QLatin1String("shortVersionString") && cur.version.isEmpty())
                        cur.version = a.value().toString().trimmed();
                }
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("item")) {
            inItem = false;
            // The comparison is strict, so of two items with equal versions the earlier one stays.
            if (cur.isValid() && (!best.isValid() || compareVersions(cur.version, best.version) > 0))
                best = cur;
        }
    }
    if (readable)
        *readable = !r.hasError();
    return r.hasError() ? UpdateInfo{} : best;
}

int UpdateChecker::compareVersions(const QString& a, const QString& b) {
    // Compares number by number, so 1.10 is above 1.9. normalized() drops trailing zeros, which
    // makes 1.2.0 equal to 1.2, and a suffix is ignored: 2.0-beta counts as 2.0.
    return QVersionNumber::compare(QVersionNumber::fromString(a).normalized(), QVersionNumber::fromString(b).normalized());
}
