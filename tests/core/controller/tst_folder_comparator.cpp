/*
 * Runs a folder comparison over in-memory trees and checks the rows it yields, their order, its
 * counters and which listings it asks for. FakeTree supplies the answers, either folder by folder
 * through lister() or several levels at once through subtreeLister(), and both write to the same
 * call log. The tests set up a comparator, then run() drives its asynchronous generator to the end
 * through drain(), and rowText() turns each row into a short string to compare with the expected
 * text. The listers point back into the FakeTree, so a tree has to stay in place for as long as
 * its comparator is in use. Listers, entry test and parallel limit are set before a run starts,
 * and a stopped comparator needs reset() before it compares again.
 */
#include "controller/folder_comparator.h"
#include "controller/provider/compare_retrieving_notifier.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QTest>
#include <QTimer>

namespace {
// The size of a folder entry is never used: both fake listers report -1 for folders.
struct Entry {
    QString name;
    bool dir = false;
    qint64 size = 0;
};

// A lister over an in-memory tree: "remote|path" -> entries, or a failure.
struct FakeTree {
    // A key that is absent here lists as an empty folder without an error in lister(), so a
    // forgotten add() shows up as missing rows and not as a failure.
    QHash<QString, QList<Entry>> folders;
    // Uses the same "remote|path" keys. lister() fails for such a key whether or not the folder
    // was added, while subtreeLister() meets it only if it is also in folders.
    QSet<QString> failing;
    // Written at the start of each call, before any wait, so it keeps the order of the requests
    // and not that of the answers.
    QStringList calls;
    bool asyncAnswers = false;  // answer on a later turn of the event loop

    void add(const QString& remote, const QString& path, QList<Entry> entries) {
        folders.insert(remote + QLatin1Char('|') + path, entries);
    }

