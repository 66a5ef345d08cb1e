/*
 * Checks the pure parts of mounting, with no server or database: turning a saved record into a
 * mount request, and recognising a saved record in the server's list of mounts. The request tests
 * build a record, pass it to mountRequestFor and compare the remote path and the JSON option
 * blocks. The matching tests feed a saved remote, path, point and alias target to mountMatches
 * together with one listed entry. The string helpers for joining and normalising remote paths are
 * checked at the end.
 */
#include "controller/mount_util.h"

#include <QTest>

namespace {

// An empty QString passed as path gives an optional that holds a null string, not an empty
// optional. Options that are not set here stay unset, so mountRequestFor has to supply its
// defaults.
Mount record(const QString& remote, const std::optional<QString>& path, const QString& point,
             const QString& type = QStringLiteral("mount")) {
    Mount m;
    m.setRemoteName(remote);
    m.setRemotePath(path);
    m.setMountPoint(point);
    m.setMountCmdType(type);
    return m;
}

// The dump is compact and keeps insertion order, so comparing it checks key order and value types
// too: true differs from 1, and 1048576 from "1048576".
std::string text(const nlohmann::ordered_json& j) { return j.dump(); }

} // namespace

class TestMountMatch : public QObject {
    Q_OBJECT
private slots:
    void requestDefaults() {
        const auto r = mountRequestFor(record(QStringLiteral("box"), QString(), QStringLiteral("/mnt/b")));
        QVERIFY(r);
        QCOMPARE(r->fs, QStringLiteral("box:"));
        QCOMPARE(r->mountType, QStringLiteral("mount"));
        QCOMPARE(text(r->mountOpt), std::string(R"({"VolumeName":"","NetworkMode":false,"AllowOther":false})"));
        // Durations in nanoseconds: 1 h and 1 min.
        QCOMPARE(text(r->vfsOpt), std::string(R"({"CacheMode":"off","CacheMaxSize":-1,"CacheMaxAge":3600000000000,)"
                                              R"("DirCacheTime":60000000000,"ReadOnly":false})"));
    }

    void requestFromRecord() {
        Mount m = record(QStringLiteral("box"), QStringLiteral("/docs"), QStringLiteral("X:"));
        m.setVolumeName(QStringLiteral("Docs"));
        // The record holds these switches as integers; the request must carry them as booleans, 1
        // as true and 0 as false.
        m.setNetworkMode(1);
        m.setAllowOther(0);
        m.setReadOnly(1);
        m.setVfsCacheMode(QStringLiteral("full"));
        m.setVfsCacheMaxSize(QStringLiteral("1048576"));
        // Text that does not read as a number falls back to the same one hour that a record
        // without a value gets.
        m.setVfsCacheMaxAge(QStringLiteral("not a number"));
        m.setVfsDirCacheTime(QStringLiteral("300000000000"));
        // Permissions are octal text and are sent as decimal numbers: 0755 is 7*64 + 5*8 + 5 =
        // 493. The 644 below, read despite its leading space, is 6*64 + 4*8 + 4 = 420.
        m.setVfsDirPerms(QStringLiteral("0755"));
        m.setVfsFilePerms(QStringLiteral(" 644"));
        const auto r = mountRequestFor(m);
        QVERIFY(r);
        // The folder chosen: "box:/docs" is another folder than "box:docs" for some remotes.
        QCOMPARE(r->fs, QStringLiteral("box:docs"));
        QCOMPARE(text(r->mountOpt), std::string(R"({"VolumeName":"Docs","NetworkMode":true,"AllowOther":false})"));
        QCOMPARE(text(r->vfsOpt), std::string(R"({"CacheMode":"full","CacheMaxSize":1048576,"CacheMaxAge":3600000000000,)"
                                              R"("DirCacheTime":300000000000,"ReadOnly":true,"DirPerms":493,"FilePerms":420})"));
        // Permissions that are not octal are left out, not sent as something else.
        m.setVfsDirPerms(QStringLiteral("rwx"));
        // A null text is the other way to have no permissions; both keys must be absent, as they
        // are in requestDefaults.
        m.setVfsFilePerms(QString());
        const auto bad = mountRequestFor(m);
        QVERIFY(bad && !bad->vfsOpt.contains("DirPerms") && !bad->vfsOpt.contains("FilePerms"));
    }

