/*
 * Draws the connection manager and runs its actions: connecting, adding, editing, deleting and
 * self-updating. Changes of the controller or the theme go through scheduleRedraw(), which waits
 * for the event loop and for a held button before redraw() builds a whole new body from the
 * controller's current state. The actions are coroutines that may outlive the dialog, so they hold
 * a QPointer to it and test that before they use its members after a wait. m_busy keeps connecting
 * and deleting from overlapping, while g_updating marks a self-update for every manager that is
 * opened.
 */
#include "view/settings/connection_manager_dlg.h"

#include "controller/api/api.h"
#include "controller/api/api_connection.h"
#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/components/top_notice.h"
#include "view/settings/connection_new_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Kept outside the dialog because a self-update goes on when its manager is closed: a manager
// opened meanwhile still shows the spinner in place of the buttons. Only handleSelfUpdate() writes
// it.
bool g_updating = false;

void logEvent(const QString& name) { UsageDataCollector::instance().logEvent(name); }

// One connection's card: a rounded panel, fainter for the selected connection.
class ConnectionCard : public QWidget {
public:
    // The selection is fixed for the card's lifetime. When another connection is selected,
    // redraw() makes new cards rather than changing these.
    ConnectionCard(bool selected, QWidget* parent = nullptr) : QWidget(parent), m_selected(selected) {
        setProperty("selectedCard", selected);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // White over the dialog: 38 % for the selected card, 70 % for the others.
        // On the dark surfaces the same shades would hide the light text, so the
        // dark theme keeps the order with thin veils.
        const bool dark = AppTheme::current().dark;
        const double opacity = dark ? (m_selected ? 0.04 : 0.10) : (m_selected ? 0.38 : 0.70);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::withOpacity(Qt::white, opacity));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    bool m_selected;
};

// The label has no parent yet; it belongs to the caller until a layout installed on a widget takes
// it. Font and colour are read from the theme once, so a theme change reaches it through the
// rebuild in redraw().
QLabel* textLine(const QString& text, bool bold = false, int px = 14) {
    QLabel* l = components::plainLabel(text);
    l->setWordWrap(true);
    QFont f = AppTheme::current().font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().onSurface);
    return l;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // The colour is written into the style sheet as it is now. The line does not follow the theme
    // by itself; redraw() replaces it when the theme changes.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::current().divider.name(QColor::HexArgb)));
    return line;
}

CustomTextButton* textButton(const QString& text, const QString& objectName) {
    auto* b = new CustomTextButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    // The dark theme's primary is too dim on the cards.
    const AppTheme& t = AppTheme::current();
    // lighter(150) raises the colour's brightness by half. In the light theme the button keeps the
    // colour that CustomTextButton gives it.
    if (t.dark)
        b->setColor(t.primary.lighter(150));
    return b;
}

// Puts one stretch before the first widget and one after each, all of equal weight: two buttons
// get three equal gaps, three buttons get four.
QHBoxLayout* evenRow(QList<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    for (QWidget* w : widgets) {
        row->addWidget(w);
        row->addStretch(1);
    }
    return row;
}

// Gives -1 for an address without a port. An address ending in :5572 gives 5572. As -1 never
// equals a running server's port, a saved address without one counts as different and is
// registered again.
int portOf(const QString& address) { return QUrl(address).port(-1); }

// The failure text of a server that refuses this connection's account (or its
// lack of one); none for other failures, which get the general text.
std::optional<QString> accountProblem(const API::GetVersionResult& r) {
    if (r.accountRefused || r.notRclone)
        return r.message;
    return std::nullopt;
}

// Uses nothing of the manager, so it can run after the manager is gone. Code 0 means success; any
// other code is put into the failure text.
void showSelfUpdateResultDialog(int code) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    content->setMaximumWidth(400);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(CustomDialog::contentLabel(code == 0 ? t.rcloneSelfUpdateSucceeded() : t.rcloneSelfUpdateFailed(code)));
    col->addSpacing(20);
    auto* ok = textButton(t.ok(), QStringLiteral("okButton"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    col->addLayout(row);
    // The cast picks the constructor that takes a title widget, here none, over the one that takes
    // the title as text.
    auto* d = new CustomDialog(static_cast<QWidget*>(nullptr), content, {}, 20.0);
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("selfUpdateResultDialog"));
    QObject::connect(ok, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    DialogHost::instance().show(d);
}

} // namespace

