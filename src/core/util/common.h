#pragma once
// Helpers shared by every part: the confirmation dialog, the way out of the
// process, and opening a folder in the system's file manager.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

struct ConfirmRequest {
    QString message;
    std::optional<QString> title;              // none: the catalog's "Warning"
    std::optional<QString> proceedButtonText;  // none: the catalog's "Proceed"
    bool showCloseButton = true;
    // When set, the message as it is now: the question, while it is open,
    // shows (and tells assistive technology) the figures it counts as they
    // change (how many items are done meanwhile).
    std::function<QString()> currentMessage;
};

// The view layer installs the dialog that answers confirmations; until it does,
// every confirmation answers false (nothing destructive happens unconfirmed).
using ConfirmHandler = std::function<QCoro::Task<bool>(ConfirmRequest)>;
void setConfirmHandler(ConfirmHandler handler);

// True when the user pressed the proceed button; false for the close icon,
// a click outside, Escape, or when no dialog can be shown.
QCoro::Task<bool> showConfirmDialog(QString message, std::optional<QString> title = std::nullopt,
                                    std::optional<QString> proceedButtonText = std::nullopt,
                                    bool showCloseButton = true);
QCoro::Task<bool> showConfirmDialog(ConfirmRequest request);

// Every way out of the process: runs the exit steps (last added first; the
// database closes there), removes the process's temporary folder, then ends
// the process with `code`.
[[noreturn]] void exitApp(int code);
// A step run by exitApp before the process ends.
void addExitStep(std::function<void()> step);

// Opens a local folder (a drive root such as "C:/" or "/" and a path below it)
// in the system's file manager, without waiting.
void openInFileManager(const QString& remote, const QString& path);
