/*
 * Checks the record for one finished transfer as rclone reports it: reading, writing, text form,
 * equality and refusal of wrong types. Every field is optional, so an entry with few keys is read
 * without error, while a key holding the wrong JSON type throws JsonFieldError. Times are kept as
 * the text received.
 */
#include "model/json_field.h"
#include "model/transferred_item.h"

#include <QJsonDocument>
#include <QTest>

namespace {
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }
} // namespace

class TestTransferredItem : public QObject {
    Q_OBJECT
private slots:
    void readsARealEntry() {
        // The key "x" is unknown and must not disturb reading. The JSON keys completed_at and
        // started_at are reached through completedAt() and startedAt().
        const auto t = TransferredItem::fromJson(
            obj(R"({"bytes":7,"checked":false,"completed_at":"2026-12-14T12:53:13.745721523Z","error":"",)"
                R"("group":"job/6","name":"f1.txt","size":7,"started_at":"2026-12-14T12:53:13.620695975Z","x":1})"));
        QCOMPARE(t.name(), std::optional<QString>(QStringLiteral("f1.txt")));
        QCOMPARE(t.bytes(), std::optional<qint64>(7));
        QCOMPARE(t.checked(), std::optional<bool>(false));
        // An empty error text is still a value. It differs from a missing error, which has no
        // value in the next test.
        QCOMPARE(t.error(), std::optional<QString>(QString()));
        QCOMPARE(t.group(), std::optional<QString>(QStringLiteral("job/6")));
        // All nine fractional digits are kept, because the time stays a string; QDateTime would
        // hold only milliseconds.
        QCOMPARE(t.completedAt(), std::optional<QString>(QStringLiteral("2026-12-14T12:53:13.745721523Z")));
    }

    void partialEntryAndWrittenForm() {
        // size has a fraction, which is cut off: 10.9 gives 10, the same as bytes.
        const auto t = TransferredItem::fromJson(obj(R"({"name":"a.txt","size":10.9,"bytes":10})"));
        QCOMPARE(t.size(), std::optional<qint64>(10));
        QCOMPARE(t.bytes(), std::optional<qint64>(10));
        QVERIFY(!t.error() && !t.checked() && !t.startedAt() && !t.completedAt() && !t.group());
        // The order is fixed and not alphabetical: error comes first and group last. Fields
        // without a value are written as null, so all eight keys appear.
        QCOMPARE(QString::fromStdString(t.toJson().dump()),
                 QStringLiteral(R"({"error":null,"name":"a.txt","size":10,"bytes":10,"checked":null,)"
                                R"("started_at":null,"completed_at":null,"group":null})"));
        // The text form uses the same order and the JSON spelling started_at, not the accessor's
        // name.
        QCOMPARE(t.toString(), QStringLiteral("TransferredItem(error: null, name: a.txt, size: 10, bytes: 10, "
                                              "checked: null, started_at: null, completed_at: null, group: null)"));
    }

    void equalityAndHash() {
        const char* text = R"({"name":"a","size":1,"bytes":1,"checked":true,"error":""})";
        const auto a = TransferredItem::fromJson(obj(text));
        const auto b = TransferredItem::fromJson(obj(text));
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Only checked differs from a, so one unequal field is enough.
        const auto c = TransferredItem::fromJson(obj(R"({"name":"a","size":1,"bytes":1,"checked":false,"error":""})"));
        QVERIFY(a != c);
    }

    // No conversion is attempted between types: 1 is not taken for true, nor "5" for 5.
    void wrongTypesFail_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("checked as number") << R"({"checked":1})";
        QTest::newRow("name as number") << R"({"name":5})";
        QTest::newRow("size as text") << R"({"size":"5"})";
        QTest::newRow("error as bool") << R"({"error":false})";
    }
    void wrongTypesFail() {
        QFETCH(QString, json);
        // fromJson has no error argument here; the exception is the only sign of failure, so
        // callers have to catch it.
        QVERIFY_THROWS_EXCEPTION(JsonFieldError, TransferredItem::fromJson(obj(json.toUtf8().constData())));
    }
};

QTEST_GUILESS_MAIN(TestTransferredItem)
#include "tst_transferred_item.moc"
