/*
 * Gives the settings sections a common vertical column and ready-styled controls, and ties a
 * watching section's refresh() to the change signal of the settings. Controls report through
 * callbacks that are connected once the initial state is set. A refresh that writes a check box
 * needs the quiet setter, or its toggled signal would pass for a choice of the user.
 */
#include "view/settings/categories/settings_category.h"

#include "controller/provider/settings_controller.h"
#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace settingsCategories {

SettingsCategory::SettingsCategory(SettingsController& settings, const QString& objectName, bool watches, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName(objectName);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    // refresh() is not called here: during this constructor a virtual call would not reach the
    // derived section, which has to fill its controls itself at first.
    if (watches)
        connect(&m_settings, &SettingsController::changed, this, [this] { refresh(); });
}

SettingsCategory::~SettingsCategory() {
    // Rows below may still report a pending change while they go away: this
    // section must not hear of it any more.
    disconnect(&m_settings, nullptr, this, nullptr);
}

QLabel* SettingsCategory::addHeading(const QString& text) {
    QLabel* l = components::plainLabel(text, this);
    l->setObjectName(QStringLiteral("heading"));
    QFont f = AppTheme::current().font();
    f.setPixelSize(22);
    f.setUnderline(true);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSurface);
    l->setAccessibleName(text);
    m_column->addWidget(l);
    return l;
}

QLabel* SettingsCategory::label(const QString& text) {
    QLabel* l = components::plainLabel(text, this);
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSurface);
    return l;
}

QCheckBox* SettingsCategory::checkBox(const QString& text, const QString& objectName, bool checked,
                                      std::function<void(bool)> onToggled) {
    // A single & in a check box's text marks a shortcut letter and is not drawn, so it is doubled:
    // "Copy & move" becomes "Copy && move" and shows one &. The accessible name keeps the text as
    // given.
    auto* box = new QCheckBox(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    box->setAccessibleName(text);
    box->setObjectName(objectName);
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    box->setFont(f);
    components::setTextColor(box, AppTheme::current().onSurface);
    box->setChecked(checked);
    connect(box, &QCheckBox::toggled, this, [cb = std::move(onToggled)](bool on) { cb(on); });
    return box;
}

QComboBox* SettingsCategory::dropdown(const QString& objectName, const QString& accessibleName,
                                      std::function<void(int)> onChosen) {
    auto* box = new QComboBox(this);
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    QFont f = AppTheme::current().font();
    f.setPixelSize(15);
    box->setFont(f);
    // activated comes from the user's choice alone, even of the entry already current;
    // currentIndexChanged would also follow setCurrentIndex().
    connect(box, &QComboBox::activated, this, [cb = std::move(onChosen)](int index) { cb(index); });
    return box;
}

QWidget* SettingsCategory::indented(QWidget* w, int indent) {
    auto* row = new QWidget(this);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(indent, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(w);
    // Takes the spare width, so that `w` stays at the left instead of being spread over the row.
    l->addStretch(1);
    return row;
}

void setCheckedQuietly(QCheckBox* box, bool checked) {
    // Silences the box for all its listeners until the end of the scope, not just for the
    // section's callback.
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

void setCurrentIndexQuietly(QComboBox* box, int index) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

} // namespace settingsCategories
