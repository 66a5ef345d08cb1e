/*
 * Shows the saved mounts in a dialog where the user can mount, unmount, edit, open or delete one,
 * add a new one or unmount all. A model holds the rows, a delegate paints them and lays out their
 * buttons, and the dialog runs the actions, mostly as coroutines. Clicks and keys on a row end in
 * runAction, which hands a copy of the mount to the matching handler. After a successful change
 * load() reads the mounts again and replaces the rows, and that model reset builds new row
 * buttons. A coroutine may resume after the dialog is destroyed, so each holds a QPointer and
 * tests it before touching members.
 */
#include "view/mount_and_sync/mount_manager_dlg.h"

#include "util/analytics/usage_data_collector.h"
#include "controller/fetch_remote_list.h"
#include "controller/mount_util.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/dlg_util.h"
#include "util/url_launcher.h"
#include "view/components/accessible_names.h"
#include "view/components/busy_indicator.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "util/ui_texts.h"
#include "view/components/dialog_host.h"
#include "view/components/ui_icons.h"
#include "view/main/tray.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_progress.h"
#include "view/remote/remote_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Four buttons take 4 * 32 + 3 * 4 = 140 pixels. Painting, hit testing and the real button widgets
// all take their places from these values through MountRowDelegate::buttons, but the 6 pixel icon
// inset is written out separately in paint and makeRowButtons.
constexpr int kButtonSize = 32;
constexpr int kButtonGap = 4;
constexpr int kSideMargin = 16;
const QColor kRed700(0xD3, 0x2F, 0x2F);
const QColor kGrey(0x9E, 0x9E, 0x9E);

// The status is optional, and an absent one compares unequal to kMounted, so a mount without a
// status, or with the error status, counts as not mounted.
bool isMounted(const Mount& m) { return m.status() == Mount::kMounted; }

void alert(const QString& title, const QString& message) {
    showAlertDialog(AppLocalizations::current().ok(), message, title);
}

// Judges the theme by the lightness of its text colour on a scale of 0 to 255: a text of lightness
// 230 counts as a dark theme, one of 30 as a light theme.
QColor statusColor(const QString& status) {
    // The dark theme's list box is mid grey: lighter tones keep the status
    // readable; on the light grey box the deep tones of the same hues do.
    const bool dark = AppTheme::current().text.lightness() > 128;
    if (status == Mount::kMounted)
        return dark ? QColor(0xC8, 0xE6, 0xC9) : QColor(0x1B, 0x5E, 0x20);
    if (status == Mount::kError)
        return dark ? QColor(0xFF, 0xCC, 0xBC) : QColor(0xB7, 0x1C, 0x1C);
    if (status == Mount::kUnmounted)
        return dark ? QColor(0xFF, 0xE0, 0xB2) : QColor(0x9A, 0x4A, 0x00);
    // Any other state (configured) in the text colour itself: a faded tone
    // does not read on the dark list.
    return AppTheme::current().text;
}

// A mount may name a remote that the list does not have. An item with two empty strings then takes
// its place, because remoteIconImage is given a dereferenced pointer. The image can still be null,
// which paint checks.
QImage rowIcon(const Mount& m, qreal dpr) {
    FetchRemoteList& remotes = FetchRemoteList::instance();
    RemoteItemPtr item = remotes.getRemoteItem(m.remoteName().value_or(QString()));
    if (!item)
        item = RemoteItemPtr::create(QString(), QString());
    return remoteIconImage(*item, 20, dpr);
}

// The name serves twice: it picks the icon, and makeRowButtons appends it to the object name of
// each button, as in mountRowButton_edit. Changing a name here therefore changes how that button
// is found.
QString iconName(MountRowAction a) {
    switch (a) {
    case MountRowAction::mount: return QStringLiteral("play_arrow");
    case MountRowAction::unmount: return QStringLiteral("stop");
    case MountRowAction::edit: return QStringLiteral("edit");
    case MountRowAction::open: return QStringLiteral("folder_open");
    case MountRowAction::remove: return QStringLiteral("delete");
    }
    // Reached only by a value outside the cases above. As the switch has no default, compilers can
    // warn when a newly added action is left out.
    return {};
}

