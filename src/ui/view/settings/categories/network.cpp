/*
 * Builds the network section as a heading over two indented text buttons, each of which logs its
 * click before it opens a dialog. sectionButton() makes such buttons for the settings sections and
 * runs the caller's callback on every click.
 */
#include "view/settings/categories/network.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "view/components/custom_dialog.h"
#include "view/settings/connection_manager_dlg.h"

#include <QVBoxLayout>

namespace settingsCategories {

QWidget* sectionButton(QWidget* parent, const QString& text, const QString& objectName, std::function<void()> onPressed) {
    auto* b = new CustomTextButton(text, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    b->setColor(AppTheme::current().onSurface);
    b->setProperty("onSurfaceText", true);
    QFont f = b->font();
    f.setPixelSize(16);
    b->setFont(f);
    // The button is also the connection's context, so the callback lives and dies with it.
    // `onPressed` must not be empty: calling an empty std::function throws std::bad_function_call.
    QObject::connect(b, &QAbstractButton::clicked, b, [cb = std::move(onPressed)] { cb(); });
    return b;
}

Network::Network(SettingsController& s, QWidget* parent) : SettingsCategory(s, QStringLiteral("network"), false, parent) {
    const AppLocalizations& t = AppLocalizations::current();
    addHeading(t.network());
    column()->addSpacing(20);
    column()->addWidget(indented(sectionButton(this, t.proxySettings(), QStringLiteral("proxySettingsButton"), [] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_proxy_settings"));
        UsageDataCollector::instance().logEvent(QStringLiteral("show_proxy_settings_dlg"));
        // The texts are fetched at the click, not captured when the section was built, so the
        // notice takes the localization current at that moment.
        const AppLocalizations& tt = AppLocalizations::current();
        showAlertDialog(tt.ok(), tt.featureComingDescription(), tt.featureComing());
    })));
    column()->addSpacing(20);
    column()->addWidget(indented(sectionButton(this, t.rcloneConnectionManager(),
                                               QStringLiteral("rcloneConnectionManagerButton"), [this] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_rclone_connection_manager"));
        ConnectionManagerDialog::show(this);
    })));
}

} // namespace settingsCategories
