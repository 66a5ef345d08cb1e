// A quit while a paste runs on a connection that is not the selected one
// stores each item's figures as the paste's own rclone gives them. Two
// rclones: the program's own (selected at the quit) and a second one, reached
// through a proxy that answers its statistics late, whose job numbers the
// first's reach. The user pastes files with keys on the second connection,
// selects the first, and the program quits with rclone kept while items have
// ended whose last figures are still being read: every item that ended well
// keeps its file's size as known bytes (never "Success, 0 B" read from the
// selected rclone's group of the same name), and every file is whole on the
// second rclone's disk.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/quit_runs.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace {
constexpr int kFiles = 60;
constexpr int kSize = 16 * 1024;
constexpr int kLong = 600000;

QString nameOf(int i) {
    return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}
QByteArray bytesOf(int i) { return QByteArray(kSize, char('a' + i % 26)); }

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestJourneyQuitFiguresOnItsRclone : public JourneyTest {
    Q_OBJECT

    // The second rclone: remotes "work" and "other" over a disk of its own,
    // reached through a proxy that counts what it is sent.
    std::unique_ptr<RcloneServer> m_b;
    QList<qint64> m_registered;  // the paste's jobs, as they are registered
    QuitWaits m_waits = quitWaits();
    std::unique_ptr<RcProxy> m_proxy;
    ConnectionInfoPtr m_toB;

    QString bPath(const QString& rel) const { return m_b->dataDir() + QLatin1Char('/') + rel; }

    bool startSecondRclone() {
        m_b = std::make_unique<RcloneServer>();
        const QString data = m_b->dataDir();
        QDir().mkpath(data + QStringLiteral("/work"));
        QDir().mkpath(data + QStringLiteral("/other"));
        const QByteArray config =
            QStringLiteral(
                "[work]\ntype = alias\nremote = %1/work\n\n[other]\ntype = alias\nremote = %1/other\n")
                .arg(data)
                .toUtf8();
        if (!writeBytes(m_b->configPath(), config) || !m_b->start()) return false;
        m_proxy = std::make_unique<RcProxy>(m_b->address());
        if (!m_proxy->listen()) return false;
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("Second");
        f.remoteAddress = m_proxy->address().chopped(1);
        f.userName = m_b->user();
        f.password = m_b->pass();
        f.useAccount = true;
        m_toB = ConnectionInfo::create(f);
        return QCoro::waitFor(ConnectionController::instance().addConnection(m_toB));
    }

    // Selects `connection` as the connection selector does, and waits until
    // the window works with it (its remotes listed, both panels there).
    bool select(const ConnectionInfoPtr& connection) {
        ConnectionController::instance().setSelectedConnection(connection);
        return Journey::waitFor([&] {
            if (ConnectionController::instance().selectedConnection() != connection ||
                FetchRemoteList::instance().state() != RemoteListState::success)
                return false;
            bool work = false;
            for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
                work |= r->currentRemoteName == Journey::kWork;
            return work && j->panel(0) && j->panel(1);
        });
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
        if (!activeWindow()) return false;
        table->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([table] { return table->hasFocus(); })) return false;
        j->hoverList(panel);
        j->key(Qt::Key_Home);
        if (!Journey::waitFor([table] { return table->currentIndex().row() == 0; })) return false;
        j->key(Qt::Key_Space);
        return Journey::waitFor([&] { return list->selectedItems().size() == expected; });
    }

    // Every item of work/<from> (panel 0), `count` of them, taken with keys
    // (`take`: Ctrl+C copies, Ctrl+X moves) and pasted into work/into (panel 1),
    // confirmed with Return.
    bool pasteIntoInto(const QString& from, int count, Qt::Key take) {
        if (!j->openFolder(0, Journey::kWork, from) || !j->openFolder(1, Journey::kWork, "into"))
            return false;
        if (!selectAllByKeys(0, count)) return false;
        j->key(take, Qt::ControlModifier);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([into] { return into->hasFocus(); })) return false;
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        if (!question) return false;
        if (!Journey::waitFor([&] {
                return QApplication::focusWidget() && question->isAncestorOf(QApplication::focusWidget());
            }))
            return false;
        j->key(Qt::Key_Return);
        return Journey::waitFor([&] { return !question; });
    }

    // The newest action's progress when it has `total` items, or null.
    static const ItemsProgress::Action* action(int total) {
        const auto& all = ItemsProgress::instance().actions();
        return !all.isEmpty() && all.last().total == total ? &all.last() : nullptr;
    }

    // The newest job number the program's own rclone has given.
    static qint64 newestOwnJobId() {
        const ConnectionInfoPtr own = ConnectionController::instance().internalConnection();
        const API::HttpResponse r = QCoro::waitFor(API::postTo(API::targetOf(own), QStringLiteral("job/list")));
        qint64 newest = 0;
        for (const QJsonValue& v : r.json().value_or(QJsonObject()).value("jobids").toArray())
            newest = std::max(newest, qint64(v.toDouble()));
        return newest;
    }

