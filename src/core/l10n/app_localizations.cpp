/*
 * Loads the message catalogs from JSON resources and fills their parameters. lookup reduces a
 * locale to a catalog name and creates that catalog once, over texts that dataFor reads once
 * through readData. The text accessors then pick an entry by key, choose a plural form where
 * needed and pass it to substitute. Both caches keep their objects for the process, so the current
 * catalog can be a plain pointer, which AppLanguage replaces through setCurrent.
 */
#include "l10n/app_localizations.h"

#include "util/log.h"

#include <map>
#include <memory>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

// The texts of one catalog, with entries indexed by the numeric value of Key.
struct AppLocalizations::Data {
    struct Entry {
        QString text; // the text, or the other form of a plural message
        QString zero;
        QString one;
        bool own = false; // false: taken from another catalog
    };
    std::vector<Entry> entries;
};

namespace {

// Bare language codes, compared with the language part of a locale. zh_TW is missing here because
// it is told apart by territory, in lookup.
const QStringList kSupportedLanguages = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                         QStringLiteral("fr"), QStringLiteral("ja"), QStringLiteral("ko"),
                                         QStringLiteral("zh")};

using Data = AppLocalizations::Data;
using Key = AppLocalizations::Key;

// Declared ahead because dataFor and readData call each other: a catalog with a fallback loads
// that one first.
std::unique_ptr<Data> readData(const QString& localeName);

// Texts of one language, read once from the resources and kept for the process.
const Data& dataFor(const QString& localeName) {
    static std::map<QString, std::unique_ptr<Data>> cache;
    auto it = cache.find(localeName);
    // readData may add the fallback catalog to this same map before the new entry goes in. That is
    // harmless, since it is assigned afresh from emplace and the unique_ptr keeps each Data at a
    // fixed address.
    if (it == cache.end()) it = cache.emplace(localeName, readData(localeName)).first;
    return *it->second;
}

std::unique_ptr<Data> readData(const QString& localeName) {
    auto data = std::make_unique<Data>();
    // Sized before the file is opened, so every key has an entry, possibly empty, even when the
    // resource cannot be read.
    data->entries.resize(AppLocalizations::kKeyCount);

    QFile file(QStringLiteral(":/l10n/%1.json").arg(localeName));
    QJsonObject root;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError err{};
        root = QJsonDocument::fromJson(file.readAll(), &err).object();
        if (err.error != QJsonParseError::NoError)
            appLogError(QStringLiteral("Message catalog %1 - Error: %2").arg(localeName, err.errorString()));
    } else {
        appLogError(QStringLiteral("Message catalog %1 - Error: not found in the resources").arg(localeName));
    }

    // Keys that this language takes from another catalog.
    const QJsonObject fallback = root.value(QStringLiteral("@@fallback")).toObject();
    // A catalog naming itself is ignored, as loading it again from here would not end. For the
    // same reason two catalogs must not name each other: neither is cached until its readData
    // returns.
    const QString fallbackLocale = fallback.value(QStringLiteral("locale")).toString();
    const Data* base = nullptr;
    if (!fallbackLocale.isEmpty() && fallbackLocale != localeName)
        base = &dataFor(fallbackLocale);
    else if (localeName != QLatin1String("en"))
        base = &dataFor(QStringLiteral("en")); // only for a damaged resource: the build checks every key

    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
        const Key key = static_cast<Key>(i);
        const QJsonValue v = root.value(QLatin1String(AppLocalizations::keyName(key)));
        Data::Entry& e = data->entries[i];
        if (v.isString()) {
            e.text = v.toString();
            e.own = true;
        } else if (v.isObject()) {
            const QJsonObject forms = v.toObject();
            e.zero = forms.value(QStringLiteral("zero")).toString();
            e.one = forms.value(QStringLiteral("one")).toString();
            e.text = forms.value(QStringLiteral("other")).toString();
            e.own = true;
        } else if (base) {
            e = base->entries[i];
            // The copied entry brings the base catalog's flag along, so it has to be reset.
            e.own = false;
        }
    }
    return data;
}

