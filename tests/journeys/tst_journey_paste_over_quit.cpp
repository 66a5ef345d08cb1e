// A user pastes a folder's many files into another folder with keys and quits
// while the paste is under way. The quit's question says how many items are
// done and how many will not be copied; once confirmed, nothing more is sent,
// and the paste's one record says what was copied and what was not sent
// because the program quit. The next start lists that record (read back from
// the database as a start reads it), and no item that completed is stored as
// having moved less than its whole file. With rclone kept running, the items
// rclone still has go on there: the record counts them as still under way in
// rclone, never as failed, and each ends whole.
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/own_rclone.h"
#include "support/ui/journey.h"
#include "support/ui/quit_test_helpers.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

namespace {
constexpr int kFiles = 500;
constexpr qint64 kSize = 16 * 1024;

QString nameOf(int i) {
    return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
}

// A catalog line as a pattern of the shown line: "QQPLACEQQ" stands for a
// place, "QQNUMQQ" for a number (captured in order).
QRegularExpression shownAs(const QString& line) {
    QString pattern = QRegularExpression::escape(line);
    pattern.replace(QStringLiteral("QQPLACEQQ"), QStringLiteral(".+?"));
    pattern.replace(QStringLiteral("QQNUMQQ"), QStringLiteral("([0-9.,\\s]+)"));
    return QRegularExpression(pattern);
}

int number(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit()) digits += c;
    return digits.isEmpty() ? -1 : digits.toInt();
}
} // namespace

