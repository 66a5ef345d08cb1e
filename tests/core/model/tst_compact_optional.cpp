#include "model/compact_optional.h"
#include "model/file_item.h"

#include <QTest>

using MaybeText = std::optional<QString>;
using MaybeFlag = std::optional<bool>;
Q_DECLARE_METATYPE(MaybeText)
Q_DECLARE_METATYPE(MaybeFlag)

class TestCompactOptional : public QObject {
    Q_OBJECT
private slots:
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
            QVERIFY(text != QString());
        }
        OptionalText copy;
        copy = text;
        QVERIFY(copy == text);
    }

    void textAssignsAndResets() {
        OptionalText text;
        text = QString();  // present, though null
        QVERIFY(text.has_value());
        QVERIFY(text->isEmpty());
        text = "a";
        QCOMPARE(*text, QStringLiteral("a"));
        text = std::nullopt;
        QVERIFY(!text);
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
        QCOMPARE(!flag, !value);
        QCOMPARE(flag.value_or(true), value.value_or(true));
        QCOMPARE(flag.value_or(false), value.value_or(false));
        QVERIFY(flag == value);
        QVERIFY(std::optional<bool>(flag) == value);  // the value, not "has a value"
        const std::optional<bool> copied = flag;
        QVERIFY(copied == value);
        if (value)
            QCOMPARE(*flag, *value);
        else
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, flag.value());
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
        QVERIFY(SharedText(QStringLiteral("text/plain")) == mime);
        QCOMPARE(mime, QStringLiteral("text/plain"));
        QVERIFY(mime.startsWith(QStringLiteral("text/")));
        QCOMPARE(mime.size(), 10);
        QVERIFY(SharedText("a") < SharedText("b"));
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
        QCOMPARE(sizeof(OptionalText), sizeof(QString));
        QCOMPARE(sizeof(OptionalFlag), size_t(1));
        QCOMPARE(sizeof(SharedText), sizeof(void*));
        QCOMPARE(sizeof(SharedOptionalText), sizeof(void*));
        if (sizeof(void*) == 8)
            QVERIFY(sizeof(FileItem) <= 152);
    }
};

QTEST_GUILESS_MAIN(TestCompactOptional)
#include "tst_compact_optional.moc"
