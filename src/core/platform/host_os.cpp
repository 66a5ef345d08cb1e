/*
 * Picks the platform name at compile time; anything other than Windows and macOS yields "linux".
 */
#include "platform/desktop.h"

namespace platform {

QString hostOs() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace platform
