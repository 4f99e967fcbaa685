// The process-wide registry of processing modules and the router of numbered commands to them.
// Modules are registered under an id with the commands they offer; a command goes to every module
// that offers it, and the six global commands (log and callback settings) are handled here.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/log/logger.h"
#include "common/modularity/event.h"
#include "common/modularity/module_container.h"
#include "common/modularity/module_initializer.h"
#include "common/modularity/orchestrator_debugger.h"
#include "common/modularity/process_function.h"
#include "common/modularity/thread_safe_ptr.h"

namespace common::modularity {

class ModuleOrchestrator {
public:
    // Hashes a command by its number.
    struct commandsMapHashKey {
        std::size_t operator()(eProcessGlCommands command) const noexcept {
            return static_cast<std::size_t>(command);
        }
    };

    // `initializerCommands`: the priority commands of the module initializer.
    explicit ModuleOrchestrator(std::initializer_list<eProcessGlCommands> initializerCommands);
    // Waits for an initialisation run, then drops every module.
    ~ModuleOrchestrator();

    ModuleOrchestrator(const ModuleOrchestrator&) = delete;
    ModuleOrchestrator& operator=(const ModuleOrchestrator&) = delete;

    // Registers `module` under `id` with the commands it needs from other modules; `name` is a type
    // name, kept demangled. False, and nothing changes, when the id is registered already.
    bool internalAddModule(std::shared_ptr<moduleprocessgl::IProcessFunction> module, unsigned long id,
                           const char* name, const std::vector<eProcessGlCommands>& requiredCommands);
    // Unregisters the module without sending it anything; false for an unknown id.
    bool dropModule(unsigned long id);
    void dropModules();

    // The ids registered for the command, in order of registration; an unknown command is warned
    // about and reported through `signalCalledUnknownCommand`.
    std::vector<unsigned long> moduleIDByCommand(eProcessGlCommands command) const;
    // Empty, with a warning, for an unknown id.
    std::weak_ptr<internal::ModuleContainer> getModuleByID(unsigned long id) const;
    // Empty for an unknown id, without a warning.
    std::weak_ptr<moduleprocessgl::IProcessFunction> moduleObject(unsigned long id);
    bool contains(unsigned long id) const;
    // Whether some registered module offers the command; global commands do not count.
    bool contains(eProcessGlCommands command) const;
    // Every command some registered module offers, once each, in no defined order.
    std::vector<eProcessGlCommands> knownCommands() const;
    // True for the global commands and for every command some registered module offers.
    bool isCommandRegistrered(eProcessGlCommands command) const;
    bool empty() const;
    std::size_t size() const;
    std::weak_ptr<common::log::logger> getLogger() const;
    // Whether the first module of the command is still being initialised by a run in progress.
    bool isCommandOnRegistartion(eProcessGlCommands command);

    // Routes one call: global commands are handled here, 205 first runs the initializer, and every
    // module registered for the command is called in turn. The answer is 1 when no module took the
    // command; a module that throws a std::exception counts as 1.
    eProcessCommandsResult callCommand(eProcessGlCommands command, void* params, char* data, void** out,
                                       char** outData);
    // 0 after handling one of the global commands, 1 for every other command.
    int callGlobalCommand(eProcessGlCommands command, void* params, char* data, void** out, char** outData);

    // Registry events, reported through the debugger's slots.
    common::event::event<const eProcessGlCommands, const unsigned long> signalCommandRegistered;
    common::event::event<const eProcessGlCommands> signalCommandUnregistered;
    // Fired from the const lookups as well.
    mutable common::event::event<const eProcessGlCommands> signalCalledUnknownCommand;
    common::event::event<const unsigned long, const std::string&> signalModuleAdded;
    common::event::event<const unsigned long> signalModuleRemoved;

private:
    using modules_map = std::unordered_map<unsigned long, std::shared_ptr<internal::ModuleContainer>>;
    using commands_map =
        std::unordered_map<eProcessGlCommands, std::vector<unsigned long>, commandsMapHashKey>;

    void attachDebugger();
    // Lists the module's offered commands in the command map.
    void moduleRegistering(unsigned long id);
    void internalDropModule(unsigned long id);

    // Lock order: `modulesMap` before `commandsMap`, never the other way round.
    common::threadSafe_ptr<modules_map> modulesMap;
    common::threadSafe_ptr<commands_map> commandsMap;
    std::shared_ptr<common::log::logger> logger;
    std::shared_ptr<ModuleOrchestratorDebugger> debugger;
    ModuleInitializer initializer;

public:
    // Fired after every command that reached the modules: (command, combined result).
    common::event::event<eProcessGlCommands, eProcessCommandsResult> signalCommandCalled;

private:
    const std::vector<eProcessGlCommands> globalCommands;
};

// The process-wide orchestrator, built by the first caller with the initializer's priority command
// 12100; building it applies the "QUORVEX_LOG" switch.
ModuleOrchestrator& getOrchestrator();

// Lets a component that the bus must not link (the resource layer's modules-free listener) attach
// its listeners to every orchestrator: `attach` runs on each orchestrator that exists now, and in
// the constructor of each one built later. Registering builds no orchestrator.
void attachToOrchestrators(std::function<void(ModuleOrchestrator&)> attach);

}  // namespace common::modularity
