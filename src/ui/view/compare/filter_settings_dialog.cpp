/*
 * Lets the user edit a copy of the stored filters and puts it back as exclude rules on OK. The
 * constructor builds the widgets and fills them through setForm(); from there the widget signals
 * write into m_form, and the tree shows the nodes under m_form.roots. accept() replaces the stored
 * rules, while the ways of giving up go through dismiss(), where m_userInput decides whether the
 * user is asked. That flag has to stay false until the user acts.
 */
#include "view/compare/filter_settings_dialog.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/filter_tree_view.h"
#include "view/components/ui_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

QPointer<FilterSettingsDialog> FilterSettingsDialog::show(FilterSettingsNotifier* settings) {
    UsageDataCollector::instance().logEvent(QStringLiteral("show_filter_setting_dlg"));
    auto* dialog = new FilterSettingsDialog(settings);
    DialogHost::instance().show(dialog, DialogOptions{});
    return dialog;
}

// Null settings select the shared filterSettingsProvider(). The pointer is kept but not owned, so
// a settings object passed in has to outlive the dialog.
FilterSettingsDialog::FilterSettingsDialog(FilterSettingsNotifier* settings, QWidget* parent)
    : QWidget(parent), m_settings(settings ? settings : &filterSettingsProvider()) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("filterSettingsDialog"));
    setAccessibleName(t.filter());
    setAutoFillBackground(true);
    setFixedSize(532, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    QLabel* title = CustomDialog::titleLabel(t.filter());
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(uiIcon(QStringLiteral("close"), theme.iconColor), QString());
    close->setObjectName(QStringLiteral("filterCloseButton"));
    close->setAccessibleName(t.close());
    close->setFlat(true);
    close->setFixedSize(28, 28);
    connect(close, &QPushButton::clicked, this, [this] { DialogHost::instance().dismiss(this); });
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    auto* sizeRow = new QHBoxLayout;
    m_sizeSwitch = new QCheckBox(t.dontCompareFilesOver() + QStringLiteral(" :"));
    m_sizeSwitch->setObjectName(QStringLiteral("maxSizeSwitch"));
    connect(m_sizeSwitch, &QCheckBox::toggled, this, [this](bool on) { m_form.maxSizeEnabled = on; });
    m_sizeField = new QLineEdit;
    m_sizeField->setObjectName(QStringLiteral("maxSizeField"));
    m_sizeField->setAccessibleName(t.dontCompareFilesOver());
    m_sizeField->setFixedWidth(80);
    m_sizeField->setMaxLength(80);
    // The pattern admits digits or nothing at all. Up to 80 digits fit the field, far more than a
    // 64-bit integer holds, so it is buildExcludeRules() that can still refuse the number, and
    // accept() shows its error.
    m_sizeField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    connect(m_sizeField, &QLineEdit::textChanged, this, [this](const QString& text) { m_form.maxSizeText = text; });
    sizeRow->addWidget(m_sizeSwitch);
    sizeRow->addWidget(m_sizeField);
    sizeRow->addWidget(components::plainLabel(QStringLiteral("MB")));
    sizeRow->addStretch(1);
    outer->addLayout(sizeRow);
    outer->addSpacing(12);

    QLabel* specify = components::plainLabel(t.specifyWhichFilesToLeaveOutOfComparison());
    specify->setWordWrap(true);
    outer->addWidget(specify);

    m_tree = new FilterTreeView;
    m_tree->setObjectName(QStringLiteral("filterTree"));
    m_tree->setAccessibleName(t.specifyWhichFilesToLeaveOutOfComparison());
    m_tree->setMinimumHeight(260);
    // Rows as high as the check boxes are, or a row cuts its box's top and bottom
    // edges and the boxes run together into one column.
    m_tree->setStyleSheet(QStringLiteral("QTreeView { border: 1px solid %1; } QTreeView::item { min-height: 24px; }")
                              .arg(theme.divider.name()));
    outer->addWidget(m_tree, 1);

    auto* addRow = new QHBoxLayout;
    m_addField = new QLineEdit;
    m_addField->setObjectName(QStringLiteral("addPatternField"));
    m_addField->setPlaceholderText(t.fileNameOrFileExtension());
    m_addField->setToolTip(t.fileNameOrFileExtensionTooltip());
    m_addField->setAccessibleName(t.fileNameOrFileExtension());
    connect(m_addField, &QLineEdit::returnPressed, this, &FilterSettingsDialog::addPattern);
    auto* add = new QPushButton(t.add());
    add->setObjectName(QStringLiteral("addPatternButton"));
    add->setFixedHeight(25);
    connect(add, &QPushButton::clicked, this, &FilterSettingsDialog::addPattern);
    addRow->addWidget(m_addField, 1);
    addRow->addSpacing(10);
    addRow->addWidget(add);
    outer->addLayout(addRow);

    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    auto* reset = new QPushButton(uiIcon(QStringLiteral("refresh"), theme.iconColor), t.resetToDefault());
    reset->setObjectName(QStringLiteral("resetFiltersButton"));
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [this] { resetToDefault(); });
    resetRow->addWidget(reset);
    outer->addLayout(resetRow);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("filterCancelButton"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { DialogHost::instance().dismiss(this); });
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("filterOkButton"));
    connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
    actions->addWidget(cancel);
    actions->addWidget(ok);
    outer->addLayout(actions);

    // The theme's colours whatever window hosts the dialog.
    QPalette pal = theme.palette();
    pal.setColor(QPalette::Window, theme.surface);
    setPalette(pal);

    // setForm() writes to the size widgets and the tree, so it comes after all of them exist. It
    // also comes before the connections to touched below, or a tree signal sent while loading
    // could mark an untouched form as edited.
    setForm(buildFilterSettingsForm(m_settings->loadFilters()));
    // What the user changed since the dialog opened goes only once they say so
    // (Cancel, Escape, the close button or a click outside ask first).
    const auto touched = [this] { m_userInput = true; };
    // clicked and textEdited report the user's actions and are not sent by setChecked() or
    // setText(), unlike toggled and textChanged used above. Filling the form from code therefore
    // leaves m_userInput alone.
    connect(m_sizeSwitch, &QCheckBox::clicked, this, touched);
    connect(m_sizeField, &QLineEdit::textEdited, this, touched);
    connect(m_addField, &QLineEdit::textEdited, this, touched);
    connect(m_tree, &FilterTreeView::nodesChanged, this, touched);
    DialogHost::setUnsavedInputCheck(this, [this] { return m_userInput; });
    // Labels without a colour of their own take the dialog surface's text colour.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->styleSheet().isEmpty() && !l->palette().isBrushSet(QPalette::Active, QPalette::WindowText))
            components::setTextColor(l, AppTheme::current().onSurface);
}

