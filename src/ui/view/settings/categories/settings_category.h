#pragma once
// What the sections of the settings dialog share: the settings store they edit,
// the heading, check boxes and dropdowns that write at once, and the refresh
// from the settings for the sections that follow every change.

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class SettingsController;

namespace settingsCategories {

class SettingsCategory : public QWidget {
    Q_OBJECT
public:
    // `watches`: refresh() runs after every change of the settings.
    SettingsCategory(SettingsController& settings, const QString& objectName, bool watches, QWidget* parent = nullptr);
    ~SettingsCategory() override;

    SettingsController& settings() const { return m_settings; }
    // Takes the colours of the theme now in force (for what the dialog does not restyle itself).
    virtual void restyle() {}

protected:
    // Shows the current settings in the controls (never reported as changes).
    virtual void refresh() {}

    QVBoxLayout* column() const { return m_column; }
    // The heading in the large title style, underlined.
    QLabel* addHeading(const QString& text);
    // A check box before its label; `onToggled` runs for the user's changes only.
    QCheckBox* checkBox(const QString& text, const QString& objectName, bool checked, std::function<void(bool)> onToggled);
    // A dropdown; `onChosen` gets the index the user chose.
    QComboBox* dropdown(const QString& objectName, const QString& accessibleName, std::function<void(int)> onChosen);
    QLabel* label(const QString& text);
    // A row set in by `indent` pixels.
    QWidget* indented(QWidget* w, int indent = 20);

private:
    SettingsController& m_settings;
    QVBoxLayout* m_column;
};

// Sets a check box's state without it counting as the user's change.
void setCheckedQuietly(QCheckBox* box, bool checked);
void setCurrentIndexQuietly(QComboBox* box, int index);

} // namespace settingsCategories
