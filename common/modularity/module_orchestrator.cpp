// The orchestrator's registry: construction, registration and dropping of modules, and the lookups
// of modules by id and by command. Both maps are guarded by recursive mutexes; the module map is
// always taken before the command map.
#include "common/modularity/module_orchestrator.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "common/modularity/lock_timed_any.h"

namespace common::modularity {

using log_level = common::log::level;
using internal::ModuleContainer;

namespace {

// What attachToOrchestrators registered, and the orchestrators alive to receive it.
struct Attachments {
    // Guards both lists; held while an attach function runs.
    std::mutex mutex;
    // Functions are never taken out again: each orchestrator built later replays the whole list,
    // in the order of registration.
    std::vector<std::function<void(ModuleOrchestrator&)>> functions;
    // Raw pointers, not owners. An orchestrator enters as the last step of its constructor and
    // leaves as the first step of its destructor, so an attach function never gets one that is
    // half built or being torn down.
    std::vector<ModuleOrchestrator*> alive;
};

// Made before the first orchestrator is finished, so it outlives every orchestrator.
Attachments& attachments() {
    static Attachments state;
    return state;
}

}  // namespace

void attachToOrchestrators(std::function<void(ModuleOrchestrator&)> attach) {
    Attachments& state = attachments();
    // Held over both the loop and the push, so an orchestrator built at the same moment gets
    // `attach` exactly once, either from this loop or from the stored list. The mutex is not
    // recursive: `attach` must not call this function, nor build or destroy an orchestrator.
    const std::lock_guard<std::mutex> lock(state.mutex);
    for (auto* const orchestrator : state.alive) {
        attach(*orchestrator);
    }
    // Stored only after the loop, since the move empties `attach`. If a call throws, nothing is
    // stored.
    state.functions.push_back(std::move(attach));
}

ModuleOrchestrator::ModuleOrchestrator(std::initializer_list<eProcessGlCommands> initializerCommands)
    : logger(common::log::logger::instance()),
      debugger(std::make_shared<ModuleOrchestratorDebugger>(logger)),
      initializer(
          debugger, [this](eProcessGlCommands command) { return moduleIDByCommand(command); },
          std::vector<eProcessGlCommands>(initializerCommands)),
      globalCommands{ePC_SetLogFunction, ePC_SetNotifyFunction, ePC_SetFilePathFunction,
                     ePC_SetLogOFF,      ePC_SetLogON,          ePC_SetLogSession} {
    attachDebugger();
    Attachments& state = attachments();
    const std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto& attach : state.functions) {
        attach(*this);
    }
    // Comes last: a stored function that throws ends the constructor, and no pointer to the failed
    // object stays in the list.
    state.alive.push_back(this);
}

ModuleOrchestrator::~ModuleOrchestrator() {
    {
        // The inner scope gives the mutex back before the wait for the initializer, so other
        // threads can go on attaching or building orchestrators meanwhile.
        Attachments& state = attachments();
        const std::lock_guard<std::mutex> lock(state.mutex);
        std::erase(state.alive, this);
    }
    // Must precede the dropping of modules: the initializer's plan has no lock and may not be
    // changed during a run.
    initializer.stop();
    dropModules();
}

void ModuleOrchestrator::attachDebugger() {
    if (!debugger) {
        return;
    }
    // The events fire only from this object's operations, all of which end before its debugger goes.
    auto* const d = debugger.get();
    signalCommandRegistered +=
        [d](eProcessGlCommands command, unsigned long id) { d->slotCommandRegistered(command, id); };
    signalCommandUnregistered += [d](eProcessGlCommands command) { d->slotCommandUnregistered(command); };
    signalModuleAdded += [d](unsigned long id, const std::string& name) { d->slotModuleAdded(id, name); };
    signalModuleRemoved += [d](unsigned long id) { d->slotModuleRemoved(id); };
    signalCalledUnknownCommand += [d](eProcessGlCommands command) { d->slotCalledUnknownCommand(command); };
}

bool ModuleOrchestrator::internalAddModule(std::shared_ptr<moduleprocessgl::IProcessFunction> module,
                                           unsigned long id, const char* name,
                                           const std::vector<eProcessGlCommands>& requiredCommands) {
    if (contains(id)) {
        return false;
    }
    const std::string moduleName = demangle(name);
    auto container =
        std::make_shared<ModuleContainer>(std::move(module), moduleName.c_str(), requiredCommands);
    // The map has to hold the container before `moduleRegistering`, which looks it up by id.
    modulesMap->emplace(id, container);
    // Fired before the commands are listed, so the debugger already knows the name when it logs
    // each registered command.
    signalModuleAdded(id, moduleName);
    moduleRegistering(id);
    // The plan takes a weak pointer, so being planned does not keep a module alive.
    initializer.add(id, container);
    return true;
}

void ModuleOrchestrator::moduleRegistering(unsigned long id) {
    const auto container = getModuleByID(id).lock();
    if (!container) {
        return;
    }
    const std::vector<eProcessGlCommands> offered = container->availableCommands();
    for (const auto command : offered) {
        {
            // Locked for one command at a time and released before the signal, so handlers run
            // without this hold on the command map.
            const auto commands = commandsMap.lock();
            (*commands)[command].push_back(id);
        }
        signalCommandRegistered(command, id);
    }
}

