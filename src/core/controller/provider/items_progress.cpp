/*
 * Counts the items of each action in one list, where an action is found by the id that begin hands
 * out. A call with an unknown id changes nothing, and neither does an end reported once done has
 * reached total. Listeners are told after the list is updated.
 */
#include "controller/provider/items_progress.h"

#include <algorithm>

ItemsProgress& ItemsProgress::instance() {
    static ItemsProgress* progress = new ItemsProgress;
    return *progress;
}

int ItemsProgress::begin(JobGroupType type, int total, const QString& place) {
    Action a;
    a.id = m_nextId++;
    a.type = type;
    a.total = total;
    a.place = place;
    a.startTime = QDateTime::currentDateTime();
    m_actions.append(a);
    emit changed();
    return a.id;
}

ItemsProgress::Action* ItemsProgress::find(int action) {
    // The pointer leads into m_actions, so it must not be kept across an append or a removal.
    for (Action& a : m_actions)
        if (a.id == action)
            return &a;
    return nullptr;
}

void ItemsProgress::itemEnded(int action, bool failed, const QString& item, const QString& reason) {
    Action* a = find(action);
    // A stopped action still takes ends: stopped with 3 of 5 sent, those three raise done to 3 and
    // withRclone() falls to 0.
    if (!a || a->done >= a->total)
        return;
    ++a->done;
    if (failed) {
        ++a->failed;
        if (a->failures.size() < kFailuresKept)
            a->failures.append({item, reason});
    }
    emit changed();
}

void ItemsProgress::itemGoesOn(int action) {
    Action* a = find(action);
    if (!a || a->done >= a->total)
        return;
    ++a->done;
    // Raised together with done, so succeeded() stays the same.
    ++a->goingOn;
    emit changed();
}

void ItemsProgress::itemSent(int action) {
    // Not a change anyone draws: the done items are.
    if (Action* a = find(action); a && a->sent < a->total)
        ++a->sent;
}

void ItemsProgress::stop(int action) {
    Action* a = find(action);
    if (!a || a->stopped)
        return;
    a->stopped = true;
    emit changed();
}

void ItemsProgress::dismissEnded() {
    const auto before = m_actions.size();
    m_actions.removeIf([](const Action& a) { return a.ended(); });
    if (m_actions.size() != before)
        emit changed();
}

bool ItemsProgress::anyUnderWay() const {
    return std::any_of(m_actions.cbegin(), m_actions.cend(), [](const Action& a) { return !a.ended(); });
}
