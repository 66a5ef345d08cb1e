// The compare actions' pure parts: where a copy goes, the transfer bar's
// figures (speed and time left are the jobs area's) and texts, and a finished
// copy applied to its row.
#include "controller/jobs_area_rows.h"
#include "l10n/app_localizations.h"
#include "util/compare_transfer_util.h"

#include <QTest>

namespace {

// Sets just the two flags. A test that applies a copy has to add the row, and for a successful one
// the operation type and both side items as well.
TransferItemPtr item(bool completed, bool success) {
    auto t = TransferItemPtr::create();
    t->isCompleted = completed;
    t->isSuccess = success;
    return t;
}

// The sizes default to 0, so a call that gives counts alone describes a batch with no known bytes,
// and its progress is 0.
TransferItemsInfo info(qint64 count, qint64 complete, qint64 errors, qint64 total = 0, qint64 received = 0) {
    TransferItemsInfo i;
    i.totalCount = count;
    i.totalCompleteCount = complete;
    i.totalErrorCount = errors;
    i.totalSize = total;
    i.totalReceivedSize = received;
    return i;
}

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot it is named after once per
// row, so the column names and types there must match the QFETCH lines. The free functions under
// test are pure except applyFinishedCopy, which changes the row it is given.
class TestCompareTransferUtil : public QObject {
    Q_OBJECT
private slots:
    // The folder is the target base plus what is left of the source path once the source base and
    // the file name are cut off. For photos/2020/a.jpg under photos, /2020/a.jpg is left, then
    // /2020, which gives /backup/2020. The leading slash appears even though neither base has one.
    void destinationFolder_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sourceBase");
        QTest::addColumn<QString>("targetBase");
        QTest::addColumn<QString>("folder");
        QTest::newRow("one folder down") << "photos/2020/a.jpg" << "photos" << "backup" << "/backup/2020";
        // The file name "a" also occurs inside the folder name "ab". The name has to be cut from
        // the end of the path; removing the first match of its text would damage the folder.
        QTest::newRow("a file named like a folder") << "photos/ab/a" << "photos" << "backup" << "/backup/ab";
        // With an empty source base the result gets no leading slash, unlike the rows where a base
        // is cut off.
        QTest::newRow("empty base") << "x/y.txt" << "" << "backup" << "backup/x";
        QTest::newRow("local root") << "/etc/x.conf" << "/" << "backup" << "/backup/etc";
        // A slash at the end of either base must not change the result or leave a double slash in
        // it. The "target with a slash" row checks the same for the other side.
        QTest::newRow("base with a slash") << "photos/2020/a.jpg" << "photos/" << "backup" << "/backup/2020";
        // Nothing is left between base and name, so the target base itself is the folder, without
        // a slash at its end.
        QTest::newRow("file in the base") << "photos/a.jpg" << "photos" << "backup" << "/backup";
        QTest::newRow("absolute local paths") << "/tmp/l/sub/a.txt" << "/tmp/l" << "/tmp/r" << "/tmp/r/sub";
        QTest::newRow("target with a slash") << "/tmp/l/a.txt" << "/tmp/l" << "/tmp/r/" << "/tmp/r";
        // The root already ends in a slash, so plain joining would give "//sub".
        QTest::newRow("target root") << "/tmp/l/sub/a.txt" << "/tmp/l" << "/" << "/sub";
        // photos2 starts with the text "photos" but does not lie in that folder. The base is not
        // cut off then, and the whole source folder photos2/a goes below the target.
        QTest::newRow("base only a text prefix") << "photos2/a/b.jpg" << "photos" << "backup" << "/backup/photos2/a";
    }
    void destinationFolder() {
        QFETCH(QString, source);
        QFETCH(QString, sourceBase);
        QFETCH(QString, targetBase);
        QFETCH(QString, folder);
        QCOMPARE(compareDestinationFolder(source, sourceBase, targetBase), folder);
    }

