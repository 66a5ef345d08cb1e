// The compare filter dialog offscreen: what it shows for the stored rules, Add,
// Reset to Default with its confirmation, OK and Cancel (which asks before
// edits go).
#include "controller/provider/filter_settings_notifier.h"
#include "support/temp_prefs.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/ui_test_util.h"
#include "view/compare/filter_settings_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/filter_tree_view.h"
#include "l10n/app_language.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QLineEdit>
#include <QTest>

// Drives the filter dialog through its widgets and methods, then checks what reached the
// preferences. Each test starts with new temporary preferences and a new notifier over them, while
// one window, attached to the dialog host once, carries the dialogs of all tests. Rules travel
// from the notifier into the dialog's form and tree and go back when accept() succeeds; a
// confirmed reset instead removes the stored key at once. Tests that must know what was really
// stored read it through a second notifier on the same preferences.
class TestFilterSettingsDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<FilterSettingsNotifier> m_settings;
    std::unique_ptr<QWidget> m_window;

    FilterSettingsDialog* open() {
        FilterSettingsDialog* d = FilterSettingsDialog::show(m_settings.get());
        return d;
    }
    // Searches the top level by stored name, not by the text shown, so it works whatever the
    // language. Gives a null pointer for an unknown name, so callers that dereference the result
    // must pass an existing one.
    FilterTreeNodePtr group(FilterSettingsDialog* d, const QString& name) {
        for (const FilterTreeNodePtr& n : d->tree()->roots())
            if (n->name == name)
                return n;
        return {};
    }

