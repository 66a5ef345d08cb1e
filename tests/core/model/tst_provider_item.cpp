/*
 * Checks how JSON descriptions of rclone backends become ProviderItem and Option records. Two
 * small builders make valid JSON, and the tests vary it one key at a time, so a failure points at
 * that key. The first tests cover reading and refusal of a single option. The later ones cover the
 * changes made for particular backends, and what copying an item resets or keeps. The last test
 * starts a real rclone server and feeds its whole provider list through the same reader.
 */
#include "model/provider_item.h"
#include "support/rclone_server.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Gives a complete, valid option. Entries in extra are applied last, so they add keys or replace
// the standard ones: option("x", {{"Advanced", "true"}}) has the text "true" where a bool belongs.
QJsonObject option(const QString& name, QJsonObject extra = {}) {
    QJsonObject o{{"Name", name}, {"Help", "Help of " + name}, {"Type", "string"},
                  {"Required", false}, {"IsPassword", false}, {"Advanced", false}};
    // QJsonObject::insert replaces the value of a key that is already there, which is what lets
    // extra override a default.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Prefix is set to the same text as Name, and options goes in unchanged, so a broken option
// reaches ProviderItem::fromJson as it was built.
QJsonObject provider(const QString& name, QJsonArray options) {
    return QJsonObject{{"Name", name}, {"Description", "The " + name}, {"Prefix", name}, {"Options", options}};
}

} // namespace

class TestProviderItem : public QObject {
    Q_OBJECT
private slots:
    void readsOptionWithDefaults() {
        // Help holds one "\n" and one "\r\n". Each break must become a single space, so the pair
        // "\r\n" may not turn into two.
        auto o = Option::fromJson(option(QStringLiteral("host"),
                                         QJsonObject{{"Help", "line one\nline two\r\nthree"}, {"Provider", "!AWS,Minio"}}));
        QVERIFY(o);
        QCOMPARE(o->help, QStringLiteral("line one line two three"));
        QCOMPARE(o->fieldName, QString());
        QCOMPARE(o->defaultStr, QString());
        QCOMPARE(o->provider, std::optional<QString>(QStringLiteral("!AWS,Minio")));
        QVERIFY(!o->groups);
        // A missing Examples key reads as a list that is present but empty, while missing groups,
        // checked just above, stay without a value.
        QVERIFY(o->examples && o->examples->isEmpty());
        QCOMPARE(o->text, QString());
        QVERIFY(!o->changed);
    }

    // Each row spoils one thing in an otherwise valid option: a required key is removed, or a
    // value gets the wrong JSON type. The last row has a well-formed list whose single entry lacks
    // Help.
    void rejectsBadOption_data() {
        QTest::addColumn<QJsonObject>("json");
        QJsonObject noName = option("x");
        noName.remove("Name");
        QJsonObject noRequired = option("x");
        noRequired.remove("Required");
        QTest::newRow("no name") << noName;
        QTest::newRow("no required") << noRequired;
        QTest::newRow("advanced as text") << option("x", {{"Advanced", "true"}});
        QTest::newRow("default not text") << option("x", {{"DefaultStr", 5}});
        QTest::newRow("examples not a list") << option("x", {{"Examples", "a"}});
        QTest::newRow("example without help") << option("x", {{"Examples", QJsonArray{QJsonObject{{"Value", "v"}}}}});
    }
    void rejectsBadOption() {
        QFETCH(QJsonObject, json);
        QString error;
        QVERIFY(!Option::fromJson(json, &error));
        QVERIFY(!error.isEmpty());
        // One bad option makes the whole provider fail; it is not skipped. This call also leaves
        // out the error argument, which is optional.
        QVERIFY(!ProviderItem::fromJson(provider("p", QJsonArray{json})));
    }

