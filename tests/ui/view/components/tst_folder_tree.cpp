// The lazy folder tree model with a lister the test answers by hand:
// overlapping listings, failures, answers that arrive after the roots changed,
// and one insertion per listing.

#include "view/components/folder_tree.h"

#include <QAbstractItemModelTester>
#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

namespace {
// The name is the last section of the path, so "a/b" gives "b", while the empty path of a root
// gives "/".
FileItemPtr folder(const QString& remote, const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Remote = remote;
    f->Path = path;
    f->Name = path.isEmpty() ? QStringLiteral("/") : path.section(QLatin1Char('/'), -1);
    return f;
}

// Listings wait until the test answers them, in any order.
class Gate : public QObject {
    Q_OBJECT
public:
    // The id ties an answer to one call of the lister. The folder alone would not do, as two
    // listings of the same folder can wait together.
    struct Pending {
        FileItemPtr folder;
        int id;
    };
    QList<Pending> pending;
    int nextId = 0;

    // The lister keeps a pointer to this gate, so the gate has to outlive every listing still
    // waiting. The cancel token is ignored: a listing ends only when answer() is called for it.
    FolderTreeModel::Lister lister() {
        return [this](FileItemPtr f, QPointer<API::CancelToken>) -> QCoro::Task<FileListing> {
            const int id = nextId++;
            pending.append({f, id});
            FileListing answer;
            // Each waiting listing wakes on every answered signal and goes back to waiting unless
            // the id is its own. With ids 0 and 1 waiting, the answer for 0 ends the first and
            // sends the second round the loop again.
            while (true) {
                const auto [answeredId, listing] = co_await qCoro(this, &Gate::answered);
                if (answeredId == id) {
                    answer = listing;
                    break;
                }
            }
            co_return answer;
        };
    }
    // Answers the listing `index` of the pending ones with subfolders `names` (or an error).
    void answer(int index, const QStringList& names, std::optional<QString> error = std::nullopt) {
        // Taking an entry shifts the later ones down, so answering index 0 twice reaches id 0 and
        // then id 1. The index must be that of a listing already waiting.
        const Pending p = pending.takeAt(index);
        FileListing l;
        l.error = error;
        if (!error)
            for (const QString& n : names) {
                // Below a root the child's path is just its name, without a leading slash; below
                // "src" the name "a" becomes "src/a". Each answer makes new items, even for names
                // given before.
                auto c = folder(*p.folder->Remote, p.folder->Path.isEmpty() ? n : p.folder->Path + "/" + n);
                c->Parent = p.folder;
                l.items << c;
            }
        emit answered(p.id, l);
    }

signals:
    void answered(int id, FileListing listing);
};
} // namespace

// Each test starts a listing, answers it through the gate and only then waits for the task.
// Waiting first would block, since nothing else answers.
class TestFolderTree : public QObject {
    Q_OBJECT
private slots:
    void unlistedFolderCanBeOpenedListedEmptyCannot() {
        const FileItemPtr root = folder("r", "");
        FolderTreeModel model({root}, FolderTreeModel::KeyMode::remoteAndPath);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Gate gate;
        model.setLister(gate.lister());
        const QModelIndex r = model.indexForItem(root);
        // Before its first listing a folder claims to have children, so that a view offers to open
        // it.
        QVERIFY(model.hasChildren(r));
        QCOMPARE(model.nodeState(root), FolderTreeModel::NodeState::unlisted);
        auto task = model.loadChildren(root);
        QCOMPARE(model.nodeState(root), FolderTreeModel::NodeState::loading);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        gate.answer(0, {});
        QCOMPARE(QCoro::waitFor(std::move(task)).listed, true);
        // An empty answer counts as listed but must not announce an insertion, as there are no
        // rows to insert.
        QCOMPARE(inserted.size(), 0);
        QVERIFY(!model.hasChildren(r));
        QCOMPARE(model.nodeState(root), FolderTreeModel::NodeState::empty);
    }

