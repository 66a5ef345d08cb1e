#pragma once
// A settings row that edits a text: a label with an information icon carrying
// a tooltip, and a field. A typed change reaches `onChanged` after a pause of
// half a second (see DebouncedField).

#include <QWidget>
#include <functional>

class DebouncedField;
class QLabel;
class QLineEdit;

class TextInputRow : public QWidget {
    Q_OBJECT
public:
    TextInputRow(const QString& label, const QString& tooltip, const QString& value, bool obscureText,
                 std::function<void(QString)> onChanged, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* infoIcon() const { return m_info; }
    DebouncedField* debounce() const { return m_debounce; }
    // Shows the setting's value unless the user is editing this field.
    void setTextFromSettings(const QString& text);

private:
    QLineEdit* m_field;
    QLabel* m_info;
    DebouncedField* m_debounce;
};

// The row as the settings pages make it.
TextInputRow* textInputRow(const QString& label, const QString& tooltip, const QString& value, bool obscureText,
                           std::function<void(QString)> onChanged);

namespace settingsRow {
// The shared look of the rows: label style, field style.
void styleLabel(QLabel* label);
void styleField(QLineEdit* field, int cornerRadius = 4);
} // namespace settingsRow
