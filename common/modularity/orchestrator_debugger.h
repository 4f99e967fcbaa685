// The module orchestrator's log companion: its slots turn registry events into log lines under the
// tag "Modularity", it keeps module names by ID for later lines, and its `log` is the road of the
// orchestrator's and initializer's other lines. Building it applies the "QUORVEX_LOG" switch.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/chrono.h>

#include "common/log/logger.h"
#include "common/modularity/process_function.h"
#include "common/modularity/thread_safe_ptr.h"

namespace common::modularity {

// The readable form of a mangled type name, or the name unchanged when it does not demangle.
std::string demangle(const char* name);

class ModuleOrchestratorDebugger {
public:
    // Switches `logger` on for good when "QUORVEX_LOG" is in the environment.
    explicit ModuleOrchestratorDebugger(const std::shared_ptr<common::log::logger>& logger);
    ~ModuleOrchestratorDebugger();

    ModuleOrchestratorDebugger(const ModuleOrchestratorDebugger&) = delete;
    ModuleOrchestratorDebugger& operator=(const ModuleOrchestratorDebugger&) = delete;

    // Writes one line under "Modularity" through the process-wide logger. Command numbers print as
    // decimals, "{:0x}" gives lower-case hex without prefix, a std::chrono::milliseconds "5ms".
    template <class... Args>
    void log(common::log::level lvl, fmt::string_view format, Args&&... args) const {
        common::log::logger::instance()->log_internal(category, lvl, format, std::forward<Args>(args)...);
    }

    // Keeps the first name stored for an ID.
    void addModuleName(unsigned long id, const std::string& name);
    // The stored name, or "Unknown". The reference dies with a removal of the same ID; use `name`
    // where another thread may remove it.
    const std::string& getModuleName(unsigned long id) const;
    void removeModuleName(unsigned long id);
    // A copy of the stored name, or "Unknown", taken under the map's lock.
    std::string name(unsigned long id) const;

    void slotCommandRegistered(eProcessGlCommands command, unsigned long id);
    void slotCommandUnregistered(eProcessGlCommands command);
    void slotModuleAdded(unsigned long id, const std::string& moduleName);
    void slotModuleRemoved(unsigned long id);
    void slotCalledUnknownCommand(eProcessGlCommands command);

private:
    const std::string category;
    const std::string unknownName;
    // Only switched on here; lines always go to the process-wide logger.
    std::shared_ptr<common::log::logger> logger;
    // Module ID to module name.
    common::threadSafe_ptr<std::unordered_map<unsigned long, std::string>> moduleNames;
};

}  // namespace common::modularity
