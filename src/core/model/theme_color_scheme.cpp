/*
 * Maps a picked theme colour to its light and dark colours by searching one constant table from
 * top to bottom.
 */
#include "model/theme_color_scheme.h"

const QList<ThemeColorEntry>& themeColorSchemes() {
    // Built on the first call and then kept, so the references that both functions return stay
    // valid while the program runs.
    static const QList<ThemeColorEntry> table{
        {0xFFFF9800u, {0xFFFF9012u, 0xFFF5BE43u, 0xFFBDBDBDu, 0xFFF57C00u, 0xFFFFA726u, 0xFFBDBDBDu}}, // orange
        {0xFF2196F3u, {0xFF42A5F5u, 0xFF90CAF9u, 0xFFBDBDBDu, 0xFF1976D2u, 0xFF42A5F5u, 0xFFBDBDBDu}}, // blue
        {0xFFF44336u, {0xFFEF5350u, 0xFFEF9A9Au, 0xFFBDBDBDu, 0xFFD32F2Fu, 0xFFEF5350u, 0xFFBDBDBDu}}, // red
        {0xFF9C27B0u, {0xFFAB47BCu, 0xFFCE93D8u, 0xFFBDBDBDu, 0xFF7B1FA2u, 0xFFAB47BCu, 0xFFBDBDBDu}}, // purple
        {0xFF00BCD4u, {0xFF26C6DAu, 0xFF80DEEAu, 0xFFBDBDBDu, 0xFF0097A7u, 0xFF26C6DAu, 0xFFBDBDBDu}}, // cyan
        {0xFF4CAF50u, {0xFF4CAF50u, 0xFFA5D6A7u, 0xFFBDBDBDu, 0xFF388E3Cu, 0xFF66BB6Au, 0xFFBDBDBDu}}, // green
        {0xFFFFEB3Bu, {0xFFFBC02Du, 0xFFFFEB3Bu, 0xFFBDBDBDu, 0xFFF57F17u, 0xFFFBC02Du, 0xFFBDBDBDu}}, // yellow
    };
    return table;
}

const ThemeColorScheme& themeColorSchemeFor(quint32 themeColor) {
    const QList<ThemeColorEntry>& table = themeColorSchemes();
    // The whole 32-bit value must match, alpha included: 0x00F44336 does not find red and gets
    // blue.
    for (const ThemeColorEntry& e : table)
        if (e.themeColor == themeColor)
            return e.scheme;
    // Index 1 ties this fallback to the order of the table.
    return table.at(1).scheme; // blue
}
