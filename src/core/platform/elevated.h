#pragma once
// Running a program with administrator rights and waiting for it without
// blocking the event loop (Windows: the system's elevation prompt). Elsewhere
// there is no elevation: `started` is false and `error` says why.

#include "platform/process.h"

#include <QCoroTask>

namespace platform {

// The result's `exitCode` is the program's own exit status; `started` is false
// when it could not be run (the user declined the prompt included).
QCoro::Task<ProcessResult> runElevated(QString program, QStringList args);

} // namespace platform
