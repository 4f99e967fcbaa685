// The orchestrator debugger's name map and slots, and the demangling of module type names.
#include "common/modularity/orchestrator_debugger.h"

#include <cxxabi.h>

#include <cstdlib>

namespace common::modularity {

using common::log::level;

std::string demangle(const char* name) {
    if (name == nullptr) {
        return {};
    }
    int status = 0;
    // Returns a buffer from malloc, or null on failure. For example, "N3foo3BarE" becomes
    // "foo::Bar"; a name that does not demangle sets a nonzero status and is kept as it is.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && readable != nullptr) ? std::string(readable) : std::string(name);
    // The text has been copied by now, and freeing null does nothing.
    std::free(readable);
    return result;
}

ModuleOrchestratorDebugger::ModuleOrchestratorDebugger(const std::shared_ptr<common::log::logger>& logger)
    : category("Modularity"), unknownName("Unknown"), logger(logger) {
    // `this->` is needed because the parameter hides the member of the same name.
    if (this->logger && common::log::isEnvironmentLogForce()) {
        this->logger->enableLocked(true);
    }
    // Logged after the switch above, so a forced log can include this line.
    log(level::Debug, "Debugger loaded");
}

ModuleOrchestratorDebugger::~ModuleOrchestratorDebugger() {
    log(level::Debug, "Debugger unloaded");
}

void ModuleOrchestratorDebugger::addModuleName(unsigned long id, const std::string& name) {
    moduleNames->emplace(id, name);
}

const std::string& ModuleOrchestratorDebugger::getModuleName(unsigned long id) const {
    const auto names = moduleNames.lock();
    const auto found = names->find(id);
    // The lock ends on return while the reference lives on. Adding other names does not move the
    // stored string, but erasing this id destroys it.
    return found == names->end() ? unknownName : found->second;
}

void ModuleOrchestratorDebugger::removeModuleName(unsigned long id) {
    moduleNames->erase(id);
}

std::string ModuleOrchestratorDebugger::name(unsigned long id) const {
    // The map's mutex is recursive: the copy is made before this hold ends.
    const auto names = moduleNames.lock();
    return getModuleName(id);
}

void ModuleOrchestratorDebugger::slotCommandRegistered(eProcessGlCommands command, unsigned long id) {
    log(level::Debug, "Registrered {} <- '{}' (ID {:0x})", command, name(id), id);
}

void ModuleOrchestratorDebugger::slotCommandUnregistered(eProcessGlCommands command) {
    log(level::Debug, "Unregistrered {}", command);
}

void ModuleOrchestratorDebugger::slotModuleAdded(unsigned long id, const std::string& moduleName) {
    // Stored first, so the command lines that follow for this id can show the name.
    addModuleName(id, moduleName);
    log(level::Debug, "Added '{}' (ID {:0x})", moduleName, id);
}

void ModuleOrchestratorDebugger::slotModuleRemoved(unsigned long id) {
    // Copied under the lock before the name is forgotten.
    log(level::Debug, "Removed '{}' (ID {:0x})", name(id), id);
    // Needed for reuse of the id: `addModuleName` does not overwrite, so a leftover entry would
    // give the next module the old name.
    removeModuleName(id);
}

void ModuleOrchestratorDebugger::slotCalledUnknownCommand(eProcessGlCommands command) {
    log(level::Debug, "Unregistered command call '{}' detected", command);
}

}  // namespace common::modularity
