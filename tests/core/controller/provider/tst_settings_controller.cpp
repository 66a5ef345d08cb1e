// Settings: defaults, stored forms, round trips, bad stored values, the password.
#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "support/fake_secret_store.h"
#include "support/temp_prefs.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
// Runs the asynchronous load to its end and returns the result. It goes through no controller, so
// what comes back can only have come from the two stores; the tests use it to see what the next
// start of the program would read.
SettingsState load(Preferences& prefs, SecretStore& secrets) {
    return QCoro::waitFor(SettingsState::createFromPreferences(&prefs, &secrets));
}
} // namespace

// The tests that need stores build their own, so none depends on what another has written. They
// declare the stores before the controller, which is therefore destroyed first and never outlives
// them. A slot ending in _data supplies the rows for the slot of the same name, which Qt Test then
// runs once per row.
class TestSettingsController : public QObject {
    Q_OBJECT
private slots:
    // Building the controller reads nothing: the log folder is empty until loadSettings() has run.
    void initialStateHasNoLogFolderUntilLoaded() {
        TempPrefs tp;
        FakeSecretStore secrets;
        SettingsController c(tp.prefs(), secrets);
        QCOMPARE(c.state().rcloneLogFolder, QString());
        QSignalSpy spy(&c, &SettingsController::changed);
        QCoro::waitFor(c.loadSettings());
        // The load is told as a whole, with one signal however many settings it fills in.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.state().rcloneLogFolder, settings::defaultLogFolderPath());
    }

    // Pins the default of each setting listed here, so a changed default has to be changed here
    // too.
    void defaultsWhenNothingIsStored() {
        TempPrefs tp;
        FakeSecretStore secrets;
        const SettingsState s = load(tp.prefs(), secrets);
        QCOMPARE(s.checkForUpdatesAutomatically, true);
        QCOMPARE(s.launchAtLogin, false);
        QCOMPARE(s.localRclonePort, 5572);
        QCOMPARE(s.uiLanguage, UILanguage::english);
        QCOMPARE(s.locale.name(), QStringLiteral("en_US"));
        QCOMPARE(s.explorerViewLayout, ExplorerViewLayout::horizontal);
        QCOMPARE(s.localRcloneLocation, QString());
        QCOMPARE(s.localRcloneConfigLocation, QString());
        QCOMPARE(s.defaultDownloadFolder, QString());
        QCOMPARE(s.defaultUploadFolder, QString());
        QCOMPARE(s.brightness, Brightness::Light);
        QCOMPARE(s.confirmDragAndDrop, true);
        QCOMPARE(s.showComparisonCompleted, true);
        QCOMPARE(s.showDuplicateNameDialog, true);
        QCOMPARE(s.confirmDeleteFilesCompare, true);
        QCOMPARE(s.themeColor, 0xFF2196F3u);
        QCOMPARE(s.themeMode, ThemeMode::system);
        QCOMPARE(s.showDownloadJobs, true);
        QCOMPARE(s.showUploadJobs, true);
        QCOMPARE(s.showSyncJobs, true);
        QCOMPARE(s.showJobStateLog, true);
        QCOMPARE(s.rcloneLogFileName, QStringLiteral("rclone.log"));
        QCOMPARE(s.rcloneGlobalFlags, QString()); // nothing rclone 1.60 would refuse
        QCOMPARE(s.rcloneConfigPassword, QString());
        QCOMPARE(s.rcloneConfigPasswordCommand, QString());
        QCOMPARE(s.rcloneLogLevel, RcloneLogLevel::notice);
        QCOMPARE(s.rcloneLogEnabled, false);
        QCOMPARE(s.killRcloneWithApp, true);
        // The log folder is the documents folder the system reports (HOME is private per test).
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The expected path is worked out here and not taken from
        // settings::defaultLogFolderPath(), which the other tests compare against, so this is the
        // check on that function's result. Where the system reports no documents folder, Documents
        // under the home folder stands in.
        QCOMPARE(s.rcloneLogFolder, QDir::toNativeSeparators(docs.isEmpty() ? QDir::homePath() + "/Documents" : docs));
        QVERIFY(!s.rcloneLogFolder.contains(QStringLiteral("C:\\Users")));
        QVERIFY(tp.prefs().keys().isEmpty()); // loading writes nothing
    }

