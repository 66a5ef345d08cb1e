/*
 * Turns a stored language index into a locale and puts it into force for the process. A change in
 * the followed Preferences leads to applySetting, which maps the index to a locale for
 * setApplicationLocale; that replaces the default QLocale, the message catalog and Qt's own
 * translations, in this order, and then notifies listeners. m_locale and m_applied decide whether
 * a request changes anything.
 */
#include "l10n/app_language.h"

#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>

AppLanguage& AppLanguage::instance() {
    static AppLanguage* language = new AppLanguage; // lives as long as the process
    return *language;
}

AppLanguage::AppLanguage(QObject* parent) : QObject(parent) {}

QString AppLanguage::settingKey() {
    return QStringLiteral("vemto.uiLanguage");
}

// The index is what the preferences store, so existing numbers have to keep their meaning. 0 has
// no case of its own and reaches English through default.
QLocale AppLanguage::localeForLanguageIndex(int index) {
    switch (index) {
    case 1:
        return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case 2:
        return QLocale(QLocale::French, QLocale::France);
    case 3:
        return QLocale(QLocale::German, QLocale::Germany);
    case 4:
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    case 5:
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    case 6:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    case 7:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    default:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

QString AppLanguage::resolveLocaleName(const QLocale& locale) {
    if (!AppLocalizations::isSupported(locale)) return QStringLiteral("en");
    return AppLocalizations::lookup(locale).localeName();
}

void AppLanguage::followSetting(Preferences& prefs) {
    // Dropping the earlier connection keeps one Preferences object followed at a time; a repeated
    // call would otherwise leave two connections reacting to one change.
    if (m_prefsConnection) disconnect(m_prefsConnection);
    m_prefs = &prefs;
    m_prefsConnection = connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        // An empty key: every preference was cleared.
        if (key.isEmpty() || key == settingKey()) applySetting();
    });
    applySetting();
}

void AppLanguage::applySetting() {
    // Null before followSetting, and again once the Preferences object is destroyed, as QPointer
    // clears itself.
    if (!m_prefs) return;
    const QString key = settingKey();
    // A missing or unreadable index means English.
    const int index = m_prefs->hasInt(key) ? m_prefs->getInt(key) : 0;
    setApplicationLocale(localeForLanguageIndex(index));
}

void AppLanguage::setApplicationLocale(const QLocale& locale) {
    // m_locale starts as en_US, so the comparison alone would skip a first request for en_US;
    // m_applied lets that one through.
    if (m_applied && locale == m_locale)
        return; // already in force: no reload, no events
    m_applied = true;
    const AppLocalizations& before = AppLocalizations::current();
    const bool supported = AppLocalizations::isSupported(locale);
    if (!supported)
        appLogWarning(QStringLiteral("No texts for the locale %1; English is shown").arg(locale.name()));
    const AppLocalizations& catalog =
        AppLocalizations::lookup(supported ? locale : QLocale(QLocale::English, QLocale::UnitedStates));
    // Has to be taken before m_locale is overwritten. It makes a move from de_DE to de_AT count as
    // a change although both use the catalog "de".
    const bool localeChanged = locale != m_locale;
    m_locale = locale;
    // The requested locale is kept even without a catalog: it_IT gives Italian number formats
    // under English texts.
    QLocale::setDefault(locale);
    // The catalog first, so that whoever reacts to the events below reads the new texts.
    AppLocalizations::setCurrent(catalog);
    const bool eventSent = loadToolkitTranslations(locale);
    if (&catalog != &before || localeChanged) {
        // With no translator swapped, Qt has sent no event, so it is sent by hand; otherwise
        // listeners would get a needless extra one.
        if (!eventSent && QCoreApplication::instance()) {
            QEvent event(QEvent::LanguageChange);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
        }
        appLogInfo(QStringLiteral("Interface language: %1").arg(catalog.localeName()));
        emit languageChanged(catalog.localeName());
    }
}

// Swaps the toolkit's translations (qtbase) for those of locale. Returns whether a
// translator was installed or removed, which already sent QEvent::LanguageChange.
bool AppLanguage::loadToolkitTranslations(const QLocale& locale) {
    if (!QCoreApplication::instance()) return false;
    bool changed = false;
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
        changed = true;
    }
    if (QLocale::languageToCode(locale.language()) == QLatin1String("en"))
        return changed; // the toolkit's own texts are English
    const QStringList folders = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    auto* translator = new QTranslator(this);
    for (const QString& folder : folders) {
        if (QDir(folder).exists() &&
            translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            m_qtTranslator = translator;
            return true;
        }
    }
    // Otherwise the unused translator would remain a child of this object. changed can still be
    // true here, as the old translator is already gone.
    delete translator;
    appLogDebug(QStringLiteral("No toolkit translations for %1").arg(locale.name()));
    return changed;
}
