/*
 * Builds the job editor's window: a column of step tabs, a stack with one page for each step, and
 * a row of action buttons rebuilt on each redraw. What is typed and which step shows live in one
 * SyncJobState, which the pages and the scheduling widget work on. A tab, Next or Previous changes
 * that state, then goToStep redraws everything from it through refresh. Storing, running and
 * loading a job are left to the handlers passed in, and an action without one is disabled. The
 * constructor must prepare and load the state before it builds the pages, and records the input
 * fingerprint last.
 */
#include "view/mount_and_sync/sync_job_dlg.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/job_editor_steps.h"
#include "view/mount_and_sync/scheduling_widget.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The line has no parent yet; the layout it is added to gives it one. HexArgb keeps the theme
// colour's alpha, so a translucent divider stays translucent in the style sheet.
QFrame* divider(Qt::Orientation o) {
    auto* line = new QFrame;
    line->setFrameShape(o == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().divider.name(QColor::HexArgb)));
    return line;
}

// Wraps a step's page so that it scrolls vertically only. The scroll area takes ownership of the
// page through setWidget.
QScrollArea* scrolling(QWidget* content) {
    auto* s = new QScrollArea;
    // A frame round controls that take the keys themselves, no stop of its own
    // (a reader would hear an unnamed scroll area between them).
    s->setFocusPolicy(Qt::NoFocus);
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setWidget(content);
    s->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget, which turns the content's automatic background filling on;
    // set earlier, it would be undone and the page would paint its own background over the
    // dialog's.
    content->setAutoFillBackground(false);
    return s;
}

// The steps' pages: as high as asked where there is room; in a smaller window
// they give up height (each page scrolls) so that the actions below stay in view.
class StepStack : public QStackedWidget {
public:
    // The wanted height is also the maximum, so the stack can shrink in a small window but never
    // grows past it.
    StepStack(int width, int height) : m_hint(width, height) {
        setFixedWidth(width);
        setMaximumHeight(height);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return m_hint; }
    // The floor is 240 pixels unless the wanted height is smaller still: a hint of 568 gives a
    // minimum of 240, a hint of 200 gives 200, so the minimum never exceeds the hint.
    QSize minimumSizeHint() const override { return {m_hint.width(), std::min(m_hint.height(), kLeastHeight)}; }

private:
    static constexpr int kLeastHeight = 240;
    QSize m_hint;
};
} // namespace

// ---- step indicator ----

StepIndicator::StepIndicator(int step, const QString& title, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    components::markAsPageTab(this); // a page tab to assistive technology; Space and Return press it
    setObjectName(QStringLiteral("stepIndicator%1").arg(step));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(2);
    QLabel* number = CustomDialog::contentLabel(AppLocalizations::current().step() + u' ' + QString::number(step));
    QFont f = number->font();
    f.setPixelSize(12);
    number->setFont(f);
    number->setStyleSheet(QStringLiteral("color: %1;")
                              .arg(AppTheme::withOpacity(AppTheme::current().onSurface, 0.8).name(QColor::HexArgb)));
    col->addWidget(number);
    m_title = CustomDialog::contentLabel(title);
    m_title->setWordWrap(true);
    col->addWidget(m_title);
    // Called last because setLook restyles m_title, which must exist by now.
    setLook(Look::other);
}

// Only the title changes with the look: current is bold at 15 pixels, the other two are plain at
// 14 and differ in colour alone.
void StepIndicator::setLook(Look look) {
    m_look = look;
    setProperty("selected", look == Look::current);
    const AppTheme& t = AppTheme::current();
    QFont f = m_title->font();
    f.setPixelSize(look == Look::current ? 15 : 14);
    f.setBold(look == Look::current);
    m_title->setFont(f);
    const QColor c = look == Look::current ? t.onSurface : look == Look::visited ? t.primary : t.onSecondary;
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
}

// A press that is released outside the tab does nothing, so a click can still be called off by
// dragging away.
void StepIndicator::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

void StepIndicator::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    // The keyboard's focus on a step: the program's focus outline around it.
    if (hasFocus()) {
        QPainter p(this);
        components::paintFocusRing(p, QRectF(rect()), 6, components::focusRingColor());
    }
}