// --- Free dialogs --------------------------------------------------------------------

void showConnectionFailedDialog(std::optional<QString> errorMessage) {
    const AppLocalizations& t = AppLocalizations::current();
    logEvent(QStringLiteral("show_connection_failed_dlg"));
    auto* close = textButton(t.close(), QStringLiteral("closeButton"));
    // The general text stands in only when no message was passed. An empty string counts as a
    // message and would be shown as it is.
    auto* d = new CustomDialog(t.connectionFailed(), CustomDialog::contentLabel(errorMessage.value_or(t.unableToConnectPleaseCheck())),
                               {close});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("connectionFailedDialog"));
    d->setMaximumWidth(560);
    QObject::connect(close, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    DialogHost::instance().show(d);
}

// Suspends the caller until the dialog is closed, then gives the user's answer. It only asks: the
// caller starts the update.
QCoro::Task<bool> confirmSelfUpdateDialog() {
    const AppLocalizations& t = AppLocalizations::current();
    EmbeddedRcloneManager& mgr = EmbeddedRcloneManager::instance();
    // The file that the update replaces: the executable the embedded rclone runs.
    const QString path = mgr.getRcloneExecutablePath(mgr.settings().rclonePath);
    auto* content = new QWidget;
    content->setMinimumHeight(150);
    content->setMaximumSize(600, 250);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(CustomDialog::contentLabel(t.areYouSureYouWantToUpdateRclone()));
    col->addSpacing(20);
    QLabel* pathLabel = CustomDialog::contentLabel(path);
    pathLabel->setObjectName(QStringLiteral("executablePath"));
    col->addWidget(pathLabel);
    col->addSpacing(40);
    col->addWidget(CustomDialog::contentLabel(t.thisWillStopAllActiveTransfers()));
    col->addStretch(1);
    auto* cancel = textButton(t.cancel(), QStringLiteral("cancelButton"));
    auto* proceed = textButton(t.proceed(), QStringLiteral("proceedButton"));
    proceed->setColor(AppTheme::current().error);
    auto* d = new CustomDialog(t.confirmSelfUpdate(), content, {cancel, proceed});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("confirmSelfUpdateDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    QObject::connect(proceed, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    const QVariant answer = co_await DialogHost::instance().exec(d);
    // The buttons answer true or false through close(). An invalid answer, one that carries no
    // value, counts as a refusal, so nothing but Proceed starts the update.
    co_return answer.isValid() && answer.toBool();
}

// --- The manager ---------------------------------------------------------------------

bool ConnectionManagerDialog::isUpdating() { return g_updating; }

QPointer<ConnectionManagerDialog> ConnectionManagerDialog::show(QWidget* context) {
    Q_UNUSED(context);
    logEvent(QStringLiteral("show_connection_manager_dlg"));
    auto* dlg = new ConnectionManagerDialog;
    // The handle turns null when the dialog is destroyed, so a caller may keep it without owning
    // the dialog.
    QPointer<ConnectionManagerDialog> handle(dlg);
    DialogHost::instance().show(dlg);
    return handle;
}

ConnectionManagerDialog::ConnectionManagerDialog(QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = AppLocalizations::current();
    setObjectName(QStringLiteral("connectionManagerDialog"));
    setAccessibleName(t.connectionManager());

    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(CustomDialog::titleLabel(t.connectionManager()), 1);
    QAbstractButton* closeIcon = makeCloseIconButton();
    closeIcon->setObjectName(QStringLiteral("closeIconButton"));
    closeIcon->setAccessibleName(t.close());
    tl->addWidget(closeIcon, 0, Qt::AlignTop);

    // 500 × 650 where the window has room; in a lower window the list of
    // connections takes less height, and the body scrolls only below 360.
    struct Content : QWidget {
        QSize sizeHint() const override { return {500, 650}; }
    };
    // The width is fixed, while the height may go from 360 to 650; within that range the size hint
    // asks for the full 650.
    auto* content = new Content;
    content->setFixedWidth(500);
    content->setMinimumHeight(360);
    content->setMaximumHeight(650);
    m_bodyLayout = new QVBoxLayout(content);
    m_bodyLayout->setContentsMargins(8, 8, 8, 8);

    auto* closeButton = new CustomFilledButton([this] { DialogHost::instance().close(this); }, t.close());
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAccessibleName(t.close());

    auto* frame = new CustomDialog(titleRow, content, {closeButton}, 10.0);
    frame->setContentHorizontalPadding(16);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    connect(closeIcon, &QAbstractButton::clicked, this, [this] { DialogHost::instance().close(this); });

    ConnectionController& ctl = ConnectionController::instance();
    // One change may raise several of these signals; scheduleRedraw() merges those that arrive
    // before the pending redraw into one rebuild.
    connect(&ctl, &ConnectionController::changed, this, &ConnectionManagerDialog::scheduleRedraw);
    connect(&ctl, &ConnectionController::connectionsChanged, this, &ConnectionManagerDialog::scheduleRedraw);
    connect(&ctl, &ConnectionController::connectionTested, this, &ConnectionManagerDialog::scheduleRedraw);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &ConnectionManagerDialog::scheduleRedraw);
    // Needs m_bodyLayout, which is set above. The first body shows what the controller knows
    // already, so the dialog is not empty while initialize() waits. The task returned by
    // initialize() is dropped: QCoro starts it at once and lets it run to its end without an
    // owner.
    redraw();
    initialize();
}