    FolderComparator::Lister lister() {
        // The folder is taken by value so that the coroutine keeps its own pointer across the
        // wait. The captured this is not kept alive by anything here: the tree must neither move
        // nor die while a listing is pending.
        return [this](FileItemPtr folder) -> QCoro::Task<FileListing> {
            const QString key = *folder->Remote + QLatin1Char('|') + folder->Path;
            calls.append(key);
            if (asyncAnswers) {
                QTimer t;
                // The log already holds this call, so the first one waits 20 - 1 = 19 ms, the
                // second 18 ms and the nineteenth 1 ms. The twentieth starts over at 20 ms.
                t.setSingleShot(true);
                // Later folders answer sooner, so answers arrive out of order.
                t.start(std::max(0, 20 - int(calls.size() % 20)));
                co_await t;
            }
            FileListing out;
            // Checked after the wait, so with asyncAnswers failures arrive late and out of order
            // too.
            if (failing.contains(key)) {
                out.error = QStringLiteral("Failed to load file items: 500, ") + folder->Path;
                co_return out;
            }
            for (const Entry& e : folders.value(key)) {
                auto f = FileItemPtr::create();
                f->Name = e.name;
                f->IsDir = e.dir;
                f->Size = e.dir ? -1 : e.size;
                // An entry of the root gets its bare name, without a leading slash, which keeps
                // its path equal to the key used in folders.
                f->Path = folder->Path.isEmpty() ? e.name : folder->Path + QLatin1Char('/') + e.name;
                f->ID = f->Path;
                f->Remote = folder->Remote;
                out.items.append(f);
            }
            co_return out;
        };
    }
};

// The same tree listed a few levels at a time, as a recursive listing does:
// "S|remote|root" calls; a subtree that holds a failing folder fails whole.
FolderComparator::SubtreeLister subtreeLister(FakeTree* tree) {
    // Scans the whole hash, whose order is arbitrary, and keeps the folders of this remote that
    // lie at or below root and within depth levels. The keys of the result are paths relative to
    // root, with the empty string for root itself.
    return [tree](QString remote, QString root, int depth) -> QCoro::Task<FolderComparator::SubtreeListing> {
        tree->calls.append(QStringLiteral("S|") + remote + QLatin1Char('|') + root);
        FolderComparator::SubtreeListing out;
        const QString prefix = remote + QLatin1Char('|');
        for (auto it = tree->folders.cbegin(); it != tree->folders.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            const QString path = it.key().mid(prefix.size());
            QString relative;
            if (path == root)
                relative = QString();
            else if (root.isEmpty())
                relative = path;
            else if (path.startsWith(root + QLatin1Char('/')))
                relative = path.mid(root.size() + 1);
            else
                continue;
            // With root "a", the folder "a" is level 0, "a/photos" is level 1 and "a/photos/2023"
            // is level 2. A depth of 1 therefore returns just the entries of the root.
            const int level = relative.isEmpty() ? 0 : int(relative.count(QLatin1Char('/'))) + 1;
            if (level >= depth)
                continue;
            // Stands after the depth check, so a failing folder that lies too deep for this call
            // does not fail it. Levels gathered earlier in the scan are dropped, because the hash
            // order would otherwise decide how much of them is returned.
            if (tree->failing.contains(it.key())) {
                out.levels.clear();
                out.error = QStringLiteral("Failed to load file items: 500, ") + root;
                co_return out;
            }
            QList<CompactFileItemPtr> items;
            for (const Entry& e : it.value()) {
                const QString p = path.isEmpty() ? e.name : path + QLatin1Char('/') + e.name;
                items.append(CompactFileItemPtr::create(p, e.name, e.dir, e.dir ? -1 : e.size, QString(), p, path));
            }
            // Inserted even when items is empty: the key tells that the folder was listed and
            // holds nothing, which differs from a folder that has no key.
            out.levels.insert(relative, items);
        }
        co_return out;
    };
}

const char* typeName(FileComparisonType t) {
    switch (t) {
    case FileComparisonType::copyToRight: return "R";
    case FileComparisonType::none: return "N";
    case FileComparisonType::copyToLeft: return "L";
    case FileComparisonType::equal: return "=";
    case FileComparisonType::notEqual: return "!";
    }
    return "?";
}

// Gives the type letter, then the left and the right side. A missing side is "-", a folder ends in
// "/" and has no size, a file carries its size in brackets: a left-only file x of 5 bytes reads "R
// x(5) -".
QString rowText(const CompareItemPtr& r) {
    const auto side = [](const CompactFileItemPtr& e) {
        if (!e)
            return QStringLiteral("-");
        return e->IsDir ? e->Name + QLatin1Char('/') : e->Name + QLatin1Char('(') + QString::number(e->Size) + QLatin1Char(')');
    };
    QString s = QString::fromLatin1(typeName(r->type)) + QLatin1Char(' ') + side(r->leftItem) + QLatin1Char(' ')
                + side(r->rightItem);
    if (r->listingError)
        s += QStringLiteral(" ERROR");
    return s;
}

// All batches, each as its rows' texts joined by " | ". stopAfter: call stop
// after that many batches and keep consuming.
QCoro::Task<QStringList> drain(FolderComparator* c, std::optional<QString> left, std::optional<QString> right,
                               int stopAfter = -1) {
    QStringList batches;
    auto gen = c->compareFolders(left, right);
    // Both begin() and the increment are awaited, since each may have to wait for a listing before
    // the next batch exists.
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it) {
        QStringList rows;
        for (const auto& r : *it)
            rows.append(rowText(r));
        batches.append(rows.join(QStringLiteral(" | ")));
        // The default of -1 never matches, as at least one batch is in the list by now. The loop
        // goes on after stop() so that the tests can see what a stopped comparison still yields.
        if (int(batches.size()) == stopAfter)
            c->stop();
    }
    co_return batches;
}

// Spins the event loop until drain() has finished, which lets the timers behind asynchronous
// answers fire while the test itself stays synchronous.
QStringList run(FolderComparator& c, std::optional<QString> l, std::optional<QString> r, int stopAfter = -1) {
    return QCoro::waitFor(drain(&c, l, r, stopAfter));
}
} // namespace

// Lets QList<Entry> serve as a column type in pairing_data(). The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Entry)

