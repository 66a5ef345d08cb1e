/*
 * Parses the mount and VFS defaults of a server and makes copies for editing.
 * MountOptions::fromJson checks the outer shape, then hands each block to its own parser, and any
 * failure ends the whole parse with one message. Each option block keeps its values beside texts
 * derived from them. The copy functions rebuild those texts from the values, so edits made only in
 * a text are not carried over.
 */
#include "model/mount_options.h"

#include <QJsonArray>
#include <cmath>

namespace {

// Returns false so that a reader can report and leave in one statement. A caller that passes no
// error string just gets the failure.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// Strict: a missing key or a null is not a boolean and fails as well. On failure *out keeps its
// earlier value.
bool readBool(const QJsonObject& json, const char* key, bool* out, QString* error) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isBool())
        return fail(error, QStringLiteral("\"%1\" must be a boolean").arg(QLatin1String(key)));
    *out = v.toBool();
    return true;
}

// An integer in JSON: a number without a fractional part.
bool readInt(const QJsonObject& json, const char* key, qint64* out, QString* error) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isDouble())
        return fail(error, QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
    const double d = v.toDouble();
    // The double serves to detect a fraction: 5.0 passes and 5.5 fails. The result itself is read
    // as an integer, which keeps values above 2^53 exact where the parser stored them so.
    if (std::trunc(d) != d)
        return fail(error, QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
    *out = v.toInteger(qint64(d));
    return true;
}

} // namespace

std::optional<MountOption> MountOption::fromJson(const QJsonObject& json, QString* error) {
    MountOption o;
    if (!readBool(json, "AllowOther", &o.allowOther, error))
        return std::nullopt;
    const QJsonValue volume = json.value(QStringLiteral("VolumeName"));
    if (!volume.isString()) {
        fail(error, QStringLiteral("\"VolumeName\" must be text"));
        return std::nullopt;
    }
    o.volumeName = volume.toString();
    const QJsonValue network = json.value(QStringLiteral("NetworkMode"));
    // The one key of this block that may be missing or null; networkMode then keeps its default,
    // false. Any other non-boolean is still an error.
    if (!network.isNull() && !network.isUndefined()) {
        if (!network.isBool()) {
            fail(error, QStringLiteral("\"NetworkMode\" must be a boolean"));
            return std::nullopt;
        }
        o.networkMode = network.toBool();
    }
    o.volumeNameText = o.volumeName;
    return o;
}

// The text is taken from volumeName, not from the source's volumeNameText, so the copy starts
// unedited.
MountOption MountOption::copy(const MountOption& source) {
    MountOption o;
    o.allowOther = source.allowOther;
    o.volumeName = source.volumeName;
    o.networkMode = source.networkMode;
    o.volumeNameText = o.volumeName;
    return o;
}

// Cannot fail: 0 gives "off" and 3 gives "full", while 7, 2.5 or a missing key gives "writes". A
// text passes through unchecked, so the result may be a name outside the four known ones.
QString VFSOption::cacheModeName(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::trunc(d) == d) {
            static const char* names[] = {"off", "minimal", "writes", "full"};
            // The range test guards the index into the four names and must change along with them.
            if (d >= 0 && d <= 3)
                return QString::fromLatin1(names[int(d)]);
        }
    }
    return QStringLiteral("writes");
}

std::optional<VFSOption> VFSOption::fromJson(const QJsonObject& json, QString* error) {
    VFSOption o;
    // readInt writes 64-bit values while the permission fields are int, hence the detour through
    // locals.
    qint64 dirPerms = 0, filePerms = 0;
    // The chain stops at the first failure, so the message names the first bad key in this order.
    if (!readBool(json, "ReadOnly", &o.readOnly, error) || !readInt(json, "DirCacheTime", &o.dirCacheTime, error) ||
        !readInt(json, "CacheMaxAge", &o.cacheMaxAge, error) || !readInt(json, "CacheMaxSize", &o.cacheMaxSize, error) ||
        !readInt(json, "DirPerms", &dirPerms, error) || !readInt(json, "FilePerms", &filePerms, error))
        return std::nullopt;
    o.dirPerms = int(dirPerms);
    o.filePerms = int(filePerms);
    // Needs no error check, since every input maps to some name.
    o.cacheMode = cacheModeName(json.value(QStringLiteral("CacheMode")));
    return copy(o);  // fills the texts from the values
}

