/*
 * Describes one remote and picks its icon. The constructor stores the given values and resolves
 * the icon path once, from two tables built on first use: one by backend type, one by provider.
 * Settings and capabilities are looked up on request and report "not known" apart from a real
 * value.
 */
#include "model/remote_item.h"

namespace {

// The tables read this string when they are first built, so no RemoteItem may be made before this
// file's static objects are initialised.
const QString kIconFolder = QStringLiteral("assets/images/remote_icons/");

// Prefixes each file name with the icon folder, so "b2.svg" is stored as
// "assets/images/remote_icons/b2.svg". If a key is listed twice, the later entry wins.
QHash<QString, QString> withFolder(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QHash<QString, QString> map;
    for (const auto& [key, file] : entries)
        map.insert(QString::fromUtf8(key), kIconFolder + QString::fromUtf8(file));
    return map;
}

} // namespace

const QHash<QString, QString>& RemoteItem::typeIcons() {
    // Keys must be lower case, because getIconPath lowers the type before it looks here; a key
    // with a capital would never match. The "local" entry must stay, as it is the fallback icon
    // for everything unmatched.
    static const QHash<QString, QString> table = withFolder({
        {"alias", "Alias.svg"},
        {"azureblob", "AzureBlob.svg"},
        {"azurefiles", "AzureFile.svg"},
        {"b2", "b2.svg"},
        {"box", "Box.svg"},
        {"cache", "Cache.svg"},
        {"chunker", "chunker.svg"},
        {"combine", "Combine.svg"},
        {"compress", "Compress.svg"},
        {"crypt", "crypt.svg"},
        {"drive", "GoogleDrive.svg"},
        {"dropbox", "Dropbox.svg"},
        {"filefabric", "filefabric.svg"},
        {"fichier", "1Fichier.svg"},
        {"filescom", "filescom.svg"},
        {"ftp", "FTP.svg"},
        {"gofile", "gofile.svg"},
        {"google cloud storage", "GoogleStorage.svg"},
        {"google photos", "GooglePhotos.svg"},
        {"hasher", "Hasher.svg"},
        {"hdfs", "hdfs.svg"},
        {"hidrive", "HiDrive.svg"},
        {"http", "HTTP.svg"},
        {"iclouddrive", "icloud.svg"},
        {"imagekit", "imagekit.svg"},
        {"internetarchive", "InternetArchive.svg"},
        {"jottacloud", "Jottacloud.svg"},
        {"koofr", "Koofr.svg"},
        {"linkbox", "Linkbox.svg"},
        {"local", "local.svg"},
        {"mailru", "Mailru.svg"},
        {"mega", "MEGA.svg"},
        {"memory", "memory.svg"},
        {"netstorage", "netstorage.svg"},
        {"onedrive", "OneDrive.svg"},
        {"opendrive", "OpenDrive.svg"},
        {"oracleobjectstorage", "oracleobjectstorage.svg"},
        {"pcloud", "pCloud.svg"},
        {"pikpak", "PikPak.svg"},
        {"pixeldrain", "pixeldrain.svg"},
        {"premiumizeme", "premiumize.svg"},
        {"protondrive", "protondrive.svg"},
        {"putio", "putio.svg"},
        {"qingstor", "qingstor.svg"},
        {"quatrix", "Quatrix.svg"},
        {"s3", "S3.svg"},
        {"seafile", "Seafile.svg"},
        {"sftp", "SFTP.svg"},
        {"sharefile", "Citrix.svg"},
        {"sia", "Sia.svg"},
        {"smb", "SMB.svg"},
        {"storj", "Storj.svg"},
        {"sugarsync", "sugar.svg"},
        {"swift", "Swift.svg"},
        {"tardigrade", "S3.svg"},
        {"ulozto", "ulozto.svg"},
        {"union", "union.svg"},
        {"uptobox", "uptobox.svg"},
        {"webdav", "WebDAV.svg"},
        {"yandex", "Yandex_Disk.svg"},
        {"zoho", "Zoho.svg"},
    });
    return table;
}

