#include "view/explorer/explorer_hooks.h"

ExplorerHooks& ExplorerHooks::instance() {
    static ExplorerHooks hooks;
    return hooks;
}

#include "view/explorer/explorer_tree_hooks.h"

ExplorerTreeHooks& ExplorerTreeHooks::instance() {
    static ExplorerTreeHooks hooks;
    return hooks;
}
