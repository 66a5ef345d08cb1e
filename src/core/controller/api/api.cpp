#include "controller/api/api.h"

#include "controller/connection_controller.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

namespace API {

namespace {
int g_answerTimeoutMs = kDefaultAnswerTimeoutMs;
int g_stillWaitingMs = kDefaultStillWaitingMs;

struct CredentialGuard {
    QSet<QByteArray> protectedValues; // "Basic <base64>" header values
    QSet<int> allowedPorts;
    QHash<int, QByteArray> acceptedValues; // port -> the header value our server there answered
    QSet<int> toldAbout;              // ports already logged as withheld
    std::function<void(const QUrl&)> failureListener;
};

CredentialGuard& guard() {
    static CredentialGuard g;
    return g;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

// True when the request carries the protected credential somewhere it may not go.
bool mustWithhold(const Request& request) {
    const CredentialGuard& g = guard();
    if (g.protectedValues.isEmpty())
        return false;
    bool carries = false;
    for (const Header& h : request.headers)
        carries = carries || (h.first.compare("Authorization", Qt::CaseInsensitive) == 0 && g.protectedValues.contains(h.second));
    if (!carries)
        return false;
    const QUrl& url = request.url;
    return url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host()) ||
           !g.allowedPorts.contains(url.port(-1));
}

// Each manager keeps connections of its own: a pooled connection of one is
// never used by a request of another.
QNetworkAccessManager* newManager(QObject* parent) {
    auto* nam = new QNetworkAccessManager(parent);
    nam->setAutoDeleteReplies(false);
    nam->setTransferTimeout(0);
    return nam;
}

// Four managers: one that verifies server certificates and one that accepts
// any, each for ordinary requests and for probes (Request::probe). A probe
// thus never waits for a connection that requests to a frozen server hold.
QNetworkAccessManager* manager(bool acceptAnyCertificate, bool probe) {
    static QPointer<QNetworkAccessManager> managers[2][2];
    QPointer<QNetworkAccessManager>& slot = managers[acceptAnyCertificate ? 1 : 0][probe ? 1 : 0];
    if (!slot)
        slot = newManager(QCoreApplication::instance());
    return slot;
}

QString credentialOf(bool useAccount, const QString& user, const QString& password) {
    if (!useAccount)
        return {};
    return QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64());
}

ErrorKind classify(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return ErrorKind::socket;
    case QNetworkReply::SslHandshakeFailedError:
        return ErrorKind::certificate;
    default:
        return ErrorKind::other;
    }
}

// The selected connection, or null.
ConnectionInfoPtr selected() { return ConnectionController::instance().selectedConnection(); }

QHash<QString, ServerVersion>& versionCache() {
    static QHash<QString, ServerVersion> cache;
    return cache;
}

QString versionCacheKey(const QString& address, const QString& credential) {
    return address + QLatin1Char('\n') + credential;
}

std::optional<ServerVersion> readVersion(const QJsonObject& answer) {
    const QJsonArray d = answer.value(QStringLiteral("decomposed")).toArray();
    if (d.size() < 3 || !d[0].isDouble() || !d[1].isDouble() || !d[2].isDouble())
        return std::nullopt;
    return ServerVersion{d[0].toInt(), d[1].toInt(), d[2].toInt(), answer.value(QStringLiteral("version")).toString()};
}
} // namespace

// --- The selected connection -------------------------------------------------

QString serverURL() {
    const ConnectionInfoPtr c = selected();
    return c ? c->remoteAddress : QString();
}

QString rcloneKeyOf(const ConnectionInfoPtr& connection) {
    if (!connection)
        return {};
    if (connection->isInternal)
        return QString::fromLatin1(kEmbeddedRclone);
    const QUrl url(connection->remoteAddress.trimmed());
    if (!url.isValid()) {
        // Never a user or password, even of an address that does not read.
        QString text = connection->remoteAddress.trimmed();
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
        return at < 0 ? text : text.mid(at + 1);
    }
    QUrl key = url.adjusted(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    // "http://host:port/" and "http://host:port" are one rclone (Qt keeps a lone "/").
    if (key.path() == QLatin1String("/"))
        key.setPath(QString());
    return key.toString();
}

QString selectedRcloneKey() { return rcloneKeyOf(selected()); }

QString getCredential() {
    const ConnectionInfoPtr c = selected();
    if (!c)
        return {};
    return credentialOf(c->useAccount, c->userName, c->password);
}

QList<Header> httpHeader() {
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + getCredential().toLatin1()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
}

QList<Header> httpHeader(const ConnectionInfo& connection) {
    const QString credential = credentialOf(connection.useAccount, connection.userName, connection.password);
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential.toLatin1()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
}

QList<Header> typedHttpHeader(const ConnectionInfo& connection) {
    const QString credential = credentialOf(connection.useAccount, connection.userNameController.text,
                                            connection.passwordController.text);
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential.toLatin1()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}};
}

