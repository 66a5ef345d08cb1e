/*
 * Checks how RemoteController::buildParameters turns a provider's options into the values sent to
 * rclone. Small builders make a ProviderItem in memory, so no server is contacted. One test runs a
 * table of provider, filter and text combinations; the other covers repeated names, passwords and
 * an item without a provider option.
 */
#include "controller/remote_controller.h"

#include <QTest>

namespace {

Option makeOption(const QString& name, const QString& filter, const QString& text, bool changed,
                  bool isPassword = false) {
    Option o;
    o.name = name;
    // A null filter leaves the option's provider unset, while "" stores an empty one; the table
    // below relies on both states.
    if (!filter.isNull())
        o.provider = filter;
    o.text = text;
    o.changed = changed;
    o.isPassword = isPassword;
    return o;
}

// The selection is itself an ordinary option named "provider", with no filter, placed first in the
// list.
ProviderItem s3(const QString& selected) {
    ProviderItem p;
    p.name = QStringLiteral("s3");
    p.options.append(makeOption(QStringLiteral("provider"), QString(), selected, true));
    return p;
}

} // namespace

class TestRemoteParameters : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs filter() once for each row; the values of a row must follow the order and types
    // of the columns.
    void filter_data() {
        QTest::addColumn<QString>("selected");  // "<none>": the backend has no provider option
        QTest::addColumn<QString>("filter");    // null: no filter
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("value");
        QTest::newRow("listed provider") << "Wasabi" << "AWS,Wasabi" << "x" << true << true << "x";
        QTest::newRow("not listed") << "Wasabi" << "AWS,Minio" << "x" << true << false << "";
        // Empty text is sent here because the option has a filter that matches; without a filter
        // the same empty text is left out, as "empty text left out" shows.
        QTest::newRow("negative filter, empty text") << "Wasabi" << "!AWS,Minio" << "" << true << true << "";
        // The "!" negates the whole list, not just AWS, so Minio is excluded too.
        QTest::newRow("negative filter excludes") << "Minio" << "!AWS,Minio" << "x" << true << false << "";
        QTest::newRow("negative filter unchanged") << "Wasabi" << "!AWS,Minio" << "x" << false << false << "";
        QTest::newRow("unchanged never sent") << "Wasabi" << QString() << "x" << false << false << "";
        // Three blanks are not empty before trimming, so the option is sent, with the trimmed ""
        // as its value.
        QTest::newRow("blanks sent as empty") << "Wasabi" << QString() << "   " << true << true << "";
        QTest::newRow("blanks with matching filter") << "Wasabi" << "Wasabi" << "  " << true << true << "";
        QTest::newRow("empty text left out") << "Wasabi" << QString() << "" << true << false << "";
        QTest::newRow("trimmed") << "Wasabi" << "" << "  v  " << true << true << "v";
        QTest::newRow("no provider, empty filter") << "<none>" << "" << "v" << true << true << "v";
        // With no provider to compare, a positive list cannot match, while an empty or negative
        // one passes.
        QTest::newRow("no provider, positive filter") << "<none>" << "AWS" << "v" << true << false << "";
        QTest::newRow("no provider, negative filter") << "<none>" << "!AWS" << "v" << true << true << "v";
    }
    void filter() {
        QFETCH(QString, selected);
        QFETCH(QString, filter);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        QFETCH(bool, sent);
        QFETCH(QString, value);
        ProviderItem p;
        p.name = QStringLiteral("x");
        if (selected != QLatin1String("<none>"))
            p = s3(selected);
        p.options.append(makeOption(QStringLiteral("opt"), filter, text, changed));
        const auto params = RemoteController::buildParameters(p);
        QCOMPARE(params.values.contains("opt"), sent);
        // The value is read only when the key exists; in unsent rows the last column is a filler.
        if (sent)
            QCOMPARE(QString::fromStdString(params.values["opt"].get<std::string>()), value);
    }

    void laterValueWinsAndPasswordsAreNamed() {
        ProviderItem p;
        p.name = QStringLiteral("sftp");
        p.options.append(makeOption(QStringLiteral("host"), QString(), QStringLiteral("a"), true));
        p.options.append(makeOption(QStringLiteral("pass"), QString(), QStringLiteral("secret"), true, true));
        p.options.append(makeOption(QStringLiteral("host"), QString(), QStringLiteral("b"), true));
        p.options.append(makeOption(QStringLiteral("key_file_pass"), QString(), QString(), true, true));  // empty: not sent
        const auto params = RemoteController::buildParameters(p);
        // Four options give two entries: "host" counts once, holding "b", and the empty
        // "key_file_pass" is dropped from the values and the password keys alike.
        QCOMPARE(params.values.size(), size_t(2));
        QCOMPARE(params.values["host"].get<std::string>(), std::string("b"));
        QCOMPARE(params.passwordKeys, QStringList{QStringLiteral("pass")});
        QCOMPARE(RemoteController::selectedProvider(p), QString());
    }
};

QTEST_GUILESS_MAIN(TestRemoteParameters)
#include "tst_remote_parameters.moc"
