// Example values belong to their provider: the filter over the real rclone
// 1.60 "config/providers" answer (34 S3 examples there carry a "Provider").
#include "model/provider_item.h"
#include "support/rclone_server.h"

#include <QJsonArray>
#include <QTest>

// Tests which example values of an S3 option are offered for a chosen provider. initTestCase asks
// a real rclone server once and keeps the parsed S3 entry in m_s3; the data-driven test then only
// reads from it, and the strict reading test works on small objects of its own.
class TestProviderExamples : public QObject {
    Q_OBJECT
    std::optional<ProviderItem> m_s3;

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so they may use
    // m_s3 without checking it.
    void initTestCase() {
        // The server lives only as long as this function. The tests need just the parsed data, so
        // it can go.
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        const RcloneServer::Reply r = server.call(QStringLiteral("config/providers"));
        QCOMPARE(r.status, 200);
        for (const QJsonValue& v : r.body.value(QStringLiteral("providers")).toArray())
            if (v.toObject().value(QStringLiteral("Name")).toString() == QLatin1String("s3"))
                m_s3 = ProviderItem::fromJson(v.toObject());
        QVERIFY(m_s3);
        // Counts the examples that carry a provider text which is present and not empty; each such
        // example adds 1. The fixed number ties the expected lists below to this set of data, so
        // an rclone with other examples fails here first, before the rows give harder to read
        // differences.
        int tagged = 0;
        // An option may have no example list at all, and value_or turns that into an empty one.
        for (const Option& o : m_s3->options)
            for (const Example& e : o.examples.value_or(QList<Example>()))
                tagged += e.provider && !e.provider->isEmpty();
        QCOMPARE(tagged, 34);
    }

    void examplesFollowTheProvider_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("values");
        const QStringList wasabi{"s3.wasabisys.com",           "s3.us-east-2.wasabisys.com",
                                 "s3.us-central-1.wasabisys.com", "s3.us-west-1.wasabisys.com",
                                 "s3.ca-central-1.wasabisys.com", "s3.eu-central-1.wasabisys.com",
                                 "s3.eu-central-2.wasabisys.com", "s3.eu-west-1.wasabisys.com",
                                 "s3.eu-west-2.wasabisys.com",    "s3.ap-northeast-1.wasabisys.com",
                                 "s3.ap-northeast-2.wasabisys.com", "s3.ap-southeast-1.wasabisys.com",
                                 "s3.ap-southeast-2.wasabisys.com"};
        const QStringList aclAll{"private", "public-read", "public-read-write", "authenticated-read",
                                 "bucket-owner-read", "bucket-owner-full-control"};
        QTest::newRow("endpoint, Wasabi") << "endpoint" << "Wasabi" << wasabi;
        // Every endpoint example is tagged for some provider, so one that none of the tags fits is
        // left with an empty list, not with the full one.
        QTest::newRow("endpoint, Minio: none of the tagged ones") << "endpoint" << "Minio" << QStringList();
        QTest::newRow("endpoint, no provider chosen") << "endpoint" << "" << QStringList();
        // A tag can also say which providers an example is not for. AWS and Minio are not excluded
        // by these, so both get the same six values.
        QTest::newRow("acl, AWS (negated lists)") << "acl" << "AWS" << aclAll;
        QTest::newRow("acl, Minio") << "acl" << "Minio" << aclAll;
        // IBMCOS gets four of the six values; the two bucket-owner ones are filtered out.
        QTest::newRow("acl, IBMCOS") << "acl" << "IBMCOS"
                                     << QStringList{"private", "public-read", "public-read-write", "authenticated-read"};
        // Here "default" stands in the place of "private", and the other five values remain.
        QTest::newRow("acl, TencentCOS") << "acl" << "TencentCOS"
                                         << QStringList{"default", "public-read", "public-read-write",
                                                        "authenticated-read", "bucket-owner-read",
                                                        "bucket-owner-full-control"};
        // The empty text is a value of its own and must be kept by the filter. The two rows differ
        // only in "aws:kms", which ChinaMobile does not get.
        QTest::newRow("server_side_encryption, AWS") << "server_side_encryption" << "AWS"
                                                     << QStringList{"", "AES256", "aws:kms"};
        QTest::newRow("server_side_encryption, ChinaMobile") << "server_side_encryption" << "ChinaMobile"
                                                             << QStringList{"", "AES256"};
    }
    void examplesFollowTheProvider() {
        QFETCH(QString, option);
        QFETCH(QString, provider);
        QFETCH(QStringList, values);
        // Options of one name may come once per provider group: take the one that applies.
        const Option* chosen = nullptr;
        // With no provider chosen, "Other" is used to find the option that applies, but the filter
        // below still gets the empty text. The loop does not stop at a hit, so the last fitting
        // option would win if there were several. The pointer leads into the list of m_s3, which
        // no test changes.
        for (const Option& o : m_s3->options)
            if (o.name == option && shouldShowOption(o.provider, provider.isEmpty() ? QStringLiteral("Other") : provider))
                chosen = &o;
        QVERIFY(chosen);
        QStringList got;
        for (const Example& e : examplesForProvider(*chosen, provider))
            got << e.value;
        // Compares the order as well as the values, so the filter must keep the examples in the
        // order the server gave them.
        QCOMPARE(got, values);
    }

    void theProviderFieldIsReadStrictly() {
        QString error;
        // A provider that is not text makes the whole example fail, and the error names the key.
        // Ignoring it would turn a tagged example into one offered to everyone.
        QVERIFY(!Example::fromJson(QJsonObject{{"Value", "a"}, {"Help", "b"}, {"Provider", 3}}, &error));
        QVERIFY(error.contains(QStringLiteral("Provider")));
        // Without the key the example is valid and its provider is an empty optional, which is not
        // the same as an error.
        const auto plain = Example::fromJson(QJsonObject{{"Value", "a"}, {"Help", "b"}});
        QVERIFY(plain && !plain->provider);
        const auto tagged = Example::fromJson(QJsonObject{{"Value", "a"}, {"Help", "b"}, {"Provider", "AWS"}});
        QVERIFY(tagged && tagged->provider == QStringLiteral("AWS"));
        // Copies keep it.
        Option o;
        // Puts the tagged example into an otherwise default option, so the check depends on
        // Option::copy carrying the provider along with the examples.
        o.examples = QList<Example>{*tagged};
        QCOMPARE(Option::copy(o).examples->first().provider, std::optional<QString>(QStringLiteral("AWS")));
    }
};

QTEST_GUILESS_MAIN(TestProviderExamples)
#include "tst_provider_examples.moc"