bool disableSSLVerification() {
    const ConnectionInfoPtr c = selected();
    return c && c->disableSSLVerification;
}

Target targetOf(const ConnectionInfoPtr& connection) {
    Target t;
    t.address = connection->remoteAddress;
    t.credential = credentialOf(connection->useAccount, connection->userName, connection->password);
    t.disableSSLVerification = connection->disableSSLVerification;
    t.rcloneKey = rcloneKeyOf(connection);
    t.windows = connection->os() == QLatin1String("windows");
    return t;
}

std::optional<Target> selectedTarget() {
    const ConnectionInfoPtr c = selected();
    if (!c) return std::nullopt;
    return targetOf(c);
}

// --- Sending -----------------------------------------------------------------

int answerTimeout() { return g_answerTimeoutMs; }
void setAnswerTimeout(int ms) { g_answerTimeoutMs = ms; }
int stillWaitingInterval() { return std::min(g_stillWaitingMs, g_answerTimeoutMs); }
void setStillWaitingInterval(int ms) { g_stillWaitingMs = ms; }
int quickTestTimeout() { return std::min(kQuickTestTimeoutMs, g_answerTimeoutMs); }

std::optional<QJsonObject> HttpResponse::json() const {
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

Body::Body(const QJsonObject& o) : json(QJsonDocument(o).toJson(QJsonDocument::Compact)) {}
Body::Body(const nlohmann::ordered_json& j) : json(QByteArray::fromStdString(j.is_null() ? "{}" : j.dump())) {}

void protectCredential(const QString& userName, const QString& password) {
    guard().protectedValues.insert(QByteArrayLiteral("Basic ") +
                                   credentialOf(true, userName, password).toLatin1());
}

void allowProtectedCredentialOn(int port) {
    guard().allowedPorts.insert(port);
    guard().acceptedValues.remove(port); // a server newly seen there has accepted nothing yet
    guard().toldAbout.remove(port);
}

void withdrawProtectedCredentialFrom(int port) {
    guard().allowedPorts.remove(port);
    guard().acceptedValues.remove(port);
}

void protectedCredentialAcceptedOn(int port, const QString& userName, const QString& password) {
    if (guard().allowedPorts.contains(port))
        guard().acceptedValues.insert(port, QByteArrayLiteral("Basic ") + credentialOf(true, userName, password).toLatin1());
}

bool ownServerAccepts(const QUrl& url, const QList<Header>& headers) {
    const CredentialGuard& g = guard();
    const int port = url.port(-1);
    if (url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host()) || !g.allowedPorts.contains(port))
        return false;
    const auto accepted = g.acceptedValues.constFind(port);
    if (accepted == g.acceptedValues.cend())
        return false;
    for (const Header& h : headers) {
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0)
            return h.second == *accepted;
    }
    return false;
}

bool protectedCredentialAllowedOn(int port) { return guard().allowedPorts.contains(port); }

void setConnectionFailureListener(std::function<void(const QUrl&)> listener) {
    guard().failureListener = std::move(listener);
}

std::optional<qint64> statedBodyLength(const QByteArray& method, int status, const QByteArray& contentEncoding,
                                       const std::optional<QByteArray>& contentLength) {
    if (method == "HEAD" || status < 200 || status == 204 || status == 304)
        return std::nullopt;
    const QByteArray encoding = contentEncoding.trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!contentLength)
        return std::nullopt;
    bool ok = false;
    const qint64 length = contentLength->trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

bool bodyCutShort(qint64 arrived, std::optional<qint64> stated) { return stated && arrived < *stated; }

