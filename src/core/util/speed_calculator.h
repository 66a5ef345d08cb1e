#pragma once
// A smoothed transfer speed from a growing byte total: updates of the first
// 3 seconds are ignored, at most one sample per second is kept over a sliding
// window of 10 seconds, and each measurement moves the speed 20 % of the way.

#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

class SpeedCalculator {
public:
    using Clock = std::function<QDateTime()>;

    // Started at the current time. Tests pass a clock of their own.
    SpeedCalculator();
    explicit SpeedCalculator(Clock clock);

    void start(const QDateTime& time);
    void update(qint64 totalBytes);

    const int ignoreSeconds = 3;
    const int windowSeconds = 10;
    const double smoothing = 0.2;

    std::optional<QDateTime> startTime;
    qint64 totalBytes = 0;
    QList<qint64> byteSamples;
    QList<qint64> timeSamples;
    // Bytes per second; read after each update.
    double speed = 0;

private:
    Clock m_clock;
};
