#pragma once
// The language of the user interface. It comes from the setting "vemto.uiLanguage"
// only (English by default), never from the operating system, and a change of the
// setting takes effect at once: the catalog in force is replaced, the toolkit's own
// translations of its standard dialogs follow, and languageChanged() is emitted
// (QEvent::LanguageChange reaches every widget as well), so views build their
// texts again.

#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class Preferences;
class QTranslator;

class AppLanguage : public QObject {
    Q_OBJECT
public:
    static AppLanguage& instance();

    // The preference that holds the language: an index of the language list below.
    static QString settingKey();
    // Application locale of each language index, in the order english, korean,
    // french, german, chineseSimplified, chineseTraditional, japanese, spanish:
    // en_US, ko_KR, fr_FR, de_DE, zh_CN, zh_TW, ja_JP, es_ES. Any other index gives en_US.
    static QLocale localeForLanguageIndex(int index);
    // The name of the supported locale that a locale resolves to ("zh_TW" for zh_TW,
    // otherwise its language, "en" for a language outside the catalog).
    static QString resolveLocaleName(const QLocale& locale);

    // Applies the stored language now and again whenever it changes in prefs.
    void followSetting(Preferences& prefs);
    // Makes locale the application's locale and its catalog the one in force.
    void setApplicationLocale(const QLocale& locale);
    QLocale applicationLocale() const { return m_locale; }
    // Whether the toolkit's own translations for the current language are loaded.
    bool toolkitTranslationsLoaded() const { return m_qtTranslator != nullptr; }

signals:
    // The catalog in force changed; the argument is its locale name ("de", "zh_TW").
    void languageChanged(const QString& localeName);

private:
    explicit AppLanguage(QObject* parent = nullptr);
    void applySetting();
    bool loadToolkitTranslations(const QLocale& locale);

    QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    bool m_applied = false;
    QTranslator* m_qtTranslator = nullptr;
    QPointer<Preferences> m_prefs;
    QMetaObject::Connection m_prefsConnection;
};
