#pragma once
// The job manager's Run button: "Running" while the selected job or one of
// its extra destinations runs, and what pressing it does: a warning before a
// running job is started again, the --resync question for a bisync job that
// never ran or failed last time, then the start.

#include "controller/job_run_state.h"
#include "db/job.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class CustomFilledButton;
class JobStateLogNotifier;
class QLabel;

class JobRunButton : public QWidget {
    Q_OBJECT
public:
    // `selectedJob` and `allJobs` read the job manager's selection and job list
    // at each redraw.
    JobRunButton(std::function<std::optional<Job>()> selectedJob, std::function<QList<Job>()> allJobs,
                 JobStateLogNotifier* ref, QWidget* parent = nullptr);

    // Recomputes the label (the job manager calls it when its selection changes).
    void refresh();
    const JobRunState& state() const { return m_state; }
    QString label() const;
    // What a press does.
    void press();

private:
    std::function<std::optional<Job>()> m_selectedJob;
    std::function<QList<Job>()> m_allJobs;
    JobStateLogNotifier* m_ref;
    JobRunState m_state;
    CustomFilledButton* m_button;
    QLabel* m_label;
};

// How long Proceed waits for the stopped rclone jobs to end before it gives up.
inline constexpr int kStopWaitMs = 60000;

// Runs the selected job as the Run button does.
QCoro::Task<void> handleRun(QWidget* context, JobStateLogNotifier* ref, std::optional<Job> job, bool running,
                            QList<qint64> idsToStop);
// A bisync job: asks about --resync when it never ran or failed last time.
QCoro::Task<void> buttonHandleRunBisync(QWidget* context, JobStateLogNotifier* ref, Job job);
// The address of rclone's page about bisync's --resync option.
QString resyncDocumentationUrl();
