#pragma once
// One rclone remote-control server to connect to: the embedded rclone (the
// internal connection) or a server elsewhere. Shared by identity: a version
// request writes the os and version of the very object it was given.

#include <QByteArray>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

class ConnectionInfo;
using ConnectionInfoPtr = QSharedPointer<ConnectionInfo>;

// The text behind one input field of the new/edit connection dialog.
struct TextEditingController {
    QString text;
};

// The persisted fields of a connection, with their defaults.
struct ConnectionFields {
    bool isInternal = false;
    bool disableSSLVerification = false;
    QString displayName;
    QString remoteAddress = QStringLiteral("http://127.0.0.1:5572");
    QString userName;
    QString password;
    bool useAccount = true;
    QString os;
    QString rcloneVersion;
};

class ConnectionInfo {
public:
    static inline const QString kDefaultRemoteAddress = QStringLiteral("http://127.0.0.1:5572");
    static inline const QString kInternalDisplayName = QStringLiteral("Embedded Rclone");

    using Fields = ConnectionFields;

    ConnectionInfo() : ConnectionInfo(Fields()) {}
    explicit ConnectionInfo(const Fields& f);

    static ConnectionInfoPtr create(const Fields& f = Fields());
    // The nine persisted fields of `other`; not connected; new editing controllers
    // made from the copied texts.
    static ConnectionInfoPtr copy(const ConnectionInfo& other);
    // Missing or null keys take their defaults. Whether the entry is the internal
    // one is decided by its stored flag alone, never by its name, so that an
    // external server can never be given the embedded server's credential.
    // A value of the wrong type gives null (reason in *error).
    static ConnectionInfoPtr fromJson(const QJsonObject& json, QString* error = nullptr);
    // Decodes a stored JSON object text; null when it is not one (reason in *error).
    static ConnectionInfoPtr fromJsonText(const QString& text, QString* error = nullptr);

    // Copies the four editing controllers' texts into their fields first, then
    // gives the nine persisted keys.
    QJsonObject toJson();
    // The same as JSON text with the keys in declaration order.
    QByteArray toJsonText();

    // Stores "macos" for "darwin", anything else unchanged.
    void setOs(const QString& os);
    const QString& os() const { return m_os; }
    void setOsRaw(const QString& os) { m_os = os; }

    // For logs: the persisted fields without the password.
    QString toString() const;

    // The nine persisted fields; the connected flag and the controllers take no part.
    bool operator==(const ConnectionInfo& other) const;
    bool operator!=(const ConnectionInfo& other) const { return !(*this == other); }

    bool isInternal = false;
    bool isConnected = false;
    bool disableSSLVerification = false;
    QString displayName;
    QString remoteAddress;
    QString userName;
    QString password;
    bool useAccount = true;
    QString rcloneVersion;

    TextEditingController displayNameController;
    TextEditingController remoteAddressController;
    TextEditingController userNameController;
    TextEditingController passwordController;

private:
    QString m_os;
};

size_t qHash(const ConnectionInfo& info, size_t seed = 0);