std::optional<qint64> statedLengthOf(const QNetworkReply& reply, const QByteArray& method) {
    std::optional<QByteArray> contentLength;
    if (reply.hasRawHeader("Content-Length"))
        contentLength = reply.rawHeader("Content-Length");
    return statedBodyLength(method, reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            reply.rawHeader("Content-Encoding"), contentLength);
}

namespace {
// Whether a request may not go out: no host, or the protected credential
// bound elsewhere than our own server. `out` then says why.
bool refused(const Request& request, HttpResponse& out) {
    if (!request.url.isValid() || request.url.host().isEmpty()) {
        out.error = ErrorKind::other;
        out.errorText = QStringLiteral("Invalid address: no host in \"%1\"").arg(request.url.toString());
        return true;
    }
    if (mustWithhold(request)) {
        out.error = ErrorKind::withheld;
        out.errorText = QStringLiteral("Not sent: the server at %1 is not proven to be our own rclone")
                            .arg(request.url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString());
        const int port = request.url.port(-1);
        if (!guard().toldAbout.contains(port)) {
            guard().toldAbout.insert(port);
            appLogWarning(out.errorText);
        }
        return true;
    }
    return false;
}

// Sends through `nam` and waits for the whole answer, on nam's thread.
QCoro::Task<HttpResponse> exchange(QNetworkAccessManager* nam, Request request, bool acceptAny, int timeoutMs) {
    HttpResponse out;
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const Header& h : request.headers)
        req.setRawHeader(h.first, h.second);

    // The coroutine may resume inside one of the reply's own signals: delete it later, never in place.
    struct DeleteLater {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.body ? nam->sendCustomRequest(req, request.method, *request.body)
                     : nam->sendCustomRequest(req, request.method));
    if (acceptAny) {
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                         [r = reply.get()](const QList<QSslError>&) { r->ignoreSslErrors(); });
    }

    // The answer must begin in time; once its headers are in, the body may take as long as it takes.
    // The time runs from when the request goes to the server, not from when it was made: the
    // toolkit keeps a few connections per server and queues the rest, and a request that waits
    // its turn behind others (a burst of file actions, a long listing) has not reached rclone
    // yet. Its turn begins when its connection is being opened or, on an open one, once it is
    // written; whichever comes first starts the clock, once.
    // A probe asks whether the server answers at all: whatever keeps it from being sent (a
    // server that answers nothing holding every connection) is that server's failure too, so
    // its time runs from now.
    auto timedOut = std::make_shared<bool>(false);
    if (timeoutMs >= 0) {
        auto* timer = new QTimer(reply.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply.get(), [timedOut, r = reply.get()] {
            *timedOut = true;
            r->abort();
        });
        if (request.probe)
            timer->start(timeoutMs);
        auto answerBegan = std::make_shared<bool>(false);
        const auto onTheWire = [timer, answerBegan, timeoutMs] {
            if (!*answerBegan && !timer->isActive())
                timer->start(timeoutMs);
        };
        QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, timer, onTheWire);
        QObject::connect(reply.get(), &QNetworkReply::requestSent, timer, onTheWire);
        const auto stop = [timer, answerBegan] {
            *answerBegan = true;
            timer->stop();
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, timer, stop);
        QObject::connect(reply.get(), &QNetworkReply::finished, timer, stop);
    }
    auto cancelled = std::make_shared<bool>(false);
    if (request.cancel) {
        if (request.cancel->isCancelled()) {
            *cancelled = true;
            reply->abort();
        } else {
            QObject::connect(request.cancel.data(), &CancelToken::cancelled, reply.get(), [cancelled, r = reply.get()] {
                *cancelled = true;
                r->abort();
            });
        }
    }
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors of the connection itself (below Qt's content and protocol errors):
    // with a status line already in, the body was cut off.
    const bool transportError = reply->error() != QNetworkReply::NoError && int(reply->error()) < 200;
    if (*cancelled) {
        out.error = ErrorKind::cancelled;
        out.errorText = QStringLiteral("Request cancelled");
    } else if (*timedOut) {
        out.error = ErrorKind::timeout;
        out.errorText = QStringLiteral("Request timed out after %1 ms").arg(timeoutMs);
    } else if (status.isValid() && status.toInt() > 0 && transportError) {
        out.error = ErrorKind::cutOff;
        out.statusCode = status.toInt();
        out.body = reply->readAll();
        out.rcloneJobId = reply->rawHeader("X-Rclone-Jobid").toLongLong();
        out.reasonPhrase = QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        out.errorText = QStringLiteral("The answer was cut off: ") + reply->errorString();
    } else if (status.isValid() && status.toInt() > 0) {
        out.statusCode = status.toInt();
        out.body = reply->readAll();
        out.rcloneJobId = reply->rawHeader("X-Rclone-Jobid").toLongLong();
        out.reasonPhrase = QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        // The toolkit may take a body that stops short of its stated length
        // for a whole one when the connection's end is read together with
        // the last bytes (a busy machine): such an answer is cut off all the same.
        if (const std::optional<qint64> stated = statedLengthOf(*reply, request.method);
            bodyCutShort(out.body.size(), stated)) {
            out.error = ErrorKind::cutOff;
            out.errorText = QStringLiteral("The answer was cut off: %1 of %2 bytes arrived").arg(out.body.size()).arg(*stated);
        }
    } else {
        out.error = classify(reply->error());
        out.errorText = reply->errorString();
    }
    co_return out;
}

