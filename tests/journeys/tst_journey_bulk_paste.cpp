// A user copies a big folder's files into another folder and then deletes
// them again, all with keys: Space on ".." selects every file, Ctrl+C takes
// them, Ctrl+V in the other panel's folder asks, Return confirms. Every file
// arrives with its bytes; the Transfer tab tells how many of how many items
// are done while the paste runs and what failed with rclone's reason (one
// file is removed from the disk after it was taken); the window answers
// clicks meanwhile. Then the pasted files are selected and deleted, and the
// Transfer tab tells that too.
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {
constexpr int kFiles = 2000;
constexpr int kLong = 1500000;  // a few thousand jobs on a busy machine

QString nameOf(int i) { return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')); }
QByteArray bytesOf(int i) { return QByteArray("file ") + QByteArray::number(i) + '\n'; }

// The done count a progress line shows for an action of `total` items, or -1.
int doneShown(const QString& text, const QString& pattern) {
    const QRegularExpression re(pattern);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The localized line with its first number as a capture.
QString linePattern(const QString& sample) {
    QString escaped = QRegularExpression::escape(sample);
    escaped.replace(QStringLiteral("987654"), QStringLiteral("(\\d+)"));
    return escaped;
}
} // namespace

class TestJourneyBulkPaste : public JourneyTest {
    Q_OBJECT

    JobsTabBarView* area() const { return j->page()->jobsArea()->findChild<JobsTabBarView*>(); }
    QLabel* progressText() const { return area()->page(JobsTabView::Transferring)->itemsProgressText(); }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    bool showTab(JobsTabView::Kind kind) {
        const int position = int(area()->shownTabs().indexOf(kind));
        QWidget* item = area()->findChild<QWidget*>(QStringLiteral("jobsTabItem%1").arg(position));
        if (!item)
            return false;
        Journey::click(item);
        return Journey::waitFor([&] { return area()->selectedIndex() == position; });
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

private slots:
    void pasteAndDeleteTwoThousandFiles() {
        const AppLocalizations& t = AppLocalizations::current();
        SettingsController::instance().updateConfirmDragAndDrop(true);
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + nameOf(i), bytesOf(i)));
        QVERIFY(j->makeFolder("work/into"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kWork, "into"));

        // Take every file; then one of them goes from the disk behind the program's back.
        QVERIFY(selectAllByKeys(0, kFiles));
        j->key(Qt::Key_C, Qt::ControlModifier);
        const QString gone = nameOf(7);
        QVERIFY(QFile::remove(j->localPath(QStringLiteral("work/many/") + gone)));

        // Paste into the other panel's folder, confirmed with Return.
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

        // Under way: the Transfer tab counts the items done out of all of them.
        QVERIFY(showTab(JobsTabView::Transferring));
        const QString copyLine = linePattern(t.itemsCopyProgress(987654, kFiles));
        int seenUnderWay = -1;
        QVERIFY2(Journey::waitFor(
                     [&] {
                         if (!progressText()->isVisible())
                             return false;
                         seenUnderWay = doneShown(progressText()->text(), copyLine);
                         return seenUnderWay >= 0 && seenUnderWay < kFiles;
                     },
                     kLong),
                 qPrintable(progressText()->text()));
        // The window answers meanwhile: the tabs follow clicks, and back.
        QVERIFY(showTab(JobsTabView::Completed));
        QVERIFY(showTab(JobsTabView::Transferring));
        QVERIFY(j->exists(QStringLiteral("work/many/") + nameOf(kFiles - 1)));

        // Every file that was there arrives with its bytes; the missing one is
        // told with rclone's reason, where the user looks.
        QVERIFY2(Journey::waitFor([&] { return doneShown(progressText()->text(), copyLine) == kFiles; }, kLong),
                 qPrintable(progressText()->text()));
        QVERIFY(Journey::waitFor([] { return JobStatusNotifier::instance().idle(); }, kLong));
        const QStringList arrived = j->listFolder("work/into");
        QCOMPARE(arrived.size(), kFiles - 1);
        QVERIFY(!arrived.contains(gone));
        for (int i = 0; i < kFiles; ++i) {
            if (i == 7)
                continue;
            QCOMPARE(j->readBytes(QStringLiteral("work/into/") + nameOf(i)), bytesOf(i));
        }
        const QString shown = progressText()->text();
        QVERIFY2(shown.contains(t.itemsFailedCount(1)), qPrintable(shown));
        const QString failureLine = QStringLiteral("  ") + gone + QStringLiteral(": ");
        QVERIFY2(shown.contains(failureLine), qPrintable(shown));
        const QString reason = shown.section(failureLine, 1).section(QLatin1Char('\n'), 0, 0);
        // rclone's own words, not an empty or made-up reason.
        QVERIFY2(reason.contains(QStringLiteral("not found"), Qt::CaseInsensitive), qPrintable(reason));

        // The ended paste is dismissed by its button; then the pasted files are deleted.
        QToolButton* dismiss = area()->page(JobsTabView::Transferring)->itemsProgressDismiss();
        QTRY_VERIFY(dismiss->isVisible());
        QVERIFY(Journey::click(dismiss));
        QTRY_VERIFY(!progressText()->isVisible());
        QVERIFY(j->waitForListing(1, "into"));
        QVERIFY(selectAllByKeys(1, kFiles - 1));
        QVERIFY(j->rightClickRow(1, nameOf(0)));
        QVERIFY(j->chooseMenuEntry(t.deleteMultipleItems(kFiles - 1)));
        QVERIFY(j->answerDialog("deleteDialog", t.delete_()));
        const QString deleteLine = linePattern(t.itemsDeleteProgress(987654, kFiles - 1));
        QVERIFY2(Journey::waitFor([&] { return doneShown(progressText()->text(), deleteLine) == kFiles - 1; }, kLong),
                 qPrintable(progressText()->text()));
        QVERIFY(Journey::waitFor([] { return JobStatusNotifier::instance().idle(); }, kLong));
        QTRY_COMPARE(j->listFolder("work/into"), QStringList());
        QVERIFY(!progressText()->text().contains(t.itemsFailedCount(1)));
        QCOMPARE(j->listFolder("work/many").size(), kFiles - 1);
        ItemsProgress::instance().dismissEnded();
    }
};

QTEST_MAIN(TestJourneyBulkPaste)
#include "tst_journey_bulk_paste.moc"
