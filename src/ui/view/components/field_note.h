#pragma once
// A short note shown under a field ("This field is required") belongs to that
// field for assistive technology: while the note shows, it is the field's
// description, read with the field's name when the field takes the focus.

class QLabel;
class QWidget;

namespace components {

// Ties `note` to `field` for as long as both live: the field's accessible
// description is the note's text while the note is shown, and empty while it
// is hidden; every change is announced (a description change of the field).
void describeWith(QWidget* field, QLabel* note);
// The note's text changed while it shows: the field's description follows
// (QLabel tells nobody of a new text).
void noteTextChanged(QLabel* note);

} // namespace components
