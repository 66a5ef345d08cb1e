#pragma once
// The Locations section: the rclone executable and configuration file, the
// default download and upload folders, and the restart of the embedded rclone.
// Its rows keep the text they hold: they are read from the settings once.

#include "view/settings/categories/settings_category.h"

namespace settingsCategories {

class Locations : public SettingsCategory {
    Q_OBJECT
public:
    explicit Locations(SettingsController& settings, QWidget* parent = nullptr);
};

// The "Restart rclone" button of the Locations and Embedded Rclone sections.
QWidget* restartRcloneButton(QWidget* parent, SettingsController& settings);

} // namespace settingsCategories
