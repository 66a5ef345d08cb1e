#include "view/remote/remote_config_dialog.h"

#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetch_remote_list.h"
#include "controller/providers.h"
#include "controller/remote_controller.h"
#include "l10n/app_localizations.h"
#include "platform/console.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/remote/remote_wizard_widgets.h"

#include <QApplication>
#include <QAction>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const AppLocalizations& tr_() {
    return AppLocalizations::current();
}

const QString kICloudDrive = QStringLiteral("iclouddrive");

QFont fontPx(int px, QFont::Weight weight = QFont::Normal) {
    QFont f = AppTheme::current().font();
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

QLabel* textLabel(const QString& text, int px, const QColor& color, QFont::Weight weight = QFont::Normal) {
    QLabel* l = components::plainLabel(text);
    l->setFont(fontPx(px, weight));
    components::setTextColor(l, color);
    return l;
}

// The empty selection: no name, no prefix, description "null", no options.
ProviderItem placeholderProvider() {
    ProviderItem p;
    p.description = QStringLiteral("null");
    return p;
}

// A configuration value as the text of a field.
QString valueText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    default:
        return v.toVariant().toString();
    }
}
} // namespace

RemoteConfigDialog* RemoteConfigDialog::show(const QString& title, std::optional<QString> editRemoteName,
                                             std::function<void()> onNewRemoteAdded) {
    auto* dialog = new RemoteConfigDialog(title, std::move(editRemoteName), std::move(onNewRemoteAdded));
    QPointer<RemoteConfigDialog> handle(dialog);
    DialogHost::instance().show(dialog);
    return handle;
}

