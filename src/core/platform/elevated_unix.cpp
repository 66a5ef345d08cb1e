/*
 * Answers a request for elevation at once with a result that keeps `started` false and carries an
 * error text.
 */
#include "platform/elevated.h"

namespace platform {

QCoro::Task<ProcessResult> runElevated(QString program, QStringList args) {
    Q_UNUSED(args);
    ProcessResult r;
    r.error = QStringLiteral("Running %1 with administrator rights is not supported here").arg(program);
    co_return r;
}

} // namespace platform