QCoro::Task<void> ConnectionManagerDialog::initialize() {
    QPointer<ConnectionManagerDialog> self(this);
    co_await ConnectionController::instance().init();
    // The dialog may have been closed during init(); from here on members are used, so this test
    // has to come first.
    if (!self)
        co_return;
    m_initialized = true;
    // The first body has been usable all the while, so the user may be pressing one of its buttons
    // now. In that case the redraw has to wait for the release; otherwise the loaded connections
    // appear at once.
    if (heldButton())
        scheduleRedraw();
    else
        redraw();
}

// Looks only inside m_body, since a redraw replaces nothing else: holding the Close button in the
// frame delays no redraw. Before the first redraw there is no body and so no held button.
QAbstractButton* ConnectionManagerDialog::heldButton() const {
    if (!m_body)
        return nullptr;
    for (QAbstractButton* b : m_body->findChildren<QAbstractButton*>())
        if (b->isDown())
            return b;
    return nullptr;
}

void ConnectionManagerDialog::scheduleRedraw() {
    // One redraw is enough for all the requests made before it runs, because redraw() reads the
    // controller's state at that time and not at the time of the request.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    // Never inside the handler of a button that the redraw replaces.
    QTimer::singleShot(0, this, [this] { redrawOnceReleased(); });
}

void ConnectionManagerDialog::redrawOnceReleased() {
    // A button held down (by Space or the mouse) is not replaced under the
    // user's hand: its release would reach the successor, which was never
    // pressed, and the click would be lost. The cards follow once it is let go.
    if (heldButton()) {
        // Asks again every 30 ms until the button is up. m_redrawPending stays true meanwhile, so
        // further requests start no second chain of timers. With `this` as context, the timer does
        // not fire once the dialog is destroyed.
        QTimer::singleShot(30, this, [this] { redrawOnceReleased(); });
        return;
    }
    // Cleared before the rebuild, so that a change signalled while redraw() runs can schedule
    // another one and is not lost.
    m_redrawPending = false;
    redraw();
}

