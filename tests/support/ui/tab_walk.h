#pragma once
// A dialog walked by Tab as a keyboard user walks it: each control the keys
// stop at must be one a user sees (shown, with room on the screen) and one a
// screen reader names (a non-empty accessible name); a part that only holds
// others (a scroll area) is no stop.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace uitest {

struct TabWalk {
    QStringList stops;     // each stop: class#objectName 'accessible name'
    QStringList problems;  // the stops a user could not see or a reader would not name
};

inline QString stopText(QWidget* w) {
    if (!w)
        return QStringLiteral("nothing");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    const QString name = a ? a->text(QAccessible::Name) : QString();
    return QStringLiteral("%1#%2 '%3'").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), name);
}

// Presses Tab (or Shift+Tab) from the control that has the keys, once round
// `dialog` (until the keys are back where they started, at most `most` stops).
inline TabWalk walkByTab(QWidget* dialog, bool backwards = false, int most = 60) {
    TabWalk out;
    QWidget* start = QApplication::focusWidget();
    for (int i = 0; i < most; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* w = QApplication::focusWidget();
        const QString text = stopText(w);
        out.stops << text;
        if (!w || !dialog->isAncestorOf(w)) {
            out.problems << QStringLiteral("the keys left the dialog for %1").arg(text);
            break;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out.problems << QStringLiteral("unnamed stop %1").arg(text);
        if (!w->isVisible() || w->visibleRegion().isEmpty() || w->width() < 4 || w->height() < 4)
            out.problems << QStringLiteral("invisible stop %1").arg(text);
        if (qobject_cast<QScrollArea*>(w))
            out.problems << QStringLiteral("a scroll area is a stop: %1").arg(text);
        if (w == start)
            break;
    }
    if (QApplication::focusWidget() != start)
        out.problems << QStringLiteral("not back at %1 after %2 stops").arg(stopText(start)).arg(out.stops.size());
    return out;
}

} // namespace uitest
