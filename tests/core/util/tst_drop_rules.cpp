// The drop rules as tables: acceptance, the folder that takes a drop, copy or move.
#include "util/drop_rules.h"

#include <QTest>

namespace {
// An empty name means the last part of the path, so a/x is named x. A root has an empty path and
// gets an empty name unless one is passed. Parent stays unset, and isDir is true unless the caller
// says otherwise.
FileItemPtr item(const QString& remote, const QString& path, bool isDir = true, const QString& name = {}) {
    auto f = FileItemPtr::create();
    f->Remote = remote;
    f->Path = path;
    f->IsDir = isDir;
    f->Name = name.isEmpty() ? path.section(QLatin1Char('/'), -1) : name;
    return f;
}
} // namespace

// The dragged or pasted items lie on remote "r" throughout, so a target on "r" tests the path
// rules and one on "s" tests what changes between remotes. Dragging and pasting have separate
// tables because they differ for some of the same paths.
class TestDropRules : public QObject {
    Q_OBJECT
private slots:
    // On the same remote a drop is refused onto the item itself, onto the folder it already lies
    // in and anywhere below the item. An empty targetName lets item() take the name from the path.
    void acceptance_data() {
        QTest::addColumn<QStringList>("dragged"); // paths on remote "r"
        QTest::addColumn<QString>("targetRemote");
        QTest::addColumn<QString>("targetPath");
        QTest::addColumn<bool>("targetIsDir");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("onto itself") << QStringList{"a/x"} << "r"
                                     << "a/x" << true << "" << false;
        QTest::newRow("its own folder") << QStringList{"a/x"} << "r"
                                        << "a" << true << "" << false;
        QTest::newRow("a folder inside it") << QStringList{"a/x"} << "r"
                                            << "a/x/y" << true << "" << false;
        // For a dragged a/x the sibling a/s is accepted but a folder below that sibling is not.
        // The limit comes from sharing the parent folder a; an item at the root is not bound by
        // it. Pasting has no such limit: its table accepts a/s/y.
        QTest::newRow("inside a sibling") << QStringList{"a/x"} << "r"
                                          << "a/s/y" << true << "" << false;
        QTest::newRow("a sibling") << QStringList{"a/x"} << "r"
                                   << "a/s" << true << "" << true;
        QTest::newRow("outside the folder") << QStringList{"a/x"} << "r"
                                            << "b" << true << "" << true;
        // Whole names are compared: "ab" and "a2" are not inside "a".
        QTest::newRow("ab/c for an item of a") << QStringList{"a/x"} << "r"
                                               << "ab/c" << true << "" << true;
        QTest::newRow("a2/y for an item of a") << QStringList{"a/x"} << "r"
                                               << "a2/y" << true << "" << true;
        // The parent of x is the root, whose path is empty. As a text prefix an empty path would
        // match every target, so root items need their own treatment.
        QTest::newRow("root item onto a top folder") << QStringList{"x"} << "r"
                                                     << "b" << true << "" << true;
        // An item at the root goes into any other folder, however deep.
        QTest::newRow("root item deeper") << QStringList{"x"} << "r"
                                          << "b/c" << true << "" << true;
        // The freedom of root items ends at their own tree: x goes neither into x/y nor into
        // x/y/z, while xy/z merely begins with the same letter and is accepted.
        QTest::newRow("top folder below itself") << QStringList{"x"} << "r"
                                                 << "x/y" << true << "" << false;
        QTest::newRow("top folder deep below itself") << QStringList{"x"} << "r"
                                                      << "x/y/z" << true << "" << false;
        QTest::newRow("top folder, a name it begins") << QStringList{"x"} << "r"
                                                      << "xy/z" << true << "" << true;
        // The root already holds x, so this is a drop where the item lies. The name is passed
        // because an empty path yields none.
        QTest::newRow("root item onto the root") << QStringList{"x"} << "r"
                                                 << "" << true << "r" << false;
        // Paths are compared within one remote only. The target a/x/y is refused on "r" as lying
        // inside the item, but on "s" it is an unrelated folder.
        QTest::newRow("another remote") << QStringList{"a/x"} << "s"
                                        << "a/x/y" << true << "" << true;
        QTest::newRow("another remote's root") << QStringList{"a/x"} << "s"
                                               << "" << true << "s" << true;
        // A file takes no drop, even on another remote where no path rule applies.
        QTest::newRow("a file") << QStringList{"a/x"} << "s"
                                << "f.txt" << false << "" << false;
        // The rows "." and ".." are refused by name. The same folder b on "s" under its own name
        // would take the drop.
        QTest::newRow("dot") << QStringList{"a/x"} << "s"
                             << "b" << true << "." << false;
        QTest::newRow("dot dot") << QStringList{"a/x"} << "s"
                                 << "" << true << ".." << false;
        // a/x alone could go into its sibling a/t, but a/t cannot go into itself, and one refused
        // item refuses the whole drop.
        QTest::newRow("one of several refuses") << QStringList{"a/x", "a/t"} << "r"
                                                << "a/t" << true << "" << false;
        // A root holds every folder of its remote: dropped there it would copy into itself.
        QTest::newRow("root onto its own top folder") << QStringList{""} << "r"
                                                      << "b" << true << "" << false;
        // The rule that a root holds every folder counts for its own remote; elsewhere it is
        // copied like any folder.
        QTest::newRow("root onto another remote") << QStringList{""} << "s"
                                                  << "b" << true << "" << true;
    }
    void acceptance() {
        QFETCH(QStringList, dragged);
        QFETCH(QString, targetRemote);
        QFETCH(QString, targetPath);
        QFETCH(bool, targetIsDir);
        QFETCH(QString, targetName);
        QFETCH(bool, accepted);
        // The dragged items are built with the default isDir, so each one is a folder here.
        QList<FileItemPtr> payload;
        for (const QString& p : dragged)
            payload << item("r", p);
        QCOMPARE(checkDropAcceptance(payload, item(targetRemote, targetPath, targetIsDir, targetName)),
                 accepted);
    }

