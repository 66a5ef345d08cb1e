#include "util/common.h"

#include "model/global.h"
#include "platform/desktop.h"
#include "util/log.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

namespace {
ConfirmHandler& confirmHandler() {
    static ConfirmHandler h;
    return h;
}
} // namespace

void setConfirmHandler(ConfirmHandler handler) { confirmHandler() = std::move(handler); }

QCoro::Task<bool> showConfirmDialog(QString message, std::optional<QString> title,
                                    std::optional<QString> proceedButtonText, bool showCloseButton) {
    if (!confirmHandler()) {
        appLogWarning(QStringLiteral("showConfirmDialog - no dialog available: ") + message);
        co_return false;
    }
    ConfirmRequest req{message, title, proceedButtonText, showCloseButton};
    const bool answer = co_await confirmHandler()(req);
    co_return answer;
}

void exitApp(int code) {
    Global::removeTempFolder();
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
