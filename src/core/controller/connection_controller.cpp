/*
 * Holds the list of external servers, the internal entry and the selection, and moves them between
 * memory, the preference store and the secret store. init loads the list, then the internal entry,
 * then the selection, and the add, edit and remove calls change the list and go through
 * saveConnections. A selection runs through setSelectedConnection, which starts a test and the
 * data loads without waiting; m_generation tells late answers that another selection has replaced
 * theirs. Coroutines that use members after a wait hold a QPointer to the controller, because it
 * may be destroyed while they are suspended.
 */
#include "controller/connection_controller.h"

#include "controller/api/api.h"
#include "controller/api/api_connection.h"
#include "controller/embedded_credential.h"
#include "controller/runs_of_connections.h"
#include "model/rclone_settings.h"
#include "platform/secret_store.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <utility>
#include <vector>

namespace {
// Returns the slot itself, not a copy of the pointer, so instance() and setInstance() read and
// write the same one.
ConnectionController*& installedController() {
    static ConnectionController* c = nullptr;
    return c;
}

// Both copies must change together: toJsonText takes the text controller's value into the field,
// so a password set in the field alone would be overwritten at the next serialization.
void setPasswordText(ConnectionInfo& info, const QString& password) {
    info.password = password;
    info.passwordController.text = password;
}

void setUserNameText(ConnectionInfo& info, const QString& user) {
    info.userName = user;
    info.userNameController.text = user;
}

// The embedded rclone always listens on the loopback interface.
bool isLoopbackAddress(const QString& address) {
    const QUrl url(address);
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

// The key is built from the display name, so a rename moves the password to another key and two
// entries with one name would share a password.
QString passwordKey(const QString& displayName) { return ConnectionController::kPasswordKeyPrefix + displayName; }

// A stored value's text as it may be logged (no password even in old values).
QString loggable(QByteArray text) { return QString::fromUtf8(text); }
} // namespace

ConnectionController::ConnectionController(ConnectionFollowers& followers, QObject* parent)
    : QObject(parent), m_followers(followers) {}

ConnectionController& ConnectionController::instance() {
    ConnectionController*& c = installedController();
    if (!c) {
        // Both live as long as the program.
        static ServiceConnectionFollowers services;
        c = new ConnectionController(services);
    }
    return *c;
}

// Swaps the pointer and deletes nothing: the caller keeps ownership of what it installs. After a
// null, the next instance() makes a new controller.
void ConnectionController::setInstance(ConnectionController* controller) { installedController() = controller; }

// Before init has run there is no m_prefs, and the process-wide store is used.
Preferences& ConnectionController::prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }

QByteArray ConnectionController::storedText(ConnectionInfoPtr info) const {
    // toJsonText takes the controllers' texts into the fields first.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(info->toJsonText().toStdString());
    // The key stays in the text with an empty value; the password itself travels through the
    // secret store, see saveConnections and fillSecrets.
    j["password"] = "";
    // For the internal entry fillSecrets writes the credential into the user name as well as the
    // password, so both are blanked here.
    if (info->isInternal)
        j["userName"] = "";
    return QByteArray::fromStdString(j.dump());
}

// Finds the password of a freshly parsed entry. The internal entry gets the embedded server's
// credential, another entry keeps a password found in its stored text, and failing that the secret
// store is asked. With `fromExternalList` the embedded credential is never given, whatever the
// entry's flag says.
QCoro::Task<void> ConnectionController::fillSecrets(ConnectionInfoPtr info, bool fromExternalList) {
    QPointer<ConnectionController> self(this);
    if (info->isInternal && !fromExternalList) {
        // The credential belongs to the rclone on this machine. An entry with another address
        // would send it elsewhere, so its user name and password are emptied, including those read
        // from the stored text.
        if (!isLoopbackAddress(info->remoteAddress)) {
            appLogError(QStringLiteral("An internal connection entry points to a server that is not on this "
                                       "computer; it gets no credential: ") +
                        info->remoteAddress);
            setUserNameText(*info, QString());
            setPasswordText(*info, QString());
            co_return;
        }
        // Only `info` is touched after this wait, and the coroutine holds its own pointer to it,
        // so the controller is not checked here.
        const QString credential = co_await embeddedServerCredential();
        setUserNameText(*info, credential);
        setPasswordText(*info, credential);
        co_return;
    }
    if (!info->password.isEmpty())
        co_return; // an older stored value still holds it; the next save moves it
    const SecretResult r = co_await SecretStore::instance().read(passwordKey(info->displayName));
    if (!self)
        co_return;
    // There are three outcomes: a password was read, none is stored (nothing is logged and the
    // entry stays without one), or the read failed. The last puts the name into m_unreadPasswords,
    // so that saveConnections does not take the empty password for a removed one.
    if (r.ok()) {
        setPasswordText(*info, r.value);
        m_unreadPasswords.remove(info->displayName);
    } else if (!r.notFound()) {
        // The stored password may well exist: it must survive the next save.
        m_unreadPasswords.insert(info->displayName);
        appLogError(QStringLiteral("Could not read the password of connection \"%1\": %2").arg(info->displayName, r.error));
    }
}

