#include "platform/secret_store.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>

namespace {
std::shared_ptr<SecretStore>& currentStore() {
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
    auto& s = currentStore();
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
    currentStore() = std::move(store);
    ++storeGeneration();
}

quint64 SecretStore::generation() { return storeGeneration(); }

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

namespace {
int& timeoutSetting() {
    static int ms = [] {
        bool ok = false;
        const int env = qEnvironmentVariableIntValue("NUVORA_SECRET_STORE_TIMEOUT_MS", &ok);
        return ok && env > 0 ? env : KeychainSecretStore::kDefaultAnswerTimeoutMs;
    }();
    return ms;
}

int& unanswered() {
    static int n = 0;
    return n;
}

SecretResult notAnswering() {
    SecretResult r;
    r.error = QStringLiteral("the secret store does not answer (no answer within %1 s)")
                  .arg(KeychainSecretStore::answerTimeoutMs() / 1000.0, 0, 'g', 3);
    return r;
}

// Runs `job` (made on the heap, deleted once it finishes) and waits at most the
// bound for it. A job that runs out of time is left to finish on its own and
// counted as unanswered until it does; the caller gets an error at once.
QCoro::Task<std::optional<SecretResult>> runBounded(QKeychain::Job* job) {
    if (unanswered() > 0) {
        job->deleteLater();
        co_return notAnswering();
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // The wait ends at the deadline or, brought forward to now, at the job's end.
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer* wake = &deadline;
    auto answered = std::make_shared<bool>(false);
    auto gaveUp = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, &deadline, [wake, answered] {
        *answered = true;
        wake->start(0);
    });
    // A job given up on is deleted when its late answer comes (the caller
    // deletes one whose answer it took).
    QObject::connect(job, &QKeychain::Job::finished, job, [job, gaveUp] {
        if (*gaveUp) {
            --unanswered();
            job->deleteLater();
        }
    });
    deadline.start(timeoutSetting());
    job->start();
    co_await deadline;
    if (!*answered) {
        *gaveUp = true;
        ++unanswered();
        co_return notAnswering();
    }
    co_return std::nullopt; // answered: the caller reads the job, then deletes it
}

// runBounded, then the job's answer: `take` reads what it needs from the
// finished job before the job is deleted.
template <typename Take>
QCoro::Task<SecretResult> runAndTake(QKeychain::Job* job, Take take) {
    const std::optional<SecretResult> failed = co_await runBounded(job);
    if (failed) {
        SecretResult r = *failed;
        co_return r;
    }
    SecretResult r = fromJob(*job);
    take(r);
    job->deleteLater();
    co_return r;
}
} // namespace

int KeychainSecretStore::answerTimeoutMs() { return timeoutSetting(); }
void KeychainSecretStore::setAnswerTimeoutMs(int ms) { timeoutSetting() = ms > 0 ? ms : kDefaultAnswerTimeoutMs; }
int KeychainSecretStore::unansweredCalls() { return unanswered(); }

QCoro::Task<SecretResult> KeychainSecretStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const SecretResult r = co_await runAndTake(job, [job](SecretResult& answer) {
        if (answer.ok())
            answer.value = job->textData();
    });
    co_return r;
}

QCoro::Task<SecretResult> KeychainSecretStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const SecretResult r = co_await runAndTake(job, [](SecretResult&) {});
    co_return r;
}

QCoro::Task<SecretResult> KeychainSecretStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const SecretResult r = co_await runAndTake(job, [](SecretResult& answer) {
        if (answer.notFound())
            answer.status = SecretResult::Status::Ok;
    });
    co_return r;
}
