// Reading rclone's answer to a dry run (its JSON log, one object per line):
// the figures of the last statistics object, the log lines, an error line or
// a piece that is not JSON marking the answer as an error, and a figure of the
// wrong kind anywhere making the whole answer unreadable (never a zero).
#include "controller/dry_run.h"
#include "l10n/app_localizations.h"

#include <QTest>

namespace {
// Expected numbers of one row. The rows fill it by position, so the order of the members matters:
// Figures{12, 2, 2, 1, 0, 4, 1.25} means 12 bytes, 2 transfers, 2 files in total, 1 delete, no
// deleted folder, 4 checks and 1.25 elapsed.
struct Figures {
    qint64 bytes, transfers, totalFiles, deletes, deletedDirs, totalChecks;
    double elapsed;
};
} // namespace
// Lets QTest keep Figures in a data column; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(Figures)

class TestDryRun : public QObject {
    Q_OBJECT
private slots:
    void readsTheLastStatistics_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<Figures>("figures");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QStringList>("log");
        // The delimiter j is needed: the text holds a closing parenthesis followed by a quote,
        // which would end a plain raw string early.
        const QString skipped =
            QStringLiteral(R"j({"level":"warning","msg":"Skipped copy as --dry-run is set (size 5)","object":"a.txt"})j");
        const QString early = QStringLiteral(
            R"j({"level":"info","msg":"early","stats":{"bytes":5,"transfers":1,"totalTransfers":3,"deletes":2,"deletedDirs":2,"totalChecks":1,"elapsedTime":0.5}})j");
        // The closing {} has neither statistics nor a message, so it resets no figure and adds no
        // log line. A log entry is object:msg, and without an object it starts with the colon.
        QTest::newRow("the last statistics win")
            << skipped + u'\n' + early + u'\n' +
                   QStringLiteral(R"j({"level":"info","msg":"done","stats":{"bytes":12,"transfers":2,"totalTransfers":2,"deletes":1,"deletedDirs":0,"totalChecks":4,"elapsedTime":1.25}})j") +
                   QStringLiteral("\n{}")
            << Figures{12, 2, 2, 1, 0, 4, 1.25} << false
            << QStringList{"a.txt:Skipped copy as --dry-run is set (size 5)", ":early", ":done"};
        // Nothing carries over from the earlier object: its 3 files and 2 deletes become 0, and a
        // null counts as missing. The raw string opens with the line break that separates the two
        // objects.
        QTest::newRow("figures missing from the last are none")
            << early + QStringLiteral(R"j(
{"stats":{"bytes":7,"transfers":null}})j") << Figures{7, 0, 0, 0, 0, 0, 0.0} << false
            << QStringList{":early"};
        QTest::newRow("a whole elapsed time")
            << QStringLiteral(R"j({"stats":{"bytes":0,"elapsedTime":3}})j") << Figures{0, 0, 0, 0, 0, 0, 3.0} << false
            << QStringList{};
        // The error stays set although a good line follows, and the figures of that later line are
        // still read.
        QTest::newRow("an error line") << skipped + QStringLiteral(R"j(
{"level":"error","msg":"directory not found","object":"src"})j") + u'\n' + early
                                       << Figures{5, 1, 3, 2, 2, 1, 0.5} << true
                                       << QStringList{"a.txt:Skipped copy as --dry-run is set (size 5)",
                                                      "src:directory not found", ":early"};
        // The broken piece sets the error but leaves no log entry, and reading goes on after it.
        QTest::newRow("a piece that is not JSON")
            << QStringLiteral("{not json}\n") + early << Figures{5, 1, 3, 2, 2, 1, 0.5} << true << QStringList{":early"};
    }
    void readsTheLastStatistics() {
        QFETCH(QString, output);
        QFETCH(Figures, figures);
        QFETCH(bool, error);
        QFETCH(QStringList, log);
        const DryRunResult r = collectDryRunResult(output, false, 0xFF000000u);
        QCOMPARE(r.failure, QString());
        QCOMPARE(r.bytes, figures.bytes);
        QCOMPARE(r.transfers, figures.transfers);
        QCOMPARE(r.totalFiles, figures.totalFiles);
        QCOMPARE(r.deletes, figures.deletes);
        QCOMPARE(r.deletedDirs, figures.deletedDirs);
        QCOMPARE(r.totalChecks, figures.totalChecks);
        QCOMPARE(r.elapsedTime, figures.elapsed);
        // No row gives a speed, so it stays zero.
        QCOMPARE(r.speed, 0.0);
        QCOMPARE(r.error, error);
        QCOMPARE(r.logDetails, log);
    }

    // A figure of another kind than rclone writes: the answer cannot be read,
    // whichever statistics object holds it, and the reason names the figure.
    void aFigureOfTheWrongKindIsAFailure_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("figure");
        const QString good = QStringLiteral(R"j({"stats":{"bytes":12,"transfers":2,"totalTransfers":2}})j");
        // Text is not converted, even when it spells a number, and the good object after it does
        // not make up for it.
        QTest::newRow("a count as text, before good figures")
            << QStringLiteral(R"j({"stats":{"bytes":"12","transfers":2}})j") + u'\n' + good << "bytes";
        // 2.5 is neither rounded nor cut to 2; the valid bytes beside it do not help.
        QTest::newRow("a count with a fraction, in the last")
            << good + u'\n' + QStringLiteral(R"j({"stats":{"bytes":12,"transfers":2.5}})j") << "transfers";
        QTest::newRow("files in total as a truth value")
            << QStringLiteral(R"j({"stats":{"totalTransfers":true}})j") << "totalTransfers";
        QTest::newRow("an elapsed time as text") << QStringLiteral(R"j({"stats":{"elapsedTime":"1.5s"}})j")
                                                 << "elapsedTime";
    }
    void aFigureOfTheWrongKindIsAFailure() {
        QFETCH(QString, output);
        QFETCH(QString, figure);
        const DryRunResult r = collectDryRunResult(output, false, 0xFF000000u);
        // The expected reason is built from the same localized text, so the check holds in
        // whichever language is current.
        QCOMPARE(r.failure, AppLocalizations::current().reasonFigureWrongKind(figure));
    }
};

QTEST_GUILESS_MAIN(TestDryRun)
#include "tst_dry_run.moc"