QCoro::Task<void> ConnectionController::init(Preferences* prefs) {
    // A later reload without a store keeps the one given first.
    if (prefs)
        m_prefs = prefs;
    else if (!m_prefs)
        m_prefs = &Preferences::instance();
    QPointer<ConnectionController> self(this);
    co_await loadExternalConnections();
    if (!self)
        co_return;
    co_await loadInternalConnection();
    if (!self)
        co_return;
    // Comes last because setSelectedConnection clears the connected flags of the list and of the
    // internal entry, which must be loaded by then.
    co_await loadSelectedConnection();
}

QCoro::Task<void> ConnectionController::loadExternalConnections() {
    QPointer<ConnectionController> self(this);
    // Without a stored list the present one stays as it is and no signal is sent.
    if (!prefs().contains(kConnectionsKey))
        co_return;
    const QStringList stored = prefs().getStringList(kConnectionsKey);
    QList<ConnectionInfoPtr> loaded;
    QStringList shown;
    for (int i = 0; i < stored.size(); ++i) {
        QString error;
        ConnectionInfoPtr info = ConnectionInfo::fromJsonText(stored[i], &error);
        if (!info) {
            appLogError(QStringLiteral("Skipped stored connection %1: %2").arg(i).arg(error));
            continue;
        }
        if (info->isInternal) {
            // Entries of this list are servers the user entered; the flag cannot make one of them internal.
            appLogWarning(QStringLiteral("Stored connection \"%1\" is loaded as an external connection").arg(info->displayName));
            // Must happen before storedText runs, here and in later saves: it blanks the user name
            // of an entry that is marked internal.
            info->isInternal = false;
        }
        shown << loggable(storedText(info));
        loaded << info;
    }
    appLogDebug(QStringLiteral("connectionsStrList = [") + shown.join(QStringLiteral(", ")) + QLatin1Char(']'));
    // All passwords are asked for at once: a slow secret store costs one wait, not one per connection.
    std::vector<QCoro::Task<void>> reads;
    reads.reserve(loaded.size());
    for (const ConnectionInfoPtr& info : std::as_const(loaded))
        reads.push_back(fillSecrets(info, true));
    // A QCoro task starts when it is called, so the reads are already under way and this loop just
    // collects them.
    for (auto& read : reads) {
        co_await std::move(read);
        if (!self)
            co_return;
    }
    // Published only after the reads have finished. If half-filled entries were visible earlier, a
    // save made meanwhile would see empty passwords and remove them from the secret store.
    m_connections = loaded;
    emit connectionsChanged();
}

QCoro::Task<void> ConnectionController::loadInternalConnection() {
    QPointer<ConnectionController> self(this);
    if (!prefs().contains(kInternalConnectionKey))
        co_return;
    QString error;
    ConnectionInfoPtr info = ConnectionInfo::fromJsonText(prefs().getString(kInternalConnectionKey), &error);
    if (!info) {
        appLogError(QStringLiteral("Skipped the stored internal connection: ") + error);
        co_return;
    }
    appLogDebug(QStringLiteral("internalConnectionStr = ") + loggable(storedText(info)));
    if (!info->isInternal) {
        appLogWarning(QStringLiteral("The stored internal connection is not marked internal; ignored"));
        co_return;
    }
    co_await fillSecrets(info, false);
    if (!self)
        co_return;
    // Set before the version request, so the entry can be used while the answer is awaited. The
    // request's result is not looked at: the entry stays either way.
    m_internal = info;
    co_await API::getVersion(info);
    if (self)
        emit connectionsChanged();
}

