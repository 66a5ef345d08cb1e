/*
 * Builds the compare window's two bars and its dialogs. The action bar turns clicks and pointer
 * moves on its buttons into signals that carry a FileOperationType and does no copying or deleting
 * itself; refresh() works out from the selection and the transfer state which buttons can be used.
 * The transfer bar displays what its setters are given and reports a click on Cancel by signal.
 * The questions are coroutines that build a CustomDialog and wait on DialogHost, and once one is
 * on screen anything but its confirming button counts as no. The deleting dialog is shown without
 * waiting and handed back to the caller.
 */
#include "view/compare/compare_action_bar.h"

#include "controller/jobs_area_rows.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/compare_transfer_util.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/material_icon.h"
#include "view/components/ui_icons.h"
#include "util/dlg_util.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The filter image: a funnel, grey when disabled.
QIcon filterIcon(const QColor& colour) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        for (bool enabled : {true, false}) {
            // At a ratio of 2 the pixmap has 44 × 44 device pixels, but once the ratio is set the
            // painter works in 22 × 22 logical units, so the same path coordinates serve both
            // passes.
            QPixmap pm(QSize(22, 22) * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath funnel;
            funnel.moveTo(3, 4);
            funnel.lineTo(19, 4);
            funnel.lineTo(13, 11.5);
            funnel.lineTo(13, 18);
            funnel.lineTo(9, 20);
            funnel.lineTo(9, 11.5);
            funnel.closeSubpath();
            p.fillPath(funnel, enabled ? colour : QColor(0xBD, 0xBD, 0xBD));
            // Ends the painting before the pixmap goes into the icon, as a pixmap should not be
            // shared while a painter is still active on it.
            p.end();
            icon.addPixmap(pm, enabled ? QIcon::Normal : QIcon::Disabled);
        }
    }
    return icon;
}

// Makes one copy button without a parent; the layout of the bar adopts it later. `right` selects
// the object name, the side the arrow stands on and the accessible name.
QPushButton* copyButton(bool right) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    auto* b = new QPushButton(t.copy());
    b->setObjectName(right ? QStringLiteral("compareCopyToRight") : QStringLiteral("compareCopyToLeft"));
    b->setIcon(uiIcon(QStringLiteral("chevron_right"), theme.onPrimary));
    b->setLayoutDirection(right ? Qt::RightToLeft : Qt::LeftToRight); // the arrow after "Copy" / before it
    if (!right) {
        // The chevron turned to point left.
        QPixmap pm = uiIcon(QStringLiteral("chevron_right"), theme.onPrimary).pixmap(QSize(18, 18), 2.0);
        // This icon holds just a normal pixmap, so Qt derives the greyed one for the disabled
        // state from it.
        b->setIcon(QIcon(pm.transformed(QTransform().rotate(180))));
    }
    // Both buttons read "Copy", so the arrow in the accessible name is what tells a screen reader
    // which way each one copies.
    b->setAccessibleName(t.copy() + (right ? QStringLiteral(" →") : QStringLiteral(" ←")));
    b->setFixedHeight(32);
    // The fill inside the theme's focus mark, which rings it on the bar while
    // it has the keys (a ring on the fill would not stand out from it). Without
    // the keys the ring is in the colour of the bar the button stands on.
    b->setStyleSheet(theme.focusMarkRule(QStringLiteral("QPushButton"), 16) +
                     QStringLiteral("QPushButton { background: %1; color: %2; border-color: %5;"
                                    " padding: 0 12px; font-weight: bold; }"
                                    "QPushButton:disabled { background: %3; color: %4; }")
                         .arg(theme.primary.name(), theme.onPrimary.name(),
                              AppTheme::withAlpha(theme.onSurface, 30).name(QColor::HexArgb),
                              AppTheme::withAlpha(theme.onSurface, 110).name(QColor::HexArgb), theme.surface.name()));
    return b;
}

