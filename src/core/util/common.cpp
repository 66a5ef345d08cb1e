/*
 * Holds two process-wide pieces of state, the installed confirmation handler and the list of exit
 * steps, behind functions that create them on first use. Both dialog overloads hand the question
 * to the handler as a coroutine and pass its answer on. Ending the process drains the step list,
 * clears the temporary folder and flushes the output streams, in that order.
 */
#include "util/common.h"

#include "model/global.h"
#include "platform/desktop.h"
#include "util/log.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::vector<std::function<void()>>& exitSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}

ConfirmHandler& confirmHandler() {
    static ConfirmHandler h;
    return h;
}
} // namespace

void setConfirmHandler(ConfirmHandler handler) { confirmHandler() = std::move(handler); }

QCoro::Task<bool> showConfirmDialog(QString message, std::optional<QString> title,
                                    std::optional<QString> proceedButtonText, bool showCloseButton) {
    // Calling an empty std::function throws, so a missing handler is answered here.
    if (!confirmHandler()) {
        appLogWarning(QStringLiteral("showConfirmDialog - no dialog available: ") + message);
        co_return false;
    }
    ConfirmRequest req{message, title, proceedButtonText, showCloseButton, {}};
    const bool answer = co_await confirmHandler()(req);
    co_return answer;
}

QCoro::Task<bool> showConfirmDialog(ConfirmRequest request) {
    if (!confirmHandler()) {
        appLogWarning(QStringLiteral("showConfirmDialog - no dialog available: ") + request.message);
        co_return false;
    }
    const bool answer = co_await confirmHandler()(std::move(request));
    co_return answer;
}

void addExitStep(std::function<void()> step) { exitSteps().push_back(std::move(step)); }

void exitApp(int code) {
    // Taken out first: a step that ends the process again does not run them twice.
    std::vector<std::function<void()>> steps;
    // A step added while these run lands in the emptied list and runs only if exitApp is entered
    // again.
    steps.swap(exitSteps());
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        (*it)();
    Global::removeTempFolder();
    // _Exit runs no atexit handlers or static destructors and need not flush stdio, so buffered
    // output could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void openInFileManager(const QString& remote, const QString& path) {
    QString full = remote + path;
#ifdef Q_OS_WIN
    full.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    if (!platform::openFolder(full))
        appLogError(QStringLiteral("openInFileManager - Error: cannot open ") + full);
}