// The focus ring is drawn in paintEvent from hasFocus(), so gaining or losing the focus has to ask
// for a repaint.
void StepIndicator::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void StepIndicator::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// Key_Return is the main key and Key_Enter the one on the keypad. Other keys, and these too when
// there is no callback, go to the base class, which lets them pass on to the parent widget.
void StepIndicator::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_onTap)
        m_onTap();
    else
        QWidget::keyPressEvent(e);
}

// ---- the editor ----

SyncJobDlg::SyncJobDlg(SyncJobDlgActions actions, const SyncJobDlgArgs& args, SyncJobState::Clock clock,
                       const TabConfig* tabs, QWidget* parent)
    : QWidget(parent), m_handlers(std::move(actions)), m_args(args),
      m_state(args.dlgType, args.job, args.tabIndex, std::move(clock)) {
    setObjectName(QStringLiteral("syncJobDlg"));
    // The defaults come first: this creates the filter tree and sets the number of steps, both of
    // which a loaded job builds on. Loading precedes the widgets below because they read loadError
    // and stepCount while they are built.
    m_state.initState(tabs);
    if (m_args.dlgType == SyncJobDlgType::edit) {
        const auto& load = m_handlers.loadJobData;
        if (!load)
            appLogError(QStringLiteral("Error loading job data: the job store is not available"));
        else if (load(m_state))
            appLogDebug(QStringLiteral("Job loaded into the editor"));
    }

    const AppLocalizations& l = AppLocalizations::current();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    // The step column, a quarter of the width.
    auto* steps = new QWidget;
    steps->setObjectName(QStringLiteral("stepColumn"));
    // The widths add up to the editor's: 800 / 4 - 12 = 188 for this column, 12 for the spacing
    // and 600 for the content make 800.
    steps->setFixedWidth(kWidth / 4 - 12);
    auto* stepCol = new QVBoxLayout(steps);
    stepCol->setContentsMargins(0, 24, 0, 0);
    stepCol->setSpacing(0);
    const QStringList titles{l.configureStorage(), l.advancedSettings(), l.filteringSettings(), l.scheduling()};
    // A standalone sync has three steps, so the scheduling title at the end of the list goes
    // unused there; titles must hold at least stepCount entries in step order.
    for (int i = 1; i <= m_state.stepCount; ++i) {
        if (i > 1)
            stepCol->addWidget(divider(Qt::Horizontal));
        auto* ind = new StepIndicator(i, titles[i - 1], [this, i] { goToStep(i, true); });
        m_indicators << ind;
        stepCol->addWidget(ind);
    }
    stepCol->addStretch();
    body->addWidget(steps);

    // The notice over the content column, then the current step's content.
    auto* contentCol = new QVBoxLayout;
    contentCol->setSpacing(6);
    QLabel* notice = CustomDialog::contentLabel(QStringLiteral("* ") + l.changeConfirmedFields());
    notice->setObjectName(QStringLiteral("changeConfirmedFields"));
    QFont nf = notice->font();
    nf.setPixelSize(12);
    notice->setFont(nf);
    contentCol->addWidget(notice);
    // Height left for the pages. The load error below takes its share from it, so that the content
    // column as a whole stays the same height.
    int stackHeight = 568;
    if (!m_state.loadError.isEmpty()) {
        // The stored job could not be read whole: say so, and why.
        QLabel* failed = CustomDialog::contentLabel(l.jobSettingsUnreadable(m_state.loadError));
        failed->setObjectName(QStringLiteral("jobLoadError"));
        failed->setWordWrap(true);
        const AppTheme& theme = AppTheme::current();
        failed->setStyleSheet(QStringLiteral("color: %1; border-left: 3px solid %2; padding-left: 6px;")
                                  .arg(theme.onSurface.name(QColor::HexArgb), theme.error.name(QColor::HexArgb)));
        failed->setFixedWidth(kWidth * 3 / 4);
        contentCol->addWidget(failed);
        // The label's wrapped height at 600 pixels and the column's spacing are deducted: a label
        // 40 pixels high leaves 568 - 40 - 6 = 522 for the pages.
        stackHeight -= failed->heightForWidth(kWidth * 3 / 4) + contentCol->spacing();
    }
    m_stack = new StepStack(kWidth * 3 / 4, stackHeight);
    // The order of the pages is the order of the steps: step n is shown as stack index n - 1, so a
    // new page must match the titles above.
    QList<QWidget*> pages{new StorageStep(*this), new AdvancedSettingsStep(*this), new FilterSettingsStep(*this)};
    for (QWidget* page : pages) {
        QScrollArea* s = scrolling(page);
        m_scrolls << s;
        m_stack->addWidget(s);
    }
    // The scheduling page is the only one added without a scroll area from here, so
    // scrollStepsToTop does not touch it.
    if (m_state.stepCount == 4) {
        m_scheduling = new SchedulingWidget(m_state);
        m_stack->addWidget(m_scheduling);
    }
    contentCol->addWidget(m_stack);
    body->addLayout(contentCol);
    outer->addLayout(body);

    m_actionRow = new QHBoxLayout;
    m_actionRow->setSpacing(8);
    outer->addLayout(m_actionRow);
    // The first draw needs the indicators, the stack and the action row in place. m_shownStep is
    // still 0, so nothing is announced.
    goToStep(1, false);
    // Taken after loading and building, so that whatever those filled in counts as the starting
    // point and only later changes make the editor ask before it is dismissed.
    m_openedInput = m_state.inputFingerprint();
    DialogHost::setUnsavedInputCheck(this, [this] { return hasUnsavedInput(); });
}

