// What the resource layer does when the modules are told to free their resources: the ZIP cache
// goes, and any item a module left in the object store is reported as a fatal error.
#include "common/resources/modules_free_listener.h"

#include <mutex>
#include <string>
#include <vector>

#include "common/log/logger.h"
#include "common/modularity/module_orchestrator.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/resource_lookup.h"
#include "common/type/map_keys.h"

namespace common::resources {

namespace {

// The orchestrator debugger's tag.
constexpr const char* kModularityTag = "Modularity";

}  // namespace

void onModulesCommandCalled(eProcessGlCommands command, eProcessCommandsResult /*result*/) {
    if (command != ePC_ModulesFree) {
        return;
    }
    dropZipCache();
    std::vector<std::string> held;
    {
        global::GlobalObjectsStore& store = global::getStore();
        const std::lock_guard<std::mutex> lock(store.tablesMutex);
        held = common::mapKeys(store.moduleItems);
    }
    if (held.empty()) {
        return;
    }
    const auto logger = common::log::logger::instance();
    logger->log_internal(kModularityTag, common::log::level::FatalError,
                         "Not all NN freed after call ModulesFree:");
    for (const auto& name : held) {
        logger->log_internal(kModularityTag, common::log::level::FatalError, "    - '{}'", name);
    }
}

void attachModulesFreeListener() {
    common::modularity::attachToOrchestrators([](common::modularity::ModuleOrchestrator& orchestrator) {
        orchestrator.signalCommandCalled += &onModulesCommandCalled;
    });
}

}  // namespace common::resources