    // Every update writes its stored form at once, and a fresh load reads it back.
    void everyUpdateRoundTrips() {
        TempPrefs tp;
        FakeSecretStore secrets;
        SettingsController c(tp.prefs(), secrets);
        QCoro::waitFor(c.loadSettings());
        // Made after the load, so that the load's own signal is not counted with those of the
        // updates.
        QSignalSpy spy(&c, &SettingsController::changed);

        // Each value below differs from its default. An update to the value already held sends no
        // signal, so a value equal to the default would make the count after the block come out
        // short.
        c.updateCheckForUpdatesAutomatically(false);
        c.updateLaunchAtLogin(true);
        c.updateLocalRclonePort(6000);
        c.updateUILanguage(UILanguage::chineseTraditional);
        c.updateExplorerViewLayout(ExplorerViewLayout::vertical);
        c.updateLocalRcloneLocation("/opt/rclone");
        c.updateLocalRcloneConfigLocation("/etc/rclone.conf");
        c.updateDefaultDownloadFolder("/dl");
        c.updateDefaultUploadFolder("/ul");
        c.updateBrightness(Brightness::Dark);
        c.updateConfirmDragAndDrop(false);
        c.updateShowComparisonCompleted(false);
        c.updateConfirmDeleteFilesCompare(false);
        c.updateThemeColor(0xFFFFEB3Bu);
        c.updateThemeMode(ThemeMode::dark);
        c.updateShowDownloadJobs(false);
        c.updateShowUploadJobs(false);
        c.updateShowSyncJobs(false);
        c.updateShowJobStateLog(false);
        c.updateRcloneLogFolder("/logs");
        c.updateRcloneLogFileName("r.log");
        c.updateRcloneGlobalFlags("--fast-list;--checkers=4");
        c.updateRcloneConfigPassword("sécret pass");
        c.updateRcloneConfigPasswordCommand("pass show rclone");
        c.updateRcloneLogLevel(RcloneLogLevel::debug);
        c.updateRcloneLogEnabled(true);
        c.updateKillRcloneWithApp(false);
        // One signal for each of the 27 calls above. The language update also changes the locale,
        // yet counts once. A setting added to the block raises this number.
        QCOMPARE(spy.count(), 27);

        Preferences& p = tp.prefs();
        // Language and layout are stored as numbers: chineseTraditional is 5 and vertical is 1.
        // Renumbering the enumerators would give another meaning to values already stored.
        QCOMPARE(p.getString("vemto.uiLanguage"), QStringLiteral("5"));
        QCOMPARE(p.getString("vemto.explorerViewLayout"), QStringLiteral("1"));
        // Theme mode and log level are stored by name instead, the log level in capitals.
        QCOMPARE(p.getString("vemto.themeMode"), QStringLiteral("dark"));
        QCOMPARE(p.getString("vemto.rcloneLogLevel"), QStringLiteral("DEBUG"));
        // The colour is stored as an unsigned decimal number: 0xFFFFEB3B is 4294961979, which does
        // not fit a signed 32-bit integer.
        QCOMPARE(p.getString("vemto.themeColor"), QStringLiteral("4294961979"));
        // Brightness is stored as a boolean, where true means Dark.
        QCOMPARE(p.getString("vemto.brightness"), QStringLiteral("true"));
        // The keys of the two locations lack the "local" that the fields have, while the port's
        // key, vemto.localRclonePort, keeps it. A key derived from the field name would miss the
        // stored value.
        QCOMPARE(p.getString("vemto.rcloneLocation"), QStringLiteral("/opt/rclone"));
        QCOMPARE(p.getString("vemto.rcloneConfigLocation"), QStringLiteral("/etc/rclone.conf"));
        QVERIFY(!p.contains("vemto.rcloneConfigPassword"));   // never in the preference store
        QCOMPARE(secrets.values.value("vemto.rcloneConfigPassword"), QStringLiteral("sécret pass"));
        QCOMPARE(c.rcloneConfigPassword(), QStringLiteral("sécret pass"));
        // The locale has no update of its own here; it follows from the language.
        QCOMPARE(c.state().locale.name(), QStringLiteral("zh_TW"));

        // Comparing whole states finds a setting that was changed in memory but not written, or
        // written in a form the load reads differently. The secret store is passed too, since the
        // password is not in the preferences.
        const SettingsState again = load(p, secrets);
        QCOMPARE(again, c.state());
    }