class TestFolderComparator : public QObject {
    Q_OBJECT

    FakeTree sampleTree() {
        // Covers an equal pair, a pair of differing size, entries on one side only and nested
        // folders. The name x is a file on the left and a folder on the right, which must give two
        // separate rows. The left side lists photos before docs, so sorting by name would change
        // the expected order.
        FakeTree t;
        t.add("L", "a", {{"same.txt", false, 10}, {"big.txt", false, 10}, {"onlyL.txt", false, 1},
                         {"photos", true}, {"docs", true}, {"x", false, 5}});
        t.add("R", "b", {{"same.txt", false, 10}, {"big.txt", false, 11}, {"onlyR.txt", false, 2},
                         {"docs", true}, {"music", true}, {"x", true}});
        t.add("L", "a/photos", {{"p1.jpg", false, 3}, {"2023", true}});
        t.add("L", "a/photos/2023", {{"p2.jpg", false, 4}});
        t.add("L", "a/docs", {{"d.txt", false, 1}});
        t.add("R", "b/docs", {{"d.txt", false, 1}, {"e.txt", false, 1}});
        t.add("R", "b/music", {{"m.mp3", false, 9}});
        t.add("R", "b/x", {{"inner.txt", false, 1}});
        return t;
    }

    // Rows: every folder listed alone, or below the bases through recursive listings.
    static void listingWays() {
        QTest::addColumn<bool>("subtrees");
        QTest::newRow("level by level") << false;
        QTest::newRow("subtrees") << true;
    }
    // The plain lister stays set with subtrees too, because the base folders and any subtree that
    // fails are listed through it. The tree is captured by address and must outlive the returned
    // comparator.
    static std::unique_ptr<FolderComparator> comparatorOver(FakeTree& t, bool subtrees) {
        auto c = std::make_unique<FolderComparator>("L", "a", "R", "b", t.lister());
        if (subtrees)
            c->setSubtreeLister(subtreeLister(&t));
        return c;
    }

private slots:
    void rowsComeDepthFirst_data() {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<bool>("asyncAnswers");
        QTest::addColumn<bool>("subtrees");
        QTest::newRow("one at a time") << 1 << false << false;
        QTest::newRow("overlapping") << 8 << false << false;
        QTest::newRow("overlapping, answers out of order") << 8 << true << false;
        QTest::newRow("subtrees, one at a time") << 1 << false << true;
        // The subtree lister never waits, so asyncAnswers delays just the listings that go through
        // lister(), here the two base folders.
        QTest::newRow("subtrees, overlapping, out of order") << 8 << true << true;
    }
    void rowsComeDepthFirst() {
        QFETCH(int, parallel);
        QFETCH(bool, asyncAnswers);
        QFETCH(bool, subtrees);
        FakeTree t = sampleTree();
        t.asyncAnswers = asyncAnswers;
        FolderComparator c("L", "a", "R", "b", t.lister());
        if (subtrees)
            c.setSubtreeLister(subtreeLister(&t));
        c.setMaxParallelListings(parallel);
        const QStringList batches = run(c, QString("a"), QString("b"));
        // A folder's file rows come together in one batch: the left entries in listing order, each
        // with its partner if it has one, then those found only on the right. After that each
        // subfolder has a batch for its own row, followed directly by its contents before the next
        // sibling. Folders found only on the right come last.
        const QStringList expected{
            "= same.txt(10) same.txt(10) | ! big.txt(10) big.txt(11) | R onlyL.txt(1) - | R x(5) - | L - onlyR.txt(2)",
            "N photos/ -",
            "R p1.jpg(3) -",
            "N photos/2023/ -",
            "R p2.jpg(4) -",
            "N docs/ docs/",
            "= d.txt(1) d.txt(1) | L - e.txt(1)",
            "N - music/",
            "L - m.mp3(9)",
            "N - x/",
            "L - inner.txt(1)",
        };
        // One expected list serves all data rows: neither the parallel limit, nor the order of the
        // answers, nor the way of listing may show in the result.
        QCOMPARE(batches, expected);
        QCOMPARE(c.listingErrorCount(), 0);
        // Through subtrees, only the base folders are listed alone.
        if (subtrees) {
            for (const QString& call : t.calls)
                QVERIFY2(call.startsWith("S|") || call == "L|a" || call == "R|b", qPrintable(call));
        }
    }

