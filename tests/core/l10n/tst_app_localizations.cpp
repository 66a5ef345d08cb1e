/*
 * Checks the message catalogs: their keys against the English data file, the texts of eight
 * languages, plural forms, insertion of values, the choice of a catalog by locale and the language
 * switch driven by a stored preference. The tests of the texts take a catalog by its short name
 * and walk the keys as integers from 0 up to kKeyCount, so they rely on the key values being
 * consecutive. The later tests change AppLanguage::instance(), which the whole process shares, so
 * the language one test leaves behind is what the next one starts with. Each of them therefore
 * ends in English.
 */
#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/fake_secret_store.h"
#include "support/temp_prefs.h"

#include <algorithm>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Key = AppLocalizations::Key;

namespace {

// Each name is both the base name of a resource file and the expected localeName() of its catalog.
// A language added here is picked up by the tests of texts and placeholders; the plural and lookup
// tests have rows of their own.
const QStringList kAllLocales = {"en", "de", "es", "fr", "ja", "ko", "zh", "zh_TW"};

// The keys for which Traditional Chinese shows the Simplified Chinese text.
const QStringList kZhTwFromZh = {"add",
                                 "addJob",
                                 "address",
                                 "addressLabel",
                                 "back",
                                 "bytes",
                                 "cancel",
                                 "completed",
                                 "completedSyncFromTo",
                                 "darkMode",
                                 "dateModified",
                                 "destination",
                                 "display",
                                 "example",
                                 "exit",
                                 "externalRcloneList",
                                 "files",
                                 "interface",
                                 "localRcloneConfigLocation",
                                 "localRcloneLocation",
                                 "locations",
                                 "mainWindow",
                                 "message",
                                 "newWindow",
                                 "next",
                                 "notice",
                                 "other",
                                 "percentage",
                                 "performance",
                                 "provider",
                                 "rcloneSelfUpdateSucceeded",
                                 "receivedSize",
                                 "remove",
                                 "save",
                                 "saveToJobs",
                                 "schedulingDayOfMonth",
                                 "schedulingMonth",
                                 "search",
                                 "selfUpdate",
                                 "size",
                                 "source",
                                 "speed",
                                 "stop",
                                 "success",
                                 "sync",
                                 "syncDirection",
                                 "to",
                                 "today",
                                 "used",
                                 "version",
                                 "warning",
                                 "yesterday"};

// The Traditional script is stated outright for zh_TW. The other names are left to QLocale to
// parse, so "de" becomes German with Qt's default region.
QLocale localeOf(const QString& name) {
    if (name == QLatin1String("zh_TW"))
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    return QLocale(name);
}

// The ":/" prefix looks in the resources compiled into the program, not on disk. Tests call this
// before they compare texts, so a language without its data file fails under its own name.
bool present(const QString& name) {
    return QFile::exists(QStringLiteral(":/l10n/%1.json").arg(name));
}

// Hands out a reference to a catalog that AppLocalizations owns, so nothing is copied. For a name
// without a catalog, lookup throws UnsupportedLocaleError, which is not caught here.
const AppLocalizations& catalog(const QString& name) {
    return AppLocalizations::lookup(localeOf(name));
}

// Repeats are kept and the result is sorted, so two texts compare equal when they use the same
// placeholders equally often, in whatever word order their languages need. "from {p2} to {p1}"
// gives {p1}, {p2}. The sort is by text, which puts {p10} before {p2}; that does no harm as long
// as both sides come from here.
QStringList placeholdersIn(const QString& text) {
    // Compiled on the first call and kept, since the function runs for every key in every
    // language.
    static const QRegularExpression re(QStringLiteral("\\{p[0-9]+\\}"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once per row.
class TestAppLocalizations : public QObject {
    Q_OBJECT
private slots:
    // Runs after the last test, also when one stopped halfway and left another language set.
    void cleanupTestCase() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Every message of the English data file has its accessor, found by the
    // message's name; it takes one value per placeholder of the English text
    // ({p1}, {p2}, ...) and is plural when the text is a set of plural forms;
    // no accessor is left over. A few are checked as known by hand.
    void catalogHoldsAllKeys() {
        QFile file(QStringLiteral(":/l10n/en.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject en = QJsonDocument::fromJson(file.readAll()).object();
        QSet<int> found;
        for (auto it = en.begin(); it != en.end(); ++it) {
            const QString name = it.key();
            // Names with a leading @ are not messages. They have no key, so looking them up would
            // fail the test.
            if (name.startsWith(u'@'))
                continue;
            Key k{};
            QVERIFY2(AppLocalizations::keyFromName(name, &k), qPrintable(name));
            // The way back from key to name must give the same name, so two messages cannot share
            // one key.
            QCOMPARE(QString::fromLatin1(AppLocalizations::keyName(k)), name);
            QStringList texts;
            // A plural message is an object with one text per form. All forms are gathered, since
            // one form may leave out a number that another shows.
            if (it.value().isObject())
                for (const QJsonValue& form : it.value().toObject())
                    texts << form.toString();
            else
                texts << it.value().toString();
            // Takes the highest placeholder number, not how many there are, so a repeated {p1}
            // still means one parameter. For "{p12}", 5 characters long, mid(2, 2) cuts out "12".
            // A text without placeholders leaves 0.
            int highest = 0;
            for (const QString& text : texts)
                for (const QString& p : placeholdersIn(text))
                    highest = std::max(highest, p.mid(2, p.size() - 3).toInt());
            QVERIFY2(AppLocalizations::paramCount(k) == highest, qPrintable(name));
            QVERIFY2(AppLocalizations::isPlural(k) == it.value().isObject(), qPrintable(name));
            found.insert(int(k));
        }
        // No two names share a key, so an equal size means that the messages and the keys pair off
        // with none left on either side.
        QCOMPARE(int(found.size()), AppLocalizations::kKeyCount);
        // The comparison above would still hold if the data file and the key list shrank together;
        // this lower bound catches that.
        QVERIFY(AppLocalizations::kKeyCount >= 432);
        QCOMPARE(AppLocalizations::paramCount(Key::allDataRetrieved), 2);
        QVERIFY(!AppLocalizations::isPlural(Key::allDataRetrieved));
        QCOMPARE(AppLocalizations::paramCount(Key::confirmDeleteItems), 1);
        QVERIFY(AppLocalizations::isPlural(Key::confirmDeleteItems));
        // The trailing underscore belongs to the C++ identifier alone; the message name has none.
        QCOMPARE(AppLocalizations::paramCount(Key::import_), 0);
        QCOMPARE(QString::fromLatin1(AppLocalizations::keyName(Key::import_)), QStringLiteral("import"));
        Key unknown{};
        QVERIFY(!AppLocalizations::keyFromName(QStringLiteral("noSuchMessage"), &unknown));
    }

    // Also supplies the rows of placeholdersMatchEnglish, so a change to the columns affects both
    // tests.
    void everyKeyHasATextInEveryLanguage_data() {
        QTest::addColumn<QString>("locale");
        for (const QString& l : kAllLocales)
            QTest::newRow(qPrintable(l)) << l;
    }
    void everyKeyHasATextInEveryLanguage() {
        QFETCH(QString, locale);
        QVERIFY2(present(locale), qPrintable(locale));
        const AppLocalizations& c = catalog(locale);
        // Without this check, a lookup that wrongly answered with another language would still
        // pass for a language with complete texts.
        QCOMPARE(c.localeName(), locale);
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const Key k = static_cast<Key>(i);
            const QString name = QLatin1String(AppLocalizations::keyName(k));
            QVERIFY2(!c.textOf(k).isEmpty(), qPrintable(locale + ": " + name));
            // textOf may return a borrowed text, so a non-empty result does not prove a
            // translation; hasOwnText does. zh_TW is exempt because it borrows from zh, and
            // traditionalChineseFallsBackToSimplified fixes which keys may do so.
            if (locale != QLatin1String("zh_TW")) QVERIFY2(c.hasOwnText(k), qPrintable(locale + ": " + name));
        }
    }

    void placeholdersMatchEnglish_data() { everyKeyHasATextInEveryLanguage_data(); }
    void placeholdersMatchEnglish() {
        QFETCH(QString, locale);
        QVERIFY2(present(locale), qPrintable(locale));
        const AppLocalizations& en = catalog("en");
        const AppLocalizations& c = catalog(locale);
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const Key k = static_cast<Key>(i);
            const QString name = QLatin1String(AppLocalizations::keyName(k));
            QStringList expected = placeholdersIn(en.textOf(k));
            // Stricter than the check against the highest number: here repeats count, so an
            // English text with {p1} twice would give 2 against a paramCount of 1 and fail.
            QCOMPARE(expected.size(), AppLocalizations::paramCount(k));
            // The one text allowed to leave its parameter out.
            if (locale == QLatin1String("ja") && name == QLatin1String("confirmDeleteThisJob"))
                expected.clear();
            // Comparing sorted lists lets a translation reorder its placeholders, but not drop,
            // repeat or invent one.
            QVERIFY2(placeholdersIn(c.textOf(k)) == expected,
                     qPrintable(locale + ": " + name + ": " + c.textOf(k)));
        }
    }

    void plurals_data() {
        QTest::addColumn<QString>("locale");
        // The position in a list is the count it belongs to, so each row needs exactly three texts
        // in both lists; plurals() reads them by index.
        QTest::addColumn<QStringList>("files");   // 0, 1, 2
        QTest::addColumn<QStringList>("folders"); // 0, 1, 2
        QTest::newRow("en") << "en" << QStringList{"No files", "1 file", "2 files"}
                            << QStringList{"No folders", "1 folder", "2 folders"};
        QTest::newRow("de") << "de" << QStringList{"Keine Dateien", "1 Datei", "2 Dateien"}
                            << QStringList{"Keine Ordner", "1 Ordner", "2 Ordner"};
        QTest::newRow("es") << "es" << QStringList{"No hay archivos", "1 archivo", "2 archivos"}
                            << QStringList{"No hay carpetas", "1 carpeta", "2 carpetas"};
        QTest::newRow("fr") << "fr" << QStringList{"Aucun fichier", "1 fichier", "2 fichiers"}
                            << QStringList{"Aucun dossier", "1 dossier", "2 dossiers"};
        // Japanese, Korean and Chinese use the same word for 1 and 2; just the text for 0 is
        // worded differently.
        QTest::newRow("ja") << "ja" << QStringList{"ファイルなし", "1ファイル", "2ファイル"}
                            << QStringList{"フォルダーなし", "1フォルダー", "2フォルダー"};
        QTest::newRow("ko") << "ko" << QStringList{"파일 없음", "1 파일", "2 파일"}
                            << QStringList{"폴더 없음", "1 폴더", "2 폴더"};
        QTest::newRow("zh") << "zh" << QStringList{"没有文件", "1个文件", "2个文件"}
                            << QStringList{"没有文件夹", "1个文件夹", "2个文件夹"};
        QTest::newRow("zh_TW") << "zh_TW" << QStringList{"沒有文件", "1個文件", "2個文件"}
                               << QStringList{"沒有文件夾", "1個文件夾", "2個文件夾"};
    }
    void plurals() {
        QFETCH(QString, locale);
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QVERIFY2(present(locale), qPrintable(locale));
        const AppLocalizations& c = catalog(locale);
        // n serves both as the count passed in and as the index of the expected text.
        for (int n = 0; n <= 2; ++n) {
            QCOMPARE(c.nFiles(n), files[n]);
            QCOMPARE(c.nFolders(n), folders[n]);
        }
        // Large counts are plain digits, never grouped.
        QVERIFY(c.nFiles(1000000).contains(QLatin1String("1000000")));
        // A negative count keeps its sign and must not fall into the wording for 0. Checking with
        // contains leaves the rest of the sentence to each language.
        QVERIFY(c.nFolders(-3).contains(QLatin1String("-3")));
    }

    void parametersAreInsertedOnce() {
        const AppLocalizations& en = catalog("en");
        // A value that itself looks like a placeholder is not expanded again.
        QCOMPARE(en.confirmDeleteThisJob(QStringLiteral("{p1}")),
                 QStringLiteral("Are you sure you want to delete {p1}?"));
        // The destination is the first argument although the sentence prints it last. Replacing
        // one placeholder after the other would go wrong here: the value "{p2}" would be taken for
        // a placeholder in turn, and both places would end up with the same text.
        QCOMPARE(en.completedSyncFromTo(QStringLiteral("{p2}"), QStringLiteral("{p1}")),
                 QStringLiteral("Completed sync from {p1} to {p2}"));
        QCOMPARE(en.confirmDragAndDropCopyText(2, QStringLiteral("a {p2} b")),
                 QStringLiteral("Are you sure you want to copy 2 items to a {p2} b?"));
        // Integers without grouping; the argument order is kept.
        QCOMPARE(en.confirmDeleteItems(12345),
                 QStringLiteral("Are you sure you want to delete 12345 items?"));
        QCOMPARE(en.rcloneSelfUpdateFailed(-1), QStringLiteral("Rclone selfupdate failed: -1"));
        QCOMPARE(en.completedSyncFromTo(QStringLiteral("dst:"), QStringLiteral("src:")),
                 QStringLiteral("Completed sync from src: to dst:"));
        // Takes a number wrapped in a QVariant; the Chinese test below passes a string to the same
        // accessor.
        QCOMPARE(en.historyOfJobName(QVariant(42)), QStringLiteral("History of 42"));
        QCOMPARE(en.operationSuccess(QStringLiteral("Copy")),
                 QStringLiteral("Copy request completed successfully."));
        // byName picks the message by its name at run time and takes the values as strings in
        // parameter order. The word "items" comes from itemCount(7), which gives "7 items", not
        // from the sentence.
        QCOMPARE(en.byName(QStringLiteral("copyingItems"), {QStringLiteral("3"), en.itemCount(7)}),
                 QStringLiteral("Copying 3/7 items."));
        // Counts in a sentence take the word their number takes.
        QCOMPARE(en.dryRunDeletes(en.fileCount(1), en.folderCount(0)),
                 QStringLiteral("1 file, 0 folders will be deleted"));
        // The percentage arrives as finished text, while the percent sign belongs to the message.
        QCOMPARE(en.dryRunTransfers(1, en.fileCount(1), QStringLiteral("100.0")),
                 QStringLiteral("1/1 file (100.0%) will be transferred"));
        QCOMPARE(en.copyingItems(1, en.itemCount(1)), QStringLiteral("Copying 1/1 item."));
        const AppLocalizations& de = AppLocalizations::lookup(QLocale(QLocale::German));
        // The counts must come from the same catalog as the sentence, or English words would land
        // in a German one. fileCount and folderCount always show the digit, as in "0 folders"
        // above, where nFolders(0) says "No folders".
        QCOMPARE(de.dryRunDeletes(de.fileCount(1), de.folderCount(2)), QStringLiteral("Zu löschen: 1 Datei, 2 Ordner"));
        QCOMPARE(de.copyingItems(1, de.itemCount(1)), QStringLiteral("Kopieren: 1/1 Element."));
        // Even when the count arrives as a string, the plural form is chosen by its number: "1"
        // gives "1 file", not "1 files".
        QCOMPARE(en.byName(QStringLiteral("nFiles"), {QStringLiteral("1")}), QStringLiteral("1 file"));
        // An unknown name gives an empty text, not an exception.
        QVERIFY(en.byName(QStringLiteral("noSuchKey")).isEmpty());
    }

    void englishTexts() {
        const AppLocalizations& en = catalog("en");
        // Two separate keys may carry the same English text; they stay separate because other
        // languages may word them differently.
        QCOMPARE(en.address(), en.addressLabel());
        QCOMPARE(en.confirmDeleteThisJob(QStringLiteral("Job A")), en.sureToDelete(QStringLiteral("Job A")));
        QCOMPARE(en.cancel(), QStringLiteral("Cancel"));
        QCOMPARE(en.close(), QStringLiteral("Close"));
        QCOMPARE(en.delete_(), QStringLiteral("Delete"));
        QCOMPARE(en.interface_(), QStringLiteral("Interface"));
        // The space after the full stop is part of the message, so a loader that trimmed its texts
        // would fail here. The line break and the indentation checked below must survive in the
        // same way.
        QVERIFY(en.newRemoteNameMsg().endsWith(QLatin1String("must not start with a -. ")));
        QVERIFY(en.newRemoteNameMsg().contains(QLatin1Char('\n')));
        QVERIFY(en.schedulingLegends().contains(QLatin1String("\n    increment of n3\n")));
        QCOMPARE(en.nFolders(3), QStringLiteral("3 folders"));
        QCOMPARE(en.differIdenticalFiles(4, 5),
                 QStringLiteral("Different Files: 4 files\nIdentical Files: 5 files"));
    }

    // Pins the exact set of borrowed keys. Giving zh_TW a text of its own means taking that name
    // out of kZhTwFromZh, and removing such a text means adding it.
    void traditionalChineseFallsBackToSimplified() {

        const AppLocalizations& zh = catalog("zh");
        const AppLocalizations& tw = catalog("zh_TW");
        QStringList fromZh;
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const Key k = static_cast<Key>(i);
            if (!tw.hasOwnText(k)) {
                fromZh << QLatin1String(AppLocalizations::keyName(k));
                QCOMPARE(tw.textOf(k), zh.textOf(k));
            }
        }
        QStringList expected = kZhTwFromZh;
        // The names were collected in key order, so both lists are sorted to make the comparison
        // independent of order.
        std::sort(fromZh.begin(), fromZh.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(fromZh, expected);
        // display is on the borrowed list and shows Simplified characters, while lastMonth is not
        // on it and has its own text. bytes and completedSyncFromTo are borrowed too, although
        // they read as Traditional: the loop above has just required the zh catalog to hold the
        // very same texts.
        QCOMPARE(tw.display(), QStringLiteral("显示"));
        QCOMPARE(tw.lastMonth(), QStringLiteral("上個月"));
        QCOMPARE(tw.bytes(), QStringLiteral("字節"));
        QCOMPARE(tw.completedSyncFromTo(QStringLiteral("B"), QStringLiteral("A")),
                 QStringLiteral("已完成從 A 到 B 的同步"));
        QCOMPARE(zh.historyOfJobName(QStringLiteral("J")), QStringLiteral("J的历史"));
    }

    void lookupByLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        // Built without naming a script, unlike in localeOf, and must still reach the zh_TW
        // catalog.
        QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh_TW";
        QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "zh";
        QTest::newRow("zh") << QLocale(QLocale::Chinese) << "zh";
        // Hong Kong gets the Simplified catalog: of the Chinese rows here, just Taiwan leads to
        // zh_TW.
        QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << "zh";
        QTest::newRow("zh_SG") << QLocale(QLocale::Chinese, QLocale::Singapore) << "zh";
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "en";
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "en";
        QTest::newRow("de_AT") << QLocale(QLocale::German, QLocale::Austria) << "de";
        QTest::newRow("es_MX") << QLocale(QLocale::Spanish, QLocale::Mexico) << "es";
        QTest::newRow("fr_CA") << QLocale(QLocale::French, QLocale::Canada) << "fr";
        QTest::newRow("ja") << QLocale(QLocale::Japanese) << "ja";
        QTest::newRow("ko") << QLocale(QLocale::Korean) << "ko";
    }
    void lookupByLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // isSupported and lookup must agree, so that a caller who asks first does not meet the
        // exception tested in unsupportedLocale.
        QVERIFY(AppLocalizations::isSupported(locale));
        QCOMPARE(AppLocalizations::lookup(locale).localeName(), expected);
        // One catalog per language, shared by its regions.
        QCOMPARE(&AppLocalizations::lookup(locale), &AppLocalizations::lookup(QLocale(expected)));
    }

    void unsupportedLocale() {
        QVERIFY(!AppLocalizations::isSupported(QLocale(QLocale::Portuguese, QLocale::Brazil)));
        QVERIFY(!AppLocalizations::isSupported(QLocale(QLocale::Italian)));
        // An unsupported locale must throw and not quietly fall back to English. QFAIL is reached
        // just when lookup returns normally. The message is compared by its beginning because it
        // may go on after that sentence.
        try {
            AppLocalizations::lookup(QLocale(QLocale::Portuguese, QLocale::Brazil));
            QFAIL("no error for an unsupported locale");
        } catch (const UnsupportedLocaleError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         "AppLocalizations.delegate failed to load unsupported locale \"pt_BR\"."),
                     e.what());
        }
        // The names come in alphabetical order, unlike in kAllLocales. The parentheses keep the
        // macro from taking the commas inside the braces as separators of its own arguments.
        QCOMPARE(AppLocalizations::supportedLocaleNames(),
                 (QStringList{"de", "en", "es", "fr", "ja", "ko", "zh", "zh_TW"}));
    }

