// A user pastes a few thousand files into the folder on screen and, while
// they arrive and right after, goes to other folders of the same panel: each
// one is listed as soon as it is chosen, however many items of the paste end
// meanwhile. The folder on screen keeps its rows, the item the user marked
// and the keys while it is listed again for the items that arrived, and it is
// listed again about once a second at most, not once per item (the requests
// are counted at a proxy in front of rclone).
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>

namespace {
constexpr int kFiles = 2000;
constexpr int kLong = 1500000;  // a few thousand jobs on a busy machine

QString nameOf(int i) { return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')); }
}  // namespace

class TestJourneyPasteListing : public JourneyTest {
    Q_OBJECT

    std::unique_ptr<RcProxy> m_proxy;

    // The listings of folder `path` of "work" the file lists asked for.
    int listingsOf(const QString& path) const {
        int n = 0;
        for (const RcProxy::Request& r : m_proxy->received())
            n += r.path == "/operations/list" && r.body.value("fs").toString() == QLatin1String("work:")
                 && r.body.value("remote").toString() == path
                 && !r.body.value("opt").toObject().value("dirsOnly").toBool();
        return n;
    }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // Space on the ".." row of panel `panel` selects every item of its folder.
    bool selectAllByKeys(int panel, int expected) {
        ExplorerListView* list = j->list(panel);
        ExplorerListTable* table = list->table();
        if (!activeWindow())
            return false;
        table->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([table] { return table->hasFocus(); }))
            return false;
        j->hoverList(panel);
        j->key(Qt::Key_Home);
        if (!Journey::waitFor([table] { return table->currentIndex().row() == 0; }))
            return false;
        j->key(Qt::Key_Space);
        return Journey::waitFor([&] { return list->selectedItems().size() == expected; });
    }

    // The user goes from the folder panel 1 shows up to the top and into
    // `folder`, each listed as it is chosen; the time each took is told.
    bool goTo(const QString& folder, bool waitForDisk) {
        QElapsedTimer t;
        t.start();
        if (!j->doubleClickRow(1, QStringLiteral("..")) || !j->waitForListing(1, QString()))
            return false;
        const qint64 top = t.restart();
        if (!j->doubleClickRow(1, folder))
            return false;
        // While items still arrive the disk runs ahead of any listing: the
        // folder's own rows are enough then.
        const bool listed = waitForDisk ? j->waitForListing(1, folder) : Journey::waitFor([this, folder] {
            ExplorerListView* list = j->list(1);
            return !list->isLoading() && list->currentFolder()->Path == folder
                   && j->rowOf(1, QStringLiteral("0-mine.txt")) >= 0;
        });
        qInfo("the top folder listed in %lld ms, \"%s\" in %lld ms", top, qPrintable(folder), t.elapsed());
        return listed;
    }

private slots:
    void initTestCase() {
        JourneyTest::initTestCase();
        if (!j)
            return;
        // The window's requests go through the proxy that counts them.
        m_proxy = std::make_unique<RcProxy>(j->server().address());
        QVERIFY(m_proxy->listen());
        ConnectionController::instance().setSelectedConnection(
            rctest::connectionTo(j->server(), false, m_proxy->address()));
        QVERIFY(Journey::waitFor(
            [] { return FetchRemoteList::instance().state() == RemoteListState::success; }));
    }

    void otherFoldersListAtOnceDuringABigPaste() {
        SettingsController::instance().updateConfirmDragAndDrop(true);
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + nameOf(i), QByteArray::number(i)));
        QVERIFY(j->writeFile(QStringLiteral("work/into/0-mine.txt"), "mine"));
        QVERIFY(j->makeFolder("work/empty"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kWork, "into"));

        // Every file of the left panel, pasted into the right one.
        QVERIFY(selectAllByKeys(0, kFiles));
        j->key(Qt::Key_C, Qt::ControlModifier);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        j->hoverList(1);
        const int listingsBefore = listingsOf("into");
        QElapsedTimer pasting;
        pasting.start();
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(question);
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!question);

        // Items arrive and the list shows them, without a spinner in their place.
        ExplorerListView* list = j->list(1);
        QList<ExplorerListView::Page> pages;
        QObject watch;
        QObject::connect(list, &ExplorerListView::stateChanged, &watch, [&] { pages << list->page(); });
        QVERIFY(Journey::waitFor([&] { return list->children().size() > 50; }, kLong));
        QVERIFY2(list->children().size() < kFiles / 2, "the paste ended too soon to be watched");
        // The user marks their own file: the next listings keep it marked, with the keys on it.
        QVERIFY(j->clickRow(1, QStringLiteral("0-mine.txt")));
        const qsizetype shown = list->children().size();
        QVERIFY(Journey::waitFor([&] { return list->children().size() > shown + 50; }, kLong));
        QVERIFY(!pages.contains(ExplorerListView::Page::loading));
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->Name, QStringLiteral("0-mine.txt"));
        QCOMPARE(list->table()->currentIndex().row(), j->rowOf(1, QStringLiteral("0-mine.txt")));

        // While the paste runs, other folders are listed as they are chosen,
        // and so is the folder it goes to.
        QVERIFY(goTo(QStringLiteral("empty"), true));
        QVERIFY(goTo(QStringLiteral("into"), false));
        QVERIFY2(j->filesBelow("work/into").size() < kFiles, "the paste ended before the folders were visited");

        // Right after it, too.
        QVERIFY(Journey::waitFor([] { return JobStatusNotifier::instance().idle(); }, kLong));
        const double seconds = pasting.elapsed() / 1000.0;
        QCOMPARE(j->filesBelow("work/into").size(), kFiles + 1);
        QVERIFY(goTo(QStringLiteral("empty"), true));
        QVERIFY(goTo(QStringLiteral("into"), true));

        // The folder the items went to was listed about once a second at
        // most, not once for each of its thousands of items.
        const int listings = listingsOf("into") - listingsBefore;
        qInfo("%d listings of the folder in %.1f s of paste", listings, seconds);
        QVERIFY2(listings <= seconds + 10,
                 qPrintable(QStringLiteral("%1 listings in %2 s").arg(listings).arg(seconds, 0, 'f', 1)));
    }
};

QTEST_MAIN(TestJourneyPasteListing)
#include "tst_journey_paste_listing.moc"
