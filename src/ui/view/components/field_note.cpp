/*
 * Copies a note's text into a field's accessible description through a small object owned by the
 * note. Showing or hiding the note, or being told of a new text, leads to the same update, which
 * compares, sets and announces. The object goes with the note, so callers have nothing to undo.
 */
#include "view/components/field_note.h"

#include "view/components/accessible_names.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace components {
namespace {

// Follows the note's showing and hiding (it lives as a child of the note).
class FieldNote : public QObject {
public:
    FieldNote(QWidget* field, QLabel* note) : QObject(note), m_field(field), m_note(note) {
        note->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_note && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
            update();
        return false;
    }

private:
    void update() {
        if (!m_field || !m_note)
            return;
        // Shown unless hidden on purpose (before its dialog is shown too).
        const bool shown = !(m_note->isHidden() && m_note->testAttribute(Qt::WA_WState_ExplicitShowHide));
        const QString description = shown ? m_note->text() : QString();
        // Without this check a repeated show or an unchanged text would be announced again.
        if (m_field->accessibleDescription() == description)
            return;
        m_field->setAccessibleDescription(description);
        QAccessibleEvent changed(m_field.data(), QAccessible::DescriptionChanged);
        sendAccessibleEvent(&changed);
    }

public:
    void noteChanged() { update(); }

private:

    // The field may be destroyed before the note, which owns this object; the pointer then turns
    // null and update does nothing.
    QPointer<QWidget> m_field;
    QPointer<QLabel> m_note;
};

} // namespace

void describeWith(QWidget* field, QLabel* note) {
    if (field && note)
        new FieldNote(field, note);
}

void noteTextChanged(QLabel* note) {
    if (!note)
        return;
    for (QObject* child : note->children())
        if (auto* tie = dynamic_cast<FieldNote*>(child))
            tie->noteChanged();
}

} // namespace components