RemoteConfigDialog::RemoteConfigDialog(const QString& title, std::optional<QString> editRemoteName,
                                       std::function<void()> onNewRemoteAdded, QWidget* parent)
    : QWidget(parent), m_title(title), m_editRemoteName(std::move(editRemoteName)),
      m_onNewRemoteAdded(std::move(onNewRemoteAdded)), m_selected(placeholderProvider()) {
    setObjectName(QStringLiteral("remoteConfigDialog"));
    const AppTheme& t = AppTheme::current();
    for (const ProviderItem& p : Providers::instance().providers())
        m_providers.append(ProviderItem::copy(p));
    for (int i = 0; i < m_providers.size(); ++i)
        m_shown.append(i);
    // Opened before rclone's provider list arrived (just after start): the
    // list is taken when it comes, instead of staying empty.
    if (m_providers.isEmpty())
        connect(&Providers::instance(), &Providers::changed, this, &RemoteConfigDialog::adoptArrivedProviders);

    // Title row: the title, the close cross.
    auto* titleRow = new QWidget;
    auto* th = new QHBoxLayout(titleRow);
    th->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = textLabel(title, 22, t.onSurface, QFont::Medium);
    m_titleLabel->setObjectName(QStringLiteral("wizardTitle"));
    th->addWidget(m_titleLabel, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(components::materialIcon(QStringLiteral("close"), t.onSurface));
    close->setIconSize({22, 22});
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(tr_().close());
    close->setAccessibleName(tr_().close());
    connect(close, &QToolButton::clicked, this, [this] { DialogHost::instance().dismiss(this); });
    th->addWidget(close);

    // Content: the notice line and the box with the steps and the four pages.
    auto* content = new QWidget;
    content->setFixedSize(620, 600);
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(8);
    m_notice = textLabel(QStringLiteral("* ") + tr_().changeConfirmedFields(), 12,
                         AppTheme::withOpacity(t.onSurface, 0.8));
    m_notice->setWordWrap(true);
    cv->addWidget(m_notice);
    auto* inner = new QWidget;
    auto* iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(8);
    m_steps = new WizardStepIndicator;
    m_steps->setTitles({tr_().provider(), tr_().options(), tr_().name(), tr_().save()});
    m_steps->setFixedHeight(44);
    connect(m_steps, &WizardStepIndicator::stepTapped, this, &RemoteConfigDialog::goToPage);
    iv->addWidget(m_steps);
    m_stack = new QStackedWidget;
    for (int i = 0; i < 4; ++i)
        m_stack->addWidget(new QWidget);
    buildProviderPage(m_stack->widget(0));
    buildOptionsPage(m_stack->widget(1));
    buildNamePage(m_stack->widget(2));
    buildSavePage(m_stack->widget(3));
    iv->addWidget(m_stack, 1);
    cv->addWidget(new CustomContainerInDlg(inner, std::nullopt, std::nullopt, QMargins(12, 10, 12, 12)), 1);

    // Actions: Back (pages 2-4), Next (1-3) or Save (4). Always enabled.
    m_back = new CustomFilledButton([this] { previousPage(); }, tr_().back());
    m_back->setObjectName(QStringLiteral("backButton"));
    m_next = new CustomFilledButton([this] { nextPage(); }, tr_().next());
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_save = new CustomFilledButton([this] { nextPage(); }, tr_().save());
    m_save->setObjectName(QStringLiteral("saveButton"));
    for (CustomFilledButton* b : {m_back, m_next, m_save})
        b->setAccessibleName(qobject_cast<QLabel*>(b->child())->text());
    // Return in a field goes on (the name field: to the save page), as Next or Save.
    DialogHost::setDefaultButton(m_next);
    DialogHost::setDefaultButton(m_save);

    auto* frame = new CustomDialog(titleRow, content, {m_back, m_next, m_save}, 12.0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Without a list because its last load failed: why, with Try again.
    if (m_providers.isEmpty())
        adoptArrivedProviders();

    if (m_editRemoteName) {
        m_nameField->edit()->setText(*m_editRemoteName);
        m_remoteName = *m_editRemoteName;
        // After the first frame: the remote's settings.
        QTimer::singleShot(0, this, [this] { [[maybe_unused]] auto running = loadRemoteToEdit(this); });
    } else {
        [[maybe_unused]] auto running = loadServerVersion(this);
    }
    refresh();
    m_openedInput = inputFingerprint();
    DialogHost::setUnsavedInputCheck(this, [this] { return hasUnsavedInput(); });
}

QString RemoteConfigDialog::inputFingerprint() const {
    QStringList parts{m_selected.name, m_remoteName};
    for (const Option& o : m_selected.options)
        parts << o.text;
    return parts.join(QChar(0x1f));
}

bool RemoteConfigDialog::hasUnsavedInput() const { return inputFingerprint() != m_openedInput; }

QCoro::Task<void> RemoteConfigDialog::loadServerVersion(QPointer<RemoteConfigDialog> self) {
    const std::optional<API::ServerVersion> server = co_await API::serverVersion();
    if (!self)
        co_return;
    self->m_server = server;
    if (self->m_nameInfo) {
        self->m_nameInfo->setToolTip(RemoteController::remoteNameRule(server));
        self->m_nameInfo->setAccessibleDescription(self->m_nameInfo->toolTip());
    }
    self->refresh(); // a name typed meanwhile is checked by this rclone's rule
}

RemoteConfigDialog::~RemoteConfigDialog() = default;

BusyOverlay* RemoteConfigDialog::busyOverlay() const { return m_overlay; }

QStringList RemoteConfigDialog::shownProviderNames() const {
    QStringList names;
    for (int i : m_shown)
        names << m_providers[i].name;
    return names;
}

// --- Page 1: provider -------------------------------------------------------------

void RemoteConfigDialog::buildProviderPage(QWidget* page) {
    const AppTheme& t = AppTheme::current();
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    m_searchLabel = textLabel(tr_().search(), 12, AppTheme::withOpacity(t.onSurface, 0.9), QFont::Medium);
    v->addWidget(m_searchLabel);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(tr_().searchByNameOrDescription());
    m_search->setAccessibleName(tr_().search());
    m_search->setMinimumHeight(34);
    m_search->setFont(fontPx(14));
    m_search->addAction(
        components::materialIcon(QStringLiteral("search"), AppTheme::withOpacity(t.onSurface, 0.7)),
        QLineEdit::LeadingPosition);
    QAction* clear = m_search->addAction(
        components::materialIcon(QStringLiteral("delete"), AppTheme::withOpacity(t.onSurface, 0.7)),
        QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearchAction"));
    // The field's icon buttons are named for assistive technology: the search mark and the bin.
    for (QToolButton* b : m_search->findChildren<QToolButton*>())
        b->setAccessibleName(b->defaultAction() == clear ? tr_().delete_() : tr_().search());
    connect(clear, &QAction::triggered, this, [this] {
        m_search->clear();
        filterSearchResults(QString());
    });
    connect(m_search, &QLineEdit::textChanged, this, &RemoteConfigDialog::filterSearchResults);
    v->addWidget(m_search);

    m_model = new ProviderListModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("providerList"));
    m_list->setAccessibleName(tr_().provider());
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ProviderRowDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width: it scrolls up and down only.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { onSelectedProvider(i.row()); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex& i) { onSelectedProvider(i.row()); });
    // Space chooses the row the keys are on, as Return and a click do.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        if (m_list->currentIndex().isValid())
            onSelectedProvider(m_list->currentIndex().row());
    });
    QList<ProviderItem> rows;
    for (int i : m_shown)
        rows << m_providers[i];
    m_model->setRows(rows);
    v->addWidget(m_list, 1);

    m_icloudNotice = textLabel(tr_().noticeRcloneConfigCLI(), 13, QColor(Qt::red));
    m_icloudNotice->setObjectName(QStringLiteral("icloudNotice"));
    m_icloudNotice->setWordWrap(true);
    m_icloudNotice->hide();
    v->addWidget(m_icloudNotice);

    // A read that failed (the provider list, or the remote to edit): why, and Try again.
    m_loadFailed = new QWidget;
    m_loadFailed->setObjectName(QStringLiteral("loadFailed"));
    auto* failedRow = new QHBoxLayout(m_loadFailed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    m_loadFailedText = textLabel(QString(), 13, t.dark ? QColor(0xEF, 0x9A, 0x9A) : QColor(0xC6, 0x28, 0x28));
    m_loadFailedText->setObjectName(QStringLiteral("loadFailedText"));
    m_loadFailedText->setWordWrap(true);
    failedRow->addWidget(m_loadFailedText, 1);
    auto* retry = new CustomFilledButton([this] {
        std::function<void()> again = m_retry;
        hideLoadFailure();
        if (again)
            again();
    }, tr_().tryAgain());
    retry->setObjectName(QStringLiteral("tryAgainButton"));
    retry->setAccessibleName(tr_().tryAgain());
    failedRow->addWidget(retry, 0, Qt::AlignVCenter);
    m_loadFailed->hide();
    v->insertWidget(v->indexOf(m_list), m_loadFailed);
}

