/*
 * Runs a job and its child jobs, for real or as a dry run, in Qt coroutines that await one job
 * after the other. The real run collects start failures and reports them together in one alert.
 * The dry run shares a stop flag and a cancel token with its progress dialog, gathers one result
 * and one setup per job, and passes both lists to the summary, which pairs them by index. Each
 * summary block has a button that opens its log lines as a table.
 */
#include "view/jobs/sync_run_actions.h"

#include "controller/sync_runner.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "util/filesize_formatter.h"
#include "util/rich_text_alert_dlg.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kJobStartedMessageMs = 3000;
constexpr int kDetailsTableWidth = 1024;
constexpr int kBisyncType = 8;

bool darkTheme() { return Global::brightness() == Brightness::Dark; }
quint32 logForeground() { return AppTheme::current().onSecondary.rgba(); }

// A job without a remote gives an empty string, so both keys are present in every event; the paths
// are left out.
nlohmann::ordered_json runEventParameters(const Job& job, bool oneToN) {
    nlohmann::ordered_json p;
    p["src"] = job.srcRemote().value_or(QString()).toStdString();
    p["dst"] = job.dstRemote().value_or(QString()).toStdString();
    p["1_to_n"] = oneToN;
    return p;
}

// Example: with no title, the remote "nas" and the path "docs" give "nas:docs".
QString jobLabel(const Job& job) {
    const QString title = job.title().value_or(QString());
    if (!title.isEmpty())
        return title;
    return job.dstRemote().value_or(QString()) + QLatin1Char(':') + job.dstPath().value_or(QString());
}

QLabel* blockLine(const QString& text, const QString& name) {
    QLabel* l = CustomDialog::contentLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// The dialog shown while the jobs run; Cancel calls `onCancel`.
QPointer<QWidget> showProgressDialog(const Job& job, std::function<void()> onCancel) {
    const AppLocalizations& t = AppLocalizations::current();
    const QString kind = job.type() == kBisyncType ? t.bisyncJob() : t.syncJob();
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(16);
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("dryRunBusy"));
    busy->setRange(0, 0);  // no known end: the bar moves to show that work goes on
    busy->setTextVisible(false);
    busy->setFixedHeight(6);
    busy->setAccessibleName(t.runningSyncJobPleaseWait());
    box->addWidget(busy);
    box->addWidget(CustomDialog::contentLabel(t.runningSyncJobPleaseWait()));
    auto* cancel = new CustomTextButton(t.cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* d = new CustomDialog(t.dryRun() + QStringLiteral(" - ") + kind, content, {cancel});
    d->setObjectName(QStringLiteral("dryRunProgressDialog"));
    d->setMinimumWidth(420);
    // The callback runs before the close, so the stop flag is set and the token cancelled by the
    // time the dialog goes.
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d, onCancel] {
        onCancel();
        DialogHost::instance().close(d);
    });
    // Turns null when the dialog is deleted, so the coroutine can keep it across its awaits and
    // closeDialog can test it.
    QPointer<QWidget> handle(d);
    DialogOptions o;
    // A click beside the dialog would take Cancel away while the jobs go on running.
    o.dismissOnOutsideClick = false;
    DialogHost::instance().show(d, o);
    return handle;
}

void closeDialog(const QPointer<QWidget>& dialog) {
    if (dialog)
        DialogHost::instance().close(dialog);
}

// The log of a failed job, after the progress dialog has gone.
void showLogLater(const QList<AnsiSpan>& spans) {
    // The spans are copied into the lambda because the outcome that holds them is gone when the
    // zero-delay timer fires, on a later pass of the event loop.
    QTimer::singleShot(0, &DialogHost::instance(), [spans] { showRichTextDialog(spans); });
}

} // namespace

