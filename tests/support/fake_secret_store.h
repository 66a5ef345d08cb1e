#pragma once
// An in-memory secret store for tests that are not about the keychain.

#include "platform/secret_store.h"

#include <QHash>

class FakeSecretStore : public SecretStore {
public:
    QCoro::Task<SecretResult> read(QString key) override {
        SecretResult r;
        if (failing) { r.error = QStringLiteral("store unavailable"); co_return r; }
        if (!values.contains(key)) { r.status = SecretResult::Status::NotFound; co_return r; }
        r.status = SecretResult::Status::Ok;
        r.value = values.value(key);
        co_return r;
    }
    QCoro::Task<SecretResult> write(QString key, QString value) override {
        SecretResult r;
        if (failing) { r.error = QStringLiteral("store unavailable"); co_return r; }
        if (refusingWrites) { r.error = QStringLiteral("the collection is locked"); co_return r; }
        values.insert(key, value);
        r.status = SecretResult::Status::Ok;
        co_return r;
    }
    QCoro::Task<SecretResult> remove(QString key) override {
        SecretResult r;
        if (failing) { r.error = QStringLiteral("store unavailable"); co_return r; }
        values.remove(key);
        r.status = SecretResult::Status::Ok;
        co_return r;
    }

    QHash<QString, QString> values;
    bool failing = false;
    // Reads answer, writes are refused (a locked keyring, say).
    bool refusingWrites = false;
};

// Installs a fresh FakeSecretStore as the process's store; returns it.
inline std::shared_ptr<FakeSecretStore> installFakeSecretStore() {
    auto s = std::make_shared<FakeSecretStore>();
    SecretStore::setInstance(s);
    return s;
}
