#pragma once
// Process-wide values. Each is made on first use and lives for the whole process.

#include <QString>

class Logger;
class CommServer;
class CommClient;

enum class Brightness { Light, Dark };

inline constexpr const char* kTempFolderOwnerFile = "owner.pid";

class Global {
public:
    // The program's one log (in memory, the most recent 1000 entries).
    static Logger& logger();

    // A folder of this process under the system's temporary folder ("nuvora…"),
    // created on first use and removed by exitApp. It holds the file
    // kTempFolderOwnerFile with the process id of its owner.
    static QString tempFolder();
    static bool hasTempFolder();
    static void removeTempFolder();

    // The id of this run: the first 8 hex digits of a random version-4 UUID.
    static QString sessionId();

    // 0 = main window, 1 or more = client window. Set once at start-up.
    static int windowId();
    static void setWindowId(int id);

    // The inter-window key. In the main window: 128 random bits from the system
    // generator (32 hex digits), made once. In a client window: the key it was given.
    static QString commClientAuthKey();
    static void setCommClientAuthKey(const QString& key);

    static Brightness brightness();
    static void setBrightness(Brightness b);

    // Inter-window server (main window) and client (client window); owned elsewhere.
    static CommServer* commServer();
    static void setCommServer(CommServer* server);
    static CommClient* commClient();
    static void setCommClient(CommClient* client);

    // The program's version text (shown in titles and the status bar).
    static QString appVersion();
};
