/*
 * Builds the section of rclone paths and default folders, and the restart button it shares with
 * the embedded rclone section. The path rows come from one table that pairs each label and
 * starting value with the controller method that stores it, so an edit travels from the row
 * through that method into the settings. The restart button only records the click and opens the
 * confirmation dialog.
 */
#include "view/settings/categories/locations.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/location_mixin.h"
#include "view/components/custom_dialog.h"
#include "view/settings/restart_rclone_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace settingsCategories {

QWidget* restartRcloneButton(QWidget* parent, SettingsController& settings) {
    const QString text = AppLocalizations::current().restartRclone();
    auto* b = new CustomTextButton(text, parent);
    b->setObjectName(QStringLiteral("restartRcloneButton"));
    b->setAccessibleName(text);
    QFont f = b->font();
    f.setPixelSize(16);
    b->setFont(f);
    // The controller is captured by reference and must outlive the button.
    QObject::connect(b, &QAbstractButton::clicked, b, [b, &settings] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_restart_rclone"));
        confirmRestartRcloneDialog(b, settings);
    });
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(20, 0, 20, 0);
    l->addStretch(1);
    // The layout makes the row the button's parent, so the button is deleted with the row returned
    // here.
    l->addWidget(b);
    return row;
}

Locations::Locations(SettingsController& s, QWidget* parent)
    : SettingsCategory(s, QStringLiteral("locations"), false, parent) {
    const AppLocalizations& t = AppLocalizations::current();
    const SettingsState& st = s.state();
    addHeading(t.locations());
    column()->setSpacing(10);
    struct Row {
        QString label;
        QString objectName;
        QString value;
        bool folder;
        // The setter this row calls, as a pointer to member, so one loop can serve all the rows.
        void (SettingsController::*write)(const QString&);
    };
    const Row rows[] = {
        {t.localRcloneLocation(), QStringLiteral("localRcloneLocationRow"), st.localRcloneLocation, false,
         &SettingsController::updateLocalRcloneLocation},
        {t.localRcloneConfigLocation(), QStringLiteral("localRcloneConfigLocationRow"), st.localRcloneConfigLocation,
         false, &SettingsController::updateLocalRcloneConfigLocation},
        {t.defaultDownloadFolder(), QStringLiteral("defaultDownloadFolderRow"), st.defaultDownloadFolder, true,
         &SettingsController::updateDefaultDownloadFolder},
        {t.defaultUploadFolder(), QStringLiteral("defaultUploadFolderRow"), st.defaultUploadFolder, true,
         &SettingsController::updateDefaultUploadFolder},
    };
    for (const Row& r : rows) {
        // The pointer is copied into the callback because the table is gone once the constructor
        // returns, while the callback runs on later edits.
        LocationRow* row = locationRow(r.label, r.value, r.folder, [&s, write = r.write](QString v) { (s.*write)(v); });
        row->setObjectName(r.objectName);
        row->setParent(this);
        column()->addWidget(row);
    }
    column()->addWidget(restartRcloneButton(this, s));
}

} // namespace settingsCategories
