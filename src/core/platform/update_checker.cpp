#include "platform/update_checker.h"

#include "model/global.h"
#include "util/log.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <memory>

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {
    m_current = Global::appVersion();
    connect(&m_timer, &QTimer::timeout, this, [this] { checkForUpdates(); });
}

UpdateChecker& UpdateChecker::instance() {
    static UpdateChecker* c = new UpdateChecker;
    return *c;
}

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

QCoro::Task<UpdateInfo> UpdateChecker::checkForUpdates() {
    if (m_feed.isEmpty() || m_checking)
        co_return UpdateInfo{};
    m_checking = true;
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    QNetworkRequest req(m_feed);
    req.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(co_await m_nam->get(req));
    m_checking = false;
    if (reply->error() != QNetworkReply::NoError) {
        appLogWarning(QStringLiteral("Update check - Error: ") + reply->errorString());
        emit checkFailed(reply->errorString());
        co_return UpdateInfo{};
    }
    const UpdateInfo info = parseAppcast(reply->readAll());
    if (info.isValid() && compareVersions(info.version, m_current) > 0) {
        emit updateAvailable(info);
        co_return info;
    }
    co_return UpdateInfo{};
}

UpdateInfo UpdateChecker::parseAppcast(const QByteArray& xml) {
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
                cur.title = r.readElementText();
            } else if (inItem && name == QLatin1String("version") && r.prefix() == QLatin1String("sparkle")) {
                cur.version = r.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("releaseNotesLink")) {
                cur.releaseNotesUrl = QUrl(r.readElementText().trimmed());
            } else if (inItem && name == QLatin1String("enclosure")) {
                const auto attrs = r.attributes();
                cur.downloadUrl = QUrl(attrs.value(QStringLiteral("url")).toString());
                for (const auto& a : attrs) {
                    if (a.name() == QLatin1String("version") && cur.version.isEmpty())
                        cur.version = a.value().toString().trimmed();
                    if (a.name() == QLatin1String("shortVersionString") && cur.version.isEmpty())
                        cur.version = a.value().toString().trimmed();
                }
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("item")) {
            inItem = false;
            if (cur.isValid() && (!best.isValid() || compareVersions(cur.version, best.version) > 0))
                best = cur;
        }
    }
    return r.hasError() ? UpdateInfo{} : best;
}

int UpdateChecker::compareVersions(const QString& a, const QString& b) {
    return QVersionNumber::compare(QVersionNumber::fromString(a).normalized(), QVersionNumber::fromString(b).normalized());
}
