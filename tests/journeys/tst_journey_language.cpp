// A user switches the language in the settings, German and back to English:
// every tooltip and accessible name the main window shows reads the chosen
// language at once, without a restart, and nothing of the other one stays.
// A screen reader already running is told of the new names and descriptions,
// those of the Settings dialog open during the switch too.
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "view/main/main_page.h"
#include "view/settings/settings_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QToolButton>

namespace {

// What one shown widget tells about itself (and, for a list or tree, its rows).
struct Reading {
    QPointer<QWidget> widget;
    QString where;   // class and object name, for the failure message
    QStringList texts;
};

QStringList itemTexts(QAbstractItemView* view) {
    QStringList out;
    QAbstractItemModel* model = view->model();
    if (!model)
        return out;
    for (int c = 0; c < model->columnCount(); ++c)
        for (int role : {int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
            out << model->headerData(c, Qt::Horizontal, role).toString();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            for (int role : {int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
                out << model->index(r, c).data(role).toString();
    return out;
}

QList<Reading> read(QWidget* window) {
    // What the event loop does before the user sees anything: the posted
    // language change reaches the widgets, replaced ones are gone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<Reading> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        Reading r;
        r.widget = w;
        r.where = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName();
        r.texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            r.texts << itemTexts(view);
        out << r;
    }
    return out;
}

// The texts of `from` that `to` says otherwise (the words of `from` a view
// must no longer show once `to` is in force).
QSet<QString> wordsOnlyOf(const AppLocalizations& from, const AppLocalizations& to) {
    QSet<QString> words;
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
        const auto k = static_cast<AppLocalizations::Key>(i);
        const QString a = from.textOf(k);
        if (!a.trimmed().isEmpty() && a != to.textOf(k))
            words.insert(a);
    }
    return words;
}

// The shown texts that are words of the wrong language, one line each.
QStringList leftovers(const QList<Reading>& readings, const QSet<QString>& wrongWords) {
    QStringList found;
    for (const Reading& r : readings)
        for (const QString& text : r.texts)
            if (wrongWords.contains(text))
                found << r.where + QStringLiteral(": \"") + text + QLatin1Char('"');
    return found;
}

} // namespace

class TestJourneyLanguage : public JourneyTest {
    Q_OBJECT

    // The language dropdown of the settings, moved with the keyboard to
    // `language`, and the settings closed.
    bool chooseLanguage(UILanguage language) {
        const AppLocalizations& t = AppLocalizations::current();
        if (!j->clickRibbonCommand(t.generalSettings()))
            return false;
        QPointer<SettingsDialog> dialog = j->waitForDialogOf<SettingsDialog>();
        if (!dialog)
            return false;
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("languageDropdown"));
        if (!combo)
            return false;
        const QString wanted = settings::title(language);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < combo->count() && combo->currentText() != wanted; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        if (!Journey::waitFor([language] { return SettingsController::instance().state().uiLanguage == language; }))
            return false;
        j->settle();
        return Journey::waitFor([&dialog] { return !dialog || !dialog->isVisible(); });
    }

private slots:
    void everyTooltipAndNameFollowsTheLanguage() {
        const AppLocalizations& en = AppLocalizations::lookup(QLocale(QLocale::English, QLocale::UnitedStates));
        const AppLocalizations& de = AppLocalizations::lookup(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(j->writeFile("work/a.txt", "A"));
        QVERIFY(j->makeFolder("work/docs"));
        QVERIFY(j->openRemote(1, Journey::kWork));
        QVERIFY(j->waitForListing(1, QString()));

        // The words the issue names are among what the window shows (once the
        // first panel's tab strip shows its local-disk tab).
        const QStringList named = {en.mainWindow(), en.addRemote(), en.localDisk(), en.path(), en.files(), en.folder()};
        const auto missing = [&named](const QList<Reading>& readings) {
            QStringList shown;
            for (const Reading& r : readings)
                shown << r.texts;
            QStringList out;
            for (const QString& word : named)
                if (!shown.contains(word))
                    out << word;
            return out;
        };
        QList<Reading> english;
        QVERIFY2(Journey::waitFor([&] {
                     english = read(j->page()->window());
                     return missing(english).isEmpty();
                 }),
                 qPrintable(missing(english).join(QStringLiteral(", "))));
        QVERIFY(english.size() > 50);

        QVERIFY(chooseLanguage(UILanguage::german));
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("de"));
        const QStringList englishLeft = leftovers(read(j->page()->window()), wordsOnlyOf(en, de));
        QVERIFY2(englishLeft.isEmpty(), qPrintable(englishLeft.join(QLatin1Char('\n'))));
        QStringList germanShown;
        for (const Reading& r : read(j->page()->window()))
            germanShown << r.texts;
        for (const QString& word : {de.mainWindow(), de.addRemote(), de.localDisk(), de.path(), de.files(), de.folder()})
            QVERIFY2(germanShown.contains(word), qPrintable(word));

        QVERIFY(chooseLanguage(UILanguage::english));
        const QList<Reading> back = read(j->page()->window());
        const QStringList germanLeft = leftovers(back, wordsOnlyOf(de, en));
        QVERIFY2(germanLeft.isEmpty(), qPrintable(germanLeft.join(QLatin1Char('\n'))));
        // Each widget that lived through both switches says what it said before.
        QStringList changed;
        for (const Reading& before : english) {
            if (!before.widget)
                continue;
            for (const Reading& after : back)
                if (after.widget == before.widget && after.texts != before.texts)
                    changed << before.where + QStringLiteral(": ") + before.texts.join(QLatin1Char('|')) +
                                   QStringLiteral(" -> ") + after.texts.join(QLatin1Char('|'));
        }
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    }

    // A screen reader that is already running is told of each name the switch
    // changes (it keeps what it was told last): the window's own buttons, each
    // panel's "Add remote" and the jobs area's clear button.
    void aScreenReaderIsToldTheNewNames() {
        const AppLocalizations& de = AppLocalizations::lookup(QLocale(QLocale::German, QLocale::Germany));
        QWidget* window = j->page()->window();
        QList<QPair<QWidget*, QString>> expected;
        const auto add = [&](const char* objectName, const QString& german) {
            const QList<QWidget*> found = window->findChildren<QWidget*>(QLatin1String(objectName));
            QVERIFY2(!found.isEmpty(), objectName);
            for (QWidget* w : found)
                expected.append({w, german});
        };
        add("minimiseButton", de.minimizeWindow());
        add("maximiseButton", window->isMaximized() ? de.restoreWindow() : de.maximizeWindow());
        add("closeButton", de.close());
        add("addTabButton", de.addRemote());
        QWidget* clear = window->findChild<QWidget*>(QStringLiteral("clearJobsButton"));
        QVERIFY(clear);
        const bool completedShown = clear->accessibleName() == AppLocalizations::current().clearCompletedJobs();
        expected.append({clear, completedShown ? de.clearCompletedJobs() : de.clearAllLogs()});

        AccessibleEventLog heard;
        QVERIFY(chooseLanguage(UILanguage::german));
        const auto restore = qScopeGuard([this] { QVERIFY(chooseLanguage(UILanguage::english)); });
        QStringList unheard;
        for (const auto& [w, german] : std::as_const(expected)) {
            QCOMPARE(w->accessibleName(), german);
            if (!heard.names(w, QAccessible::NameChanged).contains(german))
                unheard << w->objectName() + QStringLiteral(": ") + german;
        }
        QVERIFY2(unheard.isEmpty(), qPrintable(unheard.join(QLatin1Char('\n'))));
    }

    // Settings stays open while the language goes to German, then French:
    // each time a screen reader is told the dialog's new name and its
    // cross's, and the new description (its tooltip) of the jobs area's
    // clear button, in the language now in force.
    void aScreenReaderIsToldTheOpenDialogsNewNames() {
        const AppLocalizations& en = AppLocalizations::lookup(QLocale(QLocale::English, QLocale::UnitedStates));
        QWidget* window = j->page()->window();
        auto* jobs = window->findChild<JobsTabBarView*>();
        QVERIFY(jobs);
        jobs->selectTab(1);  // Completed: its button clears the completed jobs
        QWidget* clear = jobs->clearButton();
        QVERIFY(clear && clear->accessibleDescription().isEmpty());
        QCOMPARE(clear->toolTip(), en.clearCompletedJobs());

        QVERIFY(j->clickRibbonCommand(en.generalSettings()));
        QPointer<SettingsDialog> dialog = j->waitForDialogOf<SettingsDialog>();
        QVERIFY(dialog);
        const auto restore = qScopeGuard([this] {
            j->settle();
            QVERIFY(chooseLanguage(UILanguage::english));
        });
        auto* cross = dialog->findChild<QWidget*>(QStringLiteral("closeIconButton"));
        QVERIFY(cross);
        // The dropdown, made anew with the dialog's sections after each switch.
        const auto dropdown = [&dialog]() -> QComboBox* {
            for (QComboBox* c : dialog->findChildren<QComboBox*>(QStringLiteral("languageDropdown")))
                if (c->isVisible())
                    return c;
            return nullptr;
        };
        // What assistive technology reads as the dialog: the movable frame it is shown in.
        QPointer<QWidget> shown = DialogHost::instance().topDialog();
        QVERIFY(shown && (shown == dialog || shown->isAncestorOf(dialog)));
        QCOMPARE(AccessibleEventLog::roleOf(shown), QAccessible::Dialog);
        QCOMPARE(AccessibleEventLog::nameOf(shown), en.settings());

        const QList<QPair<UILanguage, QLocale>> languages{{UILanguage::german, QLocale(QLocale::German, QLocale::Germany)},
                                                          {UILanguage::french, QLocale(QLocale::French, QLocale::France)}};
        for (const auto& [language, locale] : languages) {
            const AppLocalizations& now = AppLocalizations::lookup(locale);
            AccessibleEventLog heard;
            const QString wanted = settings::title(language);
            QComboBox* combo = nullptr;
            QTRY_VERIFY((combo = dropdown()));
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Home);
            for (int i = 0; i < combo->count() && combo->currentText() != wanted; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            QTRY_VERIFY(SettingsController::instance().state().uiLanguage == language);
            QVERIFY(dialog && dialog->isVisible());
            QTRY_VERIFY2(heard.names(shown, QAccessible::NameChanged).contains(now.settings()),
                         qPrintable(heard.names(shown, QAccessible::NameChanged).join(u'|')));
            QCOMPARE(AccessibleEventLog::nameOf(shown), now.settings());
            QCOMPARE(heard.names(shown, QAccessible::NameChanged).count(now.settings()), 1);
            QTRY_VERIFY2(heard.names(cross, QAccessible::NameChanged).contains(now.close()),
                         qPrintable(heard.names(cross, QAccessible::NameChanged).join(u'|')));
            QTRY_COMPARE(clear->toolTip(), now.clearCompletedJobs());
            QStringList described;
            for (const AccessibleEventLog::Entry& e : heard.of(clear, QAccessible::DescriptionChanged))
                described << e.description;
            QVERIFY2(described.contains(now.clearCompletedJobs()), qPrintable(described.join(u'|')));
            // Told once per change, not again for the same text.
            QCOMPARE(described.count(now.clearCompletedJobs()), 1);
        }
    }
};

QTEST_MAIN(TestJourneyLanguage)
#include "tst_journey_language.moc"
