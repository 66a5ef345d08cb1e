#pragma once
// The jobs that the program's own rclone is still running when a new run of
// the program takes that rclone over (it outlives the program by design: a
// window that ended, even by a crash, leaves its copies running). Each of
// them is followed like a job this run started: it shows in the jobs area,
// counts as a running job for the quit question, and its group is stored in
// the Completed list when it ends. A run whose history row the earlier
// window left "running" (a saved job's run, or a one-off run of a job never
// saved) is the job that carries the group that run's start gave it (rclone
// reports it back): it is followed as that run, also when it ended
// meanwhile, completes that same history row and takes the place of the
// entry the earlier window stored for it (a one-off run with the places that
// entry names). A job of any other group is never taken for such a run;
// rclone's remote control does not tell where it copies from and to: its
// group names no places, and its kind reads as a job found running. A "running" row an older version
// wrote, without a group, can never be matched: it is recorded as not known.
//
// Each run's row names the rclone it was given to: the program's own or an
// outside server's address. A row is decided only against that rclone, when
// the main window is connected to it (at its start, and whenever the
// selection changes): the job that carries the row's group is followed; a
// group that rclone does not list means that rclone was started anew or has
// forgotten the run, and the row says that how the run ended is not known.
// The rows of any other rclone are left as they are. A row of the last
// version before rows named their rclone is decided against the rclone
// selected first after the main window's start, like a row of that rclone;
// a group that rclone does not list leaves it not known because it names no
// rclone, with no figures. It is never left "running" for ever.

#include "controller/quit_runs.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QList>
#include <optional>

class JobStateLogNotifier;

namespace runningJobs {

// Asks the selected server for its jobs and follows every one that was
// started before `takenOverAt` (later ones are this run's own, followed by
// whoever started them), is not followed already, and has not finished or is
// a run a history row left "running" (see above). A job list
// that cannot be read is asked for again while the server stays selected
// (every `retryMs`, at most `tries` times); when it never answers, the Log tab
// says that running jobs may not be shown. The ids taken up, in ascending
// order, or nothing when the list could not be read.
QCoro::Task<std::optional<QList<qint64>>> followRunningJobs(QDateTime takenOverAt, JobStateLogNotifier* ref,
                                                            int retryMs = 3000, int tries = 20);

// How the runs left for one rclone are decided.
struct RunsOfServer {
    // The rclone (API::rcloneKeyOf) whose rows are decided: the selected one.
    QString rcloneKey;
    // What a row of it whose group rclone does not list is recorded with.
    QString notListed;
    // Jobs of no such run, not followed already, started before this and
    // still running are followed as found running (the rclone taken over).
    std::optional<QDateTime> strangersBefore;
    // The program's own rclone: the explorer transfers earlier runs of the
    // program left on it are decided as well (see takeUpTransfersLeftRunning).
    bool ownRclone = false;
};

// An explorer transfer (a copy, move, upload, download or delete of an item)
// that went on over a quit on the program's own rclone left its Completed
// entry with no end and with the transfer's own statistics group. Once the
// program's own rclone is selected, the job that carries that group is
// followed to its end as that one entry (also when it ended meanwhile and
// rclone still lists it); when no job carries it, the group's statistics tell
// how it ended (and the group is dropped from rclone once that is stored);
// when rclone holds nothing of it (it was started anew, or forgot it) the
// entry says that how it ended is not known. Only entries earlier runs of the
// program left are decided (noteRunsLeftByEarlierWindows), each once.

// Decides the rows left "running" for the selected rclone (see above) and
// follows the jobs `how` asks for; the ids taken up, in ascending order, or
// nothing when the job list could not be read (asked again every `retryMs`,
// at most `tries` times, while the server stays selected). No row is written
// while the status of one of rclone's jobs cannot be read.
QCoro::Task<std::optional<QList<qint64>>> settleRuns(RunsOfServer how, JobStateLogNotifier* ref,
                                                     int retryMs = 3000, int tries = 20);

// settleRuns for the connection selected now: the program's own rclone that
// this run of the program took over (its jobs found running are followed as
// well), one it started anew (the rows of the one before can only be not
// known), or an outside server. A call while one is under way makes that one
// look again once it ends.
QCoro::Task<void> settleRunsOfSelectedServer(JobStateLogNotifier* ref, int retryMs = 3000, int tries = 20);

// The rows left "running" now are those of earlier windows: only they are
// ever decided in this process, never a run a window of now follows itself.
// Called by the main window once, before it starts any run; without it every
// "running" row counts.
void noteRunsLeftByEarlierWindows();

// A second window that ended on its own left the runs of these groups on the
// program's own rclone, or on an outside one, to this window (the main
// window): their rows still "running" are decided here from now on, and the
// rclone selected now follows each to its end (settleRunsOfSelectedServer;
// with another connection selected, once the run's rclone is selected again).
// A run on an outside rclone not selected now says so in its row
// (runGoesOnElsewhere), which stays "running" until then.
QCoro::Task<void> takeUpRunsLeftByWindow(QStringList groups, JobStateLogNotifier* ref);

// A second window that ended on its own left these file transfers of its
// explorer, on the program's own rclone, to this window: each is followed to
// its end as a transfer of this window's own (the jobs area, the Transfer
// tab, the quit question), and its end and rclone's figures complete the
// Completed entry that window stored for it (one entry, kept where it was).
// With another connection selected they are followed once the program's own
// rclone is selected again (settleRunsOfSelectedServer). A transfer rclone no
// longer knows, or one of an rclone that has ended meanwhile, is not known
// to have ended: its entry says why. Each is followed on the program's own
// rclone it runs on, whatever is selected later, and at its end this window
// does what the window that started it would have done (TransferLeft::end):
// the Log row of its end in `ref`, and for a moved folder the removal of
// its emptied source, once the move succeeded.
//
// Those on an outside rclone (TransfersLeft::rclone) are followed there when
// a connection of this window reaches it (the selected one, or another it
// knows: each belongs to that rclone whatever is selected later). When none
// does, they go on there without this window: each entry says so, and they
// are kept (with the preferences) until a start of the program on that
// connection, or its selection, takes them up
// (takeUpTransfersOnOutsideServer, followTransfersGoingOnElsewhere).
QCoro::Task<void> takeUpTransfersLeftByWindow(TransfersLeft left, JobStateLogNotifier* ref);

// The program quits while transfers left to it still wait for its own rclone
// to be selected: when that rclone goes on (`rcloneStops` false, and it is the
// one they run on), each entry is stored for the next start, which takes that
// rclone over and follows it to its end; else each entry says the program did
// not see how it ended. None waits afterwards.
QCoro::Task<void> recordTransfersWaitingAtQuit(bool rcloneStops);

// Transfers left on an outside rclone: followed there, or recorded as going
// on there (see above). `atStart`: they were left earlier (by the time the
// program starts on that connection): a job of that number that started
// after the entry did is not theirs (the rclone was started anew), and one
// rclone no longer lists is not known to have ended.
// `ref`: the Log the end of each is told in (none: not told).
QCoro::Task<void> takeUpTransfersOnOutsideServer(TransfersLeft left, bool atStart, JobStateLogNotifier* ref = nullptr);
// Takes up the transfers recorded as going on on the selected outside
// rclone (settleRunsOfSelectedServer calls it at each selection of one).
QCoro::Task<void> followTransfersGoingOnElsewhere(JobStateLogNotifier* ref = nullptr);

} // namespace runningJobs
