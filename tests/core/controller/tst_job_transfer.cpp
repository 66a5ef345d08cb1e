// Job export and import on a temporary database: a round trip doubles every
// job with its own links, crafted files (children before parents, a parent
// listing children that are not in the file, a value of the wrong type, an
// object instead of a list, texts longer than a column takes) and the file name.
#include "controller/job_transfer.h"
#include "db/job.h"
#include "support/job_test_helpers.h"
#include "model/global.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

// JSON text written with single quotes.
QByteArray j(const char* text) {
    QByteArray b(text);
    b.replace('\'', '"');
    return b;
}

Job job(const QString& title, const QString& dst, bool child = false) {
    Job j = jobtest::tableJob(title, dst, child);
    j.setCreated(QStringLiteral("2026-06-10 15:30:00"));
    j.setLastUpdated(QStringLiteral("2026-06-10 15:30:00"));
    return j;
}

QList<qint64> idsOf(const std::optional<QString>& text) {
    QList<qint64> ids;
    for (const QJsonValue& v : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array())
        ids << v.toInteger();
    return ids;
}

// A parent with two children, as the job editor writes them; the parent's id.
qint64 saveFamily(const QString& title) {
    return jobtest::saveWithChildren(job(title, QStringLiteral("dst")), {"c1", "c2"});
}

} // namespace

class TestJobTransfer : public QObject {
    Q_OBJECT
    std::optional<jobtest::TempDatabase> m_db;

