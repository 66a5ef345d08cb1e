/*
 * Turns an explorer tab's folder into an rclone alias remote. A press on the star reads the folder
 * shown at that moment and opens CreateAliasDialog with a name made from it. The dialog's button
 * runs createAlias, a coroutine that refuses a taken name, fills a copy of the alias provider with
 * the folder's target and waits for RemoteController. On success a tab for the new remote is added
 * to the panel and the dialog closes; on failure a message is shown instead. One character rule
 * serves the offered name, the validator and the field's first text.
 */
#include "view/explorer/alias_remote.h"

#include "controller/fetch_remote_list.h"
#include "controller/providers.h"
#include "controller/remote_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/text_input_mixin.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// ASCII ranges rather than QChar::isLetter, which would let through letters such as é.
bool allowedInAliasName(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-' || c == u'.';
}

QString keepAllowed(const QString& text) {
    QString out;
    for (QChar c : text)
        if (allowedInAliasName(c))
            out += c;
    return out;
}

void applyStar(QToolButton* star, bool alias) {
    const AppTheme& theme = AppTheme::current();
    const QColor outline = theme.dark ? QColor(Qt::white) : theme.iconColor;
    if (!alias) {
        star->setIcon(components::materialIcon(QStringLiteral("star_border"), outline, 24));
        return;
    }
    // The button is disabled; its filled star keeps the secondary colour.
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = components::materialPixmap(QStringLiteral("star"), theme.secondary, 24, dpr);
        // Without a pixmap for Disabled, QIcon would make a greyed one from the normal star.
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
    }
    star->setIcon(icon);
}
} // namespace

// On a remote tab, remote "work" and folder "My Docs" give "work_MyDocs": the space goes and
// nothing takes its place. On a local tab, a name without allowed characters comes out empty.
// `folder` must not be null.
QString defaultAliasName(const FileItemPtr& folder, bool localTab) {
    const QString name = localTab ? folder->Name : folder->Remote.value_or(QString()) + u'_' + folder->Name;
    return keepAllowed(name);
}

// Remote "work" with path "a/b" gives "work:a/b"; "C:/" with "Users" gives "C:/Users", as a second
// colon would break the local path.
QString aliasTarget(const FileItemPtr& folder) {
    const QString remote = folder->Remote.value_or(QString());
    if (remote.endsWith(u'/') || remote.endsWith(u':'))
        return remote + folder->Path;
    return remote + u':' + folder->Path;
}

// The text is cleaned in place, and the cursor moves back by the characters dropped before it: "a
// b" with the cursor at 3 becomes "ab" with 2. A text too long returns before `input` and `pos`
// are written. An empty text is acceptable.
QValidator::State AliasNameValidator::validate(QString& input, int& pos) const {
    QString kept;
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        if (!allowedInAliasName(input.at(i)))
            continue;
        kept += input.at(i);
        if (i < pos)
            ++newPos;
    }
    if (kept.size() > kMaxLength)
        return Invalid;  // the character that made it too long is refused
    input = kept;
    pos = newPos;
    return Acceptable;
}

bool isAliasRemote(const RemoteItemPtr& remote) {
    return remote && remote->type.compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
}

QAbstractButton* buildAliasButton(ExplorerView* view) {
    auto* star = new QToolButton;
    star->setObjectName(QStringLiteral("aliasButton"));
    star->setAutoRaise(true);
    star->setIconSize(QSize(24, 24));
    star->setFixedSize(30, 30);
    // Read once: the star keeps this state for its whole life, and the language and theme slots
    // below use the same value.
    const bool alias = view->isAliasTab();
    star->setEnabled(!alias);
    auto retranslate = [star, alias] {
        const QString text = AppLocalizations::current().createAsAlias();
        star->setToolTip(alias ? QString() : text);
        star->setAccessibleName(text);
    };
    retranslate();
    applyStar(star, alias);
    QObject::connect(&AppLanguage::instance(), &AppLanguage::languageChanged, star, retranslate);
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, star, [star, alias] { applyStar(star, alias); });
    QObject::connect(star, &QToolButton::clicked, view, [view] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_show_create_alias"));
        // The folder the path field names.
        const FileItemPtr folder = view->shownFolder();
        CreateAliasDialog::show(view->panelIndex(), folder, defaultAliasName(folder, view->isLocalTab()));
    });
    return star;
}

// The returned pointer turns null when the dialog is deleted, so a caller can hold it past the
// dialog's end.
QPointer<CreateAliasDialog> CreateAliasDialog::show(int panelIndex, FileItemPtr folder, const QString& defaultName) {
    auto* dialog = new CreateAliasDialog(panelIndex, std::move(folder), defaultName);
    QPointer<CreateAliasDialog> handle(dialog);
    DialogHost::instance().show(dialog);
    return handle;
}

