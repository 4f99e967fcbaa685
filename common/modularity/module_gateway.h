// The door of the module command bus: any component calls a numbered processing command through
// `moduleprocessgl::process` without knowing which module serves it. With no module registered
// for the number the answer is 1 (not handled), the outputs stay null and the caller falls back.
#pragma once

#include <vector>

#include "common/container/result_container.h"
#include "common/modularity/process_function.h"

namespace moduleprocessgl {

// Passes the call to the process-wide orchestrator (built by the first call) and returns the
// combined answer of the modules, or 0 for a global command. `out` and `outData` are null when
// the caller wants no list or text, else they point to null pointers a module may set; the module
// keeps owning what it hands out.
int process(int command, void* params, char* data, void** out, char** outData);
int process(int command, TResultContainerList* params, char* data, TResultContainerList*& out,
            char*& outData);

// Every command some registered module offers, once each, in no defined order.
std::vector<eProcessGlCommands> getCmdList();
// True for the global commands and for every command some registered module offers.
bool isCommandSupported(eProcessGlCommands command);

// The fixed set of commands that are left out of call logging.
bool filterLogsCommands(eProcessGlCommands command);

}  // namespace moduleprocessgl

namespace common::process {

// True when a module serves the processing-time check and answers it with anything but 0.
bool isProcessingTimeExceeded();

}  // namespace common::process
