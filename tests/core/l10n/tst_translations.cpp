// The texts that every translation must hold: fixed words, shared texts, words
// left in English, the product name and the form of the texts.
#include "l10n/app_localizations.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using Key = AppLocalizations::Key;

namespace {

// The name zh_TW is spelled out as language, script and territory, which leaves no doubt about the
// script that is asked for. The other names, zh among them, go to QLocale as they stand.
QLocale localeOf(const QString& name) {
    if (name == QLatin1String("zh_TW"))
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    return QLocale(name);
}

// Looks in the Qt resources built into the test program, not on disk: "de" is sought as
// :/l10n/de.json.
bool present(const QString& name) {
    return QFile::exists(QStringLiteral(":/l10n/%1.json").arg(name));
}

const AppLocalizations& catalog(const QString& name) {
    return AppLocalizations::lookup(localeOf(name));
}

// Turns a key name from the tables below into its enum value. A misspelled or renamed key ends the
// program here; otherwise k would keep its zero value, which is itself a valid key, and the test
// would compare the wrong message.
Key key(const QString& name) {
    Key k{};
    if (!AppLocalizations::keyFromName(name, &k)) qFatal("unknown key %s", qPrintable(name));
    return k;
}

// The raw text of a message (the other form of a plural message).
QString raw(const QString& locale, const QString& name) {
    // Placeholders stay in the text as {p1} and {p2}, which is why the expected texts below are
    // written with them.
    return catalog(locale).textOf(key(name));
}

// Keys that show one text, per language; no other two keys of these languages share a text.
QList<QPair<QString, QString>> sharedPairs() {
    // An entry is a language and two key names joined by '/'. The order within a pair is free,
    // because noOtherSharedTexts() sorts both names. Three keys with one text need all three
    // pairs: German error, errors and statusError appear as error/statusError, errors/statusError
    // and error/errors. A key added to such a group needs a pair with each member.
    return {
        // The job editor's "simulated" and "schedule" share words with older texts.
        {"es", "dryRun/simulated"}, {"es", "schedule/scheduling"},
        {"fr", "dryRun/simulated"}, {"fr", "schedule/scheduling"},
        {"ja", "schedule/scheduling"}, {"ja", "schedulingSimulate/simulated"},
        {"ko", "schedule/scheduling"}, {"ko", "schedulingSimulate/simulated"},
        {"zh_TW", "schedule/scheduling"}, {"zh_TW", "schedulingSimulate/simulated"},
        // A job's state in the history and the jobs area is the same word as the
        // plain noun, and a window's minimise reads like a panel's collapse.
        {"de", "error/statusError"}, {"de", "errors/statusError"},
        {"fr", "collapse/minimizeWindow"},
        {"ja", "error/statusError"}, {"ja", "errors/statusError"}, {"ja", "completed/statusCompleted"},
        {"ja", "etc/other"}, {"ja", "move/navigate"},
        {"ko", "error/statusError"}, {"ko", "errors/statusError"}, {"ko", "completed/statusCompleted"},
        {"ko", "etc/other"}, {"ko", "newRemote/newRemoteMenuBar"},
        {"zh_TW", "error/statusError"}, {"zh_TW", "errors/statusError"}, {"zh_TW", "completed/statusCompleted"},
        {"zh_TW", "etc/other"}, {"zh_TW", "addRemote/newRemote"}, {"zh_TW", "addRemote/newRemoteMenuBar"},
        {"zh_TW", "newRemote/newRemoteMenuBar"},
        // A run's state not known and a place not known read alike where
        // the language has no case to set them apart.
        {"ja", "placeNotKnown/statusUnknown"}, {"ko", "placeNotKnown/statusUnknown"},
        {"zh_TW", "placeNotKnown/statusUnknown"},
        // A count inside a sentence ("0 files") differs from a count alone
        // ("No files") only for none.
        {"de", "fileCount/nFiles"}, {"de", "folderCount/nFolders"},
        {"es", "fileCount/nFiles"}, {"es", "folderCount/nFolders"},
        {"fr", "fileCount/nFiles"}, {"fr", "folderCount/nFolders"},
        // A run's result in its details is the compare list's "Result" heading.
        {"de", "compareColumnResult/runResult"}, {"es", "compareColumnResult/runResult"},
        {"fr", "compareColumnResult/runResult"}, {"ja", "compareColumnResult/runResult"},
        {"ko", "compareColumnResult/runResult"}, {"zh_TW", "compareColumnResult/runResult"},
        // German
        {"de", "address/addressLabel"},
        {"de", "connectManager/connectionManager"},
        {"de", "continueMsg/next"},
        {"de", "destination/target"},
        {"de", "error/errors"},
        {"de", "home/homepage"},
        {"de", "mountManager/mountManagerMenuBar"},
        {"de", "previous/back"},
        {"de", "remoteManager/remoteManagerMenuBar"},
        {"de", "confirmDeleteThisJob/sureToDelete"},
        // Spanish
        {"es", "address/addressLabel"},
        {"es", "delete/remove"},
        {"es", "navigate/browse"},
        {"es", "time/schedulingHour"},
        {"es", "sureToDelete/confirmDeleteThisJob"},
        // French
        {"fr", "address/addressLabel"},
        {"fr", "connectManager/connectionManager"},
        {"fr", "delete/remove"},
        {"fr", "mountManager/mountManagerMenuBar"},
        {"fr", "remoteManager/remoteManagerMenuBar"},
        {"fr", "schedulingHour/time"},
        {"fr", "confirmDeleteThisJob/sureToDelete"},
        // Japanese
        {"ja", "connected/connectedTo"},
        {"ja", "address/addressLabel"},
        {"ja", "error/errors"},
        {"ja", "file/files"},
        {"ja", "job/jobs"},
        {"ja", "remove/delete"},
        {"ja", "mountManager/mountManagerMenuBar"},
        {"ja", "remoteManager/remoteManagerMenuBar"},
        {"ja", "chooseAProvider/selectProvider"},
        {"ja", "schedulingMinute/minutes"},
        {"ja", "proceed/continueMsg"},
        // Korean
        {"ko", "proceed/progress"},
        {"ko", "address/addressLabel"},
        {"ko", "chooseAProvider/selectProvider"},
        {"ko", "connected/connectedTo"},
        {"ko", "connectionManager/connectManager"},
        {"ko", "connectionTest/testConnection"},
        {"ko", "destination/target"},
        {"ko", "error/errors"},
        {"ko", "file/files"},
        {"ko", "job/jobs"},
        {"ko", "minutes/schedulingMinute"},
        {"ko", "mountManager/mountManagerMenuBar"},
        {"ko", "newRemote/newRemoteMenuBar"},
        {"ko", "remoteManager/remoteManagerMenuBar"},
        {"ko", "startedAt/startTime"},
        {"ko", "confirmDeleteThisJob/sureToDelete"},
        // Traditional Chinese
        {"zh_TW", "address/addressLabel"},
        {"zh_TW", "chooseAProvider/selectProvider"},
        {"zh_TW", "connectManager/connectionManager"},
        {"zh_TW", "continueMsg/proceed"},
        {"zh_TW", "copy/duplicate"},
        {"zh_TW", "error/errors"},
        {"zh_TW", "home/homepage"},
        {"zh_TW", "job/jobs"},
        {"zh_TW", "minutes/schedulingMinute"},
        {"zh_TW", "mountManager/mountManagerMenuBar"},
        {"zh_TW", "newRemote/newRemoteMenuBar"},
        {"zh_TW", "remoteManager/remoteManagerMenuBar"},
    };
}

// A macro and not a function, because the return inside QVERIFY2 must leave the test function
// itself. A language without its resource makes the test fail; it is not skipped.
#define REQUIRE_LANGUAGE(l) QVERIFY2(present(l), qPrintable(l))

// The translations whose form is checked by formOfEveryText(). The tests of shared texts and of
// words left in English name their own languages and leave out zh.
const QStringList kTranslations = {"de", "es", "fr", "ja", "ko", "zh", "zh_TW"};

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    // Builds the rows from two tables: short words given in all seven languages, and single
    // messages given per language.
    void fixedTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // The position counts: the text at index i of a short key belongs to the language at index
        // i here. A language added or moved needs the same change in every list of texts below.
        const QStringList locales = {"de", "es", "fr", "ja", "ko", "zh", "zh_TW"};
        const QList<QPair<QString, QStringList>> shortKeys = {
            {"cancel", {"Abbrechen", "Cancelar", "Annuler", "キャンセル", "취소", "取消", "取消"}},
            {"selected",
             {"Ausgewählt", "Seleccionado", "Sélectionné", "選択済み", "선택됨", "已选择", "已選擇"}},
            {"other", {"Andere", "Otro", "Autre", "その他", "기타", "其他", "其他"}},
            {"notice", {"Hinweis", "Aviso", "Avis", "通知", "알림", "通知", "通知"}},
            {"search", {"Suche", "Buscar", "Rechercher", "検索", "검색", "搜索", "搜索"}},
            {"lastMonth",
             {"Letzten Monat", "El mes pasado", "Le mois dernier", "先月", "지난달", "上个月", "上個月"}},
        };
        // Six keys in seven languages give 42 rows, named by language and key: "de cancel" expects
        // index 0, "fr cancel" index 2, which is "Annuler".
        for (const auto& [k, texts] : shortKeys)
            for (int i = 0; i < locales.size(); ++i)
                QTest::addRow("%s %s", qPrintable(locales[i]), qPrintable(k)) << locales[i] << k << texts[i];
        // Each entry is language, key and text, in this order, since the loop below reads them by
        // index.
        const QList<QStringList> rows = {
            {"de", "differIdenticalFiles", "Unterschiedliche Dateien: {p1}\nIdentische Dateien: {p2}"},
            {"es", "differIdenticalFiles", "Archivos diferentes: {p1}\nArchivos idénticos: {p2}"},
            {"fr", "differIdenticalFiles", "Fichiers différents : {p1}\nFichiers identiques : {p2}"},
            {"zh_TW", "differIdenticalFiles", "不同檔案：{p1} 個\n相同檔案：{p2} 個"},
            {"es", "itemsSelected", "{p1} elementos seleccionados."},
            {"fr", "itemsSelected", "{p1} éléments sélectionnés."},
            {"de", "confirmDeleteThisJob", "Möchten Sie {p1} wirklich löschen?"},
            {"de", "sureToDelete", "Möchten Sie {p1} wirklich löschen?"},
            {"de", "home", "Startseite"},
            {"de", "homepage", "Startseite"},
            {"ko", "proceed", "진행"},
            {"ko", "progress", "진행"},
            {"zh", "historyOfJobName", "{p1}的历史"},
            {"zh", "bytes", "字節"},
            {"zh", "completedSyncFromTo", "已完成從 {p2} 到 {p1} 的同步"},
            {"zh", "display", "显示"},
            {"zh_TW", "display", "显示"},
            {"fr", "stopRcloneWithApp", "Arrêter rclone intégré avec Nuvora"},
            {"ja", "stopRcloneWithApp", "Nuvoraと共に埋め込みのrcloneを停止"},
        };
        for (const QStringList& r : rows)
            QTest::addRow("%s %s", qPrintable(r[0]), qPrintable(r[1])) << r[0] << r[1] << r[2];
    }
    void fixedTexts() {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        REQUIRE_LANGUAGE(locale);
        // An exact comparison, so punctuation, the space before a French colon and the kind of
        // colon in Chinese all count.
        QCOMPARE(raw(locale, key), text);
    }

    // Turns the list of pairs into rows, so that a pair whose texts have drifted apart is reported
    // by name. It proves that the listed pairs do share a text; noOtherSharedTexts() proves that
    // the list is complete.
    void sharedTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const auto pairs = sharedPairs();
        for (const auto& [locale, pair] : pairs) {
            // The split gives exactly two parts as long as no key name holds a '/'.
            const QStringList keys = pair.split(QLatin1Char('/'));
            QTest::addRow("%s %s", qPrintable(locale), qPrintable(pair)) << locale << keys[0] << keys[1];
        }
    }
    void sharedTexts() {
        QFETCH(QString, locale);
        QFETCH(QString, first);
        QFETCH(QString, second);
        REQUIRE_LANGUAGE(locale);
        QCOMPARE(raw(locale, first), raw(locale, second));
    }

    // zh is left out here, and sharedPairs() has no entry for it either.
    void noOtherSharedTexts_data() {
        QTest::addColumn<QString>("locale");
        for (const QString l : {"de", "es", "fr", "ja", "ko", "zh_TW"})
            QTest::newRow(qPrintable(l)) << l;
    }
    // Compares two sets of pair names: those listed for the language and those found by comparing
    // all its texts. Both sides write a pair with its names in alphabetical order, so equal pairs
    // have equal strings.
    void noOtherSharedTexts() {
        QFETCH(QString, locale);
        REQUIRE_LANGUAGE(locale);
        QSet<QString> expected;
        for (const auto& [l, pair] : sharedPairs()) {
            if (l != locale) continue;
            QStringList keys = pair.split(QLatin1Char('/'));
            // Without sorting, "sureToDelete/confirmDeleteThisJob" from the Spanish list would not
            // match the same pair found in the other order.
            keys.sort();
            expected << keys.join(QLatin1Char('/'));
        }
        const AppLocalizations& c = catalog(locale);
        QSet<QString> found;
        // Starting j at i + 1 visits each pair once and never compares a key with itself; four
        // keys would give six comparisons. A plural message takes part with its "other" form, as
        // that is what textOf() returns.
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i)
            for (int j = i + 1; j < AppLocalizations::kKeyCount; ++j)
                if (c.textOf(static_cast<Key>(i)) == c.textOf(static_cast<Key>(j))) {
                    QStringList keys{QLatin1String(AppLocalizations::keyName(static_cast<Key>(i))),
                                     QLatin1String(AppLocalizations::keyName(static_cast<Key>(j)))};
                    // The loops meet the keys in enum order, which need not be alphabetical, so
                    // the names are sorted here too.
                    keys.sort();
                    found << keys.join(QLatin1Char('/'));
                }
        // The differences are taken in both directions. The lists are sorted because a QSet has no
        // fixed order and the failure message should read the same on each run.
        QStringList extra = (found - expected).values();
        QStringList missing = (expected - found).values();
        extra.sort();
        missing.sort();
        // Fails in two cases: two keys have come to share a text that is not listed, or a listed
        // pair no longer shares one. A change to a translation may therefore call for a change to
        // sharedPairs().
        QVERIFY2(extra.isEmpty() && missing.isEmpty(),
                 qPrintable(QStringLiteral("shared but not listed: ") + extra.join(QLatin1String(", ")) +
                            QStringLiteral("; listed but not shared: ") + missing.join(QLatin1String(", "))));
    }

    // Both Chinese catalogs word the two questions differently, whereas the other languages
    // checked above share one text for them or, as in Japanese, treat the name differently.
    void deletionQuestions() {
        for (const QString l : {"zh", "zh_TW"})
            QVERIFY2(raw(l, "confirmDeleteThisJob") != raw(l, "sureToDelete"), qPrintable(l));
        const AppLocalizations& ja = catalog("ja");
        // The Japanese job question does not show the name it is given, so "A" and "B" yield the
        // same text. The question below does show it.
        QCOMPARE(ja.confirmDeleteThisJob(QStringLiteral("A")), ja.confirmDeleteThisJob(QStringLiteral("B")));
        QVERIFY(ja.sureToDelete(QStringLiteral("B")).contains(QLatin1Char('B')));
    }

    // A count of items takes the word its number takes ("1 Element", "2 Elemente"),
    // never "Element(e)"; Spanish and French say how many are selected in the
    // plural whatever the count.
    void countsOfItemsTakeTheirForm_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The locale is carried along only for the language check in the test function. Expected
        // texts come as UTF-8 because they hold letters such as "ö" and "é".
        const auto row = [](const char* name, const QString& locale, const QString& text, const char* expected) {
            QTest::newRow(name) << locale << text << QString::fromUtf8(expected);
        };
        // The texts are made here, while the rows are built, through the typed methods with a real
        // count. The test function then has only strings to compare.
        const AppLocalizations& en = catalog("en");
        const AppLocalizations& de = catalog("de");
        const AppLocalizations& es = catalog("es");
        const AppLocalizations& fr = catalog("fr");
        row("en one selected", "en", en.itemsSelected(1), "1 item selected.");
        row("en two selected", "en", en.itemsSelected(2), "2 items selected.");
        row("de one selected", "de", de.itemsSelected(1), "1 Element ausgewählt.");
        row("de three selected", "de", de.itemsSelected(3), "3 Elemente ausgewählt.");
        // The word stays plural after 1 on purpose; compare the Spanish paste row below, where 1
        // takes the singular.
        row("es one selected", "es", es.itemsSelected(1), "1 elementos seleccionados.");
        row("fr one selected", "fr", fr.itemsSelected(1), "1 éléments sélectionnés.");
        row("en delete one", "en", en.confirmDeleteItems(1), "Are you sure you want to delete 1 item?");
        row("de delete one", "de", de.confirmDeleteItems(1), "Möchten Sie 1 Element wirklich löschen?");
        row("de delete two", "de", de.confirmDeleteItems(2), "Möchten Sie 2 Elemente wirklich löschen?");
        row("en move one", "en", en.confirmDragAndDropMoveText(1, QStringLiteral("b")),
            "Are you sure you want to move 1 item to b?");
        row("de copy two", "de", de.confirmDragAndDropCopyText(2, QStringLiteral("b")),
            "Möchten Sie 2 Elemente wirklich nach b kopieren?");
        // The count is the first argument and the place the second, matching {p1} and {p2} in the
        // message.
        row("de clash one", "de", de.nameClashTitle(1, QStringLiteral("x:/a")), "1 Element gibt es in x:/a bereits");
        row("en clash two", "en", en.nameClashTitle(2, QStringLiteral("x:/a")), "2 items already exist in x:/a");
        // The verb and the participle change with the count as well as the noun, so each form is a
        // whole sentence of its own.
        row("fr not deleted one", "fr", fr.deleteFailedItems(1), "1 élément n'a pas pu être supprimé :");
        row("fr not deleted two", "fr", fr.deleteFailedItems(2), "2 éléments n'ont pas pu être supprimés :");
        row("es paste one", "es", es.pasteMultipleItems(1), "Pegar 1 elemento");
        row("de cut two", "de", de.cutMultipleItems(2), "2 Elemente ausschneiden");
    }
    void countsOfItemsTakeTheirForm() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        REQUIRE_LANGUAGE(locale);
        QCOMPARE(text, expected);
    }
    void noCountIsWrittenWithAnOptionalEnding() {
        // Only texts without a count may name one or more things at once.
        const QSet<QString> withoutCount = {"deletingItem", "remoteDeleteAliasWarning"};
        // Matches an ending in brackets directly after a word character: "item(s)" and
        // "Element(e)" are found, while "item (s)" with a space is not.
        static const QRegularExpression optional(QStringLiteral("\\w\\((s|e|n|es|en)\\)"));
        for (const QString l : {"en", "de", "es", "fr"})
            for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
                // The loop index is the enum value, which relies on the keys running from 0 to
                // kKeyCount - 1 without gaps.
                const auto k = static_cast<Key>(i);
                const QString name = QString::fromLatin1(AppLocalizations::keyName(k));
                if (withoutCount.contains(name))
                    continue;
                const AppLocalizations& c = catalog(l);
                // The counts 0, 1 and 2 are meant to reach the "zero", "one" and "other" forms of
                // a plural message, so an ending hidden in one form is found too.
                for (const qint64 n : {0, 1, 2}) {
                    // "x" and "y" fill the places besides the count. A plain message has no forms,
                    // so its text is the same for all three counts.
                    const QString text = AppLocalizations::isPlural(k) ? c.pluralOf(k, n, {"x", "y"}) : c.textOf(k);
                    QVERIFY2(!text.contains(optional), qPrintable(l + ": " + name + ": " + text));
                }
            }
    }

    // The lists are exact in both directions: a text that newly equals the English one must be
    // added, and a key that has since been translated must be taken out. Words that are spelled
    // alike in both languages, such as "destination" in French, belong here too.
    void wordsLeftInEnglish_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("de") << "de" << QStringList{"bisync", "bytes",  "colorOrange",      "details", "download",
                                                   "feedback", "filter", "jobs", "layout", "name", "ok",
                                                   "remote", "schedulingMinute", "status", "version",
                                                   "versionNumber"};
        QTest::newRow("es") << "es" << QStringList{"bisync", "bytes",  "error", "errorWithReason",
                                                   "fileTypeAudio", "general", "manual", "ok", "statusError"};
        QTest::newRow("fr") << "fr"
                            << QStringList{"bisync", "colorCyan", "colorOrange", "destination", "fileTypeApplication",
                                           "fileTypeArchive", "fileTypeAudio", "fileTypeImage", "interface",
                                           "message", "minutes", "ok", "options", "performance",
                                           "schedulingMinute", "source", "type", "version", "versionNumber"};
        QTest::newRow("ja") << "ja" << QStringList{"ok"};
        // An empty list is a claim of its own: no Korean text may equal its English one. The same
        // holds for zh_TW below.
        QTest::newRow("ko") << "ko" << QStringList{};
        QTest::newRow("zh_TW") << "zh_TW" << QStringList{};
    }
    void wordsLeftInEnglish() {
        QFETCH(QString, locale);
        QFETCH(QStringList, keys);
        REQUIRE_LANGUAGE(locale);
        const AppLocalizations& en = catalog("en");
        const AppLocalizations& c = catalog(locale);
        QStringList same;
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const Key k = static_cast<Key>(i);
            // Compares the stored texts, placeholders included; a plural message is judged by its
            // "other" form.
            if (c.textOf(k) == en.textOf(k)) same << QLatin1String(AppLocalizations::keyName(k));
        }
        // Both lists are sorted, so the order in the rows above is free and the comparison names
        // the first key that differs.
        same.sort();
        keys.sort();
        QCOMPARE(same, keys);
    }

    void formOfEveryText_data() {
        QTest::addColumn<QString>("locale");
        for (const QString& l : kTranslations)
            QTest::newRow(qPrintable(l)) << l;
    }
    // Checks rules that hold for any wording, so a new or changed translation is tested without a
    // table entry: line breaks, addresses, outer spaces, the product name, the order in one
    // message and the digits.
    void formOfEveryText() {
        QFETCH(QString, locale);
        REQUIRE_LANGUAGE(locale);
        const AppLocalizations& en = catalog("en");
        const AppLocalizations& c = catalog(locale);
        static const QRegularExpression address(
            QStringLiteral("https?:|www\\.|[A-Za-z0-9._-]+@[A-Za-z0-9-]+\\."));
        for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
            const Key k = static_cast<Key>(i);
            const QString name = QLatin1String(AppLocalizations::keyName(k));
            const QString text = c.textOf(k);
            // Line breaks where English has them.
            QVERIFY2(text.count(QLatin1Char('\n')) == en.textOf(k).count(QLatin1Char('\n')),
                     qPrintable(locale + ": " + name));
            // No host names, web or e-mail addresses.
            QVERIFY2(!address.match(text).hasMatch(), qPrintable(locale + ": " + name));
            // Spaces or line breaks at either end are refused because they are hard to see in the
            // data. The two named messages may have them but need not.
            QVERIFY2(text == text.trimmed() || name == QLatin1String("newRemoteNameMsg") ||
                         name == QLatin1String("tryUsingPassword"),
                     qPrintable(locale + ": " + name));
        }
        // The product's name in the same five messages.
        for (const QString name :
             {"autoMountDescriptionTooltipMsg", "duplicateNamesAskToRename", "duplicateNamesFoundMessage",
              "noticeRcloneConfigCLI", "stopRcloneWithApp"})
            QVERIFY2(raw(locale, name).contains(QLatin1String("Nuvora")), qPrintable(locale + ": " + name));
        // The source comes first in the completed-sync message.
        const QString sync = c.completedSyncFromTo(QStringLiteral("DEST"), QStringLiteral("SRC"));
        // The destination is the first argument and the source the second, yet the sentence must
        // name the source first. A text therefore has {p2} before {p1}, as the zh text in
        // fixedTexts_data() does; swapping them would state the wrong direction.
        QVERIFY2(sync.indexOf(QLatin1String("SRC")) < sync.indexOf(QLatin1String("DEST")), qPrintable(sync));
        // Integers stay plain digits in every language.
        QVERIFY(c.confirmDeleteItems(12345).contains(QLatin1String("12345")));
        // Seven digits would show any grouping: a German "1.000.000" or a French number with
        // spaces would not contain this string.
        QVERIFY(c.nFiles(1000000).contains(QLatin1String("1000000")));
    }
};

// The tests need no window, so this main creates a QCoreApplication and runs without a display.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
