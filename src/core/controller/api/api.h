#pragma once
// The rclone remote-control client: how every request to an rclone server is
// formed and sent, and how answers and failures become results. Calls are
// grouped by area in api_*.h; all of them use what is declared here.
//
// Conventions shared by every call:
//  - POST to serverURL() + "/" + endpoint with a JSON body (at least "{}"), the
//    headers of httpHeader(), certificates verified unless the selected
//    connection's disableSSLVerification switch is on;
//  - the answer must begin (status line and headers) within answerTimeout()
//    (30 s) of the request going out to the server (its connection being
//    opened, or the request written on an open one): a request that waits its
//    turn for one of the few connections per server never times out before it
//    has reached the server; reading the body afterwards has no limit. A
//    probe (Request::probe) differs: its time runs from when it is made, and
//    it goes out on connections of its own;
//  - one request per call, never repeated; results are sentinels (a job id,
//    0, -1, an empty record) and nothing is thrown at the caller;
//  - no log line holds the credential or the Authorization header.

#include "controller/provider/job_state_log.h"
#include "model/connection_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json_fwd.hpp> // the whole library where a body is built
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QNetworkReply;

namespace API {

using Header = std::pair<QByteArray, QByteArray>;

// --- The selected connection -------------------------------------------------

// The selected connection's address, or the empty text when none is selected.
QString serverURL();
// Which rclone a connection is, as a run's history row keeps it: the
// program's own rclone is kEmbeddedRclone (its port changes from start to
// start), any other server its address without user or password, without a
// closing "/". The empty text for no connection.
inline constexpr char kEmbeddedRclone[] = "embedded";
QString rcloneKeyOf(const ConnectionInfoPtr& connection);
// rcloneKeyOf the selected connection.
QString selectedRcloneKey();
// Base64 of "user:password" (UTF-8) when the selected connection uses an
// account, otherwise the empty text. Empty as well when nothing is selected.
QString getCredential();
// "Authorization: Basic <credential>" (exactly "Basic " without an account)
// and "Content-Type: application/json", built anew at each use.
QList<Header> httpHeader();
// The same two headers for a given connection (its fields, not its dialog
// controllers), whether or not it is the selected one.
QList<Header> httpHeader(const ConnectionInfo& connection);
// The same two headers from a connection's dialog controllers (the address,
// user name and password as typed), for testing a connection before it is saved.
QList<Header> typedHttpHeader(const ConnectionInfo& connection);
// The selected connection's certificate switch; false when nothing is selected.
bool disableSSLVerification();

// --- One rclone, as an action found it at its start ----------------------------
// An action of many requests (a paste of thousands of files) belongs to the
// rclone it started on: its requests take this value, made once at the start,
// and go there whatever connection is selected later.
struct Target {
    QString address;    // the connection's address
    QString credential; // as getCredential() gives it
    bool disableSSLVerification = false;
    QString rcloneKey;    // rcloneKeyOf the connection
    bool windows = false; // the server runs on Windows (paths are written its way)
    bool operator==(const Target&) const = default;
};
// Of a connection (not null).
Target targetOf(const ConnectionInfoPtr& connection);
// The selected connection's; nothing when none is selected.
std::optional<Target> selectedTarget();

// --- Sending -----------------------------------------------------------------

// How long the answer may take to begin (30 s). Tests shorten it.
int answerTimeout();
void setAnswerTimeout(int ms);
inline constexpr int kDefaultAnswerTimeoutMs = 30000;
inline constexpr int kNoTimeLimit = -1;
// The limit for version probes of the embedded rclone on the loopback interface.
inline constexpr int kOwnServerAnswerTimeoutMs = 2000;
// How long a request without a time limit waits before its server is looked
// at (and again each time as long while it still waits): a few seconds, never
// more than answerTimeout(), so that a server that stopped answering is told
// within seconds, not after a long listing's worth of waiting. Tests change it.
int stillWaitingInterval();
void setStillWaitingInterval(int ms);
inline constexpr int kDefaultStillWaitingMs = 4000;
// The limit of the short version test made then (never more than
// answerTimeout()): rclone answers "core/version" at once even while it works
// hard on other requests, so only a server that answers nothing fails it.
inline constexpr int kQuickTestTimeoutMs = 3000;
int quickTestTimeout();

// What kind of failure stopped a request that got no answer.
// `cutOff`: the answer began but its body broke off (the server went away).
// `withheld`: the request carried the embedded rclone's credential to a server
// not proven to be ours, and was not sent.
enum class ErrorKind { none, timeout, socket, certificate, other, cutOff, cancelled, withheld };

struct HttpResponse {
    ErrorKind error = ErrorKind::none;
    int statusCode = 0;        // 0 when no answer arrived
    QByteArray body;           // the whole body (also for statuses other than 200)
    QString reasonPhrase;      // the status line's words ("Internal Server Error")
    QString errorText;         // why no answer arrived
    qint64 rcloneJobId = 0;    // the job number rclone gave the request (its "X-Rclone-Jobid"), 0 without

