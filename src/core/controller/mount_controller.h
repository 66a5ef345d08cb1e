#pragma once
// The mount defaults of the selected connection's rclone ("options/get" with
// "mount/types"). The mount dialog takes a MountOptions::copy when it opens.

#include "model/mount_options.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

class MountController : public QObject {
    Q_OBJECT
public:
    explicit MountController(QObject* parent = nullptr);

    // The process's controller (made on first use).
    static MountController& instance();

    // Fetches the options; never fails to the caller.
    QCoro::Task<void> init();
    // Replaces the options when the server gave an answer that reads;
    // otherwise the previous options stay (a failure is logged, and kept as
    // readError()). True when replaced.
    QCoro::Task<bool> fetchMountOptions();
    // Why the last fetch failed, in rclone's or the transport's words; "" after
    // a fetch that succeeded (and before the first one).
    const QString& readError() const { return m_readError; }

    // Nothing before the first successful fetch.
    const std::optional<MountOptions>& mountOptions() const { return m_options; }
    // The fetched options, or rclone's own defaults while there are none, so
    // the mount dialog always has values to start from.
    MountOptions mountOptionsOrDefaults() const;
    static MountOptions rcloneDefaults();

    // Asks for a rebuild of the tray menu 1 s from now (after every mount and
    // unmount request); the tray rebuild reconciles the mount statuses.
    void scheduleTrayRefresh();
    // Delay of scheduleTrayRefresh in ms (tests shorten it).
    void setTrayRefreshDelay(int ms) { m_trayRefreshDelay = ms; }

signals:
    void changed();
    void trayRefreshRequested();

private:
    std::optional<MountOptions> m_options;
    QString m_readError;
    int m_trayRefreshDelay = 1000;
};
