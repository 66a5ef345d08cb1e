// The settings dialog offscreen: controls found by object name, writes checked
// in the settings store, the restart against a real embedded rclone.
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "platform/desktop.h"
#include "theme/app_theme.h"
#include "util/common.h"
#include "util/debounced_field.h"
#include "util/dlg_util.h"
#include "util/location_mixin.h"
#include "util/path_picker.h"
#include "util/text_input_mixin.h"
#include "view/components/dialog_host.h"
#include "view/settings/categories/embedded_rclone.h"
#include "view/settings/categories/interface.h"
#include "view/settings/categories/restore_all_settings.h"
#include "view/settings/settings_dialog.h"

#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"

#include <QCheckBox>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace dialogprobe;

namespace {
// Reads the arguments of a running process from Linux's /proc, where they are separated by NUL
// bytes. These become spaces, so a plain contains() finds an argument. The result is empty when
// the process does not exist.
QString cmdlineOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll().replace('\0', ' '));
}
} // namespace

// Each test opens the real dialog over a settings controller of its own, works the controls by
// object name and compares with state(). Text fields write after a delay, so tests either wait for
// the write, close the dialog to force it, or wait past the delay to show that no second write
// follows. The last two tests also run an embedded rclone and read its command line to see which
// settings reached it.
class TestSettingsDialog : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;

    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<QWidget> m_window;
    QPointer<SettingsDialog> m_dlg;
    // Lives as long as the class and holds the empty rclone.conf and the script that poses as an
    // executable.
    QTemporaryDir m_dir;

    SettingsController& settings() { return *m_settings; }
    const SettingsState& state() { return m_settings->state(); }

    SettingsDialog* open() {
        m_dlg = SettingsDialog::show(nullptr, *m_settings);
        return m_dlg;
    }
    // Gives null both when the dialog is gone and when it has no such child. A pointer from here
    // is good only until the dialog rebuilds its contents, so look it up again after a language
    // change.
    template <typename T = QWidget> T* find(const QString& name) { return m_dlg ? m_dlg->findChild<T*>(name) : nullptr; }
    // The input field has the same object name in each row looked up here, so the search has to
    // start at the row.
    QLineEdit* rowField(const QString& row) {
        QWidget* r = find(row);
        return r ? r->findChild<QLineEdit*>(QStringLiteral("rowField")) : nullptr;
    }