// Works in three steps: note the scroll offset and the focused control of the old body, build the
// new one from the controller's state, then put offset and focus back. The notes must be taken
// before m_body is replaced, as they are looked up in it.
void ConnectionManagerDialog::redraw() {
    const AppLocalizations& t = AppLocalizations::current();
    ConnectionController& ctl = ConnectionController::instance();
    const ConnectionInfoPtr selected = ctl.selectedConnection();
    const ConnectionInfoPtr internal = ctl.internalConnection();

    int scroll = 0;
    // The control the keys are on is rebuilt too: they stay on its successor
    // (a state that changes while the user tabs through the dialog takes nothing from them).
    QString focusName;
    qsizetype focusOccurrence = -1;
    if (m_body) {
        if (auto* area = m_body->findChild<QScrollArea*>(QStringLiteral("externalRcloneList")))
            scroll = area->verticalScrollBar()->value();
        QWidget* focus = QApplication::focusWidget();
        // Only while the manager is the dialog in front: a dialog it opened takes the keys.
        QWidget* top = DialogHost::instance().topDialog();
        const bool inFront = top && (top == this || top->isAncestorOf(this));
        if (inFront && focus && m_body->isAncestorOf(focus) && !focus->objectName().isEmpty()) {
            focusName = focus->objectName();
            // The name alone is not enough, since each card has a connectButton. The position
            // among the equal names tells them apart: with the embedded card at 0, the second
            // external card's button is at 2.
            focusOccurrence = m_body->findChildren<QWidget*>(focusName).indexOf(focus);
        }
        // deleteLater() keeps the old body alive until control is back in the event loop, so code
        // of it that is still running can finish. Hiding it now keeps the two bodies from showing
        // together.
        m_body->hide();
        m_body->deleteLater();
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("connectionManagerBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    if (selected) {
        col->addWidget(buildSelectedConnectionInfo(selected));
        col->addWidget(divider());
    }
    if (internal) {
        // Connections are compared by display name, not by pointer, so two objects for the same
        // entry still match. The && also guards the next line: `selected` is read there only if it
        // is not null.
        const bool embeddedSelected = selected && selected->displayName == internal->displayName;
        col->addWidget(buildEmbeddedRcloneCard(internal, embeddedSelected, embeddedSelected && selected->isConnected));
    }
    col->addWidget(divider());
    // New Connection stays beside the list's heading, where the list starts,
    // however many connections the list holds.
    auto* headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    QLabel* heading = textLine(t.externalRcloneList(), true);
    heading->setObjectName(QStringLiteral("externalRcloneListHeader"));
    headingRow->addWidget(heading, 1, Qt::AlignVCenter);
    auto* newButton = new CustomFilledButton([this] { handleNewConnectionPress(); }, t.newConnection());
    newButton->setObjectName(QStringLiteral("newConnectionButton"));
    newButton->setAccessibleName(t.newConnection());
    headingRow->addWidget(newButton, 0, Qt::AlignVCenter);
    col->addLayout(headingRow);
    col->addSpacing(3);

    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("externalRcloneList"));
    // Only a frame round controls that take the keys themselves: no Tab stop of
    // its own (a reader would hear an unnamed, unmarked stop between them); it
    // scrolls to the control the keys go to.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    // With the fill off on both the viewport and the list, the dialog's own surface shows between
    // the cards.
    area->viewport()->setAutoFillBackground(false);
    auto* listCol = new QVBoxLayout(list);
    listCol->setContentsMargins(0, 0, 4, 0);
    listCol->setSpacing(8);
    const QList<ConnectionInfoPtr> connections = ctl.connections();
    for (int i = 0; i < connections.size(); ++i) {
        const bool isSelected = selected && selected->displayName == connections[i]->displayName;
        listCol->addWidget(buildExternalRcloneCard(connections[i], i, isSelected));
    }
    // Takes the height left under a short list, so that the cards stay together at the top.
    listCol->addStretch(1);
    area->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turns it on
    col->addWidget(area, 1);

    m_bodyLayout->addWidget(body);
    body->show(); // at once, not on the layout's next turn
    m_body = body;
    // The scroll bar limits the old offset to its new range, so a list that became shorter cannot
    // end up scrolled past its end.
    area->verticalScrollBar()->setValue(scroll);
    if (focusOccurrence >= 0) {
        const QList<QWidget*> same = body->findChildren<QWidget*>(focusName);
        // The control may have no successor. If position 2 was the last card's button and that
        // card was deleted, only positions 0 and 1 remain and the focus is not set here.
        if (focusOccurrence < same.size())
            same.at(focusOccurrence)->setFocus(Qt::OtherFocusReason);
    }
    // Sent last, when m_body is the new body and its scroll offset and focus are restored, so a
    // listener finds the finished state.
    emit redrawn();
}