    void languageFollowsTheSetting() {
        TempPrefs temp;
        AppLanguage& language = AppLanguage::instance();
        // Created before followSetting, so it may already hold a signal from that call; the loop
        // clears it before each change.
        QSignalSpy spy(&language, &AppLanguage::languageChanged);
        language.followSetting(temp.prefs());
        // Nothing stored: English, whatever the system's language (the test runs
        // with a German system locale).
        if (qEnvironmentVariable("LC_ALL") == QLatin1String("de_DE.UTF-8"))
            QCOMPARE(QLocale::system().language(), QLocale::German);
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
        QCOMPARE(AppLocalizations::of()->localeName(), QStringLiteral("en"));
        QCOMPARE(language.applicationLocale().name(), QStringLiteral("en_US"));

        // The stored number is the position in these two parallel lists: 4 means catalog zh with
        // locale zh_CN. Changing the order would make a saved setting point to another language.
        const QStringList expected = {"en", "ko", "fr", "de", "zh", "zh_TW", "ja", "es"};
        const QStringList locales = {"en_US", "ko_KR", "fr_FR", "de_DE", "zh_CN", "zh_TW", "ja_JP", "es_ES"};
        // Counts down because the language is already English, index 0. Starting at 7 makes every
        // step a real change, so exactly one signal can be expected each time.
        for (int index = 7; index >= 0; --index) {
            spy.clear();
            temp.prefs().setInt(AppLanguage::settingKey(), index);
            // At once, without waiting for an event loop.
            QCOMPARE(AppLocalizations::current().localeName(), expected[index]);
            QCOMPARE(language.applicationLocale().name(), locales[index]);
            // QLocale() without arguments is the default of the process, so code that formats with
            // it follows the chosen language too.
            QCOMPARE(QLocale().name(), locales[index]);
            QCOMPARE(spy.count(), 1);
            // The signal carries the catalog name, such as "zh", not the full locale name "zh_CN".
            QCOMPARE(spy.first().first().toString(), expected[index]);
        }
        // An index outside the list, or a value that is no number, means English.
        temp.prefs().setInt(AppLanguage::settingKey(), 3);
        // German was stored just before, so an ignored 99 would leave "de" behind and be noticed.
        // The text value below is tested in the same way.
        temp.prefs().setInt(AppLanguage::settingKey(), 99);
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
        temp.prefs().setInt(AppLanguage::settingKey(), 3);
        temp.prefs().setString(AppLanguage::settingKey(), QStringLiteral("german"));
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
        // Clearing every preference goes back to English.
        temp.prefs().setInt(AppLanguage::settingKey(), 6);
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("ja"));
        temp.prefs().clear();
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("en"));
        // A reference taken earlier stays valid after a change.
        const AppLocalizations& before = AppLocalizations::current();
        // The reference is bound to the English catalog itself, not to whatever is current, so it
        // still says "en" after the switch to French.
        temp.prefs().setInt(AppLanguage::settingKey(), 2);
        QCOMPARE(before.localeName(), QStringLiteral("en"));
        QCOMPARE(AppLocalizations::current().localeName(), QStringLiteral("fr"));
        // Leaves the shared language object in English for the tests that follow.
        temp.prefs().setInt(AppLanguage::settingKey(), 0);
    }

    void settingsChangeTheLanguageBeforeViewsRebuild() {
        TempPrefs temp;
        FakeSecretStore secrets;
        // The language object and the controller are given the same preferences, which is how a
        // change made through one can reach the other.
        AppLanguage::instance().followSetting(temp.prefs());
        SettingsController settings(temp.prefs(), secrets);
        // Declared before scope and so destroyed after it; the callback, which holds a reference
        // to this list, is disconnected first.
        QStringList seen;
        QObject scope;  // the callback ends with this function, however it returns
        connect(&settings, &SettingsController::changed, &scope,
                [&] { seen << AppLocalizations::current().localeName(); });
        settings.updateUILanguage(UILanguage::german);
        // The callback reads the language while changed is being emitted. "de" shows that the
        // switch came first; had it come later, the list would hold "en" and views would rebuild
        // with the old texts. A single entry also means a single signal per update.
        QCOMPARE(seen, QStringList{"de"});
        QCOMPARE(AppLocalizations::current().cancel(), QStringLiteral("Abbrechen"));
        settings.updateUILanguage(UILanguage::english);
        QCOMPARE(seen, (QStringList{"de", "en"}));
    }

    void toolkitTranslationsFollow() {
        AppLanguage& language = AppLanguage::instance();
        language.setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        // Whether Qt's own German translations can be loaded depends on the installation, so the
        // German text is compared just when they were found.
        const bool available = language.toolkitTranslationsLoaded();
        if (available)
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        language.setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // English needs no translation file: with none loaded, translate returns the source text
        // "Cancel" itself.
        QVERIFY(!language.toolkitTranslationsLoaded());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // Skipping comes last because QSKIP leaves the function; the English checks above run
        // either way.
        if (!available) QSKIP("the toolkit's translations are not installed");
    }
};

// Creates a QCoreApplication without a GUI, so the tests need no display. The moc output is
// included below because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