private slots:
    void init() {
        JourneyTest::init();
        SettingsController::instance().updateConfirmDragAndDrop(true);
        ItemsProgress::instance().dismissEnded();
        QVERIFY(startSecondRclone());
        FileOperation::setRegistrationTap([this](const FileJobRegistration& r) { m_registered << r.jobId; });
    }

    void cleanup() {
        FileOperation::setRegistrationTap({});
        if (m_proxy) m_proxy->clearFaults();
        quitWaits() = m_waits;
        JourneyTest::cleanup();
        ConnectionController& connections = ConnectionController::instance();
        if (connections.selectedConnection() != connections.internalConnection())
            QVERIFY(select(connections.internalConnection()));
        QVERIFY(j->waitForJobsIdle());
        if (connections.connections().contains(m_toB)) QCoro::waitFor(connections.removeConnection(m_toB));
        m_proxy.reset();
        m_b.reset();
        ItemsProgress::instance().dismissEnded();
    }

    // A paste on the second connection, the first selected, a quit with
    // rclone kept while items' last figures are on their way.
    void aQuitWithTheOtherConnectionSelectedKeepsTheFiguresOfThePastesRclone() {
        // The same names on both rclones' disks (the window's checks of what
        // it lists compare with the first's), each with bytes of its own.
        for (int i = 0; i < kFiles; ++i) {
            QVERIFY(writeBytes(bPath(QStringLiteral("work/many/") + nameOf(i)), bytesOf(i)));
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + nameOf(i), QByteArray(kSize, char('A' + i % 26))));
        }
        QVERIFY(QDir().mkpath(bPath(QStringLiteral("work/into"))));
        QVERIFY(j->makeFolder("work/into"));
        // The second rclone's statistics answer late; the quit's own question
        // for them waits longer than that.
        m_proxy->delayAnswers(2500, {"/core/stats"});
        m_waits = quitWaits();
        quitWaits().askMs = 8000;

        QVERIFY(select(m_toB));
        QVERIFY(pasteIntoInto(QStringLiteral("many"), kFiles, Qt::Key_C));
        QVERIFY2(Journey::waitFor([] { return action(kFiles) && action(kFiles)->done >= 1; }, kLong),
                 "the paste did not start");
        QVERIFY(select(ConnectionController::instance().internalConnection()));

        // Items whose end rclone told while their last figures are on their way.
        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        const auto endedUnread = [&] {
            QList<qint64> ids;
            for (const qint64 id : m_registered)
                if (monitor.isMonitored(id) && monitor.endKnown(id)) ids << id;
            return ids;
        };
        QVERIFY2(Journey::waitFor([&] { return !endedUnread().isEmpty(); }, kLong), "no item ended");
        // The selected rclone's numbers reach the paste's: its groups "job/N" are of jobs of its own.
        // On a busy machine the figures of the items seen ended may be read while the numbers
        // are raised: raised again for the items that end later, until one is found unread.
        const ConnectionInfoPtr own = ConnectionController::instance().internalConnection();
        QList<qint64> unread;
        const bool found = Journey::waitFor(
            [&] {
                qint64 newest = 0;
                for (const qint64 id : m_registered) newest = std::max(newest, id);
                while (newestOwnJobId() < newest + 5)
                    QCoro::waitFor(API::postTo(API::targetOf(own), QStringLiteral("rc/noop")));
                unread = endedUnread();
                return !unread.isEmpty();
            },
            kLong);
        QVERIFY2(found, "no item of the paste was seen ended with its figures unread once the selected rclone's "
                        "numbers had reached it");

        // The quit, with rclone kept.
        QCoro::waitFor(recordRunsAtQuit(false));
        QStringList zeros;
        int completed = 0;
        for (const qint64 id : m_registered) {
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
            QVERIFY(g);
            if (g->outcome != JobOutcome::success) continue;
            ++completed;
            if (!g->bytesKnown || g->bytes != kSize)
                zeros << QStringLiteral("job %1: %2 bytes, known %3").arg(id).arg(g->bytes).arg(g->bytesKnown);
        }
        QVERIFY2(zeros.isEmpty(), qPrintable(zeros.join(u"; ")));
        QVERIFY(completed >= unread.size());
        for (const qint64 id : unread) {
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
            QCOMPARE(g->outcome, JobOutcome::success);
        }
        // Every file that arrived is whole, on the second rclone only.
        QVERIFY(j->waitForJobsIdle());
        const QStringList arrived = filesIn(bPath(QStringLiteral("work/into")));
        QVERIFY(arrived.size() >= completed);
        for (const QString& name : arrived) {
            QFile f(bPath(QStringLiteral("work/into/") + name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytesOf(name.mid(1, 4).toInt()));
        }
        QCOMPARE(j->listFolder("work/into"), QStringList());
    }
};

QTEST_MAIN(TestJourneyQuitFiguresOnItsRclone)
#include "tst_journey_quit_figures_on_its_rclone.moc"
