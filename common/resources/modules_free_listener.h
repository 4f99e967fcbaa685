// The listener that the module orchestrators call after every routed command: after the command
// that tells the modules to free their resources (206) it drops the cached ZIP archives and
// reports what the modules still hold. The resource layer attaches it, so the bus needs no link
// to this layer.
#pragma once

#include "common/modularity/process_function.h"

namespace common::resources {

// Acts on ePC_ModulesFree only, whatever its result.
void onModulesCommandCalled(eProcessGlCommands command, eProcessCommandsResult result);

// Attaches onModulesCommandCalled to every orchestrator, present and future.
void attachModulesFreeListener();

}  // namespace common::resources
