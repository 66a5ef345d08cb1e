#include "view/settings/categories/restore_all_settings.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "platform/desktop.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/common.h"
#include "util/log.h"
#include "view/components/component_util.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace settingsCategories {

RestoreAllSettings::RestoreAllSettings(SettingsController& s, QWidget* parent)
    : SettingsCategory(s, QStringLiteral("restoreAllSettings"), false, parent) {
    const QString text = AppLocalizations::current().restoreSettings();
    m_button = new QPushButton(text, this);
    m_button->setObjectName(QStringLiteral("restoreSettingsButton"));
    m_button->setAccessibleName(text);
    m_button->setCursor(Qt::PointingHandCursor);
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    m_button->setFont(f);
    column()->setContentsMargins(16, 8, 16, 8);
    column()->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { restore(); });
    restyle();
}

void RestoreAllSettings::restyle() {
    const AppTheme& theme = AppTheme::current();
    m_button->setIcon(QIcon(components::tintedIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload),
                                                   theme.onPrimary, 20, devicePixelRatioF())));
    // The focus mark is a ring inside the button in its text colour, which reads on its fill.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                           " padding: 16px 0px; outline: none; }"
                                           "QPushButton:hover { background: %3; }"
                                           "QPushButton:focus { border: 2px solid %2; padding: 14px 0px; }")
                                .arg(theme.primary.name(QColor::HexArgb), theme.onPrimary.name(QColor::HexArgb),
                                     theme.primary.lighter(115).name(QColor::HexArgb)));
}

QCoro::Task<bool> RestoreAllSettings::restore() {
    QPointer<RestoreAllSettings> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("click_restore_all_settings"));
    // The rclone paths are reset and the stored rclone configuration password is
    // overwritten, which cannot be undone: ask first.
    const bool confirmed = co_await showConfirmDialog(t.confirmRestoreSettings(), t.restoreSettings());
    if (!self)
        co_return false;
    if (!confirmed) {
        emit restoreFinished(false);
        co_return false;
    }
    settings().restoreAll();
    // Launch at login is off after a restore: the registration follows the setting.
    platform::LaunchAtLogin launch;
    launch.setup(QStringLiteral("Nuvora"), QCoreApplication::applicationFilePath());
    if (launch.isEnabled() && !launch.disable())
        appLogError(QStringLiteral("Could not disable launch at login"));
    emit restoreFinished(true);
    co_return true;
}

} // namespace settingsCategories
