/*
 * Checks how rclone's transfer statistics are read into StatsItem, with a TransferringItem for
 * each running transfer, and written out again. Nearly everything is optional, so the tests keep
 * absent, null and zero apart. A value of the wrong type throws JsonFieldError instead of giving
 * an empty result. Equality, hash, the order of written keys and the text form are pinned as well.
 */
#include "model/json_field.h"
#include "model/stats_item.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Unparsable text becomes an empty object, and StatsItem reads that without error as an empty
// record, so a broken literal shows up only in the checks that follow.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A real rclone 1.60 answer while a transfer runs.
const char* kRunning =
    R"({"bytes":21622939,"checks":0,"deletedDirs":0,"deletes":0,"elapsedTime":1.02,"errors":0,"eta":1,)"
    R"("fatalError":false,"renames":0,"retryError":false,"speed":21190026.2,"totalBytes":52428955,)"
    R"("totalChecks":0,"totalTransfers":22,"transferTime":0,"transfers":21,"transferring":[{"bytes":21622784,)"
    R"("eta":1,"group":"job/52","name":"sub/big.bin","percentage":41,"size":52428800,"speed":21271454.4,)"
    R"("speedAvg":21261321.7}],"lastError":"x"})";
} // namespace

class TestStatsItem : public QObject {
    Q_OBJECT
private slots:
    void readsARealAnswer() {
        // The answer also contains lastError, which has no place in the record; unknown keys are
        // passed over.
        const StatsItem s = StatsItem::fromJson(obj(kRunning));
        QCOMPARE(s.bytes(), std::optional<qint64>(21622939));
        QCOMPARE(s.totalTransfers(), std::optional<qint64>(22));
        QCOMPARE(s.speed(), std::optional<double>(21190026.2));
        // The answer has the integer 0 here, which is read as a double and is a value, unlike
        // serverSideCopies below, which is not in the answer at all.
        QCOMPARE(s.transferTime(), std::optional<double>(0.0));
        QCOMPARE(s.fatalError(), std::optional<bool>(false));
        QVERIFY(!s.serverSideCopies().has_value());
        QVERIFY(s.transferring().has_value());
        QCOMPARE(s.transferring()->size(), 1);
        const TransferringItem& t = s.transferring()->first();
        QCOMPARE(t.name(), QStringLiteral("sub/big.bin"));
        QCOMPARE(t.size(), 52428800);
        QCOMPARE(t.percentage(), std::optional<qint64>(41));
        QCOMPARE(t.group(), std::optional<QString>(QStringLiteral("job/52")));
        // isWaiting is a plain bool, not an optional: this entry does not mention it and gets
        // false.
        QCOMPARE(t.isWaiting(), false);
    }

    void transferringAbsentOrEmpty() {
        // An absent or null list gives no value, while [] gives a value that is an empty list.
        QVERIFY(!StatsItem::fromJson(obj(R"({"bytes":1})")).transferring().has_value());
        const StatsItem empty = StatsItem::fromJson(obj(R"({"transferring":[]})"));
        QVERIFY(empty.transferring().has_value());
        QVERIFY(empty.transferring()->isEmpty());
        QVERIFY(!StatsItem::fromJson(obj(R"({"transferring":null})")).transferring().has_value());
    }

    void badAnswersFail_data() {
        QTest::addColumn<QString>("json");
        // name and size are the two fields a transfer entry cannot do without, although the
        // surrounding record can be completely empty.
        QTest::newRow("entry without name") << R"({"transferring":[{"size":3}]})";
        QTest::newRow("entry without size") << R"({"transferring":[{"name":"a"}]})";
        QTest::newRow("size as text") << R"({"transferring":[{"name":"a","size":"3"}]})";
        QTest::newRow("bytes as text") << R"({"bytes":"12"})";
        QTest::newRow("fatalError as number") << R"({"fatalError":1})";
        // An object where a list is expected is an error, even when it is empty.
        QTest::newRow("transferring not a list") << R"({"transferring":{}})";
        QTest::newRow("isWaiting as text") << R"({"transferring":[{"name":"a","size":3,"isWaiting":"no"}]})";
    }
    void badAnswersFail() {
        QFETCH(QString, json);
        // Passes only if JsonFieldError or a type derived from it is thrown. For bad entries this
        // also shows that the error of a nested item leaves StatsItem::fromJson and is not
        // swallowed.
        QVERIFY_THROWS_EXCEPTION(JsonFieldError, StatsItem::fromJson(obj(json.toUtf8().constData())));
    }

    void numbersAreConverted() {
        // Three conversions in one record: 12.9 is cut to the integer 12, the integer 1024 becomes
        // a double, and a null eta counts as absent. So it equals the record below, which is
        // written with 12 and 1024.0 and has no eta, and the hashes must agree too.
        const StatsItem a = StatsItem::fromJson(obj(R"({"bytes":12.9,"speed":1024,"eta":null})"));
        QCOMPARE(a.bytes(), std::optional<qint64>(12));
        QCOMPARE(a.speed(), std::optional<double>(1024.0));
        QVERIFY(!a.eta().has_value());
        QCOMPARE(a, StatsItem::fromJson(obj(R"({"bytes":12,"speed":1024.0})")));
        QCOMPARE(qHash(a), qHash(StatsItem::fromJson(obj(R"({"bytes":12,"speed":1024.0})"))));
        // Beyond 2^53 an integer keeps its exact value.
        QCOMPARE(*StatsItem::fromJson(obj(R"({"bytes":9007199254740993})")).bytes(), 9007199254740993LL);
    }

