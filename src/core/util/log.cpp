/*
 * Keeps log entries in a fixed ring of kCapacity slots, where m_start marks the oldest and m_count
 * how many are filled. appLog and its per-level shortcuts all pass through Logger::write on the
 * global logger, which stores the entry, echoes it if asked and then signals it.
 */
#include "util/log.h"

#include "model/global.h"

#include <cstdio>
#include <stdexcept>

Logger::Logger(QObject* parent) : QObject(parent) {
    // All slots exist from the start, because write assigns by index.
    m_ring.resize(kCapacity);
    m_echo = qEnvironmentVariableIntValue("NUVORA_LOG_STDERR") == 1;
}

void Logger::write(LogLevel level, const QString& message) {
    LogEntry e{level, QDateTime::currentDateTime(), message};
    // Until the ring is full this is the next unused slot. With 1000 entries and m_start 0 it is
    // slot 0, the oldest, which is overwritten, and m_start moves to 1.
    const int slot = (m_start + m_count) % kCapacity;
    m_ring[slot] = e;
    if (m_count < kCapacity)
        ++m_count;
    else
        m_start = (m_start + 1) % kCapacity;
    if (m_echo)
        std::fprintf(stderr, "[%s] %s\n", qPrintable(levelName(level)), qPrintable(message));
    emit entryAdded(e);
}

QVector<LogEntry> Logger::entries() const {
    QVector<LogEntry> out;
    out.reserve(m_count);
    for (int i = 0; i < m_count; ++i)
        out.append(m_ring[(m_start + i) % kCapacity]);
    return out;
}

void Logger::clear() {
    // Only the indices are reset: old entries stay in memory until overwritten, and no signal is
    // sent.
    m_start = 0;
    m_count = 0;
}

QString Logger::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("debug");
    case LogLevel::Info: return QStringLiteral("info");
    case LogLevel::Warning: return QStringLiteral("warning");
    case LogLevel::Error: return QStringLiteral("error");
    case LogLevel::Verbose: return QStringLiteral("verbose");
    case LogLevel::Critical: return QStringLiteral("critical");
    }
    return {};
}

bool Logger::parseLevel(const QString& name, LogLevel* out) {
    static const LogLevel all[] = {LogLevel::Debug,   LogLevel::Info,    LogLevel::Warning,
                                   LogLevel::Error,   LogLevel::Verbose, LogLevel::Critical};
    for (LogLevel l : all) {
        // Matching through levelName keeps one spelling for both directions; case counts, so
        // "Info" is refused.
        if (levelName(l) == name) {
            if (out)
                *out = l;
            return true;
        }
    }
    return false;
}

void appLog(const QString& level, const QString& message) {
    LogLevel l;
    if (!Logger::parseLevel(level, &l))
        throw std::invalid_argument(("Invalid log level: " + level).toStdString());
    Global::logger().write(l, message);
}

void appLogDebug(const QString& message) { Global::logger().write(LogLevel::Debug, message); }
void appLogInfo(const QString& message) { Global::logger().write(LogLevel::Info, message); }
void appLogWarning(const QString& message) { Global::logger().write(LogLevel::Warning, message); }
void appLogError(const QString& message) { Global::logger().write(LogLevel::Error, message); }

QString logExcerpt(const QString& text, int keep) {
    if (text.size() <= keep)
        return text;
    // The number given is the length of the whole text, not of what was cut.
    return text.left(keep) + QStringLiteral("… (%1 characters)").arg(text.size());
}
