#include "model/rclone_settings.h"

#include "platform/secret_store.h"
#include "util/log.h"

QCoro::Task<QString> embeddedServerCredential() {
    const SecretResult r = co_await SecretStore::instance().read(kEmbeddedCredentialKey);
    if (r.ok() && !r.value.isEmpty())
        co_return r.value;
    if (!r.ok() && !r.notFound())
        appLogWarning(QStringLiteral("Could not read the embedded server credential: ") + r.error);
    co_return kDefaultEmbeddedCredential;
}
