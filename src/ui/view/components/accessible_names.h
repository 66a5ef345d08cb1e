#pragma once
// What assistive technology hears of windows, dialogs and controls whose
// names come from the message catalog: one mechanism for every view.

#include <QAccessible>
#include <functional>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace components {

// Installs the program's accessibility rules (once): windows and dialogs as
// below, and drop-down lists named by what they choose (their accessible
// name), their chosen entry being their value.
void installAccessibleNames();

// Tells assistive technology that `w` is a window (QAccessible::Window) or a
// dialog (QAccessible::Dialog), named by its title: its accessible name when
// it has one, else its window title (a window), else the text of its title
// label (the title of its CustomDialog frame, or a label named "dialogTitle").
// The name is looked up each time it is asked for, so it follows a new title.
// Call before the widget is first shown to assistive technology.
void markAsWindow(QWidget* w, QAccessible::Role role);

// Gives a widget that is drawn by the program a role of its own (a progress
// mark, a window), named by its accessible name.
void setAccessibleRole(QWidget* w, QAccessible::Role role);

// Marks `w` as a notice that assistive technology reads out when it appears
// (role QAccessible::AlertMessage): each time it is shown, a QAccessible::Alert
// event goes out. Its name is its accessible name, else the text it shows (its
// own as a label, else that of the first label inside it); the text shown is
// its description when it says more than the name.
void markAsAlert(QWidget* w);

// Reads out a notice marked with markAsAlert again, as when it appeared (a
// refused Save says again what is missing). The toolkit's bridge to the
// accessibility bus drops alert events: the notice is shown to assistive
// technology anew (QAccessible::ObjectHide, then ObjectShow), besides the
// QAccessible::Alert event the watcher sees.
void announceAgain(QWidget* alert);

// Says `text` to assistive technology without taking the keys and without
// interrupting what it is reading: a notification (QAccessible::Notification)
// of the window `from` is in, named `text`, shown anew. For news that comes
// by itself (an action of many items met its first failure, or ended).
void announcePolitely(QWidget* from, const QString& text);

// Sends `event` to assistive technology; a watcher set for tests sees it too.
// (Qt 6.4 hands an event to a handler installed with
// QAccessible::installUpdateHandler only while QAccessible::isActive(), which
// only the platform can switch on: never under the offscreen platform tests
// run on, so such a handler hears nothing there.)
void sendAccessibleEvent(QAccessibleEvent* event);
void setAccessibleEventWatcher(std::function<void(QAccessibleEvent*)> watcher);

// Tells assistive technology that the state of the item at `index` of `view`
// changed (`changed` marks what: checked, expanded...), as a state change of
// that row's cell. Item views send none for a check mark flipped by the keys.
void sendItemStateChanged(QAbstractItemView* view, const QModelIndex& index, QAccessible::State changed);
// Sends an event of `type` (NameChanged, DescriptionChanged...) for the cell
// of `index` in `view`.
void sendItemEvent(QAbstractItemView* view, const QModelIndex& index, QAccessible::Event type);

// The title a dialog shows (as above, without the window title), or "".
QString dialogTitleOf(const QWidget* dialog);

// What a dialog says besides its title (its question, its counts): a dialog's
// accessible description, so that a reader that comes to its first button
// hears it whole. Its own accessible description when it has one, else the
// texts of its labels marked with markAsDialogMessage (one a line), else the
// content of its CustomDialog frame when that is a label; "" for none.
QString dialogMessageOf(const QWidget* dialog);
// Marks `label` as (part of) the message of the dialog it is in.
void markAsDialogMessage(QWidget* label);
// Tells assistive technology the message of `dialog` (a description change of
// the dialog) when it is not the one it was last told: when the dialog opens
// (the dialog layer does it) and when its message changes while it is open.
void tellDialogMessage(QWidget* dialog);

// Gives the widget a new accessible name and tells assistive technology that
// it changed (QAccessible::NameChanged, through sendAccessibleEvent), so that a
// screen reader already running reads the new one, after a change of language
// too. Nothing happens when the name is the same. Every name set again after
// the widget was built goes through here.
void setAccessibleNameTold(QWidget* w, const QString& name);

// Sets the widget's accessible name (and its tooltip when `tooltip`) from
// `name` now and again after every change of language, for names the widget
// does not build again itself.
void nameFromCatalog(QWidget* w, std::function<QString()> name, bool tooltip = false);

} // namespace components