// Tells the failure listener about the server at `url` (later, on the
// application's thread: the listener may send requests of its own).
void tellFailureListener(const QUrl& url) {
    if (!guard().failureListener)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [url] {
        if (guard().failureListener)
            guard().failureListener(url);
    });
}

// Tells the failure listener of a connection that failed.
void reportFailure(const HttpResponse& out, const QUrl& url) {
    if (out.error == ErrorKind::socket || out.error == ErrorKind::timeout || out.error == ErrorKind::cutOff)
        tellFailureListener(url);
}

// For a request without a time limit: each stillWaitingInterval() that it
// waits, the failure listener hears of its server, which may have stopped
// answering (nothing else would notice: such a request never times out). The
// request itself waits on. Ends with the returned timer.
std::unique_ptr<QTimer> watchUnansweredRequest(const QUrl& url) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(stillWaitingInterval());
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [url] { tellFailureListener(url); });
    timer->start();
    return timer;
}

// The thread large answers are gathered on, with managers of its own (one
// that verifies certificates, one that accepts any). Stopped with the application.
class BulkSender : public QObject {
public:
    // As ::manager: by certificate check, and for ordinary requests or probes.
    QNetworkAccessManager* manager(bool acceptAnyCertificate, bool probe) {
        QPointer<QNetworkAccessManager>& slot = m_slots[acceptAnyCertificate ? 1 : 0][probe ? 1 : 0];
        if (!slot)
            slot = newManager(this);
        return slot;
    }

    // `ticket` (0: none) names the request for cancel(): the caller's token
    // lives on the caller's thread, this one stands for it here.
    static QCoro::Task<void> run(BulkSender* sender, std::shared_ptr<QPromise<HttpResponse>> promise, Request request,
                                 bool acceptAny, int timeoutMs, quint64 ticket) {
        QNetworkAccessManager* nam = sender->manager(acceptAny, request.probe);
        std::unique_ptr<CancelToken> token;
        if (ticket != 0) {
            token = std::make_unique<CancelToken>();
            request.cancel = token.get();
            sender->m_tokens.insert(ticket, token.get());
        }
        HttpResponse answer = co_await exchange(nam, std::move(request), acceptAny, timeoutMs);
        if (ticket != 0)
            sender->m_tokens.remove(ticket);
        promise->addResult(std::move(answer));
        promise->finish();
    }

    // Aborts the request of `ticket` when it is still on its way (or queued);
    // nothing once it has ended.
    void cancel(quint64 ticket) {
        if (CancelToken* token = m_tokens.value(ticket))
            token->cancel();
    }

private:
    QPointer<QNetworkAccessManager> m_slots[2][2];
    QHash<quint64, CancelToken*> m_tokens;  // the requests a caller may cancel, while they run
};

class BulkThread : public QThread {
public:
    explicit BulkThread(QObject* parent) : QThread(parent) {
        setObjectName(QStringLiteral("rclone answers"));
        sender = new BulkSender;
        sender->moveToThread(this);
        connect(this, &QThread::finished, sender, &QObject::deleteLater);
        start();
    }
    ~BulkThread() override {
        quit();
        wait();
    }
    BulkSender* sender = nullptr;
};

