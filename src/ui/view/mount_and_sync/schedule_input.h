#pragma once
// The schedule's input fields: one labelled text field per time unit, with a
// typing filter that keeps a field within its unit's syntax and bounds, and the
// check of the five fields before the schedule is used.

#include <QLineEdit>
#include <QValidator>
#include <QWidget>

// The typing filter of a schedule field: an edit that would leave text the
// field does not admit is refused, and the field keeps its previous text and
// cursor. Digits, ",", "-" and "/" only; a text ending in one of the three
// separators is admitted while it is typed; otherwise numbers within min and
// max, one "-" per range and steps of at least 1.
class CustomRangeFormatter : public QValidator {
    Q_OBJECT
public:
    CustomRangeFormatter(int min, int max, QObject* parent = nullptr);
    // The value the field keeps after an edit from `oldValue` to `newValue`.
    QString formatEditUpdate(const QString& oldValue, const QString& newValue) const;
    State validate(QString& input, int& pos) const override;

private:
    int m_min;
    int m_max;
};

// One schedule field: "<label>:" (100 px), the text field (70 px) and, with
// `showRange`, the hint "( min to max )".
class NumberInputField : public QWidget {
    Q_OBJECT
public:
    NumberInputField(const QString& label, const QString& text, int min, int max, bool readonly, bool showRange,
                     QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

NumberInputField* buildNumberInputField(const QString& label, const QString& text, int min, int max,
                                        bool readonly = false, bool showRange = true, QWidget* parent = nullptr);

// Rewrites each of the five texts (minute, hour, day of week, day of month,
// month) through validateInputValue and returns whether at least one is not
// empty afterwards. When all are empty and `warning` is set, the alert
// "Please enter valid values for scheduling." is shown first (not waited for).
bool validateSchedulingInputValues(const QList<QString*>& texts, bool warning = false);
