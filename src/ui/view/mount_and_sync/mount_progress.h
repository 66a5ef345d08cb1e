#pragma once
// Mounting with a busy indicator: a modal dialog holding only a turning
// circular indicator, which a click beside it or Escape cannot close, shown
// while the "mount/mount" request runs.

#include "db/mount.h"

#include <QCoroTask>

class JobStateLogNotifier;
class QWidget;

// `mountRemote` with `showLoading`: the dialog opens over `parent`, sends the
// request once, closes itself when the answer came, and the result is rclone's
// acceptance (false unless the answer came).
QCoro::Task<bool> mountRemoteShowingProgress(QWidget* parent, Mount mount, JobStateLogNotifier* ref);
