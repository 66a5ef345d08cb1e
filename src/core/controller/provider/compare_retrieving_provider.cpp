/*
 * Keeps one shared running total that grows by each added count and returns to zero when cleared,
 * announcing both.
 */
#include "controller/provider/compare_retrieving_provider.h"

void CompareRetrievingNotifier::addFileCount(int n) {
    m_total += n;
    m_state = m_total;
    emit changed();
}

void CompareRetrievingNotifier::clearValue() {
    m_total = 0;
    m_state = 0;
    emit changed();
}

CompareRetrievingNotifier& compareRetrievingProvider() {
    static CompareRetrievingNotifier notifier;
    return notifier;
}
