// What a reader hears and a user reads, in English, German and French, in the
// program's window: the compare window's display switches are named by the
// rows they show, not by their images' symbols; the compare summary starts on
// OK without the keys passing its check box; the job editor, the compare
// list's column heads and the job details' table show their words whole.
#include "controller/provider/settings_controller.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "l10n/app_localizations.h"
#include "support/themed_grabs.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "view/compare/compare_toolbar.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/dialog_host.h"
#include "view/main/job_group_info_dlg.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/mount_and_sync/sync_job_state.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Rows: each theme, and the languages whose words run longest.
void addWordRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("language");
    QTest::newRow("light-en") << false << int(UILanguage::english);
    QTest::newRow("dark-de") << true << int(UILanguage::german);
    QTest::newRow("light-fr") << false << int(UILanguage::french);
    QTest::newRow("dark-fr") << true << int(UILanguage::french);
}

// The widgets below `parent` whose text does not fit them (texts cut), as "class#name: text".
QStringList cutTexts(QWidget* parent) {
    QStringList cut;
    for (QWidget* w : parent->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        int room = w->width();
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap())
            text = l->text();
        else if (auto* r = qobject_cast<QRadioButton*>(w))
            text = r->text(), room -= 24; // the round mark and its gap
        if (text.isEmpty() || text.contains(u'<'))
            continue;
        if (w->fontMetrics().horizontalAdvance(text) > room)
            cut << QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() + QStringLiteral(": ") + text;
    }
    return cut;
}

// The texts below `top` that a parent cuts at its side: a label, button or
// field that runs past the side of something holding it (which does not
// scroll sideways), as "class#name: text".
QStringList cutAtTheSide(QWidget* top) {
    QStringList cut;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)))
            continue;
        for (QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(a); scroll && scroll->horizontalScrollBar()->maximum() > 0)
                break; // it scrolls sideways: the rest is reached so
            const QPoint at = w->mapTo(a, QPoint(0, 0));
            if (at.x() < 0 || at.x() + w->width() > a->width()) {
                QString text;
                if (auto* l = qobject_cast<QLabel*>(w))
                    text = l->text();
                else if (auto* b = qobject_cast<QAbstractButton*>(w))
                    text = b->text().isEmpty() ? b->accessibleName() : b->text();
                cut << QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() + QStringLiteral(": ") +
                           text + QStringLiteral(" (past ") + QString::fromLatin1(a->metaObject()->className()) + u'#' +
                           a->objectName() + u')';
                break;
            }
            if (a == top)
                break;
        }
    }
    return cut;
}

} // namespace