void RemoteConfigDialog::showLoadFailure(const QString& text, std::function<void()> retry) {
    m_loadFailedText->setText(text);
    m_loadFailed->setAccessibleDescription(text);
    m_retry = std::move(retry);
    m_loadFailed->show();
}

void RemoteConfigDialog::hideLoadFailure() {
    m_retry = nullptr;
    m_loadFailed->hide();
}

void RemoteConfigDialog::adoptArrivedProviders() {
    if (!m_providers.isEmpty())
        return;
    if (Providers::instance().providers().isEmpty()) {
        // No list: why, and a way to ask again (not while a load is on its way).
        if (!Providers::instance().isFetching() && !Providers::instance().lastError().isEmpty())
            showLoadFailure(tr_().providersUnreadable(Providers::instance().lastError()), [] {
                [[maybe_unused]] auto loading = Providers::instance().fetchProviders();
            });
        return;
    }
    hideLoadFailure();
    disconnect(&Providers::instance(), &Providers::changed, this, &RemoteConfigDialog::adoptArrivedProviders);
    for (const ProviderItem& p : Providers::instance().providers())
        m_providers.append(ProviderItem::copy(p));
    // What the user typed meanwhile filters the list that came.
    filterSearchResults(m_searchText);
    // A remote to edit is shown with its backend once the backend is known
    // (a load still waiting for rclone finds it by itself).
    if (m_editRemoteName && m_editLoadEnded && m_selected.name.isEmpty())
        [[maybe_unused]] auto running = loadRemoteToEdit(this);
}

void RemoteConfigDialog::filterSearchResults(const QString& text) {
    m_selectedRow = -1;
    m_selected = placeholderProvider();
    m_storedSecrets.clear();
    m_searchText = text;
    m_shown.clear();
    const QString needle = text.toLower();
    for (int i = 0; i < m_providers.size(); ++i) {
        const ProviderItem& p = m_providers[i];
        if (needle.isEmpty() || p.name.toLower().contains(needle) || p.description.toLower().contains(needle))
            m_shown.append(i);
    }
    QList<ProviderItem> rows;
    for (int i : m_shown)
        rows << m_providers[i];
    m_model->setRows(rows);
    rebuildOptionRows();
    refresh();
}

void RemoteConfigDialog::onSelectedProvider(int row) {
    if (row < 0 || row >= m_shown.size()) return;
    const int before = m_selectedRow;
    const ProviderItem& chosen = m_providers[m_shown[row]];
    if (row == before && chosen.name == m_selected.name) {
        // The provider already chosen, chosen again (Space, Return or a click
        // on its row): nothing changes. Its options stay as they are (those of
        // the remote being edited, with its stored secrets, or those typed).
        if (m_list->currentIndex().row() != row)
            m_list->setCurrentIndex(m_model->index(row));
        return;
    }
    m_selectedRow = row;
    // Always from the defaults, as the provider list holds the backend.
    const ProviderItem& shown = m_providers[m_shown[row]];
    const ProviderItem* held = Providers::instance().provider(shown.name);
    m_selected = ProviderItem::copy(held ? *held : shown);
    m_storedSecrets.clear();
    m_model->setSelectedRow(row);
    // The chosen row is the list's current row (where the keyboard and a screen reader are).
    if (m_list->currentIndex().row() != row)
        m_list->setCurrentIndex(m_model->index(row));
    // Its radio mark is on (and the one before it off): a reader hears it.
    QAccessible::State checked;
    checked.checked = true;
    if (before >= 0 && before != row && before < m_model->rowCount())
        components::sendItemStateChanged(m_list, m_model->index(before), checked);
    components::sendItemStateChanged(m_list, m_model->index(row), checked);
    rebuildOptionRows();
    refresh();
}

