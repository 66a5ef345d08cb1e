#pragma once
// What the main page does to bring a window's services up: it tests the
// selected connection, loads providers, remotes and mount options when the
// server answers, reads the panel count, and in the main window runs the
// deferred start-up tasks (tray, auto-mount, monthly update check) and the
// daily start-up record. The page's widgets watch this object.

#include "db/mount.h"
#include "model/connection_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>

class Mount;
class Preferences;

// Timers of the page, replaceable by a fake clock in tests.
class PageClock {
public:
    virtual ~PageClock() = default;
    // Runs `fn` once after `delay` (dropped when `context` is gone).
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);
    // Runs `fn` at every `interval` for the life of `context`.
    virtual void every(std::chrono::milliseconds interval, QObject* context, std::function<void()> fn);
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

class MainPageController : public QObject {
    Q_OBJECT
public:
    static constexpr int kInitialBottomHeight = 240;
    static constexpr std::chrono::milliseconds kTrayDelay{1000};
    static constexpr std::chrono::milliseconds kAutoMountDelay{2000};
    static constexpr std::chrono::milliseconds kAutoMountGap{1000};
    static constexpr std::chrono::milliseconds kUpdateCheckDelay{300 * 1000};
    static constexpr std::chrono::milliseconds kStartupRecordInterval{86400LL * 1000};
    static constexpr int kUpdateCheckDays = 29;

    // Where the page reads from; each unset one is the program's own source.
    struct Sources {
        std::function<DbResult<QList<Mount>>()> mountRows;  // the saved mounts (default: the database)
        // The update check: true when the check ran (default: the update checker,
        // when a feed is configured).
        std::function<QCoro::Task<bool>()> checkForUpdates;
    };

    MainPageController(bool isMainWindow, Preferences& prefs, QObject* parent = nullptr);
    ~MainPageController() override;

    void setSources(Sources sources);
    Sources& sources() { return m_sources; }
    // Takes ownership; the default runs real timers.
    void setClock(PageClock* clock);

    bool isMainWindow() const { return m_isMainWindow; }
    // The store the page reads and writes its state in.
    Preferences& prefs() const { return m_prefs; }

    // The start-up sequence of the page: takes the selected connection, starts
    // the connection test and the loads, reads the panel count, and in the main
    // window schedules the deferred tasks. Call once, when the page is shown.
    void start();

    // The connection the page shows; null while no connection was selected
    // (the page then shows the no-connection view).
    ConnectionInfoPtr currentConnection() const { return m_current; }
    // Panels shown: 1 or 2 (a stored 3 reads as 2; other values are clamped to 1..3).
    int viewCount() const { return m_viewCount; }
    void setViewCount(int count);

    // Tests the selected connection (API::testConnection: "core/version" answers 200
    // and "rc/noopauth" does not refuse the account). An
    // internal connection that answers is registered again as the internal one.
    QCoro::Task<bool> testSelectedConnection();
    // Test, then the three loads together; connectionFailed() when there is no
    // selected connection or the test fails.
    QCoro::Task<void> initializeControllers();
    // The stored panel count (TabConfig::loadPanelCount) into the tab
    // configuration and the view count.
    int loadPanelCount();
    void scheduleDeferredTasks();
    void autoMount();
    QCoro::Task<void> checkForMonthlyUpdate();

    // One panel more, or back to one after two; recorded ("on_toggle_view_count"),
    // given to the tab configuration and stored under "panelCount".
    void togglePanelCount();
    // Flips the explorer layout (horizontal and vertical) in the settings;
    // records "on_update_explorer_layout" with the layout before the change.
    void updateExplorerLayout();

signals:
    void currentConnectionChanged();
    void viewCountChanged(int count);
    // The selected connection is missing or did not answer: offer the
    // connection manager.
    void connectionFailed();
    // Providers, remotes and mount options were loaded after a good test.
    void controllersLoaded();
    // Main window: the daily start-up record is due (after the first load, then daily).
    void startupRecordDue();
    // Main window: the tray is wanted (a second after start, once the user was told of it).
    void trayWanted();
    // Main window: a saved auto-mount is due (one after the other, a second apart).
    void autoMountDue(const Mount& mount);
    // Another connection was adopted: the panels start their tabs afresh.
    void connectionReplaced();

private:
    void adoptSelectedConnection();

    bool m_isMainWindow;
    Preferences& m_prefs;
    Sources m_sources;
    PageClock* m_clock = nullptr;
    ConnectionInfoPtr m_current;
    int m_viewCount = 1;
    bool m_started = false;
    bool m_startupTimerRunning = false;
};
