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
            // What the window would have done at their ends, names with
            // spaces, slashes, commas and letters of any script among them.
            if (id % 3 == 0) {
                JobEndSteps end;
                end.type = id % 2 ? JobGroupType::copy : JobGroupType::move;
                end.subject = QStringLiteral("Fotos, 2024/ü %1").arg(id);
                end.places = QStringLiteral("/:home/ana/Fotos, 2024 \u2192 /:mnt/b/Fotos, 2024 ") + QString(id, u'x');
                if (id % 2 == 0) {
                    end.emptiedSourceFs = QStringLiteral("/");
                    end.emptiedSourcePath = QStringLiteral("home/ana/Fotos, 2024");
                }
                t.end = end;
            }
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

    // A transfer whose end names paths too long for one message goes
    // without them; the others keep theirs, each in a message of its own length.
    void longEndsStayWithinALine() {
        TransfersLeft left;
        left.rclonePid = 77;
        left.sessionId = QStringLiteral("s");
        for (qint64 id = 1; id <= 3; ++id) {
            TransferLeft t;
            t.jobId = id;
            t.runKey = QString::number(id);
            JobEndSteps end;
            end.type = JobGroupType::move;
            end.subject = QStringLiteral("folder");
            end.places = QString(id == 2 ? 5000 : 1200, u'p');
            end.emptiedSourceFs = QStringLiteral("/");
            end.emptiedSourcePath = QStringLiteral("a/folder");
            t.end = end;
            left.transfers << t;
        }
        TransfersLeft read;
        for (const QString& text : transfersLeftTexts(left)) {
            QVERIFY((QString::fromLatin1(kTransfersLeftMessage) + text).toLatin1().size() < comm::kMaxLineLength);
            const std::optional<TransfersLeft> part = parseTransfersLeft(text);
            QVERIFY2(part, qPrintable(text));
            read.transfers << part->transfers;
        }
        QCOMPARE(read.transfers.size(), 3);
        QCOMPARE(read.transfers[0], left.transfers[0]);
        QCOMPARE(read.transfers[2], left.transfers[2]);
        QCOMPARE(read.transfers[1].jobId, qint64(2));
        QVERIFY(!read.transfers[1].end);
    }

    // A message an earlier version wrote (no ends) still reads.
    void readsAMessageWithoutEnds() {
        const std::optional<TransfersLeft> read = parseTransfersLeft(QStringLiteral("4242 ab%20cd 7/k1 9/k2/10/11"));
        QVERIFY(read);
        QCOMPARE(read->transfers.size(), 2);
        QCOMPARE(read->transfers[1].batch, (QList<qint64>{10, 11}));
        QVERIFY(!read->transfers[0].end && !read->transfers[1].end);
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
        QTest::newRow("end of no kind") << QStringLiteral("4242 abcd1234 7/1/end=sideways,a,b");
        QTest::newRow("end without places") << QStringLiteral("4242 abcd1234 7/1/end=move,a");
        QTest::newRow("end with a source fs only") << QStringLiteral("4242 abcd1234 7/1/end=move,a,b,c");
        QTest::newRow("end before a job of the action") << QStringLiteral("4242 abcd1234 7/1/end=move,a,b/8");
        QTest::newRow("two ends") << QStringLiteral("4242 abcd1234 7/1/end=move,a,b/end=move,a,b");
    }
    void refusesAnotherForm() {
        QFETCH(QString, text);
        QVERIFY(!parseTransfersLeft(text));
    }
};

QTEST_GUILESS_MAIN(TestTransfersLeftMessage)
#include "tst_transfers_left_message.moc"
