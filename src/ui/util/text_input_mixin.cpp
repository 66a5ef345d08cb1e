/*
 * Builds a settings row from a label, an information icon and a line edit, and holds the styling
 * that such rows share. The constructor fills the field first and attaches the DebouncedField
 * last; from then on that object stands between the field and the caller's callback. Values coming
 * from the settings go through the same object rather than straight into the field. Colours and
 * fonts are read from the current theme when a style function runs, so a later theme change needs
 * another call.
 */
#include "util/text_input_mixin.h"

#include "theme/app_theme.h"
#include "util/debounced_field.h"
#include "view/components/component_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace settingsRow {
void styleLabel(QLabel* label) {
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    label->setFont(f);
    components::setTextColor(label, AppTheme::current().onSurface);
}

// Sets font and style sheet together, replacing the field's earlier style sheet.
void styleField(QLineEdit* field, int cornerRadius) {
    const AppTheme& t = AppTheme::current();
    QFont f = t.font();
    f.setPixelSize(14);
    field->setFont(f);
    // The dark theme fills its fields dark like every other input of the theme
    // (its surface-container colour is a light grey); the text takes the colour
    // that reads on the fill.
    const QColor fill = t.dark ? t.palette().color(QPalette::Base) : t.surfaceContainer;
    // Dark text is chosen for a light fill whatever the theme: white has lightness 1.0 and gets
    // 212121, while a 212121 fill has about 0.13 and gets onSurface.
    const QColor text = fill.lightnessF() > 0.6 ? QColor(0x21, 0x21, 0x21) : t.onSurface;
    // On focus the border grows by one pixel and the padding shrinks by one, so the text stays
    // put: 1 + 10 equals 2 + 9 vertically, 1 + 12 equals 2 + 11 horizontally. The first arg call
    // fills %1 to %5 in one go, leaving %6 for the radius. Disabled text is the same colour at
    // about half opacity (128 of 255).
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %6px;"
                                        " padding: 10px 12px; }"
                                        "QLineEdit:focus { border: 2px solid %4; padding: 9px 11px; }"
                                        "QLineEdit:disabled { color: %5; }")
                             .arg(fill.name(), text.name(), (t.dark ? QColor(Qt::gray) : QColor(Qt::black)).name(),
                                  t.primary.name(),
                                  QStringLiteral("rgba(%1, %2, %3, 128)").arg(text.red()).arg(text.green()).arg(text.blue()))
                             .arg(cornerRadius));
}
} // namespace settingsRow

namespace {
// The outlined "i" of the information icon, in grey.
QPixmap infoPixmap(int size, qreal dpr) {
    // Allocated in device pixels but drawn in logical ones: size 18 at ratio 2 gives 36 by 36
    // pixels, and the coordinates below still run to 18. The ratio must be set before the painter
    // starts.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0x9E, 0x9E, 0x9E);
    p.setPen(QPen(grey, 1.6));
    // The inset leaves room for the pen: half of 1.6 reaches outward from 1.5 to 0.7, so the ring
    // is not clipped.
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    const qreal cx = size / 2.0;
    // At size 18 the dot is centred at 5.4 and the stem runs from 7.56 to 13.68.
    p.drawEllipse(QPointF(cx, size * 0.3), 1.2, 1.2);
    p.drawRoundedRect(QRectF(cx - 1, size * 0.42, 2, size * 0.34), 1, 1);
    return pm;
}
} // namespace

TextInputRow::TextInputRow(const QString& label, const QString& tooltip, const QString& value, bool obscureText,
                           std::function<void(QString)> onChanged, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(20);
    auto* labelBox = new QWidget(this);
    auto* lb = new QHBoxLayout(labelBox);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->setSpacing(5);
    QLabel* text = components::plainLabel(label, labelBox);
    text->setObjectName(QStringLiteral("rowLabel"));
    text->setWordWrap(true);
    settingsRow::styleLabel(text);
    lb->addWidget(text);
    m_info = new QLabel(labelBox);
    m_info->setObjectName(QStringLiteral("infoIcon"));
    m_info->setPixmap(infoPixmap(18, devicePixelRatioF()));
    m_info->setToolTip(tooltip);
    // The icon has no text of its own, so the tooltip also serves screen readers.
    m_info->setAccessibleName(tooltip);
    lb->addWidget(m_info);
    lb->addStretch(1);
    // Label and field share the width by stretch 2 to 4, about a third and two thirds.
    row->addWidget(labelBox, 2);
    m_field = new QLineEdit(value, this);
    m_field->setObjectName(QStringLiteral("rowField"));
    m_field->setAccessibleName(label);
    text->setBuddy(m_field);
    if (obscureText)
        m_field->setEchoMode(QLineEdit::Password);
    settingsRow::styleField(m_field);
    row->addWidget(m_field, 4);
    // Only now listening: the initial value is not reported.
    m_debounce = new DebouncedField(m_field, std::move(onChanged), this);
}

void TextInputRow::setTextFromSettings(const QString& text) { m_debounce->setTextFromSettings(text); }

TextInputRow* textInputRow(const QString& label, const QString& tooltip, const QString& value, bool obscureText,
                           std::function<void(QString)> onChanged) {
    return new TextInputRow(label, tooltip, value, obscureText, std::move(onChanged));
}