QCoro::Task<void> ConnectionController::loadSelectedConnection() {
    QPointer<ConnectionController> self(this);
    if (!prefs().contains(kSelectedConnectionKey))
        co_return;
    QString error;
    // The selection is stored as a full text of its own, so this object is not the one in
    // m_connections. That is why other methods compare entries by value or by display name, not by
    // pointer.
    ConnectionInfoPtr info = ConnectionInfo::fromJsonText(prefs().getString(kSelectedConnectionKey), &error);
    if (!info) {
        appLogError(QStringLiteral("Skipped the stored selected connection: ") + error);
        co_return;
    }
    // Put aside before fillSecrets, so no credential is asked for yet. A stored external selection
    // does not wait.
    if (m_deferInternal && info->isInternal) {
        m_deferredSelection = info;
        co_return;
    }
    co_await fillSecrets(info, false);
    if (self)
        setSelectedConnection(info);
}

QCoro::Task<void> ConnectionController::selectDeferred() {
    // Emptying the member at once makes a second call do nothing.
    const ConnectionInfoPtr stored = std::exchange(m_deferredSelection, {});
    if (!stored || m_selected)
        co_return;
    QPointer<ConnectionController> self(this);
    co_await fillSecrets(stored, false);
    // Checked again because another connection may have been selected during the wait; that choice
    // wins over the stored one.
    if (self && !m_selected)
        setSelectedConnection(stored);
}

void ConnectionController::setSelectedConnection(ConnectionInfoPtr info) {
    // Raised before anything else, so work started for the previous selection finds itself
    // outdated. If A got 1 and B now gets 2, A's late test compares 1 with 2 and loads nothing.
    const quint64 generation = ++m_generation;
    // 1.
    m_selected = info;
    m_deferredSelection.reset(); // a selection made: the stored one is no longer wanted
    // Clearing the selection loads no remote list, so changed() is sent here instead of after a
    // load.
    if (!info) {
        prefs().remove(kSelectedConnectionKey);
        emit selectionChanged();
        emit changed();
        return;
    }
    // 2.
    for (const ConnectionInfoPtr& c : std::as_const(m_connections)) {
        // Compared by value, so the list's own entry for the selected server keeps its flag even
        // when `info` is a separate copy.
        if (*c != *info)
            c->isConnected = false;
    }
    // Cleared even when the internal entry is the one being selected; testSelection sets the flag
    // of `info` anew from the answer.
    if (m_internal)
        m_internal->isConnected = false;
    // 3.
    emit connectionSelected(info->isInternal);
    // Whoever shows the connection's state learns of the new selection before
    // its test can answer (the change notification waits for the remote list).
    emit selectionChanged();
    // 4. Our own rclone shares this machine and answers at once or not at
    // all: its data is asked for once the test has answered, so that the
    // answer the window waits for is not served behind the remote list, the
    // providers and the mount options. Another server's are asked for at once.
    const bool loadAfterTest = info->isInternal;
    // Not awaited. The task runs up to its first wait within this call, so m_testsRunning is
    // already raised when the setter returns, and waitForSelection can rely on it.
    testSelection(info, generation, loadAfterTest);
    // 5.
    prefs().setString(kSelectedConnectionKey, QString::fromUtf8(storedText(info)));
    // 6., 7., 8.
    if (!loadAfterTest)
        loadSelectionData();
}

// Starts three loads and waits for none. The remote list alone is tracked by flags, so
// waitForSelection does not cover the providers and the mount options.
void ConnectionController::loadSelectionData() {
    loadRemoteList();
    m_followers.reloadProviders();
    m_followers.reloadMountOptions();
}

QCoro::Task<void> ConnectionController::testSelection(ConnectionInfoPtr info, quint64 generation, bool thenLoad) {
    QPointer<ConnectionController> self(this);
    // A count and not a flag, because tests overlap: selecting A and then B quickly gives 2, and
    // the selection is still being tested when the first answer brings it to 1.
    ++m_testsRunning;
    // A version answer alone proves little: a current rclone without an account
    // answers it and refuses the rest.
    const API::GetVersionResult r = co_await API::testConnection(info);
    // Set before the controller is checked: `info` outlives it here, and other holders of the
    // entry still get the result.
    info->isConnected = r.success && r.statusCode == 200;
    if (!self)
        co_return;
    // There is no wait between this and the start of loadRemoteList below, so waitForSelection
    // does not see a moment with neither a test nor a load running.
    --m_testsRunning;
    // Whatever the test said (a later selection loads for itself).
    if (thenLoad && generation == m_generation)
        loadSelectionData();
    // Also sent for a test whose selection has since been replaced; listeners can tell by the
    // `info` they receive.
    emit connectionTested(info);
}

