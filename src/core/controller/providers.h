#pragma once
// rclone's storage backends ("config/providers") with the program's
// adjustments. A failed load keeps the previous list.

#include "model/provider_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

class Providers : public QObject {
    Q_OBJECT
public:
    explicit Providers(QObject* parent = nullptr);

    // The process's list (made on first use).
    static Providers& instance();

    // In rclone's order; shared by every reader: take a ProviderItem::copy to edit.
    const QList<ProviderItem>& providers() const { return m_providers; }
    bool isFetching() const { return m_fetching; }
    // Why the last load failed (rclone's status and reason, or the transport's
    // error); empty once a load succeeded.
    QString lastError() const { return m_lastError; }

    // The backend named `name` ("s3"), or null.
    const ProviderItem* provider(const QString& name) const;

    QCoro::Task<void> init();
    // Tests: replaces the list as a load would.
    void replaceForTests(QList<ProviderItem> providers) {
        m_providers = std::move(providers);
        m_lastError.clear();
        emit changed();
    }
    // One load at a time: a call while another waits for rclone returns at once.
    // changed() follows every load, also a failed one (the list then stays).
    QCoro::Task<void> fetchProviders();

signals:
    void changed();
    // A load began (fetchProviders while none was running).
    void loading();

private:
    QList<ProviderItem> m_providers;
    bool m_fetching = false;
    QString m_lastError;
};
