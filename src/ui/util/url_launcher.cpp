/*
 * Hands addresses to the replaceable launcher if one is set, otherwise to the desktop, and logs
 * failures.
 */
#include "util/url_launcher.h"

#include "util/log.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& launcher() {
    static std::function<bool(const QUrl&)> l;
    return l;
}
} // namespace

void setUrlLauncher(std::function<bool(const QUrl&)> l) { launcher() = std::move(l); }

bool launchURL(const QUrl& url) {
    // Without a scheme the launcher is not called at all, not even a replacement.
    const bool ok = url.isValid() && !url.scheme().isEmpty() &&
                    (launcher() ? launcher()(url) : QDesktopServices::openUrl(url));
    if (!ok)
        appLogError(QStringLiteral("Could not launch ") + url.toString());
    return ok;
}

bool launchURL(const QString& address) {
    const QUrl url(address);
    // Checked here to log the address as given, since an invalid QUrl prints as empty.
    if (!url.isValid() || url.scheme().isEmpty()) {
        appLogError(QStringLiteral("Could not launch ") + address);
        return false;
    }
    return launchURL(url);
}

bool openLocalFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    QString folder = path;
    // On Windows "C:" alone means that drive's current directory, not its root.
    if (folder.size() == 2 && folder.at(1) == u':')
        folder += u'\\';
    return launchURL(QUrl::fromLocalFile(folder));
}
