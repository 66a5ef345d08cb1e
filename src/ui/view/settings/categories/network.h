#pragma once
// The Network section: the proxy notice and the connection manager.

#include "view/settings/categories/settings_category.h"

namespace settingsCategories {

class Network : public SettingsCategory {
    Q_OBJECT
public:
    explicit Network(SettingsController& settings, QWidget* parent = nullptr);
};

// A plain text button of the settings sections (16-pixel text, on-surface colour).
QWidget* sectionButton(QWidget* parent, const QString& text, const QString& objectName, std::function<void()> onPressed);

} // namespace settingsCategories
