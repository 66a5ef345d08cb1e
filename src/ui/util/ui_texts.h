#pragma once
// The few catalog messages that the shared dialogs use, in the language in force.

#include <QString>

namespace uiText {
QString ok();
QString close();
QString connecting();
QString notice();
QString applicationLog();
QString warning();
QString proceed();
QString runInBackgroundNotice();
QString appRunningInBackgroundTitle();
} // namespace uiText
