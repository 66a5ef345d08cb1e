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
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace settingsCategories {

namespace {
// Room round the button's fill for its focus ring.
constexpr int kRingMargin = 6;

class RingedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPushButton::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(this);
        components::paintFocusRing(p, QRectF(rect()), 8 + kRingMargin, components::focusRingColor());
    }
};
} // namespace

RestoreAllSettings::RestoreAllSettings(SettingsController& s, QWidget* parent)
    : SettingsCategory(s, QStringLiteral("restoreAllSettings"), false, parent) {
    const QString text = AppLocalizations::current().restoreSettings();
    m_button = new RingedButton(text, this);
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
    // The fill leaves a margin of the page round it, where the focus ring is
    // drawn: the ring stands out from the page, apart from the fill.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                           " padding: 16px 0px; margin: %4px; outline: none; }"
                                           "QPushButton:hover { background: %3; }")
                                .arg(theme.primary.name(QColor::HexArgb), theme.onPrimary.name(QColor::HexArgb),
                                     theme.primary.lighter(115).name(QColor::HexArgb))
                                .arg(kRingMargin));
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