    void pairing_data() {
        QTest::addColumn<QList<Entry>>("left");
        QTest::addColumn<QList<Entry>>("right");
        QTest::addColumn<QString>("rows");
        QTest::newRow("equal") << QList<Entry>{{"a.txt", false, 10}} << QList<Entry>{{"a.txt", false, 10}}
                               << "= a.txt(10) a.txt(10)";
        QTest::newRow("size differs") << QList<Entry>{{"a.txt", false, 10}} << QList<Entry>{{"a.txt", false, 11}}
                                      << "! a.txt(10) a.txt(11)";
        QTest::newRow("case differs") << QList<Entry>{{"Report.txt", false, 1}}
                                      << QList<Entry>{{"report.txt", false, 1}}
                                      << "R Report.txt(1) - | L - report.txt(1)";
        // The left file is paired with both right files of its name, so it appears in two rows: 10
        // against 20 differs, 10 against 10 is equal.
        QTest::newRow("two right files of the name")
            << QList<Entry>{{"a.txt", false, 10}} << QList<Entry>{{"a.txt", false, 20}, {"a.txt#2", false, 10}}
            << "! a.txt(10) a.txt(20) | = a.txt(10) a.txt(10)";
        QTest::newRow("both empty") << QList<Entry>{} << QList<Entry>{} << "";
        // The first spelling is a plain e followed by a combining accent, the second a single
        // accented letter. They must pair as one name, while each side of the row keeps its own
        // spelling.
        const QString nfd = QStringLiteral("cafe\u0301.txt");
        const QString nfc = QStringLiteral("caf\u00e9.txt");
        QTest::newRow("composed and decomposed name")
            << QList<Entry>{{nfd, false, 4}} << QList<Entry>{{nfc, false, 4}}
            << QStringLiteral("= %1(4) %2(4)").arg(nfd, nfc);
        QTest::newRow("composed and decomposed name, sizes differ")
            << QList<Entry>{{nfd, false, 4}} << QList<Entry>{{nfc, false, 5}}
            << QStringLiteral("! %1(4) %2(5)").arg(nfd, nfc);
        // Treating the two spellings alike must not go as far as dropping the accent: cafe without
        // it is another file.
        QTest::newRow("accent and none") << QList<Entry>{{nfd, false, 4}} << QList<Entry>{{"cafe.txt", false, 4}}
                                         << QStringLiteral("R %1(4) - | L - cafe.txt(4)").arg(nfd);
    }
    void pairing() {
        QFETCH(QList<Entry>, left);
        QFETCH(QList<Entry>, right);
        QFETCH(QString, rows);
        FakeTree t;
        // Two right files of one name need distinct IDs: "#2" marks the second.
        t.add("L", "", left);
        t.add("R", "", right);
        // Copied into the closure below, which wraps it. The copy still points at t, so t is
        // declared before the comparator and destroyed after it.
        auto base = t.lister();
        FolderComparator c("L", "", "R", "", [base](FileItemPtr folder) -> QCoro::Task<FileListing> {
            FileListing l = co_await base(folder);
            // Cuts the name at the first "#" and leaves Path and ID alone, so "a.txt#2" turns into
            // a second file named a.txt with an ID of its own. Names without "#" stay whole. The
            // items were made anew for this listing, so the tree keeps its entries.
            for (auto& f : l.items)
                f->Name = f->Name.section(QLatin1Char('#'), 0, 0);
            co_return l;
        });
        const QStringList batches = run(c, QString(""), QString(""));
        // The separator makes an unexpected second batch visible. For two empty folders the text
        // is empty whether no batch came or a single one without rows.
        QCOMPARE(batches.join(QStringLiteral(" || ")), rows);
    }

