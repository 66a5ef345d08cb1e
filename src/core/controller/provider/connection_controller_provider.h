#pragma once
// What views watch for the connections: the controller itself. Connect to its
// changed() (selection announced) and connectionsChanged() (list edited).

#include "controller/connection_controller.h"

inline ConnectionController& connectionControllerProvider() { return ConnectionController::instance(); }
