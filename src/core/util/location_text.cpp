#include "util/location_text.h"

#include "util/rclone_path.h"

namespace {
QString withoutLeadingSlash(const QString& s) { return s.startsWith(QLatin1Char('/')) ? s.mid(1) : s; }

bool beginsAtDriveRoot(const QString& s) {
    return s.size() > 2 && s.at(1) == QLatin1Char(':') && s.at(2) == QLatin1Char('/');
}
} // namespace

QString placeText(const QString& remote, const QString& path) {
    if (remote.isEmpty())
        return path;
    // A bare remote name ("work"): rclone's "work:" form.
    const bool bareName = !remote.contains(QLatin1Char(':')) && !remote.contains(QLatin1Char('/'));
    if (path.isEmpty())
        return bareName ? remote + QLatin1Char(':') : remote;
    if (isLocalFs(remote)) {
        // The local root is the path's own beginning.
        if (path.startsWith(remote) || (remote == QLatin1String("/") && beginsAtDriveRoot(path)))
            return path;
        return remote + withoutLeadingSlash(path);
    }
    if (bareName)
        return remote + QLatin1Char(':') + path;
    if (remote.endsWith(QLatin1Char(':')))
        return remote + path;
    // A whole fs text ("work:a", "/home/ann") with a path below it.
    return remote + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}
