#pragma once
// Pictures of views for looking at by eye: a root window in a chosen theme and
// language, the two rows every grab test takes (light English, dark German)
// and the folder the pictures go to (build/tests/grabs).

#include "controller/provider/settings_controller.h"
#include "support/fake_secret_store.h"
#include "view/root/nuvora.h"

#include <QDir>
#include <QTest>

struct ThemedRoot {
    ThemedRoot(Preferences& prefs, bool dark, UILanguage language) : settings(prefs, secrets), root(&settings, &prefs) {
        settings.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        settings.updateUILanguage(language);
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

// Where the picture `name` + "-" + the data tag + ".png" goes.
inline QString grabPath(const QString& name) {
    const QString dir = QDir::currentPath() + QStringLiteral("/grabs");
    QDir().mkpath(dir);
    return dir + u'/' + name + u'-' + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png");
}
