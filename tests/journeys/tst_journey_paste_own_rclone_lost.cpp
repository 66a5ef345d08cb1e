// The program's own rclone ends under a paste of a few hundred files (killed,
// or the machine's memory ran out): the program starts another rclone, but
// the rest of the paste belongs to the one that ended. Nothing of it goes to
// the new rclone; each item that did not arrive is told, as failed with its
// reason or as not sent, and the new rclone works for what the user does next.
// The paste's record of the items never sent is stored when the paste ends
// that way: the next start lists it, with whatever the window did since.
#include "controller/api/api.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "l10n/app_localizations.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "platform/process.h"
#include "support/items_checks.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int kFiles = 300;
constexpr int kLong = 600000;

QString nameOf(int i) {
    return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}
QByteArray bytesOf(int i) {
    return QByteArray("file ") + QByteArray::number(i) + '\n';
}
} // namespace

class TestJourneyPasteOwnRcloneLost : public JourneyTest {
    Q_OBJECT

    static EmbeddedRcloneManager& manager() { return EmbeddedRcloneManager::instance(); }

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

    // The paste's progress (the newest action of kFiles items), or null.
    static const ItemsProgress::Action* paste() {
        const auto& all = ItemsProgress::instance().actions();
        return !all.isEmpty() && all.last().total == kFiles ? &all.last() : nullptr;
    }

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }

    void theRestOfAPasteNeverGoesToTheNextRclone() {
        SettingsController::instance().updateConfirmDragAndDrop(true);
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + nameOf(i), bytesOf(i)));
        QVERIFY(j->makeFolder("work/into"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kWork, "into"));

        QVERIFY(selectAllByKeys(0, kFiles));
        j->key(Qt::Key_C, Qt::ControlModifier);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(question);
        QTRY_VERIFY(QApplication::focusWidget() && question->isAncestorOf(QApplication::focusWidget()));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!question);

        // Under way; then the program's rclone ends, and another one starts.
        QVERIFY2(Journey::waitFor([] { return paste() && paste()->done >= 8; }, kLong),
                 "the paste did not start");
        QVERIFY2(paste()->done < kFiles / 2, qPrintable(QString::number(paste()->done)));
        const qint64 first = manager().processId();
        QSignalSpy recovered(&manager(), &EmbeddedRcloneManager::serverRecovered);
        QVERIFY(platform::forceEndProcess(first));
        QVERIFY(Journey::waitFor([&] { return !recovered.isEmpty(); }));
        const qint64 next = manager().processId();
        QVERIFY(next != 0 && next != first);

        {
            QString seen;
            QVERIFY2(itemschecks::waitForActionEnd([] { return paste(); }, QStringLiteral("the paste"), &seen),
                     qPrintable(seen));
        }
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(manager().processId() == next);

        // The new rclone copied nothing of it.
        const API::HttpResponse stats = QCoro::waitFor(API::post(QStringLiteral("core/stats")));
        QVERIFY2(stats.ok(), qPrintable(stats.errorText));
        const QJsonObject figures = stats.json().value_or(QJsonObject());
        {
            // Which items reached it, and when (what it did, as it tells it).
            const API::HttpResponse done = QCoro::waitFor(API::post(QStringLiteral("core/transferred")));
            const QString told = done.ok() ? QString::fromUtf8(done.body.left(4000)) : done.errorText;
            QVERIFY2(figures.value(QStringLiteral("transfers")).toInt(-1) == 0,
                     qPrintable(QStringLiteral("transfers %1 on the new rclone (process %2, the lost one %3): %4")
                                    .arg(figures.value(QStringLiteral("transfers")).toInt(-1))
                                    .arg(next)
                                    .arg(first)
                                    .arg(told)));
        }
        QCOMPARE(figures.value(QStringLiteral("transferring")).toArray().size(), 0);

        // Every item is told: arrived, failed with a reason, or not sent.
        const ItemsProgress::Action* action = paste();
        const int arrived = int(j->listFolder("work/into").size());
        QVERIFY2(arrived < kFiles, qPrintable(QString::number(arrived)));
        const int notSent = action->stopped ? action->total - action->done : 0;
        QVERIFY2(arrived + action->failed + notSent >= kFiles,
                 qPrintable(QStringLiteral("%1 arrived, %2 failed, %3 not sent")
                                .arg(arrived)
                                .arg(action->failed)
                                .arg(notSent)));
        for (const ItemsProgress::Failure& f : action->failures)
            QVERIFY2(!f.reason.trimmed().isEmpty(), qPrintable(f.item));
        // What the Transfer line told (it does not outlive the window: the record does).
        const int failed = action->failed;
        ItemsProgress::instance().dismissEnded();

        // The next start reads the Completed list back from the database: the
        // items' own entries, and one record of the paste, saying how many
        // were copied (the entries that succeeded), how many were never sent
        // because rclone stopped, and how many failed.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QList<JobGroupInfoPtr> records;
        int entries = 0;
        int copied = 0;
        for (const JobGroupInfoPtr& g : reloaded.state()) {
            if (JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
                records << g;
                continue;
            }
            ++entries;
            copied += g->outcome == JobOutcome::success;
        }
        QVERIFY2(entries - copied <= failed, qPrintable(QStringLiteral("%1 entries, %2 copied, %3 failed")
                                                             .arg(entries).arg(copied).arg(failed)));
        QVERIFY(arrived >= copied);
        QCOMPARE(records.size(), 1);
        const JobGroupInfoPtr record = records.first();
        const int neverSent = kFiles - copied - failed;
        QVERIFY2(neverSent > 0, qPrintable(record->jobError));
        const AppLocalizations& t = AppLocalizations::current();
        const QString place = Journey::kWork + QStringLiteral(":into");
        QCOMPARE(record->dstRemote, place);
        QString expected = t.itemsCopyNotSent(place, QString::number(copied), QString::number(kFiles),
                                              QString::number(neverSent), t.itemsCutRcloneStopped());
        if (failed > 0) expected += QStringLiteral("; ") + t.itemsFailedCount(failed);
        QCOMPARE(record->jobError, expected);
        QCOMPARE(record->outcome, JobOutcome::failed);
        QCOMPARE(record->totalTransfers, qint64(kFiles));
    }
};

QTEST_MAIN(TestJourneyPasteOwnRcloneLost)
#include "tst_journey_paste_own_rclone_lost.moc"