QWidget* ConnectionManagerDialog::buildSelectedConnectionInfo(ConnectionInfoPtr selected) {
    const AppLocalizations& t = AppLocalizations::current();
    // Our own rclone is named as on its card, in the window's language.
    const QString name = selected->isInternal ? t.embeddedRclone() : selected->displayName;
    QLabel* l = textLine(t.selected() + QStringLiteral(": ") + name, true);
    l->setObjectName(QStringLiteral("selectedConnectionText"));
    return l;
}

QWidget* ConnectionManagerDialog::buildEmbeddedRcloneCard(ConnectionInfoPtr internal, bool selected, bool connected) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* card = new ConnectionCard(selected);
    card->setObjectName(QStringLiteral("embeddedRcloneCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 6);
    col->setSpacing(2);
    col->addWidget(textLine(t.embeddedRclone(), true));
    QLabel* address = textLine(t.address() + QStringLiteral(": ") + internal->remoteAddress);
    address->setObjectName(QStringLiteral("addressText"));
    col->addWidget(address);
    // The version is left out during a self-update, which may be replacing the very executable it
    // describes.
    if (!g_updating) {
        QLabel* version = textLine(QStringLiteral("Rclone ") + t.version() + QStringLiteral(": ") + internal->rcloneVersion);
        version->setObjectName(QStringLiteral("versionText"));
        col->addWidget(version);
    }
    col->addSpacing(5);
    // Returns before any button is made, so a card built during an update offers neither
    // connecting nor a second update. The next redraw after the update brings the buttons back.
    if (g_updating) {
        QWidget* spinner = makeBusyIndicator();
        spinner->setObjectName(QStringLiteral("selfUpdateSpinner"));
        col->addWidget(spinner, 0, Qt::AlignHCenter);
        return card;
    }
    auto* connect = textButton(connected ? t.connected() : t.connect(), QStringLiteral("connectButton"));
    auto* update = textButton(t.selfUpdate(), QStringLiteral("selfUpdateButton"));
    // `connected` is the state at the time the card was built, the same that chose the button's
    // text. A click on a button that reads as connected does nothing.
    QObject::connect(connect, &QAbstractButton::clicked, this, [this, connected] {
        if (!connected && !m_busy)
            handleEmbeddedRcloneConnectButtonPress();
    });
    QObject::connect(update, &QAbstractButton::clicked, this, [this] {
        logEvent(QStringLiteral("click_self_update"));
        // The click is logged before this test, so a click that is turned away is counted too.
        if (m_busy || g_updating)
            return;
        QPointer<ConnectionManagerDialog> self(this);
        // The question is open for as long as the user likes, and the manager may be closed
        // meanwhile. The update therefore needs both a living dialog and a yes.
        QCoro::connect(confirmSelfUpdateDialog(), this, [self](bool proceed) {
            if (self && proceed)
                self->handleSelfUpdate();
        });
    });
    col->addLayout(evenRow({connect, update}));
    return card;
}

QWidget* ConnectionManagerDialog::buildExternalRcloneCard(ConnectionInfoPtr info, int index, bool selected) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* card = new ConnectionCard(selected);
    // The number is the place in the list and passes to another connection when an earlier one is
    // deleted; the displayName property says which connection the card stands for.
    card->setObjectName(QStringLiteral("externalCard_%1").arg(index));
    card->setProperty("displayName", info->displayName);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 6);
    col->setSpacing(2);
    QLabel* name = textLine(info->displayName, true);
    name->setObjectName(QStringLiteral("displayNameText"));
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    // "Address : …", with a space before the colon (the lines below have none).
    QLabel* address = textLine(t.addressLabel() + QStringLiteral(" : ") + info->remoteAddress);
    address->setObjectName(QStringLiteral("addressText"));
    col->addWidget(address);
    col->addWidget(textLine(t.userNameLabel() + QStringLiteral(": ") + info->userName));
    QLabel* version = textLine(QStringLiteral("Rclone ") + t.version() + QStringLiteral(": ") + info->rcloneVersion);
    version->setObjectName(QStringLiteral("versionText"));
    col->addWidget(version);
    col->addSpacing(5);
    auto* connect = textButton(selected ? t.connected() : t.connect(), QStringLiteral("connectButton"));
    auto* edit = textButton(t.edit(), QStringLiteral("editButton"));
    auto* remove = textButton(t.delete_(), QStringLiteral("deleteButton"));
    // Unlike the embedded card's button, this one also works for the selected connection, which is
    // then tested again.
    QObject::connect(connect, &QAbstractButton::clicked, this, [this, info] {
        if (!m_busy)
            handleExternalRcloneConnectPress(info);
    });
    // Editing does not look at m_busy, which guards connecting and deleting.
    QObject::connect(edit, &QAbstractButton::clicked, this, [this, info] { handleExternalRcloneEditPress(info); });
    QObject::connect(remove, &QAbstractButton::clicked, this, [this, info] {
        if (!m_busy)
            handleExternalRcloneDeletePress(info);
    });
    col->addLayout(evenRow({connect, edit, remove}));
    return card;
}