    // An entry listed twice under one ID counts once, the later one in the
    // earlier one's place; IDs that only end alike stay apart.
    void repeatedIdsKeepTheLaterEntryInTheEarlierPlace() {
        const QString longEnd = QStringLiteral("/a/very/long/folder/name/that/ends/alike.txt");
        auto entry = [](QString id, QString name, qint64 size) {
            return CompactFileItemPtr::create(id, name, false, size, QString(), name, QString());
        };
        // id-1 comes first with size 1 and last with size 5, so the expected first row is
        // a.txt(5), ahead of b.txt. The two long IDs differ in their first character alone, which
        // a comparison or hash that looked just at the end would miss.
        const QList<CompactFileItemPtr> left{entry("id-1", "a.txt", 1), entry("id-2", "b.txt", 2),
                                             entry("x" + longEnd, "c.txt", 3), entry("y" + longEnd, "d.txt", 4),
                                             entry("id-1", "a.txt", 5)};
        // Pairs one level directly, without any listing. The right side is empty, so each entry
        // that survives becomes a copy-to-right row.
        const FolderComparator::Level level =
            FolderComparator::pairLevel(left, {}, QString("a"), QString("b"), QString("a"), QString("b"));
        QStringList rows;
        for (const CompareItemPtr& r : level.fileRows)
            rows.append(rowText(r));
        QCOMPARE(rows, (QStringList{"R a.txt(5) -", "R b.txt(2) -", "R c.txt(3) -", "R d.txt(4) -"}));
    }

    void rootPathsGiveBareNames() {
        FakeTree t;
        t.add("L", "", {{"top", true}});
        t.add("L", "top", {{"sub", true}});
        t.add("L", "top/sub", {});
        t.add("R", "", {});
        FolderComparator c("L", "", "R", "", t.lister());
        // The root has no files and top/sub has no entries, and neither may add an empty batch:
        // just the two folder rows come.
        QCOMPARE(run(c, QString(""), QString("")), (QStringList{"N top/ -", "N top/sub/ -"}));
        QVERIFY(t.calls.contains("L|top/sub"));
    }

    void missingSideListsNothing() {
        FakeTree t;
        t.add("L", "a", {{"f", false, 1}});
        FolderComparator c("L", "a", "R", "b", t.lister());
        // A side given as nullopt counts as empty and is not asked for at all, so the left file
        // becomes a copy-to-right row and the log below holds a single call.
        QCOMPARE(run(c, QString("a"), std::nullopt), QStringList{"R f(1) -"});
        QCOMPARE(t.calls, QStringList{"L|a"});
    }

    void excludedRowsAreLeftOutAndCounted_data() { listingWays(); }
    void excludedRowsAreLeftOutAndCounted() {
        QFETCH(bool, subtrees);
        FakeTree t = sampleTree();
        t.failing.insert("R|b/x");
        const auto comparator = comparatorOver(t, subtrees);
        FolderComparator& c = *comparator;
        // Left: big.txt, the docs folder and the 2023 folder; right: onlyR.txt,
        // e.txt and the x folder (which cannot be listed).
        c.setEntryTest([](const CompactFileItem& e, int side) {
            const QString name = e.Path.section(QLatin1Char('/'), -1);
            if (side == 0)
                return name == "big.txt" || name == "docs" || name == "2023";
            return name == "onlyR.txt" || name == "e.txt" || name == "x";
        });
        const QStringList batches = run(c, QString("a"), QString("b"));
        const QStringList expected{
            // big.txt's pair (2) and onlyR.txt (1) are left out; same.txt's pair stays.
            "= same.txt(10) same.txt(10) | R onlyL.txt(1) - | R x(5) -",
            "N photos/ -",
            "R p1.jpg(3) -",
            // The 2023 folder's row is left out (1), its file is still compared.
            "R p2.jpg(4) -",
            // The docs pair (2) is left out; d.txt's pair stays, e.txt (1) is left out.
            "= d.txt(1) d.txt(1)",
            "N - music/",
            "L - m.mp3(9)",
            // x's folder row is left out (1), and with it the error row of its listing.
        };
        QCOMPARE(batches, expected);
        // Counts entries, not rows: the pairs big.txt and docs give 2 each, and onlyR.txt, 2023,
        // e.txt and x give 1 each, 8 in total from 6 rows.
        QCOMPARE(c.leftOutCount(), 2 + 1 + 1 + 2 + 1 + 1);
        // Leaving out the row of x does not keep the folder from being listed, and its failure
        // still counts although no error row is shown.
        QCOMPARE(c.listingErrorCount(), 1);

        // Without a test nothing is left out.
        FakeTree t2 = sampleTree();
        FolderComparator c2("L", "a", "R", "b", t2.lister());
        QCOMPARE(run(c2, QString("a"), QString("b")).size(), 11);
        QCOMPARE(c2.leftOutCount(), 0);
    }

