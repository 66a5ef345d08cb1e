#pragma once
// The compare window's own images, drawn as vectors: the row marks (copy to
// the right or left, equal, not equal, error), the folder navigation and the
// major-change finder buttons. A switch's "off" image is the same drawing in grey.
// The colours stand out from the surfaces of the theme in force by 3:1.

#include <QIcon>
#include <QPixmap>

enum class CompareImage {
    arrowRightCopy,
    arrowLeftCopy,
    equal,
    equalNot,
    error,
    folderLower,
    folderUpper,
    findSmallest,
    findSmaller,
    findLarger,
    findLargest,
};

// The image at `size` logical pixels for a device pixel ratio; `on` false gives the grey form.
QPixmap compareImage(CompareImage kind, int size, qreal dpr, bool on = true);
// An icon holding the image, its grey form for the disabled state.
QIcon compareIcon(CompareImage kind, int size, bool on = true);
