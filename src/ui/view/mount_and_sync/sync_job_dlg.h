#pragma once
// The job editor: a movable dialog with a column of steps (storage, advanced
// settings, filtering and, except for a one-off sync, scheduling), the current
// step's content and a row of actions. Its state is a SyncJobState.

#include "model/file_item.h"
#include "view/mount_and_sync/sync_job_dlg_type.h"
#include "view/mount_and_sync/sync_job_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class CustomFilledButton;
class SchedulingWidget;
class SyncJobDlg;

// The folder chooser of the storage step's Select and Add Destination buttons
// (the remote and folder browse dialog, opened so that a click outside does not
// close it): given a remote name and a path, the chosen folder, or null.
using JobEditorFolderPicker = std::function<QCoro::Task<FileItemPtr>(QString remoteName, QString path)>;

// What the editor's Save, Run, Dry run, "Save to Jobs" and folder buttons do,
// and how an edited job is loaded: handed to the editor by whoever opens it
// (the program's own are syncJobActions::actions() with the browse dialog as
// picker, put together by the composition root, which checks complete()). An
// action without a handler is shown disabled.
struct SyncJobDlgActions {
    std::function<void(SyncJobDlg& dlg)> saveJob;
    std::function<void(SyncJobDlg& dlg)> runJob;
    std::function<void(SyncJobDlg& dlg)> performDryRun;
    std::function<void(SyncJobDlg& dlg)> showSaveToJobDialog;
    // Fills the state from the edited job; true when it loaded.
    std::function<bool(SyncJobState& state)> loadJobData;
    JobEditorFolderPicker pickFolder;

    // Every entry is given.
    bool complete() const {
        return saveJob && runJob && performDryRun && showSaveToJobDialog && loadJobData && pickFolder;
    }
};

// One step of the step column: "Step N" and the step's title, in the look of
// its state (current, visited or not yet visited); a click selects it.
class StepIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Look { current, visited, other };
    StepIndicator(int step, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
    void setLook(Look look);
    Look look() const { return m_look; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QLabel* m_title;
    Look m_look = Look::other;
    std::function<void()> m_onTap;
};

class SyncJobDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 610;

    SyncJobDlg(SyncJobDlgActions actions, const SyncJobDlgArgs& args, SyncJobState::Clock clock = {},
               const TabConfig* tabs = nullptr, QWidget* parent = nullptr);

    // Opens the editor in a movable dialog over the program's window. A click
    // outside does not close it. Returns the editor (none when not shown).
    static QPointer<SyncJobDlg> show(QWidget* context, SyncJobDlgActions actions,
                                     const SyncJobDlgArgs& args = {});

    // The step titles wrap inside a column of fixed width; the editor as a
    // whole has no height that depends on its width, so a dialog frame that
    // scrolls it gives it the room there is (its pages scroll) rather than
    // its preferred height (its actions below the frame's bottom).
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }

    SyncJobState& state() { return m_state; }
    const SyncJobDlgArgs& args() const { return m_args; }
    const SyncJobDlgActions& actions() const { return m_handlers; }
    // "Add Job", "Edit Job" or "Sync".
    QString dialogTitle() const;
    // Draws the state again (after a load or a change made outside the steps).
    void refresh();
    // Closes the editor (its dialog frame when it has one).
    void closeDialog();
    // Cancel and the cross: closes the editor without saving; when something
    // was entered since it opened, only once the user confirms.
    void dismiss();
    // Something was entered since the editor opened (or was loaded).
    bool hasUnsavedInput() const;

    StepIndicator* stepIndicator(int step) const { return m_indicators.value(step - 1); }
    QWidget* stepContent(int step) const;
    SchedulingWidget* schedulingWidget() const { return m_scheduling; }
    // The buttons of the action row by name: "cancel", "saveToJobs", "dryRun",
    // "previous", "next", "save", "run" (none when not shown).
    CustomFilledButton* actionButton(const QString& name) const;
    QStringList actionNames() const;


signals:
    void stepChanged(int step);

private:
    void goToStep(int step, bool markVisited);
    void scrollStepsToTop();
    void rebuildActions();
    // The keyboard goes on at the current step's first field.
    void focusCurrentStep();
    void onSave();

    SyncJobDlgActions m_handlers;
    SyncJobDlgArgs m_args;
    SyncJobState m_state;
    QList<StepIndicator*> m_indicators;
    QStackedWidget* m_stack;
    QList<QScrollArea*> m_scrolls;
    SchedulingWidget* m_scheduling = nullptr;
    QHBoxLayout* m_actionRow;
    QMap<QString, CustomFilledButton*> m_actions;
    QString m_openedInput; // the state's input when the editor opened
    int m_shownStep = 0;   // the step last shown (0: none yet)
};
