#pragma once
// The file actions on many items at once (a paste, a move or a delete of a
// selection): how many of how many items are done, and which failed with
// rclone's reason. The file operations feed it item by item; the jobs area
// shows it, so that a long action is seen under way and a failed item is told
// where the user looks.
//
// An action stays listed once it has ended, with its final figures and its
// failures, until the user dismisses the ended actions (or the program ends).

#include "model/job_group_type.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class ItemsProgress : public QObject {
    Q_OBJECT
public:
    // The failures kept per action (the first ones; the others are counted).
    static constexpr int kFailuresKept = 50;

    struct Failure {
        QString item;    // the item's name
        QString reason;  // rclone's reason, or why nothing reached rclone
    };
    struct Action {
        int id = 0;
        JobGroupType type = JobGroupType::none;  // copy, move or delete_
        int total = 0;
        int done = 0;      // items ended, whichever way (failed ones included)
        int failed = 0;
        // Items whose end here is not theirs: rclone goes on with them (this
        // window ended and left them to rclone). Counted done, never failed.
        int goingOn = 0;
        int sent = 0;      // items whose request has gone out (or is going out)
        QList<Failure> failures;
        bool stopped = false;  // the program quit: the items not sent yet never will be
        QString place;     // where the items go (a delete: the folder they are in)
        QDateTime startTime;
        bool ended() const { return stopped || done >= total; }
        // The items that were never sent: all but those sent when it stopped.
        int notSent() const { return stopped ? total - sent : 0; }
        // Items copied, moved or deleted so far.
        int succeeded() const { return done - failed - goingOn; }
        // Items rclone still has: sent and not ended here, or left to rclone.
        int withRclone() const { return sent - done + goingOn; }
    };

    using QObject::QObject;
    static ItemsProgress& instance();

    // A new action of `total` items going to `place`; its id.
    int begin(JobGroupType type, int total, const QString& place = {});
    // One item of the action is sent (its turn has come).
    void itemSent(int action);
    // One item of the action ended; a failed one with its name and why.
    void itemEnded(int action, bool failed, const QString& item = {}, const QString& reason = {});
    // One item of the action is no longer followed here while rclone goes on with it.
    void itemGoesOn(int action);
    // The action sends nothing more (the program quits).
    void stop(int action);
    // Forgets the actions that have ended.
    void dismissEnded();

    const QList<Action>& actions() const { return m_actions; }
    bool anyUnderWay() const;

signals:
    // Emitted for every change (once per item: listeners that draw should
    // gather several into one drawing).
    void changed();

private:
    Action* find(int action);
    QList<Action> m_actions;
    int m_nextId = 1;
};
