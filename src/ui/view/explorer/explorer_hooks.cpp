/*
 * Creates the one shared set of hooks on first call, empty.
 */
#include "view/explorer/explorer_hooks.h"

ExplorerHooks& ExplorerHooks::instance() {
    static ExplorerHooks hooks;
    return hooks;
}
