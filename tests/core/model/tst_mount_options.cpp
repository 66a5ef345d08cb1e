/*
 * Checks how the answer about mount options becomes a MountOptions object and which answers are
 * refused. The tests start from one valid sample, answer(), change a single part of it and pass it
 * to fromJson, which gives an empty result and an error text when a required part is missing or of
 * the wrong kind. Numbers are held twice, as a value and as an editable text, and copy() rebuilds
 * the texts from the values. The last real-data test needs an rclone server that can be started.
 */
#include "model/mount_options.h"
#include "model/mount_point.h"
#include "support/rclone_server.h"

#include <QJsonArray>
#include <QTest>

namespace {

QJsonObject answer() {
    // A fresh object at each call, so a test may alter its answer freely. It has the shape of two
    // server answers merged into one; the "main" block is not needed and must not disturb the
    // reading.
    return QJsonObject{
        {"mount", QJsonObject{{"AllowOther", false}, {"VolumeName", "vol"}, {"NetworkMode", true}}},
        {"vfs", QJsonObject{{"ReadOnly", false}, {"DirCacheTime", 300000000000.0}, {"CacheMode", 0},
                            {"CacheMaxAge", 3600000000000.0}, {"CacheMaxSize", -1}, {"DirPerms", 511}, {"FilePerms", 438}}},
        {"mountTypes", QJsonArray{"mount", "mount2"}},
        {"main", QJsonObject{{"LogLevel", 6}}}};
}

} // namespace

class TestMountOptions : public QObject {
    Q_OBJECT
private slots:
    void readsAnswer() {
        auto o = MountOptions::fromJson(answer());
        QVERIFY(o);
        QCOMPARE(o->mount.volumeName, QStringLiteral("vol"));
        QCOMPARE(o->mount.volumeNameText, QStringLiteral("vol"));
        QVERIFY(o->mount.networkMode);
        QCOMPARE(o->vfs.dirCacheTime, Q_INT64_C(300000000000));
        QCOMPARE(o->vfs.cacheMaxAge, Q_INT64_C(3600000000000));
        // The text comes from the 64-bit integer. Formatting the JSON double directly could give
        // an exponent form such as 3.6e+12.
        QCOMPARE(o->vfs.cacheMaxAgeText, QStringLiteral("3600000000000"));
        QCOMPARE(o->vfs.cacheMaxSize, Q_INT64_C(-1));
        // Permissions are shown in decimal digits, not in octal.
        QCOMPARE(o->vfs.dirPermsText, QStringLiteral("511"));
        // The number 0 is an index into the mode names listed below, which start with "off".
        QCOMPARE(o->vfs.cacheMode, QStringLiteral("off"));
        QCOMPARE(o->mountTypes, (QStringList{"mount", "mount2"}));
        QCOMPARE(o->cacheModes, (QStringList{"off", "minimal", "writes", "full"}));
        // The selections stay empty after reading; the answer's own cache mode is not copied into
        // them.
        QVERIFY(o->selectedMountType.isEmpty() && o->selectedCacheMode.isEmpty());
    }

