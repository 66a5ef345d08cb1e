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

// For a remote whose settings could not be read at the last load of the list:
// a short note for its label, and the whole reason (for a tip or a screen
// reader). Both empty for a remote that was read.
QString remoteUnreadNote(const RemoteItem& item);
QString remoteUnreadReason(const RemoteItem& item);
