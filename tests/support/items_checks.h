#pragma once
// A file action of many items as the user follows it: the wait for its end,
// bounded by its moving (an action whose figures stay still for long will not
// end, and the test says where it stood), and the words of the record a cut
// action leaves, from figures the test itself knows.
#include "controller/provider/items_progress.h"
#include "l10n/app_localizations.h"
#include "model/global.h"

#include <functional>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>

namespace itemschecks {

// Where an action stands, in the words of a failed wait.
inline QString standing(const ItemsProgress::Action* a) {
    if (!a)
        return QStringLiteral("no such action is listed");
    return QStringLiteral("%1 of %2 done, %3 failed, %4 not sent%5")
        .arg(a->done)
        .arg(a->total)
        .arg(a->failed)
        .arg(a->total - a->sent)
        .arg(a->stopped ? QStringLiteral(", stopped") : QString());
}

// Waits until the action `action()` finds has ended. It goes on waiting while
// the action moves (an item sent or ended) up to `longestMs` in all; when
// nothing moves for `stillMs`, or at the end, false with `*seen` saying
// "<what>'s progress never ended: 11 of 40 done, 0 failed, 29 not sent ...".
inline bool waitForActionEnd(const std::function<const ItemsProgress::Action*()>& action, const QString& what,
                             QString* seen, int stillMs = 120000, int longestMs = 600000) {
    struct Figures {
        bool listed = false;
        int done = 0;
        int sent = 0;
        bool same(const Figures& o) const { return listed == o.listed && done == o.done && sent == o.sent; }
    };
    const auto figuresOf = [](const ItemsProgress::Action* a) {
        return a ? Figures{true, a->done, a->sent} : Figures{};
    };
    QElapsedTimer still;
    still.start();
    Figures last = figuresOf(action());
    bool stood = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            const ItemsProgress::Action* a = action();
            if (a && a->ended())
                return true;
            const Figures now = figuresOf(a);
            if (!now.same(last)) {
                last = now;
                still.restart();
            }
            stood = still.elapsed() > stillMs;
            return stood;
        },
        longestMs);
    const ItemsProgress::Action* a = action();
    if (ended && a && a->ended())
        return true;
    if (seen)
        *seen = QStringLiteral("%1's progress never ended: %2 (%3)")
                    .arg(what, standing(a),
                         stood ? QStringLiteral("nothing moved for %1 s").arg(stillMs / 1000)
                               : QStringLiteral("after %1 s").arg(longestMs / 1000));
    return false;
}

// The items of an action cut short, as the test counts them.
struct CutFigures {
    int copied = 0;      // ended as copied before the cut
    int total = 0;
    int notSent = 0;     // never sent
    int failed = 0;      // ended as failed before the cut
    int goneOn = 0;      // sent, rclone going on with them: the cut ended their following
    int unanswered = 0;  // sent, rclone had not yet answered their start
};

// The words of the one record an action cut short leaves (its Completed
// entry, the Transfer log's line), from the test's own figures: how many items
// were copied, of how many, how many were never sent and why, then the failed
// ones and those still with rclone, when there are any. The items whose
// following the cut ended and those whose start rclone had not answered are
// both still under way in rclone; only the items that failed are "failed".
inline QString copyCutRecord(const QString& place, const CutFigures& f, const QString& why) {
    const AppLocalizations& t = AppLocalizations::current();
    QString text = t.itemsCopyNotSent(place, QString::number(f.copied), QString::number(f.total),
                                      QString::number(f.notSent), why);
    const int failed = f.failed;
    const int stillWithRclone = f.unanswered + f.goneOn;
    QStringList more;
    if (failed > 0)
        more << t.itemsFailedCount(failed);
    if (stillWithRclone > 0)
        more << t.itemsStillWithRclone(QString::number(stillWithRclone));
    if (!more.isEmpty())
        text += QStringLiteral("; ") + more.join(QStringLiteral("; "));
    return text;
}

// The quit's (or a window's close's) line of a copy with items not sent yet.
inline QString copyWaitingAtQuit(const QString& place, int done, int total, int notSent) {
    return AppLocalizations::current().itemsCopyWaitingAtQuit(place, QString::number(done), QString::number(total),
                                                               QString::number(notSent));
}

} // namespace itemschecks
