/*
 * Builds the form for an external connection and lets its values be saved only after a connection
 * test has passed. The form works on m_info, a private copy or a new object, so the original stays
 * as it was until save() hands both to the controller. Typing copies each text into its controller
 * inside m_info and withdraws an earlier pass; save() writes the plain text fields of m_info
 * itself. testConnection() and save() are coroutines that may outlive the dialog, so each holds a
 * QPointer to it and checks that after waiting. They share m_running, which makes the two buttons
 * ignore clicks meanwhile.
 */
#include "view/settings/connection_new_dlg.h"

#include "controller/api/api.h"
#include "controller/api/api_connection.h"
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/text_input_mixin.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/field_note.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

// The returned handle turns null by itself once the dialog is deleted, so a caller may keep it.
QPointer<NewConnectionDialog> NewConnectionDialog::show(OnSave onSave, ConnectionInfoPtr connection,
                                                        std::function<void(bool)> onClosed) {
    auto* dlg = new NewConnectionDialog(std::move(onSave), std::move(connection));
    QPointer<NewConnectionDialog> handle(dlg);
    DialogOptions o;
    o.dismissOnOutsideClick = false;
    // Closing without a result delivers an invalid QVariant, which counts as false here. save()
    // closes with true, and that is what reaches onClosed as a successful save.
    DialogHost::instance().show(dlg, o, [onClosed = std::move(onClosed)](QVariant v) {
        if (onClosed)
            onClosed(v.isValid() && v.toBool());
    });
    return handle;
}

// The loop only writes debug lines; the answer comes from nameProblem() alone, and any result
// other than none counts as a duplicate. Pass the connection being edited as `except`, or its own
// name would be compared with itself.
bool NewConnectionDialog::isDuplicateDisplayName(const QString& name, ConnectionInfoPtr except) {
    ConnectionController& ctl = ConnectionController::instance();
    for (const ConnectionInfoPtr& c : ctl.connections()) {
        appLogDebug(QStringLiteral("isDuplicateDisplayName displayName = ") + name);
        appLogDebug(QStringLiteral("isDuplicateDisplayName connectionInfo.displayName = ") + c->displayName);
    }
    return ctl.nameProblem(name, except) != ConnectionController::NameProblem::none;
}

