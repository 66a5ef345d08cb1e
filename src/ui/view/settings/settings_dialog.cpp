/*
 * Shows the settings as one scrolling list of sections under a title row, and follows theme and
 * language changes while it is open. A theme change recolours the existing widgets in place. A
 * language change renames the title row and has SettingsCategories build a new list, carrying the
 * scroll position and the focus over. The sections share one SettingsController by reference, so
 * it must outlive the dialog.
 */
#include "view/settings/settings_dialog.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/dlg_util.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/dialog_host.h"
#include "view/settings/categories/embedded_rclone.h"
#include "view/settings/categories/etc.h"
#include "view/settings/categories/general.h"
#include "view/settings/categories/interface.h"
#include "view/settings/categories/locations.h"
#include "view/settings/categories/network.h"
#include "view/settings/categories/restore_all_settings.h"

#include "util/text_input_mixin.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

QPointer<SettingsDialog> SettingsDialog::show(QWidget* context) { return show(context, SettingsController::instance()); }

// The size of 800 by 650 is given again to the container in the constructor. The returned handle
// turns null once the dialog is deleted.
QPointer<SettingsDialog> SettingsDialog::show(QWidget* context, SettingsController& settings) {
    Q_UNUSED(context);
    auto* dlg = new SettingsDialog(settings);
    QPointer<SettingsDialog> handle(dlg);
    showDraggableDialog(dlg, 800, 650, true);
    return handle;
}

SettingsDialog::SettingsDialog(SettingsController& settings, QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("settingsDialog"));
    setAccessibleName(t.settings());

    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    QLabel* title = components::plainLabel(t.settings());
    m_title = title;
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = theme.font();
    f.setPixelSize(24);
    title->setFont(f);
    components::setTextColor(title, theme.onSurface);
    tl->addWidget(title, 1);
    QAbstractButton* close = makeCloseIconButton();
    // The title and the close button are kept as members because they lie outside the list of
    // sections, so retranslate() has to rename them itself.
    m_close = close;
    close->setObjectName(QStringLiteral("closeIconButton"));
    close->setAccessibleName(t.close());
    tl->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QAbstractButton::clicked, this, [this] { DialogHost::instance().close(this); });

    m_categories = new SettingsCategories(settings);
    auto* container = new CustomContainerInDlg(m_categories, 800, 650, QMargins(8, 8, 8, 8));
    auto* frame = new CustomDialog(titleRow, container, {}, 0.0);
    frame->setContentHorizontalPadding(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Dark mode and the theme colour change here, while the dialog is open.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { restyle(); });
    // So does the language. The language is usually chosen in this dialog's own
    // dropdown: its sections are made again once that choice has returned.
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { retranslate(); }); });
}

// Only the title row is renamed piece by piece. The sections take their texts when they are
// constructed, so they are replaced as a whole.
void SettingsDialog::retranslate() {
    const AppLocalizations& t = AppLocalizations::current();
    // A screen reader already running hears the new names.
    components::setAccessibleNameTold(this, t.settings());
    m_title->setText(t.settings());
    components::setAccessibleNameTold(m_close, t.close());
    m_close->setToolTip(t.close());
    m_categories->rebuild();
}

// findChildren() searches all levels, so this reaches the widgets inside the sections as well as
// the title row.
void SettingsDialog::restyle() {
    const AppTheme& theme = AppTheme::current();
    // Labels named "infoIcon" or "dialogText" are left out of this pass. Another label that needs
    // a colour of its own must be excluded here too, or have it set again in its section's
    // restyle().
    for (QLabel* l : findChildren<QLabel*>())
        if (l->objectName() != QLatin1String("infoIcon") && l->objectName() != QLatin1String("dialogText"))
            components::setTextColor(l, theme.onSurface);
    for (QCheckBox* b : findChildren<QCheckBox*>())
        components::setTextColor(b, theme.onSurface);
    for (QLineEdit* e : findChildren<QLineEdit*>())
        settingsRow::styleField(e);
    // Buttons opt in through the dynamic property "onSurfaceText". Where it was never set,
    // property() returns an invalid QVariant, toBool() gives false and the button keeps its
    // colour.
    for (CustomTextButton* b : findChildren<CustomTextButton*>())
        if (b->property("onSurfaceText").toBool())
            b->setColor(theme.onSurface);
    // Runs after the general passes, so colours a section sets for itself win over them.
    for (settingsCategories::SettingsCategory* c : findChildren<settingsCategories::SettingsCategory*>())
        c->restyle();
    update();
}

