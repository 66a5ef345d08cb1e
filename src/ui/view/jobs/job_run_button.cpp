/*
 * Drives the Run button of the job list and the steps between a press and the start of a sync. The
 * button derives its label and the ids to stop from the selected job, the list of jobs and the
 * live statistics, and works them out again at each press. A press starts handleRun(), which reads
 * the extra destinations, has a running job stopped once the user agrees, and then starts the run.
 * A bisync job takes a further step, buttonHandleRunBisync(), which may ask about a resync first.
 * Both functions are coroutines that suspend while a dialog is open, so widgets can disappear
 * between their steps.
 */
#include "view/jobs/job_run_button.h"

#include "controller/api/api_jobs.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/job_status_notifier.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/jobs/sync_run_actions.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Compared with Job::type() in handleRun(); a match sends the job through the resync question
// instead of straight to the run.
constexpr int kBisyncType = 8;

// The dialog's answer travels as an int inside a QVariant, so the order counts: cancel is 0, which
// is also what toInt() gives for an invalid answer.
enum class BisyncChoice { cancel, withoutResync, withResync };

QWidget* resyncLink() {
    const AppLocalizations& t = AppLocalizations::current();
    // The link's text is the catalog's, escaped; its address a build setting.
    auto* link = new QLabel(QStringLiteral("<a href=\"resync\" style=\"color:%1;text-decoration:underline\">%2</a>")
                                .arg(AppTheme::current().primary.name(), t.whatIsResyncOption().toHtmlEscaped()));
    link->setObjectName(QStringLiteral("resyncLink"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(t.whatIsResyncOption());
    // The href "resync" is only a marker that makes the label emit linkActivated; the address
    // opened is read here, at the click.
    QObject::connect(link, &QLabel::linkActivated, link, [] {
        const QString address = resyncDocumentationUrl();
        if (!QDesktopServices::openUrl(QUrl(address)))
            appLogError(QStringLiteral("Could not launch ") + address);
    });
    return link;
}
} // namespace

// QStringLiteral accepts only a string literal, so the build has to define the macro with its
// quotes included.
QString resyncDocumentationUrl() { return QStringLiteral(NUVORA_RESYNC_DOC_URL); }

// Both callbacks are kept and called again at each refresh and press, so whatever they capture has
// to live as long as the button.
JobRunButton::JobRunButton(std::function<std::optional<Job>()> selectedJob, std::function<QList<Job>()> allJobs,
                           JobStateLogNotifier* ref, QWidget* parent)
    : QWidget(parent), m_selectedJob(std::move(selectedJob)), m_allJobs(std::move(allJobs)), m_ref(ref) {
    setObjectName(QStringLiteral("runButton"));
    m_label = components::plainLabel(QString());
    m_label->setObjectName(QStringLiteral("runButtonLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_button = new CustomFilledButton([this] { press(); }, m_label);
    m_button->setObjectName(QStringLiteral("runButtonFrame"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_button);
    // The live statistics decide the label: every change of the list redraws it.
    connect(&CoreStatsNotifier::instance(), &CoreStatsNotifier::changed, this, &JobRunButton::refresh);
    // Sets the first label, since the signal comes only with a change of the statistics. A changed
    // selection does not arrive through that signal either and shows at the next refresh().
    refresh();
}

QString JobRunButton::label() const { return m_label->text(); }

void JobRunButton::refresh() {
    // An empty callback counts as no selection, and below as an empty list of jobs.
    const std::optional<Job> job = m_selectedJob ? m_selectedJob() : std::nullopt;
    // Kept in a member because press() passes its running flag and idsToStop on to handleRun().
    m_state = jobRunState(job, m_allJobs ? m_allJobs() : QList<Job>(), CoreStatsNotifier::instance().state(),
                          JobGroupManager::instance());
    const AppLocalizations& t = AppLocalizations::current();
    m_label->setText(m_state.running ? t.running() : t.run());
    m_button->setAccessibleName(m_label->text());
    const AppTheme& theme = AppTheme::current();
    // Without a job it looks like the other action buttons without one.
    components::setTextColor(m_label, job ? theme.onSurface : AppTheme::withOpacity(theme.onSurface, 0.38));
}

void JobRunButton::press() {
    UsageDataCollector::instance().logEvent(QStringLiteral("click_run_job"));
    // The state is worked out anew so that the running flag and the ids to stop belong to this
    // moment, not to the last signal. The task handleRun() returns is dropped; a QCoro task starts
    // at once and goes on without its handle.
    refresh();
    handleRun(this, m_ref, m_selectedJob ? m_selectedJob() : std::nullopt, m_state.running, m_state.idsToStop);
}

// The job and the ids are taken by value because the coroutine outlives the call that started it.
// `running` and `idsToStop` stay as they were at the press, however long the dialog is open.
QCoro::Task<void> handleRun(QWidget* context, JobStateLogNotifier* ref, std::optional<Job> job, bool running,
                            QList<qint64> idsToStop) {
    if (!job)
        co_return;
    // The widget may be deleted while a dialog or the wait below suspends this function; the
    // pointer is then null instead of dangling.
    QPointer<QWidget> ctx(context);
    const AppLocalizations& t = AppLocalizations::current();
    // The extra destinations; a listed child whose row is gone is skipped. A
    // row that cannot be read stops the run: a job never runs to only some of
    // its destinations.
    QList<Job> children;
    for (const qint64 id : childJobIds(*job)) {
        const auto child = Job::get(id);
        // An error means the read failed, while a value without an id means there is no such row.
        // With children 4, 5 and 6, a missing 5 leaves 4 and 6 to run; a failed read of 5 starts
        // nothing. This comes before the stop below, so such a failure leaves a running job
        // untouched.
        if (!child) {
            appLogError(QStringLiteral("handleRun: child job %1 could not be read: %2").arg(id).arg(child.error()));
            AlertNotifier::instance().showAlert(t.failedToStartJob(job->title().value_or(QString()),
                                                                   t.childJobsUnreadable(child.error())));
            co_return;
        }
        if (child.value().id())
            children << child.value();
        else
            appLogDebug(QStringLiteral("handleRun: child job %1 not found; skipped").arg(id));
    }
    if (running) {
        auto* cancel = new CustomTextButton(t.cancel());
        cancel->setObjectName(QStringLiteral("cancelButton"));
        auto* proceed = new CustomTextButton(t.proceed());
        proceed->setObjectName(QStringLiteral("proceedButton"));
        auto* d = new CustomDialog(t.warning(), CustomDialog::contentLabel(t.jobAlreadyProgress()), {cancel, proceed});
        d->setFrame(CustomDialog::Frame::Alert);
        d->setObjectName(QStringLiteral("jobAlreadyRunningDialog"));
        QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
        QObject::connect(proceed, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
        const QVariant answer = co_await DialogHost::instance().exec(d);
        // Anything but an explicit true, including an invalid answer, counts as cancel and leaves
        // the running job alone.
        if (answer != QVariant(true))
            co_return;
        // Each on the rclone that runs it; not waited for one by one.
        for (const qint64 id : idsToStop)
            JobStatusNotifier::instance().stopJob(id);
        // Two runs of one job never overlap: start again once rclone has ended them.
        const bool ended = co_await waitUntilJobsEnded(idsToStop, kStopWaitMs);
        // The stop requests are already sent at this point and are not taken back; only the new
        // start is given up.
        if (!ended) {
            AlertNotifier::instance().showAlert(t.failedToStartJob(job->title().value_or(QString()), t.jobDidNotStop()));
            co_return;
        }
    }
    // The children are not handed on here: a bisync job runs with an empty list of them.
    if (job->type() == kBisyncType) {
        co_await buttonHandleRunBisync(ctx, ref, *job);
        co_return;
    }
    co_await runSyncAndShowSnackBar(ctx, ref, job, children);
}

QCoro::Task<void> buttonHandleRunBisync(QWidget* context, JobStateLogNotifier* ref, Job job) {
    QPointer<QWidget> ctx(context);
    const AppLocalizations& t = AppLocalizations::current();
    // Whether the job ran before decides the question; an unreadable history
    // is said as such, never taken for a first run.
    const auto read = History::getLatestHistoryOfJob(job.id().value_or(-1));
    if (!read) {
        appLogError(QStringLiteral("buttonHandleRunBisync: the history could not be read: ") + read.error());
        AlertNotifier::instance().showAlert(
            t.failedToStartJob(job.title().value_or(QString()), t.jobHistoryUnreadable(read.error())));
        co_return;
    }
    // Refers into `read`, which has to stay in scope as long as `latest` is used.
    const History& latest = read.value();
    // Doubles as the decision: left empty, no question is asked. No history entry or a last status
    // of "error" or "unknown" fills it; with any other status the job runs at once, without a
    // resync.
    QString text;
    if (!latest.id())
        text = t.confirmRunBisyncJobWithResyncItIsFirstRun();
    else if (latest.status() == QStringLiteral("error") || latest.status() == QStringLiteral("unknown"))
        text = t.confirmRunBisyncJobWasFailedBefore();
    if (text.isEmpty()) {
        co_await runSyncAndShowSnackBar(ctx, ref, job, QList<Job>(), false);
        co_return;
    }
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(16);
    box->addWidget(CustomDialog::contentLabel(text));
    box->addWidget(resyncLink());
    box->addSpacing(8);
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* without = new CustomTextButton(t.runWithoutResync());
    without->setObjectName(QStringLiteral("runWithoutResyncButton"));
    auto* with = new CustomTextButton(t.runWithResync());
    with->setObjectName(QStringLiteral("runWithResyncButton"));
    auto* d = new CustomDialog(t.confirmRun(), content, {cancel, without, with});
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("confirmRunBisyncDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, int(BisyncChoice::cancel)); });
    QObject::connect(without, &QAbstractButton::clicked, d,
                     [d] { DialogHost::instance().close(d, int(BisyncChoice::withoutResync)); });
    QObject::connect(with, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, int(BisyncChoice::withResync)); });
    const QVariant answer = co_await DialogHost::instance().exec(d);
    if (!answer.isValid() || answer.toInt() == int(BisyncChoice::cancel))
        co_return;
    // Only the two run choices get this far: withoutResync (1) gives false, withResync (2) gives
    // true.
    co_await runSyncAndShowSnackBar(ctx, ref, job, QList<Job>(), answer.toInt() == int(BisyncChoice::withResync));
}