    void cacheMode_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("mode");
        QTest::newRow("3") << QJsonValue(3) << "full";
        QTest::newRow("1") << QJsonValue(1) << "minimal";
        // Only 0 to 3 name a mode. Other numbers, and values that are neither number nor text,
        // fall back to "writes" instead of failing the whole answer.
        QTest::newRow("7") << QJsonValue(7) << "writes";
        QTest::newRow("-1") << QJsonValue(-1) << "writes";
        QTest::newRow("text full") << QJsonValue("full") << "full";
        // Text is taken as it stands, even when it is not one of the four names.
        QTest::newRow("other text") << QJsonValue("odd") << "odd";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "writes";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "writes";
        QTest::newRow("bool") << QJsonValue(true) << "writes";
    }
    void cacheMode() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, mode);
        QJsonObject a = answer();
        QJsonObject vfs = a.value("vfs").toObject();
        // Undefined stands for a key that is absent, which is a different input from a key holding
        // null.
        if (value.isUndefined())
            vfs.remove("CacheMode");
        else
            vfs.insert("CacheMode", value);
        // toObject() returns a copy, so the changed block has to be put back into the answer.
        a.insert("vfs", vfs);
        auto o = MountOptions::fromJson(a);
        QVERIFY(o);
        QCOMPARE(o->vfs.cacheMode, mode);
    }

    void missingNetworkModeIsFalse() {
        QJsonObject a = answer();
        // Replaces the whole block, so NetworkMode is gone and not merely false.
        a.insert("mount", QJsonObject{{"AllowOther", true}, {"VolumeName", ""}});
        auto o = MountOptions::fromJson(a);
        QVERIFY(o);
        QVERIFY(!o->mount.networkMode);
        QVERIFY(o->mount.allowOther);
    }

    void rejects_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // An empty key aims the row at the whole block, and a default QJsonValue, which is null,
        // means that the block is removed. With a key given, the value is put under that key
        // inside the block.
        QTest::newRow("no mount block") << "mount" << "" << QJsonValue();
        QTest::newRow("no vfs block") << "vfs" << "" << QJsonValue();
        QTest::newRow("types not list") << "mountTypes" << "" << QJsonValue("mount");
        QTest::newRow("allow other text") << "mount" << "AllowOther" << QJsonValue("yes");
        QTest::newRow("volume number") << "mount" << "VolumeName" << QJsonValue(1);
        // Unlike the cache mode, the times have no fallback: digits given as text and a fraction
        // such as 1.5 both make the read fail.
        QTest::newRow("dir cache time text") << "vfs" << "DirCacheTime" << QJsonValue("300");
        QTest::newRow("max age fraction") << "vfs" << "CacheMaxAge" << QJsonValue(1.5);
    }
    void rejects() {
        QFETCH(QString, block);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject a = answer();
        if (key.isEmpty()) {
            if (value.isNull())
                a.remove(block);
            else
                a.insert(block, value);
        } else {
            QJsonObject b = a.value(block).toObject();
            b.insert(key, value);
            a.insert(block, b);
        }
        QString error;
        QVERIFY(!MountOptions::fromJson(a, &error));
        QVERIFY(!error.isEmpty());
    }

    void copyIsIndependent() {
        auto o = MountOptions::fromJson(answer());
        o->selectedMountType = QStringLiteral("mount");
        o->selectedCacheMode = QStringLiteral("full");
        // Only the text changes here; the number behind it is still 3600000000000. The copy makes
        // its text from that number, so what was typed into the original does not reach it.
        o->vfs.cacheMaxAgeText = QStringLiteral("typed");
        o->mount.volumeNameText = QStringLiteral("typed");
        // The copy also starts without the selections made in the original.
        MountOptions c = MountOptions::copy(*o);
        QVERIFY(c.selectedMountType.isEmpty() && c.selectedCacheMode.isEmpty());
        QCOMPARE(c.vfs.cacheMaxAgeText, QStringLiteral("3600000000000"));
        QCOMPARE(c.mount.volumeNameText, QStringLiteral("vol"));
        // A change to the copy must not show in the original, so the two share no option data.
        c.vfs.dirPermsText = QStringLiteral("1");
        QCOMPARE(o->vfs.dirPermsText, QStringLiteral("511"));
        QCOMPARE(c.mountTypes, o->mountTypes);
    }

    void mountPoint() {
        // The unlisted key "MountedOn" is passed over, while an "Fs" that is not text makes the
        // read fail.
        auto p = MountPoint::fromJson(QJsonObject{{"Fs", "m:b"}, {"MountPoint", "/mnt/x"}, {"MountedOn", "t"}});
        QVERIFY(p);
        QCOMPARE(p->fs, QStringLiteral("m:b"));
        QVERIFY(!MountPoint::fromJson(QJsonObject{{"Fs", 1}, {"MountPoint", "/mnt/x"}}));
    }

    // The real server's answer merged with its mount types reads.
    void readsRealAnswer() {
        RcloneServer server;
        // A server that does not start fails the test with the server's own error; the test is not
        // skipped.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // Laying the mount types over the options gives the single object that fromJson expects,
        // the same shape as answer().
        QJsonObject merged = server.call(QStringLiteral("options/get")).body;
        const auto types = server.call(QStringLiteral("mount/types")).body;
        for (auto it = types.begin(); it != types.end(); ++it)
            merged.insert(it.key(), it.value());
        QString error;
        auto o = MountOptions::fromJson(merged, &error);
        QVERIFY2(o, qPrintable(error));
        QCOMPARE(o->vfs.cacheMode, QStringLiteral("off"));
        QCOMPARE(o->vfs.cacheMaxAge, Q_INT64_C(3600000000000));
        QVERIFY(o->mountTypes.contains(QStringLiteral("mount")));
    }
};

QTEST_GUILESS_MAIN(TestMountOptions)
#include "tst_mount_options.moc"
