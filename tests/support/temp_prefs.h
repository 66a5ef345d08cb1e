#pragma once
// Preferences in a temporary INI file, so a test never touches the user's.

#include "util/preferences.h"

#include <QTemporaryDir>
#include <memory>

class TempPrefs {
public:
    TempPrefs() : m_prefs(std::make_unique<Preferences>(m_dir.path() + QStringLiteral("/nuvora.ini"))) {}
    Preferences& prefs() { return *m_prefs; }
    QString path() const { return m_prefs->path(); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
};