// The jobs come by value so that they live in the coroutine's frame across the awaits. The child
// jobs are tried even when the main job did not start, and a child's failure changes only the
// alert, not the returned value.
QCoro::Task<bool> runSyncAndShowSnackBar(QWidget* context, JobStateLogNotifier* ref, std::optional<Job> job,
                                         QList<Job> childJobs, bool withResync) {
    // The dialog may be deleted while a run is awaited; the pointer then reads as null and no
    // close is tried.
    QPointer<QWidget> ctx(context);
    if (job)
        UsageDataCollector::instance().logEvent(QStringLiteral("on_run_sync"),
                                                runEventParameters(*job, !childJobs.isEmpty()));
    const AppLocalizations& t = AppLocalizations::current();
    QStringList failures;
    // The job's previous run (or its check) is still under way: the new run
    // starts once it has ended; the user is told so at once.
    bool closed = false;
    // Checked before runSync so that the message appears ahead of the wait. The closed flag then
    // keeps the later branch from closing the dialog a second time; the started message still
    // follows once the run begins.
    if (job && runMustWait(*job)) {
        if (ctx)
            DialogHost::instance().close(ctx);
        closed = true;
        showSnackBar(t.jobWaitsForPreviousRun(job->title().value_or(QString())), SnackBarKind::plain,
                     kJobStartedMessageMs);
    }
    const RunSyncResult main = co_await runSync(job, ref, false, withResync);
    if (job && !main.started)
        failures << t.failedToStartJob(jobLabel(*job), main.error);
    for (const Job& child : childJobs) {
        const RunSyncResult r = co_await runSync(child, ref, false, withResync);
        if (!r.started)
            failures << t.failedToStartJob(jobLabel(child), r.error);
    }
    if (main.started) {
        if (ctx && !closed)
            DialogHost::instance().close(ctx);
        showSnackBar(t.jobStartedMessage(job->title().value_or(QString())), SnackBarKind::plain,
                     kJobStartedMessageMs);
    }
    // Example: a refused main job and two refused child jobs give one alert with three paragraphs.
    if (!failures.isEmpty())
        AlertNotifier::instance().showAlert(failures.join(QStringLiteral("\n\n")));
    co_return main.started;
}

// The first job that fails or is cancelled ends the whole dry run: the remaining jobs are not run,
// and results gathered so far are dropped without a summary.
QCoro::Task<void> dryRunSync(QWidget* context, JobStateLogNotifier* ref, std::optional<Job> job,
                             QList<Job> childJobs) {
    Q_UNUSED(context);
    if (!job)
        co_return;
    UsageDataCollector::instance().logEvent(QStringLiteral("on_dry_run_sync"),
                                            runEventParameters(*job, !childJobs.isEmpty()));
    // Shared ownership, because the Cancel button's lambda and this coroutine each hold the flag
    // and the token, and either may end first.
    auto stop = std::make_shared<bool>(false);
    auto token = std::make_shared<API::CancelToken>();
    const QPointer<QWidget> progress = showProgressDialog(*job, [stop, token] {
        *stop = true;
        token->cancel();  // rclone ends the command when its request is aborted
    });

    // Read once before the loop, so a theme change during the run cannot give the jobs' logs
    // different colours.
    const bool dark = darkTheme();
    const quint32 foreground = logForeground();
    QList<DryRunResult> results;
    QList<SyncRunSettings> setups;
    QList<Job> jobs{*job};
    jobs += childJobs;
    for (const Job& j : jobs) {
        if (*stop)
            co_return;
        // The call gets only a weak pointer; the shared pointer in this frame keeps the token
        // alive during the await.
        const DryRunJobOutcome o = co_await dryRunSingleJob(j, ref, QPointer<API::CancelToken>(token.get()), dark,
                                                            foreground);
        // The flag is tested too, since Cancel can be clicked as a job finishes: its outcome may
        // then say done and must still be ignored.
        if (*stop || o.kind == DryRunJobOutcome::Kind::cancelled)
            co_return;  // cancelled: nothing more is shown
        if (o.kind != DryRunJobOutcome::Kind::done) {
            *stop = true;
            closeDialog(progress);
            showLogLater(o.spans);
            co_return;
        }
        // Reached only for the kind done. Both lists grow together, so entry i of each belongs to
        // the same job, the main job being entry 0.
        results << *o.result;
        setups << *o.setup;
    }
    closeDialog(progress);
    showCombinedDryRunResultDialog(results, setups);
}