NewConnectionDialog::NewConnectionDialog(OnSave onSave, ConnectionInfoPtr connection, QWidget* parent)
    : QWidget(parent), m_onSave(std::move(onSave)), m_original(std::move(connection)) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("newConnectionDialog"));
    // Editing a copy means that closing without saving needs no undo.
    m_info = m_original ? ConnectionInfo::copy(*m_original) : ConnectionInfo::create();
    const QString title = isEdit() ? t.editConnection() : t.newConnection();
    setAccessibleName(title);

    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(CustomDialog::titleLabel(title), 1);
    QAbstractButton* closeIcon = makeCloseIconButton();
    closeIcon->setObjectName(QStringLiteral("closeIconButton"));
    closeIcon->setAccessibleName(t.close());
    tl->addWidget(closeIcon, 0, Qt::AlignTop);
    // The cross and Escape close without saving; typed input goes only once the user says so.
    connect(closeIcon, &QAbstractButton::clicked, this, [this] { DialogHost::instance().dismiss(this); });
    DialogHost::setCancelButton(closeIcon);

    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(20, 20, 20, 10);
    col->setSpacing(0);
    // addField() keeps the address of a controller that lives inside m_info. m_info must therefore
    // not be replaced after this point, or the fields would write through a stale pointer.
    m_displayName = addField(col, t.displayName(), QStringLiteral("displayNameField"), m_info->displayName,
                             &m_info->displayNameController);
    col->addSpacing(20);
    m_remoteAddress = addField(col, t.remoteAddress(), QStringLiteral("remoteAddressField"), m_info->remoteAddress,
                               &m_info->remoteAddressController);
    col->addSpacing(20);

    // Qt reads a single & in a check box text as a shortcut marker and hides it. Doubling it keeps
    // it visible: "A & B" is passed as "A && B" and drawn as "A & B".
    m_useAccount = new QCheckBox(QString(t.thisConnectionUsesAnAccount()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_useAccount->setObjectName(QStringLiteral("useAccountCheckBox"));
    m_useAccount->setChecked(m_info->useAccount);
    col->addWidget(m_useAccount);
    m_disableSsl = new QCheckBox(QString(t.disableSSLVerification()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_disableSsl->setObjectName(QStringLiteral("disableSslCheckBox"));
    m_disableSsl->setChecked(m_info->disableSSLVerification);
    col->addWidget(m_disableSsl);
    for (QCheckBox* c : {m_useAccount, m_disableSsl}) {
        components::setTextColor(c, theme.onSurface);
        c->setFont(theme.font());
    }
    col->addSpacing(20);

    // The account fields share one parent so that a single setVisible() call hides them together.
    // Hiding does not clear them: input() and save() still read their text.
    m_accountRows = new QWidget;
    auto* accountCol = new QVBoxLayout(m_accountRows);
    accountCol->setContentsMargins(0, 0, 0, 0);
    accountCol->setSpacing(0);
    m_userName = addField(accountCol, t.userName(), QStringLiteral("userNameField"), m_info->userName,
                          &m_info->userNameController);
    accountCol->addSpacing(20);
    m_password = addField(accountCol, t.password(), QStringLiteral("passwordField"), m_info->password,
                          &m_info->passwordController, true);
    accountCol->addSpacing(20);
    col->addWidget(m_accountRows);

    auto* test = new CustomTextButton(t.testConnection());
    test->setObjectName(QStringLiteral("testConnectionButton"));
    test->setAccessibleName(t.testConnection());
    test->setColor(theme.primary);
    auto* saveButton = new CustomTextButton(t.save());
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setAccessibleName(t.save());
    saveButton->setColor(theme.primary);
    DialogHost::setDefaultButton(saveButton); // Return in a field saves
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(test);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("newConnectionForm"));
    // Only a frame round controls that take the keys themselves: no Tab stop of
    // its own (a reader would hear an unnamed, unmarked stop between them); it
    // scrolls to the control the keys go to.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    form->setAutoFillBackground(false); // setWidget turns it on
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
    scroll->setFixedWidth(400);
    // The form's own height is used up to 560 pixels: a hint of 480 gives a minimum of 480, while
    // 700 gives 560 and the rest is reached by scrolling.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), 560));

    auto* frame = new CustomDialog(titleRow, scroll, {}, 0.0);
    frame->setContentHorizontalPadding(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Connected after setChecked() above, so filling in the stored state does not run these
    // handlers. That is why updateAccountRows() is called once by hand below.
    connect(m_useAccount, &QCheckBox::toggled, this, [this](bool on) {
        m_info->useAccount = on;
        updateAccountRows();
    });
    connect(m_disableSsl, &QCheckBox::toggled, this, [this](bool on) { m_info->disableSSLVerification = on; });
    // The m_running check sits in the click handlers, not in the coroutines, so a direct call to
    // testConnection() or save() is not held back by it. The returned task can be dropped because
    // a QCoro task starts at once and runs on without its handle.
    connect(test, &QAbstractButton::clicked, this, [this] {
        if (!m_running)
            testConnection();
    });
    connect(saveButton, &QAbstractButton::clicked, this, [this] {
        if (!m_running)
            save();
    });
    updateAccountRows();
    // The baseline for unsaved input, taken only now because input() reads the finished fields and
    // check boxes.
    m_openedInput = input();
    DialogHost::setUnsavedInputCheck(this, [this] { return hasUnsavedInput(); });
}

// Both snapshots are compared position by position, so a new field must be added here to count as
// unsaved input. The check boxes become "1" or "0".
QStringList NewConnectionDialog::input() const {
    return {m_displayName->text(),
            m_remoteAddress->text(),
            m_userName->text(),
            m_password->text(),
            QString::number(m_useAccount->isChecked()),
            QString::number(m_disableSsl->isChecked())};
}

// Compares contents, not history: typing a letter and deleting it again leaves nothing unsaved,
// although m_edits has gone up by two.
bool NewConnectionDialog::hasUnsavedInput() const { return input() != m_openedInput; }

// Adds caption, field and hint to `col` and ties the field to `controller`, which must live as
// long as the field can change. The hint's object name is the field's plus "Hint", as in
// "userNameFieldHint".
QLineEdit* NewConnectionDialog::addField(QVBoxLayout* col, const QString& label, const QString& objectName,
                                         const QString& text, TextEditingController* controller, bool hidden) {
    const AppTheme& theme = AppTheme::current();
    QLabel* caption = components::plainLabel(label);
    caption->setFont(theme.font());
    components::setTextColor(caption, theme.onSurface);
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    if (hidden)
        field->setEchoMode(QLineEdit::Password);
    settingsRow::styleField(field);
    caption->setBuddy(field);
    // The hint informs and never blocks: it shows while the field is empty.
    QLabel* hint = components::plainLabel(AppLocalizations::current().thisFieldIsRequired());
    hint->setObjectName(objectName + QStringLiteral("Hint"));
    components::setTextColor(hint, theme.error);
    QFont small = hint->font();
    small.setPixelSize(12);
    hint->setFont(small);
    // Its line is kept while it is hidden: the fields below never jump as it comes and goes.
    QSizePolicy keep = hint->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    hint->setSizePolicy(keep);
    hint->setVisible(text.isEmpty());
    components::describeWith(field, hint);
    col->addWidget(caption);
    col->addSpacing(4);
    col->addWidget(field);
    col->addWidget(hint);
    // Set by hand because the field got its text before the connection below exists, so no signal
    // brings the first value over.
    controller->text = text;
    // textChanged also fires when code sets the text, not just on typing, so such a change
    // withdraws a passed test as well.
    connect(field, &QLineEdit::textChanged, this, [this, controller, hint](const QString& value) {
        controller->text = value;
        hint->setVisible(value.isEmpty());
        onTextChanged();
    });
    return field;
}

// m_edits only ever grows; a running test compares it with the value it noted at its start.
// Clearing m_testPassed covers the other case, a change after the test has ended.
void NewConnectionDialog::onTextChanged() {
    ++m_edits;
    m_testPassed = false;
}

void NewConnectionDialog::updateAccountRows() { m_accountRows->setVisible(m_info->useAccount); }

// Only shows the message. The caller still has to emit saveFinished(false) and leave.
void NewConnectionDialog::refuse(const QString& message) {
    showMessageDialog(AppLocalizations::current().saveError(), message);
}

// Runs the test on m_info, reports the outcome in a message and emits testFinished() with the
// value that save() will go by. If the dialog is gone when the reply comes, neither happens.
QCoro::Task<void> NewConnectionDialog::testConnection() {
    QPointer<NewConnectionDialog> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("click_test_connection"));
    m_running = true;
    // Noted before the wait, to tell afterwards whether the tested values are still those in the
    // fields.
    const quint64 edits = m_edits;
    QPointer<QWidget> loading = showLoadingDialog();
    // The values as typed (the controllers) and the check boxes as they stand;
    // a passed test also fills in the server's system and rclone version. A
    // server that refuses calls without an account fails with a text saying so.
    const API::GetVersionResult r = co_await API::testConnection(m_info, &JobStateLogNotifier::instance());
    // Comes before the check of `self`, so the loading dialog is closed even when this dialog has
    // been deleted meanwhile.
    if (loading)
        DialogHost::instance().close(loading);
    if (!self)
        co_return;
    m_running = false;
    // A call that succeeded but returned another status, such as 401, counts as failed.
    const bool passed = r.success && r.statusCode == 200;
    // With m_edits at 4 when the test starts and one letter typed during it, the count is 5 here:
    // the message still reports the connection as successful, but the pass does not count for
    // saving.
    m_testPassed = passed && edits == m_edits;
    if (passed)
        showMessageDialog(t.connectionTest(), t.successfullyConnected());
    else
        showMessageDialog(t.connectionTest(), r.message.value_or(t.failedToConnect()));
    emit testFinished(m_testPassed);
}

// The checks run in order and stop at the first refusal: passed test, name present, name free.
// Nothing is written to the plain text fields of m_info until all three hold. Each refusal emits
// saveFinished(false) and leaves the dialog open.
QCoro::Task<void> NewConnectionDialog::save() {
    QPointer<NewConnectionDialog> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    if (!m_testPassed) {
        refuse(t.testConnectionMustBeSuccessful());
        emit saveFinished(false);
        co_return;
    }
    const QString name = m_displayName->text();
    // Trimming serves this check only: a name of spaces is refused, while other names go on
    // exactly as typed.
    if (name.trimmed().isEmpty()) {
        refuse(t.displayNameRequired());
        emit saveFinished(false);
        co_return;
    }
    // An edit that keeps its name skips the check. The comparison is exact, so changing "Home" to
    // "home" counts as a rename.
    const bool renamed = !isEdit() || name != m_original->displayName;
    if (renamed && isDuplicateDisplayName(name, m_original)) {
        refuse(t.displayNameExists());
        emit saveFinished(false);
        co_return;
    }
    m_info->displayName = name;
    m_info->remoteAddress = m_remoteAddress->text();
    m_info->userName = m_userName->text();
    m_info->password = m_password->text();
    m_running = true;
    // The controller checks the name again: the list may have changed meanwhile.
    bool saved = false;
    // An edit passes the original along so the controller knows which connection to change. A new
    // connection goes through the callback; without one, `saved` stays false.
    if (isEdit())
        saved = co_await ConnectionController::instance().editConnection(m_original, m_info);
    else if (m_onSave)
        saved = co_await m_onSave(m_info);
    // The save itself may have gone through, but with the dialog gone no member may be touched and
    // no signal is sent.
    if (!self)
        co_return;
    m_running = false;
    if (!saved) {
        refuse(t.displayNameExists());
        emit saveFinished(false);
        co_return;
    }
    // Emitted before closing, while the dialog still exists for its listeners.
    emit saveFinished(true);
    DialogHost::instance().close(this, true);
}