QToolButton* trashButton(bool left) {
    const AppTheme& theme = AppTheme::current();
    auto* b = new QToolButton;
    b->setObjectName(left ? QStringLiteral("compareDeleteLeft") : QStringLiteral("compareDeleteRight"));
    QIcon icon;
    // Eight pixmaps in all: two sizes, two pixel ratios and two states. The disabled ones are
    // given in a fixed grey, so Qt does not have to derive them from the error colour.
    for (int size : {20, 24})
        for (qreal dpr : {1.0, 2.0}) {
            icon.addPixmap(components::materialPixmap(QStringLiteral("delete"), theme.error, size, dpr), QIcon::Normal);
            icon.addPixmap(components::materialPixmap(QStringLiteral("delete"), QColor(0xBD, 0xBD, 0xBD), size, dpr),
                           QIcon::Disabled);
        }
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setFixedSize(30, 30);
    b->setAccessibleName(AppLocalizations::current().delete_());
    return b;
}

// A warning with Cancel and Proceed (a click outside counts as Cancel).
QCoro::Task<bool> askToProceed(const QString& message, const QString& objectName) {
    // `message` and `objectName` are references, and the callers below pass temporaries that are
    // gone once this coroutine has suspended. Both are therefore used up before the co_await; code
    // after it must not touch them unless they are copied first.
    const AppLocalizations& t = AppLocalizations::current();
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomTextButton(t.proceed());
    proceed->setObjectName(QStringLiteral("proceedButton"));
    auto* d = new CustomDialog(t.warning(), CustomDialog::contentLabel(message), {cancel, proceed});
    d->setObjectName(objectName);
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    QObject::connect(proceed, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    const QVariant answer = co_await DialogHost::instance().exec(d);
    // The value a button gives to close() arrives here as the answer. An answer without a value
    // means that no button was used, and it counts as no.
    co_return answer.isValid() && answer.toBool();
}

} // namespace

CompareActionBar::CompareActionBar(QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = AppLocalizations::current();
    setObjectName(QStringLiteral("compareActionBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(5);
    QToolButton* deleteLeft = trashButton(true);
    QPushButton* copyRight = copyButton(true);
    auto* filter = new QToolButton;
    filter->setObjectName(QStringLiteral("compareFilterButton"));
    filter->setIcon(filterIcon(AppTheme::current().primary));
    filter->setIconSize(QSize(22, 22));
    filter->setAutoRaise(true);
    filter->setFixedSize(30, 30);
    filter->setToolTip(t.filter());
    filter->setAccessibleName(t.filter());
    QPushButton* copyLeft = copyButton(false);
    QToolButton* deleteRight = trashButton(false);
    // The one table that links buttons to operations: button(), refresh() and eventFilter() all go
    // through it, so a new action needs an entry here as well as a place in the row. The filter
    // button stays out because it has no operation and reports no hover.
    m_actions = {{deleteLeft, FileOperationType::deleteLeftSide},
                 {copyRight, FileOperationType::copyToRight},
                 {copyLeft, FileOperationType::copyToLeft},
                 {deleteRight, FileOperationType::deleteRightSide}};
    m_filter = filter;
    // The order of this list is the order on screen. Adding a button to the layout also makes the
    // bar its parent, which then owns it.
    for (QWidget* w : QList<QWidget*>{deleteLeft, copyRight, filter, copyLeft, deleteRight})
        row->addWidget(w);
    for (const auto& [b, operation] : std::as_const(m_actions)) {
        b->installEventFilter(this);
        // The lambda captures this copy by value, so the slot does not refer back to the list
        // entry once the loop has moved on.
        const FileOperationType op = operation;
        connect(b, &QAbstractButton::clicked, this, [this, op] { emit actionClicked(op); });
    }
    connect(filter, &QAbstractButton::clicked, this, &CompareActionBar::filterClicked);
    // Starts with no selection and no transfer: the four actions are disabled and the filter is
    // enabled.
    refresh(false, TransferState::none);
}

// Here `none` stands for the filter button, which is not in the table. An operation that has no
// button gives null, so the result needs a check unless the operation is known to have one.
QAbstractButton* CompareActionBar::button(FileOperationType operation) const {
    for (const auto& [b, op] : m_actions)
        if (op == operation)
            return b;
    return operation == FileOperationType::none ? m_filter : nullptr;
}

void CompareActionBar::refresh(bool hasSelection, TransferState state) {
    // Just these two states lock the bar; any other one counts as idle. So refresh(true, none)
    // enables all five buttons, refresh(false, none) leaves the filter alone enabled, and
    // refresh(true, transferring) disables everything.
    const bool copying = state == TransferState::start || state == TransferState::transferring;
    for (const auto& [b, op] : std::as_const(m_actions))
        b->setEnabled(hasSelection && !copying);
    m_filter->setEnabled(!copying);
}

bool CompareActionBar::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
        // Finds the watched button in the table to learn its operation. Entering the enabled
        // copy-right button emits copyToRight and leaving it emits `none`; a disabled button emits
        // nothing.
        for (const auto& [b, op] : std::as_const(m_actions)) {
            if (b != watched || !b->isEnabled())
                continue;
            emit hoveredOperationChanged(e->type() == QEvent::Enter ? op : FileOperationType::none);
        }
    }
    // The event is observed and not consumed, so the button still receives it and can draw its own
    // hover look.
    return QWidget::eventFilter(watched, e);
}