// One remote-list load at a time. A selection made while one runs waits for it
// and then loads again, so the list always ends as the last selected server's.
QCoro::Task<void> ConnectionController::loadRemoteList() {
    // If B is selected while A's list loads, the call for B sets the flag and returns. A's load
    // ends under an old generation, so nothing is announced, and the loop runs once more for B.
    if (m_remoteListRunning) {
        m_remoteListPending = true;
        co_return;
    }
    QPointer<ConnectionController> self(this);
    m_remoteListRunning = true;
    do {
        m_remoteListPending = false;
        // Taken anew in each round, since the selection may have changed during the previous one.
        const quint64 generation = m_generation;
        const bool ok = co_await m_followers.reloadRemoteList();
        if (!self)
            co_return;
        // The pending flag alone is not enough: an internal selection asks for its list only after
        // its test, so until then just the changed generation shows that this result is outdated.
        if (ok && generation == m_generation && !m_remoteListPending) {
            m_followers.rescheduleTasks();
            emit changed();
        } else if (!ok && generation == m_generation && m_selected) {
            appLogWarning(QStringLiteral("The remote list of %1 could not be loaded").arg(m_selected->remoteAddress));
        }
    } while (m_remoteListPending);
    m_remoteListRunning = false;
}

QCoro::Task<void> ConnectionController::reloadConnectionData() {
    // The three calls below start their work at once and the awaits only collect it, so no member
    // is needed after the first wait. This path bypasses loadRemoteList: it neither reschedules
    // tasks nor emits changed(), and waitForSelection does not see it.
    ConnectionFollowers& followers = m_followers; // outlives the controller
    // The three run together.
    QCoro::Task<void> providers = followers.reloadProviders();
    QCoro::Task<bool> remotes = followers.reloadRemoteList();
    QCoro::Task<void> mounts = followers.reloadMountOptions();
    co_await providers;
    co_await remotes;
    co_await mounts;
}

QCoro::Task<void> ConnectionController::waitForSelection() {
    QPointer<ConnectionController> self(this);
    // Looks again every 5 ms and lets the event loop run in between. `self` is tested first, as
    // the counters go with the controller. A selection made during the wait prolongs it.
    while (self && (m_testsRunning > 0 || m_remoteListRunning)) {
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
    }
}

// The reserved name is compared without regard to case or outer spaces, other names exactly:
// "Home" and "home" may exist side by side, since they give different password keys.
ConnectionController::NameProblem ConnectionController::nameProblem(const QString& name,
                                                                    ConnectionInfoPtr except) const {
    if (name.trimmed().compare(ConnectionInfo::kInternalDisplayName, Qt::CaseInsensitive) == 0)
        return NameProblem::reserved;
    for (const ConnectionInfoPtr& c : m_connections) {
        // `except` may be the list's own object or an equal copy of it; both are passed over, so
        // an entry does not collide with its own name.
        if (c == except || (except && *c == *except))
            continue;
        if (c->displayName == name)
            return NameProblem::taken;
    }
    return NameProblem::none;
}

QCoro::Task<bool> ConnectionController::addConnection(ConnectionInfoPtr info) {
    QPointer<ConnectionController> self(this);
    if (!info)
        co_return false;
    // The name is taken from the text controller first, so that the check below sees the name that
    // will be saved.
    info->displayName = info->displayNameController.text;
    if (nameProblem(info->displayName) != NameProblem::none) {
        appLogError(QStringLiteral("A connection cannot be named \"%1\"").arg(info->displayName));
        co_return false;
    }
    // An entry still marked internal would be saved without its user name, see storedText.
    info->isInternal = false;
    m_connections.append(info);
    co_await saveConnections();
    if (!self)
        co_return true;
    emit connectionsChanged();
    if (!m_selected)
        setSelectedConnection(info);
    co_return true;
}