    // The controller is not loaded here: its initial state already holds these defaults. The four
    // updates stand for a number, a text, an enum and the password, and an equal value must leave
    // both stores untouched as well as send no signal.
    void updateWithTheSameValueChangesNothing() {
        TempPrefs tp;
        FakeSecretStore secrets;
        SettingsController c(tp.prefs(), secrets);
        QSignalSpy spy(&c, &SettingsController::changed);
        c.updateThemeColor(0xFF2196F3u);
        c.updateRcloneGlobalFlags(QString());
        c.updateThemeMode(ThemeMode::system);
        c.updateRcloneConfigPassword(QString());
        QCOMPARE(spy.count(), 0);
        QVERIFY(tp.prefs().keys().isEmpty());
        QVERIFY(secrets.values.isEmpty());
    }

    void languageLocales_data() {
        QTest::addColumn<UILanguage>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("english") << UILanguage::english << "en_US";
        QTest::newRow("korean") << UILanguage::korean << "ko_KR";
        QTest::newRow("french") << UILanguage::french << "fr_FR";
        QTest::newRow("german") << UILanguage::german << "de_DE";
        QTest::newRow("chineseSimplified") << UILanguage::chineseSimplified << "zh_CN";
        QTest::newRow("chineseTraditional") << UILanguage::chineseTraditional << "zh_TW";
        QTest::newRow("japanese") << UILanguage::japanese << "ja_JP";
        QTest::newRow("spanish") << UILanguage::spanish << "es_ES";
    }
    void languageLocales() {
        QFETCH(UILanguage, language);
        QFETCH(QString, locale);
        TempPrefs tp;
        FakeSecretStore secrets;
        SettingsController c(tp.prefs(), secrets);
        QSignalSpy lang(&c, &SettingsController::languageChanged);
        c.updateUILanguage(language);
        QCOMPARE(c.state().locale.name(), locale);
        // The unloaded controller starts in English, so the english row changes nothing and gives
        // 0 signals, while the korean row, for example, gives 1.
        QCOMPARE(lang.count(), language == UILanguage::english ? 0 : 1);
        // For english nothing was written and the load falls back to its default; for the other
        // rows it has to read the stored number back.
        QCOMPARE(load(tp.prefs(), secrets).uiLanguage, language);
    }

