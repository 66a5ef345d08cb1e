/*
 * Lays out a settings row for a path and moves that path between the text field, the system's
 * picker and the settings. Typed text goes through a DebouncedField, and a picked path goes
 * through the same object, which drops any typed change still waiting. The field shows paths with
 * forward slashes as the settings store them; they are converted only on the way into and out of
 * the picker. One flag shared by all rows keeps a second picker from opening.
 */
#include "util/location_mixin.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/debounced_field.h"
#include "util/path_picker.h"
#include "util/text_input_mixin.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {
bool g_pickerOpen = false;
bool backslashPaths() { return QDir::separator() == QLatin1Char('\\'); }
} // namespace

bool LocationRow::isPickerOpen() { return g_pickerOpen; }

// On a backslash system "C:/data/in" becomes "C:\data\in", and fromPickerPath turns it back.
// Elsewhere the path stays untouched, since a backslash can be part of a file name there.
QString LocationRow::toPickerPath(const QString& path, bool backslashSystem) {
    return backslashSystem ? QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')) : path;
}

QString LocationRow::fromPickerPath(const QString& path, bool backslashSystem) {
    return backslashSystem ? QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')) : path;
}

LocationRow::LocationRow(const QString& label, const QString& value, std::optional<bool> isFolder, bool enabled,
                         std::function<void(QString)> onChanged, QWidget* parent)
    : QWidget(parent), m_isFolder(isFolder) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(20);
    QLabel* text = components::plainLabel(label, this);
    text->setObjectName(QStringLiteral("rowLabel"));
    text->setWordWrap(true);
    settingsRow::styleLabel(text);
    row->addWidget(text, 2);
    m_field = new QLineEdit(value, this);
    m_field->setObjectName(QStringLiteral("rowField"));
    m_field->setAccessibleName(label);
    text->setBuddy(m_field);
    settingsRow::styleField(m_field);
    row->addWidget(m_field, 3);
    row->addSpacing(10);
    if (isFolder) {
        auto* b = new CustomTextButton(AppLocalizations::current().browse(), this);
        b->setObjectName(QStringLiteral("browseButton"));
        b->setAccessibleName(AppLocalizations::current().browse() + QStringLiteral(": ") + label);
        b->setColor(AppTheme::current().onSurface);
        b->setProperty("onSurfaceText", true);
        m_browse = b;
        row->addWidget(b, 1);
        // The task returned by browse is dropped here; a QCoro task starts at once and runs to its
        // end without being awaited.
        connect(b, &QAbstractButton::clicked, this, [this] { browse(); });
    } else {
        // An empty widget with the button's share of the width, so that fields line up across rows
        // with and without Browse.
        row->addWidget(new QWidget(this), 1);
    }
    // Only now listening: the initial value is not reported.
    m_debounce = new DebouncedField(m_field, std::move(onChanged), this);
    setRowEnabled(enabled);
}

void LocationRow::setRowEnabled(bool enabled) {
    m_enabled = enabled;
    // Off, the path stays readable and can still be selected and copied.
    m_field->setReadOnly(!enabled);
    if (m_browse)
        m_browse->setEnabled(enabled);
}

QCoro::Task<void> LocationRow::browse() {
    QPointer<LocationRow> self(this);
    if (!m_enabled || !m_isFolder || g_pickerOpen) {
        // Also emitted when no picker opens, so that a listener waiting for the end is not left
        // hanging.
        emit browseFinished();
        co_return;
    }
    g_pickerOpen = true;
    std::optional<QString> picked;
    if (*m_isFolder)
        picked = co_await pathPicker::pickFolder(toPickerPath(m_field->text(), backslashPaths()));
    else
        picked = co_await pathPicker::pickFile();
    // Cleared before the check of `self`: the row may have been deleted while the picker was open,
    // and returning first would leave the flag set and block Browse in every row until the program
    // ends.
    g_pickerOpen = false;
    if (!self)
        co_return;
    // A picker closed without a choice leaves the field alone and reports nothing.
    if (picked && !picked->isEmpty())
        m_debounce->setTextAndReport(fromPickerPath(*picked, backslashPaths()));
    emit browseFinished();
}

LocationRow* locationRow(const QString& label, const QString& value, std::optional<bool> isFolder,
                         std::function<void(QString)> onChanged, bool enabled) {
    return new LocationRow(label, value, isFolder, enabled, std::move(onChanged));
}