    // A failed listing stores nothing: the folder can be opened again.
    void failureIsNotStored() {
        const FileItemPtr root = folder("r", "");
        FolderTreeModel model({root}, FolderTreeModel::KeyMode::pathOnly);
        Gate gate;
        model.setLister(gate.lister());
        QSignalSpy failed(&model, &FolderTreeModel::listingFailed);
        auto task = model.loadChildren(root);
        gate.answer(0, {}, QStringLiteral("connection refused"));
        const auto outcome = QCoro::waitFor(std::move(task));
        QCOMPARE(outcome.error, std::optional<QString>("connection refused"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(model.nodeState(root), FolderTreeModel::NodeState::unlisted);
        // No force is passed here: after a failure a plain call has to reach the lister again, or
        // the gate would have nothing to answer.
        auto again = model.loadChildren(root);
        gate.answer(0, {"a", "b"});
        QVERIFY(QCoro::waitFor(std::move(again)).listed);
        QCOMPARE(model.rowCount(model.indexForItem(root)), 2);
    }

    // Two listings of a folder not yet listed: the first answer's rows stay
    // (and what was opened below them); a forced listing replaces them in one
    // removal and one insertion.
    void overlappingListings() {
        const FileItemPtr root = folder("r", "");
        FolderTreeModel model({root}, FolderTreeModel::KeyMode::remoteAndPath);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Gate gate;
        model.setLister(gate.lister());
        auto first = model.loadChildren(root);
        // The second call is not merged with the first, so the gate now holds ids 0 and 1, both
        // for the root.
        auto second = model.loadChildren(root);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        gate.answer(0, {"a", "b"});
        QVERIFY(QCoro::waitFor(std::move(first)).listed);
        const FileItemPtr a = model.itemAt(model.index(0, 0, model.indexForItem(root)));
        // Index 0 is now the second listing. Its extra "c" makes a wrongly stored answer visible:
        // the count would be 3 instead of 2.
        gate.answer(0, {"a", "b", "c"});
        QVERIFY(QCoro::waitFor(std::move(second)).listed);
        QCOMPARE(model.rowCount(model.indexForItem(root)), 2);
        QCOMPARE(model.itemAt(model.index(0, 0, model.indexForItem(root))), a);
        QCOMPARE(inserted.size(), 1);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        auto forced = model.loadChildren(root, true);
        gate.answer(0, {"a", "b", "c"});
        QVERIFY(QCoro::waitFor(std::move(forced)).listed);
        QCOMPARE(removed.size(), 1);
        // This spy has counted since before the first answer: one insertion then, and one for all
        // three forced rows.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.rowCount(model.indexForItem(root)), 3);
        // The name is "a" again, but the item is the one made for the forced answer.
        QVERIFY(model.itemAt(model.index(0, 0, model.indexForItem(root))) != a);
    }

    // An answer that ends after the roots were replaced never lands in the new tree.
    void lateAnswerAfterResetIsDropped() {
        const FileItemPtr first = folder("one", "");
        FolderTreeModel model({first}, FolderTreeModel::KeyMode::pathOnly);
        Gate gate;
        model.setLister(gate.lister());
        auto slow = model.loadChildren(first);
        const FileItemPtr second = folder("two", "");
        // The roots change while the listing of the old one still waits in the gate. Both roots
        // have an empty path and differ only by remote, so the path alone cannot tell the late
        // answer's folder from the new root.
        model.resetRoots({second});
        gate.answer(0, {"stale"});
        QVERIFY(!QCoro::waitFor(std::move(slow)).listed);
        QVERIFY(!model.isListed(second));
        // The dropped listing must not leave a loading mark behind either.
        QVERIFY(!model.anyLoading());
        QCOMPARE(model.rowCount(model.indexForItem(second)), 0);
    }
};

QTEST_MAIN(TestFolderTree)
#include "tst_folder_tree.moc"