// Compares the input itself rather than keeping a changed flag, so a value that is typed and then
// put back counts as unchanged.
bool SyncJobDlg::hasUnsavedInput() const { return m_state.inputFingerprint() != m_openedInput; }

// The host runs the unsaved input check registered in the constructor. It returns false when it
// does not handle this widget, and the editor then closes as a plain window.
void SyncJobDlg::dismiss() {
    if (!DialogHost::instance().dismiss(this))
        close();
}

QString SyncJobDlg::dialogTitle() const {
    const AppLocalizations& l = AppLocalizations::current();
    switch (m_args.dlgType) {
    case SyncJobDlgType::add: return l.addJob();
    case SyncJobDlgType::edit: return l.editJob();
    case SyncJobDlgType::standalone: return l.sync();
    }
    return {};
}

// Takes a step number from 1 and looks through the scroll area to the page inside it. A number
// outside the stack gives null.
QWidget* SyncJobDlg::stepContent(int step) const {
    QWidget* w = m_stack->widget(step - 1);
    if (auto* s = qobject_cast<QScrollArea*>(w))
        return s->widget();
    return w;
}

// With markVisited false the step argument is not read: Next and Previous have already moved the
// state, and the redraw follows m_state.currentStep. With it true, selectStep ignores a number out
// of range and the present step is drawn again.
void SyncJobDlg::goToStep(int step, bool markVisited) {
    if (markVisited)
        m_state.selectStep(step);
    refresh();
    scrollStepsToTop();
    // Next and Previous keep the keys where they are: a reader is told which
    // step now shows ("Step 2 of 4: Filters"), without being interrupted.
    const int shown = m_state.currentStep;
    // Only a real change in a visible editor is announced: not the first draw, and not a click on
    // the step already shown.
    if (m_shownStep != 0 && m_shownStep != shown && isVisible())
        if (StepIndicator* now = stepIndicator(shown))
            components::announcePolitely(
                this, AppLocalizations::current().stepOfSteps(shown, int(m_indicators.size()), now->accessibleName()));
    m_shownStep = shown;
    emit stepChanged(m_state.currentStep);
}

void SyncJobDlg::scrollStepsToTop() {
    for (QScrollArea* s : m_scrolls)
        s->verticalScrollBar()->setValue(0);
}

// Draws everything from the state and changes no step itself. A step that is both current and
// visited gets the current look, as that is tested first.
void SyncJobDlg::refresh() {
    for (int i = 0; i < m_indicators.size(); ++i)
        m_indicators[i]->setLook(m_state.currentStep == i + 1 ? StepIndicator::Look::current
                                 : m_state.visited.value(i)   ? StepIndicator::Look::visited
                                                              : StepIndicator::Look::other);
    m_stack->setCurrentIndex(m_state.currentStep - 1);
    // Every page is redrawn, not just the visible one, because a change on one step can affect
    // another. Pages that are not a JobEditorStep are passed over by the cast.
    for (int i = 0; i < m_stack->count(); ++i)
        if (auto* step = dynamic_cast<JobEditorStep*>(stepContent(i + 1)))
            step->refresh();
    if (m_scheduling)
        m_scheduling->refresh();
    rebuildActions();
}

