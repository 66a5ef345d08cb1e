// What a screen reader hears when the shown folder of a list is listed again
// (a job changed it on disk), heard where it listens: on the accessibility bus
// (support/atspi_listener.h). A list without the keys says nothing of its
// current row; a list with the keys says nothing when the keys stay on the
// same item, and tells the new row once when their item went.
#include "support/atspi_listener.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "view/explorer/explorer_list_behaviour.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"

#include <memory>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace rctest;

namespace {
FileItemPtr folderItem(const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Remote = QStringLiteral("/");
    f->Path = path;
    f->Name = path.section('/', -1);
    return f;
}
} // namespace

class TestExplorerListRelisting : public QObject {
    Q_OBJECT

    AtspiListener m_bus;
    std::unique_ptr<RcloneServer> m_server;
    QString m_data;
    std::unique_ptr<QWidget> m_window;
    ExplorerListView* m_left = nullptr;  // the list under test
    ExplorerListView* m_right = nullptr; // the other panel

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
        selectServer(*m_server);
        QVERIFY2(m_bus.start(), qPrintable(m_bus.lastError()));
    }
    void cleanupTestCase() {
        m_window.reset();
        m_server.reset();
    }
    void cleanup() { m_window.reset(); }

    // The keys in the other panel; the left list's folder loses, on disk, an
    // item before its current row and that row's own item: listed again, its
    // current row moves without a word on the bus, and the keys stay put.
    void aListWithoutTheKeysIsQuietWhenListedAgain() {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            QVERIFY(writeFile(m_data + "/r6/" + name, "x"));
        QVERIFY(writeFile(m_data + "/o6/x.txt", "x"));
        QVERIFY(show("r6", "o6"));
        ExplorerListTable* left = m_left->table();
        ExplorerListTable* right = m_right->table();
        QVERIFY(giveKeys(left));
        left->setCurrentIndex(nameIndex(m_left, QStringLiteral("c.txt")));
        QVERIFY(giveKeys(right));
        right->setCurrentIndex(nameIndex(m_right, QStringLiteral("x.txt")));
        QVERIFY(m_bus.sync());
        m_bus.clear();

        QVERIFY(QFile::remove(m_data + "/r6/a.txt"));
        QVERIFY(QFile::remove(m_data + "/r6/c.txt"));
        QVERIFY(relist(m_left));
        QCOMPARE(rowNames(m_left), QStringList({"..", "b.txt", "d.txt"}));
        QVERIFY(left->currentIndex().isValid());
        QVERIFY(m_bus.sync());
        QVERIFY2(m_bus.from(left, QStringLiteral("focus:")).isEmpty(), qPrintable(m_bus.dump()));
        QVERIFY2(m_bus.from(left, QStringLiteral("object:state-changed:focused")).isEmpty(),
                 qPrintable(m_bus.dump()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(right));
        QCOMPARE(right->currentIndex().row(), rowOf(m_right, QStringLiteral("x.txt")));
    }

    // The left list has the keys. Listed again with its item still there (an
    // item before it went: its row moved) nothing is said; listed again after
    // its item went, the keys go to another row, heard once by its name.
    void aListWithTheKeysTellsOnlyANewItem() {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            QVERIFY(writeFile(m_data + "/r7/" + name, "x"));
        QVERIFY(writeFile(m_data + "/o7/x.txt", "x"));
        QVERIFY(show("r7", "o7"));
        ExplorerListTable* left = m_left->table();
        QVERIFY(giveKeys(left));
        left->setCurrentIndex(nameIndex(m_left, QStringLiteral("c.txt")));
        QVERIFY(m_bus.sync());
        m_bus.clear();

        // The same item, one row up.
        QVERIFY(QFile::remove(m_data + "/r7/a.txt"));
        QVERIFY(relist(m_left));
        QCOMPARE(currentName(m_left), QStringLiteral("c.txt"));
        QCOMPARE(left->currentIndex().row(), 2);
        QVERIFY(m_bus.sync());
        QVERIFY2(m_bus.from(left, QStringLiteral("focus:")).isEmpty(), qPrintable(m_bus.dump()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(left));

        // The item under the keys went: they go to another one, heard once.
        m_bus.clear();
        QVERIFY(QFile::remove(m_data + "/r7/c.txt"));
        QVERIFY(relist(m_left));
        const QString now = currentName(m_left);
        QVERIFY2(!now.isEmpty() && now != QStringLiteral("c.txt"), qPrintable(now));
        QVERIFY2(m_bus.waitFor([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.parentPath == AtspiListener::pathOf(left);
        }),
                 qPrintable(m_bus.dump()));
        QVERIFY(m_bus.sync());
        const QList<BusEvent> heard = m_bus.from(left, QStringLiteral("focus:"));
        QVERIFY2(heard.size() == 1, qPrintable(m_bus.dump()));
        QVERIFY2(heard.first().name.contains(now), qPrintable(m_bus.dump()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(left));
    }

    // The left list has the keys; listed again with their item still there
    // (nothing said), the next moves of the keys are each heard once, on the
    // item they reach: one silent re-listing leaves later moves heard.
    void movesAfterASilentRelistingAreHeard() {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            QVERIFY(writeFile(m_data + "/r8/" + name, "x"));
        QVERIFY(writeFile(m_data + "/o8/x.txt", "x"));
        QVERIFY(show("r8", "o8"));
        ExplorerListTable* left = m_left->table();
        QVERIFY(giveKeys(left));
        QVERIFY(m_bus.sync());
        m_bus.clear();
        left->setCurrentIndex(nameIndex(m_left, QStringLiteral("b.txt")));
        // The move onto b.txt is heard first (on a busy machine it may reach
        // the bus late): it is no part of what the re-listing makes heard.
        const auto onB = [&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.parentPath == AtspiListener::pathOf(left) &&
                   e.name.contains(QStringLiteral("b.txt"));
        };
        QVERIFY2(m_bus.waitFor(onB, 30000), qPrintable(m_bus.dump()));
        QVERIFY(QFile::remove(m_data + "/r8/a.txt"));
        QVERIFY(relist(m_left));
        QCOMPARE(currentName(m_left), QStringLiteral("b.txt"));
        QVERIFY(m_bus.sync());

        for (const char* next : {"c.txt", "d.txt"}) {
            m_bus.clear();
            QTest::keyClick(left, Qt::Key_Down);
            QTRY_COMPARE(currentName(m_left), QString::fromLatin1(next));
            const auto onIt = [&](const BusEvent& e) {
                return e.is(QStringLiteral("focus:")) && e.parentPath == AtspiListener::pathOf(left) &&
                       e.name.contains(QString::fromLatin1(next));
            };
            QVERIFY2(m_bus.waitFor(onIt, 30000),
                     qPrintable(QStringLiteral("Down onto %1 after a silent re-listing was not heard: %2")
                                    .arg(QString::fromLatin1(next), m_bus.dump())));
            QVERIFY(m_bus.sync());
            const QList<BusEvent> heard = m_bus.from(left, QStringLiteral("focus:"));
            QVERIFY2(heard.size() == 1, qPrintable(m_bus.dump()));
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(left));
    }

private:
    // Two lists side by side, each on its folder, their rows shown.
    bool show(const QString& leftFolder, const QString& rightFolder) {
        m_window = std::make_unique<QWidget>();
        auto* box = new QHBoxLayout(m_window.get());
        m_left = new ExplorerListView(QList<RemoteItemPtr>{}, folderItem(m_data.mid(1) + "/" + leftFolder), 0,
                                      0, ExplorerCommands{}, ExplorerListBehaviour{}, nullptr);
        m_right = new ExplorerListView(QList<RemoteItemPtr>{}, folderItem(m_data.mid(1) + "/" + rightFolder),
                                       1, 0, ExplorerCommands{}, ExplorerListBehaviour{}, nullptr);
        box->addWidget(m_left);
        box->addWidget(m_right);
        m_window->resize(1200, 600);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) return false;
        m_window->activateWindow();
        if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == m_window.get(); }, 60000))
            return false;
        return QTest::qWaitFor([this] { return !m_left->isLoading() && !m_right->isLoading(); }, 60000) &&
               m_left->page() == ExplorerListView::Page::table &&
               m_right->page() == ExplorerListView::Page::table;
    }
    static bool giveKeys(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 60000);
    }
    // The shown folder listed again, as a finished job asks for it.
    static bool relist(ExplorerListView* list) {
        QSignalSpy loads(list, &ExplorerListView::loadFinished);
        list->reloadRequired(list->currentFolder()->Path);
        return QTest::qWaitFor([&loads] { return !loads.isEmpty(); }, 60000);
    }
    static QStringList rowNames(ExplorerListView* list) {
        QStringList out;
        for (const FileItemPtr& r : list->children())
            out << r->Name;
        return out;
    }
    static int rowOf(ExplorerListView* list, const QString& name) {
        return int(rowNames(list).indexOf(name));
    }
    static QModelIndex nameIndex(ExplorerListView* list, const QString& name) {
        return list->model()->index(rowOf(list, name), ExplorerListModel::nameColumn);
    }
    static QString currentName(ExplorerListView* list) {
        const QModelIndex i = list->table()->currentIndex();
        return i.isValid() ? list->children().at(i.row())->Name : QString();
    }
};

QTEST_MAIN(TestExplorerListRelisting)
#include "tst_explorer_list_relisting_atspi.moc"