// --- transfer bar ---

CompareTransferBar::CompareTransferBar(QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    setObjectName(QStringLiteral("compareTransferBar"));
    // The row's 30 pixels plus the bottom margin of 12 set on the outer layout below, 42 in all;
    // change the two 12s together.
    setFixedHeight(30 + 12);
    // A child widget does not paint a background of its own by default. With this it is filled
    // with the palette's Window colour, set just below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.surface);
    const QColor text = theme.dark ? Qt::white : Qt::black;
    pal.setColor(QPalette::WindowText, text);
    setPalette(pal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    outer->addLayout(row);
    const auto label = [&](const char* name) {
        QLabel* l = components::plainLabel(QString());
        l->setObjectName(QString::fromLatin1(name));
        components::setTextColor(l, text);
        return l;
    };
    m_speed = label("compareTransferSpeed");
    m_status = label("compareTransferStatus");
    m_status->setAlignment(Qt::AlignCenter);
    QFont bold = theme.font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_progressText = label("compareTransferProgressText");
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("compareTransferProgress"));
    // The bar counts in thousandths, which lets it move in finer steps than percent. setTexts()
    // scales its fraction to this range, so the two must agree.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(100, 6);
    m_cancel = new QPushButton(t.cancel());
    m_cancel->setObjectName(QStringLiteral("compareTransferCancel"));
    m_cancel->setIcon(uiIcon(QStringLiteral("close"), theme.error));
    // Reversing the direction puts the close icon after the text.
    m_cancel->setLayoutDirection(Qt::RightToLeft);
    connect(m_cancel, &QPushButton::clicked, this, &CompareTransferBar::cancelClicked);
    auto* right = new QHBoxLayout;
    right->setSpacing(0);
    right->addStretch(1);
    right->addWidget(m_progressText);
    right->addSpacing(10);
    right->addWidget(m_progress);
    right->addSpacing(10);
    right->addWidget(m_cancel);
    // Equal stretch on both sides keeps the status in the middle while the texts beside it change
    // length, as long as each side fits into its share.
    row->addWidget(m_speed, 1);
    row->addWidget(m_status);
    row->addLayout(right, 1);
    // Gives the speed label its text at once, so it is not blank before the first real figures
    // arrive.
    setFigures(0, 0, 0);
}

// The total comes before the received size here, while remainingTime() takes the received size
// first. Both are qint64, so swapping them would compile without a word and show a wrong time.
void CompareTransferBar::setFigures(double speed, qint64 totalSize, qint64 receivedSize) {
    const AppLocalizations& t = AppLocalizations::current();
    m_speed->setText(t.speed() + QStringLiteral(": ") + displaySpeed(speed) + QStringLiteral(", ") + t.timeLeft() +
                     QStringLiteral(": ") + remainingTime(receivedSize, totalSize, speed));
}

void CompareTransferBar::setTexts(const QString& statusText, const QString& progressText, double progress) {
    m_status->setText(statusText);
    m_progressText->setText(progressText);
    // The fraction is held to 0..1 and then rounded: 0.4567 becomes 456.7 and so 457, while 1.2
    // becomes 1000. QProgressBar ignores a value outside its range, so without the clamp an
    // overshoot would leave the bar at its old position.
    m_progress->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * 1000)));
}

void CompareTransferBar::setCancelVisible(bool visible) { m_cancel->setVisible(visible); }
QString CompareTransferBar::speedText() const { return m_speed->text(); }
QString CompareTransferBar::statusText() const { return m_status->text(); }
QString CompareTransferBar::progressText() const { return m_progressText->text(); }

// --- dialogs ---

