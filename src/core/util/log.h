#pragma once
// The program's one log: an in-memory history of the most recent entries,
// shown by the in-app log view. Nothing is written to a file or the console.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

enum class LogLevel { Debug, Info, Warning, Error, Verbose, Critical };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    QDateTime time;
    QString message;
};

class Logger : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 1000;

    explicit Logger(QObject* parent = nullptr);

    void write(LogLevel level, const QString& message);
    // Oldest first.
    QVector<LogEntry> entries() const;
    int size() const { return m_count; }
    void clear();

    // Mirrors every entry to stderr as well (off by default; NUVORA_LOG_STDERR=1 turns it on).
    void setEchoToStderr(bool on) { m_echo = on; }

    static QString levelName(LogLevel level);
    // Accepts the six level names; returns false for anything else.
    static bool parseLevel(const QString& name, LogLevel* out);

signals:
    void entryAdded(const LogEntry& entry);

private:
    QVector<LogEntry> m_ring;
    int m_start = 0;
    int m_count = 0;
    bool m_echo = false;
};

// Writes to the program's log at the level named by `level` ("debug", "info",
// "warning", "error", "verbose", "critical"). Any other level is a programming
// fault: std::invalid_argument("Invalid log level: <level>").
void appLog(const QString& level, const QString& message);
void appLogDebug(const QString& message);
void appLogInfo(const QString& message);
void appLogWarning(const QString& message);
void appLogError(const QString& message);

// What of a stored or received text goes into the log: the text itself when
// it is short, else its first `keep` characters and how long it is. Field
// contents of any size never reach the log whole.
QString logExcerpt(const QString& text, int keep = 200);