BulkSender* bulkSender() {
    static QPointer<BulkThread> thread;
    if (!thread)
        thread = new BulkThread(QCoreApplication::instance());
    return thread->sender;
}
} // namespace

namespace {
// Sends from the caller's thread, or with `beside` from the thread of large
// answers (see sendBeside).
QCoro::Task<HttpResponse> sendFrom(Request request, bool beside) {
    HttpResponse out;
    if (refused(request, out))
        co_return out;
    const bool acceptAny = request.disableSSLVerification.value_or(disableSSLVerification());
    const int timeoutMs = request.timeoutMs == -2 ? answerTimeout() : request.timeoutMs;
    const QUrl url = request.url;
    std::unique_ptr<QTimer> stillWaiting;
    if (timeoutMs < 0)
        stillWaiting = watchUnansweredRequest(url);
    if (beside && request.cancel && request.cancel->isCancelled()) {
        out.error = ErrorKind::cancelled;
        out.errorText = QStringLiteral("Request cancelled");
    } else if (beside) {
        auto promise = std::make_shared<QPromise<HttpResponse>>();
        QFuture<HttpResponse> answer = promise->future();
        promise->start();
        BulkSender* sender = bulkSender();
        // The caller's token stays on this thread; its cancel() reaches the
        // request on the sender's thread by the request's ticket (queued
        // after the request itself, so never before it).
        static std::atomic<quint64> nextTicket{1};
        quint64 ticket = 0;
        QMetaObject::Connection relay;
        if (request.cancel) {
            ticket = nextTicket++;
            relay = QObject::connect(request.cancel.data(), &CancelToken::cancelled, sender,
                                     [sender, ticket] { sender->cancel(ticket); });
            request.cancel = nullptr;
        }
        QMetaObject::invokeMethod(
            sender,
            [sender, promise, request = std::move(request), acceptAny, timeoutMs, ticket]() mutable {
                BulkSender::run(sender, promise, std::move(request), acceptAny, timeoutMs, ticket);
            },
            Qt::QueuedConnection);
        HttpResponse gathered = co_await answer;
        QObject::disconnect(relay);
        out = std::move(gathered);
    } else {
        QNetworkAccessManager* nam = manager(acceptAny, request.probe);
        HttpResponse gathered = co_await exchange(nam, std::move(request), acceptAny, timeoutMs);
        out = std::move(gathered);
    }
    stillWaiting.reset();
    reportFailure(out, url);
    co_return out;
}
} // namespace

QCoro::Task<HttpResponse> send(Request request) {
    HttpResponse out = co_await sendFrom(std::move(request), false);
    co_return out;
}

QCoro::Task<HttpResponse> sendBeside(Request request) {
    HttpResponse out = co_await sendFrom(std::move(request), true);
    co_return out;
}

namespace {
// The job numbers rclone gave this process's answered requests, per server
// address, oldest first; the newest kAnsweredKept of each are kept.
constexpr int kAnsweredKept = 20000;
QHash<QString, QSet<qint64>>& answeredIds() {
    static QHash<QString, QSet<qint64>> ids;
    return ids;
}
QHash<QString, std::deque<qint64>>& answeredOrder() {
    static QHash<QString, std::deque<qint64>> order;
    return order;
}
void rememberAnswered(const QString& server, qint64 jobId) {
    if (jobId <= 0)
        return;
    QSet<qint64>& ids = answeredIds()[server];
    if (ids.contains(jobId))
        return;
    std::deque<qint64>& order = answeredOrder()[server];
    ids.insert(jobId);
    order.push_back(jobId);
    while (order.size() > kAnsweredKept) {
        ids.remove(order.front());
        order.pop_front();
    }
}
} // namespace

namespace {
// The groups the program gave the jobs it follows, per server address.
QHash<QString, QHash<qint64, QString>>& runGroups() {
    static QHash<QString, QHash<qint64, QString>> groups;
    return groups;
}
void forgetRunGroup(const QString& server, qint64 jobId) {
    const auto it = runGroups().find(server);
    if (it != runGroups().end())
        it->remove(jobId);
}
} // namespace