    // A paste goes anywhere but into a pasted folder itself, below it, or where the items already are.
    void pasteAcceptance_data() {
        QTest::addColumn<QStringList>("pasted"); // paths on remote "r"; "/" at the end marks a folder
        QTest::addColumn<QString>("targetRemote");
        QTest::addColumn<QString>("targetPath");
        QTest::addColumn<bool>("targetIsDir");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("folder into itself") << QStringList{"a/x/"} << "r" << "a/x" << true << false;
        QTest::newRow("folder into its subfolder") << QStringList{"a/x/"} << "r" << "a/x/y/z" << true << false;
        // Refused because a is the folder the file is already in, not because of any nesting.
        QTest::newRow("where it lies") << QStringList{"a/x"} << "r" << "a" << true << false;
        // The same source and target paths are refused when dragged, in the "inside a sibling" row
        // above.
        QTest::newRow("file into a deep folder") << QStringList{"a/x"} << "r" << "a/s/y" << true << true;
        QTest::newRow("root file deeper") << QStringList{"x"} << "r" << "b/c" << true << true;
        QTest::newRow("xy is not inside x") << QStringList{"a/x/"} << "r" << "a/xy" << true << true;
        // Without its end slash this path is empty, which is the root of "r". Folder b lies inside
        // it, so the paste would put the root into itself.
        QTest::newRow("root folder on its remote") << QStringList{"/"} << "r" << "b" << true << false;
        QTest::newRow("root folder elsewhere") << QStringList{"/"} << "s" << "b" << true << true;
        QTest::newRow("another remote, same path") << QStringList{"a/x/"} << "s" << "a/x/y" << true << true;
        QTest::newRow("into a file") << QStringList{"a/x"} << "r" << "b/f.txt" << false << false;
        // The file a/x could go to b/y/z, but that target lies below the pasted folder b/y, so the
        // whole paste is refused.
        QTest::newRow("one of several refuses") << QStringList{"a/x", "b/y/"} << "r" << "b/y/z" << true << false;
    }
    void pasteAcceptance() {
        QFETCH(QStringList, pasted);
        QFETCH(QString, targetRemote);
        QFETCH(QString, targetPath);
        QFETCH(bool, targetIsDir);
        QFETCH(bool, accepted);
        QList<FileItemPtr> items;
        // p is a copy because the folder mark is cut off it below; the fetched list stays as it
        // was.
        for (QString p : pasted) {
            const bool dir = p.endsWith('/');
            if (dir)
                p.chop(1);
            items << item("r", p, dir);
        }
        QCOMPARE(checkPasteAcceptance(items, item(targetRemote, targetPath, targetIsDir)), accepted);
    }

    void targetFolder() {
        const FileItemPtr folder = item("r", "a");
        const FileItemPtr file = item("r", "a/f.txt", false);
        // item() leaves Parent unset, and a drop on a file is answered with exactly this parent,
        // as the same object.
        file->Parent = folder;
        QCOMPARE(dropTargetFolder(folder), folder);
        QCOMPARE(dropTargetFolder(file), folder);
    }

    // Without a key paste the remotes decide: the same one means move, another one means copy, and
    // Ctrl turns either into its opposite.
    void copyOrMove_data() {
        QTest::addColumn<QString>("targetRemote");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("keyPaste");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("copy");
        QTest::newRow("same remote") << "r" << false << false << false << false;
        QTest::newRow("same remote, Ctrl") << "r" << true << false << false << true;
        QTest::newRow("other remote") << "s" << false << false << false << true;
        QTest::newRow("other remote, Ctrl") << "s" << true << false << false << false;
        // Going by the remotes this would be a copy, as in "other remote". For a key paste the cut
        // mark decides instead, so it is a move.
        QTest::newRow("key paste, cut") << "s" << false << true << true << false;
        QTest::newRow("key paste, copied, same remote") << "r" << true << true << false << true;
    }
    void copyOrMove() {
        QFETCH(QString, targetRemote);
        QFETCH(bool, ctrl);
        QFETCH(bool, keyPaste);
        QFETCH(bool, cut);
        QFETCH(bool, copy);
        // The result is true for a copy and false for a move.
        QCOMPARE(dropIsCopy({item("r", "a/x")}, item(targetRemote, "b"), ctrl, keyPaste, cut), copy);
    }
};

QTEST_GUILESS_MAIN(TestDropRules)
#include "tst_drop_rules.moc"
