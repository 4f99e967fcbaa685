// The orchestrator's record of one registered module: the module object, its name, the commands it
// needs from other modules and the outcome of its initialisation. Every command for the module
// passes through `call`, which gives initialisation (205) and release (206) their bookkeeping.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/modularity/event.h"
#include "common/modularity/process_function.h"

namespace common::modularity::internal {

class ModuleContainer {
public:
    ModuleContainer(std::shared_ptr<moduleprocessgl::IProcessFunction> object, const char* name,
                    const std::vector<eProcessGlCommands>& requiredCommands);
    // Takes over object, name and required commands; copies the state; starts with a new event and
    // mutex. The source keeps no object and no commands.
    ModuleContainer(ModuleContainer&& other) noexcept;
    // Takes over object and required commands, exchanges the names, copies the state; this
    // container's event and mutex stay.
    ModuleContainer& operator=(ModuleContainer&& other) noexcept;
    ModuleContainer(const ModuleContainer&) = delete;
    ModuleContainer& operator=(const ModuleContainer&) = delete;
    ~ModuleContainer() = default;

    std::shared_ptr<moduleprocessgl::IProcessFunction>& object() { return object_; }
    const std::string& name() const { return name_; }
    const std::vector<eProcessGlCommands>& requiredCommands() const { return requiredCommands_; }
    // The commands the module object offers (empty without an object).
    const std::vector<eProcessGlCommands>& availableCommands() const;
    bool initialized() const { return initialized_; }
    eProcessCommandsResult initResult() const { return initResult_; }
    eProcessCommandsResult lastResult() const { return lastResult_; }

    // Fired with the new initialised state after every recorded initialisation outcome.
    common::event::event<bool>& initializedEvent() { return initializedEvent_; }
    // Not taken by any operation here: the users of one container serialise their use with it.
    std::recursive_mutex& mutex() { return mutex_; }

    // Records `result` as an initialisation outcome without calling the module.
    void setInitResult(eProcessCommandsResult result);
    void setLastResult(eProcessCommandsResult result) { lastResult_ = result; }
    // Stores the flag only; fires nothing.
    void setInitialized(bool value) { initialized_ = value; }

    // Sends 205 with no output pointers unless already initialised; returns the initialised state.
    bool init(void* params, char* data);
    // 206: the module is told to free, the container is uninitialised, the result is 0 whatever the
    // module answered. 205: answered from the stored result once initialised. Others: passed on.
    eProcessCommandsResult call(eProcessGlCommands command, void* params, char* data, void** out,
                                char** outData);
    // Sends 206 without outputs and uninitialises the container.
    void free();
    // Passes any command to the module without bookkeeping.
    eProcessCommandsResult callCommand(eProcessGlCommands command, void* params, char* data, void** out,
                                       char** outData);

private:
    void recordInitResult(eProcessCommandsResult result);
    void recordFree(eProcessCommandsResult result);

    common::event::event<bool> initializedEvent_;
    std::shared_ptr<moduleprocessgl::IProcessFunction> object_;
    std::string name_;
    std::vector<eProcessGlCommands> requiredCommands_;
    bool initialized_ = false;
    eProcessCommandsResult initResult_ = ePCR_Done;
    eProcessCommandsResult lastResult_ = ePCR_Done;
    std::recursive_mutex mutex_;
};

}  // namespace common::modularity::internal
