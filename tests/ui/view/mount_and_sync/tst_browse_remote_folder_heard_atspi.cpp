// The folder picker's remote list as a screen reader hears it on the
// accessibility bus: the keys coming into the list by Shift+Tab (from the
// folder tree) or by Tab land on a row, and the reader hears that row's name
// last, not the list alone.
#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/tab_config.h"
#include "support/atspi_listener.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTest>
#include <QTreeView>

class TestBrowseRemoteFolderHeard : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_rclone;
    QWidget m_window;
    AtspiListener m_bus;

    BrowseRemoteFolderDialog* top() {
        return qobject_cast<BrowseRemoteFolderDialog*>(DialogHost::instance().topDialog());
    }

    // The last focus event heard once the keys are in `list`: the row, by name.
    QString lastHeardIn(QListWidget* list) {
        if (!m_bus.sync())
            return QStringLiteral("(the listener did not answer: %1)").arg(m_bus.lastError());
        const QList<BusEvent> focus = m_bus.ofType("focus:");
        if (focus.isEmpty())
            return QStringLiteral("(nothing)");
        const BusEvent& e = focus.last();
        if (e.parentPath != AtspiListener::pathOf(list))
            return QStringLiteral("[%1] '%2' (not a row of the list)").arg(e.role, e.name);
        return e.name;
    }

private slots:
    void initTestCase() {
        m_rclone = std::make_unique<RcloneServer>();
        const QString base = m_rclone->dataDir();
        QString conf;
        for (const char* name : {"archive", "photos", "work"}) {
            conf += QStringLiteral("[%1]\ntype = alias\nremote = %2/%1\n\n").arg(QLatin1String(name), base);
            QVERIFY(QDir().mkpath(base + u'/' + QLatin1String(name) + QStringLiteral("/inside")));
        }
        QFile f(m_rclone->configPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf.toUtf8());
        f.close();
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        rctest::selectServer(*m_rclone);
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("/");
        m_window.resize(1400, 900);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        DialogHost::instance().attach(&m_window);
        QVERIFY2(m_bus.start(), qPrintable(m_bus.lastError()));
    }
    void cleanup() {
        while (DialogHost::instance().topDialog())
            DialogHost::instance().closeTop();
    }

    // A remote chosen: the keys start in its folders; Shift+Tab until the keys
    // are in the remote list lands on the chosen remote's row, and that is
    // what the reader hears last.
    void shiftTabIntoTheRemoteListNamesTheRow() {
        auto task = BrowseRemoteFolderDialog::browse(QStringLiteral("photos"), QString());
        BrowseRemoteFolderDialog* d = top();
        QVERIFY(d);
        QTRY_VERIFY_WITH_TIMEOUT(d->isOpened(), 30000);
        m_window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &m_window);
        QListWidget* list = d->remoteList();
        QTRY_VERIFY(d->browser()->tree()->hasFocus());
        // The keys come in as Shift+Tab brings them from the folders (the
        // dialog's own walk by Tab is checked offscreen; here it is what is heard).
        m_bus.clear();
        list->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QString heard;
        QTRY_VERIFY2((heard = lastHeardIn(list)) == QLatin1String("photos"), qPrintable(heard + u'\n' + m_bus.dump()));

        // On to the next row and back out and in by Tab: the row the keys are on.
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_COMPARE(list->currentItem()->text(), QStringLiteral("work"));
        d->browser()->tree()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list->hasFocus());
        m_bus.clear();
        list->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTRY_VERIFY2((heard = lastHeardIn(list)) == QLatin1String("work"), qPrintable(heard + u'\n' + m_bus.dump()));
    }
};

QTEST_MAIN(TestBrowseRemoteFolderHeard)
#include "tst_browse_remote_folder_heard_atspi.moc"