CustomFilledButton* SyncJobDlg::actionButton(const QString& name) const { return m_actions.value(name); }

// Read from the layout because m_actions is sorted by name and would lose the order on screen. The
// stretch and the separator are skipped. The first step of a standalone sync gives cancel,
// saveToJobs, dryRun, previous, next.
QStringList SyncJobDlg::actionNames() const {
    QStringList names;
    for (int i = 0; i < m_actionRow->count(); ++i)
        if (QWidget* w = m_actionRow->itemAt(i)->widget())
            if (auto* b = qobject_cast<CustomFilledButton*>(w))
                names << b->objectName().chopped(int(qstrlen("Button")));
    return names;
}

void SyncJobDlg::rebuildActions() {
    // The action that has the keyboard hands it to its successor of that name.
    QString focusedAction;
    // The focus must be noted before the old buttons are hidden, since a hidden widget loses it.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        if (it.value()->hasFocus())
            focusedAction = it.key();
    // takeAt hands over the layout item but not its widget, so each is disposed of separately; the
    // stretch is an item without a widget.
    while (QLayoutItem* item = m_actionRow->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            // Deleted later, not at once: this often runs inside the click of one of these very
            // buttons (Next, Previous), which must outlive its own handler. Hiding it keeps it off
            // the screen until then.
            item->widget()->deleteLater();
        }
        delete item;
    }
    // The map holds plain pointers to buttons that are about to be deleted, so it is emptied
    // before the new ones go in.
    m_actions.clear();
    const AppLocalizations& l = AppLocalizations::current();
    const SyncJobDlgActions& handlers = m_handlers;
    // Creates one button and files it under its name, which actionButton looks up. An empty
    // callback is what marks an action as unavailable: the button stays in the row, disabled and
    // faded to 40 percent.
    const auto add = [this](const QString& name, const QString& text, std::function<void()> onPressed) {
        auto* b = new CustomFilledButton(onPressed, text);
        b->setObjectName(name + QStringLiteral("Button"));
        b->setAccessibleName(text);
        if (!onPressed) {
            b->setEnabled(false);
            auto* fade = new QGraphicsOpacityEffect(b);
            fade->setOpacity(0.4);
            b->setGraphicsEffect(fade);
        }
        m_actions.insert(name, b);
        m_actionRow->addWidget(b);
    };
    // Binds a handler to this editor. A missing handler must come back as an empty function, not
    // as a lambda round nothing, or add would show the button as enabled.
    const auto handler = [this](const std::function<void(SyncJobDlg&)>& h) -> std::function<void()> {
        if (!h)
            return {};
        return [this, h] { h(*this); };
    };
    m_actionRow->addStretch();
    add(QStringLiteral("cancel"), l.cancel(), [this] { dismiss(); });
    if (m_args.dlgType == SyncJobDlgType::standalone) {
        std::function<void()> save = handler(handlers.showSaveToJobDialog);
        // Wrapped for the usage event only when there is a handler: a lambda is never empty, so
        // wrapping a missing one would enable the button.
        add(QStringLiteral("saveToJobs"), l.saveToJobs(), save ? std::function<void()>([save] {
            UsageDataCollector::instance().logEvent(QStringLiteral("click_save_to_job"));
            save();
        })
                                                             : std::function<void()>());
    }
    add(QStringLiteral("dryRun"), l.dryRun(), handler(handlers.performDryRun));
    auto* sep = divider(Qt::Vertical);
    sep->setFixedHeight(28);
    m_actionRow->addWidget(sep);
    // Disabled on step 1 by passing an empty callback. The state moves first and goToStep then
    // only redraws, without marking the step as visited.
    add(QStringLiteral("previous"), l.previous(), m_state.currentStep > 1 ? std::function<void()>([this] {
        m_state.previousStep();
        goToStep(m_state.currentStep, false);
    })
                                                                          : std::function<void()>());
    // The last place in the row depends on the step and the mode: Next before the last step, then
    // Run for a standalone sync or Save for a stored job. Only one of the three exists at a time.
    if (!m_state.isLastStep()) {
        add(QStringLiteral("next"), l.next(), [this] {
            m_state.nextStep();
            goToStep(m_state.currentStep, false);
        });
    } else if (m_args.dlgType == SyncJobDlgType::standalone) {
        add(QStringLiteral("run"), l.run(), handler(handlers.runJob));
    } else {
        // A job that could not be read is never saved over.
        const bool canSave = handlers.saveJob && m_state.loadError.isEmpty();
        add(QStringLiteral("save"), l.save(), canSave ? std::function<void()>([this] { onSave(); })
                                                      : std::function<void()>());
    }
    // Return in a field goes on (Next), or on the last step runs or saves; the
    // button is outlined as the one Return presses.
    for (const char* name : {"next", "run", "save"})
        if (CustomFilledButton* b = m_actions.value(QLatin1String(name)))
            DialogHost::setDefaultButton(b);
    // When no action had the keyboard, for instance while the user types in a field or clicks a
    // tab, the focus is left where it is.
    if (focusedAction.isEmpty())
        return;
    // Still there and usable (Next on a middle step): it keeps the keys. Gone
    // (Next became Save or Run) or disabled (Previous on step 1): the step's
    // first field, never the cross.
    if (CustomFilledButton* same = m_actions.value(focusedAction); same && same->isEnabled())
        same->setFocus(Qt::OtherFocusReason);
    else
        focusCurrentStep();
}

