/*
 * Builds the labelled schedule fields and checks their texts before use. The validator and the
 * text field work together: each typed edit runs through acceptsTypedScheduleText, a refused one
 * leaves the text alone and makes QLineEdit emit inputRejected, and the range hint turns into an
 * error message until the next text change. validateSchedulingInputValues is a separate last step
 * over the finished texts.
 */
#include "view/mount_and_sync/schedule_input.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/dlg_util.h"
#include "util/schedule.h"

#include <QHBoxLayout>
#include <QLabel>

CustomRangeFormatter::CustomRangeFormatter(int min, int max, QObject* parent)
    : QValidator(parent), m_min(min), m_max(max) {}

QString CustomRangeFormatter::formatEditUpdate(const QString& oldValue, const QString& newValue) const {
    return acceptsTypedScheduleText(newValue, m_min, m_max) ? newValue : oldValue;
}

// Unfinished texts such as "5," are reported as Acceptable, not Intermediate, in line with the
// test in formatEditUpdate. Invalid is what makes QLineEdit refuse the edit.
QValidator::State CustomRangeFormatter::validate(QString& input, int&) const {
    return acceptsTypedScheduleText(input, m_min, m_max) ? Acceptable : Invalid;
}

NumberInputField::NumberInputField(const QString& label, const QString& text, int min, int max, bool readonly,
                                   bool showRange, QWidget* parent)
    : QWidget(parent) {
    const AppTheme& theme = AppTheme::current();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = new QLabel(label + u':');
    name->setFixedWidth(100);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name()));
    row->addWidget(name);
    m_edit = new QLineEdit(text);
    m_edit->setObjectName(QStringLiteral("scheduleField"));
    m_edit->setAccessibleName(label);
    m_edit->setFixedWidth(70);
    m_edit->setReadOnly(readonly);
    m_edit->setValidator(new CustomRangeFormatter(min, max, m_edit));
    QFont f = m_edit->font();
    f.setPixelSize(12);
    m_edit->setFont(f);
    const QColor grey = AppTheme::withOpacity(theme.onSurface, 0.45);
    // HexArgb keeps the 45 percent opacity in the border colour; a plain name() would drop it.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 2px 6px;"
                                         " background: transparent; color: %2; }")
                              .arg(grey.name(QColor::HexArgb), theme.onSurface.name()));
    row->addWidget(m_edit);
    if (showRange) {
        auto* hint = new QLabel(AppLocalizations::current().rangeHint(min, max));
        hint->setObjectName(QStringLiteral("scheduleRangeHint"));
        hint->setMinimumWidth(70);
        QFont hf = hint->font();
        hf.setPixelSize(11);
        hint->setFont(hf);
        const QString rangeStyle =
            QStringLiteral("color: %1;").arg(AppTheme::withOpacity(theme.onSurface, 0.9).name(QColor::HexArgb));
        hint->setStyleSheet(rangeStyle);
        row->addWidget(hint);
        // A refused key press ("75" in Minute leaves "7") says why where the range is,
        // until the field's text changes again.
        const QString range = hint->text();
        const QString refused = AppLocalizations::current().scheduleInputRefused(min, max);
        const QString refusedStyle = QStringLiteral("color: %1;").arg(theme.error.name());
        // The label is the context object, so both connections end with it. The strings are
        // captured by value because the lambdas outlive this constructor.
        connect(m_edit, &QLineEdit::inputRejected, hint, [hint, refused, refusedStyle] {
            hint->setText(refused);
            hint->setStyleSheet(refusedStyle);
        });
        connect(m_edit, &QLineEdit::textChanged, hint, [hint, range, rangeStyle] {
            hint->setText(range);
            hint->setStyleSheet(rangeStyle);
        });
    }
    row->addStretch();
}

NumberInputField* buildNumberInputField(const QString& label, const QString& text, int min, int max, bool readonly,
                                        bool showRange, QWidget* parent) {
    return new NumberInputField(label, text, min, max, readonly, showRange, parent);
}

// None of the pointers may be null. The texts are rewritten in place, whatever the function
// returns.
bool validateSchedulingInputValues(const QList<QString*>& texts, bool warning) {
    bool any = false;
    for (QString* t : texts) {
        if (!t->isEmpty())
            *t = validateInputValue(*t);
        // Tested after the rewrite, so a text that comes back empty does not count as a value.
        any = any || !t->isEmpty();
    }
    if (!any && warning) {
        const AppLocalizations& l = AppLocalizations::current();
        // The button text is fixed English.
        showAlertDialog(QStringLiteral("OK"), l.schedulingPleaseEnterValidValuesForScheduling(), l.scheduling());
    }
    return any;
}