VFSOption VFSOption::copy(const VFSOption& source) {
    VFSOption o;
    o.readOnly = source.readOnly;
    o.dirCacheTime = source.dirCacheTime;
    o.cacheMode = source.cacheMode;
    o.cacheMaxAge = source.cacheMaxAge;
    o.cacheMaxSize = source.cacheMaxSize;
    o.dirPerms = source.dirPerms;
    o.filePerms = source.filePerms;
    // Texts are plain decimal in the unit of the value, without conversion. Permissions are
    // decimal too: 511, which is octal 777, shows as "511".
    o.cacheMaxAgeText = QString::number(o.cacheMaxAge);
    o.cacheMaxSizeText = QString::number(o.cacheMaxSize);
    o.dirCacheTimeText = QString::number(o.dirCacheTime);
    o.dirPermsText = QString::number(o.dirPerms);
    o.filePermsText = QString::number(o.filePerms);
    return o;
}

// The same names in the same order as the table in cacheModeName; keep the two in step.
QStringList MountOptions::defaultCacheModes() {
    return {QStringLiteral("off"), QStringLiteral("minimal"), QStringLiteral("writes"), QStringLiteral("full")};
}

// All three parts are checked for their JSON type before any block is parsed, so a wrong
// "mountTypes" is reported ahead of a bad key inside "mount".
std::optional<MountOptions> MountOptions::fromJson(const QJsonObject& json, QString* error) {
    const QJsonValue mount = json.value(QStringLiteral("mount"));
    const QJsonValue vfs = json.value(QStringLiteral("vfs"));
    const QJsonValue types = json.value(QStringLiteral("mountTypes"));
    if (!mount.isObject()) {
        fail(error, QStringLiteral("\"mount\" must be an object"));
        return std::nullopt;
    }
    if (!vfs.isObject()) {
        fail(error, QStringLiteral("\"vfs\" must be an object"));
        return std::nullopt;
    }
    if (!types.isArray()) {
        fail(error, QStringLiteral("\"mountTypes\" must be a list"));
        return std::nullopt;
    }
    // Collects the message of a block parser so that the block's name can be put in front, as in:
    // mount: "AllowOther" must be a boolean.
    QString blockError;
    auto m = MountOption::fromJson(mount.toObject(), &blockError);
    if (!m) {
        fail(error, QStringLiteral("mount: ") + blockError);
        return std::nullopt;
    }
    auto v = VFSOption::fromJson(vfs.toObject(), &blockError);
    if (!v) {
        fail(error, QStringLiteral("vfs: ") + blockError);
        return std::nullopt;
    }
    // Both selections stay empty here, and cacheModes holds the default list; neither comes from
    // the JSON.
    MountOptions options;
    options.mount = *m;
    options.vfs = *v;
    // A single entry that is not text rejects the whole answer. An empty list is accepted, and
    // order and duplicates are kept.
    for (const QJsonValue& t : types.toArray()) {
        if (!t.isString()) {
            fail(error, QStringLiteral("\"mountTypes\" must hold texts"));
            return std::nullopt;
        }
        options.mountTypes.append(t.toString());
    }
    return options;
}

// The two selections are left out on purpose of the copy's contract, and cacheModes is filled from
// the defaults, so a changed list in the source is not taken over.
MountOptions MountOptions::copy(const MountOptions& source) {
    MountOptions o;
    o.mount = MountOption::copy(source.mount);
    o.vfs = VFSOption::copy(source.vfs);
    o.mountTypes = source.mountTypes;
    return o;
}
