#include "model/compact_optional.h"
#include "model/file_item.h"
#include "model/time_text.h"

#include <QTest>

using MaybeText = std::optional<QString>;
using MaybeFlag = std::optional<bool>;
// QTest keeps row values in a QVariant, which needs these types declared. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(MaybeFlag)

class TestCompactOptional : public QObject {
    Q_OBJECT
private slots:
    // Four states, of which the middle two are the delicate ones: a null and an empty QString are
    // both values that are present.
    void textReadsLikeStdOptional_data() {
        QTest::addColumn<MaybeText>("value");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("null text") << std::optional<QString>(QString());
        QTest::newRow("empty text") << std::optional<QString>(QStringLiteral(""));
        QTest::newRow("text") << std::optional<QString>(QStringLiteral("caf\u00e9"));
    }
    void textReadsLikeStdOptional() {
        QFETCH(MaybeText, value);
        const OptionalText text = value;
        QCOMPARE(text.has_value(), value.has_value());
        QCOMPARE(bool(text), bool(value));
        QVERIFY(text == value);
        QVERIFY(std::optional<QString>(text) == value);
        QCOMPARE(text.value_or(QStringLiteral("x")), value.value_or(QStringLiteral("x")));
        if (value) {
            QCOMPARE(*text, *value);
            QCOMPARE(text.value(), *value);
            QCOMPARE(text->size(), value->size());
            QVERIFY(text == *value);
            QVERIFY(text != std::nullopt);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, text.value());
            QVERIFY(text == std::nullopt);
            // Absent is not the same as a null text, although both read as nothing when shown.
            QVERIFY(text != QString());
        }
        OptionalText copy;
        copy = text;
        QVERIFY(copy == text);
    }

    void textAssignsAndResets() {
        OptionalText text;
        // Assigning a null QString must not act like reset(): the text is then present and empty.
        text = QString();  // present, though null
        QVERIFY(text.has_value());
        QVERIFY(text->isEmpty());
        text = "a";
        QCOMPARE(*text, QStringLiteral("a"));
        text = std::nullopt;
        QVERIFY(!text);
        // Assigning a filled std::optional after the reset must make the text present again.
        text = std::optional<QString>(QStringLiteral("b"));
        QCOMPARE(*text, QStringLiteral("b"));
        QVERIFY(text != OptionalText(QStringLiteral("c")));
        QVERIFY(text != OptionalText());
        text.reset();
        QVERIFY(!text.has_value());
    }

    void flagReadsLikeStdOptional_data() {
        QTest::addColumn<MaybeFlag>("value");
        QTest::newRow("absent") << std::optional<bool>();
        QTest::newRow("false") << std::optional<bool>(false);
        QTest::newRow("true") << std::optional<bool>(true);
    }
    void flagReadsLikeStdOptional() {
        QFETCH(MaybeFlag, value);
        OptionalFlag flag = value;
        QCOMPARE(flag.has_value(), value.has_value());
        // The operator asks whether a value is there, not what it is: for a present false, !flag
        // is false.
        QCOMPARE(!flag, !value);
        QCOMPARE(flag.value_or(true), value.value_or(true));
        QCOMPARE(flag.value_or(false), value.value_or(false));
        QVERIFY(flag == value);
        QVERIFY(std::optional<bool>(flag) == value);  // the value, not "has a value"
        // Tests the implicit conversion beside the explicit one above, because the two may choose
        // different constructors of std::optional.
        const std::optional<bool> copied = flag;
        QVERIFY(copied == value);
        if (value)
            QCOMPARE(*flag, *value);
        else
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, flag.value());
        // Absent and false become true, and true becomes false, so the assigned value differs from
        // the earlier one in each row.
        flag = !value.value_or(false);
        QCOMPARE(flag.value(), !value.value_or(false));
        flag.reset();
        QVERIFY(flag == std::nullopt);
    }

    void sharedTextReadsLikeQString() {
        SharedText none;
        QVERIFY(none.isNull() && none.isEmpty());
        QCOMPARE(none.text(), QString());
        const SharedText mime = QStringLiteral("text/plain");
        const SharedText copy = mime;
        QVERIFY(copy.isSharedWith(mime));
        // Equality goes by content: this object is made from a string of its own, not copied from
        // mime.
        QVERIFY(SharedText(QStringLiteral("text/plain")) == mime);
        QCOMPARE(mime, QStringLiteral("text/plain"));
        QVERIFY(mime.startsWith(QStringLiteral("text/")));
        QCOMPARE(mime.size(), 10);
        QVERIFY(SharedText("a") < SharedText("b"));
        // Lets a SharedText be passed where a const QString& is expected.
        const QString& asText = mime;
        QCOMPARE(asText, QStringLiteral("text/plain"));
    }

    void sharedOptionalTextReadsLikeStdOptional_data() { textReadsLikeStdOptional_data(); }
    void sharedOptionalTextReadsLikeStdOptional() {
        QFETCH(MaybeText, value);
        SharedOptionalText text = value;
        QCOMPARE(text.has_value(), value.has_value());
        QVERIFY(text == value);
        QVERIFY(text == OptionalText(value));
        QVERIFY(OptionalText(text) == value);
        QVERIFY(std::optional<QString>(text) == value);
        QCOMPARE(text.value_or("x"), value.value_or("x"));
        if (value) {
            QCOMPARE(*text, *value);
            QCOMPARE(text->size(), value->size());
            QVERIFY(text == *value);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, text.value());
            QVERIFY(text == std::nullopt);
        }
        // The copy is taken before text gets a new value, so the check below can show that the two
        // are independent.
        const SharedOptionalText copy = text;
        QVERIFY(copy == text);
        text = QStringLiteral("other");
        QCOMPARE(copy.has_value(), value.has_value());  // copies do not follow a new value
        QCOMPARE(*text, QStringLiteral("other"));
        text.reset();
        QVERIFY(!text);
    }

    // A listing holds one FileItem per entry: the compact fields keep it small.
    void fileItemStaysSmall() {
        // OptionalText has the size of a bare QString, so it has no room for a separate flag that
        // marks it as absent.
        QCOMPARE(sizeof(OptionalText), sizeof(QString));
        QCOMPARE(sizeof(OptionalFlag), size_t(1));
        QCOMPARE(sizeof(SharedText), sizeof(void*));
        QCOMPARE(sizeof(SharedOptionalText), sizeof(void*));
        QCOMPARE(sizeof(TimeText), size_t(12));
        // The limit is checked on 64-bit platforms alone, since pointer size changes the layout. A
        // new field in FileItem may break it.
        if (sizeof(void*) == 8)
            QVERIFY(sizeof(FileItem) <= 136);
    }

    // Whatever the text, it reads back exactly as written, from a QString and
    // from UTF-8 bytes alike; only rclone's own form is kept as a moment.
    void timeReadsBackAsWritten_data() {
        // "compact" tells whether the text is expected to be kept as a moment; false means that it
        // is kept as text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("compact");
        QTest::newRow("nanoseconds, Z") << QStringLiteral("2026-12-14T23:10:05.123456789Z") << true;
        QTest::newRow("offset") << QStringLiteral("2026-12-14T23:10:05.5+01:00") << true;
        QTest::newRow("negative offset") << QStringLiteral("2026-03-01T00:00:00-09:30") << true;
        QTest::newRow("+00:00 is not Z") << QStringLiteral("2026-12-14T23:10:05+00:00") << true;
        // The number of fraction digits has to survive: .120000 and .12 are the same moment but
        // not the same text.
        QTest::newRow("trailing zeros kept") << QStringLiteral("2026-12-14T23:10:05.120000Z") << true;
        QTest::newRow("year 1 (Go's zero time)") << QStringLiteral("0001-01-01T00:00:00Z") << true;
        QTest::newRow("before 1970") << QStringLiteral("1969-12-31T23:59:59.999999999Z") << true;
        QTest::newRow("leap day") << QStringLiteral("2024-02-29T12:00:00Z") << true;
        // In UTC this is 10:30 on 31 December 2025, so the day, month and year all have to be
        // carried back when the text is rebuilt.
        QTest::newRow("day crosses with offset") << QStringLiteral("2026-01-01T00:30:00+14:00") << true;
        QTest::newRow("30th of February") << QStringLiteral("2026-02-30T12:00:00Z") << false;
        QTest::newRow("lower-case t") << QStringLiteral("2026-12-14t23:10:05Z") << false;
        // Nine digits, as in the first row, are still compact; a tenth is finer than a nanosecond
        // and would be lost.
        QTest::newRow("ten fraction digits") << QStringLiteral("2026-12-14T23:10:05.1234567890Z") << false;
        QTest::newRow("no zone") << QStringLiteral("2026-12-14T23:10:05") << false;
        QTest::newRow("leap second") << QStringLiteral("2016-12-31T23:59:60Z") << false;
        QTest::newRow("other text") << QStringLiteral("t17") << false;
        QTest::newRow("non-ASCII") << QStringLiteral("2026-12-14T23:10:05\u00e9Z") << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("null") << QString() << false;
    }
    void timeReadsBackAsWritten() {
        QFETCH(QString, text);
        QFETCH(bool, compact);
        const TimeText t = text;
        QCOMPARE(t.toString(), text);
        // QString treats null and empty as equal, so the comparison above cannot tell them apart
        // and this one is needed.
        QCOMPARE(t.toString().isNull(), text.isNull());
        QCOMPARE(t.isCompact(), compact);
        QCOMPARE(t.isEmpty(), text.isEmpty());
        QVERIFY(t == text);
        // The second way in, straight from bytes, must reach the same result and the same choice
        // between compact and text.
        const TimeText fromBytes = TimeText::fromUtf8(text.toUtf8());
        QCOMPARE(fromBytes.toString(), text);
        QCOMPARE(fromBytes.isCompact(), compact);
        QVERIFY(fromBytes == t);
        TimeText copy = t;
        TimeText moved = std::move(copy);
        QVERIFY(moved == t);
        moved = QStringLiteral("else");
        QCOMPARE(t.toString(), text);  // copies do not follow a new value
    }

    // The date column sorts the texts as received (code-unit order): a time
    // kept as its moment orders exactly as its text would, beside texts kept
    // as they are.
    void timesOrderAsTheirTexts() {
        // Chosen so that order in time and order as text disagree. ".12Z" comes before ".1Z"
        // because '2' sorts before 'Z', and 22:10:05Z and 23:10:05+01:00 are one moment but two
        // different texts.
        const QStringList texts = {
            QString(),
            QStringLiteral(""),
            QStringLiteral("1969-12-31T23:59:59.9Z"),
            QStringLiteral("2026-12-14T22:10:05.12Z"),
            QStringLiteral("2026-12-14T22:10:05.1Z"),  // after .12Z as text
            QStringLiteral("2026-12-14T22:10:05Z"),
            QStringLiteral("2026-12-14T22:10:05+01:00"),  // same wall clock, other zone
            QStringLiteral("2026-12-14T23:10:05+01:00"),  // same moment as 22:10:05Z
            QStringLiteral("2026-12-14T17:10:06-05:00"),
            QStringLiteral("2026-02-30T12:00:00Z"),  // kept as text
            QStringLiteral("garbage"),
            QStringLiteral("0001-01-01T00:00:00Z"),
        };
        // All 144 ordered pairs of the twelve texts are compared, each text with itself included.
        // QString's own operators give the expected answer, so null and empty must count as equal
        // here too.
        for (const QString& a : texts) {
            for (const QString& b : texts) {
                QVERIFY2((TimeText(a) < TimeText(b)) == (a < b), qPrintable(a + QStringLiteral(" < ") + b));
                QVERIFY2((TimeText(a) == TimeText(b)) == (a == b), qPrintable(a + QStringLiteral(" == ") + b));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCompactOptional)
#include "tst_compact_optional.moc"
