#pragma once
// The compare window's running total of files found while a comparison
// gathers its two sides (fed by API::getTotalSize for each side).

#include <QObject>

class CompareRetrievingNotifier : public QObject {
    Q_OBJECT
public:
    explicit CompareRetrievingNotifier(QObject* parent = nullptr) : QObject(parent) {}

    qint64 state() const { return m_fileCount; }

    // Adds `count` to the total and publishes it. Cannot fail.
    void addFileCount(qint64 count) {
        m_fileCount += count;
        emit changed();
    }
    // Back to 0 for a new comparison.
    void reset() {
        m_fileCount = 0;
        emit changed();
    }
    void clearValue() { reset(); }

signals:
    void changed();

private:
    qint64 m_fileCount = 0;
};

// The program's one counter.
inline CompareRetrievingNotifier& compareRetrievingProvider() {
    static CompareRetrievingNotifier notifier;
    return notifier;
}
