// The build-time check of the message catalog: the generator must refuse data
// with a missing key, an unknown key or a placeholder mismatch.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Must name the root of the source tree: init() finds the real data below it and runGenerator()
// finds the script there.
QString sourceDir() {
    return qEnvironmentVariable("NUVORA_SOURCE_DIR");
}

QJsonObject readJson(const QString& path) {
    QFile f(path);
    // qFatal ends the whole test program. QVERIFY cannot stand here, because it holds a bare
    // return and this function returns a value.
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    // Text that does not parse as a JSON object comes back as an empty object, not as an error.
    return QJsonDocument::fromJson(f.readAll()).object();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // The destructor closes the file and so flushes it; this must happen before the generator, a
    // separate process, reads it.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

struct Run {
    // Stays -1 when a run yields no exit code, so that such a run counts neither as accepted (0)
    // nor as refused (1).
    int exitCode = -1;
    QString errors;
};

Run runGenerator(const QString& dataDir, const QString& outDir) {
    QProcess p;
    // The arguments go as a list, without a shell, so the spaces that row names such as "missing
    // key" bring into the folder names need no quoting.
    p.start(QStringLiteral("python3"),
            {sourceDir() + QStringLiteral("/src/core/l10n/gen_app_localizations.py"), dataDir, outDir});
    // False after 60 seconds and also when python3 could not be started; both give the default Run
    // with -1.
    if (!p.waitForFinished(60000)) return {};
    // After a crash exitCode() has no meaning, hence the check of the exit status first.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestL10nGenerator : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_data;

private slots:
    // QTest calls this before each test function and before each data row. The function and row
    // names make the folder name unique, and a test without rows has a null tag, which adds
    // nothing.
    void init() {
        // A copy of the real data in a fresh folder for each case.
        m_data = m_tmp.path() + QStringLiteral("/data-") + QString::fromLatin1(QTest::currentTestFunction()) +
                 QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(m_data));
        const QDir real(sourceDir() + QStringLiteral("/src/core/l10n/data"));
        // QFile::copy refuses to overwrite, so this relies on the folder being new.
        for (const QString& name : real.entryList({QStringLiteral("*.json")}, QDir::Files))
            QVERIFY(QFile::copy(real.filePath(name), m_data + QLatin1Char('/') + name));
    }

    // The control case: the unchanged copy passes, so a refusal in the other tests comes from the
    // one edit made there.
    void acceptsTheCatalog() {
        const Run r = runGenerator(m_data, m_tmp.path() + QStringLiteral("/out"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.errors));
        QVERIFY(QFile::exists(m_tmp.path() + QStringLiteral("/out/app_localizations_keys.inc")));
        QVERIFY(QFile::exists(m_tmp.path() + QStringLiteral("/out/app_localizations_keys.cpp")));
    }

    // A row changes one key in one file, and "complaint" is a part of the error output that names
    // the reason.
    void refusesBadData_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: remove the key
        QTest::addColumn<QString>("complaint");
        const QString lang = QStringLiteral("de.json");
        QTest::newRow("missing key") << lang << "copyTo" << QJsonValue(QJsonValue::Undefined)
                                     << "copyTo: missing";
        QTest::newRow("unknown key") << lang << "copyToMars" << QJsonValue("x") << "unknown key";
        QTest::newRow("placeholder dropped")
            << lang << "reasonEntryNotObject" << QJsonValue("Eintrag?") << "placeholders [], expected [{p1}]";
        // A plural message's count comes first; its other parameters are kept in every language.
        QTest::newRow("plural message drops its place")
            << lang << "nameClashTitle"
            << QJsonValue(QJsonObject{{"zero", "{p1} in {p2}"}, {"one", "1 in {p2}"}, {"other", "{p1} Elemente"}})
            << "other: placeholders [{p1}], expected [{p1}, {p2}]";
        QTest::newRow("placeholder added") << lang << "copyTo" << QJsonValue("Copy {p1}") << "expected []";
        // Two placeholders are expected and two are given, so this is caught by their names and
        // not by their number.
        QTest::newRow("wrong placeholder")
            << lang << "copyingItems" << QJsonValue("{p1} {p3}") << "expected [{p1}, {p2}]";
        QTest::newRow("placeholder twice")
            << lang << "selectNamed" << QJsonValue("{p1} {p1}") << "expected [{p1}]";
        QTest::newRow("stray brace") << lang << "copyTo" << QJsonValue("Copy {to}") << "not a placeholder";
        QTest::newRow("empty text") << lang << "copyTo" << QJsonValue("") << "empty text";
        QTest::newRow("plural form missing")
            << lang << "nFiles" << QJsonValue(QJsonObject{{"one", "1"}, {"other", "{p1}"}}) << "plural";
        QTest::newRow("plain message as plural")
            << lang << "copyTo" << QJsonValue(QJsonObject{{"zero", "a"}, {"one", "b"}, {"other", "c"}})
            << "must be a text";
        // "add" stands in the '@@fallback' list of zh_TW, so a text of its own contradicts that
        // list.
        QTest::newRow("defined and taken from another catalog")
            << "zh_TW.json"
            << "add" << QJsonValue("新增") << "defined and also listed in '@@fallback'";
        QTest::newRow("missing in the language that falls back")
            << "zh_TW.json"
            << "about" << QJsonValue(QJsonValue::Undefined) << "zh_TW:about: missing";
        QTest::newRow("parameter left out without leave")
            << "ja.json"
            << "sureToDelete" << QJsonValue("削除しますか？") << "placeholders [], expected [{p1}]";
        // The data has no pt.json, so refusesBadData() starts from an empty object and creates the
        // file.
        QTest::newRow("unknown language") << "pt.json"
                                          << "copyTo" << QJsonValue("Copiar") << "not a language";
    }
    void refusesBadData() {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, complaint);
        const QString path = m_data + QLatin1Char('/') + file;
        QJsonObject obj = QFile::exists(path) ? readJson(path) : QJsonObject{};
        if (value.isUndefined())
            obj.remove(key);
        else
            obj.insert(key, value);
        // QJsonObject holds a key once, so this way of writing cannot produce a duplicate;
        // refusesDuplicateKeys() edits the bytes instead.
        writeFile(path, QJsonDocument(obj).toJson());
        const Run r = runGenerator(m_data, m_tmp.path() + QStringLiteral("/out-bad"));
        // An uncaught Python exception also exits with 1, so the complaint has to be checked as
        // well.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(complaint), qPrintable(r.errors));
    }

    void refusesAMissingLanguage() {
        QVERIFY(QFile::remove(m_data + QStringLiteral("/ko.json")));
        const Run r = runGenerator(m_data, m_tmp.path() + QStringLiteral("/out-missing"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(QLatin1String("ko.json: file missing")), qPrintable(r.errors));
    }

    void refusesDuplicateKeys() {
        const QString path = m_data + QStringLiteral("/en.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // If en.json no longer holds exactly this text, nothing is replaced, the generator accepts
        // the data and the exit code check below fails. Keep the two in step.
        bytes.replace("\"about\": \"About\",", "\"about\": \"About\",\n  \"about\": \"Info\",");
        writeFile(path, bytes);
        const Run r = runGenerator(m_data, m_tmp.path() + QStringLiteral("/out-dup"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errors.contains(QLatin1String("duplicate key 'about'")), qPrintable(r.errors));
    }
};

QTEST_GUILESS_MAIN(TestL10nGenerator)
#include "tst_l10n_generator.moc"
