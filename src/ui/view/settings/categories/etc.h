#pragma once
// The Etc section: the application log.

#include "view/settings/categories/settings_category.h"

namespace settingsCategories {

class Etc : public SettingsCategory {
    Q_OBJECT
public:
    explicit Etc(SettingsController& settings, QWidget* parent = nullptr);
};

} // namespace settingsCategories