private slots:
    void initTestCase() {
        m_secrets = installFakeSecretStore();
        // Opening for writing creates the file, and it stays empty. The embedded rclone is pointed
        // at it and so does not work on the user's own configuration.
        QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
    }

    void init() {
        // The fake store is installed once for the class, so its contents and its refusal switch
        // have to be reset by hand before each test.
        m_secrets->values.clear();
        m_secrets->refusingWrites = false;
        m_prefs = std::make_unique<TempPrefs>();
        m_settings = std::make_unique<SettingsController>(m_prefs->prefs(), *m_secrets);
        // Loading is finished before the controller becomes the global instance, so nobody meets
        // it half loaded.
        QCoro::waitFor(m_settings->loadSettings());
        SettingsController::setInstance(m_settings.get());
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        m_followers = FakeConnectionFollowers();
        installConfirmDialog();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 900);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }

    void cleanup() {
        closeAll();
        // Drops an answer that a test prepared but did not use, which would otherwise reply to a
        // question in the next test.
        DialogHost::instance().clearAnswers();
        // A selection still running has to end before its controller is destroyed. Both global
        // pointers are cleared before their objects go, and the preferences go last because both
        // controllers work on them.
        QCoro::waitFor(m_connections->waitForSelection());
        ConnectionController::setInstance(nullptr);
        SettingsController::setInstance(nullptr);
        m_window.reset();
        m_connections.reset();
        m_settings.reset();
        m_prefs.reset();
    }

    void theLogSwitchEnablesItsRows() {
        QVERIFY(open());
        auto* logging = find<QCheckBox>(QStringLiteral("rcloneLogEnabledCheckBox"));
        QVERIFY(logging && !logging->isChecked());
        // Off, the paths are read-only but not greyed out: they can still be
        // selected and copied.
        const auto rowsEnabled = [&] {
            auto* folder = find<LocationRow>(QStringLiteral("rcloneLogFolderRow"));
            auto* file = find<LocationRow>(QStringLiteral("rcloneLogFileNameRow"));
            // The result lists folder, file name and level in this order. The folder counts as
            // enabled only if its field takes input and its Browse button works.
            const bool f = !folder->field()->isReadOnly() && folder->browseButton()->isEnabled();
            const bool n = !file->field()->isReadOnly();
            const bool l = find<QComboBox>(QStringLiteral("rcloneLogLevelDropdown"))->isEnabled();
            return QList<bool>{f, n, l};
        };
        QCOMPARE(rowsEnabled(), (QList<bool>{false, false, false}));
        // The file name is typed only, so its row is made without a Browse button.
        QVERIFY(!find<LocationRow>(QStringLiteral("rcloneLogFileNameRow"))->browseButton());
        {
            QLineEdit* path = find<LocationRow>(QStringLiteral("rcloneLogFolderRow"))->field();
            QVERIFY(path->isEnabled());
            QVERIFY(!path->text().isEmpty());
            const QString before = path->text();
            path->setFocus();
            path->selectAll();
            // Selecting works only in an enabled field, which is the difference between read-only
            // and greyed out.
            QCOMPARE(path->selectedText(), before);
            QTest::keyClicks(path, QStringLiteral("x"));
            QCOMPARE(path->text(), before); // typing changes nothing
        }
        logging->click();
        QVERIFY(state().rcloneLogEnabled);
        QCOMPARE(rowsEnabled(), (QList<bool>{true, true, true}));
        logging->click();
        QCOMPARE(rowsEnabled(), (QList<bool>{false, false, false}));
    }

    void anUnknownColourShowsBlueAndChoosingWritesIt() {
        // A value that is none of the seven colours on offer, as a preference file might contain.
        settings().updateThemeColor(0xFF123456u);
        QVERIFY(open());
        auto* color = find<QComboBox>(QStringLiteral("themeColorDropdown"));
        QCOMPARE(color->currentText(), QStringLiteral("Blue"));
        QCOMPARE(color->count(), 7);
        // activated() is what a combo box sends when a user picks an entry. Setting the index from
        // code does not send it, so the signal is emitted here directly.
        emit color->activated(4);
        QCOMPARE(state().themeColor, 0xFFF44336u);
    }

    void darkThenUntickedGivesLight() {
        QVERIFY(open());
        QCOMPARE(state().themeMode, ThemeMode::system);
        auto* dark = find<QCheckBox>(QStringLiteral("darkModeCheckBox"));
        QVERIFY(!dark->isChecked());
        dark->click();
        QCOMPARE(state().themeMode, ThemeMode::dark);
        // The setting has three values and the box only two states. Unticking therefore gives
        // light and does not lead back to system, which also shows as unticked here.
        dark->click();
        QCOMPARE(state().themeMode, ThemeMode::light);
    }

    void restoreAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void restoreAsksFirst() {
        QFETCH(bool, confirm);
        // The values are moved away from their defaults first, so a restore shows up in each of
        // them and a cancelled one leaves them recognisable.
        settings().updateThemeMode(ThemeMode::dark);
        settings().updateShowSyncJobs(false);
        settings().updateUILanguage(UILanguage::german);
        settings().updateRcloneGlobalFlags(QStringLiteral("--fast-list"));
        settings().updateLocalRcloneLocation(QStringLiteral("/opt/rclone"));
        settings().updateRcloneConfigPassword(QStringLiteral("pw"));
        QVERIFY(open());
        auto* restore = find<settingsCategories::RestoreAllSettings>(QStringLiteral("restoreAllSettings"));
        QSignalSpy done(restore, &settingsCategories::RestoreAllSettings::restoreFinished);
        // Has to be set before the button is pressed: it answers the confirmation without anyone
        // clicking in it.
        DialogHost::instance().setNextAnswer(confirm);
        QVERIFY(press(m_dlg, QStringLiteral("restoreSettingsButton")));
        // The restore may be over before press() returns or may end later, and both are accepted.
        // Waiting alone would miss a signal that has already been sent.
        QVERIFY(done.size() == 1 || done.wait(5000));
        QCOMPARE(done[0][0].toBool(), confirm);
        QCOMPARE(find<QCheckBox>(QStringLiteral("darkModeCheckBox"))->isChecked(), !confirm);
        // The sync jobs box is on by default and was turned off above, so it follows confirm,
        // while the dark mode box does the opposite.
        QCOMPARE(find<QCheckBox>(QStringLiteral("showSyncJobsCheckBox"))->isChecked(), confirm);
        // Index 0 is English and index 3 is German.
        QCOMPARE(find<QComboBox>(QStringLiteral("languageDropdown"))->currentIndex(), confirm ? 0 : 3);
        QCOMPARE(rowField(QStringLiteral("rcloneGlobalFlagsRow"))->text(),
                 confirm ? QString() : QStringLiteral("--fast-list"));
        // The location rows keep what they show until the dialog opens again.
        QCOMPARE(rowField(QStringLiteral("localRcloneLocationRow"))->text(), QStringLiteral("/opt/rclone"));
        // The setting itself is cleared although the row above still shows the old path.
        QCOMPARE(state().localRcloneLocation, confirm ? QString() : QStringLiteral("/opt/rclone"));
        QCOMPARE(state().rcloneConfigPassword, confirm ? QString() : QStringLiteral("pw"));
        // The language reaches beyond this test's dialog, and a cancelled restore leaves German
        // set. Later tests compare English texts.
        settings().updateUILanguage(UILanguage::english);
    }

    // A language chosen in the open dialog's own dropdown reaches every text of
    // the dialog at once; the dropdown keeps the keyboard focus and the page
    // its scroll position, and text typed but not yet written is kept.
    void anOpenDialogFollowsTheLanguage() {
        AppLanguage::instance().followSetting(m_prefs->prefs());
        QCOMPARE(AppLanguage::instance().applicationLocale().language(), QLocale::English);
        // Kept as strings of their own, since current() gives other texts once the language
        // changes.
        const QString englishTitle = AppLocalizations::current().settings();
        const QString englishGeneral = AppLocalizations::current().general();
        QVERIFY(open());
        m_window->activateWindow();
        // Focus is reported only for the active window, so the focus checks below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QLineEdit* flags = rowField(QStringLiteral("rcloneGlobalFlagsRow"));
        flags->setFocus();
        flags->selectAll();
        // Left unwritten on purpose: the language changes before the field's delay is over.
        QTest::keyClicks(flags, QStringLiteral("--typed-before"));
        auto* area = find<QScrollArea>(QStringLiteral("settingsScrollArea"));
        // The page must be able to scroll further than 40, or setValue() would be cut to a smaller
        // maximum and the later comparison would fail.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 40);
        area->verticalScrollBar()->setValue(40);
        auto* language = find<QComboBox>(QStringLiteral("languageDropdown"));
        language->setFocus();
        QCOMPARE(QApplication::focusWidget(), language);
        // On a closed combo box the arrow key picks the next entry at once, here from index 0 to
        // 1.
        QTest::keyClick(language, Qt::Key_Down); // English -> Korean
        QCOMPARE(state().uiLanguage, UILanguage::korean);
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(t.settings() != englishTitle);
        // The dialog may take up the language a little later, so this waits. After it, widgets are
        // looked up again, because pointers from before the change may belong to replaced ones.
        QTRY_COMPARE(find<QLabel>(QStringLiteral("dialogTitle"))->text(), t.settings());
        QCOMPARE(m_dlg->accessibleName(), t.settings());
        QCOMPARE(find<QWidget>(QStringLiteral("general"))->findChild<QLabel*>(QStringLiteral("heading"))->text(),
                 t.general());
        QVERIFY(t.general() != englishGeneral);
        QStringList english;
        // Goes through all labels, so a heading that kept its English text is found wherever it
        // sits. The message of a failure names the ones left over.
        for (QLabel* l : m_dlg->findChildren<QLabel*>())
            if (l->text() == englishGeneral || l->text() == englishTitle)
                english << l->text();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('|'))));
        // The pending text was written during the change and not lost with the old field.
        QCOMPARE(state().rcloneGlobalFlags, QStringLiteral("--typed-before"));
        QCOMPARE(rowField(QStringLiteral("rcloneGlobalFlagsRow"))->text(), QStringLiteral("--typed-before"));
        QTRY_COMPARE(find<QScrollArea>(QStringLiteral("settingsScrollArea"))->verticalScrollBar()->value(), 40);
        QVERIFY(m_window->grab().save(uitest::grabDir() + QStringLiteral("/settings-after-language-change.png")));
        // The new dropdown has the focus: the next key goes on from Korean.
        language = find<QComboBox>(QStringLiteral("languageDropdown"));
        QCOMPARE(language->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), language);
        // Sent to whichever widget has the focus, as a real key would be, so it proves that the
        // user can go on without clicking.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // back to English
        QCOMPARE(state().uiLanguage, UILanguage::english);
        QTRY_COMPARE(find<QLabel>(QStringLiteral("dialogTitle"))->text(), englishTitle);
        QCOMPARE(find<QWidget>(QStringLiteral("general"))->findChild<QLabel*>(QStringLiteral("heading"))->text(),
                 englishGeneral);
    }

    void threeKeystrokesGiveOneWrite() {
        QStringList writes;
        // The row has no parent, so the pointer owns it. The list it writes to is declared first
        // and therefore outlives it.
        std::unique_ptr<TextInputRow> row(textInputRow(QStringLiteral("Flags"), QStringLiteral("tip"),
                                                       QStringLiteral("start"), false,
                                                       [&](QString v) { writes << v; }));
        row->show();
        QCOMPARE(row->field()->text(), QStringLiteral("start"));
        row->field()->setFocus();
        QTest::keyClicks(row->field(), QStringLiteral("abc"));
        // Nothing may be written while the delay is still running.
        QVERIFY(writes.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(writes.size(), 1, 5000);
        // The keys land behind the existing text: "start" and "abc" give "startabc", reported once
        // and not once for each key.
        QCOMPARE(writes[0], QStringLiteral("startabc"));
        // Waits longer than the delay, so a second write that was still due would be counted.
        QTest::qWait(DebouncedField::kDelayMs + 200);
        QCOMPARE(writes.size(), 1);
        // Text the program puts in is not reported.
        row->field()->clearFocus();
        row->setTextFromSettings(QStringLiteral("from settings"));
        QCOMPARE(row->field()->text(), QStringLiteral("from settings"));
        // With no change pending, no write can follow from the text that was set here.
        QVERIFY(!row->debounce()->hasPendingChange());
    }

    void typingThenClosingKeepsTheText() {
        QVERIFY(open());
        QLineEdit* flags = rowField(QStringLiteral("rcloneGlobalFlagsRow"));
        QLineEdit* download = rowField(QStringLiteral("defaultDownloadFolderRow"));
        download->setFocus();
        QTest::keyClicks(download, QStringLiteral("/data/down"));
        flags->setFocus();
        QTest::keyClicks(flags, QStringLiteral("--use-mmap;--fast-list"));
        // Closed at once, while the last typed text is still waiting for its delay. The values are
        // checked without waiting, so closing itself has to write them.
        DialogHost::instance().close(m_dlg);
        QCOMPARE(state().rcloneGlobalFlags, QStringLiteral("--use-mmap;--fast-list"));
        QCOMPARE(state().defaultDownloadFolder, QStringLiteral("/data/down"));
    }

    void aSettingsChangeNeverOverwritesTyping() {
        QVERIFY(open());
        QLineEdit* flags = rowField(QStringLiteral("rcloneGlobalFlagsRow"));
        flags->setFocus();
        flags->selectAll();
        QTest::keyClicks(flags, QStringLiteral("--typed"));
        // Another setting changes meanwhile (the sections refresh).
        find<QCheckBox>(QStringLiteral("killRcloneWithAppCheckBox"))->setChecked(false);
        // Shows that the other change really went through while the typed text was still
        // unwritten.
        QVERIFY(!state().killRcloneWithApp);
        QCOMPARE(flags->text(), QStringLiteral("--typed"));
        // The delayed write still arrives with the typed text, so the refresh neither cancelled it
        // nor replaced its value.
        QTRY_COMPARE_WITH_TIMEOUT(state().rcloneGlobalFlags, QStringLiteral("--typed"), 5000);
        QCOMPARE(flags->text(), QStringLiteral("--typed"));
    }

    void aPickedFolderIsWrittenOnceAtOnce() {
        QVERIFY(open());
        auto* row = find<LocationRow>(QStringLiteral("defaultUploadFolderRow"));
        QSignalSpy changes(m_settings.get(), &SettingsController::changed);
        // Takes the place of the system's file picker, which the test could not operate.
        pathPicker::setNextAnswer(QStringLiteral("/srv/uploads"));
        QCoro::waitFor(row->browse());
        // Checked without any wait: a picked folder is not held back by the delay that typing has.
        QCOMPARE(state().defaultUploadFolder, QStringLiteral("/srv/uploads"));
        QCOMPARE(row->field()->text(), QStringLiteral("/srv/uploads"));
        QCOMPARE(changes.size(), 1);
        // Putting the folder into the field could start the delayed write as well. Waiting past
        // the delay would reveal it as a second change.
        QTest::qWait(DebouncedField::kDelayMs + 200);
        QCOMPARE(changes.size(), 1);
        // Cancelling changes nothing and lets Browse open again.
        pathPicker::setNextAnswer(std::nullopt);
        QCoro::waitFor(row->browse());
        // The mark for an open picker has to be cleared after a cancelled choice too, or the next
        // Browse would be held off.
        QVERIFY(!LocationRow::isPickerOpen());
        QCOMPARE(state().defaultUploadFolder, QStringLiteral("/srv/uploads"));
    }

    void pathsChangeSeparatorsOnlyWhereTheSystemUsesBackslashes() {
        // The second argument says whether the system uses backslashes. Passing it in lets both
        // cases run on one platform.
        QCOMPARE(LocationRow::fromPickerPath(QStringLiteral("C:\\Users\\me\\Documents"), true),
                 QStringLiteral("C:/Users/me/Documents"));
        QCOMPARE(LocationRow::toPickerPath(QStringLiteral("C:/Users/me"), true), QStringLiteral("C:\\Users\\me"));
        // Where the slash is the separator, a backslash is an ordinary character in a name, so
        // "a\\b" is one file and converting it would point to another path.
        QCOMPARE(LocationRow::fromPickerPath(QStringLiteral("/home/me/a\\b"), false), QStringLiteral("/home/me/a\\b"));
        QCOMPARE(LocationRow::toPickerPath(QStringLiteral("/home/me/a\\b"), false), QStringLiteral("/home/me/a\\b"));
    }

    void launchAtLoginFollowsTheCheckBox() {
        platform::LaunchAtLogin launch;
        launch.setup(QStringLiteral("Nuvora"), QCoreApplication::applicationFilePath());
        QVERIFY(launch.location().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        // Removes an entry left by an earlier run, which would otherwise make the check for the
        // file pass without the click doing anything.
        launch.disable();
        QVERIFY(open());
        auto* box = find<QCheckBox>(QStringLiteral("launchAtLoginCheckBox"));
        box->click();
        QVERIFY(state().launchAtLogin);
        // The setting and the file on disk are checked separately, because the box has to change
        // both.
        QVERIFY(QFile::exists(launch.location()));
        box->click();
        QVERIFY(!state().launchAtLogin);
        QVERIFY(!QFile::exists(launch.location()));
    }

    // Pictures of the whole page, scrolled through, for a look by eye.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        m_window->setPalette(row.theme().palette());
        m_window->setAutoFillBackground(true);
        // With logging on, the rows that depend on it are drawn in their enabled state.
        settings().updateRcloneLogEnabled(true);
        QVERIFY(open());
        auto* area = find<QScrollArea>(QStringLiteral("settingsScrollArea"));
        QVERIFY(area);
        QScrollBar* bar = area->verticalScrollBar();
        for (int page = 0; page < 3; ++page) {
            // Three positions cover the page: top, middle and bottom. With a maximum of 900 they
            // are 0, 450 and 900.
            bar->setValue(page == 0 ? 0 : page == 1 ? bar->maximum() / 2 : bar->maximum());
            QVERIFY(uitest::saveGrab(m_window.get(), "settings", u'-' + QString::number(page)));
            VERIFY_READABLE(m_window.get());
        }
    }

    // The focus mark of "Restore Settings" stands out 3:1 from the page round
    // the button (a strip at its left edge, outside its fill, away from its
    // icon and text).
    void restoreButtonsFocusMarkReads_data() { uitest::addThemeLanguageRows(); }
    void restoreButtonsFocusMarkReads() {
        const uitest::ThemeLanguageRow row;
        m_window->setPalette(row.theme().palette());
        m_window->setAutoFillBackground(true);
        QVERIFY(open());
        auto* button = find<QPushButton>(QStringLiteral("restoreSettingsButton"));
        QVERIFY(button);
        auto* area = find<QScrollArea>(QStringLiteral("settingsScrollArea"));
        QVERIFY(area);
        // The mark is measured from what is drawn, so the button has to be scrolled into the
        // visible part first.
        area->ensureWidgetVisible(button);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // Focus is given as the Tab key would give it, since a style can draw keyboard focus
        // differently from focus by mouse.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        // Six pixels wide and sixteen high, centred on the button's height: for a height of 40 it
        // runs from 12 to 28.
        const QRect edge(0, button->height() / 2 - 8, 6, 16);
        double mark = 0;
        // The condition also stores the measured value, so the message can report the last one. It
        // is repeated because the mark may be painted only after the focus has arrived.
        QTRY_VERIFY2((mark = uitest::drawnContrast(m_window.get(), button, edge)) >= 3.0,
                     qPrintable(QStringLiteral("focus mark: %1:1").arg(mark, 0, 'f', 2)));
    }

    // The theme colours' names in the open list, beside their swatches: each
    // reads 4.5:1 on its row, the chosen one ("Blue", "Blau") on its highlight too.
    void colourNamesReadInTheOpenList_data() { uitest::addThemeLanguageRows(); }
    void colourNamesReadInTheOpenList() {
        const uitest::ThemeLanguageRow row;
        m_window->setPalette(row.theme().palette());
        m_window->setAutoFillBackground(true);
        QVERIFY(open());
        auto* color = find<QComboBox>(QStringLiteral("themeColorDropdown"));
        QVERIFY(color);
        QCOMPARE(color->currentIndex(), 1);  // blue, the theme's colour
        color->showPopup();
        QAbstractItemView* list = color->view();
        QTRY_VERIFY(list->isVisible());
        // An open list is a window of its own, so it is measured there and not in m_window.
        QWidget* popup = list->window();
        const int textLeft = color->iconSize().width() + 4;
        for (int i = 0; i < color->count(); ++i) {
            QRect r = list->visualRect(list->model()->index(i, 0));
            // Cuts off the swatch and a gap of 4 pixels. With an icon 16 wide, the first 20 pixels
            // are left out, since the swatch's colour would otherwise count towards the contrast
            // of the text.
            r.setLeft(r.left() + textLeft);
            // Row 1 is the chosen entry, so the loop measures the text on the highlight as well as
            // on plain rows.
            const double contrast = uitest::drawnContrast(popup, list->viewport(), r);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("\"%1\" reads %2:1")
                                                     .arg(color->itemText(i)).arg(contrast, 0, 'f', 2)));
        }
        color->hidePopup();
    }

    // The secret store refuses the typed configuration password: the user is
    // told, the field and the settings say it is not set, and the restarted
    // rclone gets no password command; once the store takes it, it does.
    void aRefusedPasswordIsToldAndNotPassedOn() {
        EmbeddedRcloneManager manager;
        manager.setPreferences(&m_prefs->prefs());
        // Starts from a port that is free at this moment, so the test does not meet an rclone that
        // is already running.
        manager.setFirstPort(RcloneServer::freePort());
        manager.setStartupProbe(50, 200);
        manager.setOwnExecutablePath(m_dir.filePath(QStringLiteral("nuvora")));
        EmbeddedRcloneManager::setInstance(&manager);
        settings().updateLocalRcloneConfigLocation(m_dir.filePath(QStringLiteral("rclone.conf")));
        settings().updateRcloneGlobalFlags(QString());
        // Makes a refused password show up as a message, which the test waits for below.
        showConfigPasswordFailures(settings());
        const auto restart = [&] {
            // Goes the way a user does: button, confirmation, message. The message is closed at
            // the end and its going awaited, because later steps wait for a dialog of the same
            // name and would find this one.
            QVERIFY(press(m_dlg, QStringLiteral("restartRcloneButton")));
            QVERIFY(press(openDialog(QStringLiteral("confirmRestartRcloneDialog")), QStringLiteral("proceedButton")));
            QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("alertDialog")), 30000);
            QCOMPARE(dialogText(openDialog(QStringLiteral("alertDialog"))), QStringLiteral("Rclone restarted"));
            QVERIFY(press(openDialog(QStringLiteral("alertDialog")), QStringLiteral("alertButton")));
            QTRY_VERIFY(!openDialog(QStringLiteral("alertDialog")));
        };

        m_secrets->refusingWrites = true;
        QVERIFY(open());
        QLineEdit* password = rowField(QStringLiteral("rcloneConfigPasswordRow"));
        QVERIFY(password);
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("pw"));
        // The store is asked only when the delay after typing is over, so the message takes a
        // moment to come.
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("alertDialog")), 5000);
        const AppLocalizations& t = AppLocalizations::current();
        // The reason given by the store is part of the message, so the user learns why the
        // password was not kept.
        QCOMPARE(dialogText(openDialog(QStringLiteral("alertDialog"))),
                 t.rcloneConfigPasswordNotSaved(QStringLiteral("the collection is locked")));
        QVERIFY(press(openDialog(QStringLiteral("alertDialog")), QStringLiteral("alertButton")));
        QTRY_VERIFY(!openDialog(QStringLiteral("alertDialog")));
        // The refusal has to show in three places: the setting, the field and the store.
        QCOMPARE(state().rcloneConfigPassword, QString());
        QCOMPARE(password->text(), QString());
        QVERIFY(!m_secrets->values.contains(QStringLiteral("vemto.rcloneConfigPassword")));
        restart();
        // Checked first because the command line of a process that does not exist is empty, and an
        // empty one would pass the next check too.
        QVERIFY(manager.processId() > 0);
        QVERIFY(!cmdlineOf(manager.processId()).contains(QStringLiteral("--password-command")));

        // The store takes it: set, and passed on at the next restart.
        m_secrets->refusingWrites = false;
        // The field was emptied by the refusal, so the password is typed in full again.
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("pw"));
        QTRY_COMPARE_WITH_TIMEOUT(m_secrets->values.value(QStringLiteral("vemto.rcloneConfigPassword")),
                                  QStringLiteral("pw"), 5000);
        QCOMPARE(state().rcloneConfigPassword, QStringLiteral("pw"));
        QVERIFY(!openDialog(QStringLiteral("alertDialog")));

        // A later change the store refuses: the password it holds ("pw") stays
        // set and shown, not the one from before it was first saved.
        m_secrets->refusingWrites = true;
        password->setFocus();
        // The cursor is put at the end so that the key makes "pw2" from "pw", whatever setFocus()
        // did to cursor or selection.
        password->setCursorPosition(password->text().size());
        QTest::keyClicks(password, QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("alertDialog")), 5000);
        QVERIFY(press(openDialog(QStringLiteral("alertDialog")), QStringLiteral("alertButton")));
        QTRY_VERIFY(!openDialog(QStringLiteral("alertDialog")));
        // Falls back to the last value the store accepted, in the setting, the field and the store
        // alike.
        QCOMPARE(state().rcloneConfigPassword, QStringLiteral("pw"));
        QCOMPARE(password->text(), QStringLiteral("pw"));
        QCOMPARE(m_secrets->values.value(QStringLiteral("vemto.rcloneConfigPassword")), QStringLiteral("pw"));
        m_secrets->refusingWrites = false;
        restart();
        QVERIFY(cmdlineOf(manager.processId()).contains(QStringLiteral("--password-command")));
        // The manager is a local object, so its process is ended and the global pointer cleared
        // before it goes out of scope.
        QCoro::waitFor(manager.kill());
        QCoro::waitFor(manager.stop());
        EmbeddedRcloneManager::setInstance(nullptr);
    }

    void restartUsesTheChangedFlags() {
        EmbeddedRcloneManager manager;
        manager.setPreferences(&m_prefs->prefs());
        manager.setFirstPort(RcloneServer::freePort());
        manager.setStartupProbe(50, 200);
        manager.setOwnExecutablePath(m_dir.filePath(QStringLiteral("nuvora")));
        EmbeddedRcloneManager::setInstance(&manager);
        settings().updateLocalRcloneConfigLocation(m_dir.filePath(QStringLiteral("rclone.conf")));
        settings().updateRcloneGlobalFlags(QString());
        // Started directly and not through the dialog, so there is a running process for the
        // restart to replace.
        QVERIFY(QCoro::waitFor(manager.start(embeddedRcloneSettings(state()))));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(manager.port()));
        // Remembered to show later that the restart gave a new process and did not keep the old
        // one.
        const qint64 firstPid = manager.processId();

        // Changed only after the start, so the flag can reach a command line only through the
        // restart.
        settings().updateRcloneGlobalFlags(QStringLiteral("--buffer-size=1M"));
        QVERIFY(open());
        QVERIFY(press(m_dlg, QStringLiteral("restartRcloneButton")));
        QWidget* confirm = openDialog(QStringLiteral("confirmRestartRcloneDialog"));
        QVERIFY(confirm);
        QVERIFY(press(confirm, QStringLiteral("proceedButton")));
        // The restart takes seconds: a spinner says so until the outcome shows.
        QVERIFY(openDialog(QStringLiteral("restartRcloneProgress")));
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("alertDialog")), 30000);
        QTRY_VERIFY(!openDialog(QStringLiteral("restartRcloneProgress")));
        QCOMPARE(dialogText(openDialog(QStringLiteral("alertDialog"))), QStringLiteral("Rclone restarted"));
        QVERIFY(manager.processId() != firstPid);
        QVERIFY(cmdlineOf(manager.processId()).contains(QStringLiteral("--buffer-size=1M")));
        // Clears the message and the first settings dialog, so the second round finds only its
        // own.
        closeAll();

        // An executable that is no rclone: the restart fails, the settings stay.
        const QString fake = m_dir.filePath(QStringLiteral("not-rclone"));
        {
            // The inner scope closes the file before it is run, since Linux refuses to execute a
            // file that is still open for writing.
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Ends at once with status 1 whatever the arguments, so it never answers as a server.
            f.write("#!/bin/sh\nexit 1\n");
        }
        // A newly written file is not executable. Without this the restart would fail because the
        // script cannot be run, and not because it is no rclone.
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        settings().updateLocalRcloneLocation(fake);
        QVERIFY(open());
        QVERIFY(press(m_dlg, QStringLiteral("restartRcloneButton")));
        QVERIFY(press(openDialog(QStringLiteral("confirmRestartRcloneDialog")), QStringLiteral("proceedButton")));
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(QStringLiteral("alertDialog")), 30000);
        QCOMPARE(dialogText(openDialog(QStringLiteral("alertDialog"))), QStringLiteral("Failed to restart rclone"));
        // A failed restart does not undo the choice: path and flags stay as set, so the user can
        // correct them.
        QCOMPARE(state().localRcloneLocation, fake);
        QCOMPARE(state().rcloneGlobalFlags, QStringLiteral("--buffer-size=1M"));
        QCoro::waitFor(manager.kill());
        QCoro::waitFor(manager.stop());
        EmbeddedRcloneManager::setInstance(nullptr);
    }
};

// Supplies main() with the application object. As in the other tests, the .moc file is included
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
