#pragma once
// The program's own rclone for a test case, set up as a window of the program
// sets it up: a fake secret store, temporary preferences, the connections
// (made the instance), and the embedded rclone manager (made the instance)
// started on a free port with an empty rclone.conf in a folder of its own,
// its internal connection selected; beside it a database of its own, the
// local disk "/" among the remotes and the job monitor polling fast. Also a
// copy run slowly on it, for tests that need a run under way.

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/provider/job_state_log.h"
#include "controller/sync_runner.h"
#include "db/job.h"
#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/temp_prefs.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace rctest {

class OwnRclone {
public:
    struct Options {
        // What the manager does when its rclone goes away.
        EmbeddedRcloneManager::LossPolicy lossPolicy = EmbeddedRcloneManager::LossPolicy::none;
        // The program reaches its rclone through an RcProxy (proxy()), which
        // passes every request unchanged until a test tells it otherwise; the
        // program's own credential is allowed on the proxy's port.
        bool throughProxy = false;
    };

    OwnRclone() = default;
    OwnRclone(const OwnRclone&) = delete;
    OwnRclone& operator=(const OwnRclone&) = delete;

    // For initTestCase: false when something did not start (lastError() says what).
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    QString lastError() const { return m_error; }
    // For cleanupTestCase, once the jobs on it are over: rclone killed and
    // stopped, the database closed.
    void stop();

    // A path in its folder; data(): below its "data" folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString data(const QString& name) const { return m_dir.filePath(QStringLiteral("data/") + name); }
    // Its rclone.conf as the manager's settings carry it.
    RcloneSettings settings() const;

    Preferences& prefs() { return m_prefs->prefs(); }
    ConnectionController& connections() { return *m_connections; }
    EmbeddedRcloneManager& manager() { return *m_manager; }
    // Null unless started throughProxy.
    RcProxy* proxy() const { return m_proxy.get(); }
    // A manager as another window of the program makes it (its own executable
    // path and preferences), not started: started, it finds this rclone running.
    std::unique_ptr<EmbeddedRcloneManager> managerOfAnotherWindow();

private:
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_manager;
    std::unique_ptr<RcProxy> m_proxy;
    std::unique_ptr<jobtest::TempDatabase> m_db;
    QTemporaryDir m_dir;
    QString m_error;
};

// The answer of the selected rclone to `endpoint`, through the program's own
// client; an empty object when it answered nothing readable.
QJsonObject ownCall(const QString& endpoint, const QJsonObject& params = {});

// A saved job copying one file, run through the program as the user runs it.
struct SlowCopy {
    Job job;
    RunSyncResult run;
    JobGroupInfoPtr group;
};
// Starts a saved job copying one file of `size` bytes ('x's) from `src` to
// `dst` (folders below own.data()) at 256 KiB/s on the selected rclone, its
// run logged in `log`, and waits (a minute at most) until the program has
// seen part of it moved. Fails the running test when it does not get so far.
void startSlowCopy(OwnRclone& own, const QString& src, const QString& dst, qint64 size, JobStateLogNotifier* log,
                   SlowCopy* copy);

} // namespace rctest
