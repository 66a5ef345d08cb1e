#pragma once
// Settings of the embedded rclone.

#include <QCoroTask>
#include <QString>

// The embedded server's remote-control credential (used as both user name and
// password). A setting in the secret store; "qorte" when the entry is absent or empty.
inline const QString kEmbeddedCredentialKey = QStringLiteral("vemto.rcloneRcCredential");
inline const QString kDefaultEmbeddedCredential = QStringLiteral("qorte");
QCoro::Task<QString> embeddedServerCredential();
