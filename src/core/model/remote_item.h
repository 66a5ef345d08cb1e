#pragma once
// One configured rclone remote (or one local drive shown like a remote): its
// name, backend type, provider, settings, capabilities and icon.

#include <QEnableSharedFromThis>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <optional>

class RemoteItem : public QEnableSharedFromThis<RemoteItem> {
public:
    RemoteItem(QString name, QString type, bool isLocal = false,
               std::optional<QJsonObject> options = std::nullopt, QString path = QString(),
               std::optional<QString> provider = std::nullopt);

    // The name as rclone lists it (no colon); for a local drive item, the drive's root.
    QString currentRemoteName;
    // Backend type such as "drive" or "s3"; "unknown" when the settings carry none.
    QString type;
    bool isLocal = false;
    QString path;
    // The remote's "provider" setting; "" when it has none; unset when the creator gave none.
    std::optional<QString> provider;
    // The settings as "config/get" answers them, plus "remoteName"; unset for items
    // not made from rclone's settings.
    std::optional<QJsonObject> options;
    // "Features" of "operations/fsinfo" as the remote list fetched them
    // (FetchRemoteList::fetchFeatures); unset until then and while they could not be read.
    std::optional<QJsonObject> features;
    // Why the last request for the capabilities failed ("" when none did).
    QString featuresError;
    // Why rclone's settings of the remote could not be read at the last load of
    // the list ("" when they were): such an item holds the settings of the load
    // before, or only its name and the type "unknown" when there was none.
    QString detailsError;
    // Tab title the explorer sets; unset until then.
    std::optional<QString> displayName;
    // Resource path of the icon, chosen when the item is made.
    QString iconPath;

    // The value of `name` in the settings; Undefined when there is none.
    QJsonValue getOption(const QString& name) const;
    // Whether the remote can make public links ("PublicLink"); unset when unknown.
    std::optional<bool> getFeature() const;
    // Whether public links are offered: when the remote can make them, and also
    // when its capabilities could not be read (rclone then answers the request
    // itself, with its reason when it cannot).
    bool offersPublicLink() const { return getFeature().value_or(!featuresError.isEmpty()); }

    // Icon path in the form "assets/images/remote_icons/<file>" (never empty).
    QString getIconPath() const;
    static QString localIconPath();

    QString toString() const;

    // The icon tables: backend type -> file, S3/Koofr provider -> file.
    static const QHash<QString, QString>& typeIcons();
    static const QHash<QString, QString>& providerIcons();

    // Same remote: equal name and type (providers, options and paths do not count).
    friend bool operator==(const RemoteItem& a, const RemoteItem& b) {
        return a.currentRemoteName == b.currentRemoteName && a.type == b.type;
    }
    friend bool operator!=(const RemoteItem& a, const RemoteItem& b) { return !(a == b); }
};

inline size_t qHash(const RemoteItem& item, size_t seed = 0) {
    return qHashMulti(seed, item.currentRemoteName, item.type);
}

using RemoteItemPtr = QSharedPointer<RemoteItem>;
