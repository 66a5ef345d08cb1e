#pragma once
// A settings row that edits a path: a label, a path field and a Browse button
// that opens the system's folder or file picker. A typed change reaches
// `onChanged` after a pause of half a second (see DebouncedField); a picked path
// at once, and only once.

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class DebouncedField;
class QAbstractButton;
class QLabel;
class QLineEdit;

class LocationRow : public QWidget {
    Q_OBJECT
public:
    // `isFolder`: true picks a folder, false a file, none shows no Browse button.
    LocationRow(const QString& label, const QString& value, std::optional<bool> isFolder, bool enabled,
                std::function<void(QString)> onChanged, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QAbstractButton* browseButton() const { return m_browse; }
    // Off: the path field is read-only (its text can still be selected and
    // copied) and Browse does nothing.
    void setRowEnabled(bool enabled);
    bool isRowEnabled() const { return m_enabled; }
    // Opens the picker (as a press of Browse does).
    QCoro::Task<void> browse();

    // Whether a picker of any location row is open (one at a time in the process).
    static bool isPickerOpen();

    // Paths between the field and the picker: the picker sees the system's
    // separators, the settings get "/". Only systems whose paths use "\" change them.
    static QString toPickerPath(const QString& path, bool backslashSystem);
    static QString fromPickerPath(const QString& path, bool backslashSystem);

signals:
    void browseFinished();

private:
    QLineEdit* m_field;
    QAbstractButton* m_browse = nullptr;
    DebouncedField* m_debounce;
    std::optional<bool> m_isFolder;
    bool m_enabled = true;
};

LocationRow* locationRow(const QString& label, const QString& value, std::optional<bool> isFolder,
                         std::function<void(QString)> onChanged, bool enabled = true);
