#pragma once
// The keyboard's focus mark as a user sees it, measured on two pictures of the
// same place: one with the keyboard's focus there, one without. What differs
// is the mark; what the picture without the focus shows there is what the mark
// stands on.

#include "support/ui/view_checks.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <algorithm>

namespace uitest {

struct FocusMark {
    // The smallest share, over the four sides of the measured rectangle, of
    // the positions along a side where the mark reaches `ratio` against what it
    // stands on within `band` pixels of that side (1: a whole outline).
    double outlined = 0;
    // The mark's contrast with what it stands on, as its outline shows it:
    // the median, over the positions along the four sides, of the highest
    // contrast within the band there (an outline's edges are blended into what
    // they stand on; its line is not).
    double contrast = 1;
};

// `withMark` and `without` are pictures of the same widget (device pixels as
// the picture has them); `rect` is the marked thing's rectangle in the
// widget's coordinates.
inline FocusMark measureFocusMark(const QImage& withMark, const QImage& without, QRect rect, double ratio = 3.0,
                                  int band = 3) {
    FocusMark out;
    const qreal dpr = withMark.devicePixelRatio();
    const QRect r(QPoint(qRound(rect.left() * dpr), qRound(rect.top() * dpr)),
                  QSize(qRound(rect.width() * dpr), qRound(rect.height() * dpr)));
    const QRect inside = withMark.rect().intersected(without.rect());
    const auto contrastAt = [&](int x, int y) {
        if (!inside.contains(x, y))
            return 1.0;
        return contrastRatio(withMark.pixelColor(x, y), without.pixelColor(x, y));
    };
    // Along each side: the highest contrast within the band, at each position.
    QList<double> highest;
    const auto share = [&](bool horizontal, int at) {
        const int from = horizontal ? r.left() : r.top();
        const int to = horizontal ? r.right() : r.bottom();
        int marked = 0;
        for (int p = from; p <= to; ++p) {
            double best = 1;
            for (int d = -band; d <= band; ++d)
                best = std::max(best, horizontal ? contrastAt(p, at + d) : contrastAt(at + d, p));
            highest << best;
            marked += best >= ratio ? 1 : 0;
        }
        return to >= from ? double(marked) / (to - from + 1) : 0.0;
    };
    out.outlined = std::min({share(true, r.top()), share(true, r.bottom()), share(false, r.left()),
                             share(false, r.right())});
    if (!highest.isEmpty()) {
        std::sort(highest.begin(), highest.end());
        out.contrast = highest[highest.size() / 2];
    }
    return out;
}

} // namespace uitest
