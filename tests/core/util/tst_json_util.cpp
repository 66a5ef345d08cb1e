#include "util/json_util.h"

#include <QTest>

class TestJsonUtil : public QObject {
    Q_OBJECT
private slots:
    void extract_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("two lines") << "{\"a\":1}\n{\"b\":2}" << QStringList{"{\"a\":1}", "{\"b\":2}"};
        QTest::newRow("nested") << "{\"a\":{\"b\":1}}" << QStringList{"{\"a\":{\"b\":1}}"};
        QTest::newRow("stray close first") << "}{\"a\":1}" << QStringList{};
        QTest::newRow("text between") << "x{\"a\":1} y {\"b\":2}z" << QStringList{"{\"a\":1}", "{\"b\":2}"};
        QTest::newRow("unclosed") << "{\"a\":1}{\"b\":" << QStringList{"{\"a\":1}"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("close brace in string")
            << "{\"name\":\"a}b\"}{\"c\":1}" << QStringList{"{\"name\":\"a}b\"}", "{\"c\":1}"};
        QTest::newRow("open brace in string")
            << "{\"name\":\"{{x\"}\n{\"c\":1}" << QStringList{"{\"name\":\"{{x\"}", "{\"c\":1}"};
        QTest::newRow("escaped quote then brace")
            << "{\"m\":\"say \\\"}\\\" ok\"}{\"d\":2}" << QStringList{"{\"m\":\"say \\\"}\\\" ok\"}", "{\"d\":2}"};
        QTest::newRow("escaped backslash ends string")
            << "{\"p\":\"C:\\\\\"}{\"e\":3}" << QStringList{"{\"p\":\"C:\\\\\"}", "{\"e\":3}"};
    }
    void extract() {
        QFETCH(QString, text);
        QFETCH(QStringList, objects);
        QCOMPARE(extractJsonStrings(text), objects);
    }
};

QTEST_GUILESS_MAIN(TestJsonUtil)
#include "tst_json_util.moc"