bool ConnectionController::wasDeleted(const QString& rcloneKey) const {
    // Decided when asked: a deleted key stays in the set, but adding a connection to the same
    // rclone turns the answer back to false.
    return m_deletedKeys.contains(rcloneKey) && !rcloneKeysInUse().contains(rcloneKey);
}

// Two entries that reach the same rclone put its key in twice; callers look for a key and do not
// count them.
QList<QString> ConnectionController::rcloneKeysInUse() const {
    QList<QString> keys;
    for (const ConnectionInfoPtr& c : m_connections)
        keys << API::rcloneKeyOf(c);
    if (m_internal)
        keys << API::rcloneKeyOf(m_internal);
    return keys;
}

QCoro::Task<bool> ConnectionController::editConnection(ConnectionInfoPtr old, ConnectionInfoPtr replacement) {
    QPointer<ConnectionController> self(this);
    if (!old || !replacement)
        co_return false;
    int index = -1;
    for (int i = 0; i < m_connections.size(); ++i) {
        if (*m_connections[i] == *old) {
            index = i;
            break;
        }
    }
    if (index < 0)
        co_return false;
    replacement->displayName = replacement->displayNameController.text;
    // The entry being edited is passed as the exception, so an edit that keeps the name is
    // accepted.
    if (nameProblem(replacement->displayName, m_connections[index]) != NameProblem::none) {
        appLogError(QStringLiteral("A connection cannot be named \"%1\"").arg(replacement->displayName));
        co_return false;
    }
    replacement->isInternal = false;
    const QString oldName = old->displayName;
    const QString newName = replacement->displayName;
    // The jobs move before the list is changed. During this wait the list can change too, so the
    // index found above is not used afterwards.
    co_await m_followers.renameJobs(oldName, newName);
    if (!self)
        co_return false;
    // The list may have changed while the jobs were moved.
    index = -1;
    for (int i = 0; i < m_connections.size(); ++i) {
        if (*m_connections[i] == *old) {
            index = i;
            break;
        }
    }
    if (index < 0 || index >= m_connections.size())
        co_return false;
    // Read before the entry is replaced; afterwards the old address could no longer be taken from
    // the list.
    const QString oldKey = API::rcloneKeyOf(m_connections[index]);
    m_connections[index] = replacement;
    // This save writes a password under the new name's key; the old name's key is dealt with after
    // it.
    co_await saveConnections();
    if (!self)
        co_return true;
    // The runs left running on the old address go with it to the new one.
    runsOfConnections::carryRunsToNewAddress(oldKey, API::rcloneKeyOf(replacement), rcloneKeysInUse());
    // A password that could not be read stays where it is rather than be lost.
    if (oldName != replacement->displayName && !m_unreadPasswords.contains(oldName))
        co_await SecretStore::instance().remove(passwordKey(oldName));
    if (!self)
        co_return true;
    emit connectionsChanged();
    // Matched by name, because the selection may be a separate object. Going through the setter
    // stores the new values and tests the new address; otherwise the selection would keep the old
    // ones.
    if (m_selected && m_selected->displayName == oldName)
        setSelectedConnection(replacement);
    co_return true;
}

QCoro::Task<void> ConnectionController::removeConnection(ConnectionInfoPtr info) {
    QPointer<ConnectionController> self(this);
    if (!info)
        co_return;
    for (int i = 0; i < m_connections.size(); ++i) {
        if (*m_connections[i] == *info) {
            m_connections.removeAt(i);
            break;
        }
    }
    // Recorded before the first wait, so wasDeleted already answers correctly while jobs and runs
    // are being cleared up.
    m_deletedKeys.insert(API::rcloneKeyOf(info));
    const QString name = info->displayName;
    co_await m_followers.deleteJobs(name);
    if (!self)
        co_return;
    co_await saveConnections();
    if (!self)
        co_return;
    // Its runs still running can no longer be decided: nothing will reach their rclone.
    const QString deletedKey = API::rcloneKeyOf(info);
    // Collected after the removal, so the deleted key is among them only if another entry still
    // reaches the same rclone.
    const QList<QString> keysInUse = rcloneKeysInUse();
    co_await runsOfConnections::recordRunsOfDeletedConnection(deletedKey, keysInUse);
    if (!self) co_return;
    // The loaded list is not checked for repeated names, and an entry with this name may have been
    // added during the waits. Removing the key would then take that entry's password.
    const bool nameStillUsed = std::any_of(m_connections.begin(), m_connections.end(),
                                           [&](const ConnectionInfoPtr& c) { return c->displayName == info->displayName; });
    if (!nameStillUsed)
        co_await SecretStore::instance().remove(passwordKey(info->displayName));
    if (!self)
        co_return;
    if (m_selected && m_selected->displayName == info->displayName) {
        m_selected.reset();
        // The stored selection is a copy of its own; left in place, it would be selected again at
        // the next init.
        prefs().remove(kSelectedConnectionKey);
        emit selectionChanged();
    }
    emit connectionsChanged();
}

