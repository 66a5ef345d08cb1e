// The mount dialog's folder picker against a real rclone: the walk of the
// initial path, OK and Cancel, and a folder whose listing fails.

#include "controller/file_listing.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/browse_folder_select_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

// Drives the folder picker as a user would, with folders served by a local rclone. initTestCase
// lays out the folders, starts the server and attaches the dialog host to a visible window. Each
// test then calls pick(), takes the dialog from the host, waits for the model to settle, acts on
// the tree or the buttons and finally waits for the task, which yields a path or nothing. The
// server and window are shared by all tests, and the last one creates a folder on disk, so it
// relies on that folder being absent until then.
class TestBrowseFolderSelectDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_rclone;
    QWidget m_window;

    // Works on a copy, for comparisons where the order of the folders does not matter.
    static QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }

private slots:
    void initTestCase() {
        m_rclone = std::make_unique<RcloneServer>();
        // The remote "m" holds a and d; a holds b and b2, and b holds c. The paths and row numbers
        // in the tests follow from this tree.
        const QString base = m_rclone->dataDir();
        QVERIFY(QDir().mkpath(base + "/m/a/b/c"));
        QVERIFY(QDir().mkpath(base + "/m/a/b2"));
        QVERIFY(QDir().mkpath(base + "/m/d"));
        QFile conf(m_rclone->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The one argument fills both places marked %1. The folder behind "gone" is deliberately
        // not created, so listing that remote fails.
        conf.write(QStringLiteral("[m]\ntype = alias\nremote = %1/m\n\n[gone]\ntype = alias\nremote = %1/gone\n")
                       .arg(base)
                       .toUtf8());
        conf.close();
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        rctest::selectServer(*m_rclone);
        // Replaces the listing service's waits with one that returns at once, so tests spend no
        // real time in them. cleanupTestCase puts the normal timing back.
        FileListingService::setWaiter([](qint64) -> QCoro::Task<void> { co_return; });
        m_window.resize(900, 700);
        // The window has to be visible before dialogs open in it, since the tests click at
        // positions taken from the laid-out tree.
        m_window.show();
        DialogHost::instance().attach(&m_window);
    }

    void cleanupTestCase() { FileListingService::resetTiming(); }

    void walk_data() {
        QTest::addColumn<QString>("initialPath");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("expanded");
        // An empty path lists nothing, not even the root, while "/" lists the root.
        QTest::newRow("empty") << "" << "" << QStringList{} << QStringList{};
        QTest::newRow("slash") << "/" << "" << QStringList{""} << QStringList{""};
        // Without a trailing slash the last part is selected but not listed: the root and a are
        // listed to find b, and b itself stays closed.
        QTest::newRow("/a/b") << "/a/b" << "a/b" << QStringList{"", "a"} << QStringList{"", "a"};
        // The trailing slash makes the walk list a/b as well, and the selection then stays on the
        // root.
        QTest::newRow("/a/b/") << "/a/b/" << "" << QStringList{"", "a", "a/b"} << QStringList{"", "a", "a/b"};
        QTest::newRow("a/b") << "a/b" << "a/b" << QStringList{"", "a"} << QStringList{"", "a"};
        // The root and a are listed, zz is not found in a, and the walk stops there with the root
        // still selected.
        QTest::newRow("missing") << "/a/zz/c" << "" << QStringList{"", "a"} << QStringList{"", "a"};
    }
    void walk() {
        QFETCH(QString, initialPath);
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, expanded);
        // The dialog is already the host's top one when pick() returns; the task finishes only
        // once the dialog is closed.
        auto task = BrowseFolderSelectDialog::pick("m", initialPath);
        auto* dialog = qobject_cast<BrowseFolderSelectDialog*>(DialogHost::instance().topDialog());
        QVERIFY(dialog);
        FolderBrowser* browser = dialog->browser();
        // The walk has ended once the wanted folders are listed and nothing loads.
        QTRY_VERIFY_WITH_TIMEOUT(browser->model()->listedKeys().size() == listed.size() &&
                                     !browser->model()->anyLoading(),
                                 20000);
        // In the "empty" case the condition above holds from the start, so this pause gives an
        // unwanted listing time to show up before the comparison.
        QTest::qWait(50);
        QCOMPARE(sorted(browser->model()->listedKeys()), sorted(listed));
        QCOMPARE(browser->currentFolder()->Path, selected);
        QStringList open;
        // A std::function, because the lambda has to call itself. The root is a row of its own
        // with an empty path, which is why "" can appear among the expanded folders.
        std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
            for (int r = 0; r < browser->model()->rowCount(parent); ++r) {
                const QModelIndex i = browser->model()->index(r, 0, parent);
                if (browser->tree()->isExpanded(i))
                    open << browser->model()->itemAt(i)->Path;
                visit(i);
            }
        };
        visit({});
        QCOMPARE(sorted(open), sorted(expanded));
        dialog->findChild<QAbstractButton*>("okButton")->click();
        const std::optional<QString> result = QCoro::waitFor(std::move(task));
        // Choosing the root gives an empty path, which is still a result; only a cancelled dialog
        // gives no value.
        QVERIFY(result);
        QCOMPARE(*result, selected);
    }

    // Cancel, the close button and Escape (on the folder tree) give nothing.
    void cancelAndCloseGiveNothing() {
        // The first two are object names of buttons, while "escape" stands for a key press on the
        // tree. Each round opens a new dialog, and the name doubles as the failure message.
        for (const char* button : {"cancelButton", "closeButton", "escape"}) {
            auto task = BrowseFolderSelectDialog::pick("m", "/a");
            auto* dialog = qobject_cast<BrowseFolderSelectDialog*>(DialogHost::instance().topDialog());
            QVERIFY(dialog);
            if (qstrcmp(button, "escape") == 0)
                QTest::keyClick(dialog->browser()->tree(), Qt::Key_Escape);
            else
                dialog->findChild<QAbstractButton*>(button)->click();
            QVERIFY2(!QCoro::waitFor(std::move(task)), button);
        }
    }

    // Clicking an unlisted folder selects it without listing it.
    void clickSelectsWithoutListing() {
        auto task = BrowseFolderSelectDialog::pick("m", "/");
        auto* dialog = qobject_cast<BrowseFolderSelectDialog*>(DialogHost::instance().topDialog());
        FolderBrowser* browser = dialog->browser();
        QTRY_VERIFY_WITH_TIMEOUT(browser->model()->isListed(browser->rootItem()), 20000);
        // Row 1 below the root is d, as a comes first; the name is checked before the row is used.
        const QModelIndex d = browser->model()->index(1, 0, browser->model()->indexForItem(browser->rootItem()));
        const FileItemPtr folder = browser->model()->itemAt(d);
        QCOMPARE(folder->Name, QStringLiteral("d"));
        // The name has no valid rectangle until the tree has laid out the row, and the click needs
        // its centre.
        QTRY_VERIFY(browser->tree()->nameRect(folder).isValid());
        QTest::mouseClick(browser->tree()->viewport(), Qt::LeftButton, {}, browser->tree()->nameRect(folder).center());
        QCOMPARE(browser->currentFolder(), folder);
        QVERIFY(!browser->model()->isListed(folder));
        QVERIFY(browser->tree()->isHighlighted(folder));
        dialog->findChild<QAbstractButton*>("okButton")->click();
        QCOMPARE(QCoro::waitFor(std::move(task)), std::optional<QString>("d"));
    }

    // A folder whose listing fails keeps its chevron and can be tried again.
    void failedListingCanBeRetried() {
        auto task = BrowseFolderSelectDialog::pick("gone", "/x");
        auto* dialog = qobject_cast<BrowseFolderSelectDialog*>(DialogHost::instance().topDialog());
        FolderBrowser* browser = dialog->browser();
        const FileItemPtr root = browser->rootItem();
        QTRY_VERIFY_WITH_TIMEOUT(!browser->model()->anyLoading(), 20000);
        // Gives the walk time to start another load after the first failure; the next line waits
        // for that one too.
        QTest::qWait(50);
        QTRY_VERIFY(!browser->model()->anyLoading());
        // A failed listing must leave the root unlisted. If it counted as listed and empty, there
        // would be nothing left to expand and no retry.
        QCOMPARE(browser->model()->nodeState(root), FolderTreeModel::NodeState::unlisted);
        // With the folder and one subfolder now on disk, the same listing succeeds on the next
        // click and shows exactly one row.
        QVERIFY(QDir().mkpath(m_rclone->dataDir() + "/gone/x"));
        QTest::mouseClick(browser->tree()->viewport(), Qt::LeftButton, {}, browser->tree()->expanderRect(root).center());
        QTRY_VERIFY_WITH_TIMEOUT(browser->model()->isListed(root), 20000);
        QCOMPARE(browser->model()->rowCount(browser->model()->indexForItem(root)), 1);
        QTRY_VERIFY(browser->tree()->isItemExpanded(root));
        dialog->findChild<QAbstractButton*>("cancelButton")->click();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }
};

QTEST_MAIN(TestBrowseFolderSelectDialog)
#include "tst_browse_folder_select_dialog.moc"
