/*
 * Checks extractJsonStrings(), which cuts the complete top-level JSON objects out of a text and
 * returns them as strings in order. The table feeds it short texts that pin how braces, quotes and
 * escapes are counted. A run against a live rclone server then feeds it a real log stream, where
 * each piece must also parse as JSON.
 */
#include "util/json_util.h"

#include "support/rclone_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>

class TestJsonUtil : public QObject {
    Q_OBJECT
private slots:
    void extract_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("two lines") << "{\"a\":1}\n{\"b\":2}" << QStringList{"{\"a\":1}", "{\"b\":2}"};
        QTest::newRow("nested") << "{\"a\":{\"b\":1}}" << QStringList{"{\"a\":{\"b\":1}}"};
        // A closing brace ahead of any opening one yields an empty list, even though a whole
        // object follows.
        QTest::newRow("stray close first") << "}{\"a\":1}" << QStringList{};
        QTest::newRow("text between") << "x{\"a\":1} y {\"b\":2}z" << QStringList{"{\"a\":1}", "{\"b\":2}"};
        // An object cut off by the end of the text is dropped, and those completed before it are
        // kept.
        QTest::newRow("unclosed") << "{\"a\":1}{\"b\":" << QStringList{"{\"a\":1}"};
        QTest::newRow("empty") << "" << QStringList{};
        // A brace inside a string must not count, or the first object would end early at
        // {"name":"a}.
        QTest::newRow("close brace in string")
            << "{\"name\":\"a}b\"}{\"c\":1}" << QStringList{"{\"name\":\"a}b\"}", "{\"c\":1}"};
        QTest::newRow("open brace in string")
            << "{\"name\":\"{{x\"}\n{\"c\":1}" << QStringList{"{\"name\":\"{{x\"}", "{\"c\":1}"};
        // The escaped quote does not end the string, so the brace after it is still text.
        QTest::newRow("escaped quote then brace")
            << "{\"m\":\"say \\\"}\\\" ok\"}{\"d\":2}" << QStringList{"{\"m\":\"say \\\"}\\\" ok\"}", "{\"d\":2}"};
        // The two backslashes are one escaped backslash, so the quote after them does end the
        // string. Looking just one character back would take that quote for an escaped one.
        QTest::newRow("escaped backslash ends string")
            << "{\"p\":\"C:\\\\\"}{\"e\":3}" << QStringList{"{\"p\":\"C:\\\\\"}", "{\"e\":3}"};
    }
    // A real "core/command" stream: JSON log lines about files whose names hold
    // braces, then the trailing status object.
    void realCommandStream() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        const QString src = server.dataDir() + QStringLiteral("/src");
        const QString dst = server.dataDir() + QStringLiteral("/dst");
        QVERIFY(QDir().mkpath(src));
        const QStringList names{"x}y.txt", "{open.txt", "quote\"}.txt"};
        for (const QString& n : names) {
            QFile f(src + QLatin1Char('/') + n);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("data");
        }
        // The JSON log turns log lines into objects, and the STREAM return type puts the command's
        // output into the reply body instead of a single result object.
        const QJsonObject params{{"command", "copy"},
                                 {"arg", QJsonArray{src, dst, "--use-json-log=true", "--log-level=DEBUG",
                                                    "--config=" + server.configPath()}},
                                 {"_async", false},
                                 {"returnType", "STREAM"}};
        const auto reply = server.call("core/command", params);
        QCOMPARE(reply.status, 200);
        const QStringList objects = extractJsonStrings(QString::fromUtf8(reply.raw));
        // At least one object for each of the three files plus the trailing status, so four or
        // more; further log lines are allowed.
        QVERIFY(objects.size() >= names.size() + 1);
        QStringList mentioned;
        for (const QString& o : objects) {
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(o.toUtf8(), &err);
            QVERIFY2(doc.isObject(), qPrintable(err.errorString() + ": " + o));
            const QString object = doc.object().value("object").toString();
            // A file may be named by several log lines, so it is noted once. The lines need not
            // follow the order of the names, hence the sorting below.
            if (names.contains(object) && !mentioned.contains(object))
                mentioned.append(object);
        }
        mentioned.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(mentioned, expected);
        // The HTTP status alone does not settle the outcome, so the last object is checked for an
        // error too.
        QVERIFY(!QJsonDocument::fromJson(objects.last().toUtf8()).object().contains("error"));
    }

    void extract() {
        QFETCH(QString, text);
        QFETCH(QStringList, objects);
        QCOMPARE(extractJsonStrings(text), objects);
    }
};

QTEST_GUILESS_MAIN(TestJsonUtil)
#include "tst_json_util.moc"
