#pragma once
// The protected secret store: connection passwords, the embedded server
// credential and the rclone configuration password live here, never in the
// preference store. The real store is the system's keychain (Secret Service on
// Linux, Credential Manager on Windows) with no plain-text fallback.

#include <QCoroTask>
#include <QString>
#include <memory>

struct SecretResult {
    enum class Status { Ok, NotFound, Error };
    Status status = Status::Error;
    QString value;   // for reads with Status::Ok
    QString error;   // for Status::Error

    bool ok() const { return status == Status::Ok; }
    bool notFound() const { return status == Status::NotFound; }
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<SecretResult> read(QString key) = 0;
    virtual QCoro::Task<SecretResult> write(QString key, QString value) = 0;
    // Removing a missing entry is not an error.
    virtual QCoro::Task<SecretResult> remove(QString key) = 0;

    // The process's store; the keychain unless a test installed another one.
    static SecretStore& instance();
    static void setInstance(std::shared_ptr<SecretStore> store);
    // Changes whenever another store is installed (values read from the old one are stale).
    static quint64 generation();
};

// The system keychain through QtKeychain, service name "Nuvora".
// Every call is bounded: a keychain that does not answer (a secret service that
// hangs, a D-Bus activation that never completes) gives an error after
// answerTimeoutMs(), and while such a call is still unanswered the next ones
// fail at once instead of queueing behind it; the keychain is asked again once
// it has answered. Nothing waits on the keychain without limit.
class KeychainSecretStore : public SecretStore {
public:
    static constexpr int kDefaultAnswerTimeoutMs = 5000;

    explicit KeychainSecretStore(QString service = QStringLiteral("Nuvora"));
    QCoro::Task<SecretResult> read(QString key) override;
    QCoro::Task<SecretResult> write(QString key, QString value) override;
    QCoro::Task<SecretResult> remove(QString key) override;

    // How long one call may wait for the keychain (NUVORA_SECRET_STORE_TIMEOUT_MS, else 5 s).
    static int answerTimeoutMs();
    static void setAnswerTimeoutMs(int ms);
    // Calls that ran out of time and have not been answered since.
    static int unansweredCalls();

private:
    QString m_service;
};