// --- Actions ---------------------------------------------------------------------------

void ConnectionManagerDialog::handleNewConnectionPress() {
    logEvent(QStringLiteral("click_new_connection"));
    // The manager only supplies the save function and learns through `saved` how it ended. The
    // empty argument means that there is no existing connection to start from. The QPointer covers
    // a manager closed before the form is.
    NewConnectionDialog::show(
        [](ConnectionInfoPtr info) { return ConnectionController::instance().addConnection(info); }, {},
        [self = QPointer<ConnectionManagerDialog>(this)](bool saved) {
            if (self && saved)
                self->scheduleRedraw();
        });
}

void ConnectionManagerDialog::handleExternalRcloneEditPress(ConnectionInfoPtr info) {
    logEvent(QStringLiteral("click_edit_connection"));
    // An edit is saved through addConnection() just like a new connection; what sets it apart is
    // `info`, the entry handed to the form.
    NewConnectionDialog::show(
        [](ConnectionInfoPtr c) { return ConnectionController::instance().addConnection(c); }, info,
        [self = QPointer<ConnectionManagerDialog>(this)](bool saved) {
            if (self && saved)
                self->scheduleRedraw();
        });
}

QCoro::Task<void> ConnectionManagerDialog::handleExternalRcloneDeletePress(ConnectionInfoPtr info) {
    QPointer<ConnectionManagerDialog> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    logEvent(QStringLiteral("click_delete_connection"));
    ConnectionController& ctl = ConnectionController::instance();
    const ConnectionInfoPtr selected = ctl.selectedConnection();
    // The selected connection is refused before any question is asked, by display name. This path
    // has not set m_busy yet, so there is nothing to reset; it still reports actionFinished.
    if (selected && selected->displayName == info->displayName) {
        showAlertDialog(QStringLiteral("OK"), t.cannotDeleteSelectedConnection(), t.error());
        emit actionFinished();
        co_return;
    }
    // Deleting also deletes the connection's saved jobs: ask first.
    m_busy = true;
    // m_busy is already set here, so no connect or other delete can start from the cards while the
    // question is open or the removal runs.
    const bool confirmed = co_await showConfirmDialog(t.confirmDeleteConnection(info->displayName), t.delete_(), t.delete_());
    if (!self)
        co_return;
    if (confirmed) {
        co_await ctl.removeConnection(info);
        if (!self)
            co_return;
    }
    // Reached after a refusal as well as after a removal, so that the buttons work again either
    // way.
    m_busy = false;
    scheduleRedraw();
    emit actionFinished();
}

QCoro::Task<void> ConnectionManagerDialog::handleExternalRcloneConnectPress(ConnectionInfoPtr info) {
    QPointer<ConnectionManagerDialog> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    logEvent(QStringLiteral("click_connect_connection"));
    m_busy = true;
    QPointer<QWidget> loading = showLoadingDialog();
    // Both tests ask the server being tested, not the one selected now.
    const API::GetVersionResult version = co_await API::testConnection(info);
    // Both are required: a reply with status 401 fails here, and the remotes are then not asked
    // for.
    const bool versionOk = version.success && version.statusCode == 200;
    bool listOk = false;
    // A second request proves that the server can also list its remotes. Only the presence of a
    // result counts, not what is in it.
    if (versionOk)
        listOk = (co_await API::fetchRemoteItems(info)).has_value();
    // Comes before the test of `self`: the loading dialog has to go even if the manager has been
    // closed during the tests. The QPointer is null if it is gone already.
    if (loading)
        DialogHost::instance().close(loading);
    if (!self)
        co_return;
    m_busy = false;
    if (versionOk && listOk) {
        showTopNotice(t.connectionTest(), t.successfullyConnected());
        // The selection changes only after both tests have passed; a failed attempt leaves the
        // former connection selected.
        ConnectionController::instance().setSelectedConnection(info);
    } else {
        showTopNotice(t.connectionTest(), t.failedToConnect());
        showConnectionFailedDialog(accountProblem(version));
    }
    scheduleRedraw();
    emit actionFinished();
}