    QString writeFile(const QByteArray& text) {
        const QString path = m_db->filePath(QStringLiteral("jobs.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

private slots:
    void init() {
        m_db.emplace();
    }
    void cleanup() { m_db.reset(); }

    void fileName() {
        const QDateTime t(QDate(2026, 12, 14), QTime(21, 5, 3, 7));
        QCOMPARE(jobTransfer::jobsFileName(t), QStringLiteral("rclone_jobs_2026-12-14_21-05-03-007.json"));
        QVERIFY(jobTransfer::jobsFileName(t) != jobTransfer::jobsFileName(t.addMSecs(1)));
    }

    void exportThenImportDoublesEveryJob() {
        saveFamily(QStringLiteral("Nightly"));
        Job::insert(job(QStringLiteral("Alone"), QStringLiteral("dst")));
        const QList<Job> before = Job::getAll().value();
        const QString path = jobTransfer::exportJobsToTempFile(before);
        QVERIFY(!path.isEmpty());
        QVERIFY(path.startsWith(Global::tempFolder()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("[{\"id\":"));
        // Compact: no line breaks and no blanks between tokens (values may hold blanks).
        QVERIFY(!text.contains('\n'));
        QVERIFY(!text.contains("\": ") && !text.contains(", \"") && !text.contains("{ ") && !text.contains("[ "));
        QVERIFY(text.contains("\"title\":\"Nightly\""));

        const DbResult<QList<Job>> imported = jobTransfer::importJobsFromFile(path);
        QVERIFY2(imported.ok(), qPrintable(imported.error()));
        QCOMPARE(imported.value().size(), before.size());
        const QList<Job> after = Job::getAll().value();
        QCOMPARE(after.size(), 2 * before.size());
        // The copied parent lists the copies of its own children, and they name it.
        for (const Job& j : imported.value()) {
            if (j.title() != QStringLiteral("Nightly") || j.isChildJob() != QStringLiteral("false"))
                continue;
            const QList<qint64> children = idsOf(Job::get(*j.id()).value().anotherAddTargetList());
            QCOMPARE(children.size(), 2);
            for (const qint64 c : children) {
                QVERIFY(c > before.last().id().value());
                QCOMPARE(Job::get(c).value().parentId(), QString::number(*j.id()));
            }
        }
        QCOMPARE(Job::get(*imported.value().last().id()).value().created(), QStringLiteral("2026-06-10 15:30:00"));
    }

    void childrenBeforeParentsAndChildrenNotInTheFile() {
        const QByteArray text = j("["
              "{'id':11,'title':'T','isChildJob':'true','parentId':'10','dstRemote':'c1'},"
              "{'id':10,'title':'T','isChildJob':'false','anotherAddTargetList':'[11,12]'},"
              "{'id':20,'title':'Orphans','anotherAddTargetList':'[98,99]'},"
              "{'id':21,'title':'Lost child','isChildJob':'true','parentId':'77'}"
              "]");
        const DbResult<QList<Job>> imported = jobTransfer::importJobsFromFile(writeFile(text));
        QVERIFY2(imported.ok(), qPrintable(imported.error()));
        const QList<Job> jobs = imported.value();
        QCOMPARE(jobs.size(), 4);
        // Parents first, in file order, then the children.
        QCOMPARE(jobs[0].id(), 1);
        QCOMPARE(jobs[1].title(), QStringLiteral("Orphans"));
        const Job parent = Job::get(1).value();
        const Job child = Job::get(3).value();
        QCOMPARE(child.dstRemote(), QStringLiteral("c1"));
        QCOMPARE(parent.anotherAddTargetList(), QStringLiteral("[3]"));
        QCOMPARE(child.parentId(), QStringLiteral("1"));
        // Ids of the source database never stay.
        QCOMPARE(Job::get(2).value().anotherAddTargetList(), QStringLiteral("[]"));
        QCOMPARE(Job::get(4).value().parentId(), std::nullopt);
        // Missing times become the present time.
        QVERIFY(parent.created().value_or(QString()).startsWith(QDate::currentDate().toString(Qt::ISODate)));
    }

    // Entries without "id" are imported with ids of their own but cannot be
    // linked by id: a child naming the id such an entry stands for (-1) gets
    // no parent, and no parent's list can point to a child without one; the
    // links that do go by ids are kept.
    void entriesWithoutAnIdAreImportedUnlinked() {
        const QByteArray text = j("["
              "{'title':'Parent without id','isChildJob':'false','anotherAddTargetList':'[31]'},"
              "{'id':31,'title':'Its child','isChildJob':'true','parentId':'-1'},"
              "{'id':40,'title':'Parent','isChildJob':'false','anotherAddTargetList':'[41]'},"
              "{'title':'Child without id','isChildJob':'true','parentId':'40'}"
              "]");
        const DbResult<QList<Job>> imported = jobTransfer::importJobsFromFile(writeFile(text));
        QVERIFY2(imported.ok(), qPrintable(imported.error()));
        QStringList titles;
        for (const Job& job : imported.value())
            titles << job.title().value_or(QString());
        QCOMPARE(titles, (QStringList{"Parent without id", "Parent", "Its child", "Child without id"}));
        // A fresh database: the ids follow the insertion order.
        QCOMPARE(Job::get(1).value().anotherAddTargetList(), QStringLiteral("[3]"));
        QCOMPARE(Job::get(2).value().anotherAddTargetList(), QStringLiteral("[]"));
        QCOMPARE(Job::get(3).value().title(), QStringLiteral("Its child"));
        QCOMPARE(Job::get(3).value().parentId(), std::nullopt);
        QCOMPARE(Job::get(4).value().title(), QStringLiteral("Child without id"));
        QCOMPARE(Job::get(4).value().parentId(), QStringLiteral("2"));
        QCOMPARE(Job::getAll().value().size(), 4);
    }

    void badFilesImportNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("a value of the wrong type")
            << QByteArray(j("[{'id':1,'title':'Good'},{'id':2,'title':'Bad','type':'7'}]"));
        QTest::newRow("an id that is not a whole number") << QByteArray(j("[{'id':1.5,'title':'Bad'}]"));
        QTest::newRow("an object") << QByteArray(j("{'id':1,'title':'Bad'}"));
        QTest::newRow("not JSON") << QByteArray("[{\"id\":1,");
        QTest::newRow("an entry that is not an object") << QByteArray(j("[{'id':1,'title':'Good'},3]"));
        QTest::newRow("a child list that is not a list")
            << QByteArray(j("[{'id':1,'title':'Bad','anotherAddTargetList':'[\\'x\\']'}]"));
        // "Café" written in Latin-1, as an editor of another system may save it.
        QTest::newRow("not UTF-8 text") << QByteArray(j("[{'id':1,'title':'Good'},{'id':2,'title':'Caf\xe9'}]"));
        QTest::newRow("UTF-16 text") << QByteArray("\xff\xfe[\0{\0}\0]\0", 8);
    }
    void badFilesImportNothing() {
        QFETCH(QByteArray, text);
        Job::insert(job(QStringLiteral("Kept"), QStringLiteral("dst")));
        const DbResult<QList<Job>> imported = jobTransfer::importJobsFromFile(writeFile(text));
        QVERIFY(!imported.ok());
        QVERIFY(!imported.error().isEmpty());
        const QList<Job> all = Job::getAll().value();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().title(), QStringLiteral("Kept"));
    }

    // A text of a column's longest length is imported as it is; one character
    // more refuses the file with the entry, the column and the limit named,
    // and nothing is imported.
    void overlongTextsAreRefused_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("limit");
        QTest::newRow("title") << "title" << int(jobTransfer::kMaxImportTitleLength);
        QTest::newRow("source path") << "srcPath" << int(jobTransfer::kMaxImportPathLength);
        QTest::newRow("destination remote") << "dstRemote" << int(jobTransfer::kMaxImportNameLength);
        QTest::newRow("connection") << "connectionName" << int(jobTransfer::kMaxImportNameLength);
        QTest::newRow("settings") << "configJson" << int(jobTransfer::kMaxImportSettingsLength);
        QTest::newRow("time") << "lastExecution" << int(jobTransfer::kMaxImportShortLength);
    }
    void overlongTextsAreRefused() {
        QFETCH(QString, column);
        QFETCH(int, limit);
        QVERIFY(limit >= 64 && limit <= 1 << 20);
        const auto file = [&](int length) {
            nlohmann::json entry = {{"id", 1}, {"title", "Long"}, {"type", 7}, {"isChildJob", "false"}};
            // "é" is two bytes in the file and one character in the job.
            QString text(length, QChar(u'é'));
            entry[column.toStdString()] = text.toStdString();
            return QByteArray::fromStdString(nlohmann::json::array({entry}).dump());
        };
        Job::insert(job(QStringLiteral("Kept"), QStringLiteral("dst")));

        const DbResult<QList<Job>> atLimit = jobTransfer::importJobsFromFile(writeFile(file(limit)));
        QVERIFY2(atLimit.ok(), qPrintable(atLimit.ok() ? QString() : atLimit.error()));
        const Job stored = Job::get(*atLimit.value().first().id()).value();
        int index = -1;
        for (int c = 0; c < stored.columnCount(); ++c)
            if (stored.columnName(c) == column)
                index = c;
        QVERIFY(index > 0);
        QCOMPARE(stored.value(index).toString(), QString(limit, QChar(u'é')));

        const DbResult<QList<Job>> over = jobTransfer::importJobsFromFile(writeFile(file(limit + 1)));
        QVERIFY(!over.ok());
        QVERIFY2(over.error().contains(QStringLiteral("entry 1")) && over.error().contains(column) &&
                     over.error().contains(QString::number(limit)),
                 qPrintable(over.error()));
        QCOMPARE(Job::getAll().value().size(), 2);
    }
};

QTEST_MAIN(TestJobTransfer)
#include "tst_job_transfer.moc"