QWidget* makeDryRunSummary(const QList<DryRunResult>& results, const QList<SyncRunSettings>& setups) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("dryRunSummary"));
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(18);
    // Stops at the shorter list: three results with two setups give two blocks.
    for (qsizetype i = 0; i < results.size() && i < setups.size(); ++i) {
        const DryRunResult& r = results[i];
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("dryRunBlock%1").arg(i));
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        lines->addWidget(blockLine(t.dryRunDestination(setups[i].dstFs), QStringLiteral("dryRunDestination")));
        lines->addWidget(blockLine(t.dryRunBytes(readableFileSize(double(r.bytes))),
                                   QStringLiteral("dryRunBytes")));
        // Each count worded for its number ("1 file, 0 folders").
        lines->addWidget(blockLine(t.dryRunDeletes(t.fileCount(r.deletes), t.folderCount(r.deletedDirs)),
                                   QStringLiteral("dryRunDeletes")));
        lines->addWidget(blockLine(t.dryRunTransfers(r.transfers, t.fileCount(r.totalFiles),
                                                     dryRunPercentage(r.transfers, r.totalFiles)),
                                   QStringLiteral("dryRunTransfers")));
        // Seconds written as the window's language writes numbers ("0,17 s" in German).
        lines->addWidget(blockLine(t.dryRunElapsed(QLocale(t.localeName()).toString(r.elapsedTime, 'f', 2)),
                                   QStringLiteral("dryRunElapsed")));
        // A real button: the keys reach it (Tab), and Return or Space open the details.
        auto* link = new CustomTextButton(QStringLiteral("> ") + t.seeDetails());
        link->setObjectName(QStringLiteral("seeDetailsLink"));
        link->setAccessibleName(t.seeDetails());
        // A copy, because r refers into the caller's list, which may be gone when the button is
        // clicked.
        const QStringList details = r.logDetails;
        QObject::connect(link, &QAbstractButton::clicked, link, [details] { showDryRunDetails(details); });
        lines->addWidget(link, 0, Qt::AlignLeft);
        box->addWidget(block);
    }
    box->addStretch(1);
    return column;
}

void showCombinedDryRunResultDialog(const QList<DryRunResult>& results, const QList<SyncRunSettings>& setups) {
    const AppLocalizations& t = AppLocalizations::current();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dryRunScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(makeDryRunSummary(results, setups));
    // Must come after setWidget, which turns the content's background fill on.
    scroll->widget()->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMinimumWidth(460);
    const int blockHeight = 130;
    // One result asks for 130 pixels, two for 260, and three or more for 390, beyond which the
    // blocks scroll.
    scroll->setMinimumHeight(std::min<int>(int(results.size()) * blockHeight, 3 * blockHeight));
    auto* ok = new CustomTextButton(t.ok());
    ok->setObjectName(QStringLiteral("okButton"));
    auto* d = new CustomDialog(t.dryRun(), scroll, {ok});
    d->setObjectName(QStringLiteral("dryRunSummaryDialog"));
    QObject::connect(ok, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    DialogHost::instance().show(d);
}

void showDryRunDetails(const QStringList& logDetails) {
    const AppLocalizations& t = AppLocalizations::current();
    // One row per line: the text up to its first ":", and the rest.
    auto* model = new QStandardItemModel(0, 2);
    for (const QString& line : logDetails) {
        // A fresh parser per line keeps colour state from running over into the next one. Only the
        // spans' text is used, which drops the escape sequences.
        AnsiParser parser(darkTheme(), logForeground());
        parser.parse(line);
        QString text;
        for (const AnsiSpan& s : parser.spans())
            text += s.text;
        // Example: "a.txt: Skipped copy" gives "a.txt" and " Skipped copy", with the blank kept; a
        // line without a colon goes whole into the first column.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        auto* first = new QStandardItem(colon < 0 ? text : text.left(colon));
        auto* second = new QStandardItem(colon < 0 ? QString() : text.mid(colon + 1));
        for (QStandardItem* item : {first, second}) {
            item->setEditable(false);
            item->setToolTip(item->text());
        }
        model->appendRow({first, second});
    }
    UsageDataCollector::instance().logEvent(QStringLiteral("show_dry_run_details_dlg"), nlohmann::ordered_json::object());

    auto* table = new QTableView;

    table->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    table->setObjectName(QStringLiteral("dryRunDetailsTable"));
    // setModel does not take ownership, so the table is made the parent and deletes the model with
    // itself.
    model->setParent(table);
    table->setModel(model);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(true);
    table->setWordWrap(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setFixedWidth(kDetailsTableWidth);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The two columns share the fixed width equally, and each row grows to the height of its
    // wrapped text.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setMinimumHeight(360);
    const AppTheme& theme = AppTheme::current();
    table->setStyleSheet(QStringLiteral("QTableView { border: 1px solid %1; gridline-color: %1; color: %2; background: %3; }")
                             .arg(theme.divider.name(), theme.onSurface.name(), theme.surface.name()));
    auto* close = new CustomTextButton(t.close());
    close->setObjectName(QStringLiteral("closeButton"));
    auto* d = new CustomDialog(t.details(), table, {close});
    d->setObjectName(QStringLiteral("dryRunDetailsDialog"));
    QObject::connect(close, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    DialogHost::setDefaultButton(close); // Return in the table closes the details
    DialogHost::instance().show(d);
}
