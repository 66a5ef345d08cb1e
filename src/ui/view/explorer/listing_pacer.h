#pragma once
// The listings of one folder that a view shows: those asked for because jobs
// changed the folder are made together, and a newer listing supersedes the
// one under way. The file list and the folder tree each keep one per folder
// they list.
//
// A job's change (changed()) asks for a listing. While a listing of the
// folder is under way, or sooner than the spacing (spacingMs, or twice the
// last listing's time when that is longer: a folder of thousands of entries
// takes rclone a while) after the last one began, the asks wait and are
// served together by one listing made then (the `relist` given, which begins
// it); none is made when the folder was listed anew since they came.
//
// Every listing of the folder, whoever asked for it, is begun with begin()
// and ended with end(): it sees every change made until it began, and the
// one still under way is superseded, its request cancelled through its token
// rather than left to hold a connection (and rclone) for an answer nobody
// shows.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;
namespace API {
class CancelToken;
}

class ListingPacer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSpacingMs = 1000;

    ListingPacer(std::function<void()> relist, QObject* parent = nullptr, int spacingMs = kSpacingMs);
    ~ListingPacer() override;

    // A job changed the folder: a listing is made now, or once it is due.
    void changed();
    // Whether a listing asked for by changed() has not begun yet.
    bool pending() const;

    // A listing of the folder begins: the one under way (if any) is cancelled,
    // and the token of this one is returned (it aborts its request).
    QPointer<API::CancelToken> begin();
    // The listing of `token` ended. A superseded one's end changes nothing;
    // the newest one's time counts for the spacing, and asks that came while
    // it ran are served when due.
    void end(const QPointer<API::CancelToken>& token);
    bool underWay() const { return m_current != nullptr; }

private:
    void startWhenDue();

    std::function<void()> m_relist;
    int m_spacingMs;
    QTimer* m_timer;
    API::CancelToken* m_current = nullptr;
    bool m_wanted = false;
    QElapsedTimer m_lastStart;
    qint64 m_lastMs = 0;
};
