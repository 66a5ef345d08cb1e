#include "platform/secret_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
std::shared_ptr<SecretStore>& current() {
    static std::shared_ptr<SecretStore> s;
    return s;
}

SecretResult fromJob(const QKeychain::Job& job) {
    SecretResult r;
    if (job.error() == QKeychain::NoError)
        r.status = SecretResult::Status::Ok;
    else if (job.error() == QKeychain::EntryNotFound)
        r.status = SecretResult::Status::NotFound;
    else
        r.error = job.errorString();
    return r;
}
} // namespace

SecretStore& SecretStore::instance() {
    auto& s = current();
    if (!s)
        s = std::make_shared<KeychainSecretStore>();
    return *s;
}

namespace {
quint64& storeGeneration() {
    static quint64 g = 0;
    return g;
}
} // namespace

void SecretStore::setInstance(std::shared_ptr<SecretStore> store) {
    current() = std::move(store);
    ++storeGeneration();
}

quint64 SecretStore::generation() { return storeGeneration(); }

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecretResult> KeychainSecretStore::read(QString key) {
    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    SecretResult r = fromJob(job);
    if (r.ok())
        r.value = job.textData();
    co_return r;
}

QCoro::Task<SecretResult> KeychainSecretStore::write(QString key, QString value) {
    QKeychain::WritePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return fromJob(job);
}

QCoro::Task<SecretResult> KeychainSecretStore::remove(QString key) {
    QKeychain::DeletePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    SecretResult r = fromJob(job);
    if (r.notFound())
        r.status = SecretResult::Status::Ok;
    co_return r;
}