    void unlistableFolderIsAnErrorRow_data() { listingWays(); }
    void unlistableFolderIsAnErrorRow() {
        QFETCH(bool, subtrees);
        FakeTree t = sampleTree();
        t.failing.insert("R|b/docs");
        const auto comparator = comparatorOver(t, subtrees);
        FolderComparator& c = *comparator;
        c.setMaxParallelListings(1);
        const QStringList batches = run(c, QString("a"), QString("b"));
        const int at = int(batches.indexOf("N docs/ docs/"));
        // Also guards the lookups below against the -1 of a missing row. Index 0 would be wrong as
        // well, because the file rows of the base come first.
        QVERIFY(at > 0);
        QCOMPARE(batches.at(at + 1), QStringLiteral("N docs/ docs/ ERROR"));
        QCOMPARE(batches.at(at + 2), QStringLiteral("N - music/"));
        // The left docs folder could be listed, yet its d.txt must not appear: with the right side
        // unknown it would look like a file that has to be copied.
        for (const QString& b : batches)
            QVERIFY2(!b.contains(" d.txt(") && !b.contains(" e.txt("), qPrintable(b));
        QCOMPARE(c.listingErrorCount(), 1);
        // The failed subtree was listed level by level instead.
        if (subtrees) {
            QVERIFY(t.calls.contains("S|R|b/docs"));
            QVERIFY(t.calls.contains("R|b/docs"));
        }

        // A failure below the bases costs one folder and is counted, but it does not fail the
        // comparison.
        QVERIFY(!c.baseFailure());

        // A failing base folder fails the comparison: no rows at all, and the
        // side with its reason.
        FakeTree t2 = sampleTree();
        t2.failing.insert("L|a");
        FolderComparator c2("L", "a", "R", "b", t2.lister());
        QCOMPARE(run(c2, QString("a"), QString("b")), QStringList());
        QCOMPARE(c2.listingErrorCount(), 1);
        QVERIFY(c2.baseFailure());
        QCOMPARE(c2.baseFailure()->left, std::optional<QString>(QStringLiteral("Failed to load file items: 500, a")));
        QVERIFY(!c2.baseFailure()->right);
        // The next comparison starts without it.
        c2.reset();
        QVERIFY(!c2.baseFailure());
    }

    void stopInTheMiddle_data() { listingWays(); }
    void stopInTheMiddle() {
        QFETCH(bool, subtrees);
        FakeTree t = sampleTree();
        const auto comparator = comparatorOver(t, subtrees);
        FolderComparator& c = *comparator;
        c.setMaxParallelListings(1);
        // The second batch is the photos row, so stop() comes before its contents are read. The
        // rows of docs, music and x are known from the base listings and still come, which makes 1
        // batch of files and 4 of folders.
        const QStringList batches = run(c, QString("a"), QString("b"), 2);
        // The photos row came; its sub-call ends at once, and so do the others.
        QCOMPARE(batches.size(), 5);
        QCOMPARE(batches.at(1), QStringLiteral("N photos/ -"));
        for (int i = 2; i < batches.size(); ++i)
            QVERIFY2(batches.at(i).startsWith("N "), qPrintable(batches.at(i)));
        // With a limit of 1, no subfolder and no subtree has been asked for by the time of the
        // stop, and none may be asked for after it.
        QCOMPARE(t.calls, (QStringList{"L|a", "R|b"}));
        QVERIFY(c.isStopped());
        // The stop lasts beyond the run: a direct fetch comes back empty, although the folder has
        // entries, until reset() is called.
        QVERIFY(QCoro::waitFor(c.fetchFileList("L", "a")).isEmpty());

        c.reset();
        QVERIFY(!c.isStopped());
        QCOMPARE(run(c, QString("a"), QString("b")).size(), 11);
    }