void RemoteConfigDialog::scrollToIndex(int row) {
    if (row >= 0) m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
}

// --- Page 2: options --------------------------------------------------------------

void RemoteConfigDialog::buildOptionsPage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    m_optionsScroll = new QScrollArea;
    m_optionsScroll->setObjectName(QStringLiteral("optionsList"));
    m_optionsScroll->setAccessibleName(tr_().options());
    // The keys go to the option fields; the area scrolls to the field that has them.
    m_optionsScroll->setFocusPolicy(Qt::NoFocus);
    m_optionsScroll->setWidgetResizable(true);
    m_optionsScroll->setFrameShape(QFrame::NoFrame);
    m_optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_optionsScroll->viewport()->setAutoFillBackground(false);
    v->addWidget(m_optionsScroll, 1);
    m_advancedButton = new CustomTextButton(tr_().showAdvancedOptions());
    m_advancedButton->setObjectName(QStringLiteral("advancedButton"));
    connect(m_advancedButton, &QAbstractButton::clicked, this, [this] { setAdvancedShown(!m_advanced); });
    v->addWidget(m_advancedButton, 0, Qt::AlignHCenter);
    rebuildOptionRows();
}

void RemoteConfigDialog::rebuildOptionRows() {
    const AppTheme& t = AppTheme::current();
    m_optionRows.clear();
    m_formValidated = false;
    auto* box = new QWidget;
    box->setAutoFillBackground(false);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(4, 4, 12, 4);
    v->setSpacing(10);
    for (int i = 0; i < m_selected.options.size(); ++i) {
        const Option& o = m_selected.options[i];
        OptionRow r;
        r.option = i;
        r.row = new QWidget;
        r.row->setObjectName(QStringLiteral("optionRow_") + o.name);
        auto* h = new QHBoxLayout(r.row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        r.field = new LabeledField;
        r.field->setObjectName(QStringLiteral("optionField_") + o.name);
        r.field->setLabel(o.name + (o.required ? QStringLiteral("*") : QString()));
        r.field->edit()->setText(o.text);
        if (o.isPassword) r.field->edit()->setEchoMode(QLineEdit::Password);
        const bool hasExamples = !o.examples.value_or(QList<Example>()).isEmpty();
        if (hasExamples || o.type == QLatin1String("bool")) {
            r.dropDown = r.field->edit()->addAction(
                components::materialIcon(QStringLiteral("arrow_drop_down"), t.onSurface),
                QLineEdit::TrailingPosition);
            r.dropDown->setObjectName(QStringLiteral("dropDown"));
            connect(r.dropDown, &QAction::triggered, this, [this, i] { openOptionSheet(i); });
        }
        connect(r.field->edit(), &QLineEdit::textChanged, this,
                [this, i](const QString& text) { onOptionEdited(i, text); });
        h->addWidget(r.field, 1, Qt::AlignTop);
        // Dimmed in the light theme only: on the dark rows a dimmed grey reads below 4.5:1.
        QLabel* help = textLabel(o.help, 12, t.dark ? t.onSurface : AppTheme::withOpacity(t.onSurface, 0.7));
        help->setWordWrap(true);
        help->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(help, 2, Qt::AlignTop);
        v->addWidget(r.row);
        m_optionRows.append(r);
    }
    v->addStretch(1);
    m_optionsScroll->setWidget(box);   // deletes the previous rows
    box->setAutoFillBackground(false); // the box's own colour shows through
    m_optionsBox = box;
    // The rows were made apart from the wizard, so their fields would come last
    // in its Tab order (after the close button and the actions, where Tab never
    // reaches them): they go between the page's top and "Show advanced options".
    QWidget* before = m_optionsScroll;
    for (const OptionRow& r : std::as_const(m_optionRows)) {
        QWidget::setTabOrder(before, r.field->edit());
        before = r.field->edit();
    }
    QWidget::setTabOrder(before, m_advancedButton);
}

void RemoteConfigDialog::onOptionEdited(int optionIndex, const QString& text) {
    if (optionIndex >= m_selected.options.size()) return;
    Option& o = m_selected.options[optionIndex];
    o.text = text;
    o.changed = true;
    m_storedSecrets.remove(optionIndex); // typed by the user from now on
    m_formValidated = true;
    refresh();
    validateOptionsForm();
}

void RemoteConfigDialog::validateOptionsForm() {
    for (const OptionRow& r : m_optionRows) {
        const Option& o = m_selected.options[r.option];
        if (!r.row->isHidden() && o.required && o.text.isEmpty())
            appLogDebug(o.name + QStringLiteral(" required true"));
    }
}

void RemoteConfigDialog::updateOptionRows() {
    for (const OptionRow& r : m_optionRows) {
        const Option& o = m_selected.options[r.option];
        const bool advancedOk = !o.advanced || m_advanced;
        if (advancedOk && o.name == QLatin1String("provider")) m_providerValue = o.text;
        r.row->setHidden(!(advancedOk && shouldShowOption(o.provider, m_providerValue)));
        // Examples belong to their provider: no drop-down when none is for this one.
        if (r.dropDown)
            r.dropDown->setVisible(o.type == QLatin1String("bool") ||
                                   !examplesForProvider(o, m_providerValue).isEmpty());
        QString error;
        if (o.required && o.text.isEmpty())
            error = tr_().thisFieldIsRequired();
        r.field->setError(error);
    }
    m_advancedButton->setText(m_advanced ? tr_().hideAdvancedOptions() : tr_().showAdvancedOptions());
}

void RemoteConfigDialog::setAdvancedShown(bool shown) {
    m_advanced = shown;
    refresh();
}

const RemoteConfigDialog::OptionRow* RemoteConfigDialog::optionRow(const QString& name) const {
    const OptionRow* first = nullptr;
    for (const OptionRow& r : m_optionRows) {
        if (m_selected.options[r.option].name != name) continue;
        if (!r.row->isHidden()) return &r;
        if (!first) first = &r;
    }
    return first;
}

LabeledField* RemoteConfigDialog::optionField(const QString& name) const {
    const OptionRow* r = optionRow(name);
    return r ? r->field : nullptr;
}

bool RemoteConfigDialog::isOptionShown(const QString& name) const {
    const OptionRow* r = optionRow(name);
    return r && !r->row->isHidden();
}

void RemoteConfigDialog::openOptionSheet(const QString& optionName) {
    if (const OptionRow* r = optionRow(optionName)) openOptionSheet(r->option);
}

void RemoteConfigDialog::openOptionSheet(int optionIndex) {
    if (optionIndex < 0 || optionIndex >= m_selected.options.size()) return;
    const Option* o = &m_selected.options[optionIndex];
    const QString optionName = o->name;
    const QString providerName = m_selected.name;
    QPointer<RemoteConfigDialog> self(this);
    // The choice goes into the field of this very option of the same provider, if still there.
    auto apply = [self, providerName, optionName, optionIndex](const QString& value) {
        if (!self || self->m_selected.name != providerName) return;
        if (optionIndex >= self->m_selected.options.size()) return;
        Option* option = &self->m_selected.options[optionIndex];
        LabeledField* field = nullptr;
        for (const OptionRow& r : self->m_optionRows)
            if (r.option == optionIndex) field = r.field;
        if (!field || option->name != optionName) return;
        option->changed = true;
        field->edit()->setText(value); // marks, validates and rebuilds
        if (optionName == QLatin1String("provider")) {
            self->m_providerValue = field->edit()->text();
            self->refresh();
        }
    };
    const QList<Example> examples = examplesForProvider(*o, m_providerValue);
    if (!examples.isEmpty()) {
        QList<SheetRow> rows;
        for (const Example& e : examples)
            rows.append({e.value, e.help});
        OptionSheet::open(rows, QString(), QString(), apply);
    } else if (o->type == QLatin1String("bool")) {
        OptionSheet::open({{QStringLiteral("true"), QString()}, {QStringLiteral("false"), QString()}},
                          o->name, o->help, apply);
    }
}

// --- Page 3: name -----------------------------------------------------------------

void RemoteConfigDialog::buildNamePage(QWidget* page) {
    const AppTheme& t = AppTheme::current();
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 24, 0, 0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_nameField = new LabeledField;
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setFixedWidth(400);
    if (m_editRemoteName) {
        m_nameField->setLabel(tr_().remoteName() + QStringLiteral("* (") + tr_().readOnly() +
                              QStringLiteral(")"));
        m_nameField->edit()->setReadOnly(true);
    } else {
        m_nameField->setLabel(tr_().remoteName() + QStringLiteral("*"));
    }
    connect(m_nameField->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_remoteName = text;
        refresh();
    });
    row->addWidget(m_nameField, 0, Qt::AlignTop);
    m_nameInfo = new QLabel;
    m_nameInfo->setObjectName(QStringLiteral("nameInfo"));
    m_nameInfo->setPixmap(components::materialPixmap(
        QStringLiteral("info_outline"), AppTheme::withOpacity(t.onSurface, 0.7), 22, devicePixelRatioF()));
    // The rule of the connected rclone, once its version is known (loadServerVersion).
    m_nameInfo->setToolTip(RemoteController::remoteNameRule(m_server));
    m_nameInfo->setAccessibleDescription(m_nameInfo->toolTip());
    row->addWidget(m_nameInfo, 0, Qt::AlignVCenter);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
}

