#pragma once
// What the user sees of the update checker: a notice of a newer version (with
// its download and release-notes links) after any check that finds one, and,
// for a check the user asked for, "up to date" or why the check failed.

#include "platform/update_checker.h"

#include <QCoroTask>

class QWidget;

// Shows the notice for every check of the checker (installed once).
void installUpdateNotices(UpdateChecker* checker = nullptr);
// The notice's view (not shown).
QWidget* makeUpdateAvailableNotice(const UpdateInfo& info);
// The check of the ribbon's "Check for Updates": its outcome is always shown.
QCoro::Task<UpdateCheckResult> checkForUpdatesNow(UpdateChecker* checker = nullptr);
