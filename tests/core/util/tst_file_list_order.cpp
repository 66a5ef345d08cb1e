/*
 * Checks how a listing is sorted, counted and searched for repeated names, and how the row leading
 * to the parent folder is built. The sorting tests reorder a list in place, so they take a fresh
 * one from fixture() each time and compare the names left in it. The order of the rows in
 * fixture() matters: several expected results depend on rows with equal keys staying as they were
 * listed.
 */
#include "util/file_list_order.h"

#include <QTest>

namespace {
// For a folder the size and MIME type passed in are ignored and replaced by -1 and
// inode/directory. Path is the bare name, so a test needing a deeper item must set it afterwards.
FileItemPtr item(const QString& name, bool dir = false, qint64 size = 0, const QString& mime = {},
                 const QString& modTime = {}) {
    auto i = FileItemPtr::create();
    i->Name = name;
    i->Path = name;
    i->IsDir = dir;
    i->Size = dir ? -1 : size;
    i->MimeType = dir ? QStringLiteral("inode/directory") : mime;
    i->ModTime = modTime;
    return i;
}

QStringList names(const QList<FileItemPtr>& rows) {
    QStringList out;
    for (const FileItemPtr& r : rows)
        out << r->Name;
    return out;
}

// a.txt and A.txt share a MIME type and differ in case, and a.txt is listed first although it
// sorts second by name. That shows whether equal types keep the listed order or fall back to the
// name.
QList<FileItemPtr> fixture() {
    return {item("a.txt", false, 5, "text/plain", "2024-03-01T00:00:00Z"),
            item("B", true, 0, {}, "2024-01-01T00:00:00Z"),
            item("A.txt", false, 30, "text/plain", "2024-02-01T00:00:00Z"),
            item("pic.png", false, 10, "image/png", "2024-04-01T00:00:00Z"),
            item("Z", true, 0, {}, "2023-12-01T00:00:00Z")};
}
} // namespace

class TestFileListOrder : public QObject {
    Q_OBJECT
private slots:
    // Code units put capitals before small letters, so A.txt (65) comes before a.txt (97).
    void defaultOrderPutsFoldersFirstThenCodeUnits() {
        QList<FileItemPtr> rows = fixture();
        sortFileItemsDefault(rows);
        QCOMPARE(names(rows), QStringList({"B", "Z", "A.txt", "a.txt", "pic.png"}));
    }

    void columnOrders_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        const int asc = Qt::AscendingOrder, desc = Qt::DescendingOrder;
        // The name column does not put folders first: B and Z stand between A.txt and a.txt, by
        // code unit alone.
        QTest::newRow("name asc") << int(ColumnId::name) << asc << QStringList{"A.txt", "B", "Z", "a.txt", "pic.png"};
        QTest::newRow("name desc") << int(ColumnId::name) << desc << QStringList{"pic.png", "a.txt", "Z", "B", "A.txt"};
        QTest::newRow("date asc") << int(ColumnId::dateModified) << asc
                                  << QStringList{"Z", "B", "A.txt", "a.txt", "pic.png"};
        // The files go 30, 10, 5. Folders have size -1 and so come last, and as they tie, B stays
        // before Z as listed.
        QTest::newRow("size desc") << int(ColumnId::size) << desc << QStringList{"A.txt", "pic.png", "a.txt", "B", "Z"};
        // Folders stay first in both directions; files by MIME type.
        QTest::newRow("type asc") << int(ColumnId::type) << asc << QStringList{"B", "Z", "pic.png", "a.txt", "A.txt"};
        // This is not the ascending list reversed. The folders keep their place, and a.txt stays
        // before A.txt because rows of equal type are not swapped by the direction.
        QTest::newRow("type desc") << int(ColumnId::type) << desc << QStringList{"B", "Z", "a.txt", "A.txt", "pic.png"};
        QTest::newRow("icon keeps order") << int(ColumnId::icon) << asc
                                          << QStringList{"a.txt", "B", "A.txt", "pic.png", "Z"};
    }
    void columnOrders() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        QList<FileItemPtr> rows = fixture();
        sortFileItems(rows, ColumnId(column), Qt::SortOrder(order));
        QCOMPARE(names(rows), expected);
    }

    void duplicatesGiveTheFirstListedOncePerName() {
        const auto first = item("x");
        // x occurs three times, once as a folder: the kind plays no part, and it is still reported
        // once.
        const QList<FileItemPtr> rows{item("a"), first, item("x", true), item("b"), item("x"), item("b")};
        const QList<FileItemPtr> dups = findDuplicateNames(rows);
        QCOMPARE(names(dups), QStringList({"x", "b"}));
        QCOMPARE(dups.first(), first);
        // Names that differ only in case are no duplicates.
        QVERIFY(findDuplicateNames({item("a"), item("A")}).isEmpty());
    }

    void countsAddFileSizesAsTheyAre() {
        QList<FileItemPtr> rows = fixture();
        rows << item("odd", false, -1);
        // The fixture's files add up to 5 + 30 + 10 = 45, and the odd file's -1 is added as it is,
        // giving 44. The two folders also have size -1 but are left out of the sum; with them it
        // would be 42.
        QCOMPARE(countListing(rows), (ListingCounts{4, 2, 44}));
        QCOMPARE(countListing({}), (ListingCounts{0, 0, 0}));
    }

    // At the root the row is "." and stays at the empty path. Below it the row is ".." and leads
    // to the parent, which for a top folder such as a is the empty path again.
    void navigationRow_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::newRow("root") << "" << "." << "";
        QTest::newRow("a") << "a" << ".." << "";
        QTest::newRow("a/b") << "a/b" << ".." << "a";
    }
    void navigationRow() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        auto folder = item(path.section('/', -1), true);
        // item() has set Path to the last part only, so the full path must be put back or the
        // parent of a/b could not be found.
        folder->Path = path;
        folder->Remote = QStringLiteral("work");
        const FileItemPtr nav = makeNavigationRow(folder);
        QCOMPARE(nav->Name, name);
        QCOMPARE(nav->Path, parent);
        QVERIFY(nav->IsDir);
        QCOMPARE(nav->Size, -1);
        QCOMPARE(nav->Remote, std::optional<QString>(QStringLiteral("work")));
        QVERIFY(!nav->Parent);
        // The row is a folder but carries no MIME type, unlike the folders made by item().
        QVERIFY(nav->ModTime.isEmpty() && nav->MimeType.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileListOrder)
#include "tst_file_list_order.moc"