QCoro::Task<bool> showDeleteWarningDialog(const QString& title, const QString& message) {
    // With the confirmation turned off the answer is yes at once and no dialog is built. When
    // there is no settings controller, the question is asked.
    if (SettingsController::hasInstance() && !SettingsController::instance().state().confirmDeleteFilesCompare)
        co_return true;
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QLabel* text = CustomDialog::contentLabel(message);
    text->setObjectName(QStringLiteral("deleteWarningText"));
    box->addWidget(text);
    box->addSpacing(10);
    auto* dontShow = new QCheckBox(t.dontShowMsgAgain());
    dontShow->setObjectName(QStringLiteral("deleteWarningDontShow"));
    // The box starts clear, because with the setting off the function has already returned above.
    dontShow->setChecked(SettingsController::hasInstance() &&
                         !SettingsController::instance().state().confirmDeleteFilesCompare);
    // The box says "don't ask" and the setting says "ask", hence the negation. The setting changes
    // with the tick and not with the answer: ticking the box and then choosing Cancel still turns
    // the question off for the next delete.
    QObject::connect(dontShow, &QCheckBox::toggled, content, [](bool on) {
        if (SettingsController::hasInstance())
            SettingsController::instance().updateConfirmDeleteFilesCompare(!on);
    });
    box->addWidget(dontShow);
    box->addSpacing(5);
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomTextButton(t.continueMsg());
    proceed->setObjectName(QStringLiteral("continueButton"));
    QLabel* titleLabel = CustomDialog::titleLabel(title);
    QFont f = titleLabel->font();
    f.setPixelSize(25);
    titleLabel->setFont(f);
    auto* d = new CustomDialog(titleLabel, content, {cancel, proceed});
    d->setObjectName(QStringLiteral("deleteWarningDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    QObject::connect(proceed, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    // The keys start on Cancel, not on the box: Return then keeps the files
    // (and never turns this question off).
    const QPointer<CustomTextButton> start(cancel);
    // A zero timer fires once control is back in the event loop, which is after exec() below has
    // begun; focus given earlier could be lost again as the dialog is shown. With the button as
    // context, the call is dropped if the button is destroyed first.
    QTimer::singleShot(0, cancel, [start] {
        if (start) start->setFocus(Qt::OtherFocusReason);
    });
    const QVariant answer = co_await DialogHost::instance().exec(d);
    co_return answer.isValid() && answer.toBool();
}

// Returns as soon as the dialog is shown. Nothing in this function closes it again, so that is
// left to the caller through the returned pointer, which turns null by itself when the dialog is
// destroyed.
QPointer<QWidget> showDeletingDialog(std::function<void()> onStop) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* spinner = new BusyIndicator;
    spinner->setFixedSize(50, 50);
    row->addWidget(spinner);
    QLabel* text = CustomDialog::contentLabel(t.deletingItem() + QStringLiteral("..."));
    text->setWordWrap(false);
    row->addWidget(text, 1);
    QAbstractButton* close = makeCloseIconButton();
    close->setObjectName(QStringLiteral("deletingDialogClose"));
    row->addWidget(close, 0, Qt::AlignTop);
    // CustomDialog takes its title as text or as a widget; the cast selects the widget form, here
    // with no title at all.
    auto* d = new CustomDialog(static_cast<QWidget*>(nullptr), content, {}, 0.0);
    d->setFrame(CustomDialog::Frame::Alert);
    d->setContentHorizontalPadding(0);
    d->setObjectName(QStringLiteral("compareDeletingDialog"));
    // The lambda keeps its own copy of `onStop`, so whatever the function captured lives as long
    // as this connection. The click just calls it and leaves the dialog open; an empty function
    // makes the button do nothing.
    QObject::connect(close, &QAbstractButton::clicked, d, [onStop] {
        if (onStop)
            onStop();
    });
    DialogOptions o;
    // A stray click outside would otherwise take the stop button away while the deletion goes on.
    o.dismissOnOutsideClick = false;
    DialogHost::instance().show(d, o);
    return d;
}

// Not a coroutine itself: it builds the strings and passes on the task that askToProceed() has
// already started.
QCoro::Task<bool> showCancellationDialog() {
    return askToProceed(AppLocalizations::current().compareTransferCancel(), QStringLiteral("compareCancelDialog"));
}

QCoro::Task<bool> showCloseDialog() {
    return askToProceed(AppLocalizations::current().compareCloseWarning(), QStringLiteral("compareCloseDialog"));
}