// Replaces {pN} by args[N-1] in one pass: inserted values are never scanned again.
QString substitute(const QString& text, const QStringList& args) {
    if (args.isEmpty() || !text.contains(QLatin1Char('{'))) return text;
    QString out;
    out.reserve(text.size() + 16 * args.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{') && i + 2 < n && text.at(i + 1) == QLatin1Char('p') &&
            text.at(i + 2).isDigit()) {
            qsizetype j = i + 2;
            int number = 0;
            // The bound keeps number from overflowing: it stops growing at four digits, at most
            // 9999. In "{p12345}" the scan halts at the 5, finds no closing brace and leaves the
            // text as it is.
            while (j < n && text.at(j).isDigit() && number < 1000)
                number = number * 10 + text.at(j++).digitValue();
            // A number without an argument stays visible: with two arguments, "{p0}" and "{p3}"
            // are copied literally. With "3" and "{p1}" as arguments, "{p1} of {p2}" becomes "3 of
            // {p1}".
            if (j < n && text.at(j) == QLatin1Char('}') && number >= 1 && number <= args.size()) {
                out += args.at(number - 1);
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

const AppLocalizations* g_current = nullptr;

} // namespace

AppLocalizations::AppLocalizations(QString localeName, const Data* data)
    : m_localeName(std::move(localeName)), m_data(data) {}

const AppLocalizations& AppLocalizations::current() {
    if (!g_current) g_current = &lookup(QLocale(QLocale::English, QLocale::UnitedStates));
    return *g_current;
}

const AppLocalizations* AppLocalizations::of(const QObject*) {
    return &current();
}

void AppLocalizations::setCurrent(const AppLocalizations& catalog) {
    // Stores the address, so the catalog must outlive its use; those from lookup do.
    g_current = &catalog;
}

bool AppLocalizations::isSupported(const QLocale& locale) {
    return kSupportedLanguages.contains(QLocale::languageToCode(locale.language()));
}

QStringList AppLocalizations::supportedLocaleNames() {
    return kSupportedLanguages + QStringList{QStringLiteral("zh_TW")};
}

const AppLocalizations& AppLocalizations::lookup(const QLocale& locale) {
    const QString language = QLocale::languageToCode(locale.language());
    const QString country = QLocale::territoryToCode(locale.territory());
    QString name;
    // Tested before the plain language, which would also match: zh_TW gives "zh_TW", while zh_HK
    // gives "zh" and de_AT gives "de".
    if (language == QLatin1String("zh") && country == QLatin1String("TW"))
        name = QStringLiteral("zh_TW");
    else if (kSupportedLanguages.contains(language))
        name = language;
    else
        throw UnsupportedLocaleError(
            QStringLiteral(
                "AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely "
                "an issue with the generation of the message catalog: it was asked for a language "
                "that it does not hold.")
                .arg(locale.name())
                .toStdString());

    static std::map<QString, std::unique_ptr<AppLocalizations>> catalogs;
    auto it = catalogs.find(name);
    if (it == catalogs.end()) {
        const Data* data = &dataFor(name);
        // Plain new because the constructor is private and out of reach for make_unique. One
        // object per name also lets AppLanguage compare catalogs by address.
        it =
            catalogs.emplace(name, std::unique_ptr<AppLocalizations>(new AppLocalizations(name, data))).first;
    }
    return *it->second;
}

QString AppLocalizations::textOf(Key key, const QStringList& args) const {
    return substitute(m_data->entries[static_cast<int>(key)].text, args);
}

QString AppLocalizations::pluralOf(Key key, qint64 count, const QStringList& rest) const {
    const Data::Entry& e = m_data->entries[static_cast<int>(key)];
    const QStringList args = QStringList{QString::number(count)} + rest;
    // An empty zero or one form means the language has none, and the other form serves instead:
    // count 0 then shows that text with "0" for {p1}.
    if (count == 0 && !e.zero.isEmpty()) return substitute(e.zero, args);
    if (count == 1 && !e.one.isEmpty()) return substitute(e.one, args);
    return substitute(e.text, args);
}

QString AppLocalizations::byName(const QString& name, const QStringList& args) const {
    Key key{};
    if (!keyFromName(name, &key)) return {};
    if (isPlural(key)) {
        bool ok = false;
        // The first argument is the count: "3" and "a" become count 3 with "a" as {p2}. If it is
        // missing or not an integer, the message's other form is used with the arguments
        // unchanged.
        const qint64 count = args.value(0).toLongLong(&ok);
        return ok ? pluralOf(key, count, args.mid(1)) : textOf(key, args);
    }
    return textOf(key, args);
}

bool AppLocalizations::hasOwnText(Key key) const {
    return m_data->entries[static_cast<int>(key)].own;
}

bool AppLocalizations::keyFromName(const QString& name, Key* key) {
    // Built on the first call from keyName, which relies on the keys running from 0 to kKeyCount -
    // 1 without gaps.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < kKeyCount; ++i)
            h.insert(QLatin1String(keyName(static_cast<Key>(i))), i);
        return h;
    }();
    const auto it = index.constFind(name);
    if (it == index.constEnd()) return false;
    *key = static_cast<Key>(it.value());
    return true;
}
