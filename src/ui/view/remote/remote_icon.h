#pragma once
// Images of the remote icons (embedded SVG resources).

#include <QImage>
#include <QString>

class RemoteItem;

// The image of an icon path as `RemoteItem::getIconPath` gives it, `size`
// logical pixels wide, scaled to fit its square without cropping. A null image
// only for an empty or unknown path.
QImage remoteIconImageForPath(const QString& iconPath, qreal size, qreal devicePixelRatio = 1.0);
// `RemoteItem::getIconImage`: the item's icon at `size` logical pixels.
QImage remoteIconImage(const RemoteItem& item, qreal size, qreal devicePixelRatio = 1.0);
// The local-disk icon, for local drives.
QImage localIconImage(qreal size, qreal devicePixelRatio = 1.0);