bool isAnsweredJobId(const QString& serverAddress, qint64 jobId) {
    return answeredIds().value(serverAddress).contains(jobId);
}

QString newRunGroup() {
    return QString::fromLatin1(kRunGroupPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isRunGroup(const QString& group) {
    return group.startsWith(QLatin1String(kRunGroupPrefix)) && group.size() > int(sizeof(kRunGroupPrefix) - 1);
}

QString newItemGroup() {
    return QString::fromLatin1(kItemGroupPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isItemGroup(const QString& group) {
    return group.startsWith(QLatin1String(kItemGroupPrefix)) && group.size() > int(sizeof(kItemGroupPrefix) - 1);
}

void rememberRunGroup(const QString& serverAddress, qint64 jobId, const QString& group) {
    if (jobId <= 0 || group.isEmpty())
        return;
    runGroups()[serverAddress].insert(jobId, group);
}

QString statsGroupOf(qint64 jobId, const std::optional<QString>& serverAddress) {
    const QString own = runGroups().value(serverAddress.value_or(serverURL())).value(jobId);
    return own.isEmpty() ? QStringLiteral("job/%1").arg(jobId) : own;
}

QString runGroupOn(const QString& serverAddress, qint64 jobId) { return runGroups().value(serverAddress).value(jobId); }

namespace {
// post and probe: `r` needs only its timing and cancel token.
// With a target the request goes there, with its credential and certificate switch.
QCoro::Task<HttpResponse> postRequest(QString endpoint, Body body, Request r,
                                      std::optional<Target> target = {}) {
    const QString server = target ? target->address : serverURL();
    r.url = QUrl(server + QLatin1Char('/') + endpoint);
    if (target) {
        r.headers = {
            {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + target->credential.toLatin1()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
        r.disableSSLVerification = target->disableSSLVerification;
    } else {
        r.headers = httpHeader();
    }
    r.body = body.json;
    HttpResponse answer = co_await send(std::move(r));
    // Only a whole answer tells its job number for sure.
    if (answer.answered())
        rememberAnswered(server, answer.rcloneJobId);
    // A new job of that number: a group remembered for the number is of an
    // earlier rclone on the same address.
    if (answer.rcloneJobId > 0)
        forgetRunGroup(server, answer.rcloneJobId);
    co_return answer;
}
} // namespace

QCoro::Task<HttpResponse> post(QString endpoint, Body body, int timeoutMs, QPointer<CancelToken> cancel) {
    Request r;
    r.cancel = cancel;
    r.timeoutMs = timeoutMs;
    HttpResponse answer = co_await postRequest(std::move(endpoint), std::move(body), std::move(r));
    co_return answer;
}

QCoro::Task<HttpResponse> postTo(std::optional<Target> target, QString endpoint, Body body, int timeoutMs,
                                 QPointer<CancelToken> cancel) {
    Request r;
    r.cancel = cancel;
    r.timeoutMs = timeoutMs;
    HttpResponse answer =
        co_await postRequest(std::move(endpoint), std::move(body), std::move(r), std::move(target));
    co_return answer;
}

QCoro::Task<HttpResponse> probe(QString endpoint, int timeoutMs) {
    Request r;
    r.timeoutMs = timeoutMs;
    r.probe = true;
    Body none;
    HttpResponse answer = co_await postRequest(std::move(endpoint), std::move(none), std::move(r));
    co_return answer;
}

// --- Job calls -----------------------------------------------------------------

void logFailure(const HttpResponse& response, const QString& callName, const QString& failureText) {
    if (!response.answered())
        appLogError(callName + QStringLiteral(" - Error: ") + response.errorText);
    else if (response.statusCode != 200)
        appLogError(QStringLiteral("Failed to %1. Status Code: %2").arg(failureText).arg(response.statusCode));
}

bool mayHaveReachedRclone(const HttpResponse& response) {
    return response.error == ErrorKind::timeout || response.error == ErrorKind::cutOff;
}

QCoro::Task<qint64> jobCall(JobCall call, JobStateLogNotifier* ref, std::shared_ptr<QString> failure,
                            std::shared_ptr<bool> mayHaveStarted) {
    const HttpResponse r = co_await postTo(call.target, call.endpoint, call.body);
    if (mayHaveStarted)
        *mayHaveStarted = mayHaveReachedRclone(r);
    if (!r.answered()) {
        logFailure(r, call.callName, call.failureText);
        addJobStateLog(ref, QStringLiteral("ERROR"), call.label, OperationStatus::exception, r.errorText);
        if (failure)
            *failure = r.errorText;
        co_return -1;
    }
    if (r.statusCode != 200) {
        logFailure(r, call.callName, call.failureText);
        addJobStateLog(ref, QStringLiteral("ERROR"), call.label, OperationStatus::failed,
                       QStringLiteral("Status Code: %1").arg(r.statusCode));
        if (failure) {
            // rclone's own reason when the answer carries one.
            const QString why = r.json().value_or(QJsonObject()).value(QLatin1String("error")).toString();
            *failure = QStringLiteral("Status Code: %1").arg(r.statusCode) +
                            (why.isEmpty() ? QString() : QStringLiteral(", Error: ") + why);
        }
        co_return -1;
    }
    // The job number must be a JSON integer; ordered_json tells 12 from 12.0 and "12".
    nlohmann::ordered_json answer = nlohmann::ordered_json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
    QString problem;
    qint64 jobId = 0;
    if (answer.is_discarded() || !answer.is_object()) {
        problem = QStringLiteral("FormatException: the answer is not a JSON object");
    } else if (answer.contains("jobid")) {
        const auto& id = answer["jobid"];
        if (id.is_number_integer())
            jobId = id.get<qint64>();
        else
            problem = QStringLiteral("TypeError: \"jobid\" is not an integer: %1").arg(QString::fromStdString(id.dump()));
    }
    if (!problem.isEmpty()) {
        appLogError(call.callName + QStringLiteral(" - Error: ") + problem);
        addJobStateLog(ref, QStringLiteral("ERROR"), call.label, OperationStatus::exception, problem);
        if (failure)
            *failure = problem;
        co_return -1;
    }
    // A job number: the job runs on, and its end is another matter. Without
    // one the call was done when answered.
    if (jobId > 0)
        addJobStartedLog(ref, call.label, jobId, QString::fromStdString(answer.dump()));
    else
        addJobStateLog(ref, QStringLiteral("INFO"), call.label, OperationStatus::success,
                       QString::fromStdString(answer.dump()));
    co_return jobId;
}

// --- The version probe -----------------------------------------------------------

QCoro::Task<GetVersionResult> getVersion(ConnectionInfoPtr connection, JobStateLogNotifier* ref, int timeoutMs,
                                         bool asProbe) {
    GetVersionResult result;
    if (!connection) {
        result.message = QStringLiteral("no connection");
        co_return result;
    }
    const QString address = connection->remoteAddressController.text;
    const QString credential = credentialOf(connection->useAccount, connection->userNameController.text,
                                            connection->passwordController.text);
    Request req;
    req.url = QUrl(address + QStringLiteral("/core/version"));
    req.headers = typedHttpHeader(*connection);
    req.body = QByteArrayLiteral("{}");
    req.disableSSLVerification = connection->disableSSLVerification;
    // Our own loopback server answers at once or not at all: a short limit.
    if (connection->isInternal)
        req.timeoutMs = kOwnServerAnswerTimeoutMs;
    if (timeoutMs >= 0)
        req.timeoutMs = connection->isInternal ? std::min(kOwnServerAnswerTimeoutMs, timeoutMs) : timeoutMs;
    req.probe = asProbe;
    const HttpResponse r = co_await send(std::move(req));

    // Only rclone's own answer counts: a web server, a proxy's page or a
    // captive portal on the port answers 200 too.
    const std::optional<QJsonObject> rcloneAnswer =
        r.answered() && r.statusCode == 200 ? r.json() : std::optional<QJsonObject>();
    const bool fromRclone = rcloneAnswer && rcloneAnswer->value(QStringLiteral("version")).isString();
    if (r.answered() && r.statusCode == 200 && !fromRclone) {
        const QString text = QString::fromUtf8(r.body.left(200));
        appLogError(QStringLiteral("❌ getVersion - The server at %1 answered, but not as rclone: %2").arg(address, text));
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::failed,
                       QStringLiteral("Status Code: 200, the answer is not rclone's"));
        connection->setOsRaw(QStringLiteral("N/A"));
        connection->rcloneVersion = QStringLiteral("N/A");
        result.success = false;
        result.statusCode = 200;
        result.notRclone = true;
        result.message = AppLocalizations::current().serverIsNotRclone();
        co_return result;
    }
    if (r.answered() && r.statusCode == 200) {
        const QString text = QString::fromUtf8(r.body);
        const QJsonObject answer = rcloneAnswer.value_or(QJsonObject());
        addJobStateLog(ref, QStringLiteral("INFO"), QStringLiteral("getVersion"), OperationStatus::success, text);
        connection->setOs(answer.value(QStringLiteral("os")).toString());
        connection->rcloneVersion = answer.value(QStringLiteral("version")).toString();
        if (const auto v = readVersion(answer))
            versionCache().insert(versionCacheKey(address, credential), *v);
        result.success = true;
        result.statusCode = 200;
        co_return result;
    }

    connection->setOsRaw(QStringLiteral("N/A"));
    connection->rcloneVersion = QStringLiteral("N/A");
    if (r.answered()) {
        const QString text = QString::fromUtf8(r.body);
        appLogError(QStringLiteral("❌ Failed to getVersion. Status Code: %1, Response: %2").arg(r.statusCode).arg(text));
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::failed,
                       QStringLiteral("Status Code: %1").arg(r.statusCode));
        result.success = true;
        result.statusCode = r.statusCode;
        // In the user's words: a refused account says so; any other status is
        // given with what the server wrote (shown as plain text).
        const AppLocalizations& t = AppLocalizations::current();
        if (r.statusCode == 401 || r.statusCode == 403) {
            result.message = connection->useAccount ? t.serverRejectsAccount() : t.serverRequiresAccount();
        } else {
            const QString said = text.trimmed().left(300);
            result.message = t.serverFailedConnectionTest(r.statusCode) +
                             (said.isEmpty() ? QString() : QStringLiteral("\n") + said);
        }
        co_return result;
    }

    switch (r.error) {
    case ErrorKind::timeout:
        appLogError(QStringLiteral("❌ getVersion - Error: Request timed out"));
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion timed out"),
                       OperationStatus::exception, r.errorText);
        break;
    case ErrorKind::socket:
        appLogError(QStringLiteral("❌ getVersion - Error: SocketException: ") + r.errorText);
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::exception,
                       r.errorText);
        break;
    case ErrorKind::certificate:
        if (connection->disableSSLVerification) {
            appLogError(QStringLiteral("❌ getVersion - Error: ClientException (possibly SSL related despite disable "
                                       "flag): ") +
                        r.errorText);
            addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion SSL Error Despite Disable"),
                           OperationStatus::exception,
                           QStringLiteral("ClientException: %1, uri=%2").arg(r.errorText, req.url.toString()));
            break;
        }
        [[fallthrough]];
    default:
        appLogError(QStringLiteral("❌ getVersion - Error: ") + r.errorText);
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::exception,
                       r.errorText);
        break;
    }
    result.message = r.errorText;
    co_return result;
}

QCoro::Task<std::optional<ServerVersion>> serverVersion(ConnectionInfoPtr connection) {
    if (!connection)
        connection = selected();
    if (!connection)
        co_return std::nullopt;
    const QString credential = credentialOf(connection->useAccount, connection->userName, connection->password);
    const QString key = versionCacheKey(connection->remoteAddress, credential);
    if (const auto it = versionCache().constFind(key); it != versionCache().constEnd())
        co_return *it;
    Request req;
    req.url = QUrl(connection->remoteAddress + QStringLiteral("/core/version"));
    req.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential.toLatin1()},
                   {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    req.body = QByteArrayLiteral("{}");
    req.disableSSLVerification = connection->disableSSLVerification;
    const HttpResponse r = co_await send(std::move(req));
    if (!r.ok()) {
        logFailure(r, QStringLiteral("serverVersion"), QStringLiteral("get the server version"));
        co_return std::nullopt;
    }
    const auto v = readVersion(r.json().value_or(QJsonObject()));
    if (v)
        versionCache().insert(key, *v);
    co_return v;
}

} // namespace API
