#pragma once
// The notice dialog that shows coloured text runs (rclone's ANSI-coloured
// output), and the presenter that opens it for every posted alert.

#include "util/ansi_parser.h"

#include <QList>

class QTextEdit;

// Opens the "Notice" dialog with `spans` as one paragraph and returns at once.
// The text is shown as plain text; each run brings its own colours.
void showRichTextDialog(const QList<AnsiSpan>& spans);

// The text view of a list of runs (plain text, per-run colours, read-only).
QTextEdit* makeRichTextView(const QList<AnsiSpan>& spans);

// Shows each alert posted to AlertNotifier in its own Notice dialog, in the
// order they were posted, coloured for the theme in force.
void installAlertPresenter();