std::vector<unsigned long> ModuleOrchestrator::moduleIDByCommand(eProcessGlCommands command) const {
    const auto commands = commandsMap.lock();
    const auto found = commands->find(command);
    if (found != commands->end()) {
        // Returned as a copy, so the caller can walk the ids after the lock is gone, even if
        // modules are dropped meanwhile.
        return found->second;
    }
    if (debugger) {
        debugger->log(log_level::Warning, "Command {} not registered from any known modules", command);
    }
    // Handlers run with the command map still locked. Taking the module map in one of them would
    // break the lock order.
    signalCalledUnknownCommand(command);
    return {};
}

std::weak_ptr<ModuleContainer> ModuleOrchestrator::getModuleByID(unsigned long id) const {
    const auto modules = modulesMap.lock();
    const auto found = modules->find(id);
    if (found != modules->end()) {
        return found->second;
    }
    if (debugger) {
        debugger->log(log_level::Warning, "Unknown module requested (ID {:0x})", id);
    }
    return {};
}

std::weak_ptr<moduleprocessgl::IProcessFunction> ModuleOrchestrator::moduleObject(unsigned long id) {
    // Asked first because `getModuleByID` would log a warning for an unknown id.
    if (!contains(id)) {
        return {};
    }
    const auto container = getModuleByID(id).lock();
    if (!container) {
        return {};
    }
    return container->object();
}

bool ModuleOrchestrator::contains(unsigned long id) const {
    return modulesMap->count(id) != 0;
}

bool ModuleOrchestrator::contains(eProcessGlCommands command) const {
    // Searches the containers' own lists, not the command map, so the cost grows with the number
    // of modules.
    const auto modules = modulesMap.lock();
    return std::any_of(modules->begin(), modules->end(), [command](const auto& entry) {
        const auto& offered = entry.second->availableCommands();
        return std::find(offered.begin(), offered.end(), command) != offered.end();
    });
}

std::vector<eProcessGlCommands> ModuleOrchestrator::knownCommands() const {
    std::unordered_set<eProcessGlCommands, commandsMapHashKey> known;
    {
        const auto commands = commandsMap.lock();
        for (const auto& entry : *commands) {
            known.insert(entry.first);
        }
    }
    return {known.begin(), known.end()};
}

bool ModuleOrchestrator::isCommandRegistrered(eProcessGlCommands command) const {
    // The global commands count even in an empty registry: 203 is true at once, while 205 is not
    // in that list and needs a module that offers it.
    if (std::find(globalCommands.begin(), globalCommands.end(), command) != globalCommands.end()) {
        return true;
    }
    return commandsMap->count(command) != 0;
}

bool ModuleOrchestrator::empty() const {
    return modulesMap->empty();
}

std::size_t ModuleOrchestrator::size() const {
    return modulesMap->size();
}

std::weak_ptr<common::log::logger> ModuleOrchestrator::getLogger() const {
    return logger;
}

bool ModuleOrchestrator::isCommandOnRegistartion(eProcessGlCommands command) {
    // 205 and 206 are answered without a lookup, so they never count as being on registration.
    if (command == ePC_ModulesInit || command == ePC_ModulesFree) {
        return false;
    }
    const common::lock_timed lock(commandsMap);
    const auto ids = moduleIDByCommand(command);
    // Only the first registered id decides: with ids 7 and 9, a running job of 9 alone gives
    // false. The empty check must come before `front`.
    return !ids.empty() && initializer.isCurrentlyProcessing(ids.front());
}

bool ModuleOrchestrator::dropModule(unsigned long id) {
    if (!contains(id)) {
        return false;
    }
    // Changes the unlocked plan, so a module must not be dropped while a run is in progress.
    initializer.drop(id);
    internalDropModule(id);
    return true;
}

void ModuleOrchestrator::internalDropModule(unsigned long id) {
    // Keeps the container alive past the erase from the map, so it is not destroyed under the
    // map's lock or before the removal is signalled. The module map's lock ends with the block
    // below, before the command map is taken.
    std::shared_ptr<ModuleContainer> container;
    {
        const auto modules = modulesMap.lock();
        const auto found = modules->find(id);
        if (found == modules->end()) {
            return;
        }
        container = found->second;
    }
    const std::vector<eProcessGlCommands> offered = container->availableCommands();
    for (const auto command : offered) {
        const auto commands = commandsMap.lock();
        const auto found = commands->find(command);
        if (found == commands->end()) {
            continue;
        }
        // Removes every occurrence of the id. With 2700 served by 3 and 8, dropping 3 leaves 8 and
        // signals nothing; dropping 8 as well empties the entry, which is erased and signalled.
        std::erase(found->second, id);
        if (found->second.empty()) {
            commands->erase(found);
            signalCommandUnregistered(command);
        }
    }
    modulesMap->erase(id);
    signalModuleRemoved(id);
    // The last reference usually goes here, and with it the module object.
}

void ModuleOrchestrator::dropModules() {
    const auto modules = modulesMap.lock();
    // The ids are collected first because `internalDropModule` erases from the map, which would
    // invalidate the iterator of a loop over it. The outer lock stays held throughout, which works
    // because the mutex is recursive.
    std::unordered_set<unsigned long> ids;
    for (const auto& entry : *modules) {
        ids.insert(entry.first);
    }
    for (const auto id : ids) {
        // Checked again, since a handler fired by an earlier drop may have removed this id
        // already.
        if (contains(id)) {
            initializer.drop(id);
            internalDropModule(id);
        }
    }
}

ModuleOrchestrator& getOrchestrator() {
    static ModuleOrchestrator orchestrator{ePC_Initializer_Priority};
    return orchestrator;
}

}  // namespace common::modularity
