/*
 * Draws the named line icons in a wanted colour from SVG shapes in the program's resources, and
 * keeps each result for the next call.
 */
#include "view/components/ui_icons.h"

#include "view/components/component_util.h"

#include <QFile>
#include <QHash>
#include <QPair>

// Outside any namespace, as Q_INIT_RESOURCE demands.
static void initUiIconResources() { Q_INIT_RESOURCE(ui_icons); }

QString uiIconResource(const QString& name) {
    static const bool loaded = (initUiIconResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/ui_icons/") + name + QStringLiteral(".svg");
}

QIcon uiIcon(const QString& name, const QColor& color) {
    static QHash<QPair<QString, QRgb>, QIcon> cache;
    const auto key = qMakePair(name, color.rgba());
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QString path = uiIconResource(name);
    QIcon out;
    if (QFile::exists(path)) {
        const QIcon shape(path);
        for (int size : {16, 20, 24, 32, 48})
            for (qreal dpr : {1.0, 2.0})
                out.addPixmap(components::tintedIcon(shape, color, size, dpr));
    }
    // An unknown name is kept too, as a null icon, so its file is looked for once per colour.
    cache.insert(key, out);
    return out;
}