// The disabled state wins over the action, so a disabled delete button is grey and not red.
QColor buttonColor(MountRowAction a, bool enabled) {
    if (!enabled)
        return kGrey;
    // Each icon stands out 3:1 from the row in both themes.
    const bool dark = AppTheme::current().dark;
    switch (a) {
    case MountRowAction::mount: return AppTheme::current().primary;
    case MountRowAction::unmount: return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xE6, 0x51, 0x00);
    case MountRowAction::remove: return dark ? QColor(0xEF, 0x9A, 0x9A) : kRed700;
    default: return AppTheme::current().iconColor;
    }
}

// A row's action button: Return presses it as Space does (and never reaches
// the list's Return, which acts on the list's current row).
class RowButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // A key event counts as accepted unless it is ignored, so returning here without the base
        // class is enough to stop it from travelling up to the dialog's keyPressEvent.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            click();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
};

} // namespace

// --- MountListModel -------------------------------------------------------------

QString MountListModel::title(const Mount& m) {
    // Remote "drive" with path "docs" and mount point "/mnt/d" gives "drive:docs -> /mnt/d". With
    // neither path nor point it gives "drive -> N/A", as the colon is added only together with a
    // path.
    QString text = m.remoteName().value_or(QString());
    if (text.isEmpty())
        text = QStringLiteral("Unknown");
    const QString path = m.remotePath().value_or(QString());
    if (!path.isEmpty())
        text += u':' + path;
    const QString point = m.mountPoint().value_or(QString());
    return text + QStringLiteral(" -> ") + (point.isEmpty() ? QStringLiteral("N/A") : point);
}

// Both a missing and an empty status read as configured, so painting and screen readers have a
// state to name.
QString MountListModel::status(const Mount& m) {
    const QString s = m.status().value_or(QString());
    return s.isEmpty() ? Mount::kConfigured : s;
}

QVariant MountListModel::data(const QModelIndex& index, int role) const {
    // The upper bound is tested too, since an index kept from before a reset may point past the
    // end of a shorter list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Mount& m = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return title(m);
    // The delegate draws the status line itself, so a screen reader cannot learn it from the
    // display text; this role joins title and status into one phrase.
    case Qt::AccessibleTextRole:
        return title(m) + QStringLiteral(", ") + AppLocalizations::current().status() + QStringLiteral(": ") +
               uiText::stateWord(status(m));
    case StatusRole: return status(m);
    // Carries the mount's id and not the Mount itself, with -1 for a mount that has no id.
    case MountRole: return QVariant::fromValue(m_rows.at(index.row()).id().value_or(-1));
    default: return {};
    }
}