private slots:
    void initTestCase() {
        installConfirmDialog();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 800);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_settings = std::make_unique<FilterSettingsNotifier>(&m_prefs->prefs());
    }
    void cleanup() {
        // Dialogs go before init() replaces the notifier they were opened with. Clearing the
        // answers keeps one that was set but not used from answering a question in the next test.
        uitest::closeAllDialogs();
        DialogHost::instance().clearAnswers();
    }

    void showsTheStoredRules() {
        // One excluded pattern among the several of Music leaves that group partly checked, which
        // the tree reports as indeterminate.
        m_settings->addFilter(ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0));
        m_settings->addFilter(ExcludeRule(ExcludeRuleType::maxSize, "maxSize", true, 100));
        m_settings->saveFilters();
        FilterSettingsDialog* d = open();
        QVERIFY(group(d, "Music")->indeterminate);
        QVERIFY(d->findChild<QCheckBox*>("maxSizeSwitch")->isChecked());
        QCOMPARE(d->findChild<QLineEdit*>("maxSizeField")->text(), QStringLiteral("100"));
    }

    // The groups of the pattern tree read in the window's language; the stored
    // names (and the patterns) stay as they are.
    void groupNamesInTheWindowsLanguage() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        FilterSettingsDialog* d = open();
        QAbstractItemModel* m = d->tree()->filterModel();
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r)
            shown << m->index(r, 0).data().toString();
        // All texts are read into strings while German is set and compared only after English is
        // back: a failing QCOMPARE returns at once and would otherwise leave German on for the
        // tests that follow.
        const QString tip = m->index(0, 0).data(Qt::ToolTipRole).toString();
        const QString others = d->tree()->filterModel()->indexOf(d->form().others.get()).data().toString();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(shown.mid(0, 6), (QStringList{"Musik", "Videodatei", "Bild", "Dokument", "Google Docs", "Box Docs"}));
        QCOMPARE(tip, QStringLiteral("Musik"));
        QCOMPARE(others, QStringLiteral("Weitere"));
        QVERIFY(group(d, "Music"));
    }

    void addThenOkStoresOnceAndCancelDiscards() {
        FilterSettingsDialog* d = open();
        auto* field = d->findChild<QLineEdit*>("addPatternField");
        // The blanks are trimmed, so the second Add brings the same pattern again: the list keeps
        // one entry, and the field is emptied all the same.
        field->setText("  *.bak ");
        d->addPattern();
        field->setText("*.bak");
        d->addPattern();
        QCOMPARE(d->form().others->childNames(), QStringList{"*.bak"});
        QVERIFY(field->text().isEmpty());
        QVERIFY(d->tree()->isExpanded(d->tree()->filterModel()->indexOf(d->form().others.get())));
        QVERIFY(d->accept());
        QCOMPARE(m_settings->state().size(), 1);
        QCOMPARE(m_settings->state().first().rule, QStringLiteral("*.bak"));

        FilterSettingsDialog* again = open();
        again->findChild<QLineEdit*>("addPatternField")->setText("*.tmp");
        again->addPattern();
        DialogHost::instance().close(again); // Cancel
        // A new notifier loads from the preferences, so it shows what was stored and not what
        // m_settings holds in memory. Still one rule: "*.tmp" was added to the form but never
        // accepted.
        FilterSettingsNotifier reread(&m_prefs->prefs());
        QCOMPARE(reread.state().size(), 1);
    }

    // Opened and closed untouched, Escape asks nothing. A pattern typed:
    // Escape asks, the question's Escape keeps it, Cancel asks again and
    // Discard closes without storing anything.
    void typedPatternIsKeptUntilDiscarded() {
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        // QPointer turns null when the dialog is deleted, which is how the test sees that it
        // closed. Key presses go to the focused widget, so the window must be active and the focus
        // inside the dialog first.
        QPointer<FilterSettingsDialog> d = open();
        QTRY_VERIFY(QApplication::focusWidget() && d->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!d);
        QVERIFY(!dialogprobe::openDialog(QStringLiteral("confirmDialog")));

        d = open();
        auto* field = d->findChild<QLineEdit*>("addPatternField");
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        // The text is only typed, never added to the list, and must already count as an edit worth
        // asking about.
        QTest::keyClicks(field, QStringLiteral("*.tmp"));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("confirmDialog")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialogprobe::openDialog(QStringLiteral("confirmDialog")));
        QVERIFY(d);
        QCOMPARE(field->text(), QStringLiteral("*.tmp"));
        QVERIFY(dialogprobe::press(d, QStringLiteral("filterCancelButton")));
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("confirmDialog")));
        QVERIFY(dialogprobe::press(dialogprobe::openDialog(QStringLiteral("confirmDialog")),
                                   QStringLiteral("proceedButton")));
        QTRY_VERIFY(!d);
        FilterSettingsNotifier reread(&m_prefs->prefs());
        QCOMPARE(reread.state().size(), 0);
    }

    void resetNeedsConfirmationThenChecksTheCloudDocuments() {
        m_settings->addFilter(ExcludeRule(ExcludeRuleType::existRule, "*.mp3", false, 0));
        m_settings->saveFilters();
        FilterSettingsDialog* d = open();
        // The answer has to be set before the call, because resetToDefault() asks while it runs;
        // waitFor() processes events until the coroutine is done.
        DialogHost::instance().setNextAnswer(false);
        QCoro::waitFor(d->resetToDefault());
        QVERIFY(m_prefs->prefs().contains(FilterSettingsNotifier::kPreferenceKey));
        QVERIFY(group(d, "Music")->indeterminate);
        DialogHost::instance().setNextAnswer(true);
        QCoro::waitFor(d->resetToDefault());
        // The key is gone without OK. The checked document groups are only the form's proposal, so
        // closing now leaves the preferences without rules.
        QVERIFY(!m_prefs->prefs().contains(FilterSettingsNotifier::kPreferenceKey));
        QVERIFY(group(d, "Google Docs")->isChecked);
        QVERIFY(group(d, "Box Docs")->isChecked);
        QVERIFY(!group(d, "Music")->indeterminate);
        DialogHost::instance().close(d); // then Cancel: nothing stored
        FilterSettingsNotifier reread(&m_prefs->prefs());
        QVERIFY(reread.state().isEmpty());
    }

    void aTooLargeSizeIsNotStored() {
        FilterSettingsDialog* d = open();
        // Thirty nines are far beyond a 64-bit integer, which ends at 19 digits, so the text
        // cannot become a size and accept() must refuse it.
        d->findChild<QLineEdit*>("maxSizeField")->setText(QString(30, QLatin1Char('9')));
        QVERIFY(!d->accept());
        QVERIFY(!m_prefs->prefs().contains(FilterSettingsNotifier::kPreferenceKey));
    }

    void aTapOnAGroupChecksItsPatterns() {
        FilterSettingsDialog* d = open();
        FilterTreeModel* model = d->tree()->filterModel();
        const FilterTreeNodePtr video = group(d, "Video");
        model->setData(model->indexOf(video.get()), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(video->isChecked);
        for (const FilterTreeNodePtr& leaf : video->children)
            QVERIFY(leaf->isChecked);
        QVERIFY(d->accept());
        // One rule is stored for each pattern and none for the group itself.
        QCOMPARE(m_settings->state().size(), video->children.size());
    }
};

QTEST_MAIN(TestFilterSettingsDialog)
#include "tst_filter_settings_dialog.moc"
