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
// A job type as the program stores it ("Copy", "Sync", "New Folder", "Dry run", ...) in the
// language in force; an unknown label unchanged.
QString jobType(const QString& storedLabel);
// A group of the exclude-pattern tree ("Music", "Video", "Image", "Document",
// "Others") in the language in force; other names (patterns, "Google Docs")
// unchanged.
QString filterGroupName(const QString& storedName);
// A stored state word ("completed", "error", "mounted", "unmounted",
// "configured") in the language in force; any other text unchanged.
QString stateWord(const QString& stored);
} // namespace uiText
