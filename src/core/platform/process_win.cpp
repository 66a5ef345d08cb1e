/*
 * Answers questions about a process from its id and can end it. Queries on the process itself open
 * a short-lived handle with just the access right they need, while the port query scans the
 * system's table of IPv4 TCP listeners. Ids of 0 or below get a negative or empty answer before
 * any system call is made.
 */
#include "platform/process.h"

#include <QDir>
#include <QVector>

#include <windows.h>
#include <iphlpapi.h>
#include <winsock2.h>

// Processes by id through the system's own calls.
namespace platform {

namespace {
// Closes the handle on every return path. Null is what OpenProcess gives on failure, so there is
// nothing to close then; copying is barred because two owners would close one handle twice.
struct Handle {
    HANDLE h = nullptr;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h)
            CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};
} // namespace

bool processAlive(qint64 pid) {
    if (pid <= 0)
        return false;
    Handle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
    if (!p.h)
        return GetLastError() == ERROR_ACCESS_DENIED; // exists, but not ours to open
    DWORD code = 0;
    return GetExitCodeProcess(p.h, &code) && code == STILL_ACTIVE;
}

bool terminateProcess(qint64 pid) { return forceEndProcess(pid); }

bool forceEndProcess(qint64 pid) {
    if (pid <= 0)
        return false;
    Handle p(OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid)));
    return p.h && TerminateProcess(p.h, 1);
}

QString processExecutable(qint64 pid) {
    if (pid <= 0)
        return {};
    Handle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid)));
    if (!p.h)
        return {};
    wchar_t buffer[32768];
    // Goes in as the buffer's capacity in characters and comes back as the path's length without
    // the terminating null.
    DWORD size = DWORD(std::size(buffer));
    if (!QueryFullProcessImageNameW(p.h, 0, buffer, &size))
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(size)));
}

// The command line of another process is not offered by a documented call.
std::optional<QStringList> processArguments(qint64) { return std::nullopt; }

Answer processListensOn(qint64 pid, int port) {
    if (pid <= 0 || port <= 0 || port > 65535)
        return Answer::no;
    ULONG size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    // The first call only obtains the size. The extra 4096 bytes leave room for listeners that
    // appear before the second call; if the table outgrows even that, the answer is unknown.
    QVector<char> buffer(int(size) + 4096);
    size = ULONG(buffer.size());
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR)
        return Answer::unknown;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.constData());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // The port is kept in network byte order: 8080 (0x1F90) reads as 0x901F until ntohs swaps
        // the bytes.
        const int localPort = ntohs(u_short(row.dwLocalPort));
        const bool loopbackOrAny = row.dwLocalAddr == htonl(INADDR_LOOPBACK) || row.dwLocalAddr == htonl(INADDR_ANY);
        if (localPort == port && loopbackOrAny && qint64(row.dwOwningPid) == pid)
            return Answer::yes;
    }
    return Answer::no;
}

} // namespace platform