QString RemoteConfigDialog::remoteNameProblem() const {
    // An existing remote keeps the name it has.
    return m_editRemoteName ? QString() : RemoteController::remoteNameProblem(m_remoteName, m_server);
}

// --- Page 4: save -----------------------------------------------------------------

void RemoteConfigDialog::buildSavePage(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // A frame round controls that take the keys themselves, no stop of its own
    // (a reader would hear an unnamed scroll area between them).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    m_savePage = new QWidget;
    m_savePage->setObjectName(QStringLiteral("savePage"));
    m_saveLayout = new QVBoxLayout(m_savePage);
    m_saveLayout->setContentsMargins(8, 8, 8, 8);
    m_saveLayout->setSpacing(10);
    scroll->setWidget(m_savePage);
    m_savePage->setAutoFillBackground(false);
    v->addWidget(scroll);
}

void RemoteConfigDialog::updateSavePage() {
    const AppTheme& t = AppTheme::current();
    m_ready = false;
    QList<std::pair<QString, QString>> tiles;
    bool oauth = false;
    if (m_selected.name.isEmpty()) {
        tiles.append({tr_().selectProvider(), tr_().chooseAProvider()});
        if (m_remoteName.isEmpty()) tiles.append({tr_().remoteName(), tr_().thisFieldIsRequired()});
        else if (const QString problem = remoteNameProblem(); !problem.isEmpty())
            tiles.append({tr_().remoteName(), problem});
    } else {
        if (m_remoteName.isEmpty()) tiles.append({tr_().remoteName(), tr_().thisFieldIsRequired()});
        else if (const QString problem = remoteNameProblem(); !problem.isEmpty())
            tiles.append({tr_().remoteName(), problem});
        for (const Option* o : missingRequiredOptions(m_selected, m_providerValue))
            tiles.append({o->name, tr_().thisFieldIsRequired()});
        if (tiles.isEmpty()) {
            m_ready = true;
            const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
            oauth = !c || !c->isInternal;
        }
    }
    QString shown = m_ready ? QStringLiteral("ready:%1").arg(oauth) : QString();
    for (const auto& [title, message] : tiles)
        shown += title + QLatin1Char('\n') + message + QLatin1Char('\n');
    if (shown == m_savePageShown) return;
    m_savePageShown = shown;
    while (QLayoutItem* item = m_saveLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_ready) {
        m_saveLayout->addStretch(1);
        QLabel* ready = textLabel(tr_().readyToSave(), 18, t.onSurface, QFont::Bold);
        ready->setObjectName(QStringLiteral("readyToSave"));
        ready->setAlignment(Qt::AlignCenter);
        m_saveLayout->addWidget(ready);
        if (oauth) {
            QLabel* note = textLabel(tr_().addRemoteExtOAuthDescription(), 13, t.error);
            note->setObjectName(QStringLiteral("oauthNotice"));
            note->setWordWrap(true);
            note->setAlignment(Qt::AlignCenter);
            m_saveLayout->addWidget(note);
        }
        m_saveLayout->addStretch(1);
        return;
    }
    // What is missing, one notice for assistive technology: read out when the
    // page shows and again when Save is refused.
    auto* missing = new QWidget;
    missing->setObjectName(QStringLiteral("missingList"));
    auto* mv = new QVBoxLayout(missing);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(10);
    QStringList said;
    for (const auto& [title, message] : tiles) {
        said << title + QStringLiteral(": ") + message;
        // makeTileNeedMsg: the title in bold, the message in red below it.
        auto* tile = new QWidget;
        tile->setObjectName(QStringLiteral("missingTile"));
        auto* tv = new QVBoxLayout(tile);
        tv->setContentsMargins(8, 4, 8, 4);
        tv->setSpacing(2);
        QLabel* tl = textLabel(title, 14, t.onSurface, QFont::Bold);
        tl->setObjectName(QStringLiteral("missingTitle"));
        tv->addWidget(tl);
        tv->addWidget(textLabel(message, 12, t.error));
        mv->addWidget(tile);
    }
    missing->setAccessibleName(said.join(QStringLiteral(". ")));
    components::markAsAlert(missing);
    m_saveLayout->addWidget(missing);
    m_saveLayout->addStretch(1);
}

