#pragma once
// The embedded rclone's remote-control credential: one text used as both user
// name and password. It grants every file of the user and "core/command", so
// there is no built-in value: when the secret-store entry
// "vemto.rcloneRcCredential" is absent or empty, a random 128-bit value is made
// and stored there; where the secret store cannot be used, a random value
// serves this run only. A stored value is used as it is. Client windows get
// the run's value in their environment (NUVORA_RC_CREDENTIAL), never on a
// command line. Every value handed out is registered with the remote-control
// client's guard, so it only reaches a server proven to be our own rclone.

#include <QCoroTask>
#include <QString>

inline const QString kEmbeddedCredentialKey = QStringLiteral("vemto.rcloneRcCredential");
inline const QString kEmbeddedCredentialEnvironment = QStringLiteral("NUVORA_RC_CREDENTIAL");

// The credential of this run (decided once, then the same for the whole run).
QCoro::Task<QString> embeddedServerCredential();
// The credential already decided, for a client window's environment; empty before.
QString embeddedServerCredentialForChildren();
// True when the secret store could not keep it: it lasts this run only.
bool embeddedServerCredentialIsForThisRunOnly();
// A fresh random credential: 128 bits from the system's generator as 32 hex digits.
QString makeRandomCredential();
// Forgets the decided value (tests).
void forgetEmbeddedServerCredential();