    // Stored values that are of the wrong kind, out of range or name nothing
    // fall back to the default; names match without regard to case.
    void badOrOddStoredValues_data() {
        // The column "field" names the member of the loaded state to look at, and "expected" is
        // its text form, so that one test body can check settings of different types.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // One past the last language, since 7 is spanish.
        QTest::newRow("language too large") << "vemto.uiLanguage" << "8" << "uiLanguage" << "english";
        QTest::newRow("language negative") << "vemto.uiLanguage" << "-1" << "uiLanguage" << "english";
        // A language name is no valid stored form, because languages are stored as numbers.
        QTest::newRow("language text") << "vemto.uiLanguage" << "german" << "uiLanguage" << "english";
        QTest::newRow("language last") << "vemto.uiLanguage" << "7" << "uiLanguage" << "spanish";
        QTest::newRow("layout too large") << "vemto.explorerViewLayout" << "2" << "layout" << "horizontal";
        QTest::newRow("theme Dark") << "vemto.themeMode" << "Dark" << "themeMode" << "dark";
        QTest::newRow("theme unknown") << "vemto.themeMode" << "sepia" << "themeMode" << "system";
        QTest::newRow("level iNfO") << "vemto.rcloneLogLevel" << "iNfO" << "logLevel" << "info";
        QTest::newRow("level unknown") << "vemto.rcloneLogLevel" << "TRACE" << "logLevel" << "notice";
        QTest::newRow("bool text") << "vemto.killRcloneWithApp" << "maybe" << "kill" << "true";
        // The default is true, so this row shows that a valid value is really read and not
        // replaced by the default.
        QTest::newRow("bool false") << "vemto.killRcloneWithApp" << "false" << "kill" << "false";
        // This is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32 bits it
        // would become 0, so the range has to be checked before the value is narrowed.
        QTest::newRow("colour too large") << "vemto.themeColor" << "4294967296" << "colour" << "ff2196f3";
        QTest::newRow("colour text") << "vemto.themeColor" << "blue" << "colour" << "ff2196f3";
        // The valid counterpart: 4294198070 is 0xFFF44336.
        QTest::newRow("colour red") << "vemto.themeColor" << "4294198070" << "colour" << "fff44336";
        QTest::newRow("port text") << "vemto.localRclonePort" << "x" << "port" << "5572";
        // An empty folder is a value in its own right. Only a missing key gives the default
        // folder.
        QTest::newRow("empty log folder stays") << "vemto.rcloneLogFolder" << "" << "logFolder" << "";
    }
    void badOrOddStoredValues() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        TempPrefs tp;
        FakeSecretStore secrets;
        // Written straight to the preferences as text, since the typed updates of the controller
        // could not produce most of these values.
        tp.prefs().setString(key, stored);
        const SettingsState s = load(tp.prefs(), secrets);
        QString got;
        // Turns the chosen member into text. The colour comes out in lower-case hexadecimal
        // without a prefix, as the rows spell it. A field name not listed in this chain leaves the
        // text empty.
        if (field == "uiLanguage") got = settings::name(s.uiLanguage);
        else if (field == "layout") got = settings::name(s.explorerViewLayout);
        else if (field == "themeMode") got = settings::name(s.themeMode);
        else if (field == "logLevel") got = settings::name(s.rcloneLogLevel);
        else if (field == "kill") got = s.killRcloneWithApp ? "true" : "false";
        else if (field == "colour") got = QString::number(s.themeColor, 16);
        else if (field == "port") got = QString::number(s.localRclonePort);
        else if (field == "logFolder") got = s.rcloneLogFolder;
        QCOMPARE(got, expected);
        QCOMPARE(tp.prefs().getString(key), stored); // a bad value is left alone, not rewritten
    }

    // Here loading does write: a password found in the preferences is put into the secret store
    // and its key removed, and the same load already returns it.
    void clearTextPasswordMovesIntoTheSecretStore() {
        TempPrefs tp;
        FakeSecretStore secrets;
        tp.prefs().setString("vemto.rcloneConfigPassword", "old");
        const SettingsState s = load(tp.prefs(), secrets);
        QCOMPARE(s.rcloneConfigPassword, QStringLiteral("old"));
        QCOMPARE(secrets.values.value("vemto.rcloneConfigPassword"), QStringLiteral("old"));
        QVERIFY(!tp.prefs().contains("vemto.rcloneConfigPassword"));
    }

    // When the secret store cannot take it, the only copy is kept where it is.
    void clearTextPasswordKeptWhenTheSecretStoreFails() {
        TempPrefs tp;
        FakeSecretStore secrets;
        secrets.failing = true;
        tp.prefs().setString("vemto.rcloneConfigPassword", "old");
        // The password is still usable in this run. As its key stays in the preferences, a later
        // load with a working store can move it.
        const SettingsState s = load(tp.prefs(), secrets);
        QCOMPARE(s.rcloneConfigPassword, QStringLiteral("old"));
        QCOMPARE(tp.prefs().getString("vemto.rcloneConfigPassword"), QStringLiteral("old"));
    }

    // An empty text counts as no password. Moving it like a real one would overwrite the secret
    // "kept" with nothing.
    void emptyClearTextPasswordIsLeftAndTheSecretRead() {
        TempPrefs tp;
        FakeSecretStore secrets;
        secrets.values.insert("vemto.rcloneConfigPassword", "kept");
        tp.prefs().setString("vemto.rcloneConfigPassword", "");
        const SettingsState s = load(tp.prefs(), secrets);
        QCOMPARE(s.rcloneConfigPassword, QStringLiteral("kept"));
        QVERIFY(tp.prefs().contains("vemto.rcloneConfigPassword"));
    }

    // A password the secret store refuses is not set: the state keeps what the
    // store holds (as the next start will read it) and the refusal is told.
    void aRefusedPasswordIsNotSet_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("none before") << QString();
        QTest::newRow("one before") << QStringLiteral("old");
    }
    void aRefusedPasswordIsNotSet() {
        QFETCH(QString, stored);
        TempPrefs tp;
        FakeSecretStore secrets;
        // With no earlier password the store has no entry at all, which the comparisons below
        // treat like an empty text: value() gives an empty string for a missing key.
        if (!stored.isEmpty())
            secrets.values.insert("vemto.rcloneConfigPassword", stored);
        SettingsController c(tp.prefs(), secrets);
        QCoro::waitFor(c.loadSettings());
        QCOMPARE(c.rcloneConfigPassword(), stored);
        // Switched on only after the load, so that the earlier password is read normally and just
        // the update is refused.
        secrets.refusingWrites = true;
        QSignalSpy refused(&c, &SettingsController::configPasswordNotSaved);
        c.updateRcloneConfigPassword("new secret");
        // The refusal may arrive through the event loop, so it is waited for before the state is
        // looked at.
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].toString(), QStringLiteral("the collection is locked"));
        QCOMPARE(c.rcloneConfigPassword(), stored);
        QCOMPARE(secrets.values.value("vemto.rcloneConfigPassword"), stored);
        // A refused password must not end up as clear text in the preferences instead.
        QVERIFY(!tp.prefs().contains("vemto.rcloneConfigPassword"));
        // The next start reads the same.
        QCOMPARE(load(tp.prefs(), secrets).rcloneConfigPassword, stored);
        // Lets the refused write finish before the store accepts writes again, so that the next
        // update is tested on its own.
        QCoro::waitFor(c.configPasswordWritten());
        // Once the store takes it again, it is set.
        secrets.refusingWrites = false;
        c.updateRcloneConfigPassword("new secret");
        // The state has the new password as soon as the call returns, whereas the store is given
        // time to receive it.
        QCOMPARE(c.rcloneConfigPassword(), QStringLiteral("new secret"));
        QTRY_COMPARE(secrets.values.value("vemto.rcloneConfigPassword"), QStringLiteral("new secret"));
        // Still the one signal from before: a write that succeeds reports no refusal.
        QCOMPARE(refused.size(), 1);
    }

    // The three confirmation flags are user choices that restoreAll() leaves as they are; the
    // other settings changed here go back to their defaults.
    void restoreAllKeepsTheConfirmationFlags() {
        TempPrefs tp;
        FakeSecretStore secrets;
        SettingsController c(tp.prefs(), secrets);
        QCoro::waitFor(c.loadSettings());
        c.updateConfirmDragAndDrop(false);
        c.updateShowComparisonCompleted(false);
        c.updateConfirmDeleteFilesCompare(false);
        c.updateThemeMode(ThemeMode::dark);
        c.updateUILanguage(UILanguage::german);
        c.updateRcloneConfigPassword("pw");
        c.updateLaunchAtLogin(true);
        // After the load the folder already equals the default, so it is emptied first; otherwise
        // the check below would pass even if restoreAll() skipped it.
        c.updateRcloneLogFolder("");
        c.restoreAll();
        const SettingsState& s = c.state();
        QCOMPARE(s.confirmDragAndDrop, false);
        QCOMPARE(s.showComparisonCompleted, false);
        QCOMPARE(s.confirmDeleteFilesCompare, false);
        QCOMPARE(s.themeMode, ThemeMode::system);
        QCOMPARE(s.uiLanguage, UILanguage::english);
        QCOMPARE(s.launchAtLogin, false);
        QCOMPARE(s.rcloneLogFolder, settings::defaultLogFolderPath());
        // Needed beside the next check, because value() also returns an empty string when the key
        // is gone.
        QVERIFY(secrets.values.contains("vemto.rcloneConfigPassword"));
        QCOMPARE(secrets.values.value("vemto.rcloneConfigPassword"), QString()); // overwritten, not removed
        // Restoring writes the default out; it does not remove the key.
        QCOMPARE(tp.prefs().getString("vemto.launchAtLogin"), QStringLiteral("false"));
        QCOMPARE(tp.prefs().getString("vemto.confirmDragAndDrop"), QStringLiteral("false"));
    }

    // A boolean, an integer and a string are stored as text. A floating-point number or a list is
    // dropped without a key being made, so a caller finds nothing stored under that name.
    void saveSettingWritesOnlyPlainKinds() {
        TempPrefs tp;
        FakeSecretStore secrets;
        SettingsController c(tp.prefs(), secrets);
        c.saveSetting("a", true);
        c.saveSetting("b", 42);
        c.saveSetting("c", QStringLiteral("t"));
        c.saveSetting("d", 1.5);
        c.saveSetting("e", QStringList{"x"});
        QCOMPARE(tp.prefs().getString("a"), QStringLiteral("true"));
        QCOMPARE(tp.prefs().getString("b"), QStringLiteral("42"));
        QCOMPARE(tp.prefs().getString("c"), QStringLiteral("t"));
        QVERIFY(!tp.prefs().contains("d"));
        QVERIFY(!tp.prefs().contains("e"));
    }

    void enumTextForms() {
        // This form carries the type name in front, unlike settings::name(), which gives just the
        // value's name.
        QCOMPARE(settings::toString(ExplorerViewLayout::vertical), QStringLiteral("ExplorerViewLayout.vertical"));
        QCOMPARE(settings::title(UILanguage::chineseSimplified), QStringLiteral("简体中文"));
        QCOMPARE(settings::title(RcloneLogLevel::notice), QStringLiteral("NOTICE"));
        // No name in gives no mode out, which leaves the choice of a default to the caller.
        QCOMPARE(settings::themeModeByName(std::nullopt), std::nullopt);
    }

    // The language list names each language in its own words, in any window's language.
    void languageTitlesAreEachLanguagesOwnName() {
        // The order counts, as whole lists are compared: it must be that of
        // settings::allLanguages(). A new language needs its entry here.
        const QStringList own{"English", "한국어", "Français", "Deutsch", "简体中文", "繁體中文", "日本語", "Español"};
        for (const QLocale& window : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Japanese, QLocale::Japan),
                                      QLocale(QLocale::English, QLocale::UnitedStates)}) {
            // AppLanguage is shared by the whole process, so this outlasts the test. The last pass
            // leaves US English set.
            AppLanguage::instance().setApplicationLocale(window);
            QStringList titles;
            for (UILanguage l : settings::allLanguages())
                titles << settings::title(l);
            QCOMPARE(titles, own);
        }
    }
};

// Gives the tests an application object without a GUI, so they run without a display and still
// have the event loop that signals and coroutines wait on.
QTEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settings_controller.moc"