// A full reset makes all earlier indexes invalid and lets the list drop the old row widgets. It
// also emits modelReset, on which makeRowButtons builds the new ones, so rows must not be swapped
// without the begin and end calls.
void MountListModel::setRows(QList<Mount> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// --- MountRowDelegate -----------------------------------------------------------

QList<MountRowDelegate::Button> MountRowDelegate::buttons(const Mount& m, const QRect& rect) {
    // This is the one source of the button layout: paint, editorEvent, helpEvent,
    // updateEditorGeometry and makeRowButtons all call it, which keeps what is seen and what
    // reacts in the same place. There are always four slots; the state of the mount decides
    // whether the first one mounts or unmounts and which of the others are enabled.
    const bool mounted = isMounted(m);
    const QList<std::pair<MountRowAction, bool>> shown = {
        {mounted ? MountRowAction::unmount : MountRowAction::mount, true},
        {MountRowAction::edit, !mounted},
        {MountRowAction::open, mounted},
        {MountRowAction::remove, !mounted}};
    QList<Button> out;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from 0 to
    // 999: 999 - 16 - 128 - 12 + 1 = 844, so the buttons start at 844, 880, 916 and 952, and the
    // last ends at 983, leaving the 16 pixel margin free.
    int x = rect.right() - kSideMargin - int(shown.size()) * kButtonSize - int(shown.size() - 1) * kButtonGap + 1;
    const int y = rect.top() + (rect.height() - kButtonSize) / 2;
    for (const auto& [action, enabled] : shown) {
        out << Button{action, QRect(x, y, kButtonSize, kButtonSize), enabled};
        x += kButtonSize + kButtonGap;
    }
    return out;
}

// For a mounted row the edit and remove texts give the reason why those buttons are disabled, so
// tooltips matter on disabled buttons as well.
QString MountRowDelegate::tooltip(MountRowAction a, const Mount& m) {
    const AppLocalizations& t = AppLocalizations::current();
    const bool mounted = isMounted(m);
    switch (a) {
    case MountRowAction::mount: return t.mount();
    case MountRowAction::unmount: return t.unmount();
    case MountRowAction::edit: return mounted ? t.cannotEditMounted() : t.edit();
    case MountRowAction::open: return t.open();
    case MountRowAction::remove: return mounted ? t.cannotDeleteMounted() : t.delete_();
    }
    return {};
}

// The height is the same for each row, which the list relies on because the dialog turns on
// uniform item sizes.
QSize MountRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

void MountRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The delegate needs the Mount objects, not just the data roles. With any other model, such as
    // a proxy, the cast gives null and nothing is painted.
    const auto* model = qobject_cast<const MountListModel*>(index.model());
    if (!model)
        return;
    const Mount& m = model->rows().at(index.row());
    const AppTheme& theme = AppTheme::current();
    // The pen, font and render hint set below would leak into the next row without the matching
    // restore, so no return may be added between the two.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The highlight follows the mouse and the keyboard focus; the selected state has no look of
    // its own.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(r, AppTheme::withAlpha(theme.text, 14));
    // The line is drawn at the top edge of each row but the first, so there is none above the list
    // and none below its last row.
    if (index.row() > 0) {
        p->setPen(theme.divider);
        p->drawLine(r.topLeft() + QPoint(kSideMargin, 0), r.topRight() - QPoint(kSideMargin, 0));
    }
    // The remote's icon, or a storage symbol.
    const QRect iconBox(r.left() + kSideMargin, r.top() + (r.height() - 24) / 2, 24, 24);
    // The box of 24 pixels less 2 on each side leaves 20, the size rowIcon asks for. The device's
    // pixel ratio is passed along so that the picture stays sharp on high density screens.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QImage image = rowIcon(m, dpr);
    if (!image.isNull()) {
        p->drawImage(QRectF(iconBox.adjusted(2, 2, -2, -2)), image);
    } else {
        uiIcon(QStringLiteral("storage"), AppTheme::withAlpha(theme.text, 178)).paint(p, iconBox.adjusted(2, 2, -2, -2));
    }
    // Title and status.
    const QList<Button> bs = buttons(m, r);
    const int textLeft = iconBox.right() + 16;
    // The text ends 12 pixels before the first button. In a row from 0 to 999 the icon box covers
    // 16 to 39, so the text runs from 55 to 832, which is 777 pixels; longer text is cut with an
    // ellipsis.
    const int textRight = bs.first().rect.left() - 12;
    QFont titleFont = option.font;
    QFont statusFont = option.font;
    statusFont.setBold(true);
    // pixelSize() is -1 for a font set in points, and then 12 is used. Otherwise the status is 2
    // pixels smaller than the title but at least 10: 16 gives 14, while 11 gives 10.
    statusFont.setPixelSize(qMax(10, option.font.pixelSize() > 0 ? option.font.pixelSize() - 2 : 12));
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(statusFont);
    // Both lines and the 4 pixel gap between them are centred in the row as one block.
    const int block = tm.height() + 4 + sm.height();
    const int top = r.top() + (r.height() - block) / 2;
    p->setFont(titleFont);
    p->setPen(theme.text);
    p->drawText(QRect(textLeft, top, textRight - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(MountListModel::title(m), Qt::ElideRight, textRight - textLeft));
    const QString status = MountListModel::status(m);
    p->setFont(statusFont);
    p->setPen(statusColor(status));
    p->drawText(QRect(textLeft, top + tm.height() + 4, textRight - textLeft, sm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(AppLocalizations::current().status() + QStringLiteral(": ") + uiText::stateWord(status), Qt::ElideRight,
                              textRight - textLeft));
    // The action buttons (unless the row has them as real buttons).
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Without this test the painted icon and the icon of the real button would both be drawn at
    // the same spot.
    if (!view || !view->indexWidget(index))
        for (const Button& b : bs)
            uiIcon(iconName(b.action), buttonColor(b.action, b.enabled)).paint(p, b.rect.adjusted(6, 6, -6, -6));
    p->restore();
}

void MountRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    // The list calls this for widgets set with setIndexWidget too, not just for editors. It is
    // what places the box from makeRowButtons over the button area of its row and keeps it there
    // when the list is resized or scrolled.
    const auto* model = qobject_cast<const MountListModel*>(index.model());
    if (!model || index.row() >= model->rows().size()) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // A null rectangle united with another gives the other one, so the loop can start from an
    // empty area.
    QRect area;
    for (const Button& b : buttons(model->rows().at(index.row()), option.rect))
        area = area.united(b.rect);
    editor->setGeometry(area);
}

// Handles the mouse for buttons that are only painted. The action starts on release; a press on a
// button is just reported as handled. A disabled button takes the click as well but requests
// nothing.
bool MountRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* list = qobject_cast<const MountListModel*>(model);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!list || mouse->button() != Qt::LeftButton)
        return false;
    for (const Button& b : buttons(list->rows().at(index.row()), option.rect)) {
        if (!b.rect.contains(mouse->position().toPoint()))
            continue;
        if (event->type() == QEvent::MouseButtonRelease && b.enabled)
            emit actionRequested(index.row(), b.action);
        return true;
    }
    return false;
}