class TestJourneyPasteOverQuit : public JourneyTest {
    Q_OBJECT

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

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }

    void aQuitDuringAPasteTellsWhatWasNotSentAndKeepsTheWholeFiles() {
        const AppLocalizations& t = AppLocalizations::current();
        SettingsController::instance().updateConfirmDragAndDrop(true);
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + nameOf(i),
                                 QByteArray(kSize, char('a' + i % 26))));
        QVERIFY(j->makeFolder("work/into"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kWork, "into"));
        // rclone moves the files slowly: the paste is under way for seconds.
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "1M"}})
                     .value("rate")
                     .toString(),
                 QStringLiteral("1Mi"));
        const auto fullSpeed = qScopeGuard([] {
            rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        });

        // Every file taken with keys, pasted into the other panel's folder, confirmed with Return.
        QVERIFY(selectAllByKeys(0, kFiles));
        j->key(Qt::Key_C, Qt::ControlModifier);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> confirm = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(confirm);
        QTRY_VERIFY(QApplication::focusWidget() && confirm->isAncestorOf(QApplication::focusWidget()));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!confirm);

        // Part of it is done.
        const auto& actions = ItemsProgress::instance().actions();
        QVERIFY(Journey::waitFor([&] { return !actions.isEmpty() && actions.last().done >= 12; }, 300000));
        QVERIFY(actions.last().sent < kFiles);

        // The files rclone has begun to write so far: those items were sent before the quit's question.
        const int begunBefore = int(j->listFolder("work/into").size());
        // Quit, stopping rclone as the settings say (the end of the program itself is the test's).
        Preferences& prefs = Preferences::instance();
        prefs.setBool(QStringLiteral("vemto.killRcloneWithApp"), true);
        installConfirmDialog();
        quittest::quitWithoutOtherWindows(&prefs, [](bool) -> QCoro::Task<void> { co_return; });
        const auto noQuit = qScopeGuard([] { quitDependencies() = {}; });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing");
        QWidget* question = j->waitForDialog(QStringLiteral("confirmDialog"));
        QVERIFY(question);
        QStringList said;
        for (const QLabel* l : question->findChildren<QLabel*>())
            said << l->text();
        // How many are done, and how many will not be copied.
        const QRegularExpression waiting =
            shownAs(t.itemsCopyWaitingAtQuit(QStringLiteral("QQPLACEQQ"), QStringLiteral("QQNUMQQ"),
                                             QString::number(kFiles), QStringLiteral("QQNUMQQ")));
        const QRegularExpressionMatch asked = waiting.match(said.join(u'\n'));
        QVERIFY2(asked.hasMatch(), qPrintable(said.join(u'\n')));
        QVERIFY(number(asked.captured(1)) >= 12);
        const int notCopied = number(asked.captured(2));
        QVERIFY(notCopied > 0);
        QVERIFY(Journey::click(question->findChild<QAbstractButton*>(QStringLiteral("proceedButton"))));
        QVERIFY(Journey::waitFor([&] { return quit.done(); }));

        // The next start reads the Completed list back from the database.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QList<JobGroupInfoPtr> records;
        int items = 0;
        int completed = 0;
        QStringList lessThanWhole;
        for (const JobGroupInfoPtr& g : reloaded.state()) {
            if (JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
                records << g;
                continue;
            }
            QCOMPARE(g->jobGroupType, JobGroupType::copy);
            ++items;
            if (g->outcome != JobOutcome::success) continue;
            ++completed;
            // A completed item moved its whole file (every file here has kSize bytes on disk).
            if (!g->bytesKnown || g->bytes != kSize)
                lessThanWhole << QStringLiteral("%1: %2").arg(
                    g->jobGroupIdString, g->bytesKnown ? QString::number(g->bytes) : "not read");
        }
        QVERIFY2(lessThanWhole.isEmpty(), qPrintable(lessThanWhole.join(u"; ")));
        QVERIFY(completed >= 12);
        int whole = 0;
        for (const QString& name : j->listFolder("work/into"))
            whole += QFileInfo(j->localPath(QStringLiteral("work/into/") + name)).size() == kSize;
        QVERIFY(whole >= completed);

        // One record of the paste: the items copied, and those never sent
        // because the program quit (every item is in its own entry or counted there).
        QCOMPARE(records.size(), 1);
        const JobGroupInfoPtr record = records.first();
        const int notSent = kFiles - items;
        QVERIFY(notSent > 0);
        QCOMPARE(record->outcome, JobOutcome::failed);
        QCOMPARE(record->totalTransfers, qint64(kFiles));
        QCOMPARE(record->transfers(), qint64(completed));
        const QString expected =
            t.itemsCopyNotSent(record->dstRemote, QString::number(completed), QString::number(kFiles),
                               QString::number(notSent), t.itemsCutProgramQuit());
        QVERIFY2(record->jobError.startsWith(expected), qPrintable(record->jobError + QStringLiteral(" / ") + expected));
        // "will not be copied": the items never sent, neither those rclone had begun before the question nor
        // any it got (each sent item has its entry).
        QVERIFY2(notCopied >= notSent && notCopied <= kFiles - begunBefore,
                 qPrintable(QStringLiteral("the question said %1 will not be copied; %2 items had begun before it "
                                           "and %3 were sent in all")
                                .arg(notCopied)
                                .arg(begunBefore)
                                .arg(items)));
        QVERIFY2(record->dstRemote.endsWith(QStringLiteral("into")), qPrintable(record->dstRemote));
        // Nothing more was sent after the quit.
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(int(j->listFolder("work/into").size()) <= items);
        ItemsProgress::instance().dismissEnded();
    }

    void aQuitKeepingRcloneCountsTheItemsItGoesOnWithAsUnderWay() {
        constexpr int kKept = 60;
        constexpr qint64 kKeptSize = 256 * 1024;
        const AppLocalizations& t = AppLocalizations::current();
        SettingsController::instance().updateConfirmDragAndDrop(true);
        for (int i = 0; i < kKept; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/kept/") + nameOf(i),
                                 QByteArray(kKeptSize, char('a' + i % 26))));
        QVERIFY(j->makeFolder("work/keptinto"));
        QVERIFY(j->openFolder(0, Journey::kWork, "kept"));
        QVERIFY(j->openFolder(1, Journey::kWork, "keptinto"));
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "1M"}})
                     .value("rate")
                     .toString(),
                 QStringLiteral("1Mi"));
        const auto fullSpeed = qScopeGuard([] {
            rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        });
        // The entries of this paste start from here on (those of the paste before, earlier).
        const QDateTime pasted = QDateTime::currentDateTime();

        QVERIFY(selectAllByKeys(0, kKept));
        j->key(Qt::Key_C, Qt::ControlModifier);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> confirm = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(confirm);
        QTRY_VERIFY(QApplication::focusWidget() && confirm->isAncestorOf(QApplication::focusWidget()));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!confirm);
        const auto& actions = ItemsProgress::instance().actions();
        QVERIFY(Journey::waitFor([&] { return !actions.isEmpty() && actions.last().total == kKept &&
                                              actions.last().done >= 8; }, 300000));
        QVERIFY(actions.last().sent < kKept);

        // Quit, keeping rclone running.
        Preferences& prefs = Preferences::instance();
        prefs.setBool(QStringLiteral("vemto.killRcloneWithApp"), false);
        const auto killAgain = qScopeGuard([&prefs] { prefs.setBool(QStringLiteral("vemto.killRcloneWithApp"), true); });
        installConfirmDialog();
        quittest::quitWithoutOtherWindows(&prefs, [](bool) -> QCoro::Task<void> { co_return; });
        const auto noQuit = qScopeGuard([] { quitDependencies() = {}; });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing");
        QWidget* question = j->waitForDialog(QStringLiteral("confirmDialog"));
        QVERIFY(question);
        QVERIFY(Journey::click(question->findChild<QAbstractButton*>(QStringLiteral("proceedButton"))));
        QVERIFY(Journey::waitFor([&] { return quit.done(); }));

        // The next start's list: the items' entries (those that ended, and
        // those rclone goes on with, which the next start follows), and the record.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QList<JobGroupInfoPtr> records;
        int entries = 0;
        int copied = 0;
        int goingOn = 0;
        QStringList others;
        QStringList seen;
        for (const JobGroupInfoPtr& g : reloaded.state()) {
            if (g->startTime < pasted) continue;
            seen << QStringLiteral("%1 %2 %3 (%4)").arg(g->jobGroupIdString, JobGroupInfo::outcomeText(g->outcome),
                                                     g->startTime.toString(Qt::ISODateWithMs), g->jobError);
            if (JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
                records << g;
                continue;
            }
            ++entries;
            if (g->outcome == JobOutcome::success)
                ++copied;
            else if (g->outcome == JobOutcome::unknown && g->jobError == t.transferStillRunningAtQuit())
                ++goingOn;
            else
                others << QStringLiteral("%1: %2").arg(g->jobGroupIdString, g->jobError);
        }
        QVERIFY2(others.isEmpty(), qPrintable(others.join(u"; ")));
        QVERIFY(copied >= 8);
        QVERIFY(goingOn > 0);
        QCOMPARE(records.size(), 1);
        const JobGroupInfoPtr record = records.first();
        QVERIFY2(record->dstRemote.endsWith(QStringLiteral("keptinto")), qPrintable(record->dstRemote));
        // Every item is in its own entry or counted as not sent; none failed.
        const QString expected =
            t.itemsCopyNotSent(record->dstRemote, QString::number(copied), QString::number(kKept),
                               QString::number(kKept - entries), t.itemsCutProgramQuit()) +
            QStringLiteral("; ") + t.itemsStillWithRclone(QString::number(goingOn));
        QVERIFY2(record->jobError == expected,
                 qPrintable(record->jobError + QStringLiteral("\n / expected ") + expected +
                            QStringLiteral("\n") + seen.join(u'\n')));
        QCOMPARE(record->outcome, JobOutcome::failed);

        // rclone goes on with those: every one arrives whole, and nothing more.
        rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        const auto whole = [&] {
            int n = 0;
            for (const QString& name : j->listFolder("work/keptinto"))
                n += QFileInfo(j->localPath(QStringLiteral("work/keptinto/") + name)).size() == kKeptSize;
            return n;
        };
        QVERIFY2(Journey::waitFor([&] { return whole() == entries; }, 120000),
                 qPrintable(QStringLiteral("%1 whole of %2 entries").arg(whole()).arg(entries)));
        QCOMPARE(int(j->listFolder("work/keptinto").size()), entries);
        ItemsProgress::instance().dismissEnded();
    }
};

QTEST_MAIN(TestJourneyPasteOverQuit)
#include "tst_journey_paste_over_quit.moc"
