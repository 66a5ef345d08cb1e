/*
 * Decides on one credential for the embedded rclone and keeps it in memory for later calls. The
 * first use takes the value from the environment, else from the secret store, else makes a random
 * one and tries to store it. Whatever is chosen goes through keep(), which also registers it with
 * the remote-control client. The two synchronous getters only report what was decided, so
 * embeddedServerCredential() has to finish before them.
 */
#include "controller/embedded_credential.h"

#include "controller/api/api.h"
#include "platform/secret_store.h"
#include "util/async_mutex.h"
#include "util/log.h"

#include <QRandomGenerator>

namespace {
struct Decided {
    QString value;
    bool thisRunOnly = false;
    quint64 storeGeneration = 0;
    bool valid = false;
};

Decided& decided() {
    static Decided d;
    return d;
}

AsyncMutex& decidingLock() {
    static AsyncMutex m;
    return m;
}

void keep(QString value, bool thisRunOnly) {
    Decided& d = decided();
    d.value = std::move(value);
    d.thisRunOnly = thisRunOnly;
    // Ties the decision to the store's present generation: once that number changes,
    // stillDecided() turns false and the next call decides afresh.
    d.storeGeneration = SecretStore::generation();
    d.valid = true;
    API::protectCredential(d.value, d.value);
}

bool stillDecided() {
    const Decided& d = decided();
    return d.valid && d.storeGeneration == SecretStore::generation();
}
} // namespace

QString makeRandomCredential() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString out;
    // Each word is padded to 8 hex digits, so 0x1f becomes "0000001f" and the four words always
    // make 32 characters.
    for (quint32 w : words)
        out += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return out;
}

QCoro::Task<QString> embeddedServerCredential() {
    // Returned through a local copy: the task's promise moves from what co_return names.
    if (stillDecided()) {
        QString value = decided().value;
        co_return value;
    }
    auto guard = co_await decidingLock().lock(); // two first uses must not make two values
    // Looked at again because another caller may have decided while this one waited for the lock.
    if (stillDecided()) {
        QString value = decided().value;
        co_return value;
    }

    // A client window: the main window's value, handed over at launch.
    const QString handed = qEnvironmentVariable(kEmbeddedCredentialEnvironment.toUtf8().constData());
    if (!handed.isEmpty()) {
        // Removed once read, so that processes started later do not inherit it by accident.
        qunsetenv(kEmbeddedCredentialEnvironment.toUtf8().constData());
        keep(handed, false);
        co_return handed;
    }

    SecretStore& store = SecretStore::instance();
    const SecretResult stored = co_await store.read(kEmbeddedCredentialKey);
    if (stored.ok() && !stored.value.isEmpty()) {
        keep(stored.value, false);
        co_return stored.value;
    }
    const QString fresh = makeRandomCredential();
    // A new value is written only when the store answered that the entry is empty or absent. After
    // any other read error an existing entry may still be there, and writing would replace it.
    if (stored.ok() || stored.notFound()) {
        const SecretResult written = co_await store.write(kEmbeddedCredentialKey, fresh);
        if (written.ok()) {
            appLogInfo(QStringLiteral("A new credential for the embedded rclone was made and stored"));
            keep(fresh, false);
            co_return fresh;
        }
        appLogWarning(QStringLiteral("The embedded rclone's credential cannot be stored (%1); a random one serves "
                                     "this run only")
                          .arg(written.error));
    } else {
        appLogWarning(QStringLiteral("The secret store cannot be read (%1); the embedded rclone gets a random "
                                     "credential for this run only")
                          .arg(stored.error));
    }
    // Reached when the store could be neither read nor written; the flag lets the program tell
    // that the value is not kept.
    keep(fresh, true);
    co_return fresh;
}

QString embeddedServerCredentialForChildren() { return stillDecided() ? decided().value : QString(); }

bool embeddedServerCredentialIsForThisRunOnly() { return stillDecided() && decided().thisRunOnly; }

void forgetEmbeddedServerCredential() { decided() = Decided(); }