QCoro::Task<void> ConnectionController::saveConnections() {
    QPointer<ConnectionController> self(this);
    // A copy, because the list may change during the waits below; the loop then still walks the
    // entries that `texts` was made from.
    const QList<ConnectionInfoPtr> entries = m_connections;
    QStringList texts;
    // Comes before the passwords are read: storedText brings the text controllers' values into the
    // fields, so `c->password` below is the current one.
    for (const ConnectionInfoPtr& c : entries)
        texts << QString::fromUtf8(storedText(c));
    appLogDebug(QStringLiteral("saveConnections : connectionsStrList = [") + texts.join(QStringLiteral(", ")) +
                QLatin1Char(']'));
    for (const ConnectionInfoPtr& c : entries) {
        // Awaited in separate statements: GCC 12 mishandles co_await inside a conditional expression.
        const QString key = passwordKey(c->displayName);
        const QString password = c->password;
        SecretResult r;
        if (password.isEmpty() && m_unreadPasswords.contains(c->displayName)) {
            continue; // never read (the store did not answer): what it holds is kept
        } else if (password.isEmpty()) {
            // An emptied password removes the stored one, or the next load would bring it back.
            r = co_await SecretStore::instance().remove(key);
        } else {
            r = co_await SecretStore::instance().write(key, password);
            if (r.ok())
                m_unreadPasswords.remove(c->displayName);
        }
        // A failure is logged and the loop goes on, so one refused password holds up neither the
        // others nor the list.
        if (!r.ok())
            appLogError(QStringLiteral("Could not store the password of connection \"%1\": %2")
                            .arg(c->displayName, r.error));
    }
    if (!self)
        co_return;
    prefs().setStringList(kConnectionsKey, texts);
}

QCoro::Task<void> ConnectionController::saveInternalConnection(ConnectionInfoPtr info) {
    // There is no wait in this method, so it has finished by the time the call returns.
    m_internal = info;
    prefs().setString(kInternalConnectionKey, QString::fromUtf8(storedText(info)));
    emit connectionsChanged();
    co_return;
}

QCoro::Task<void> ConnectionController::setInternalConnection(ConnectionInfoPtr info) {
    if (!info)
        co_return;
    // Needed before the save: storedText leaves out the credential's user name only for a marked
    // entry, and loadInternalConnection ignores an unmarked one.
    info->isInternal = true;
    co_await saveInternalConnection(info);
    // An external selection with a name is the user's choice and stays; no selection, a nameless
    // one or an earlier internal one gives way to the new entry.
    const bool selectIt = !m_selected || m_selected->displayName.isEmpty() || m_selected->isInternal;
    if (selectIt)
        setSelectedConnection(info);
}

QCoro::Task<void> ConnectionController::updateInternalConnectionInfo() {
    QPointer<ConnectionController> self(this);
    if (!m_internal)
        co_return;
    // The request works on a copy, so the present entry stays unchanged until the answer is there.
    ConnectionInfoPtr fresh = ConnectionInfo::copy(*m_internal);
    // Compared now, because saveInternalConnection replaces m_internal and the old entry would be
    // gone.
    const bool wasSelected = m_selected && *m_selected == *m_internal;
    co_await API::getVersion(fresh);
    if (!self)
        co_return;
    co_await saveInternalConnection(fresh);
    if (wasSelected)
        setSelectedConnection(fresh);
}

// With nothing selected the answer is false for each system, so a false isWindows() does not mean
// that another system is known.
bool ConnectionController::osIs(const QString& os) const { return m_selected && m_selected->os() == os; }

QString ConnectionController::selectedConnectionInfo() const {
    if (!m_selected)
        return QStringLiteral("N/A");
    return m_selected->remoteAddress + QStringLiteral("_(") + m_selected->os() + QLatin1Char(')');
}
