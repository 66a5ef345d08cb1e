#pragma once
// The runs this window still follows when the program quits: what quitting
// does to them, and their records. Quitting stops the program's own rclone
// when the settings say so, and the jobs running on it end with it; a job on
// any other server goes on without the program. Either way each run's
// records are written here, before the program ends, with what is known of it.

#include "controller/provider/job_status_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

class CommClient;

// Why the items of an action on many items were not all sent: the program
// quit, its window was closed or ended by the system, or its rclone went
// (stopped, its connection changed or deleted).
enum class ItemsCut { programQuit, windowClosed, windowEndedBySystem, rcloneStopped, connectionChanged, connectionDeleted };

struct QuitRunsPicture {
    // Quitting stops an rclone: the program's own, running (and the settings say so).
    bool rcloneStops = false;
    // This window's jobs on that rclone: they end with it.
    int stopped = 0;
    // Where this window's other jobs run (each server once): they go on.
    QStringList goOnAt;
    // Of the jobs that go on: the sync runs (the next start follows each to
    // its end and completes its history), the explorer's transfers on the
    // program's own rclone (the next start, taking that rclone over, follows
    // each to its end and completes its Completed entry), and the others
    // (an explorer's transfer on another server, a job found running): the
    // program does not learn how they end.
    int runsGoOn = 0;
    int transfersGoOn = 0;
    int othersGoOn = 0;
    // This window's actions on many items that still have items waiting
    // their turn: one line each, with how many are done and how many will
    // not be sent (itemsWaitingLines).
    QStringList itemsWaiting;
    bool any() const { return stopped > 0 || !goOnAt.isEmpty() || !itemsWaiting.isEmpty(); }
};

// What quitting now would do to the jobs this window follows.
QuitRunsPicture quitRunsPicture(bool killRclone);

// Ends every run this window follows, and sends no item of a file action
// that is still waiting its turn (FileOperation::stopSending). A job on the rclone that quitting
// stops is asked to stop first and recorded as rclone then tells its end
// (cancelled, or completed with rclone's final totals), or, when rclone does
// not tell it within a few seconds, with an end the program did not see. A
// job on an rclone that goes on is recorded as still running at quit (its
// history row stays "running"): the next start of the program finds it by
// its group and completes that row. The last figures known of each are kept
// (what was moved, not what was planned).
// Ends with recordItemsNotSent(why).
QCoro::Task<void> recordRunsAtQuit(bool killRclone, ItemsCut why = ItemsCut::programQuit);

// No item of a file action that is still waiting its turn is sent any more
// (FileOperation::stopSending), and the items whose jobs rclone has started
// but the monitor has not taken in yet are waited for (as long as a question
// to rclone), so that whatever looks at the followed jobs next sees them.
QCoro::Task<void> stopSendingAndTakeInStarted();

// The followed jobs whose end rclone has told while their last figures are
// still being read: their figures are read now and each is recorded (stored)
// as it ended, before the window ends without waiting for its monitor.
QCoro::Task<void> recordEndedJobsNow();

// The actions on many items that still have items waiting their turn, one
// line each for a question: "Copy to X: 974 of 3,000 items done; 2,026 will
// not be copied". Empty when none waits.
QStringList itemsWaitingLines();
// Once sending has stopped: every action on many items whose items were not
// all sent is stopped, and recorded once in the user's words ("Copy to X: 974
// of 3,000 items copied; 2,026 not sent because the program quit"): a
// Completed entry, stored at once (the next start lists it), and a Log row.
// The entries stored (each action once, whatever ends it first).
QList<JobGroupInfoPtr> recordItemsNotSent(ItemsCut why);
// The same for one action whose rclone went while it was sent (its items
// still waiting will never be sent): stopped and recorded at its end, so
// that the record outlives the window. Its entry; none when all were sent
// or it was recorded before.
JobGroupInfoPtr recordActionItemsNotSent(int action, ItemsCut why);
// A second window's records of unsent items (every one it stored) shown in
// the main window's Completed tab at once: the main window reads each back
// from the database (written, not yet flushed). Nothing when there are none.
void tellRecordsToTheMainWindow(CommClient* client);
// The message that tells them: "records_stored:", the window's session and
// each record's key and name ("<key>/<name>"), each percent-encoded, space-separated.
inline constexpr char kRecordsStoredMessage[] = "records_stored:";
struct RecordsStored {
    struct Record {
        QString runKey;  // JobGroupInfo::runKey
        QString name;    // JobGroupInfo::jobGroupIdString
        bool operator==(const Record&) const = default;
    };
    QString sessionId;
    QList<Record> records;
    bool operator==(const RecordsStored&) const = default;
};
QStringList recordsStoredTexts(const RecordsStored& records);
std::optional<RecordsStored> parseRecordsStored(const QString& text);