QCoro::Task<void> ConnectionManagerDialog::handleEmbeddedRcloneConnectButtonPress() {
    QPointer<ConnectionManagerDialog> self(this);
    const AppLocalizations& t = AppLocalizations::current();
    logEvent(QStringLiteral("click_connect_connection"));
    m_busy = true;
    QPointer<QWidget> loading = showLoadingDialog();
    EmbeddedRcloneManager& mgr = EmbeddedRcloneManager::instance();
    ConnectionController& ctl = ConnectionController::instance();
    // The server is started only if the check finds no usable process. Nothing up to the test of
    // `self` uses a member of the dialog, so starting and testing go on to their end even when the
    // manager is closed.
    if (!co_await mgr.checkCurrentRcloneProcess()) {
        const RcloneSettings s = embeddedRcloneSettings(SettingsController::instance().state());
        const bool started = co_await mgr.start(s);
        // A new server may listen on another port than the saved entry's.
        const ConnectionInfoPtr saved = ctl.internalConnection();
        // Registers the port only when the start succeeded, the port is known and the saved entry
        // is absent or differs. A saved 5572 with a server now on 5573 is registered again; with
        // both on 5572 the entry stays.
        if (started && mgr.port() > 0 && (!saved || portOf(saved->remoteAddress) != mgr.port()))
            co_await EmbeddedRcloneManager::registerInternalConnection(mgr.port());
    }
    // Read again because the registration may have changed the entry. If there is still none, both
    // flags stay false and the attempt ends as a failed connection.
    const ConnectionInfoPtr internal = ctl.internalConnection();
    bool versionOk = false;
    bool listOk = false;
    if (internal) {
        const API::GetVersionResult version = co_await API::testConnection(internal, &JobStateLogNotifier::instance());
        versionOk = version.success && version.statusCode == 200;
        if (versionOk)
            listOk = (co_await API::fetchRemoteItems(internal)).has_value();
    }
    if (loading)
        DialogHost::instance().close(loading);
    if (!self)
        co_return;
    m_busy = false;
    // Three outcomes: no good version reply, both tests passed, or a version but no remotes.
    // `internal` cannot be null in the second, since versionOk becomes true only where it was
    // tested.
    if (!versionOk) {
        showTopNotice(t.connectionTest(), t.failedToConnect());
        showConnectionFailedDialog();
    } else if (listOk) {
        showTopNotice(t.connectionTest(), t.successfullyConnected());
        ctl.setSelectedConnection(internal);
    } else {
        // The server runs but cannot read its configuration: most often an
        // encrypted configuration without its password.
        showConnectionFailedDialog(t.unableToConnectPleaseCheck() + QStringLiteral("\n\n") + t.tryUsingPassword());
    }
    scheduleRedraw();
    emit actionFinished();
}

QCoro::Task<void> ConnectionManagerDialog::handleSelfUpdate() {
    QPointer<ConnectionManagerDialog> self(this);
    g_updating = true;
    // The flag has to be set before this, as the embedded card reads it while it is built and then
    // shows the spinner instead of its buttons.
    redraw();
    const int code = co_await EmbeddedRcloneManager::instance().selfUpdate();
    // Cleared before the test of `self`: if the manager was closed during the update, returning
    // first would leave the flag set and the next manager would show the spinner without end.
    g_updating = false;
    // The result is shown whether or not the manager is still open.
    showSelfUpdateResultDialog(code);
    if (!self)
        co_return;
    // Brings back the version line and the buttons, now that the flag is clear.
    scheduleRedraw();
    emit actionFinished();
}