    bool answered() const { return error == ErrorKind::none; }
    bool ok() const { return answered() && statusCode == 200; }
    // The body decoded as a JSON object; nothing when it is not one.
    std::optional<QJsonObject> json() const;
};

// --- Whether an answer's body arrived whole ----------------------------------
// The toolkit may take a body that stops short of its stated length for a
// whole one (when the connection's end is read together with the last bytes);
// send() then answers ErrorKind::cutOff by these two.

// The body length an answer's headers state, when its body arrives as sent:
// `contentLength` is the Content-Length header's value (none without that
// header). Nothing when the answer has no body to measure (a HEAD request, a
// status below 200, 204 or 304), when its body comes compressed (a
// Content-Encoding other than "identity": the stated length is that of the
// compressed bytes, not of the body read), or when the header is not a whole
// number of at least 0.
std::optional<qint64> statedBodyLength(const QByteArray& method, int status, const QByteArray& contentEncoding,
                                       const std::optional<QByteArray>& contentLength);
// Whether a body of `arrived` bytes was cut off: fewer bytes than `stated`.
// Without a stated length nothing shows a cut, and the body counts as whole.
// A body longer than stated counts as whole too: no byte of it is missing
// (the toolkit reads no more than the stated length, so only a server that
// misstates it could send more, and what the body holds is judged on reading).
bool bodyCutShort(qint64 arrived, std::optional<qint64> stated);
// The body length `reply` states, read from its answer as statedBodyLength
// takes it: the reply's HTTP status, its Content-Encoding header and its
// Content-Length header (none when the answer has no such header), for a
// request of `method`.
std::optional<qint64> statedLengthOf(const QNetworkReply& reply, const QByteArray& method);

// Lets a caller abort requests it sent: cancel() aborts every request that
// carries the token and is still on its way (the result is ErrorKind::cancelled).
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel() {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// One request, fully described by the caller.
struct Request {
    QUrl url;
    QByteArray method = "POST";
    QList<Header> headers;
    std::optional<QByteArray> body;             // none: no body at all
    std::optional<bool> disableSSLVerification; // none: the selected connection's switch
    int timeoutMs = -2;                         // -2: answerTimeout(); kNoTimeLimit: wait without limit
    QPointer<CancelToken> cancel;               // none: cannot be aborted by the caller
    // A short test of whether the server answers at all (quickTestTimeout()):
    // its answer time runs from when it is made, not from when it reaches the
    // server, and it goes out on connections kept for such tests alone, so it
    // never waits its turn behind requests a frozen server holds open. Every
    // other request times from the wire.
    bool probe = false;
};

// Sends one request and waits for its whole answer.
QCoro::Task<HttpResponse> send(Request request);
// The same, for answers that run to megabytes: the request goes out from a
// thread of its own, where its answer is gathered, so the caller's thread
// never copies it. Its token (Request::cancel) aborts it there as well.
QCoro::Task<HttpResponse> sendBeside(Request request);

// A JSON body, from a QJsonObject (keys sorted) or an ordered_json (keys in the given order).
struct Body {
    QByteArray json = "{}";
    Body() = default;
    Body(const QJsonObject& o);            // NOLINT(implicit)
    Body(const nlohmann::ordered_json& j); // NOLINT(implicit)
};

// --- The embedded rclone's credential ----------------------------------------------
// It grants every file of the user: a request whose Authorization header carries
// it is sent only to a loopback port that our own rclone process has been seen
// to serve; any other such request fails at once (ErrorKind::withheld).

// Marks a user name and password as the protected credential.
void protectCredential(const QString& userName, const QString& password);
// Our own rclone serves this loopback port / no longer does.
void allowProtectedCredentialOn(int port);
void withdrawProtectedCredentialFrom(int port);
bool protectedCredentialAllowedOn(int port);
// Our own rclone on this port has answered a call that needs an account
// ("rc/noopauth") made with this user name and password: until the port is
// allowed anew or withdrawn, that account is known to be accepted there.
void protectedCredentialAcceptedOn(int port, const QString& userName, const QString& password);
// Whether `headers` carry the account our own rclone serving `url` has accepted.
bool ownServerAccepts(const QUrl& url, const QList<Header>& headers);

// --- Connection failures ------------------------------------------------------------
// Called after a request to `url` found no server (refused, reset, timed out),
// so that the connection's state can be looked at again. One listener.
// A request that waits without a time limit (kNoTimeLimit) cannot time out: it
// tells the listener each stillWaitingInterval() it has waited without an
// answer, and goes on waiting. Only a server that is stopped answers nothing at all; one
// that is merely busy answers the listener's own short test at once.
void setConnectionFailureListener(std::function<void(const QUrl& url)> listener);

// The common request: POST serverURL() + "/" + endpoint with httpHeader().
QCoro::Task<HttpResponse> post(QString endpoint, Body body = {}, int timeoutMs = -2,
                               QPointer<CancelToken> cancel = {});
// The same request to `target` (its address, credential and certificate
// switch), or to the selected connection when no target is given.
QCoro::Task<HttpResponse> postTo(std::optional<Target> target, QString endpoint, Body body = {},
                                 int timeoutMs = -2, QPointer<CancelToken> cancel = {});
// The same request with the body "{}", sent as a probe (Request::probe) that
// gives up after `timeoutMs` from now.
QCoro::Task<HttpResponse> probe(QString endpoint, int timeoutMs);

// --- Job calls -----------------------------------------------------------------

struct JobCall {
    QString endpoint;          // "sync/copy", ...
    Body body;                 // carries "_async"
    QString label;             // job-state-log operation label ("Copy", "Delete", "Sync", ...)
    QString callName;          // for "<callName> - Error: <error>" lines
    QString failureText;       // for "Failed to <failureText>. Status Code: N" lines
    std::optional<Target> target; // where it goes; none: the selected connection
};

// Whether a request that got no answer may still have been taken by rclone:
// it was sent and no answer began in time, or the answer broke off.
bool mayHaveReachedRclone(const HttpResponse& response);

// Whether rclone gave job number `jobId` to a request of this process to the
// server at `serverAddress` (serverURL()) that was answered in full (the
// newest 20000). A job number read from an answer that broke off is not
// counted: the caller never learnt it for sure.
bool isAnsweredJobId(const QString& serverAddress, qint64 jobId);

// --- Runs known by their own group -------------------------------------------
// rclone keeps the "_group" a call gives and reports it back: "job/status"
// answers it as the job's "group", and "core/stats" / "core/transferred" of
// that group give that job's figures. Every run the program starts gets a
// group of its own, so the run's job is found by what rclone says of it, never
// by when it started.

// A new group for a run: kRunGroupPrefix and a random key, unique per run.
inline constexpr char kRunGroupPrefix[] = "nuvora-run/";
QString newRunGroup();
// Whether `group` has the form newRunGroup() gives.
bool isRunGroup(const QString& group);
// A new group for one job an explorer starts (a copy, move, upload, download
// or delete of an item): kItemGroupPrefix and a random key. It is stored with
// the job's Completed entry, so that a job that goes on over a quit is found
// again by it, and its end read from its statistics when it ended meanwhile.
// Unlike a run's group, it is dropped from rclone once the job's end is stored.
inline constexpr char kItemGroupPrefix[] = "nuvora-item/";
QString newItemGroup();
// Whether `group` has the form newItemGroup() gives.
bool isItemGroup(const QString& group);
// The job `jobId` of the server at `serverAddress` carries `group`: its
// statistics are asked for by that group from now on.
void rememberRunGroup(const QString& serverAddress, qint64 jobId, const QString& group);
// The statistics group of the selected server's job `jobId` (or of the job
// on `serverAddress` when given): the group the program gave it, else
// rclone's own "job/<jobId>".
QString statsGroupOf(qint64 jobId, const std::optional<QString>& serverAddress = std::nullopt);
// The group the program gave the job `jobId` of the server at `serverAddress`;
// empty when it gave none.
QString runGroupOn(const QString& serverAddress, qint64 jobId);

// Runs a call that starts rclone work. Result: the answer's "jobid" on status
// 200 (0 when the answer has none), -1 on any other status or error (a "jobid"
// that is not an integer included). Each outcome adds one row to `ref`'s log.
// `failure`, when given, receives why a call that answers -1 failed.
// `mayHaveStarted`, when given, tells a call without an answer that may still
// have reached rclone (mayHaveReachedRclone) from one that did not.
QCoro::Task<qint64> jobCall(JobCall call, JobStateLogNotifier* ref, std::shared_ptr<QString> failure = {},
                            std::shared_ptr<bool> mayHaveStarted = {});

// Logs "<callName> - Error: <error>" for a request that got no answer, or
// "Failed to <failureText>. Status Code: N" for an answer other than 200.
void logFailure(const HttpResponse& response, const QString& callName, const QString& failureText);

// --- The version probe -----------------------------------------------------------

struct GetVersionResult {
    bool success = false;              // an answer arrived, whatever its status, and was rclone's
    int statusCode = 0;                // 0 without an answer
    std::optional<QString> message;    // absent after rclone's 200
    // Status 200 with a body that is not rclone's version answer (a web page
    // of another program on that port): `success` is false and `message` says
    // so in the user's language.
    bool notRclone = false;
    // The connection test only: the server answered "core/version" but refused
    // "rc/noopauth" (401/403) for want of a (right) account.
    bool accountRefused = false;
};

// Asks "core/version" of `connection` as its dialog fields stand (address,
// user name and password controllers), and stores the reported os and rclone
// version in it ("N/A" for both on failure, an answer that is not rclone's
// JSON included). With `ref`, one log row as well. `timeoutMs` (when not -2)
// limits the wait for the answer; our own rclone is never given more than
// kOwnServerAnswerTimeoutMs. With `asProbe`, the request is a probe
// (Request::probe).
QCoro::Task<GetVersionResult> getVersion(ConnectionInfoPtr connection, JobStateLogNotifier* ref = nullptr,
                                         int timeoutMs = -2, bool asProbe = false);

// The server's version as three numbers, asked once per server address and
// account (and refreshed by every getVersion on it).
struct ServerVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    QString text;   // "v1.60.1-DEV"
    bool atLeast(int ma, int mi, int pa = 0) const {
        return std::tie(major, minor, patch) >= std::tie(ma, mi, pa);
    }
};
// Of the given connection, or of the selected one when none is given. Nothing
// when the server cannot be asked.
QCoro::Task<std::optional<ServerVersion>> serverVersion(ConnectionInfoPtr connection = {});

} // namespace API
