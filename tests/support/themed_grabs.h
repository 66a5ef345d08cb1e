#pragma once
// Pictures of views for looking at by eye: a root window in a chosen theme and
// language, the two rows every grab test takes (light English, dark German)
// and the folder the pictures go to (build/tests/grabs).

#include "controller/provider/settings_controller.h"
#include "support/fake_secret_store.h"
#include "support/temp_prefs.h"
#include "support/ui/ui_test_util.h"
#include "view/root/nuvora.h"

#include <QDir>
#include <QTest>

struct ThemedRoot {
    ThemedRoot(Preferences& prefs, bool dark, UILanguage language)
        : settings(prefs, secrets), root(themedFirst(settings, dark, language), &prefs) {}
    // The theme and language are the settings' before the window is made, as at the program's start.
    static SettingsController* themedFirst(SettingsController& s, bool dark, UILanguage language) {
        s.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        s.updateUILanguage(language);
        return &s;
    }
    ~ThemedRoot() { settings.updateUILanguage(UILanguage::english); }

    FakeSecretStore secrets;
    SettingsController settings;
    Nuvora root;
};

inline void addGrabRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("language");
    QTest::newRow("light-en") << false << int(UILanguage::english);
    QTest::newRow("dark-de") << true << int(UILanguage::german);
}

// Four rows for a view checked in the program's window: each theme in English and in German.
inline void addThemeLanguageGrabRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("language");
    QTest::newRow("light-en") << false << int(UILanguage::english);
    QTest::newRow("dark-en") << true << int(UILanguage::english);
    QTest::newRow("light-de") << false << int(UILanguage::german);
    QTest::newRow("dark-de") << true << int(UILanguage::german);
}

// The program's window with preferences of its own, in a theme and language,
// shown at 1280x800; dialogs left open are closed and the theme set back to
// light when it goes.
struct ShownThemedRoot {
    ShownThemedRoot(bool dark, UILanguage language) : themed(prefs.prefs(), dark, language) {
        themed.root.resize(1280, 800);
        themed.root.show();
    }
    ~ShownThemedRoot() {
        uitest::closeAllDialogs();
        themed.settings.updateThemeMode(ThemeMode::light);
    }
    TempPrefs prefs;
    ThemedRoot themed;
};

// Where the picture `name` + "-" + the data tag + ".png" goes.
inline QString grabPath(const QString& name) {
    const QString dir = QDir::currentPath() + QStringLiteral("/grabs");
    QDir().mkpath(dir);
    return dir + u'/' + name + u'-' + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png");
}
