#pragma once
// The message catalog: every user-visible text of the program, by key, in one of
// eight languages (de, en, es, fr, ja, ko, zh, zh_TW).
//
// Views take the catalog in force and call one accessor per message:
//
//     const AppLocalizations& t = AppLocalizations::current();
//     button->setText(t.copyTo());
//     label->setText(t.confirmDeleteItems(count));
//
// and build their texts again when AppLanguage::languageChanged() fires (or on
// QEvent::LanguageChange, which is sent at the same time). Keys that are C++
// keywords carry a trailing underscore: delete_(), export_(), import_(), interface_().
//
// The texts live in l10n/data/<locale>.json (compiled into the resources); the
// accessors below are generated from them by the build, which fails on a missing
// key, an unknown key or a placeholder that does not match the English text.
//
// Parameters are inserted in one pass ({p1}, {p2} in the texts): integers as plain
// decimal digits, texts unchanged, other values in their text form; a value that
// itself holds "{p1}" is never expanded again. Plural messages take the zero form
// for 0, the one form for 1 and the other form for every other count; the count is
// their first parameter ({p1}), and further parameters follow it.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

class QObject;

// Raised for a locale outside the eight languages of the catalog.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class AppLocalizations {
public:
#include "l10n/app_localizations_keys.inc"

    // "de", "en", "es", "fr", "ja", "ko", "zh" or "zh_TW".
    QString localeName() const {
        return m_localeName;
    }

    // The catalog in force (English until another language is chosen). Catalogs
    // live for the whole process, so a reference stays valid after a change.
    static const AppLocalizations& current();
    // The catalog for a view; every view shares the one in force.
    static const AppLocalizations* of(const QObject* view = nullptr);

    // The catalog for a locale: zh with country TW gives Traditional Chinese,
    // every other locale is taken by its language alone. Throws
    // UnsupportedLocaleError for a language outside the catalog.
    static const AppLocalizations& lookup(const QLocale& locale);
    // True when the locale's language is one of de, en, es, fr, ja, ko, zh
    // (the country is not looked at).
    static bool isSupported(const QLocale& locale);
    // The supported locales in order: de, en, es, fr, ja, ko, zh, zh_TW.
    static QStringList supportedLocaleNames();

    // Generic access by key. textOf fills the parameters of a message (for a plural
    // message, its other form); pluralOf picks the form for a count, and fills {p1}
    // with the count and {p2}, ... with `rest`.
    QString textOf(Key key, const QStringList& args = {}) const;
    QString pluralOf(Key key, qint64 count, const QStringList& rest = {}) const;
    // The text of a message given by its key name ("copyTo"), with its arguments in
    // their text form; empty for an unknown key.
    QString byName(const QString& keyName, const QStringList& args = {}) const;
    // False where this catalog shows another catalog's text for the key
    // (Traditional Chinese takes some messages from Simplified Chinese).
    bool hasOwnText(Key key) const;

    static const char* keyName(Key key);
    static bool keyFromName(const QString& name, Key* key);
    static int paramCount(Key key);
    static bool isPlural(Key key);

    struct Data;
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

private:
    AppLocalizations(QString localeName, const Data* data);
    friend class AppLanguage;
    static void setCurrent(const AppLocalizations& catalog);

    QString m_localeName;
    const Data* m_data;
};
