/*
 * Hands out one notifier per key, created on first call and never deleted, so a returned reference
 * stays valid until exit.
 */
#include "controller/provider/ctrl_cmd_keydown_provider.h"

bool isCtrlKeyDown = false;
bool isShiftKeyDown = false;

CtrlKeyDownNotifier& ctrlKeyDownProvider() {
    static auto* n = new CtrlKeyDownNotifier;
    return *n;
}
ShiftKeyDownNotifier& shiftKeyDownProvider() {
    static auto* n = new ShiftKeyDownNotifier;
    return *n;
}
CmdKeyDownNotifier& cmdKeyDownProvider() {
    static auto* n = new CmdKeyDownNotifier;
    return *n;
}
