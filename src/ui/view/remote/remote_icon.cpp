/*
 * Renders embedded SVG icons into square transparent images and keeps them in one process-wide
 * hash, so a repeated request skips the SVG parsing. The item and local-disk variants only choose
 * a path and end in the path-based function. The hash is unlocked and keeps its entries, so calls
 * must stay on one thread.
 */
#include "view/remote/remote_icon.h"

#include "l10n/app_localizations.h"
#include "model/remote_item.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

// Stays outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initRemoteIconResources() {
    // The resources live in a static library: make sure they are linked in.
    static const bool done = [] {
        Q_INIT_RESOURCE(remote_icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

QHash<QString, QImage>& cache() {
    static QHash<QString, QImage> images;
    return images;
}

} // namespace

QImage remoteIconImageForPath(const QString& iconPath, qreal size, qreal devicePixelRatio) {
    if (iconPath.isEmpty() || size <= 0)
        return {};
    initRemoteIconResources();
    // The ratio is part of the key: 24 at 2.0 and 48 at 1.0 are both 48 pixels wide but differ in
    // logical size.
    const QString key = iconPath + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') +
                        QString::number(devicePixelRatio);
    auto& images = cache();
    if (const auto it = images.constFind(key); it != images.constEnd())
        return it.value();

    QSvgRenderer renderer(QStringLiteral(":/") + iconPath);
    // A failure is not cached, so an unknown path is tried again on each call.
    if (!renderer.isValid())
        return {};
    const int side = int(std::ceil(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSizeF natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = QSizeF(side, side);
    QSizeF fitted = natural.scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    // Centres the icon: a 64x32 SVG on a side of 32 becomes 32x16, drawn from y = 8.
    const QRectF box((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height());
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, box);
    }
    // Set only after painting, since `box` is in device pixels and the painter would otherwise
    // scale it again.
    image.setDevicePixelRatio(devicePixelRatio);
    images.insert(key, image);
    return image;
}

QImage remoteIconImage(const RemoteItem& item, qreal size, qreal devicePixelRatio) {
    return remoteIconImageForPath(item.iconPath.isEmpty() ? item.getIconPath() : item.iconPath, size,
                                  devicePixelRatio);
}

QImage localIconImage(qreal size, qreal devicePixelRatio) {
    return remoteIconImageForPath(RemoteItem::localIconPath(), size, devicePixelRatio);
}

QString remoteUnreadNote(const RemoteItem& item) {
    return item.detailsError.isEmpty() ? QString() : AppLocalizations::current().remoteSettingsUnreadable();
}

QString remoteUnreadReason(const RemoteItem& item) {
    if (item.detailsError.isEmpty())
        return QString();
    return AppLocalizations::current().remoteSettingsUnreadableReason(item.currentRemoteName, item.detailsError);
}