SettingsCategories::SettingsCategories(SettingsController& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName(QStringLiteral("settingsCategories"));
    auto* area = new QScrollArea(this);
    // A frame round controls that take the keys themselves, no stop of its own
    // (a reader would hear an unnamed scroll area between them).
    area->setFocusPolicy(Qt::NoFocus);
    m_area = area;
    area->setObjectName(QStringLiteral("settingsScrollArea"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->viewport()->setAutoFillBackground(false);
    const AppTheme& theme = AppTheme::current();
    // The thumb always shows; the track does not.
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(AppTheme::withOpacity(theme.onSurface, 0.35).name(QColor::HexArgb)));
    // The scroll area takes ownership of the list, which is why rebuild() never deletes the old
    // one itself.
    area->setWidget(buildList());
    area->widget()->setAutoFillBackground(false); // setWidget turns it on
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(area);
}

// Makes a fresh list on each call, for the constructor and for rebuild(). It has no parent yet, so
// the caller must hand it to the scroll area. A new section belongs among those below, in the
// order in which it should appear.
QWidget* SettingsCategories::buildList() {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("settingsList"));
    list->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(4, 4, 12, 4);
    col->setSpacing(20);
    using namespace settingsCategories;
    col->addWidget(new General(m_settings));
    col->addWidget(new Locations(m_settings));
    col->addWidget(new Interface(m_settings));
    col->addWidget(new EmbeddedRclone(m_settings));
    col->addWidget(new Network(m_settings));
    col->addWidget(new Etc(m_settings));
    col->addWidget(new RestoreAllSettings(m_settings));
    // Takes up spare height, so the sections stay at the top when the list is shorter than the
    // view.
    col->addStretch(1);
    return list;
}

// Replaces all sections. What should survive, the scroll position and the focused control, has to
// be read first, because setWidget() deletes the old list.
void SettingsCategories::rebuild() {
    const int scrolled = m_area->verticalScrollBar()->value();
    QWidget* focused = QApplication::focusWidget();
    // The name is remembered rather than the pointer, since the focused widget is deleted with its
    // list. If the focus is outside the list, as on the close button, the name stays empty and the
    // focus is left alone.
    const QString focusName = focused && m_area->widget()->isAncestorOf(focused) ? focused->objectName() : QString();
    // The old sections go with their list; fields still waiting to write do so then.
    m_area->setWidget(buildList());
    QWidget* list = m_area->widget();
    list->setAutoFillBackground(false);
    // Qt does not show a widget that is set on an already visible scroll area; without this call
    // the list would stay hidden.
    list->show();
    // Lays out the new list now instead of at the next event, so sizes are as current as possible
    // for the first restore.
    if (list->layout())
        list->layout()->activate();
    // findChild() returns one match, so the focus returns reliably only to controls whose object
    // name is unique in the list. If the name no longer exists, nothing is focused.
    if (!focusName.isEmpty())
        if (auto* again = list->findChild<QWidget*>(focusName))
            again->setFocus(Qt::OtherFocusReason);
    // The scroll range follows the new list's size once it is laid out.
    QPointer<QScrollArea> area(m_area);
    // Guarded by a QPointer, as it runs a second time later, when the area might be gone.
    auto restore = [area, scrolled] {
        if (area)
            area->verticalScrollBar()->setValue(scrolled);
    };
    restore();
    // setValue() cuts the value to the current range: with 900 remembered and a maximum still at
    // 0, the first call ends at 0. Once the range has grown to 1200, this second call reaches 900.
    // Passing `this` drops the call if the widget is deleted first.
    QTimer::singleShot(0, this, restore);
}