    // Units change at 1024, not 1000: 1023 stays in B/s, and 1536 / 1024 gives 1.50 kB/s. Two
    // decimals are kept even for zero.
    void speed_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0.00 B/s";
        QTest::newRow("1536") << 1536.0 << "1.50 kB/s";
        QTest::newRow("1048576") << 1048576.0 << "1.00 MB/s";
        QTest::newRow("1023") << 1023.0 << "1023.00 B/s";
    }
    void speed() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(displaySpeed(bytes), text);
    }

    // The time is the bytes left divided by the speed, as hours, minutes and seconds: (10000 -
    // 4000) / 100 = 60 seconds, so 00:01:00.
    void remainingTime_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("a minute") << qint64(10000) << qint64(4000) << 100.0 << "00:01:00";
        // A speed of 0 gives zero time instead of a division by zero.
        QTest::newRow("speed 0") << qint64(10000) << qint64(4000) << 0.0 << "00:00:00";
        // 360000 seconds are 100 hours. The hours neither wrap into days at 24 nor get cut to two
        // digits.
        QTest::newRow("100 hours") << qint64(360000) << qint64(0) << 1.0 << "100:00:00";
        // 65 / 0.99 is about 65.66 seconds; the fraction is dropped, not rounded to 66.
        QTest::newRow("rounded down") << qint64(65) << qint64(0) << 0.99 << "00:01:05";
        // More received than the total would leave -10 bytes, and the text stops at zero rather
        // than showing a negative time.
        QTest::newRow("received more") << qint64(10) << qint64(20) << 1.0 << "00:00:00";
    }
    void remainingTime() {
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(double, speed);
        QFETCH(QString, text);
        // The function takes received before total, the reverse of the column order above. Both
        // are qint64, so the compiler would not notice a swap. The :: is needed because the slot
        // of the same name hides the function.
        QCOMPARE(::remainingTime(received, total, speed), text);
    }

    void progress() {
        // A total of 0 must not be divided by. QCOMPARE's tolerance for doubles is relative, so
        // against 0.0 the value has to be exactly zero.
        QCOMPARE(getProgress(5, 0), 0.0);
        QCOMPARE(progressPercentText(5, 0), QStringLiteral("0%"));
        QCOMPARE(progressPercentText(1, 8), QStringLiteral("13%"));  // 12.5 rounds up
        QCOMPARE(progressPercentText(45, 100), QStringLiteral("45%"));
    }

    void passTexts() {
        const AppLocalizations& t = AppLocalizations::current();
        TransferPass p = checkTransferPass(info(3, 3, 0, 10, 10), TransferState::transferring, false, 0);
        QVERIFY(p.done);
        QCOMPARE(p.statusText, QStringLiteral("3/3 ") + t.copied() + '.');
        QCOMPARE(p.progressText, QStringLiteral("100%(10 B/10 B) ") + t.completed() + '.');
        // The complete count includes the failed copies, so the number shown as copied is 5 - 2 =
        // 3.
        QCOMPARE(checkTransferPass(info(5, 5, 2), TransferState::transferring, false, 0).statusText,
                 QStringLiteral("3/5, 2 ") + t.errors() + '.');
        // For a cancelled batch the arithmetic is the same, 5 - 3 = 2, but the cancel word takes
        // the place of the errors word.
        QCOMPARE(checkTransferPass(info(5, 5, 3), TransferState::transferring, true, 0).statusText,
                 QStringLiteral("2/5, 3 ") + t.cancel() + '.');
        p = checkTransferPass(info(3, 1, 0, 100, 0), TransferState::start, false, 2);
        QVERIFY(!p.done);
        // The number shown is the copy being worked on: one is complete, so it is the second of
        // three.
        QCOMPARE(p.statusText, QStringLiteral("Copying 2/3 items."));
        // One item is one item, not "1 items".
        QCOMPARE(checkTransferPass(info(1, 0, 0, 100, 0), TransferState::start, false, 2).statusText,
                 QStringLiteral("Copying 1/1 item."));
        // p is still the three-item pass from before, since the one-item result was compared
        // without being stored. No byte has arrived there, so the preparing text stands in for a
        // percentage.
        QCOMPARE(p.progressText, t.preparingCopy() + "..");
        QCOMPARE(p.state, TransferState::start); // no bytes yet
        // The same batch with 45 of 100 bytes received: the first bytes move the state from start
        // to transferring.
        p = checkTransferPass(info(3, 1, 0, 100, 45), TransferState::start, false, 2);
        QCOMPARE(p.state, TransferState::transferring);
        QCOMPARE(p.progress, 0.45);
        // Only empty files: 0 % and done.
        p = checkTransferPass(info(2, 2, 0, 0, 0), TransferState::start, false, 0);
        QCOMPARE(p.progress, 0.0);
        QVERIFY(p.progressText.startsWith("0%"));
        // The state leaves start here without a single byte received, unlike in the three-item
        // pass above that still had copies to do.
        QCOMPARE(p.state, TransferState::transferring);
    }

    void finishedCopyTurnsTheRowEqual() {
        auto left = CompactFileItemPtr::create("id", "a.jpg", false, 5, "2024-01-02T03:04:05Z", "photos/2020/a.jpg",
                                               "photos/2020");
        auto row = CompareItemPtr::create(left, CompactFileItemPtr());
        TransferItemPtr done = item(true, true);
        done->row = row;
        done->operationType = FileOperationType::copyToRight;
        done->item = CompareTransferItemPtr::create();
        done->item->leftItem = FileItemPtr::create();
        done->item->leftItem->Name = "a.jpg";
        done->item->leftItem->Size = 5;
        done->item->rightItem = FileItemPtr::create();
        // On the receiving side Path holds the destination folder, not the file. The source's name
        // is added to it, which gives the /backup/2020/a.jpg checked below.
        done->item->rightItem->Path = "/backup/2020";
        QVERIFY(applyFinishedCopy(*done, false));
        QCOMPARE(row->type, FileComparisonType::equal);
        QCOMPARE(row->rightItem->Path, QStringLiteral("/backup/2020/a.jpg"));
        QCOMPARE(row->rightItem->Size, 5);
        // The row's left file has the ID "id", which must not be carried over to the new entry:
        // the copy is a different file.
        QVERIFY(row->rightItem->ID.isEmpty());
        // A failed copy marks its row, unless the batch was cancelled.
        auto other = CompareItemPtr::create(left, CompactFileItemPtr());
        TransferItemPtr failed = item(true, false);
        failed->row = other;
        // The cancelled call has to come first. Both calls use the same row, and after the second
        // one isError is set, so the check for an untouched row could no longer pass.
        QVERIFY(!applyFinishedCopy(*failed, true));
        QVERIFY(!other->isError);
        QVERIFY(applyFinishedCopy(*failed, false));
        QVERIFY(other->isError);
        // The failed row keeps its type, so it still counts as one to copy to the right.
        QCOMPARE(other->type, FileComparisonType::copyToRight);
        // Not finished: nothing.
        QVERIFY(!applyFinishedCopy(*item(false, true), false));
    }

    // A copy to the left writes the row's left side and leaves its right one:
    // the row names both files, each on its own side.
    void finishedCopyToLeftWritesTheLeftSide() {
        auto right = CompactFileItemPtr::create("id", "r.txt", false, 7, "2024-01-02T03:04:05Z", "backup/r.txt",
                                                "backup");
        auto row = CompareItemPtr::create(CompactFileItemPtr(), right);
        TransferItemPtr done = item(true, true);
        done->row = row;
        done->operationType = FileOperationType::copyToLeft;
        done->item = CompareTransferItemPtr::create();
        done->item->rightItem = FileItemPtr::create();
        done->item->rightItem->Name = "r.txt";
        done->item->rightItem->Size = 7;
        done->item->leftItem = FileItemPtr::create();
        // The receiving folder is used as it stands: "photos" gives photos/r.txt, with no leading
        // slash added, unlike the results of compareDestinationFolder.
        done->item->leftItem->Path = "photos";
        QVERIFY(applyFinishedCopy(*done, false));
        QCOMPARE(row->type, FileComparisonType::equal);
        QVERIFY(row->leftItem);
        QCOMPARE(row->leftItem->Path, QStringLiteral("photos/r.txt"));
        QCOMPARE(row->leftItem->Size, 7);
        QCOMPARE(row->rightItem, right); // the source's entry, untouched
        // The row and the test share this entry, so a change made inside it would pass the
        // comparison above. The path is therefore read as well.
        QCOMPARE(row->rightItem->Path, QStringLiteral("backup/r.txt"));
    }

    void actionRows() {
        const auto l = CompactFileItemPtr::create("l", "f", false, 1, "", "f", "");
        const auto r = CompactFileItemPtr::create("r", "f", false, 2, "", "f", "");
        // The sides given make the kinds of row: left file only, right file only, two files of
        // sizes 1 and 2, and a folder marked by the third argument. The row below has the same
        // entry on both sides and counts as equal.
        const CompareItem toRight(l, {}), toLeft({}, r), diff(l, r), folder(l, r, true);
        CompareItem same(l, l);
        QVERIFY(rowCopiesTo(toRight, FileOperationType::copyToRight));
        QVERIFY(rowCopiesTo(diff, FileOperationType::copyToRight));
        QVERIFY(!rowCopiesTo(toLeft, FileOperationType::copyToRight));
        QVERIFY(!rowCopiesTo(same, FileOperationType::copyToRight));
        // A folder row is refused although both its sides are filled and differ.
        QVERIFY(!rowCopiesTo(folder, FileOperationType::copyToLeft));
        // The second argument is true for the left side and false for the right, as the next check
        // shows with a row that has a left file alone.
        QVERIFY(rowHasFileOn(same, true) && rowHasFileOn(same, false));
        QVERIFY(rowHasFileOn(toRight, true) && !rowHasFileOn(toRight, false));
        QVERIFY(!rowHasFileOn(folder, true));
    }
};

// Makes a main() with a QCoreApplication, so the test runs without a display. The class with
// Q_OBJECT is defined in this .cpp, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestCompareTransferUtil)
#include "tst_compare_transfer_util.moc"