class TestReaderWords : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
    }
    void cleanup() {
        uitest::closeAllDialogs();
        DatabaseProvider::close();
        m_dir.reset();
    }

    // The five display switches: "Display: Only on the left" and so on, in
    // the language in force; no switch is named by a symbol.
    void compareSwitchesAreNamedInWords_data() { addWordRows(); }
    void compareSwitchesAreNamedInWords() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ShownThemedRoot shown(dark, UILanguage(language));
        const AppLocalizations& t = AppLocalizations::current();
        CompareToolbar bar;
        const QList<std::pair<const char*, QString>> expected{
            {"compareShowCopyToRight", t.compareStateLeftOnly()},
            {"compareShowCopyToLeft", t.compareStateRightOnly()},
            {"compareShowEqual", t.compareStateEqual()},
            {"compareShowNotEqual", t.compareStateNotEqual()},
            {"compareShowError", t.error()},
        };
        for (const auto& [name, words] : expected) {
            auto* b = bar.findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY2(b, name);
            const QString heard = QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
            QCOMPARE(heard, t.display() + QStringLiteral(": ") + words);
            for (const QChar symbol : QStringLiteral("▶◀=≠⚠"))
                QVERIFY2(!heard.contains(symbol), qPrintable(heard));
        }
    }

    // The summary opens with the keys on OK: the check box never has them on the way.
    void comparisonSummaryStartsOnOk() {
        ShownThemedRoot shown(false, UILanguage::english);
        // The keys go where they are set only in the active window.
        shown.themed.root.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &shown.themed.root);
        QList<QPointer<QWidget>> got;
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this,
                                                      [&got](QWidget*, QWidget* now) { got << now; });
        CompareSummary s;
        s.leftOnly = 1;
        s.identical = 2;
        showComparisonSummary(s);
        QWidget* d = nullptr;
        QTRY_VERIFY((d = DialogHost::instance().topDialog()) && d->objectName() == QLatin1String("comparisonSummaryDialog"));
        QTRY_VERIFY(QApplication::focusWidget() &&
                    QApplication::focusWidget()->objectName() == QLatin1String("comparisonSummaryOk"));
        disconnect(watch);
        QStringList inside;
        for (const QPointer<QWidget>& w : got)
            if (w && d->isAncestorOf(w))
                inside << w->objectName();
        QVERIFY2(inside == QStringList{QStringLiteral("comparisonSummaryOk")}, qPrintable(inside.join(u',')));
        // Shift+Tab still reaches the box, and Tab comes back round to OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("comparisonSummaryDontShow"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("comparisonSummaryOk"));
    }

    // The job editor's first step (the direction choice, the Select buttons)
    // and its filter step: every word whole.
    void jobEditorWordsAreWhole_data() { addWordRows(); }
    void jobEditorWordsAreWhole() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ShownThemedRoot shown(dark, UILanguage(language));
        Nuvora& root = shown.themed.root;
        root.resize(1024, 768);
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        SyncJobDlgActions actions{.saveJob = [](SyncJobDlg&) {},
                                  .runJob = [](SyncJobDlg&) {},
                                  .performDryRun = [](SyncJobDlg&) {},
                                  .showSaveToJobDialog = [](SyncJobDlg&) {},
                                  .loadJobData = {},
                                  .pickFolder = [](QString, QString) -> QCoro::Task<FileItemPtr> { co_return {}; }};
        QPointer<SyncJobDlg> dlg = SyncJobDlg::show(nullptr, actions, {.dlgType = SyncJobDlgType::add});
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        auto* both = dlg->findChild<QRadioButton*>(QStringLiteral("bidirectionChoice"));
        QVERIFY(both && both->isVisible());
        QVERIFY(!dlg->findChildren<QAbstractButton*>(QStringLiteral("selectButton")).isEmpty());
        QTRY_VERIFY2(cutTexts(dlg).isEmpty(), qPrintable(cutTexts(dlg).join(u'\n')));
        QTRY_VERIFY2(cutAtTheSide(dlg).isEmpty(), qPrintable(cutAtTheSide(dlg).join(u'\n')));
        TRY_VERIFY_READABLE(&root);
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-editor-storage"))));
        dlg->state().selectStep(3);
        dlg->refresh();
        QTRY_VERIFY2(cutTexts(dlg).isEmpty(), qPrintable(cutTexts(dlg).join(u'\n')));
        QTRY_VERIFY2(cutAtTheSide(dlg).isEmpty(), qPrintable(cutAtTheSide(dlg).join(u'\n')));
        TRY_VERIFY_READABLE(&root);
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-editor-filters"))));
    }

    // The compare list's column heads in their fixed row: each word whole.
    void compareColumnHeadsAreWhole_data() { addWordRows(); }
    void compareColumnHeadsAreWhole() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ShownThemedRoot shown(dark, UILanguage(language));
        QWidget holder;
        holder.resize(900, 40);
        auto* header = new CompareColumnHeader(&holder);
        header->setGeometry(0, 0, 900, 22);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        const QString date = AppLocalizations::current().dateModified();
        int dates = 0;
        for (QLabel* l : header->findChildren<QLabel*>())
            dates += l->text() == date ? 1 : 0;
        QCOMPARE(dates, 2);
        QTRY_VERIFY2(cutTexts(header).isEmpty(), qPrintable(cutTexts(header).join(u'\n')));
    }

    // The job details with their transferred files, at 1024x768: the four
    // column heads whole and inside the table (no "Co…").
    void jobDetailsColumnsAreWhole_data() { addWordRows(); }
    void jobDetailsColumnsAreWhole() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ShownThemedRoot shown(dark, UILanguage(language));
        Nuvora& root = shown.themed.root;
        root.resize(1024, 768);
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        DbJobGroupInfo info;
        info.setJobGroupIdString(QStringLiteral("job/7"));
        info.setTransfers(2);
        info.setTotalTransfers(2);
        QList<DbTransferredItem> items;
        for (int i = 0; i < 2; ++i) {
            DbTransferredItem item;
            item.setName(QStringLiteral("photos/holiday-%1.jpg").arg(i));
            item.setSize(123456789);
            item.setStartedAtAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
            item.setCompletedAtAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 16, 7)));
            items << item;
        }
        QWidget* d = makeJobGroupInfoDialog(info, items, root.width(), root.height());
        DialogHost::instance().show(d);
        auto* table = d->findChild<QTableView*>(QStringLiteral("transferredItemsTable"));
        QVERIFY(table);
        QTRY_VERIFY(table->isVisible());
        QHeaderView* header = table->horizontalHeader();
        // Placed at its size once the layer lays the dialog out.
        const auto widths = [&] {
            QStringList w;
            for (int c = 0; c < 4; ++c)
                w << QString::number(header->sectionSize(c));
            return w.join(u',') + QStringLiteral(" in %1 (table %2)").arg(header->viewport()->width()).arg(table->width());
        };
        QTRY_VERIFY2(header->sectionViewportPosition(3) + header->sectionSize(3) <= header->viewport()->width(),
                     qPrintable(widths()));
        for (int c = 0; c < 4; ++c) {
            const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
            const int needs = header->fontMetrics().horizontalAdvance(text) + 8;
            QVERIFY2(header->sectionSize(c) >= needs,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(text).arg(header->sectionSize(c)).arg(needs)));
            QVERIFY2(header->sectionViewportPosition(c) + header->sectionSize(c) <= header->viewport()->width(),
                     qPrintable(text + QStringLiteral(" runs past the table")));
        }
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-details"))));
    }
};

QTEST_MAIN(TestReaderWords)
#include "tst_reader_words.moc"
