/*
 * Checks the record that describes one remote: which icon it gets, what makes two of them equal,
 * and how its options and features are looked up. The icon is chosen from the name, the type, the
 * local flag and the provider, with local.svg as the fallback. The icon tables are also compared
 * with the files on disk, for which the environment variable NUVORA_SOURCE_DIR must be set.
 */
#include "model/remote_item.h"

#include <QFile>
#include <QSet>
#include <QTest>

class TestRemoteItem : public QObject {
    Q_OBJECT
private slots:
    // The table column is a plain QString and cannot hold "no value", so the text "<null>" marks
    // it; iconPath() turns it into std::nullopt. An empty provider is a separate row, since it is
    // a value.
    void iconPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<QString>("provider");  // "<null>" = none given
        QTest::addColumn<QString>("file");
        QTest::newRow("s3 wasabi") << "w" << "s3" << false << "Wasabi" << "Wasabi.svg";
        // The provider must match in case: "wasabi" is not found and the s3 icon is used. The type
        // is looser: "S3" with provider "GCS" below still reaches the provider's icon.
        QTest::newRow("s3 provider lower case") << "w" << "s3" << false << "wasabi" << "S3.svg";
        QTest::newRow("s3 provider empty") << "w" << "s3" << false << "" << "S3.svg";
        QTest::newRow("s3 provider none") << "w" << "s3" << false << "<null>" << "S3.svg";
        QTest::newRow("S3 type upper case") << "w" << "S3" << false << "GCS" << "googleStorage.svg";
        QTest::newRow("koofr digistorage") << "k" << "koofr" << false << "Digistorage" << "Koofr.svg";
        // A provider has no effect on a drive remote: "Wasabi" gives a different icon only in the
        // s3 row above.
        QTest::newRow("drive ignores provider") << "d" << "drive" << false << "Wasabi" << "GoogleDrive.svg";
        QTest::newRow("unknown type") << "x" << "unknown" << false << "" << "local.svg";
        QTest::newRow("type in no table") << "x" << "frobnicate" << false << "" << "local.svg";
        QTest::newRow("tardigrade") << "t" << "tardigrade" << false << "" << "S3.svg";
        // In the next three rows the type is one that has its own icon or could have one, but the
        // local flag, the name "/" or an empty name decides first and gives local.svg.
        QTest::newRow("local drive item") << "C:/" << "drive" << true << "" << "local.svg";
        QTest::newRow("root") << "/" << "sftp" << false << "" << "local.svg";
        QTest::newRow("empty name") << "" << "sftp" << false << "" << "local.svg";
        QTest::newRow("google photos") << "g" << "google photos" << false << "" << "GooglePhotos.svg";
    }
    void iconPath() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, isLocal);
        QFETCH(QString, provider);
        QFETCH(QString, file);
        const std::optional<QString> p = provider == QLatin1String("<null>") ? std::nullopt : std::optional(provider);
        RemoteItem item(name, type, isLocal, std::nullopt, QString(), p);
        QCOMPARE(item.getIconPath(), QStringLiteral("assets/images/remote_icons/") + file);
        // The iconPath field is filled when the item is constructed and must agree with the
        // method's answer.
        QCOMPARE(item.iconPath, item.getIconPath());
    }

    void tablesHaveAllEntriesAndEveryFileExists() {
        // These exact sizes must be changed together with the tables whenever an entry is added or
        // removed.
        QCOMPARE(RemoteItem::typeIcons().size(), 61);
        QCOMPARE(RemoteItem::providerIcons().size(), 33);
        // Several entries may point to the same file, so the set makes each path be checked once.
        QSet<QString> paths;
        for (const auto& p : RemoteItem::typeIcons())
            paths.insert(p);
        for (const auto& p : RemoteItem::providerIcons())
            paths.insert(p);
        // Icon paths are relative to the source tree. Without this variable the test fails at the
        // next line instead of searching in the current directory.
        const QString root = qEnvironmentVariable("NUVORA_SOURCE_DIR");
        QVERIFY(!root.isEmpty());
        for (const QString& p : paths)
            QVERIFY2(QFile::exists(root + QLatin1Char('/') + p), qPrintable(p));
    }

    void equalityComparesNameAndType() {
        // a has options, a provider and more, while b has only a name and a type. They still count
        // as equal and must hash alike, so a set or hash keyed on remotes treats them as one. The
        // name is compared with case, as "A" below shows.
        RemoteItem a(QStringLiteral("a"), QStringLiteral("drive"), false, QJsonObject{{"x", 1}}, QStringLiteral("/p"),
                     QStringLiteral("AWS"));
        RemoteItem b(QStringLiteral("a"), QStringLiteral("drive"));
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(a != RemoteItem(QStringLiteral("a"), QStringLiteral("s3")));
        QVERIFY(a != RemoteItem(QStringLiteral("A"), QStringLiteral("drive")));
        // Swapped name and type: a combined hash of the pair must not make them equal.
        QVERIFY(RemoteItem(QStringLiteral("x"), QStringLiteral("y")) != RemoteItem(QStringLiteral("y"), QStringLiteral("x")));
    }

    void optionsAndFeatures() {
        RemoteItem bare(QStringLiteral("a"), QStringLiteral("dropbox"));
        // With no options object at all, a lookup gives an undefined value, the same as for a key
        // that is missing from an existing object.
        QVERIFY(bare.getOption(QStringLiteral("dropbox_business")).isUndefined());
        QVERIFY(!bare.getFeature().has_value());
        RemoteItem item(QStringLiteral("a"), QStringLiteral("dropbox"), false,
                        QJsonObject{{"dropbox_business", "true"}, {"remoteName", "a"}});
        QCOMPARE(item.getOption(QStringLiteral("dropbox_business")).toString(), QStringLiteral("true"));
        QVERIFY(item.getOption(QStringLiteral("other")).isUndefined());
        // An empty features object gives the same answer as none: no value, rather than false.
        // Only once PublicLink is present does getFeature() return its bool.
        item.features = QJsonObject();
        QVERIFY(!item.getFeature().has_value());
        item.features = QJsonObject{{"PublicLink", true}};
        QCOMPARE(item.getFeature(), std::optional<bool>(true));
        QCOMPARE(item.toString(), QStringLiteral("RemoteItem: a (dropbox)"));
    }
};

QTEST_GUILESS_MAIN(TestRemoteItem)
#include "tst_remote_item.moc"
