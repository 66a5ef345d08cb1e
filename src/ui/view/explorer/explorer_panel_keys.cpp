/*
 * Tracks the view held in each slot: attach swaps it, its destruction empties the slot, and both
 * emit panelChanged.
 */
#include "view/explorer/explorer_panel_keys.h"

ExplorerPanelKeys& ExplorerPanelKeys::instance() {
    // Never deleted, so it outlives static destruction at exit.
    static auto* keys = new ExplorerPanelKeys;
    return *keys;
}

QWidget* ExplorerPanelKeys::currentView(int index) const {
    if (index < 0 || index >= kSlots)
        return nullptr;
    return m_views[size_t(index)];
}

ExplorerPanelViewState* ExplorerPanelKeys::currentState(int index) const {
    // A cross-cast between unrelated bases; an empty slot gives null.
    return dynamic_cast<ExplorerPanelViewState*>(currentView(index));
}

void ExplorerPanelKeys::attach(int index, QWidget* view) {
    if (index < 0 || index >= kSlots)
        return;
    QPointer<QWidget>& slot = m_views[size_t(index)];
    if (slot == view)
        return;
    // Otherwise the old view's later destruction would clear its successor from the slot.
    if (slot) // a view leaving its slot: announce when it is gone
        disconnect(slot, &QObject::destroyed, this, nullptr);
    slot = view;
    if (view) {
        connect(view, &QObject::destroyed, this, [this, index] {
            m_views[size_t(index)] = nullptr;
            emit panelChanged(index);
        });
    }
    emit panelChanged(index);
}