CreateAliasDialog::CreateAliasDialog(int panelIndex, FileItemPtr folder, const QString& defaultName, QWidget* parent)
    : QWidget(parent), m_panelIndex(panelIndex), m_folder(std::move(folder)) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("createAliasDialog"));
    setAccessibleName(t.createAsAlias());

    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(CustomDialog::titleLabel(t.createAsAlias()), 1);
    QAbstractButton* closeIcon = makeCloseIconButton();
    closeIcon->setObjectName(QStringLiteral("closeIconButton"));
    closeIcon->setAccessibleName(t.close());
    tl->addWidget(closeIcon, 0, Qt::AlignTop);
    // The cross, Escape and a click outside close without an alias; a name
    // changed since the dialog opened goes only once the user says so.
    connect(closeIcon, &QAbstractButton::clicked, this, [this] { DialogHost::instance().dismiss(this); });

    auto* body = new QWidget;
    body->setFixedWidth(450);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    QLabel* caption = components::plainLabel(t.aliasName() + u'*');
    caption->setFont(theme.font());
    components::setTextColor(caption, theme.onSurface);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("aliasNameField"));
    m_name->setAccessibleName(t.aliasName());
    m_name->setValidator(new AliasNameValidator(m_name));
    m_name->setMaxLength(AliasNameValidator::kMaxLength);
    // The offered name is cleaned and cut as typed text would be: of 95 allowed characters the
    // first 80 stay.
    m_name->setText(keepAllowed(defaultName).left(AliasNameValidator::kMaxLength));
    settingsRow::styleField(m_name, 5); // the name box has corners of radius 5
    caption->setBuddy(m_name);
    column->addWidget(caption);
    column->addSpacing(4);
    column->addWidget(m_name);
    column->addSpacing(5);
    QLabel* allowed = components::plainLabel(t.allowedCharacters());
    allowed->setObjectName(QStringLiteral("allowedCharacters"));
    QFont small = theme.font();
    small.setPixelSize(12);
    allowed->setFont(small);
    components::setTextColor(allowed, AppTheme::withAlpha(theme.onSurface, 215));
    column->addWidget(allowed, 0, Qt::AlignRight);
    row->addLayout(column, 1);
    auto* create = new CustomFilledButton(
        [this] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_create_alias"));
            // The task is not awaited: QCoro starts the coroutine at once, and it runs to its end
            // though this handle goes out of scope. createAlias shows its own failures, so the
            // result can be dropped.
            [[maybe_unused]] auto creating = createAlias();
        },
        t.create());
    create->setObjectName(QStringLiteral("createAliasButton"));
    create->setAccessibleName(t.create());
    create->setFixedHeight(40);
    m_create = create;
    // Return in the name field creates nothing: no button is the dialog's default.
    // Level with the field, below its caption.
    auto* buttonColumn = new QVBoxLayout;
    // The 4 is the spacing between caption and field above; both must change together, or button
    // and field no longer line up.
    buttonColumn->setContentsMargins(0, caption->sizeHint().height() + 4, 0, 0);
    buttonColumn->addWidget(create);
    buttonColumn->addStretch(1);
    row->addLayout(buttonColumn);

    auto* frame = new CustomDialog(titleRow, body, {});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Taken from the field after cleaning, not from defaultName, so that a name shortened there
    // does not count as the user's change.
    m_openedName = m_name->text();
    DialogHost::setUnsavedInputCheck(this, [this] { return m_name->text() != m_openedName; });
}

void CreateAliasDialog::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    QPointer<QLineEdit> field(m_name);
    // The focus waits for the next turn of the event loop, when the handling of the show is over.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<bool> CreateAliasDialog::createAlias() {
    const AppLocalizations& t = AppLocalizations::current();
    const QString name = m_name->text();  // untrimmed; may be empty
    // A taken name is refused before any request is sent, and the dialog stays open for another
    // one.
    if (FetchRemoteList::instance().getRemoteItem(name)) {
        showMessageDialog(t.error(), t.createAsAliasFailedAlreadyExists());
        co_return false;
    }
    // The dialog can be deleted while the request runs. What is needed after co_await is therefore
    // held in locals, members are read before it, and `self` tells whether the dialog is still
    // there.
    QPointer<CreateAliasDialog> self(this);
    const int panelIndex = m_panelIndex;
    QString error;
    QString notice;  // lives in this frame until the request ends
    bool created = false;
    const ProviderItem* known = Providers::instance().provider(QStringLiteral("alias"));
    if (!known) {
        error = t.aliasTypeNotKnown();
    } else {
        // The provider comes from the one shared list, so the folder's target is written into a
        // copy; the next alias starts from the unchanged entry.
        ProviderItem provider = ProviderItem::copy(*known);
        if (Option* remote = provider.option(QStringLiteral("remote"))) {
            remote->text = aliasTarget(m_folder);
            remote->changed = true;
        }
        QString reason;
        created = co_await RemoteController::instance().createRemote(name, provider, &reason, &notice);
        UsageDataCollector::instance().logEvent(QStringLiteral("explorer_view_create_alias"),
                                                {{"remote", provider.name.toStdString()}});
        if (!created)
            error = reason;
    }
    // Both failures meet here: an alias type that is not known, with its own words, and a refused
    // request with its reason, which may be empty.
    if (!created) {
        appLogError(QStringLiteral("Create alias - An error occurred: ") +
                    (error.isEmpty() ? QStringLiteral("rclone refused the new remote without a reason") : error));
        // rclone's reason when it gave one (a refusal without one keeps the general words).
        showMessageDialog(t.error(), error.isEmpty() ? t.createAsAliasFailedMsg() : t.createAsAliasFailedReason(error));
        co_return false;
    }
    // Looked up only after the wait, since the panel's state can change meanwhile. With no state
    // for the index no tab is added, and the alias still counts as created.
    if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(panelIndex))
        panel->addTab(name);
    if (self)
        DialogHost::instance().close(self);
    // Sent, but not known to be in rclone's file.
    if (!notice.isEmpty())
        showMessageDialog(t.warning(), notice);
    co_return true;
}
