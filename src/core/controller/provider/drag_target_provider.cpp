/*
 * Stores the new target before emitting, so a slot calling state() already sees it.
 */
#include "controller/provider/drag_target_provider.h"

void DragTargetNotifier::setTarget(FileItemPtr target) {
    if (target == m_target) return;
    m_target = std::move(target);
    emit changed();
}

DragTargetNotifier& dragTargetProvider() {
    static DragTargetNotifier notifier;
    return notifier;
}
