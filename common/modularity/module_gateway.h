// The door of the module command bus: any component calls a numbered processing command through
// `moduleprocessgl::process` without knowing which module serves it. With no module registered
// for the number the answer is 1 (not handled), the outputs stay null and the caller falls back.
// The holder forms are inline, so that only their callers, who hold result containers anyway,
// link the container library.
#pragma once

#include <string>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"
#include "common/modularity/process_function.h"
#include "common/type/final_action.h"

namespace moduleprocessgl {

// Passes the call to the process-wide orchestrator (built by the first call) and returns the
// combined answer of the modules, or 0 for a global command. `out` and `outData` are null when
// the caller wants no list or text, else they point to null pointers a module may set; the module
// keeps owning what it hands out.
int process(int command, void* params, char* data, void** out, char** outData);
int process(int command, TResultContainerList* params, char* data, TResultContainerList*& out,
            char*& outData);

// The call with result holders: `params` is the address of `input`, `data` the JSON text (null
// when it is empty). A module reaches `output` through the list it returns, which `output` then
// borrows, or through the address carried by a container of type 43 in `input`; that container
// is added for the call when `input` has none. `outText` becomes a copy of a returned text and
// keeps its value otherwise. `input` must not be used by another thread during the call.
inline int process(int command, common::container::RclHolder& input, std::string const& json,
                   common::container::RclHolder& output, std::string& outText) {
    bool carrierAdded = false;
    if (!input.hasRc(ZAVO_ResultType_Internal_RclHolder)) {
        TResultContainer carrier{};
        carrier.result_type = ZAVO_ResultType_Internal_RclHolder;
        carrier.buf_length = sizeof(void*);
        carrier.buffer = &output;
        input.addNoCopy(carrier);
        carrierAdded = true;
    }
    char* data = json.empty() ? nullptr : const_cast<char*>(json.c_str());
    TResultContainerList* outList = nullptr;
    char* outData = nullptr;
    int result = ePCR_NotHandled;
    {
        // The carrier points into the caller's frame: it leaves `input` however the call ends.
        const common::type::final_action removeCarrier([&input, carrierAdded] {
            if (carrierAdded) {
                input.remove(static_cast<int>(ZAVO_ResultType_Internal_RclHolder));
            }
        });
        result =
            process(command, static_cast<void*>(&input), data, reinterpret_cast<void**>(&outList), &outData);
    }
    if (outList != nullptr) {
        output.addNoCopy(outList);
    }
    if (outData != nullptr) {
        outText = outData;
    }
    return result;
}

// The holder form with an empty input holder of its own; a returned text is dropped.
inline int process(int command, std::string const& json, common::container::RclHolder& output) {
    common::container::RclHolder input;
    std::string outText;
    return process(command, input, json, output, outText);
}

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
