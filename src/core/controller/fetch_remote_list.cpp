#include "controller/fetch_remote_list.h"

#include "controller/api/api_remotes.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <vector>

namespace {
// Resumes the awaiting coroutine once, after the list's next change. The
// connection is single-shot: two changes in one pass of the event loop post
// one resumption only (a signal awaiter that stays connected until its queued
// call runs would be called a second time, after its coroutine went on).
struct NextChange {
    FetchRemoteList* list;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        QObject::connect(list, &FetchRemoteList::changed, list, [awaiting] { awaiting.resume(); },
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}
};
} // namespace

QString remoteListStateToString(RemoteListState state) {
    switch (state) {
    case RemoteListState::initial: return QStringLiteral("RemoteListState.initial");
    case RemoteListState::loading: return QStringLiteral("RemoteListState.loading");
    case RemoteListState::success: return QStringLiteral("RemoteListState.success");
    case RemoteListState::error: return QStringLiteral("RemoteListState.error");
    }
    return QString();
}

FetchRemoteList::FetchRemoteList(QObject* parent) : QObject(parent) {}

FetchRemoteList& FetchRemoteList::instance() {
    static FetchRemoteList* list = new FetchRemoteList();
    return *list;
}

void FetchRemoteList::setState(RemoteListState state) {
    if (state == m_state && state != RemoteListState::loading)
        return;
    m_state = state;
    emit changed();
}

RemoteItemPtr FetchRemoteList::getRemoteItem(const QString& name) const {
    for (const RemoteItemPtr& item : m_items)
        if (item->currentRemoteName == name)
            return item;
    return {};
}

void FetchRemoteList::sortItems(QList<RemoteItemPtr>& items) {
    std::stable_sort(items.begin(), items.end(), [](const RemoteItemPtr& a, const RemoteItemPtr& b) {
        const bool aliasA = a->type.toLower() == QLatin1String("alias");
        const bool aliasB = b->type.toLower() == QLatin1String("alias");
        if (aliasA != aliasB)
            return aliasA;
        return a->currentRemoteName < b->currentRemoteName;  // UTF-16 code units
    });
}

RemoteItemPtr FetchRemoteList::itemFromDetails(const QJsonObject& details, QString* error) {
    const auto text = [&](const char* key, QString* out) {
        const QJsonValue v = details.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString()) {
            if (error)
                *error = QStringLiteral("\"%1\" is not text").arg(QLatin1String(key));
            return false;
        }
        *out = v.toString();
        return true;
    };
    QString name, type = QStringLiteral("unknown"), provider;
    if (!text("remoteName", &name) || !text("type", &type) || !text("provider", &provider))
        return {};
    if (name.isEmpty())
        return {};
    return RemoteItemPtr::create(name, type, false, details, QString(), provider);
}

QCoro::Task<bool> FetchRemoteList::fetchAllRemoteDetails() {
    if (m_state == RemoteListState::loading)
        co_return false;
    setState(RemoteListState::loading);

    QPointer<FetchRemoteList> self(this);
    const API::RemoteNamesResult listed = co_await API::fetchRemoteNames();
    if (!self)
        co_return false;
    if (listed.outcome != API::RemoteNamesResult::Outcome::ok) {
        // A refusal is not "no remotes": the list stays as it was.
        const AppLocalizations& t = AppLocalizations::current();
        if (listed.outcome == API::RemoteNamesResult::Outcome::refused)
            m_lastError = listed.statusCode == 401 || listed.statusCode == 403
                              ? t.remoteListAccountRefused(listed.statusCode)
                              : t.remoteListRefused(listed.statusCode);
        else
            m_lastError = t.remoteListUnreadable();
        appLogError(QStringLiteral("The remote list could not be loaded: ") + m_lastError);
        setState(RemoteListState::error);
        co_return false;
    }
    const std::optional<QStringList> names = listed.names;

    // Every remote's settings at once, then the items in the order of the names.
    std::vector<QCoro::Task<API::ObjectResult>> requests;
    requests.reserve(names->size());
    for (const QString& name : *names)
        requests.push_back(API::fetchRemoteDetails(name));
    QList<RemoteItemPtr> items;
    for (qsizetype i = 0; i < names->size(); ++i) {
        const API::ObjectResult details = co_await std::move(requests[std::size_t(i)]);
        QString why = details.error;
        RemoteItemPtr item;
        if (details.value)
            item = itemFromDetails(*details.value, &why);
        if (!item)
            item = unreadItem(names->at(i), why.isEmpty() ? QStringLiteral("no remote name in the answer") : why);
        items.append(item);
    }

    if (!self)
        co_return false;
    sortItems(items);
    m_items = items;
    m_lastError.clear();
    setState(RemoteListState::success);

    // A listener may start the next load from within the notification: work
    // on this load's own items and result from here on.
    for (const RemoteItemPtr& item : items)
        [[maybe_unused]] auto running = fetchFeatures(item);  // not awaited: the capabilities arrive later
    co_return true;
}

RemoteItemPtr FetchRemoteList::unreadItem(const QString& name, const QString& why) const {
    appLogError(QStringLiteral("The settings of the remote %1 could not be read: %2").arg(name, why));
    RemoteItemPtr item;
    // What the last load knew of it stays; it is never taken for gone.
    if (const RemoteItemPtr before = getRemoteItem(name); before && !before->isLocal)
        item = RemoteItemPtr::create(*before);
    else
        item = RemoteItemPtr::create(name, QStringLiteral("unknown"), false, std::nullopt, QString(), QString());
    item->detailsError = why;
    return item;
}

QCoro::Task<void> FetchRemoteList::fetchFeatures(RemoteItemPtr item) {
    if (!item || item->features || m_fetchingFeatures.contains(item.get()))
        co_return;
    QPointer<FetchRemoteList> self(this);
    m_fetchingFeatures.insert(item.get());
    const API::ObjectResult answer = co_await API::getRemoteFeatures(item->currentRemoteName);  // `item` keeps it alive
    // A failed request is no answer: the capabilities stay unknown (and are
    // asked again by the next call), never "none".
    if (answer.ok()) {
        item->features = *answer.value;
        item->featuresError.clear();
    } else {
        item->featuresError = answer.error;
    }
    if (self)
        self->m_fetchingFeatures.remove(item.get());
}

QCoro::Task<bool> FetchRemoteList::reload() {
    while (m_state == RemoteListState::loading)
        co_await NextChange{this};
    co_return co_await fetchAllRemoteDetails();
}
