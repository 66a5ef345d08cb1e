#pragma once
// The connection test: does a server answer, and will it let this connection
// do its work? From rclone 1.74 on, a server started without an account and
// without "--rc-no-auth" answers "core/version" and a few other read-only calls
// but refuses everything else (403), so a version answer alone proves little.

#include "controller/api/api.h"

namespace API {

// "core/version" (as getVersion: the dialog fields as typed, os and version
// stored in `connection`, one log row with `ref`), then "rc/noopauth", which
// needs the account on every rclone version. A 401 or 403 there fails the test:
// `statusCode` holds that status, `accountRefused` is set and `message` says
// that the server needs a user name and password (or, when the connection has
// an account, that it did not accept it). Passes (statusCode 200) only when
// both answered; any other answer of "rc/noopauth" leaves the version's result.
// "rc/noopauth" is not asked of our own rclone when it has already accepted
// this connection's account (API::ownServerAccepts). `timeoutMs` (when not -2)
// limits the wait for each answer. With `asProbe`, both requests are probes
// (Request::probe): the short test of whether the server answers at all.
QCoro::Task<GetVersionResult> testConnection(ConnectionInfoPtr connection, JobStateLogNotifier* ref = nullptr,
                                             int timeoutMs = -2, bool asProbe = false);

} // namespace API
