/*
 * Builds a section with one button, which records the click as a usage event and then opens the
 * log view.
 */
#include "view/settings/categories/etc.h"

#include "l10n/app_localizations.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log_dlg.h"
#include "view/settings/categories/network.h"

#include <QVBoxLayout>

namespace settingsCategories {

Etc::Etc(SettingsController& s, QWidget* parent) : SettingsCategory(s, QStringLiteral("etc"), false, parent) {
    addHeading(AppLocalizations::current().etc());
    column()->addSpacing(20);
    const QString text = AppLocalizations::current().applicationLog();
    // The callback captures nothing, so it needs neither the section nor the controller to be
    // alive.
    column()->addWidget(indented(sectionButton(this, text, QStringLiteral("applicationLogButton"), [] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_application_log"));
        openLogView();
    })));
}

} // namespace settingsCategories