    void readsARecursiveListingIntoLevels() {
        const auto entry = [](const char* path, const char* name, bool dir, int size) {
            // The size is put in without quotes so that it reads as a JSON number. The
            // four-argument form of arg() fills the places in one pass, so a replaced text is not
            // searched for further markers.
            return QStringLiteral("{\"Path\":\"%1\",\"Name\":\"%2\",\"Size\":%3,\"ModTime\":\"t\",\"IsDir\":%4}")
                .arg(QLatin1String(path), QLatin1String(name), QString::number(size),
                     dir ? QStringLiteral("true") : QStringLiteral("false"));
        };
        const QByteArray body = QStringLiteral("{\"list\":[%1,%2,%3,%4]}")
                                    .arg(entry("a/b/f.txt", "f.txt", false, 3), entry("a/b/s", "s", true, -1),
                                         entry("a/b/s/g.txt", "g.txt", false, 4), entry("a/b/s/t", "t", true, -1))
                                    .toUtf8();
        // The root as the walk spells it; rclone writes it back cleaned.
        const auto sub = FolderComparator::readSubtree(body, QStringLiteral("a//b/"));
        QVERIFY(!sub.error);
        // The levels are the root and "s". The folder t is an entry of "s" but has no level of its
        // own, as nothing below it is in the answer.
        QCOMPARE(sub.levels.keys().size(), 2);
        QCOMPARE(sub.levels.value("").size(), 2);
        QCOMPARE(sub.levels.value("").at(1)->Name, QStringLiteral("s"));
        QCOMPARE(sub.levels.value("s").size(), 2);
        QCOMPARE(sub.levels.value("s").at(0)->Size, 4);
        // The parent path is built on the root exactly as the caller spelled it, doubled slashes
        // included, while the ID keeps the cleaned path from the answer.
        QCOMPARE(sub.levels.value("s").at(0)->ParentPath, QStringLiteral("a//b//s"));
        QCOMPARE(sub.levels.value("s").at(0)->ID, QStringLiteral("a/b/s/g.txt"));

        // An entry outside the root, or an answer that is not a listing: an error.
        QVERIFY(FolderComparator::readSubtree(body, QStringLiteral("x")).error);
        QVERIFY(FolderComparator::readSubtree("{\"list\":3}", QStringLiteral("a/b")).error);
    }

