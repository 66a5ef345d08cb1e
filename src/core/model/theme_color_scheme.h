#pragma once
// The seven theme colours the user can choose, and the colours each one gives
// the light and the dark theme. Colours are 32-bit ARGB values (alpha first).

#include <QList>
#include <QtGlobal>

struct ThemeColorScheme {
    quint32 lightPrimary = 0;
    quint32 lightSecondary = 0;
    quint32 lightOnSecondaryFixed = 0;
    quint32 darkPrimary = 0;
    quint32 darkSecondary = 0;
    quint32 darkOnSecondaryFixed = 0;

    bool operator==(const ThemeColorScheme&) const = default;
};

struct ThemeColorEntry {
    quint32 themeColor;   // the key: the colour the user picks
    ThemeColorScheme scheme;
};

// The seven entries in this order: orange, blue, red, purple, cyan, green, yellow.
const QList<ThemeColorEntry>& themeColorSchemes();

// The scheme of a theme colour; the blue scheme for any colour that is not one of the seven.
const ThemeColorScheme& themeColorSchemeFor(quint32 themeColor);