const QHash<QString, QString>& RemoteItem::providerIcons() {
    // Unlike types, provider names are matched exactly: "AWS" is found, "aws" is not. S3 and Koofr
    // providers share this one table.
    static const QHash<QString, QString> table = withFolder({
        {"AWS", "AWS.svg"},
        {"Alibaba", "Alibaba.svg"},
        {"ArvanCloud", "arvancloud.svg"},
        {"Ceph", "Ceph.svg"},
        {"ChinaMobile", "ChinaMobile.svg"},
        {"Cloudflare", "cloudflare.svg"},
        {"DigitalOcean", "DigitalOcean.svg"},
        {"Digistorage", "Koofr.svg"},
        {"Dreamhost", "Dreamhost.svg"},
        {"GCS", "googleStorage.svg"},
        {"HuaweiOBS", "Huawei.svg"},
        {"IBMCOS", "ibmcos.svg"},
        {"IDrive", "idrive.svg"},
        {"IONOS", "IONOS.svg"},
        {"KOFR", "Koofr.svg"},
        {"Leviia", "Leviia.svg"},
        {"Liara", "Liara.svg"},
        {"Linode", "Linode.svg"},
        {"LyveCloud", "Seagate.svg"},
        {"Magalu", "Magalu.svg"},
        {"Minio", "MINIO.svg"},
        {"Netease", "Netease.svg"},
        {"Petabox", "Petabox.svg"},
        {"Qiniu", "Kodo.svg"},
        {"RackCorp", "RackCorp.svg"},
        {"Rclone", "Rclone.svg"},
        {"Scaleway", "Scaleway.svg"},
        {"SeaweedFS", "SeaweedFS.svg"},
        {"StackPath", "StackPath.svg"},
        {"Storj", "Storj.svg"},
        {"Synology", "Synology.svg"},
        {"TencentCOS", "Tencent.svg"},
        {"Wasabi", "Wasabi.svg"},
    });
    return table;
}

RemoteItem::RemoteItem(QString name, QString type_, bool isLocal_, std::optional<QJsonObject> options_,
                       QString path_, std::optional<QString> provider_)
    : currentRemoteName(std::move(name)),
      type(std::move(type_)),
      isLocal(isLocal_),
      path(std::move(path_)),
      provider(std::move(provider_)),
      options(std::move(options_)) {
    // Done in the body because getIconPath reads the name, type, local flag and provider, which
    // must be set by then. Changing those fields later does not update iconPath; call getIconPath
    // again and store its result.
    iconPath = getIconPath();
}

// A key stored as JSON null returns Null, not Undefined, so callers can tell an empty setting from
// a missing one.
QJsonValue RemoteItem::getOption(const QString& name) const {
    if (!options || !options->contains(name))
        return QJsonValue(QJsonValue::Undefined);
    return options->value(name);
}

std::optional<bool> RemoteItem::getFeature() const {
    if (!features)
        return std::nullopt;
    const QJsonValue v = features->value(QStringLiteral("PublicLink"));
    // A missing or non-boolean "PublicLink" counts as unknown, not as false. In that case
    // offersPublicLink decides by featuresError, while a real false hides the links even if an
    // error text is set.
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

QString RemoteItem::localIconPath() { return typeIcons().value(QStringLiteral("local")); }

QString RemoteItem::getIconPath() const {
    // An item named "/" or without a name gets the local icon whatever its type says.
    if (currentRemoteName == QLatin1String("/") || currentRemoteName.isEmpty() || isLocal)
        return localIconPath();
    const QString t = type.toLower();
    const auto& types = typeIcons();
    const auto it = types.constFind(t);
    // Types not in the table, such as "unknown", also get the local icon, so the path is not
    // empty.
    if (it == types.constEnd())
        return localIconPath();
    // Only these two types consult the provider table. An "s3" remote with provider "Minio" gets
    // MINIO.svg; with an empty or unlisted provider it falls through to S3.svg. Other types ignore
    // their provider here.
    if ((t == QLatin1String("s3") || t == QLatin1String("koofr")) && provider) {
        const auto& providers = providerIcons();
        const auto p = providers.constFind(*provider);
        if (p != providers.constEnd())
            return p.value();
    }
    return it.value();
}

QString RemoteItem::toString() const {
    return QStringLiteral("RemoteItem: ") + currentRemoteName + QStringLiteral(" (") + type + QLatin1Char(')');
}
