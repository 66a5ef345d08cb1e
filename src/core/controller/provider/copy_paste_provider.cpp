/*
 * Each setter copies the current state, raises one flag in the copy and passes it to replace(),
 * which stores it and emits changed().
 */
#include "controller/provider/copy_paste_provider.h"

CopyCutPasteStateNotifier& copyCutPasteStateProvider() {
    // Made on the first call and never deleted, so no destructor runs at exit.
    static auto* n = new CopyCutPasteStateNotifier;
    return *n;
}

void CopyCutPasteStateNotifier::replace(CopyCutPasteState next) {
    // Stored before the signal, so a directly connected slot already reads the new state.
    m_state = next;
    emit changed(); // every change is announced, even to the same value (a view re-checks)
}

void CopyCutPasteStateNotifier::setCopyPressed() {
    CopyCutPasteState s = m_state;
    s.isCopyPressed = true;
    replace(s);
}

void CopyCutPasteStateNotifier::setCutPressed() {
    CopyCutPasteState s = m_state;
    s.isCutPressed = true;
    replace(s);
}

void CopyCutPasteStateNotifier::setPastePressed() {
    CopyCutPasteState s = m_state;
    s.isPastePressed = true;
    replace(s);
}

void CopyCutPasteStateNotifier::setCopyWaiting() {
    CopyCutPasteState s = m_state;
    s.isCopyWaiting = true;
    replace(s);
}

// One changed() covers all the flags.
void CopyCutPasteStateNotifier::resetState() { replace({}); }
