#pragma once
// The remotes of the selected rclone server: loaded through the remote-control
// client, kept sorted (aliases first, then by name in code-unit order), and
// announced through changed() whenever the loading state changes.

#include "model/remote_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

enum class RemoteListState { initial, loading, success, error };

// "RemoteListState." followed by the value's name.
QString remoteListStateToString(RemoteListState state);

class FetchRemoteList : public QObject {
    Q_OBJECT
public:
    explicit FetchRemoteList(QObject* parent = nullptr);

    // The process's list (made on first use, never replaced).
    static FetchRemoteList& instance();

    // A copy of the list; the items themselves are shared.
    QList<RemoteItemPtr> remoteItems() const { return m_items; }
    RemoteListState state() const { return m_state; }
    // Why the last load failed, for the user (empty unless the state is `error`).
    QString lastError() const { return m_lastError; }

    // Loads the list; true when it ends in `success`. Refused (false at once,
    // nothing changes, nobody is told) while a load is running. Starts the
    // features fetch of every item without waiting for it. A server that
    // cannot be reached, an unreadable answer and a refusal (any status but
    // 200, such as 401 after a password change) all end in `error` with the
    // reason in lastError(); the list keeps the items it held.
    QCoro::Task<bool> fetchAllRemoteDetails();

    // Loads the list now or, while a load runs, right after it ends, so that
    // the result is always a load started after this call (used when the
    // selected connection changes). True when that load succeeds.
    QCoro::Task<bool> reload();

    // Asks rclone for the remote's capabilities ("operations/fsinfo") and stores
    // the answer in the item; known capabilities are not asked again. A failed
    // request leaves them unknown, with the reason in the item's featuresError,
    // so that the next call asks again. A call while the same item's request
    // runs does nothing.
    QCoro::Task<void> fetchFeatures(RemoteItemPtr item);

    // The first item named exactly `name` (case counts), or null.
    RemoteItemPtr getRemoteItem(const QString& name) const;

    // Aliases (type "alias" in any case) first, then by name in code-unit order.
    static void sortItems(QList<RemoteItemPtr>& items);
    // The item of a listed remote whose settings could not be read: the one of
    // the last load (its settings, type and capabilities) or one with only the
    // name, with `why` in its detailsError.
    RemoteItemPtr unreadItem(const QString& name, const QString& why) const;
    // The item made from one "config/get" answer, or null when it names no remote.
    static RemoteItemPtr itemFromDetails(const QJsonObject& details, QString* error = nullptr);

signals:
    void changed();

private:
    void setState(RemoteListState state);

    QList<RemoteItemPtr> m_items;
    QSet<const RemoteItem*> m_fetchingFeatures;
    RemoteListState m_state = RemoteListState::initial;
    QString m_lastError;
};