    // Null is treated like a missing key and gives false; a text, by contrast, is refused in
    // badAnswersFail.
    void isWaitingDefaultsToFalse_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("absent") << R"({"name":"a","size":1})" << false;
        QTest::newRow("null") << R"({"name":"a","size":1,"isWaiting":null})" << false;
        QTest::newRow("true") << R"({"name":"a","size":1,"isWaiting":true})" << true;
    }
    void isWaitingDefaultsToFalse() {
        QFETCH(QString, json);
        QFETCH(bool, waiting);
        QCOMPARE(TransferringItem::fromJson(obj(json.toUtf8().constData())).isWaiting(), waiting);
    }

    void orderOfTransferringMatters() {
        const StatsItem a = StatsItem::fromJson(
            obj(R"({"transferring":[{"name":"a","size":1},{"name":"b","size":2}]})"));
        const StatsItem b = StatsItem::fromJson(
            obj(R"({"transferring":[{"name":"b","size":2},{"name":"a","size":1}]})"));
        // Both lists hold the same two transfers. They are compared position by position, so a
        // swapped order makes the records differ.
        QVERIFY(a != b);
        QCOMPARE(a, StatsItem::fromJson(obj(R"({"transferring":[{"name":"a","size":1},{"name":"b","size":2}]})")));
    }

    void emptyStatsItem() {
        QVERIFY(StatsItem().isEmpty());
        QVERIFY(StatsItem::fromJson(QJsonObject()).isEmpty());
        // A single zero is enough to make the record non-empty: isEmpty() asks whether a value is
        // present, not whether it is other than 0.
        QVERIFY(!StatsItem::fromJson(obj(R"({"errors":0})")).isEmpty());
    }

    void toJsonKeepsOrderAndNulls() {
        // Only three fields are set, so most of the written keys below come from fields without a
        // value.
        const StatsItem s = StatsItem::fromJson(obj(R"({"bytes":5,"speed":2,"transferring":[{"name":"a","size":1}]})"));
        const auto j = s.toJson();
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys.push_back(it.key());
        // All 21 keys are written in this order, whether or not they have a value; absent ones
        // become null instead of being left out.
        const std::vector<std::string> expected{
            "bytes", "checks", "deletedDirs", "deletes", "elapsedTime", "errors", "eta", "fatalError", "renames",
            "retryError", "serverSideCopies", "serverSideCopyBytes", "serverSideMoveBytes", "serverSideMoves",
            "speed", "totalBytes", "totalChecks", "totalTransfers", "transferTime", "transferring", "transfers"};
        QVERIFY(keys == expected);
        QVERIFY(j["checks"].is_null());
        QCOMPARE(j["bytes"].get<qint64>(), 5);
        // The dump is compared as text, so the order inside an entry counts as well. isWaiting
        // comes last, after speedAvg, which is not alphabetical; a JSON type that sorts its keys
        // would fail here.
        QCOMPARE(QString::fromStdString(j["transferring"].dump()),
                 QStringLiteral(R"([{"bytes":null,"eta":null,"group":null,"name":"a","percentage":null,"size":1,)"
                                R"("speed":null,"speedAvg":null,"isWaiting":false}])"));
        // Reading the written form back gives the same record.
        QCOMPARE(StatsItem::fromJson(QJsonDocument::fromJson(QByteArray::fromStdString(j.dump())).object()), s);
    }

    void textForms() {
        // speed is a double, so the 2 in the input is printed as 2.0, while the integer size stays
        // 1.
        const TransferringItem t = TransferringItem::fromJson(obj(R"({"name":"a","size":1,"speed":2})"));
        QCOMPARE(t.toString(), QStringLiteral("TransferringItem(bytes: null, eta: null, group: null, name: a, "
                                              "percentage: null, size: 1, speed: 2.0, speedAvg: null, "
                                              "isWaiting: false)"));
        const QString s = StatsItem::fromJson(obj(R"({"bytes":5,"elapsedTime":0.25,"transfers":3})")).toString();
        // Checks only the start, one middle piece and the end of the long text; on failure
        // QVERIFY2 prints all of it.
        QVERIFY2(s.startsWith(QStringLiteral("StatsItem(bytes: 5, checks: null, deletedDirs: null, ")), qPrintable(s));
        QVERIFY2(s.contains(QStringLiteral("elapsedTime: 0.25, ")), qPrintable(s));
        QVERIFY2(s.endsWith(QStringLiteral("transferring: null, transfers: 3)")), qPrintable(s));
    }
};

QTEST_GUILESS_MAIN(TestStatsItem)
#include "tst_stats_item.moc"
