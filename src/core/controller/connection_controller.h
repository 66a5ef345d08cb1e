#pragma once
// The rclone servers the program knows: the external connections the user
// entered, the internal connection (the embedded rclone) and the selected one,
// kept in the preference store ("connections", "internalConnection",
// "selectedConnection") with their passwords in the secret store.
// changed() is the change notification views watch.

#include "controller/connection_followers.h"
#include "model/connection_info.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class Preferences;

class ConnectionController : public QObject {
    Q_OBJECT
public:
    static inline const QString kConnectionsKey = QStringLiteral("connections");
    static inline const QString kInternalConnectionKey = QStringLiteral("internalConnection");
    static inline const QString kSelectedConnectionKey = QStringLiteral("selectedConnection");
    static inline const QString kPasswordKeyPrefix = QStringLiteral("vemto.connectionPassword.");

    // `followers`: what a selection, a rename or a removal sets in motion
    // elsewhere; it outlives the controller.
    explicit ConnectionController(ConnectionFollowers& followers, QObject* parent = nullptr);

    // The process's controller (made on first use, followed by the program's
    // services: ServiceConnectionFollowers); tests may install their own.
    static ConnectionController& instance();
    static void setInstance(ConnectionController* controller);

    // Loads the stored connections: the external list, the internal entry (tested
    // with a version request) and the selection (selected through the setter).
    // A stored entry that cannot be read is skipped and logged. Without `prefs`
    // the store given to an earlier init is read again (the process's at first).
    QCoro::Task<void> init(Preferences* prefs = nullptr);

    // At start-up the embedded rclone is started after the connections are
    // loaded: a stored selection of the internal connection then waits for it
    // (it names the last run's server), so nothing is asked of a server that
    // does not exist yet. setInternalConnection selects the new one;
    // selectDeferred selects the stored one when no server could be started.
    void setDeferInternalSelection(bool defer) { m_deferInternal = defer; }
    QCoro::Task<void> selectDeferred();

    ConnectionInfoPtr selectedConnection() const { return m_selected; }
    // Selects `info`: resets the connected flags, records the usage event, tests
    // the server, stores the choice and reloads the remote list (then reschedules
    // and notifies), providers and mount options. Returns without waiting.
    void setSelectedConnection(ConnectionInfoPtr info);
    // Sets the selection without any of the setter's effects (tests of other parts).
    void replaceSelectionForTests(ConnectionInfoPtr info) { m_selected = std::move(info); }

    const QList<ConnectionInfoPtr>& connections() const { return m_connections; }
    ConnectionInfoPtr internalConnection() const { return m_internal; }
    // Which rclone each connection there is now reaches (API::rcloneKeyOf).
    QList<QString> rcloneKeysInUse() const;

    // Whether an external connection may be saved under `name`: the embedded
    // rclone's name is reserved, and each name keeps its own password entry, so
    // it must not be taken by another entry. `except` is the entry being edited.
    enum class NameProblem { none, reserved, taken };
    NameProblem nameProblem(const QString& name, ConnectionInfoPtr except = {}) const;

    // Appends and saves; selects it when nothing is selected. False (nothing
    // changed) when the name is refused, see nameProblem.
    QCoro::Task<bool> addConnection(ConnectionInfoPtr info);
    // Replaces the first entry equal to `old`, moving its jobs to the new name.
    // False when there is no such entry or the new name is refused.
    QCoro::Task<bool> editConnection(ConnectionInfoPtr old, ConnectionInfoPtr replacement);
    // Removes the first entry equal to `info` and the jobs tied to its name.
    QCoro::Task<void> removeConnection(ConnectionInfoPtr info);
    // Whether a connection to that rclone (API::rcloneKeyOf) was deleted
    // while this window ran, and none reaches it since.
    bool wasDeleted(const QString& rcloneKey) const;
    // Writes the list (without passwords) and the passwords into the secret store.
    QCoro::Task<void> saveConnections();
    // Makes `info` the internal entry, stores it, and selects it unless an
    // external connection is selected.
    QCoro::Task<void> setInternalConnection(ConnectionInfoPtr info);
    // Tests a copy of the internal entry, stores it and reselects it when it was selected.
    QCoro::Task<void> updateInternalConnectionInfo();

    bool isWindows() const { return osIs(QStringLiteral("windows")); }
    bool isMacOS() const { return osIs(QStringLiteral("macos")); }
    bool isLinux() const { return osIs(QStringLiteral("linux")); }
    bool isAndroid() const { return osIs(QStringLiteral("android")); }
    bool isIOS() const { return osIs(QStringLiteral("ios")); }
    // "<address>_(<os>)", or "N/A" when nothing is selected.
    QString selectedConnectionInfo() const;

    // The remote list, the providers and the mount options of the selected
    // connection, loaded together (the main page's start); completes when all
    // three have.
    QCoro::Task<void> reloadConnectionData();

    // True while a selection's version test runs.
    bool isTestingSelection() const { return m_testsRunning > 0; }

    // Completes when the work started by the last selection (its version test
    // and its remote-list load) has finished.
    QCoro::Task<void> waitForSelection();

signals:
    void changed();
    // A connection was selected (not emitted when the selection is cleared);
    // `isInternal`: it is the embedded rclone. Whoever records what the user
    // does listens here ("connection_selected").
    void connectionSelected(bool isInternal);
    // The selection was replaced (at once, before its version test and remote
    // list); changed() follows only once the new server's remote list loaded.
    void selectionChanged();
    // The external list or the internal entry changed (add, edit, remove, register).
    void connectionsChanged();
    // A selection's version test has finished (connected flag set).
    void connectionTested(ConnectionInfoPtr info);

private:
    bool osIs(const QString& os) const;
    Preferences& prefs() const;
    QCoro::Task<void> fillSecrets(ConnectionInfoPtr info, bool fromExternalList);
    QByteArray storedText(ConnectionInfoPtr info) const;
    QCoro::Task<void> loadExternalConnections();
    QCoro::Task<void> loadInternalConnection();
    QCoro::Task<void> loadSelectedConnection();
    QCoro::Task<void> saveInternalConnection(ConnectionInfoPtr info);
    // Tests the selection; then, when `thenLoad` and nothing else was selected
    // meanwhile, loads its data (loadSelectionData).
    QCoro::Task<void> testSelection(ConnectionInfoPtr info, quint64 generation, bool thenLoad);
    // The selection's remote list, providers and mount options.
    void loadSelectionData();
    QCoro::Task<void> loadRemoteList();

    ConnectionFollowers& m_followers;
    Preferences* m_prefs = nullptr;
    QList<ConnectionInfoPtr> m_connections;
    QSet<QString> m_deletedKeys;  // rclones whose connection was deleted (wasDeleted)
    ConnectionInfoPtr m_selected;
    ConnectionInfoPtr m_internal;

    QSet<QString> m_unreadPasswords;   // display names whose stored password could not be read
    bool m_deferInternal = false;
    ConnectionInfoPtr m_deferredSelection; // the stored internal selection, while it waits
    quint64 m_generation = 0;          // counts selections
    int m_testsRunning = 0;
    bool m_remoteListRunning = false;
    bool m_remoteListPending = false;  // a selection arrived while a load ran
};