// Takes over a whole form and shows it. m_form is assigned first because the widgets are filled
// from it and the tree gets m_form.roots; the blocked signals keep the field handlers from writing
// back meanwhile.
void FilterSettingsDialog::setForm(FilterSettingsForm form) {
    m_form = std::move(form);
    const QSignalBlocker a(m_sizeSwitch), b(m_sizeField);
    m_sizeSwitch->setChecked(m_form.maxSizeEnabled);
    m_sizeField->setText(m_form.maxSizeText);
    m_tree->setRoots(m_form.roots);
}

// Return in the field and the Add button both end here. Names are compared after trimming: with
// "*.tmp" already under Others, typing " *.tmp " adds no second node and just refreshes and opens
// the group.
void FilterSettingsDialog::addPattern() {
    m_userInput = true;
    const QString text = m_addField->text().trimmed();
    if (!m_form.others->childNames().contains(text))
        m_form.others->children.append(FilterTreeNode::create(text, false, true));
    updateIndeterminateState(m_form.roots);
    m_tree->refresh();
    m_tree->expandNode(m_form.others);
    m_addField->clear();
}

QCoro::Task<void> FilterSettingsDialog::resetToDefault() {
    // The dialog can go away while the confirmation is open, and this coroutine would then resume
    // with a dangling this. The QPointer is tested before the first member is used.
    const QPointer<FilterSettingsDialog> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    // Named values: GCC 12 destroys temporaries in an awaited call's arguments twice.
    const QString message = t.resetFiltersMsg();
    const QString title = t.resetFilters();
    const QString proceed = t.ok();
    const bool yes = co_await showConfirmDialog(message, title, proceed);
    if (!self || !yes)
        co_return;
    m_userInput = true;
    m_settings->clearFilters();
    setForm(buildFilterSettingsForm(FilterSettingsNotifier::extractCheckedFilters(defaultFilters())));
    // The size limit ends up off and empty whatever the defaults put there. m_form is set by hand
    // since the blocked widgets below do not report the change.
    m_form.maxSizeEnabled = false;
    m_form.maxSizeText.clear();
    const QSignalBlocker a(m_sizeSwitch), b(m_sizeField);
    m_sizeSwitch->setChecked(false);
    m_sizeField->clear();
}

// Rules are built before anything stored is touched, so a form that buildExcludeRules() refuses
// leaves the saved filters and the open dialog as they were.
bool FilterSettingsDialog::accept() {
    QString error;
    const auto rules = buildExcludeRules(m_form, &error);
    if (!rules) {
        showMessageDialog(AppLocalizations::current().filter(), error);
        return false;
    }
    // The rules hold the full choice, so the old set is emptied first; otherwise a pattern the
    // user has just unticked would remain beside the new ones.
    m_settings->clearFilters();
    for (const ExcludeRule& rule : *rules)
        m_settings->addFilter(rule);
    m_settings->saveFilters();
    // close() rather than dismiss(): the edits are saved, so there is nothing left to ask about.
    DialogHost::instance().close(this);
    return true;
}
