#pragma once
// The running total of entries the two compared trees are expected to hold,
// shown as the denominator of the comparison's progress.

#include <QObject>

class CompareRetrievingNotifier : public QObject {
    Q_OBJECT
public:
    explicit CompareRetrievingNotifier(QObject* parent = nullptr) : QObject(parent) {}

    int state() const { return m_state; }
    void addFileCount(int n);
    void clearValue();

signals:
    void changed();

private:
    int m_total = 0;
    int m_state = 0;
};

// The program's one notifier.
CompareRetrievingNotifier& compareRetrievingProvider();
