#include "controller/api/api_connection.h"

#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

namespace API {

QCoro::Task<GetVersionResult> testConnection(ConnectionInfoPtr connection, JobStateLogNotifier* ref, int timeoutMs,
                                             bool asProbe) {
    GetVersionResult version = co_await getVersion(connection, ref, timeoutMs, asProbe);
    if (!version.success || version.statusCode != 200)
        co_return version;
    const QString address = connection->remoteAddressController.text;
    Request req;
    req.url = QUrl(address + QStringLiteral("/rc/noopauth"));
    req.headers = typedHttpHeader(*connection);
    req.body = QByteArrayLiteral("{}");
    req.disableSSLVerification = connection->disableSSLVerification;
    if (timeoutMs >= 0)
        req.timeoutMs = timeoutMs;
    req.probe = asProbe;
    // Our own rclone has already accepted this very account for a call that
    // needs one (while it was being proven ours): asking again would only keep
    // the window waiting.
    if (ownServerAccepts(req.url, req.headers))
        co_return version;
    const HttpResponse r = co_await send(std::move(req));
    if (r.answered() && (r.statusCode == 401 || r.statusCode == 403)) {
        const bool withAccount = connection->useAccount;
        appLogError(QStringLiteral("❌ The server at %1 refuses calls %2 (rc/noopauth: status %3)")
                        .arg(address,
                             withAccount ? QStringLiteral("with this user name and password")
                                         : QStringLiteral("without an account"))
                        .arg(r.statusCode));
        addJobStateLog(ref, QStringLiteral("ERROR"), QStringLiteral("getVersion"), OperationStatus::failed,
                       QStringLiteral("rc/noopauth: Status Code: %1").arg(r.statusCode));
        GetVersionResult refused;
        refused.success = true;
        refused.statusCode = r.statusCode;
        refused.accountRefused = true;
        refused.message = withAccount ? AppLocalizations::current().serverRejectsAccount()
                                      : AppLocalizations::current().serverRequiresAccount();
        co_return refused;
    }
    // Any other answer (a proxy's error page, a server gone in between) is left
    // to the calls themselves: the version test passed.
    if (!r.ok())
        appLogWarning(QStringLiteral("rc/noopauth of %1: %2")
                          .arg(address, r.answered() ? QString::number(r.statusCode) : r.errorText));
    co_return version;
}

} // namespace API
