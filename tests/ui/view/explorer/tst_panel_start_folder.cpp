// The folder a panel shows is what the job editor and the compare window start
// from: known as soon as the panel shows a folder (also when the connection is
// selected after the panel was made, as at start-up), and never the previous
// server's folder after a connection switch.
#include "controller/compare_session.h"
#include "controller/connection_controller.h"
#include "controller/tab_config.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/mount_and_sync/sync_job_state.h"

#include <QTest>
#include <memory>

namespace {
ConnectionInfoPtr linuxConnection(const RcloneServer& server, const QString& name, bool internal) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = server.address();
    f.userName = server.user();
    f.password = server.pass();
    f.useAccount = true;
    f.isInternal = internal;
    const ConnectionInfoPtr c = ConnectionInfo::create(f);
    c->setOsRaw(QStringLiteral("linux"));
    return c;
}

QString homeWithoutSlash() { return qEnvironmentVariable("HOME").mid(1); }
} // namespace

class TestPanelStartFolder : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<QWidget> m_window;

private slots:
    void initTestCase() {
        RcloneServer::Options o;
        o.configText = QStringLiteral("[one]\ntype = alias\nremote = /tmp\n");
        m_server = std::make_unique<RcloneServer>(o);
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() {
        ConnectionController::instance().replaceSelectionForTests({});
        for (int i = 0; i < TabConfig::kPanelSlots; ++i)
            TabConfig::instance().setTabInfo(i, QString(), QString());
        Preferences::instance().remove(TabConfig::tabsKey(0));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }
    void cleanup() {
        QCoro::waitFor(ConnectionController::instance().waitForSelection());
        m_window.reset();
    }

    // At start-up the panel exists before the embedded rclone is selected: its
    // local disks and start folder come once the selection does.
    void knownOnceTheConnectionIsSelected() {
        auto* panel = new ExplorerPanelView(0, true, {}, m_window.get());
        panel->resize(800, 600);
        panel->show();
        QTest::qWait(50); // the panel's start has run without a connection
        QCOMPARE(TabConfig::instance().tabInfo(0), TabInfo());
        ConnectionController::instance().setSelectedConnection(
            linuxConnection(*m_server, ConnectionInfo::kInternalDisplayName, true));
        QTRY_COMPARE(panel->tabCount(), 1);
        QTRY_COMPARE(TabConfig::instance().tabInfo(0), TabInfo(QStringLiteral("/"), homeWithoutSlash()));

        // The job editor and the compare window start from it, never from ":".
        SyncJobState job;
        job.initializeTabInfo(TabConfig::instance());
        QCOMPARE(job.sourceRemote, QStringLiteral("/"));
        QCOMPARE(job.sourcePath, qEnvironmentVariable("HOME"));
        const auto [left, right] = CompareSession::initialSides(1, TabConfig::instance().tabInfo(0).remoteName,
                                                                TabConfig::instance().tabInfo(0).path, {}, {}, {}, {});
        QCOMPARE(left.remote, std::optional<QString>(QStringLiteral("/")));
        QCOMPARE(left.path, homeWithoutSlash());
    }

    // A switch to another server: the panel's folder is the new server's local
    // disk, not the remote folder the previous server's tab showed.
    void aSwitchForgetsThePreviousServersFolder() {
        ConnectionController::instance().setSelectedConnection(linuxConnection(*m_server, QStringLiteral("A"), false));
        auto* panel = new ExplorerPanelView(0, true, {}, m_window.get());
        panel->resize(800, 600);
        panel->show();
        QTRY_COMPARE(panel->tabCount(), 1);
        panel->addTab(QStringLiteral("one"), QStringLiteral("alias"), QString(), false);
        panel->selectTab(1);
        QCOMPARE(TabConfig::instance().tabInfo(0).remoteName, QStringLiteral("one"));

        ConnectionController::instance().setSelectedConnection(linuxConnection(*m_server, QStringLiteral("B"), false));
        panel->resetTabs(); // what the page does when it adopts the new connection
        QVERIFY(TabConfig::instance().tabInfo(0).remoteName != QStringLiteral("one"));
        QTRY_COMPARE(panel->tabCount(), 1);
        QTRY_COMPARE(TabConfig::instance().tabInfo(0), TabInfo(QStringLiteral("/"), QString()));
        SyncJobState job;
        job.initializeTabInfo(TabConfig::instance());
        QCOMPARE(job.sourceRemote, QStringLiteral("/"));
    }
};

QTEST_MAIN(TestPanelStartFolder)
#include "tst_panel_start_folder.moc"
