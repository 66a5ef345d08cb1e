/*
 * Holds back reports of typing in a line edit until the user pauses. Each change of the text is
 * stored and restarts one single-shot timer; its timeout, a flush or the destructor then hands the
 * stored text to the callback. The running timer is the only mark of a waiting change, so code
 * that stops it must also report that change or replace it.
 */
#include "util/debounced_field.h"

#include <QEvent>
#include <QLineEdit>

DebouncedField::DebouncedField(QLineEdit* field, std::function<void(QString)> onChanged, QObject* parent)
    : QObject(parent), m_field(field), m_onChanged(std::move(onChanged)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &DebouncedField::report);
    m_text = field->text();
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_text = text;
        if (!m_quiet)
            m_timer.start();
    });
    field->installEventFilter(this);
}

DebouncedField::~DebouncedField() { flush(); }

bool DebouncedField::isEditing() const { return hasPendingChange() || (m_field && m_field->hasFocus()); }

void DebouncedField::flush() {
    // Stopped before reporting, so the callback already sees no pending change and the same change
    // is not reported again by the timeout.
    if (m_timer.isActive()) {
        m_timer.stop();
        report();
    }
}

void DebouncedField::report() {
    // The text is kept here: the field may already be gone when its row is.
    if (m_onChanged)
        m_onChanged(m_text);
}

void DebouncedField::setTextQuietly(const QString& text) {
    if (!m_field || m_field->text() == text)
        return;
    // setText emits textChanged before it returns, so the flag covers just this call: m_text
    // follows the new text, but the timer does not start.
    m_quiet = true;
    m_field->setText(text);
    m_quiet = false;
}

void DebouncedField::setTextFromSettings(const QString& text) {
    if (!isEditing())
        setTextQuietly(text);
}

void DebouncedField::showRefusedChange(const QString& text) {
    if (!hasPendingChange())
        setTextQuietly(text);
}

void DebouncedField::setTextAndReport(const QString& text) {
    m_timer.stop();
    setTextQuietly(text);
    // Passes the argument, not m_text, which keeps its old value when the field is gone.
    if (m_onChanged)
        m_onChanged(text);
}

bool DebouncedField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
        flush();
    return false;
}