    void adjustments() {
        // The same four options go to "s3" and later to "drive", so any difference in the results
        // comes from the provider name alone.
        const QJsonArray common{option("provider", {{"DefaultStr", "AWS"}, {"Examples", QJsonArray{QJsonObject{{"Value", "AWS"}, {"Help", "Amazon"}}}}}),
                                option("client_id"), option("client_secret"),
                                option("no_check_bucket", {{"Type", "bool"}, {"DefaultStr", "false"}, {"Advanced", true}})};
        auto s3 = ProviderItem::fromJson(provider("s3", common));
        QVERIFY(s3);
        // The builder sets Required to false, so true here shows that reading s3 changed it. In
        // the same way client_id and client_secret go from not advanced to advanced.
        QVERIFY(s3->option("provider")->required);
        QCOMPARE(s3->option("provider")->examples->size(), 1);
        QCOMPARE(s3->option("provider")->text, QStringLiteral("AWS"));
        QVERIFY(s3->option("client_id")->advanced);
        QVERIFY(s3->option("client_secret")->advanced);
        const Option* bucket = s3->option("no_check_bucket");
        // For s3 this option is turned round: Advanced true becomes false, and the default "false"
        // becomes "true" with changed set. Only text still shows the value that came in.
        QVERIFY(!bucket->advanced);
        QCOMPARE(bucket->defaultStr, QStringLiteral("true"));
        QVERIFY(bucket->changed);
        QCOMPARE(bucket->text, QStringLiteral("false"));  // rclone's own default until copied
        // Copying fills text again from defaultStr, so "false" becomes "true" here, and changed
        // stays set.
        const ProviderItem copy = ProviderItem::copy(*s3);
        QCOMPARE(copy.option("no_check_bucket")->text, QStringLiteral("true"));
        QVERIFY(copy.option("no_check_bucket")->changed);

        auto other = ProviderItem::fromJson(provider("drive", common));
        QVERIFY(!other->option("provider")->required);  // only s3's provider becomes required
        // Four options went in and four come out: nothing is added for drive.
        QCOMPARE(other->options.size(), 4);

        // For dropbox one option is added after those given, so one becomes two and the new one is
        // last.
        auto dropbox = ProviderItem::fromJson(provider("dropbox", QJsonArray{option("token")}));
        QCOMPARE(dropbox->options.size(), 2);
        const Option& business = dropbox->options.last();
        QCOMPARE(business.name, QStringLiteral("dropbox_business"));
        QCOMPARE(business.fieldName, QStringLiteral("dropbox_business"));
        QCOMPARE(business.type, QStringLiteral("bool"));
        QCOMPARE(business.defaultStr, QStringLiteral("false"));
        QVERIFY(business.advanced && !business.required && !business.isPassword && !business.changed);
    }

    void nullOptionsGiveNoOptions() {
        // Options is JSON null here, not an empty list, and Prefix is missing; neither makes
        // reading fail.
        auto item = ProviderItem::fromJson(QJsonObject{{"Name", "x"}, {"Description", "d"}, {"Options", QJsonValue::Null}});
        QVERIFY(item);
        QVERIFY(item->options.isEmpty());
        QCOMPARE(item->prefix, QString());
    }

    void copyResetsTextKeepsChanged() {
        auto item = ProviderItem::fromJson(provider("sftp", QJsonArray{option("host", {{"DefaultStr", "h"}})}));
        // Stands in for a user's edit: text differs from the default "h", and changed is set by
        // hand because text is a plain field.
        item->options[0].text = QStringLiteral("typed");
        item->options[0].changed = true;
        const ProviderItem copy = ProviderItem::copy(*item);
        QCOMPARE(copy.options[0].text, QStringLiteral("h"));
        QVERIFY(copy.options[0].changed);
        // The source must keep the typed text, so copy may not write back into the item it was
        // given.
        QCOMPARE(item->options[0].text, QStringLiteral("typed"));
    }

    // rclone's real description of all its backends reads without error.
    void readsRealProviderList() {
        // The server must have started before call() is used; if start() fails, QVERIFY2 leaves
        // the test at once and prints lastError().
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        const auto reply = server.call(QStringLiteral("config/providers"));
        QCOMPARE(reply.status, 200);
        const QJsonArray list = reply.body.value(QStringLiteral("providers")).toArray();
        // The counts in this test are lower bounds, not exact numbers, so an rclone with more
        // backends or options still passes.
        QVERIFY(list.size() >= 40);
        int options = 0;
        bool sawS3 = false;
        for (const QJsonValue& v : list) {
            QString error;
            auto item = ProviderItem::fromJson(v.toObject(), &error);
            QVERIFY2(item, qPrintable(error));
            options += item->options.size();
            if (item->name == QLatin1String("s3")) {
                sawS3 = true;
                QVERIFY(item->option("provider")->required);
                QVERIFY(item->option("provider")->examples->size() > 10);
            }
        }
        // Without this flag the s3 checks in the loop could be passed over silently if the list
        // held no such entry.
        QVERIFY(sawS3);
        QVERIFY(options > 500);
    }
};

// Runs the class with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestProviderItem)
#include "tst_provider_item.moc"