    // The path of a local-type remote is a folder of the disk: "/x" is the
    // absolute folder, never one below rclone's working folder.
    void localRemotePathKeepsItsRoot_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fs");
        QTest::newRow("local, absolute") << "local" << "/srv/data" << "disk:/srv/data";
        QTest::newRow("local, root") << "local" << "/" << "disk:/";
        QTest::newRow("local, as typed") << "local" << "rel/x" << "disk:rel/x";
        QTest::newRow("local, no path") << "local" << "" << "disk:";
        // For a type other than local the leading slash is dropped, so "/docs" becomes
        // "disk:docs". An empty type, as in the next row, is handled the same way.
        QTest::newRow("sftp, from the home folder") << "sftp" << "/docs" << "disk:docs";
        QTest::newRow("type unknown") << "" << "/docs" << "disk:docs";
    }
    void localRemotePathKeepsItsRoot() {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, fs);
        const auto r = mountRequestFor(record(QStringLiteral("disk"), path, QStringLiteral("/mnt/d")), type);
        QVERIFY(r);
        QCOMPARE(r->fs, fs);
    }

    // Each row blanks exactly one field, so any one of the three is enough for a refusal.
    void refused_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("type");
        QTest::newRow("no remote") << "" << "/mnt/x" << "mount";
        QTest::newRow("no mount point") << "box" << "" << "mount";
        QTest::newRow("no mount type") << "box" << "/mnt/x" << "";
    }
    void refused() {
        QFETCH(QString, remote);
        QFETCH(QString, point);
        QFETCH(QString, type);
        // The path is empty in each row, but that is not the reason for refusal: requestDefaults
        // gets a request with an empty path.
        QVERIFY(!mountRequestFor(record(remote, QString(), point, type)));
    }

    // The first four columns describe the saved mount and the next two the entry the server lists.
    // Both the remote path and the mount point have to agree for a match.
    void matches_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("alias");  // null: not an alias
        QTest::addColumn<QString>("listedFs");
        QTest::addColumn<QString>("listedPoint");
        QTest::addColumn<bool>("match");
        QTest::newRow("empty path, name colon") << "m" << "" << "/mnt/a" << QString() << "m:" << "/mnt/a" << true;
        QTest::newRow("empty path, name colon slash") << "m" << "" << "/mnt/a" << QString() << "m:/" << "/mnt/a" << true;
        // Without the brace part "m{x_ABl}:/docs" reads "m:/docs", which names the same folder as
        // the saved "m" and "/docs".
        QTest::newRow("braces removed") << "m" << "/docs" << "/mnt/a" << QString() << "m{x_ABl}:/docs" << "/mnt/a" << true;
        QTest::newRow("without slash") << "m" << "/docs" << "/mnt/a" << QString() << "m:docs" << "/mnt/a" << true;
        QTest::newRow("mount point case") << "m" << "/docs" << "/mnt/a" << QString() << "m:docs" << "/mnt/A" << false;
        QTest::newRow("other fs") << "m" << "/docs" << "/mnt/a" << QString() << "n:docs" << "/mnt/a" << false;
        // The listed path is longer than the saved "/data" but ends with it, and the mount point
        // is equal. The next row changes only the point and must not match.
        QTest::newRow("local path resolved") << "L" << "/data" << "/mnt/a" << QString() << "L:/tmp/abs/data" << "/mnt/a" << true;
        QTest::newRow("resolved, other point") << "L" << "/data" << "/mnt/a" << QString() << "L:/tmp/abs/data" << "/mnt/b" << false;
        // A mount of an alias is listed under the alias's target, not its own name, so the saved
        // path is joined to the target before comparing.
        QTest::newRow("alias to folder") << "al" << "" << "/mnt/a" << "/data" << "/data" << "/mnt/a" << true;
        QTest::newRow("alias to folder, path") << "al" << "/sub" << "/mnt/a" << "/data" << "/data/sub" << "/mnt/a" << true;
        QTest::newRow("alias to remote") << "al" << "x" << "/mnt/a" << "mem:bkt" << "mem:bkt/x" << "/mnt/a" << true;
        // The target ends with a slash and the path starts with one; the joined result
        // "loc:/tmp/d/x" has just one between them.
        QTest::newRow("alias to remote root") << "al" << "/x" << "/mnt/a" << "loc:/tmp/d/" << "loc:/tmp/d/x" << "/mnt/a" << true;
        QTest::newRow("alias other target") << "al" << "/sub" << "/mnt/a" << "/data" << "/other/sub" << "/mnt/a" << false;
        QTest::newRow("alias other point") << "al" << "" << "/mnt/a" << "/data" << "/data" << "/mnt/b" << false;
    }
    void matches() {
        QFETCH(QString, remote);
        QFETCH(QString, path);
        QFETCH(QString, point);
        QFETCH(QString, alias);
        QFETCH(QString, listedFs);
        QFETCH(QString, listedPoint);
        QFETCH(bool, match);
        // A null alias column becomes an empty optional, meaning no alias. The test is isNull, so
        // an empty but non-null string would still count as an alias target.
        const MountMatch m{remote, path, point, alias.isNull() ? std::nullopt : std::optional<QString>(alias)};
        QCOMPARE(mountMatches(m, MountPoint{listedFs, listedPoint}), match);
    }

    void helpers() {
        QCOMPARE(stripBraceRuns(QStringLiteral("a{x}b{y}:c")), QStringLiteral("ab:c"));
        // Directly after a remote's colon no slash is put in, and the path's own leading slash is
        // dropped. An empty path, in the next line, leaves the base unchanged.
        QCOMPARE(joinFsPath(QStringLiteral("mem:"), QStringLiteral("/x")), QStringLiteral("mem:x"));
        QCOMPARE(joinFsPath(QStringLiteral("/d"), QString()), QStringLiteral("/d"));
        // Both the slash after the colon and the trailing one go, so different spellings of one
        // folder compare equal. A lone "/" below is kept, since stripping it would leave nothing.
        QCOMPARE(normalizeFs(QStringLiteral("m:/a/b/")), QStringLiteral("m:a/b"));
        QCOMPARE(normalizeFs(QStringLiteral("/")), QStringLiteral("/"));
    }
};

QTEST_GUILESS_MAIN(TestMountMatch)
#include "tst_mount_match.moc"
