/*
 * Turns a growing byte total into a smoothed rate. start() clears the samples; each update() that
 * is accepted appends to two parallel lists and, once they hold two samples, blends the rate
 * across the window into speed.
 */
#include "util/speed_calculator.h"

SpeedCalculator::SpeedCalculator() : SpeedCalculator(Clock{}) {}

SpeedCalculator::SpeedCalculator(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    start(m_clock());
}

void SpeedCalculator::start(const QDateTime& time) {
    startTime = time;
    totalBytes = 0;
    byteSamples.clear();
    timeSamples.clear();
    speed = 0;
}

void SpeedCalculator::update(qint64 total) {
    if (!startTime)
        return;
    totalBytes = total;
    const qint64 elapsed = startTime->msecsTo(m_clock());
    if (elapsed < qint64(ignoreSeconds) * 1000)
        return;
    if (!timeSamples.isEmpty() && elapsed - timeSamples.last() < 1000)
        return;
    byteSamples.append(total);
    timeSamples.append(elapsed);
    // The newest sample differs from itself by 0, so the loop never empties the lists. After a gap
    // above 10 s it alone remains and speed keeps its value.
    while (timeSamples.last() - timeSamples.first() > qint64(windowSeconds) * 1000) {
        timeSamples.removeFirst();
        byteSamples.removeFirst();
    }
    if (timeSamples.size() < 2)
        return;
    const qint64 span = timeSamples.last() - timeSamples.first();
    const double measured =
        span < 1 ? 0.0 : double(byteSamples.last() - byteSamples.first()) / (double(span) / 1000.0);
    // From 0, a steady 1000 bytes per second gives 200, then 360.
    speed = smoothing * measured + (1.0 - smoothing) * speed;
}
