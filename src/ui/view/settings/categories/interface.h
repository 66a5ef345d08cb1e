#pragma once
// The Interface section: dark mode, the theme colour, the confirmation and
// jobs-view switches.

#include "view/settings/categories/settings_category.h"

#include <QList>
#include <QPair>

class QCheckBox;
class QComboBox;

namespace settingsCategories {

// The theme colours offered, in order: label and 32-bit ARGB.
const QList<QPair<QString, quint32>>& themeColorChoices();
// The index of the choice of this colour; "Blue" for a colour none has.
int themeColorIndex(quint32 argb);

class Interface : public SettingsCategory {
    Q_OBJECT
public:
    explicit Interface(SettingsController& settings, QWidget* parent = nullptr);
    void restyle() override;

protected:
    void refresh() override;

private:
    QCheckBox* m_darkMode;
    QComboBox* m_color;
    QCheckBox* m_confirmDragAndDrop;
    QCheckBox* m_download;
    QCheckBox* m_upload;
    QCheckBox* m_sync;
    QCheckBox* m_jobStateLog;
    QCheckBox* m_comparisonCompleted;
    QCheckBox* m_confirmDeleteCompare;
};

} // namespace settingsCategories
