// The message by which a second window that ends hands its explorer's
// transfers to the main window: what the window writes reads back the same in
// the main window, split over messages of bounded length, and a text of any
// other form is refused rather than half read.
#include "controller/quit_runs.h"
#include "util/comm_server.h"

#include <QTest>

class TestTransfersLeftMessage : public QObject {
    Q_OBJECT

private slots:
    void readsBackWhatAWindowWrote() {
        TransfersLeft left;
        left.rclonePid = 4242;
        left.sessionId = QStringLiteral("ab cd/e%f");
        for (qint64 id = 1; id <= 95; ++id) {
            TransferLeft t;
            t.jobId = 1000 + id;
            t.runKey = QString::number(id * 3);
            if (id % 10 == 0)
                t.batch = {2000 + id, 3000 + id};
            left.transfers << t;
        }
        const QStringList texts = transfersLeftTexts(left);
        QVERIFY(texts.size() > 1);
        TransfersLeft read;
        for (const QString& text : texts) {
            // Each goes as one line the main window accepts.
            const QByteArray line = (QString::fromLatin1(kTransfersLeftMessage) + text).toLatin1();
            QVERIFY(line.size() < comm::kMaxLineLength);
            QVERIFY(!text.contains(QLatin1Char('\n')));
            const std::optional<TransfersLeft> part = parseTransfersLeft(text);
            QVERIFY2(part, qPrintable(text));
            QCOMPARE(part->rclonePid, left.rclonePid);
            QCOMPARE(part->sessionId, left.sessionId);
            read.transfers << part->transfers;
        }
        QCOMPARE(read.transfers, left.transfers);
    }

    // Transfers on an outside rclone name that rclone (its key) in place of a process.
    void readsBackAnOutsideRclone() {
        TransfersLeft left;
        left.rclone = QStringLiteral("https://files.example:5572/rc path");
        left.sessionId = QStringLiteral("abcd1234");
        left.transfers << TransferLeft{7, QStringLiteral("3"), {8, 9}} << TransferLeft{12, QStringLiteral("4"), {}};
        const QStringList texts = transfersLeftTexts(left);
        QCOMPARE(texts.size(), 1);
        const std::optional<TransfersLeft> read = parseTransfersLeft(texts.first());
        QVERIFY2(read, qPrintable(texts.first()));
        QCOMPARE(*read, left);
        QCOMPARE(read->rclonePid, qint64(0));
    }

    void refusesAnotherForm_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("no transfer") << QStringLiteral("4242 abcd1234");
        QTest::newRow("no rclone") << QStringLiteral("x abcd1234 7/1");
        QTest::newRow("rclone 0") << QStringLiteral("0 abcd1234 7/1");
        QTest::newRow("job without key") << QStringLiteral("4242 abcd1234 7");
        QTest::newRow("job not a number") << QStringLiteral("4242 abcd1234 7/1 x/2");
        QTest::newRow("negative job") << QStringLiteral("4242 abcd1234 -7/1");
        QTest::newRow("bad job of the action") << QStringLiteral("4242 abcd1234 7/1/8/y");
    }
    void refusesAnotherForm() {
        QFETCH(QString, text);
        QVERIFY(!parseTransfersLeft(text));
    }
};

QTEST_GUILESS_MAIN(TestTransfersLeftMessage)
#include "tst_transfers_left_message.moc"