// The stack must already show the current step, which refresh sees to before it rebuilds the
// actions.
void SyncJobDlg::focusCurrentStep() {
    if (QWidget* field = components::firstFieldIn(m_stack->currentWidget()))
        field->setFocus(Qt::OtherFocusReason);
    else if (StepIndicator* step = stepIndicator(m_state.currentStep)) // a step without fields: its tab
        step->setFocus(Qt::OtherFocusReason);
}

// Checks the schedule before handing over to the save handler, but only when scheduling is
// switched on; the schedule texts of a job without it are not looked at. The scheduling widget is
// redrawn whether or not the check passes.
void SyncJobDlg::onSave() {
    if (m_state.config.enableScheduling && !m_state.validateSchedulingInputValues(true)) {
        if (m_scheduling)
            m_scheduling->refresh();
        return;
    }
    if (m_scheduling)
        m_scheduling->refresh();
    if (m_handlers.saveJob)
        m_handlers.saveJob(*this);
}

// Unlike dismiss, this is for closing once the work is done and does not go through the host's
// dismissal.
void SyncJobDlg::closeDialog() {
    if (!DialogHost::instance().close(this))
        close();
}

// Builds the editor, its title row and its frame, then shows them. Callers get a guarded pointer
// that turns null when the editor is destroyed, so they must test it before each later use.
QPointer<SyncJobDlg> SyncJobDlg::show(QWidget* context, SyncJobDlgActions actions,
                                      const SyncJobDlgArgs& args) {
    Q_UNUSED(context); // the dialog layer belongs to the program's window
    auto* editor = new SyncJobDlg(std::move(actions), args);
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    QLabel* titleLabel = CustomDialog::titleLabel(editor->dialogTitle());
    titleLabel->setObjectName(QStringLiteral("syncJobDlgTitle"));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    auto* cross = new QToolButton;
    cross->setObjectName(QStringLiteral("syncJobDlgClose"));
    cross->setText(QStringLiteral("\u2715"));
    cross->setAccessibleName(AppLocalizations::current().close());
    cross->setAutoRaise(true);
    cross->setCursor(Qt::PointingHandCursor);
    // The cross is not a child of the editor, so its click goes through a guarded pointer in case
    // the editor is gone first.
    QPointer<SyncJobDlg> guard(editor);
    QObject::connect(cross, &QToolButton::clicked, [guard] {
        if (guard)
            guard->dismiss();
    });
    titleRow->addWidget(cross);
    DialogHost::setCancelButton(cross); // Escape closes the editor as the cross does
    auto* frame = new CustomDialog(title, editor, {}, 12);
    frame->setObjectName(QStringLiteral("syncJobDlgFrame"));
    QPointer<DraggableDialog> shown = showDraggableDialog(frame, kWidth, kHeight, false);
    return shown ? guard : QPointer<SyncJobDlg>();
}
