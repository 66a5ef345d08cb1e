/*
 * Creates connection records, reads them from JSON and writes them back. Input passes from
 * fromJsonText to fromJson, whose typed readers fill a Fields value that create turns into a
 * shared object. Editable texts exist twice, as a field and as a controller, and the two meet
 * again only when toJson or toJsonText copies the controllers back. A new persisted field has to
 * be added to the constructor, copy, fromJson, toJsonText, operator== and qHash alike.
 */
#include "model/connection_info.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <nlohmann/json.hpp>

namespace {
// Thrown by the readers below and caught in fromJson, so it never reaches a caller; it carries the
// key for the error text.
struct BadField {
    QString key;
};

bool readBool(const QJsonObject& o, const QString& key, bool fallback) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        throw BadField{key};
    return v.toBool();
}

// Only a missing or null key takes the fallback. A stored empty string is kept, so a remoteAddress
// of "" does not become the default address.
QString readText(const QJsonObject& o, const QString& key, const QString& fallback) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        throw BadField{key};
    return v.toString();
}

std::string utf8(const QString& s) { return s.toStdString(); }
} // namespace

// Seeds both the fields and their controllers. With empty controllers, the next toJsonText would
// overwrite the four texts with nothing. The os goes in as given, without the mapping setOs does.
ConnectionInfo::ConnectionInfo(const Fields& f)
    : isInternal(f.isInternal), disableSSLVerification(f.disableSSLVerification), displayName(f.displayName),
      remoteAddress(f.remoteAddress), userName(f.userName), password(f.password), useAccount(f.useAccount),
      rcloneVersion(f.rcloneVersion), displayNameController{f.displayName}, remoteAddressController{f.remoteAddress},
      userNameController{f.userName}, passwordController{f.password}, m_os(f.os) {}

ConnectionInfoPtr ConnectionInfo::create(const Fields& f) { return ConnectionInfoPtr::create(f); }

ConnectionInfoPtr ConnectionInfo::copy(const ConnectionInfo& o) {
    // Positional initialization: the order must follow ConnectionFields. Two neighbouring strings
    // swapped here would still compile. Text typed into the controllers but not yet written to the
    // fields is not carried over.
    return create(Fields{o.isInternal, o.disableSSLVerification, o.displayName, o.remoteAddress, o.userName,
                         o.password, o.useAccount, o.m_os, o.rcloneVersion});
}

ConnectionInfoPtr ConnectionInfo::fromJson(const QJsonObject& json, QString* error) {
    try {
        Fields f;
        f.isInternal = readBool(json, QStringLiteral("isInternal"), false);
        f.disableSSLVerification = readBool(json, QStringLiteral("disableSSLVerification"), false);
        f.displayName = readText(json, QStringLiteral("displayName"), QString());
        f.remoteAddress = readText(json, QStringLiteral("remoteAddress"), kDefaultRemoteAddress);
        f.userName = readText(json, QStringLiteral("userName"), QString());
        f.password = readText(json, QStringLiteral("password"), QString());
        f.useAccount = readBool(json, QStringLiteral("useAccount"), true);
        f.os = readText(json, QStringLiteral("os"), QString());
        f.rcloneVersion = readText(json, QStringLiteral("rcloneVersion"), QString());
        return create(f);
    } catch (const BadField& bad) {
        // error is written only on failure, so callers should test the returned pointer rather
        // than the text.
        if (error)
            *error = QStringLiteral("field \"%1\" has the wrong type").arg(bad.key);
        return {};
    }
}

ConnectionInfoPtr ConnectionInfo::fromJsonText(const QString& text, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Well-formed JSON can still be the wrong kind: [1] parses without error but is an array,
    // hence the second message.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return {};
    }
    return fromJson(doc.object(), error);
}

QJsonObject ConnectionInfo::toJson() {
    // Going through the text keeps one list of keys for both forms. QJsonObject sorts its keys, so
    // the written order survives only in toJsonText.
    return QJsonDocument::fromJson(toJsonText()).object();
}

QByteArray ConnectionInfo::toJsonText() {
    // The controllers win: a value assigned straight to one of these four fields is lost here
    // unless its controller was set too. This is also why the method is not const.
    displayName = displayNameController.text;
    remoteAddress = remoteAddressController.text;
    userName = userNameController.text;
    password = passwordController.text;
    // ordered_json keeps insertion order, so the assignments below fix the order of the keys in
    // the text.
    nlohmann::ordered_json j;
    j["isInternal"] = isInternal;
    j["disableSSLVerification"] = disableSSLVerification;
    j["displayName"] = utf8(displayName);
    j["remoteAddress"] = utf8(remoteAddress);
    j["userName"] = utf8(userName);
    j["password"] = utf8(password);
    j["useAccount"] = useAccount;
    j["os"] = utf8(m_os);
    j["rcloneVersion"] = utf8(rcloneVersion);
    return QByteArray::fromStdString(j.dump());
}

void ConnectionInfo::setOs(const QString& os) { m_os = os == QLatin1String("darwin") ? QStringLiteral("macos") : os; }

QString ConnectionInfo::toString() const {
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // One arg call with all the values substitutes in a single pass, so a display name containing
    // "%2" is printed as it is.
    return QStringLiteral("ConnectionInfo(isInternal: %1, disableSSLVerification: %2, displayName: %3, "
                          "remoteAddress: %4, userName: %5, useAccount: %6, os: %7, rcloneVersion: %8)")
        .arg(b(isInternal), b(disableSSLVerification), displayName, remoteAddress, userName, b(useAccount), m_os,
             rcloneVersion);
}

bool ConnectionInfo::operator==(const ConnectionInfo& o) const {
    // Compares the fields, so text still waiting in a controller does not make two connections
    // differ.
    return isInternal == o.isInternal && disableSSLVerification == o.disableSSLVerification &&
           displayName == o.displayName && remoteAddress == o.remoteAddress && userName == o.userName &&
           password == o.password && useAccount == o.useAccount && m_os == o.m_os && rcloneVersion == o.rcloneVersion;
}

size_t qHash(const ConnectionInfo& i, size_t seed) {
    // Uses the same nine fields as operator==, so equal connections hash alike. Changing one of
    // them, as setOs does, changes the hash of an object already used as a key.
    return qHashMulti(seed, i.isInternal, i.disableSSLVerification, i.displayName, i.remoteAddress, i.userName,
                      i.password, i.useAccount, i.os(), i.rcloneVersion);
}