    // Listings run ahead of a walk that stands still: one that has come back
    // frees its place for the next at once, and no more than the limit are
    // ever under way together. The rows still come whole and in order.
    void listingsGoOnWhileTheWalkWaits() {
        constexpr int kFolders = 12;
        constexpr int kParallel = 4;
        // The lister and the walk share these counters by reference. Plain integers are enough
        // because both run as coroutines on the event loop of the test.
        int underWay = 0;
        int most = 0;
        int answered = 0;
        const auto lister = [&](FileItemPtr folder) -> QCoro::Task<FileListing> {
            ++underWay;
            most = std::max(most, underWay);
            // The wait makes each listing really suspend. Without it a listing would finish inside
            // its own call and underWay could never rise above 1.
            QTimer answer;
            answer.setSingleShot(true);
            answer.start(1);
            co_await answer;
            --underWay;
            ++answered;
            FileListing out;
            // Each base holds the same 12 folders, f0 to f11, and each of those holds one file,
            // x0.txt of size 0, so everything pairs up.
            const bool base = folder->Path == "a" || folder->Path == "b";
            for (int i = 0; i < kFolders; ++i) {
                auto f = FileItemPtr::create();
                f->Name = base ? QStringLiteral("f%1").arg(i) : QStringLiteral("x%1.txt").arg(i);
                f->IsDir = base;
                f->Size = base ? -1 : i;
                f->Path = folder->Path + QLatin1Char('/') + f->Name;
                f->ID = f->Path;
                f->Remote = folder->Remote;
                out.items.append(f);
                if (!base)
                    break;
            }
            co_return out;
        };
        FolderComparator c("L", "a", "R", "b", lister);
        c.setMaxParallelListings(kParallel);
        // Kept in a named variable because the coroutine reads its captures through the closure. A
        // temporary closure called on the spot would be gone by the first resume if the task were
        // kept any longer.
        const auto walk = [&]() -> QCoro::Task<int> {
            auto gen = c.compareFolders(QString("a"), QString("b"));
            auto it = co_await gen.begin();
            int rows = int((*it).size());
            // The walk stands at its first row until every folder has been listed.
            QElapsedTimer waited;
            waited.start();
            // Waits for 2 base listings plus 12 folders on each side, 26 in all, without advancing
            // the generator. Sleeping through the event loop lets the listings proceed, and the 20
            // second limit ends the test if they hang.
            while (answered < 2 + 2 * kFolders && waited.elapsed() < 20000)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // No row count can be negative, so -1 makes the comparison of rows fail after a
            // timeout.
            if (answered < 2 + 2 * kFolders)
                co_return -1;
            for (co_await ++it; it != gen.end(); co_await ++it)
                rows += int((*it).size());
            co_return rows;
        };
        const int rows = QCoro::waitFor(walk());
        QCOMPARE(rows, 2 * kFolders); // a folder row and its file's row each
        QCOMPARE(answered, 2 + 2 * kFolders);
        // The bound is one below the limit that was set: with 4 allowed, no more than 3 listings
        // may overlap here.
        QVERIFY2(most <= kParallel - 1, qPrintable(QString::number(most)));
    }

    void rowTypes() {
        auto file = [](QString n, qint64 s) { return CompactFileItemPtr::create(n, n, false, s, "", n, ""); };
        auto dir = [](QString n) { return CompactFileItemPtr::create(n, n, true, -1, "", n, ""); };
        QCOMPARE(CompareItem(file("a", 1), {}).type, FileComparisonType::copyToRight);
        QCOMPARE(CompareItem({}, file("a", 1)).type, FileComparisonType::copyToLeft);
        QCOMPARE(CompareItem(file("a", 1), file("a", 1)).type, FileComparisonType::equal);
        QCOMPARE(CompareItem(file("a", 1), file("a", 2)).type, FileComparisonType::notEqual);
        // The left-only file above is a copy to the right, but with true as the third argument the
        // left-only folder gets no direction.
        QCOMPARE(CompareItem(dir("a"), {}, true).type, FileComparisonType::none);
        // Pins the number as well as the name: a new enumerator placed before this one would shift
        // it.
        QCOMPARE(int(FileComparisonType::notEqual), 4);
        const CompareItem row(file("a", 1), file("a", 1));
        QVERIFY(row.isVisible);
        QVERIFY(!row.isError);
    }

    void retrievingCounter() {
        CompareRetrievingNotifier n;
        n.addFileCount(3);
        n.addFileCount(4);
        QCOMPARE(n.state(), 7);
        n.clearValue();
        QCOMPARE(n.state(), 0);
        // The provider hands out the same notifier on each call, so whatever was counted before
        // has to be cleared for the 2 to be exact.
        compareRetrievingProvider().clearValue();
        compareRetrievingProvider().addFileCount(2);
        QCOMPARE(compareRetrievingProvider().state(), 2);
    }
};

// Creates a core application without a GUI, which provides the event loop that the timers and
// waitFor() need. The moc file is included below because the class with Q_OBJECT is defined in a
// source file.
QTEST_GUILESS_MAIN(TestFolderComparator)
#include "tst_folder_comparator.moc"