// --- Steps, pages and buttons -----------------------------------------------------

bool RemoteConfigDialog::checkComplete(int step) const {
    switch (step) {
    case 1:
        return !m_selected.name.isEmpty();
    case 2:
        return !m_selected.name.isEmpty() && missingRequiredOptions(m_selected, m_providerValue).isEmpty();
    case 3:
        return !m_remoteName.isEmpty() && remoteNameProblem().isEmpty();
    default:
        return false;
    }
}

void RemoteConfigDialog::refresh() {
    updateOptionRows(); // first: it takes the provider value from the "provider" field
    updateSavePage();
    m_steps->setState(m_page, {checkComplete(1), checkComplete(2), checkComplete(3), checkComplete(4)});
    m_stack->setCurrentIndex(m_page - 1);
    m_back->setVisible(m_page > 1);
    m_next->setVisible(m_page < 4);
    m_save->setVisible(m_page == 4);
    m_icloudNotice->setVisible(m_shown.size() == 1 && m_providers[m_shown.first()].name == kICloudDrive &&
                               m_selected.name == kICloudDrive);
    m_nameField->setError(m_remoteName.isEmpty() ? tr_().thisFieldIsRequired() : remoteNameProblem());
}

void RemoteConfigDialog::goToPage(int page) {
    if (page < 1 || page > 4) return;
    // Next or Back pressed by the keyboard, or Return in one of the page's
    // fields: the keys go on in the new page (never left on a hidden field).
    const QWidget* focused = QApplication::focusWidget();
    const QWidget* leaving = m_stack->currentWidget();
    const bool byKeys = m_next->hasFocus() || m_back->hasFocus() || (focused && leaving && leaving->isAncestorOf(focused));
    m_page = page;
    // The keys leave the page that goes before it hides: otherwise they pass
    // along the controls and unnamed boxes after it, each read out on the way.
    if (byKeys && QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    refresh();
    if (byKeys)
        focusPage();
}

void RemoteConfigDialog::focusPage() {
    QWidget* field = components::firstFieldIn(m_stack->currentWidget());
    // A provider without options shown: the keys go to Next, so that the next
    // Return goes on as it does from an option's field, not to "Show advanced options".
    if (field == m_advancedButton)
        field = nullptr;
    if (field)
        field->setFocus(Qt::OtherFocusReason);
    else if (m_save->isVisible())
        m_save->setFocus(Qt::OtherFocusReason);
    else if (m_next->isVisible())
        m_next->setFocus(Qt::OtherFocusReason);
}

void RemoteConfigDialog::nextPage() {
    if (m_selected.name == kICloudDrive && m_page == 1) {
        launchConsoleConfiguration();
        return;
    }
    if (m_page < 4) {
        goToPage(m_page + 1);
        return;
    }
    if (!m_ready) {
        appLogDebug(QStringLiteral("save not okay"));
        // Refused: what is missing is said again (the list on this page).
        if (auto* missing = m_savePage->findChild<QWidget*>(QStringLiteral("missingList")))
            components::announceAgain(missing);
        return;
    }
    [[maybe_unused]] auto running = save(this);
}

void RemoteConfigDialog::previousPage() {
    if (m_page > 1) goToPage(m_page - 1);
}

// --- Console configuration --------------------------------------------------------

void RemoteConfigDialog::launchConsoleConfiguration() {
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    if (!c || !c->isInternal) {
        // Only the rclone we run ourselves can be configured from here.
        showAlertDialog(tr_().ok(), tr_().configureRemoteOnServer(), tr_().configNewRemote());
        return;
    }
    [[maybe_unused]] auto running = launchTerminalWithCommand();
    QPointer<RemoteConfigDialog> self(this);
    showAlertDialog(tr_().ok(), tr_().clickOkWhenYouHaveCompletedTheConfiguration(), tr_().configNewRemote(),
                    [self] {
                        [[maybe_unused]] auto reload = FetchRemoteList::instance().fetchAllRemoteDetails();
                        if (!self) return;
                        if (self->m_onNewRemoteAdded) self->m_onNewRemoteAdded();
                        DialogHost::instance().close(self);
                    });
}

QCoro::Task<void> RemoteConfigDialog::launchTerminalWithCommand() {
    const QStringList command = co_await EmbeddedRcloneManager::instance().interactiveConfigCommand();
    if (command.isEmpty() || command.first().isEmpty()) {
        appLogError(QStringLiteral("launchTerminalWithCommand - no rclone executable"));
        co_return;
    }
    platform::launchInConsole(command.first(), command.mid(1));
}

// --- Edit load and saving ---------------------------------------------------------

QCoro::Task<void> RemoteConfigDialog::loadRemoteToEdit(QPointer<RemoteConfigDialog> self) {
    const QString name = *self->m_editRemoteName;
    const API::ObjectResult answer = co_await API::fetchRemoteDetails(name);
    if (!self) co_return;
    if (!answer.ok()) {
        // Nothing is shown as the remote's settings that rclone did not give.
        self->showLoadFailure(tr_().remoteToEditUnreadable(name, answer.error), [self] {
            if (self)
                [[maybe_unused]] auto again = loadRemoteToEdit(self);
        });
        self->m_editLoadEnded = true;
        emit self->editLoaded();
        co_return;
    }
    const QJsonObject& details = *answer.value;
    const QString type = details.value(QStringLiteral("type")).toString();
    int found = -1;
    if (details.contains(QStringLiteral("type")))
        for (int i = 0; i < self->m_providers.size() && found < 0; ++i)
            if (self->m_providers[i].name == type) found = i;
    if (found >= 0) {
        self->m_selected = self->m_providers[found];
        self->m_selectedRow = int(self->m_shown.indexOf(found));
        self->m_storedSecrets.clear();
        for (int i = 0; i < self->m_selected.options.size(); ++i) {
            Option& o = self->m_selected.options[i];
            if (details.contains(o.name)) {
                o.text = valueText(details.value(o.name));
                o.changed = true;
                // rclone answers with the obscured form: kept as it is unless retyped.
                if (o.isPassword)
                    self->m_storedSecrets.insert(i);
            }
        }
        self->m_model->setSelectedRow(self->m_selectedRow);
        // The keys come into the list on the remote's provider, as a row chosen by them does.
        if (self->m_selectedRow >= 0)
            self->m_list->setCurrentIndex(self->m_model->index(self->m_selectedRow));
        self->rebuildOptionRows();
        self->refresh();
        self->scrollToIndex(self->m_selectedRow);
    }
    // What was loaded is the remote as saved, not the user's input.
    self->m_openedInput = self->inputFingerprint();
    self->m_editLoadEnded = true;
    emit self->editLoaded();
}

QCoro::Task<void> RemoteConfigDialog::save(QPointer<RemoteConfigDialog> self) {
    self->setLoading(true);
    const QString name = self->m_remoteName;
    const ProviderItem provider = self->parametersToSave();
    const bool isEdit = self->m_editRemoteName.has_value();
    QString errorBuffer; // lives in this frame until the request ends
    QString notice;      // the same
    bool ok = false;
    try {
        if (!isEdit)
            ok = co_await RemoteController::instance().createRemote(name, provider, &errorBuffer, &notice);
        else
            ok = co_await RemoteController::instance().updateRemote(name, provider, &errorBuffer, &notice);
        UsageDataCollector::instance().logEvent(
            isEdit ? QStringLiteral("on_update_remote") : QStringLiteral("on_new_remote"),
            nlohmann::ordered_json{{"remote", provider.name.toStdString()}});
    } catch (const std::exception& e) {
        appLogDebug(QStringLiteral("Save remote - An error occurred: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    if (!self) co_return; // closed meanwhile: no callback, no alert
    self->setLoading(false);
    if (ok) {
        [[maybe_unused]] auto reload = FetchRemoteList::instance().fetchAllRemoteDetails();
        if (self->m_onNewRemoteAdded) self->m_onNewRemoteAdded();
        if (self) {
            emit self->saveFinished(true);
            DialogHost::instance().close(self);
        }
        // Sent, but not known to be in rclone's file: said where the save ends.
        if (!notice.isEmpty())
            showAlertDialog(tr_().ok(), notice, tr_().warning());
        co_return;
    }
    self->showSaveErrorDialog(errorBuffer);
    emit self->saveFinished(false);
}

ProviderItem RemoteConfigDialog::parametersToSave() const {
    ProviderItem provider = m_selected;
    // A stored password holds rclone's obscured text: sent back with "obscure"
    // it would be obscured a second time and the secret lost. Left out, rclone
    // keeps it as it is.
    for (int i : m_storedSecrets)
        if (i < provider.options.size())
            provider.options[i].changed = false;
    return provider;
}

void RemoteConfigDialog::showSaveErrorDialog(const QString& message) {
    showAlertDialog(tr_().ok(), message.isEmpty() ? tr_().failedToSaveRemoteConfig() : message,
                    tr_().error());
}

void RemoteConfigDialog::setLoading(bool loading) {
    m_loading = loading;
    if (!loading) {
        if (m_overlay) m_overlay->deleteLater();
        m_overlay = nullptr;
        return;
    }
    if (m_overlay) return;
    // Over the whole window (the dialog layer), so that a click outside does not close the wizard either.
    QWidget* host = parentWidget() ? parentWidget() : this;
    m_overlay = new BusyOverlay(host);
    connect(m_overlay, &BusyOverlay::cancelled, this, [this] {
        // Makes rclone's waiting sign-in give up; the save's answer is still handled.
        [[maybe_unused]] auto running = API::getRequestOnAuthWebServer();
        setLoading(false);
    });
    m_overlay->show();
    m_overlay->raise();
    m_overlay->setFocus();
}
