// The program's questions and notices answered by keys, as a keyboard user
// meets them: where the keys start when one opens, what Return does there and
// what Escape does. Return answers a question as its design says (a copy is
// confirmed, a delete is not), closes a notice, and never toggles a setting
// or does nothing; Escape closes without agreeing. The paste question's list
// is a Tab stop only when it has more rows than it shows.
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/log_dlg.h"
#include "util/rich_text_alert_dlg.h"
#include "view/compare/compare_action_bar.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_drag_drop.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/name_clash_dialog.h"
#include "view/settings/connection_new_dlg.h"
#include "view/jobs/sync_run_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using fileoptest::child;
using fileoptest::folder;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() : QStringLiteral("none");
}

// `n` files of work:src, to be pasted into work:Documents.
QList<FileItemPtr> files(int n) {
    const FileItemPtr src = folder(QStringLiteral("work"), QStringLiteral("src"));
    QList<FileItemPtr> out;
    for (int i = 0; i < n; ++i) {
        FileItemPtr f = child(src, QStringLiteral("file %1.txt").arg(i));
        f->Size = 100 + i;
        out << f;
    }
    return out;
}

FileItemPtr documents() {
    FileItemPtr d = folder(QStringLiteral("work"), QStringLiteral("Documents"));
    d->Parent = folder(QStringLiteral("work"), QString());
    return d;
}

// Opens the dialog of this row's name (it shows at once; its answer is what
// DialogHost reports when it closes).
void open(const QString& which) {
    const AppLocalizations& t = AppLocalizations::current();
    if (which == QLatin1String("paste, one item")) {
        [[maybe_unused]] auto asking = explorer_dnd::confirmDrop(files(1), documents(), true);
    } else if (which == QLatin1String("paste, many items")) {
        [[maybe_unused]] auto asking = explorer_dnd::confirmDrop(files(25), documents(), true);
    } else if (which == QLatin1String("delete")) {
        [[maybe_unused]] auto asking = explorer_commands::deleteItems(files(1));
    } else if (which == QLatin1String("name clash")) {
        ClashQuestion q;
        q.folder = QStringLiteral("work:Documents");
        q.clashing = {QStringLiteral("file 0.txt")};
        q.numberedExample = QStringLiteral("file 0 (1).txt");
        q.total = 1;
        [[maybe_unused]] auto asking = nameClashDialog::ask(q);
    } else if (which == QLatin1String("compare delete")) {
        [[maybe_unused]] auto asking = showDeleteWarningDialog(t.warning(), t.deleteTheFilesOnLeftSide());
    } else if (which == QLatin1String("quit question")) {
        [[maybe_unused]] auto asking = showConfirmDialog(t.confirmCloseAppWhenJobsRunning());
    } else if (which == QLatin1String("rich text notice")) {
        QList<AnsiSpan> spans;
        for (int i = 0; i < 40; ++i)
            spans << AnsiSpan{QStringLiteral("line %1 of what rclone said\n").arg(i), 0xFFFF0000u, 0};
        showRichTextDialog(spans);
    } else if (which == QLatin1String("dry run details")) {
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("file %1.txt: Skipped copy as --dry-run is set").arg(i);
        showDryRunDetails(lines);
    } else if (which == QLatin1String("comparison summary")) {
        CompareSummary s;
        s.leftOnly = 3;
        s.rightOnly = 2;
        s.different = 1;
        s.identical = 4;
        showComparisonSummary(s);
    } else if (which == QLatin1String("application log")) {
        appLogInfo(QStringLiteral("a line for the log"));
        openLogView();
    }
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT
    InstalledSettings m_settings;
    std::unique_ptr<QWidget> m_window;

    // The open dialog, once the keys are in it on the control named `start`.
    QWidget* waitForKeysOn(const QString& dialogName, const QString& start) {
        QWidget* top = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            top = DialogHost::instance().topDialog();
            return top && top->objectName() == dialogName;
        });
        if (!shown)
            return nullptr;
        // The keys settle where the dialog starts them (some move them there
        // once shown).
        const bool settled = QTest::qWaitFor([&] {
            return focused() && top->isAncestorOf(focused()) && focused()->objectName() == start;
        });
        if (!settled)
            qWarning("keys on %s", qPrintable(nameOf(focused())));
        return settled ? top : nullptr;
    }