// How long quitting waits for rclone: each answer, and the ends of the jobs it
// asked to stop. Quitting never waits longer; a job whose end was not seen by
// then is recorded as such.
struct QuitWaits {
    int askMs = 1500;
    int endWaitMs = 3000;
};
QuitWaits& quitWaits();

// A second window that ends on its own (its close button, the system's
// request) leaves the main window and its rclone running: the runs it follows
// on that rclone go on, and the main window follows them to their ends. These
// are their groups (the groups their starts gave rclone's jobs); none in the
// main window, or in a window that runs an rclone of its own.
QStringList runGroupsOnTheMainWindowsRclone();
// Hands those runs to the main window (written, not yet flushed: the caller
// flushes with its own last message). Nothing when there are none.
void leaveRunsToTheMainWindow(CommClient* client, const QStringList& groups);
// The message that hands them over: "runs_left:" and the groups, comma-separated.
inline constexpr char kRunsLeftMessage[] = "runs_left:";

// The file transfers of this window's explorer (copies, moves, deletes,
// uploads, downloads...) that it follows on the main window's rclone when it
// ends on its own, handed to the main window like its runs: rclone goes on
// with each, and the main window follows it to its end and completes its
// Completed entry. Each is the rclone job this window follows (with the other
// jobs of its action) and the key of its entry.
struct TransferLeft {
    qint64 jobId = 0;
    QString runKey;        // JobGroupInfo::runKey of its entry
    QList<qint64> batch;   // the other rclone jobs of the same action
    // What this window would have done at its end (its Log row, a moved
    // folder's emptied source removed): the main window does it. None for a
    // job whose starter does nothing more (and in a message of an older version).
    std::optional<JobEndSteps> end;
    bool operator==(const TransferLeft&) const = default;
};
struct TransfersLeft {
    qint64 rclonePid = 0;  // the main window's rclone they run on
    // Or an rclone the program did not start (API::rcloneKeyOf its
    // connection): the main window follows them there when one of its
    // connections reaches that rclone. Empty for the main window's own.
    QString rclone;
    QString sessionId;     // the run of this window (JobGroupInfo::sessionId of their entries)
    QList<TransferLeft> transfers;
    bool operator==(const TransfersLeft&) const = default;
};
// Those transfers now (none in the main window, or in a window that runs an
// rclone of its own); known before this window records its runs at its end.
TransfersLeft transfersOnTheMainWindowsRclone();
// Stores the entry of each as it stands, saying that the window closed while
// rclone went on with it (what the entry keeps when the main window cannot
// follow it), and hands them over (written, not yet flushed). Nothing when
// there are none.
void leaveTransfersToTheMainWindow(CommClient* client, const TransfersLeft& left);
// The message that hands them over: "transfers_left:" and the text of
// transfersLeftText (a message holds a few dozen transfers, fewer when their
// ends name long paths: more take more messages).
inline constexpr char kTransfersLeftMessage[] = "transfers_left:";
QStringList transfersLeftTexts(const TransfersLeft& left);
// A text of that form read back; nothing when it has another form.
std::optional<TransfersLeft> parseTransfersLeft(const QString& text);

// A second window's runs and transfers on an rclone the program did not start
// (an outside connection's) go on there when the window ends on its own, like
// those on the main window's rclone, and are handed to the main window the
// same way: it follows them when it is connected to that rclone, else records
// them as going on there (see runningJobs::takeUpTransfersLeftByWindow and
// takeUpRunsLeftByWindow). None in the main window.
QStringList runGroupsOnOutsideServers();
// One hand-over for each such rclone, known before this window records its runs at its end.
QList<TransfersLeft> transfersOnOutsideServers();
// Which rclone an outside connection of `address` is (API::rcloneKeyOf).
QString rcloneKeyOfAddress(const QString& address);
