/*
 * Turns the bit mask from GetLogicalDrives() into a list of drive letters, asking each drive for
 * its free space.
 */
#include "platform/drives.h"

#include <windows.h>

namespace platform {

QList<LocalDrive> localDrives() {
    QList<LocalDrive> out;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for A, so a mask of binary 1100 yields C: and D:.
        if (!(mask & (DWORD(1) << i)))
            continue;
        LocalDrive d;
        d.root = QString(QChar(u'A' + i)) + QLatin1Char(':');
        const std::wstring root = (d.root + QLatin1Char('\\')).toStdWString();
        // No error box for drives without a medium.
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
        ULARGE_INTEGER freeToCaller;
        if (GetDiskFreeSpaceExW(root.c_str(), &freeToCaller, nullptr, nullptr))
            d.freeBytes = static_cast<qint64>(freeToCaller.QuadPart);
        // The error mode belongs to the whole process, so the previous one is put back.
        SetErrorMode(oldMode);
        out.append(d);
    }
    return out;
}

} // namespace platform
