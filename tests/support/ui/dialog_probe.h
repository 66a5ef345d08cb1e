#pragma once
// Finding and pressing things on the dialog layer in offscreen widget tests.

#include <QString>

class QWidget;

namespace dialogprobe {

// The open dialog with this object name (the topmost one), or null.
QWidget* openDialog(const QString& objectName);

// The texts of a dialog's message labels ("dialogText"), joined by new lines.
QString dialogText(QWidget* dialog);

// Presses a button: a QAbstractButton is clicked; any other widget gets a left
// mouse press and release in its middle. False when there is no such widget.
bool press(QWidget* w);
bool press(QWidget* parent, const QString& objectName);

// Closes every open dialog.
void closeAll();

// The question "Discard what you typed?" (or any confirmation, "confirmDialog")
// once it is open on top and the keys are in it, its window made the active
// one; null when it never came (within `timeoutMs`).
QWidget* questionWithKeys(int timeoutMs = 20000);
// Answers that question by keys as a user does: `discard` presses Return on
// its Discard button (Tab until the keys are on it); otherwise Escape, which
// keeps the dialog under it. True once the question has closed.
bool answerQuestionByKeys(bool discard, int timeoutMs = 20000);

} // namespace dialogprobe
