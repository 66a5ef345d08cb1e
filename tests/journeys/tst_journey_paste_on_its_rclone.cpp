// A big paste belongs to the rclone it started on. Two rclones hold remotes
// of the same names ("work"), each over a disk of its own, with the same file
// names in work/many. The user pastes a few hundred files with keys on the
// first connection and, while the paste runs, selects the other connection:
// every file still arrives on the first rclone's disk with its bytes, none on
// the other's, and the Transfer tab's count reaches all of them. Then a paste
// on the second connection, which is deleted while the paste runs (after the
// user went back to the first): the rest is not sent anywhere (neither to the
// deleted connection's rclone nor to the one selected now), and the action
// ends as stopped, short of its total. A delete of a few hundred files and a
// move of many folders go the same way: every request, a moved folder's
// removal of its emptied source and the following of their jobs stay with the
// rclone they started on when the other connection is selected meanwhile.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/items_checks.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace {
constexpr int kFiles = 300;
constexpr int kLong = 600000; // hundreds of jobs on a busy machine
constexpr int kFolders = 40;

QString folderOf(int i) {
    return QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'));
}

QString nameOf(int i) {
    return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}
QByteArray bytesOf(char server, int i) {
    return QByteArray(1, server) + " file " + QByteArray::number(i) + '\n';
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file's bytes, or "(unreadable)" when it cannot be read.
QByteArray bytesAt(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestJourneyPasteOnItsRclone : public JourneyTest {
    Q_OBJECT

    // The second rclone: remotes "work" and "other" over a disk of its own,
    // reached through a proxy that counts what it is sent.
    std::unique_ptr<RcloneServer> m_b;
    std::unique_ptr<RcProxy> m_proxy;
    ConnectionInfoPtr m_toB;
    ConnectionInfoPtr m_edited;  // m_toB as a test changed it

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
    bool pasteManyIntoInto() { return pasteIntoInto(QStringLiteral("many"), kFiles, Qt::Key_C); }

    // The newest action's progress when it has `total` items, or null.
    static const ItemsProgress::Action* action(int total) {
        const auto& all = ItemsProgress::instance().actions();
        return !all.isEmpty() && all.last().total == total ? &all.last() : nullptr;
    }
    // The paste's progress (the newest action of kFiles items), or null.
    static const ItemsProgress::Action* paste() { return action(kFiles); }

    // The same files, by name, in work/many of both rclones, each with its own bytes.
    bool writeSources() {
        for (int i = 0; i < kFiles; ++i)
            if (!j->writeFile(QStringLiteral("work/many/") + nameOf(i), bytesOf('A', i)) ||
                !writeBytes(bPath(QStringLiteral("work/many/") + nameOf(i)), bytesOf('B', i)))
                return false;
        return j->makeFolder("work/into") && QDir().mkpath(bPath(QStringLiteral("work/into")));
    }

private slots:
    void init() {
        JourneyTest::init();
        SettingsController::instance().updateConfirmDragAndDrop(true);
        ItemsProgress::instance().dismissEnded();
        QVERIFY(startSecondRclone());
    }

    void cleanup() {
        JourneyTest::cleanup();
        ConnectionController& connections = ConnectionController::instance();
        if (connections.selectedConnection() != connections.internalConnection())
            QVERIFY(select(connections.internalConnection()));
        if (connections.connections().contains(m_toB)) QCoro::waitFor(connections.removeConnection(m_toB));
        if (m_edited && connections.connections().contains(m_edited))
            QCoro::waitFor(connections.removeConnection(m_edited));
        m_edited.reset();
        QVERIFY(j->waitForJobsIdle());
        m_proxy.reset();
        m_b.reset();
        ItemsProgress::instance().dismissEnded();
    }

    // Another connection selected while a paste runs: the paste goes on where
    // it started, every file arrives there, none on the other rclone.
    void aPasteStaysOnItsRcloneWhenAnotherConnectionIsSelected() {
        QVERIFY(writeSources());
        QVERIFY(pasteManyIntoInto());

        // Under way: a few items done, most still to go; then the other connection.
        QVERIFY2(Journey::waitFor([] { return paste() && paste()->done >= 8; }, kLong),
                 "the paste did not start");
        const int doneBefore = paste()->done;
        QVERIFY2(doneBefore < kFiles / 2, qPrintable(QString::number(doneBefore)));
        QVERIFY(select(m_toB));

        // The whole paste ends as done, every item on the first rclone's disk.
        {
            QString seen;
            QVERIFY2(itemschecks::waitForActionEnd([] { return paste(); }, QStringLiteral("the paste"), &seen),
                     qPrintable(seen));
        }
        QVERIFY(j->waitForJobsIdle());
        // Nothing of it went to the second rclone.
        QCOMPARE(filesIn(bPath(QStringLiteral("work/into"))), QStringList());
        QCOMPARE(m_proxy->receivedCount("/operations/copyfile"), 0);
        QCOMPARE(filesIn(bPath(QStringLiteral("work/many"))).size(), kFiles);
        const QStringList arrived = j->listFolder("work/into");
        QCOMPARE(arrived.size(), kFiles);
        for (int i = 0; i < kFiles; ++i)
            QCOMPARE(j->readBytes(QStringLiteral("work/into/") + nameOf(i)), bytesOf('A', i));
        QCOMPARE(paste()->stopped, false);
        QCOMPARE(paste()->done, kFiles);
        QCOMPARE(paste()->failed, 0);
    }

    // The connection a paste runs on is deleted (or changed to reach its
    // rclone another way) meanwhile: the rest of the paste is not sent,
    // neither to its rclone nor to the one selected now, and the paste ends
    // stopped, short of its total. The items under way then go on in rclone:
    // the paste's record counts them so, not as failed.
    void aPasteWhoseConnectionIsDeletedOrChangedSendsNothingMore_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << true;
        QTest::newRow("changed") << false;
    }
    void aPasteWhoseConnectionIsDeletedOrChangedSendsNothingMore() {
        QFETCH(bool, deleted);
        QVERIFY(select(m_toB));
        const QDateTime pasted = QDateTime::currentDateTime();
        QVERIFY(writeSources());
        QVERIFY(pasteManyIntoInto());

        QVERIFY2(Journey::waitFor([] { return paste() && paste()->done >= 8; }, kLong),
                 "the paste did not start");
        QVERIFY2(paste()->done < kFiles / 2, qPrintable(QString::number(paste()->done)));
        // Items under way when the connection goes: rclone's answers about
        // their jobs are held back until then, so their ends are not seen.
        m_proxy->setHolding(true, {QByteArrayLiteral("/job/status")});
        auto released = qScopeGuard([this] { m_proxy->setHolding(false); });
        QVERIFY2(Journey::waitFor([this] { return m_proxy->waitingCount() > 0; }, kLong),
                 "no status of the paste's jobs was asked");
        ConnectionController& connections = ConnectionController::instance();
        QVERIFY(select(connections.internalConnection()));
        if (deleted) {
            QCoro::waitFor(connections.removeConnection(m_toB));
        } else {
            // The same rclone, reached directly instead of through the proxy.
            ConnectionInfo::Fields f;
            f.displayName = m_toB->displayName;
            f.remoteAddress = m_b->address().chopped(1);
            f.userName = m_b->user();
            f.password = m_b->pass();
            f.useAccount = true;
            m_edited = ConnectionInfo::create(f);
            QVERIFY(QCoro::waitFor(connections.editConnection(m_toB, m_edited)));
        }
        QVERIFY(!connections.connections().contains(m_toB));
        const int sentBefore = m_proxy->receivedCount("/operations/copyfile");
        m_proxy->setHolding(false);

        {
            QString seen;
            QVERIFY2(itemschecks::waitForActionEnd([] { return paste(); }, QStringLiteral("the paste"), &seen),
                     qPrintable(seen));
        }
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(paste()->stopped);
        QVERIFY2(paste()->done < kFiles, qPrintable(QString::number(paste()->done)));
        // Nothing went to the rclone selected now.
        QCOMPARE(j->listFolder("work/into"), QStringList());
        // Nor anything more to the deleted connection's, beyond the items
        // already on their way (at most a few: the action's bound).
        const int sent = m_proxy->receivedCount("/operations/copyfile");
        QVERIFY2(sent - sentBefore <= 4, qPrintable(QStringLiteral("%1 then %2").arg(sentBefore).arg(sent)));
        QVERIFY2(sent < kFiles, qPrintable(QString::number(sent)));
        QTRY_COMPARE_WITH_TIMEOUT(int(filesIn(bPath(QStringLiteral("work/into"))).size()), sent, 60000);
        QCOMPARE(m_proxy->receivedCount("/operations/copyfile"), sent);

        // The paste's record, stored when it ended (as the next start reads
        // it): the items never sent, because its connection was deleted; the
        // items under way then say their connection was deleted.
        const AppLocalizations& t = AppLocalizations::current();
        const QString itemsCut = deleted ? t.jobEndedConnectionDeleted() : t.jobEndedConnectionChanged();
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QList<JobGroupInfoPtr> records;
        int copied = 0;
        int cut = 0;
        QStringList others;
        for (const JobGroupInfoPtr& g : reloaded.state()) {
            if (g->startTime < pasted) continue;
            if (JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
                records << g;
            } else if (g->outcome == JobOutcome::success) {
                ++copied;
            } else if (g->outcome == JobOutcome::unknown && g->jobError == itemsCut) {
                ++cut;
            } else {
                others << QStringLiteral("%1: %2").arg(g->jobGroupIdString, g->jobError);
            }
        }
        QVERIFY2(others.isEmpty(), qPrintable(others.join(u"; ")));
        QCOMPARE(copied + cut, sent);
        // Those whose answers were held: their files arrived all the same.
        QVERIFY2(cut > 0, qPrintable(QString::number(copied)));
        QCOMPARE(records.size(), 1);
        // The items cut are not failures: rclone went on with them (their
        // files are there), as the Transfer line told.
        QStringList failures;
        for (const ItemsProgress::Failure& f : paste()->failures)
            failures << f.item + QStringLiteral(": ") + f.reason;
        QVERIFY2(paste()->failed == 0, qPrintable(failures.join(u"; ")));
        QCOMPARE(paste()->goingOn, cut);
        const QString expected =
            t.itemsCopyNotSent(Journey::kWork + QStringLiteral(":into"), QString::number(copied),
                               QString::number(kFiles), QString::number(kFiles - sent),
                               deleted ? t.itemsCutConnectionDeleted() : t.itemsCutConnectionChanged()) +
            QStringLiteral("; ") + t.itemsStillWithRclone(QString::number(cut));
        QCOMPARE(records.first()->jobError, expected);
        QCOMPARE(records.first()->outcome, JobOutcome::failed);
        QCOMPARE(records.first()->totalTransfers, qint64(kFiles));
        QCOMPARE(records.first()->doneTransfers.value_or(-1), qint64(copied));
    }

    // Another connection selected while a delete of a few hundred files runs:
    // every file goes from the first rclone's folder, the other's same-named
    // files stay, and no delete reaches the other rclone.
    void aDeleteStaysOnItsRcloneWhenAnotherConnectionIsSelected() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(writeSources());
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(selectAllByKeys(0, kFiles));
        QVERIFY(j->rightClickRow(0, nameOf(0)));
        QVERIFY(j->chooseMenuEntry(t.deleteMultipleItems(kFiles)));
        QVERIFY(j->answerDialog("deleteDialog", t.delete_()));

        QVERIFY2(Journey::waitFor([] { return paste() && paste()->done >= 8; }, kLong),
                 "the delete did not start");
        const int doneBefore = paste()->done;
        QVERIFY(select(m_toB));
        QVERIFY2(doneBefore < kFiles / 2, qPrintable(QString::number(doneBefore)));

        {
            QString seen;
            QVERIFY2(itemschecks::waitForActionEnd([] { return paste(); }, QStringLiteral("the delete"), &seen),
                     qPrintable(seen));
        }
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(m_proxy->receivedCount("/operations/deletefile"), 0);
        const QStringList left = filesIn(bPath(QStringLiteral("work/many")));
        QCOMPARE(left.size(), kFiles);
        for (int i = 0; i < kFiles; ++i)
            QCOMPARE(bytesAt(bPath(QStringLiteral("work/many/") + nameOf(i))), bytesOf('B', i));
        QCOMPARE(j->listFolder("work/many"), QStringList());
        QCOMPARE(paste()->stopped, false);
        QCOMPARE(paste()->done, kFiles);
        QCOMPARE(paste()->failed, 0);
    }

    // Another connection selected while many folders are moved: each folder
    // arrives on the first rclone and its emptied source goes there too; the
    // other rclone's same-named folders stay as they were, and neither a move
    // nor a removal reaches it.
    void aMoveOfFoldersStaysOnItsRcloneWhenAnotherConnectionIsSelected() {
        // The second rclone's folders of the same names: every other one empty
        // (a removal sent there would take it), the rest with a file.
        for (int i = 0; i < kFolders; ++i) {
            const QString folder = QStringLiteral("work/dirs/") + folderOf(i);
            QVERIFY(j->writeFile(folder + QStringLiteral("/a.txt"), bytesOf('A', i)));
            if (i % 2)
                QVERIFY(QDir().mkpath(bPath(folder)));
            else
                QVERIFY(writeBytes(bPath(folder + QStringLiteral("/a.txt")), bytesOf('B', i)));
        }
        QVERIFY(j->makeFolder("work/into"));
        QVERIFY(QDir().mkpath(bPath(QStringLiteral("work/into"))));
        QVERIFY(pasteIntoInto(QStringLiteral("dirs"), kFolders, Qt::Key_X));

        QVERIFY2(Journey::waitFor([] { return action(kFolders) && action(kFolders)->done >= 2; }, kLong),
                 "the move did not start");
        const int doneBefore = action(kFolders)->done;
        QVERIFY(select(m_toB));
        QVERIFY2(doneBefore < kFolders / 2, qPrintable(QString::number(doneBefore)));

        {
            QString seen;
            QVERIFY2(itemschecks::waitForActionEnd([] { return action(kFolders); }, QStringLiteral("the move"), &seen),
                     qPrintable(seen));
        }
        QVERIFY(j->waitForJobsIdle());
        // On the first rclone: every folder moved with its file, no source left.
        QCOMPARE(j->listFolder("work/dirs"), QStringList());
        QCOMPARE(j->listFolder("work/into").size(), kFolders);
        for (int i = 0; i < kFolders; ++i)
            QCOMPARE(j->readBytes(QStringLiteral("work/into/") + folderOf(i) + QStringLiteral("/a.txt")),
                     bytesOf('A', i));
        // On the second: nothing changed, nothing asked.
        QCOMPARE(QDir(bPath(QStringLiteral("work/into"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        for (int i = 0; i < kFolders; ++i) {
            const QString folder = bPath(QStringLiteral("work/dirs/") + folderOf(i));
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            const QStringList held = filesIn(folder);
            if (i % 2)
                QCOMPARE(held, QStringList());
            else
                QCOMPARE(bytesAt(folder + QStringLiteral("/a.txt")), bytesOf('B', i));
        }
        QCOMPARE(m_proxy->receivedCount("/operations/rmdir"), 0);
        QCOMPARE(m_proxy->receivedCount("/sync/move"), 0);
        QCOMPARE(action(kFolders)->stopped, false);
        QCOMPARE(action(kFolders)->done, kFolders);
        QCOMPARE(action(kFolders)->failed, 0);
    }
};

QTEST_MAIN(TestJourneyPasteOnItsRclone)
#include "tst_journey_paste_on_its_rclone.moc"