bool MountRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto* list = qobject_cast<const MountListModel*>(index.model());
    if (list && event->type() == QEvent::ToolTip) {
        const Mount& m = list->rows().at(index.row());
        for (const Button& b : buttons(m, option.rect)) {
            if (b.rect.contains(event->pos())) {
                // Passing the button's rectangle makes the tip vanish once the cursor leaves that
                // button, so the neighbouring button can show its own.
                QToolTip::showText(event->globalPos(), tooltip(b.action, m), view, b.rect);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- MountManagerDlg ------------------------------------------------------------

namespace {
// The pages of the list box: 684 pixels high where the window has the room, less
// (down to a few rows) on a small screen, so that the buttons below stay in view.
class MountListStack : public QStackedWidget {
public:
    QSize sizeHint() const override { return {584, 684}; }
    QSize minimumSizeHint() const override { return {584, 200}; }
};
} // namespace

// The dialog is created without a parent and handed to DialogHost. The caller gets a QPointer,
// which turns null when the dialog is destroyed, so it must be tested before each use.
QPointer<MountManagerDlg> MountManagerDlg::show(MountDialogActions mountActions, QWidget*) {
    auto* dlg = new MountManagerDlg(std::move(mountActions));
    QPointer<MountManagerDlg> handle(dlg);
    DialogHost::instance().show(dlg);
    return handle;
}

MountManagerDlg::MountManagerDlg(MountDialogActions mountActions, QWidget* parent)
    : QWidget(parent), m_mountActions(std::move(mountActions)), m_model(new MountListModel(this)),
      m_delegate(new MountRowDelegate(this)) {
    const AppLocalizations& t = AppLocalizations::current();
    setObjectName(QStringLiteral("mountManagerDlg"));
    setAccessibleName(t.mountManager());

    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(CustomDialog::titleLabel(t.mountManager()), 1);
    QAbstractButton* closeIcon = makeCloseIconButton();
    closeIcon->setObjectName(QStringLiteral("closeIconButton"));
    closeIcon->setAccessibleName(t.close());
    tl->addWidget(closeIcon, 0, Qt::AlignTop);
    connect(closeIcon, &QAbstractButton::clicked, this, [this] { DialogHost::instance().close(this); });

    m_stack = new MountListStack;
    m_stack->setObjectName(QStringLiteral("mountListStack"));
    auto* busy = new QWidget;
    auto* bl = new QVBoxLayout(busy);
    bl->addStretch(1);
    bl->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    bl->addStretch(1);
    m_empty = new QLabel(t.noSavedMounts());
    m_empty->setObjectName(QStringLiteral("noSavedMounts"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("mountList"));
    m_list->setAccessibleName(t.mountManager());
    // Must stay ahead of the modelReset connection below. Slots run in the order in which they
    // were connected, so the list handles the reset and drops its old widgets before
    // makeRowButtons adds new ones.
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_unreadable = new QLabel;
    m_unreadable->setObjectName(QStringLiteral("savedMountsUnreadable"));
    m_unreadable->setAlignment(Qt::AlignCenter);
    m_unreadable->setWordWrap(true);
    // The label shows an error text from the database; as plain text, any angle brackets in it are
    // displayed and not read as markup.
    m_unreadable->setTextFormat(Qt::PlainText);
    // What could not be read is read out as the page appears.
    components::markAsAlert(m_unreadable);
    // The order of the pages counts: setLoading picks them by index, 0 for busy, 1 for the empty
    // notice and 2 for the list. Only the unreadable page is chosen by pointer.
    m_stack->addWidget(busy);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_unreadable);
    connect(m_delegate, &MountRowDelegate::actionRequested, this, &MountManagerDlg::runAction);
    // After the list has dropped the old rows' buttons.
    connect(m_model, &QAbstractItemModel::modelReset, this, &MountManagerDlg::makeRowButtons);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(16);
    bodyLayout->addWidget(new CustomContainerInDlg(m_stack, 600, std::nullopt, QMargins(0, 8, 0, 8)), 1);
    auto* buttons = new QHBoxLayout;
    // Each button brings a stretch before it and one more follows the last, so the three buttons
    // are spread evenly over the width.
    auto addButton = [&](const QString& name, const QString& text, std::function<void()> onPressed) {
        auto* b = new CustomFilledButton(std::move(onPressed), text);
        b->setObjectName(name);
        b->setAccessibleName(text);
        buttons->addStretch(1);
        buttons->addWidget(b);
    };
    // Dropping the returned task does not cancel the work. A QCoro coroutine runs on to its end by
    // itself, which lets a plain callback start one.
    addButton(QStringLiteral("newMountButton"), t.newMount(), [this] { [[maybe_unused]] auto a = newMount(); });
    addButton(QStringLiteral("unmountAllButton"), t.unmountAll(), [this] { [[maybe_unused]] auto a = unmountAll(); });
    addButton(QStringLiteral("closeButton"), t.close(), [this] { DialogHost::instance().close(this); });
    buttons->addStretch(1);
    bodyLayout->addLayout(buttons);

    auto* frame = new CustomDialog(titleRow, body, {}, 10.0);
    frame->setContentHorizontalPadding(16);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // This has to come last: load() runs at once up to its first suspension and already uses the
    // stack, and later the label and the model.
    setLoading(true);
    [[maybe_unused]] auto first = load();
}

// Asks DialogHost for the dialogs that are open, not Qt for visibility. The const_cast only makes
// the pointer fit the type in that list; nothing is changed through it.
bool MountManagerDlg::isShown() const { return DialogHost::instance().openDialogs().contains(const_cast<MountManagerDlg*>(this)); }

// Loading comes first, then a read error, then the row count. The error outranks the count, so a
// failed read is never shown as "no saved mounts".
void MountManagerDlg::setLoading(bool loading) {
    m_loading = loading;
    if (!loading && !m_readError.isEmpty())
        m_stack->setCurrentWidget(m_unreadable);
    else
        m_stack->setCurrentIndex(loading ? 0 : (m_model->rowCount() == 0 ? 1 : 2));
}

void MountManagerDlg::runAction(int row, MountRowAction action) {
    // Row numbers come from buttons and events that may be older than the rows, so one out of
    // range is dropped.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy is needed because the model's rows can be replaced while an action is still waiting.
    // The coroutines take their Mount by value for the same reason, so the copy lives in their own
    // frame.
    const Mount m = m_model->rows().at(row);
    switch (action) {
    case MountRowAction::mount: { [[maybe_unused]] auto a = mountRow(m); break; }
    case MountRowAction::unmount: { [[maybe_unused]] auto a = unmountRow(m); break; }
    case MountRowAction::edit: { [[maybe_unused]] auto a = editRow(m); break; }
    case MountRowAction::open: openRow(m); break;
    case MountRowAction::remove: { [[maybe_unused]] auto a = deleteRow(m); break; }
    }
}

void MountManagerDlg::makeRowButtons() {
    // Each row's buttons join the window's Tab order as the list shows them
    // (after the dialog's other controls; the list holds them, so they cannot
    // be placed right after it).
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const Mount& m = m_model->rows().at(row);
        // The width of 1000 is arbitrary, since only the places of the buttons relative to each
        // other are used. Their left edges 844, 880, 916 and 952 become 0, 36, 72 and 108 once the
        // corner of the common area is subtracted.
        const QList<MountRowDelegate::Button> bs = MountRowDelegate::buttons(m, QRect(0, 0, 1000, MountRowDelegate::kRowHeight));
        QRect area;
        for (const MountRowDelegate::Button& b : bs)
            area = area.united(b.rect);
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("mountRowButtons"));
        box->setAttribute(Qt::WA_NoSystemBackground);
        for (const MountRowDelegate::Button& b : bs) {
            auto* button = new RowButton(box);
            button->setObjectName(QStringLiteral("mountRowButton_") + iconName(b.action));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::StrongFocus);
            button->setIcon(uiIcon(iconName(b.action), buttonColor(b.action, b.enabled)));
            // 32 less 12 gives a 20 pixel icon, the same size the delegate paints with its inset
            // of 6 on each side.
            button->setIconSize(b.rect.size() - QSize(12, 12));
            button->setGeometry(b.rect.translated(-area.topLeft()));
            const QString what = MountRowDelegate::tooltip(b.action, m);
            button->setToolTip(what);
            button->setAccessibleName(what);
            // The buttons of different rows share the same names, such as the edit text; the
            // mount's title tells a screen reader which row each belongs to.
            button->setAccessibleDescription(MountListModel::title(m));
            button->setEnabled(b.enabled);
            const MountRowAction action = b.action;
            // The captured row number stays right because rows change only through setRows, whose
            // reset replaces the buttons along with the rows.
            connect(button, &QToolButton::clicked, this, [this, row, action] { runAction(row, action); });
        }
        // The list takes ownership of the box here and deletes it on the next reset, so no pointer
        // to it may be kept.
        m_list->setIndexWidget(m_model->index(row), box);
    }
}