private slots:
    void initTestCase() {
        components::pressFocusedButtonsWithReturn();
        installConfirmDialog();
    }
    void init() {
        m_window = uitest::makeDialogWindow({1280, 800});
        QVERIFY(m_window);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        m_settings->updateConfirmDragAndDrop(true);
        m_settings->updateConfirmDeleteFilesCompare(true);
        m_settings->updateShowComparisonCompleted(true);
    }
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
    }

    // A dialog opened while the keys are in another window (a popup menu of
    // a row closing, the window not active again yet): once it closes, the
    // keys are back on the control the window had them on, never in that
    // other window nor nowhere.
    void aDialogOpenedWhileAnotherWindowHasTheKeysGivesThemBackToTheWindowsControl() {
        auto* field = new QLineEdit(m_window.get());
        field->setObjectName(QStringLiteral("typed"));
        field->setAccessibleName(QStringLiteral("typed"));
        field->show();
        field->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(focused(), field);
        QWidget other;
        auto* otherField = new QLineEdit(&other);
        otherField->setObjectName(QStringLiteral("elsewhere"));
        other.show();
        other.activateWindow();
        otherField->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), otherField);
        QCOMPARE(m_window->focusWidget(), field);
        open(QStringLiteral("quit question"));
        other.hide();
        m_window->activateWindow();
        QPointer<QWidget> d = waitForKeysOn(QStringLiteral("confirmDialog"), QStringLiteral("proceedButton"));
        QVERIFY2(d, qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!d);
        QTRY_VERIFY2(focused() == field, qPrintable(nameOf(focused())));
        delete field;
    }

    // Each dialog: where the keys start, the answer Return gives there, and
    // the answer Escape gives (an invalid value: closed without one).
    void returnAndEscape_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QVariant>("byReturn");
        QTest::addColumn<QVariant>("byEscape");
        // Questions that go ahead on Return.
        QTest::newRow("paste, one item") << "confirmDropDialog" << "okButton" << QVariant(true) << QVariant(false);
        QTest::newRow("paste, many items") << "confirmDropDialog" << "okButton" << QVariant(true) << QVariant(false);
        QTest::newRow("name clash") << "nameClashDialog" << "keepBothButton" << QVariant(int(ClashChoice::keepBoth))
                                    << QVariant();
        QTest::newRow("quit question") << "confirmDialog" << "proceedButton" << QVariant(true) << QVariant();
        // Deleting: the keys start on Cancel, and Return cancels.
        QTest::newRow("delete") << "deleteDialog" << "cancelButton" << QVariant(QStringLiteral("Cancel")) << QVariant();
        QTest::newRow("compare delete") << "deleteWarningDialog" << "cancelButton" << QVariant(false) << QVariant();
        // Notices that open on a read-only text or list: Return closes them.
        QTest::newRow("rich text notice") << "richTextDialog" << "richText" << QVariant(true) << QVariant();
        QTest::newRow("dry run details") << "dryRunDetailsDialog" << "dryRunDetailsTable" << QVariant(true)
                                         << QVariant();
        QTest::newRow("application log") << "logDialog" << "logView" << QVariant() << QVariant();
        // A notice with a "Don't show this message again" box: the keys start on
        // OK, so that Return closes it and the box stays as it was.
        QTest::newRow("comparison summary") << "comparisonSummaryDialog" << "comparisonSummaryOk" << QVariant(true)
                                            << QVariant();
    }
    void returnAndEscape() {
        QFETCH(QString, dialog);
        QFETCH(QString, start);
        QFETCH(QVariant, byReturn);
        QFETCH(QVariant, byEscape);
        const QString which = QString::fromLatin1(QTest::currentDataTag());
        QSignalSpy closed(&DialogHost::instance(), &DialogHost::dialogClosed);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            closed.clear();
            open(which);
            QPointer<QWidget> d = waitForKeysOn(dialog, start);
            QVERIFY2(d, qPrintable(nameOf(focused())));
            QTest::keyClick(focused(), key);
            QTRY_VERIFY2(!d, qPrintable(QStringLiteral("%1 left it open, keys on %2")
                                            .arg(key == Qt::Key_Return ? "Return" : "Escape", nameOf(focused()))));
            QCOMPARE(closed.size(), 1);
            QCOMPARE(closed.first().at(1).value<QVariant>(), key == Qt::Key_Return ? byReturn : byEscape);
            // No key answered by changing a setting of the question.
            QVERIFY(m_settings->state().confirmDragAndDrop);
            QVERIFY(m_settings->state().confirmDeleteFilesCompare);
            QVERIFY(m_settings->state().showComparisonCompleted);
        }
    }

    // The paste question's list of items is a Tab stop only when it scrolls;
    // Return in it confirms, as on OK.
    void pasteListIsATabStopOnlyWhenItScrolls_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("tabStop");
        QTest::newRow("one item") << 1 << false;
        QTest::newRow("a few items") << 5 << false;
        QTest::newRow("more than it shows") << 25 << true;
    }
    void pasteListIsATabStopOnlyWhenItScrolls() {
        QFETCH(int, items);
        QFETCH(bool, tabStop);
        QSignalSpy closed(&DialogHost::instance(), &DialogHost::dialogClosed);
        [[maybe_unused]] auto asking = explorer_dnd::confirmDrop(files(items), documents(), true);
        QPointer<QWidget> d = waitForKeysOn(QStringLiteral("confirmDropDialog"), QStringLiteral("okButton"));
        QVERIFY2(d, qPrintable(nameOf(focused())));
        auto* table = d->findChild<QTableView*>(QStringLiteral("dropItemsTable"));
        QVERIFY(table);
        QTRY_COMPARE(table->verticalScrollBar()->maximum() > 0, tabStop);
        // Once round the dialog by Tab: the stops it makes.
        QStringList stops;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY(focused() && d->isAncestorOf(focused()));
            stops << focused()->objectName();
        }
        QStringList round{"confirmDragAndDropBox", "cancelButton", "okButton"};
        if (tabStop)
            round.prepend(QStringLiteral("dropItemsTable"));
        QCOMPARE(stops.mid(0, round.size()), round);
        if (!tabStop)
            return;
        while (focused() != table)
            QTest::keyClick(focused(), Qt::Key_Tab);
        // The arrows scroll it; Return there confirms.
        for (int i = 0; i < 15; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        QTRY_VERIFY(table->verticalScrollBar()->value() > 0);
        QTest::keyClick(table, Qt::Key_Return);
        QTRY_VERIFY(!d);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(1).value<QVariant>(), QVariant(true));
    }

    // The button Return presses is marked in both themes: the dialog's default
    // button is outlined 3:1 against the dialog while the keys are in a field
    // (New Connection's Save, a painted text button; a dialog of filled
    // buttons). Once the keys are on another button, Return presses that one:
    // the outline goes, and the focused button shows its ring, its label still
    // readable (4.5:1) on what it is drawn on.
    void returnsButtonIsMarked_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("filled");
        QTest::newRow("text buttons, light") << false << false;
        QTest::newRow("text buttons, dark") << true << false;
        QTest::newRow("filled buttons, light") << false << true;
        QTest::newRow("filled buttons, dark") << true << true;
    }
    void returnsButtonIsMarked() {
        QFETCH(bool, dark);
        QFETCH(bool, filled);
        const AppTheme theme = AppTheme::create(0, dark ? Brightness::Dark : Brightness::Light, QLocale());
        ThemeNotifier::instance().setTheme(theme);
        const auto light = qScopeGuard(
            [] { ThemeNotifier::instance().setTheme(AppTheme::create(0, Brightness::Light, QLocale())); });
        m_window->setPalette(theme.palette());
        m_window->setAutoFillBackground(true);
        QAbstractButton* returnButton = nullptr;
        QAbstractButton* other = nullptr;
        QWidget* field = nullptr;
        if (!filled) {
            QPointer<NewConnectionDialog> d = NewConnectionDialog::show({}, {});
            QVERIFY(d);
            returnButton = d->findChild<QAbstractButton*>(QStringLiteral("saveButton"));
            other = d->findChild<QAbstractButton*>(QStringLiteral("testConnectionButton"));
            field = d->findChild<QWidget*>(QStringLiteral("displayNameField"));
        } else {
            auto* content = new QLineEdit;
            content->setObjectName(QStringLiteral("typed"));
            content->setAccessibleName(QStringLiteral("typed"));
            auto* back = new CustomFilledButton([] {}, QStringLiteral("Back"));
            auto* next = new CustomFilledButton([] {}, QStringLiteral("Next"));
            DialogHost::setDefaultButton(next);
            auto* d = new CustomDialog(QStringLiteral("Steps"), content, {back, next});
            DialogHost::instance().show(d);
            returnButton = next;
            other = back;
            field = content;
        }
        QVERIFY(returnButton && other && field);
        QTRY_COMPARE(focused(), field);
        // A strip at the left end of a button, across its edge and away from its label.
        const auto edge = [](QWidget* b) { return QRect(0, b->height() / 2 - 6, 8, 12); };
        double marked = 0;
        QTRY_VERIFY2((marked = uitest::markContrast(m_window.get(), returnButton, edge(returnButton), 0)) >= 3.0,
                     qPrintable(QStringLiteral("Return's button: %1:1").arg(marked, 0, 'f', 2)));
        const double plain = uitest::markContrast(m_window.get(), other, edge(other), 0);
        QVERIFY2(plain < marked - 1.0, qPrintable(QStringLiteral("marked %1:1, the other %2:1").arg(marked).arg(plain)));

        // The keys on the other button: Return presses it, and the marks follow.
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QTRY_VERIFY2(uitest::markContrast(m_window.get(), returnButton, edge(returnButton), 0) <= plain + 0.2,
                     "the default button stays outlined while Return presses another");
        double ring = 0;
        QTRY_VERIFY2((ring = uitest::markContrast(m_window.get(), other, edge(other), 0)) >= 3.0,
                     qPrintable(QStringLiteral("focus ring: %1:1").arg(ring, 0, 'f', 2)));
        const QRect label(other->width() / 4, 4, other->width() / 2, other->height() - 8);
        double text = 0;
        QTRY_VERIFY2((text = uitest::drawnContrast(m_window.get(), other, label)) >= 4.5,
                     qPrintable(QStringLiteral("focused label: %1:1").arg(text, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestDialogKeys)
#include "tst_dialog_keys.moc"
