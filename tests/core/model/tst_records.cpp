// Records read from rclone's answers: strict types, the edge cases of real answers.
#include "model/disk_usage.h"
#include "model/file_item.h"
#include "model/job_group_type.h"
#include "model/job_status.h"
#include "model/remote_about.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Text that does not parse gives an empty object, not an error. A typo in a literal therefore
// looks like missing fields, which matters in the tests that expect reading to fail.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }
} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void fileItemReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("size");
        // Holds the fields without braces and without Size, so that each row can close the object
        // itself and add its own form of Size, or none.
        const QByteArray base = R"("IsDir":false,"MimeType":"text/plain","ModTime":"2026-12-14T12:00:00Z","Name":"a","Path":"d/a")";
        QTest::newRow("listing entry") << "{" + base + R"(,"Size":7})" << true << qint64(7);
        // A fraction in Size is cut off, not rounded: 10.7 gives 10, not 11.
        QTest::newRow("real size truncated") << "{" + base + R"(,"Size":10.7})" << true << qint64(10);
        QTest::newRow("no size") << "{" + base + "}" << false << qint64(0);
        QTest::newRow("size as text") << "{" + base + R"(,"Size":"7"})" << false << qint64(0);
        // Written out in full because base already contains IsDir. Size is present, so the missing
        // IsDir is the only reason to refuse it.
        QTest::newRow("no IsDir") << QByteArray(R"({"MimeType":"x","ModTime":"t","Name":"a","Path":"a","Size":1})") << false << qint64(0);
        // This is 2^53 + 1, which a double cannot hold; going through one would give
        // 9007199254740992. The row passes only if the integer is kept whole.
        QTest::newRow("large size") << "{" + base + R"(,"Size":9007199254740993})" << true << qint64(9007199254740993LL);
    }
    void fileItemReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, size);
        QString error;
        // When reading fails the pointer is null and error holds a text; the tests below rely on
        // both.
        const FileItemPtr item = FileItem::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(bool(item), ok);
        if (ok) {
            QCOMPARE(item->Size, size);
            // These three keys are not in the listing JSON, and leaving them out is no error: they
            // stay unset.
            QVERIFY(!item->ID);
            QVERIFY(!item->Parent);
            QVERIFY(!item->Dirty);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void fileItemParentAndIdentity() {
        // Parent is itself a full file object and is read into a nested item. Its Size of -1 is
        // accepted.
        const FileItemPtr item = FileItem::fromJson(obj(
            R"({"ID":"x1","IsDir":false,"MimeType":"m","ModTime":"t","Name":"a","Path":"d/a","Size":1,
                "Parent":{"IsDir":true,"MimeType":"inode/directory","ModTime":"t","Name":"d","Path":"d","Size":-1}})"));
        QVERIFY(item);
        QCOMPARE(*item->ID, QStringLiteral("x1"));
        QVERIFY(item->Parent);
        QCOMPARE(item->Parent->Name, QStringLiteral("d"));
        QVERIFY(item->Parent->IsDir);
        // A round trip through toJson must lose nothing that toString shows, including the ID and
        // the parent.
        const FileItemPtr twin = FileItem::fromJson(item->toJson());
        QVERIFY(twin);
        QCOMPARE(twin->toString(), item->toString());
        QVERIFY(twin != item); // equal fields, different objects
        // The error item is one shared object, recognised by its address. A copy with the same
        // fields is not equal to it, so code that tests for the error must compare with
        // kErrorFileItem() itself.
        QVERIFY(kErrorFileItem() == kErrorFileItem());
        auto lookalike = FileItemPtr::create(*kErrorFileItem());
        QVERIFY(lookalike != kErrorFileItem());
        QCOMPARE(kErrorFileItem()->Name, QStringLiteral("Error"));
        QCOMPARE(kErrorFileItem()->Size, qint64(-1));
        QVERIFY(item->toString().startsWith(QStringLiteral("FileItem(ID: x1, IsDir: false, MimeType: m,")));
        // Unset fields are printed as null, and DisplayName comes last, so this also fixes the
        // order of the text form.
        QVERIFY(item->toString().endsWith(QStringLiteral(", Dirty: null, DisplayName: null)")));
        // Looks a field up by its name at run time; the result is convertible, as toLongLong()
        // shows.
        QCOMPARE(item->field(QStringLiteral("Size")).toLongLong(), 1);
    }

    void jobStatusReading() {
        // id is the one field needed here; the others are optional and have no value when absent.
        const auto minimal = JobStatus::fromJson(obj(R"({"id":7})"));
        QVERIFY(minimal);
        QCOMPARE(minimal->id(), 7);
        QVERIFY(!minimal->finished() && !minimal->output() && !minimal->error());
        // A whole number written as a real, 7.0, is accepted as the id 7.
        const auto real = JobStatus::fromJson(obj(R"({"id":7.0})"));
        QVERIFY(real);
        QCOMPARE(real->id(), 7);
        // First the id is missing, then an optional field has the wrong type. Optional means a key
        // may be absent, not that text is taken for a bool.
        QVERIFY(!JobStatus::fromJson(obj(R"({"finished":true})")));
        QVERIFY(!JobStatus::fromJson(obj(R"({"id":7,"finished":"yes"})")));
        // A running job as rclone 1.60 reports it: output null.
        const auto running = JobStatus::fromJson(obj(
            R"({"duration":0,"endTime":"0001-01-01T00:00:00Z","error":"","finished":false,"group":"job/6","id":6,"output":null,"startTime":"2026-12-14T12:53:13.62Z","success":false})"));
        QVERIFY(running);
        QCOMPARE(*running->group(), QStringLiteral("job/6"));
        QCOMPARE(*running->finished(), false);
        // A null output counts as no output, whereas finished, which is false in the same answer,
        // does have a value.
        QVERIFY(!running->output());
        QCOMPARE(JobStatus::fromJson(running->toJson()), running);
    }

    // Equality looks inside the nested output. a and b are read separately yet are equal and must
    // hash alike; c differs only in the order of its list, [2,1] for [1,2], and that is enough to
    // make it unequal.
    void jobStatusEquality() {
        const auto a = JobStatus::fromJson(obj(R"({"id":1,"output":{"a":[1,2]}})"));
        const auto b = JobStatus::fromJson(obj(R"({"id":1,"output":{"a":[1,2]}})"));
        const auto c = JobStatus::fromJson(obj(R"({"id":1,"output":{"a":[2,1]}})"));
        QCOMPARE(*a, *b);
        QCOMPARE(qHash(*a), qHash(*b));
        QVERIFY(*a != *c);
    }

    void diskUsageReading() {
        const auto d = DiskUsage::fromJson(obj(R"({"dir":"C:","info":{"Free":5,"Total":9}})"));
        QVERIFY(d);
        QCOMPARE(d->info().value(QStringLiteral("Free")), 5);
        // Values in info must be whole: 5.5 refuses the record, unlike a file's Size, where the
        // fraction is cut off. The next line shows that dir is required too.
        QVERIFY(!DiskUsage::fromJson(obj(R"({"dir":"C:","info":{"Free":5.5}})")));
        QVERIFY(!DiskUsage::fromJson(obj(R"({"info":{"Free":5}})")));
        QCOMPARE(*DiskUsage::fromJson(d->toJson()), *d);
    }

    // A count that is absent or null reads as -1, which keeps "not reported" apart from a real 0.
    // A fraction or a text refuses the whole record. In the rows that fail, the two zeros are only
    // fillers and are not compared.
    void remoteAboutReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("free");
        QTest::newRow("used only") << QByteArray(R"({"used":10})") << true << qint64(10) << qint64(-1);
        QTest::newRow("local disk") << QByteArray(R"({"free":5,"total":20,"used":15})") << true << qint64(15) << qint64(5);
        QTest::newRow("null free") << QByteArray(R"({"free":null,"used":1})") << true << qint64(1) << qint64(-1);
        // used is valid here, but the fraction in total alone makes the whole record fail.
        QTest::newRow("real total") << QByteArray(R"({"used":10,"total":1.5})") << false << qint64(0) << qint64(0);
        QTest::newRow("text used") << QByteArray(R"({"used":"10"})") << false << qint64(0) << qint64(0);
    }
    void remoteAboutReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(qint64, used);
        QFETCH(qint64, free);
        const auto a = RemoteAbout::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(bool(a), ok);
        if (ok) {
            QCOMPARE(a->used, used);
            QCOMPARE(a->free, free);
            // No row contains "other", so it has the same -1 in each successful case.
            QCOMPARE(a->other, -1);
        }
    }

    // An unknown label falls back to none, but a stored label that is absent gives no value at
    // all, so callers can tell the two apart. The enumerator is delete_ because delete is a C++
    // keyword; its text form drops the underscore.
    void jobGroupTypeLabels() {
        QCOMPARE(jobGroupTypeLabel(JobGroupType::newFolder), QStringLiteral("New Folder"));
        QCOMPARE(jobGroupTypeFromLabel(QStringLiteral("Delete")), JobGroupType::delete_);
        QCOMPARE(jobGroupTypeFromLabel(QStringLiteral("nonsense")), JobGroupType::none);
        QVERIFY(!jobGroupTypeFromStoredLabel(std::nullopt));
        QCOMPARE(jobGroupTypeToString(JobGroupType::sync), QStringLiteral("JobGroupType.sync"));
        QCOMPARE(jobGroupTypeToString(JobGroupType::delete_), QStringLiteral("JobGroupType.delete"));
        // Going from type to label and back must give the same type, so two types may not share a
        // label. A new type in kAllJobGroupTypes is covered without a change here.
        for (JobGroupType t : kAllJobGroupTypes)
            QCOMPARE(jobGroupTypeFromLabel(jobGroupTypeLabel(t)), t);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
