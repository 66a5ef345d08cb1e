/*
 * Hands out one shared ExplorerTreeHooks object, built on the first call.
 */
#include "view/explorer/explorer_tree_hooks.h"

ExplorerTreeHooks& ExplorerTreeHooks::instance() {
    static ExplorerTreeHooks hooks;
    return hooks;
}
