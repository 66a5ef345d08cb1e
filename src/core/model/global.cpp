/*
 * Holds the process-wide values in one function-local record, which the accessors share; the
 * logger and the version text stand apart from it. The temporary folder, session id and
 * inter-window key are made by their getters when found empty and then kept, while the rest are
 * plain stored values. A window that was given a key has to set it before the first read, because
 * that read would otherwise make and return a random one. The server and client pointers are only
 * stored here, never deleted.
 */
#include "model/global.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

namespace {
struct State {
    QString tempFolder;
    QString sessionId;
    int windowId = 0;
    QString authKey;
    Brightness brightness = Brightness::Light;
    CommServer* commServer = nullptr;
    CommClient* commClient = nullptr;
};

// Built on the first call, so code running during static initialisation also finds a constructed
// record.
State& globalState() {
    static State s;
    return s;
}
} // namespace

Logger& Global::logger() {
    static Logger* l = new Logger; // never destroyed: logging must work until the very end
    return *l;
}

QString Global::tempFolder() {
    State& s = globalState();
    // The disk is checked as well: if the folder vanished during the run, a new one with another
    // name is made, and paths handed out earlier no longer match it.
    if (s.tempFolder.isEmpty() || !QDir(s.tempFolder).exists()) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nuvoraXXXXXX"));
        // Otherwise the destructor of `dir` would delete the folder at the end of this block.
        dir.setAutoRemove(false);
        // On failure the path stays empty, so the caller gets an empty string and the next call
        // tries again.
        s.tempFolder = dir.isValid() ? dir.path() : QString();
        if (dir.isValid()) {
            // Whose folder this is: a later run removes it once this process is gone.
            QFile owner(QDir(s.tempFolder).filePath(QLatin1String(kTempFolderOwnerFile)));
            if (owner.open(QIODevice::WriteOnly))
                owner.write(QByteArray::number(QCoreApplication::applicationPid()));
        }
    }
    return s.tempFolder;
}

bool Global::hasTempFolder() {
    const State& s = globalState();
    return !s.tempFolder.isEmpty() && QDir(s.tempFolder).exists();
}

void Global::removeTempFolder() {
    State& s = globalState();
    // The check matters: QDir reads an empty path as the current directory, which must not be what
    // gets removed.
    if (hasTempFolder())
        QDir(s.tempFolder).removeRecursively(); // a failure is ignored
    s.tempFolder.clear();
}

QString Global::sessionId() {
    State& s = globalState();
    if (s.sessionId.isEmpty())
        s.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    return s.sessionId;
}

int Global::windowId() { return globalState().windowId; }
void Global::setWindowId(int id) { globalState().windowId = id; }

QString Global::commClientAuthKey() {
    State& s = globalState();
    if (s.authKey.isEmpty()) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words, 4);
        QString key;
        // Each word is padded to 8 digits (0x2a gives "0000002a"), so the key has 32 digits
        // whatever the bits are.
        for (quint32 w : words)
            key += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
        s.authKey = key;
    }
    return s.authKey;
}

void Global::setCommClientAuthKey(const QString& key) { globalState().authKey = key; }

Brightness Global::brightness() { return globalState().brightness; }
void Global::setBrightness(Brightness b) { globalState().brightness = b; }

CommServer* Global::commServer() { return globalState().commServer; }
void Global::setCommServer(CommServer* server) { globalState().commServer = server; }
CommClient* Global::commClient() { return globalState().commClient; }
void Global::setCommClient(CommClient* client) { globalState().commClient = client; }

QString Global::appVersion() { return QStringLiteral(NUVORA_VERSION); }
