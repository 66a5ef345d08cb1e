/*
 * Fetches rclone's list of storage providers and keeps the last complete one for lookup by name. A
 * fetch announces loading, then changed on success and failure alike; a failure keeps the old list
 * and sets the last error.
 */
#include "controller/providers.h"

#include "controller/api/api.h"
#include "util/log.h"

#include <QJsonArray>

Providers::Providers(QObject* parent) : QObject(parent) {}

Providers& Providers::instance() {
    static Providers* providers = new Providers();
    return *providers;
}

// The match is exact, including case. The pointer leads into the stored list, so it must not be
// kept across a fetch, which may replace that list.
const ProviderItem* Providers::provider(const QString& name) const {
    for (const ProviderItem& p : m_providers)
        if (p.name == name)
            return &p;
    return nullptr;
}

QCoro::Task<void> Providers::init() { co_await fetchProviders(); }

QCoro::Task<void> Providers::fetchProviders() {
    // A call made during a fetch returns at once, without waiting for that fetch's result.
    if (m_fetching)
        co_return;
    m_fetching = true;
    emit loading();
    const API::HttpResponse r = co_await API::post(QStringLiteral("config/providers"), API::Body(), API::kNoTimeLimit);
    QString failure;
    if (!r.answered()) {
        appLogDebug(QStringLiteral("fetchProviders - Error: ") + r.errorText);
        failure = r.errorText;
    } else if (r.statusCode != 200) {
        appLogDebug(QStringLiteral("Failed to fetch providers. Status Code: ") + QString::number(r.statusCode));
        failure = QStringLiteral("status ") + QString::number(r.statusCode);
        if (const auto json = r.json(); json && json->value(QStringLiteral("error")).isString())
            failure += QStringLiteral(": ") + json->value(QStringLiteral("error")).toString();
    } else {
        QString error;
        QList<ProviderItem> list;
        const auto json = r.json();
        // An unreadable body or a missing key gives a value that is not an array, so one check
        // covers both.
        const QJsonValue providers = json ? json->value(QStringLiteral("providers")) : QJsonValue();
        if (!providers.isArray()) {
            error = QStringLiteral("the answer has no \"providers\" list");
        } else {
            for (const QJsonValue& v : providers.toArray()) {
                QString itemError = QStringLiteral("a provider is not an object");
                const auto item = v.isObject() ? ProviderItem::fromJson(v.toObject(), &itemError) : std::nullopt;
                if (!item) {
                    // One bad entry rejects the whole answer; the stored list is replaced only
                    // after every entry has been read.
                    error = itemError;
                    break;
                }
                list.append(*item);
            }
        }
        if (error.isEmpty()) {
            m_providers = list;
            m_lastError.clear();
            // Cleared before the signal so that a slot may start another fetch.
            m_fetching = false;
            emit changed();
            co_return;
        }
        appLogDebug(QStringLiteral("fetchProviders - Error: ") + error);
        failure = error;
    }
    appLogError(QStringLiteral("The storage providers could not be loaded: ") + failure);
    m_lastError = failure;
    m_fetching = false;
    emit changed();  // the list is as it was; who shows it learns why
}