// Acts on the list's current row with keys that the focused widget did not consume. With no
// current row, each key goes on to the base class.
void MountManagerDlg::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid()) {
        const Mount& m = m_model->rows().at(current.row());
        const bool mounted = isMounted(m);
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            runAction(current.row(), mounted ? MountRowAction::unmount : MountRowAction::mount);
            return;
        case Qt::Key_F2:
            // On a mounted row F2 and Delete are consumed without effect, in step with the
            // disabled edit and delete buttons.
            if (!mounted)
                runAction(current.row(), MountRowAction::edit);
            return;
        case Qt::Key_Delete:
            if (!mounted)
                runAction(current.row(), MountRowAction::remove);
            return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> MountManagerDlg::load() {
    // Taken before the first suspension, because the dialog can be destroyed while the mounts are
    // being read; a plain use of this after that would be invalid.
    QPointer<MountManagerDlg> self(this);
    setLoading(true);
    QString notStored;  // lives in this frame until the load ends
    const DbResult<QList<Mount>> rows = co_await configuredMounts(&notStored);
    if (self) {
        // Rows that could not be read are neither "no mounts" nor the list to act on.
        m_readError = rows.ok() ? QString() : rows.error();
        m_unreadable->setText(AppLocalizations::current().savedMountsUnreadable(m_readError));
        m_model->setRows(rows.value());
        // Must follow the new error text and the new rows, as it reads both to choose the page.
        setLoading(false);
        // A status the database did not take: shown as rclone lists it, and said.
        if (!notStored.isEmpty())
            alert(AppLocalizations::current().error(), notStored);
        // Sent after a failed read as well, so it means that loading has ended and not that it
        // succeeded.
        emit loaded();
    }
    // Stands outside the test on purpose of order: the tray menu is rebuilt after the read even if
    // the dialog has gone meanwhile.
    [[maybe_unused]] auto rebuild = Tray::instance().setTrayContextMenu();
}

QCoro::Task<void> MountManagerDlg::mountRow(Mount mount) {
    const AppLocalizations& t = AppLocalizations::current();
    if (!isShown())
        co_return;
    QPointer<MountManagerDlg> self(this);
    // The mount can take a while, and the dialog may be closed before it ends. The steps up to the
    // reload use only the copied mount and static calls, so the outcome is stored and reported
    // even then.
    const bool ok = co_await mountRemoteShowingProgress(this, mount, &JobStateLogNotifier::instance());
    const qint64 id = mount.id().value_or(-1);
    const bool stored = ok ? Mount::updateStatus(id, Mount::kMounted)
                           : Mount::updateStatus(id, Mount::kError, QStringLiteral("Mount command failed"));
    alert(t.mount(), ok ? t.mountSuccess() : t.failedMount());
    // Mounting and recording can fail separately: a mount may have worked while the database
    // refused its new status, so this is a second message and does not replace the first.
    if (!stored)
        alert(t.error(), t.failedToUpdateMountConfig() + QStringLiteral(": ") + AppLocalizations::current().databaseRefusedChange());
    if (self)
        co_await load();
}

QCoro::Task<void> MountManagerDlg::unmountRow(Mount mount) {
    const AppLocalizations& t = AppLocalizations::current();
    const QString point = mount.mountPoint().value_or(QString());
    // Both are needed before starting: the mount point tells what to unmount, and the id tells
    // which saved entry gets the new status. The id is dereferenced below without another test.
    if (point.isEmpty() || !mount.id()) {
        alert(t.error(), t.invalidMountConfig());
        co_return;
    }
    UsageDataCollector::instance().logEvent(QStringLiteral("click_unmount_saved_config"));
    QPointer<MountManagerDlg> self(this);
    const bool ok = co_await unmountRemote(point, &JobStateLogNotifier::instance());
    if (!self || !isShown())
        co_return;
    const bool stored = ok ? Mount::updateStatus(*mount.id(), Mount::kUnmounted)
                           : Mount::updateStatus(*mount.id(), Mount::kError, QStringLiteral("Unmount command failed"));
    alert(t.unmount(), ok ? t.unmountSuccess() : t.unmountFailed());
    if (!stored)
        alert(t.error(), t.failedToUpdateMountConfig() + QStringLiteral(": ") + AppLocalizations::current().databaseRefusedChange());
    co_await load();
}

QCoro::Task<void> MountManagerDlg::editRow(Mount mount) {
    const AppLocalizations& t = AppLocalizations::current();
    if (!mount.id()) {
        alert(t.error(), t.invalidMountData());
        co_return;
    }
    UsageDataCollector::instance().logEvent(QStringLiteral("click_edit_mount_config"));
    QPointer<MountManagerDlg> self(this);
    DialogOptions options;
    // A stray click beside the form must not close it and lose what was typed.
    options.dismissOnOutsideClick = false;
    auto* edit = new MountDialog(MountDialog::kManagerEdit, m_mountActions, *mount.id());
    const QVariant saved = co_await DialogHost::instance().exec(edit, options);
    // An invalid QVariant converts to false, so a form closed without a result causes no reload.
    if (self && saved.toBool() && isShown())
        co_await load();
}

// Runs to its end without suspending, so a reference to runAction's local copy is enough here,
// unlike in the coroutines. An empty mount point is passed over without a message.
void MountManagerDlg::openRow(const Mount& mount) {
    const QString point = mount.mountPoint().value_or(QString());
    if (point.isEmpty())
        return;
    if (!openLocalFolder(point) && isShown()) {
        const AppLocalizations& t = AppLocalizations::current();
        alert(t.error(), t.failedToOpenMountPath() + QStringLiteral(": ") + t.couldNotLaunch(point));
    }
}

// Does not test for a mounted row itself; it relies on the disabled button and the check in
// keyPressEvent to keep such rows away.
QCoro::Task<void> MountManagerDlg::deleteRow(Mount mount) {
    const AppLocalizations& t = AppLocalizations::current();
    if (!mount.id())
        co_return;
    QPointer<MountManagerDlg> self(this);
    QList<AlertButton> answers;
    answers << AlertButton{t.cancel(), QStringLiteral("cancelButton"), true, {}, false, std::nullopt};
    answers << AlertButton{t.delete_(), QStringLiteral("deleteButton"), true, {}, true, kRed700};
    QWidget* confirmation = makeAlertDialog(t.deleteMountConfig(), t.confirmDeleteMountConfig(), answers);
    const QVariant yes = co_await DialogHost::instance().exec(confirmation);
    // Anything but a clear yes ends here. The usage event comes after this test, so cancelled
    // deletions are not counted.
    if (!self || !yes.toBool() || !isShown())
        co_return;
    UsageDataCollector::instance().logEvent(QStringLiteral("click_delete_mount_config"));
    // When the database refuses, the entry is still there and the list still right, so this path
    // returns without a reload.
    if (!Mount::remove(*mount.id())) {
        alert(t.error(), t.failedToDeleteMountConfig() + QStringLiteral(": ") + AppLocalizations::current().databaseRefusedChange());
        co_return;
    }
    alert(t.delete_(), t.mountConfigDeleted());
    co_await load();
}

QCoro::Task<void> MountManagerDlg::newMount() {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_new_mount"));
    QPointer<MountManagerDlg> self(this);
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    auto* dialog = new MountDialog(MountDialog::kNoPanel, m_mountActions);
    // Works as in editRow, but the form gets no id, as there is no saved entry yet.
    const QVariant saved = co_await DialogHost::instance().exec(dialog, options);
    if (self && saved.toBool() && isShown())
        co_await load();
}

QCoro::Task<void> MountManagerDlg::unmountAll() {
    const AppLocalizations& t = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("click_unmount_all"));
    QPointer<MountManagerDlg> self(this);
    const bool ok = co_await unmountAllRemotes(&JobStateLogNotifier::instance());
    if (!self)
        co_return;
    if (!ok) {
        alert(t.unmountAll(), t.unmountAllFailed());
        co_return;
    }
    alert(t.unmountAll(), t.unmountAllSuccess());
    // No status is written in this method; the rows take their states from what load() reads.
    co_await load();
}
