#pragma once
// The typing rule of the settings rows: a change of a field's text is reported
// 500 ms after the last keystroke, at once when the field loses the focus or
// its row is hidden or goes away, and never for text the program itself puts
// in. Text coming from the settings never replaces what the user is editing.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLineEdit;

class DebouncedField : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 500;

    // Watches `field` (owned elsewhere) from now on: its current text is not reported.
    DebouncedField(QLineEdit* field, std::function<void(QString)> onChanged, QObject* parent = nullptr);
    ~DebouncedField() override;

    // Reports a change still waiting for its pause, at once.
    void flush();
    bool hasPendingChange() const { return m_timer.isActive(); }
    // True while the user is editing: the field has the focus or a change waits.
    bool isEditing() const;

    // Shows `text` unless the user is editing; not reported.
    void setTextFromSettings(const QString& text);
    // Shows `text` also while the field has the focus (the settings refused
    // what was typed), unless a newer change waits; not reported.
    void showRefusedChange(const QString& text);
    // Shows `text` and reports it at once (a path picked with Browse); a pending
    // typed change is dropped.
    void setTextAndReport(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTextQuietly(const QString& text);
    void report();

    QPointer<QLineEdit> m_field;
    std::function<void(QString)> m_onChanged;
    QTimer m_timer;
    QString m_text;
    bool m_quiet = false;
};
