#pragma once
// The icons of the jobs area, the job manager and the job history (our own
// line drawings in one style), drawn in any colour.

#include <QColor>
#include <QIcon>
#include <QString>

namespace jobIcons {
// ":/jobs/<name>.svg" ("delete", "calendar", "history", "add_circle",
// "remove_circle", "cancel", "close").
QString path(const QString& name);
QIcon icon(const QString& name);
// The icon drawn in `color` at `size` pixels (drawn once, then kept).
QIcon tinted(const QString& name, const QColor& color, int size);

// The image of a job type label ("Copy", "Move", "Download", "Delete", "Sync",
// "Upload", "Rename"); any other label gets the copy image.
QString getImagePathForJobType(const QString& label);
// That image drawn in `color` at 16 pixels.
QIcon typeIcon(const QString& label, const QColor& color);
} // namespace jobIcons
