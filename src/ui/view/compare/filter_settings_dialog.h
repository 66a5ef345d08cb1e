#pragma once
// The compare window's filter settings: a size limit in megabytes, the
// predefined pattern groups and the user's own patterns under "Others".
// OK stores them; Cancel, Escape, the close button or a click outside discard
// the edits, once the user confirms that they go.

#include "controller/provider/filter_settings_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class FilterTreeView;
class QCheckBox;
class QLineEdit;

class FilterSettingsDialog : public QWidget {
    Q_OBJECT
public:
    // Records "show_filter_setting_dlg" and opens the dialog on the dialog layer. Returns at once.
    static QPointer<FilterSettingsDialog> show(FilterSettingsNotifier* settings = nullptr);

    explicit FilterSettingsDialog(FilterSettingsNotifier* settings = nullptr, QWidget* parent = nullptr);

    const FilterSettingsForm& form() const { return m_form; }
    FilterTreeView* tree() const { return m_tree; }

    // The buttons' actions (tests call them too).
    void addPattern();
    QCoro::Task<void> resetToDefault();
    // Saves and closes; false (and an alert) when the size cannot be stored.
    bool accept();

private:
    void setForm(FilterSettingsForm form);

    FilterSettingsNotifier* m_settings;
    FilterSettingsForm m_form;
    FilterTreeView* m_tree = nullptr;
    bool m_userInput = false; // the user changed the form since the dialog opened
    QCheckBox* m_sizeSwitch = nullptr;
    QLineEdit* m_sizeField = nullptr;
    QLineEdit* m_addField = nullptr;
};
