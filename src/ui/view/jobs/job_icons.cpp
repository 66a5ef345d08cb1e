/*
 * Turns an icon name into a resource path, a plain QIcon or a recoloured one. The lookups go
 * through path(), which registers the compiled-in drawings first; a job type label is mapped to
 * its image name before it takes the same way.
 */
#include "view/jobs/job_icons.h"

#include "view/components/component_util.h"

#include <QHash>

// Q_INIT_RESOURCE must be expanded outside any namespace, hence this wrapper at global scope for
// the functions of jobIcons.
static void initJobIconResources() { Q_INIT_RESOURCE(job_icons); }

namespace jobIcons {

namespace {
void ensureResources() {
    static const bool done = [] {
        initJobIconResources();
        return true;
    }();
    Q_UNUSED(done);
}
} // namespace

QString path(const QString& name) {
    ensureResources();
    return QStringLiteral(":/jobs/") + name + QStringLiteral(".svg");
}

QIcon icon(const QString& name) { return QIcon(path(name)); }

QIcon tinted(const QString& name, const QColor& color, int size) {
    // Tables ask for their icons on every paint: each drawing is made once.
    static QHash<QString, QIcon> drawn;
    // The key holds all that changes the drawing: "close" in opaque black at 20 pixels gives
    // close/ff000000/20.
    const QString key = name + QLatin1Char('/') + QString::number(color.rgba(), 16) + QLatin1Char('/') +
                        QString::number(size);
    const auto known = drawn.constFind(key);
    if (known != drawn.cend())
        return *known;
    QIcon out;
    // Two pixmaps, so that screens of single and of double density both get a sharp one.
    for (const qreal dpr : {1.0, 2.0})
        out.addPixmap(components::tintedIcon(icon(name), color, size, dpr));
    drawn.insert(key, out);
    return out;
}

namespace {
QString jobTypeImage(const QString& label) {
    static const QHash<QString, QString> images{
        {QStringLiteral("Copy"), QStringLiteral("job_copy")},         {QStringLiteral("Move"), QStringLiteral("job_move")},
        {QStringLiteral("Download"), QStringLiteral("job_download")}, {QStringLiteral("Delete"), QStringLiteral("job_delete")},
        {QStringLiteral("Sync"), QStringLiteral("job_sync")},         {QStringLiteral("Upload"), QStringLiteral("job_upload")},
        {QStringLiteral("Rename"), QStringLiteral("job_rename")},
    };
    return images.value(label, QStringLiteral("job_copy"));
}
} // namespace

QString getImagePathForJobType(const QString& label) { return path(jobTypeImage(label)); }

QIcon typeIcon(const QString& label, const QColor& color) { return tinted(jobTypeImage(label), color, 16); }

} // namespace jobIcons
