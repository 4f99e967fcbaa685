// The gateway's calls into the process-wide orchestrator and the processing-time check.
#include "common/modularity/module_gateway.h"

#include <algorithm>
#include <array>

#include "common/modularity/module_orchestrator.h"

namespace moduleprocessgl {

int process(int command, void* params, char* data, void** out, char** outData) {
    return common::modularity::getOrchestrator().callCommand(static_cast<eProcessGlCommands>(command), params,
                                                             data, out, outData);
}

int process(int command, TResultContainerList* params, char* data, TResultContainerList*& out,
            char*& outData) {
    // The void** and char** arguments select the overload above, so this call does not recurse. A
    // list or text set by a module lands directly in the caller's references.
    return process(command, static_cast<void*>(params), data, reinterpret_cast<void**>(&out), &outData);
}

std::vector<eProcessGlCommands> getCmdList() {
    return common::modularity::getOrchestrator().knownCommands();
}

bool isCommandSupported(eProcessGlCommands command) {
    return common::modularity::getOrchestrator().isCommandRegistrered(command);
}

bool filterLogsCommands(eProcessGlCommands command) {
    static constexpr std::array<int, 44> filtered = {
        203,  204,  206,  655,  702,  703,  802,  803,   914,   915,   916,   917,   918,   919,  920,
        921,  942,  943,  944,  1202, 1203, 1302, 1303,  1602,  1701,  1702,  1802,  1805,  1806, 1807,
        2002, 2053, 2103, 2509, 2652, 2653, 2702, 12214, 12402, 12403, 12502, 12511, 13502, 13552};
    // The binary search needs ascending order, so a new number goes in at its sorted place and the
    // array size grows with it. A size set too large would leave trailing zeros, which also fail
    // this check.
    static_assert(std::is_sorted(filtered.begin(), filtered.end()));
    // For example, 206 is found and gives true, while 205 would fall between 204 and 206 and gives
    // false.
    return std::binary_search(filtered.begin(), filtered.end(), static_cast<int>(command));
}

}  // namespace moduleprocessgl

namespace common::process {

bool isProcessingTimeExceeded() {
    // Without this check, a bus with no module for the command would answer 1, which the
    // comparison below would take for an exceeded time.
    if (!moduleprocessgl::isCommandSupported(ePC_ProcessingTime_Check)) {
        return false;
    }
    return moduleprocessgl::process(ePC_ProcessingTime_Check, nullptr, nullptr, nullptr, nullptr) !=
           ePCR_Done;
}

}  // namespace common::process
