// Initialisation and release bookkeeping of one registered module. An initialisation succeeds when
// the module answers 0 or 6 to 205; a release always leaves the module uninitialised.
#include "common/modularity/module_container.h"

#include <utility>

namespace common::modularity::internal {

namespace {

// Any other answer is a failed initialisation, 1 (not handled) included.
bool isInitSuccess(eProcessCommandsResult result) {
    return result == ePCR_Done || result == ePCR_InitAccepted;
}

}  // namespace

// A null name is stored as an empty string, because building a std::string from a null pointer is
// undefined behaviour.
ModuleContainer::ModuleContainer(std::shared_ptr<moduleprocessgl::IProcessFunction> object, const char* name,
                                 const std::vector<eProcessGlCommands>& requiredCommands)
    : object_(std::move(object)), name_(name != nullptr ? name : ""), requiredCommands_(requiredCommands) {}

// Listeners on the source's event are not carried over. The source also keeps its flag and
// results, so it can still report itself initialised although it has no object.
ModuleContainer::ModuleContainer(ModuleContainer&& other) noexcept
    : object_(std::move(other.object_)),
      name_(std::move(other.name_)),
      requiredCommands_(std::move(other.requiredCommands_)),
      initialized_(other.initialized_),
      initResult_(other.initResult_),
      lastResult_(other.lastResult_) {
    other.requiredCommands_.clear();
}

ModuleContainer& ModuleContainer::operator=(ModuleContainer&& other) noexcept {
    // Without this check, a self-assignment would empty the container's own command list at the
    // clear() below.
    if (this != &other) {
        object_ = std::move(other.object_);
        requiredCommands_ = std::move(other.requiredCommands_);
        // A vector that has been move-assigned from has unspecified contents, so the source is
        // emptied explicitly.
        other.requiredCommands_.clear();
        name_.swap(other.name_);
        initialized_ = other.initialized_;
        initResult_ = other.initResult_;
        lastResult_ = other.lastResult_;
    }
    return *this;
}

const std::vector<eProcessGlCommands>& ModuleContainer::availableCommands() const {
    // The result is a reference, so the empty case needs a vector that outlives the call.
    static const std::vector<eProcessGlCommands> none;
    return object_ ? object_->commands : none;
}

void ModuleContainer::setInitResult(eProcessCommandsResult result) {
    recordInitResult(result);
}

bool ModuleContainer::init(void* params, char* data) {
    if (!initialized_) {
        // If the module throws, nothing is recorded and no event fires; the caller has to turn the
        // exception into an outcome.
        recordInitResult(callCommand(ePC_ModulesInit, params, data, nullptr, nullptr));
    }
    return initialized_;
}

eProcessCommandsResult ModuleContainer::call(eProcessGlCommands command, void* params, char* data, void** out,
                                             char** outData) {
    switch (command) {
        case ePC_ModulesFree:
            // The state changes only after the module has answered, so a module that throws here
            // stays marked as initialised.
            recordFree(callCommand(command, params, data, out, outData));
            return ePCR_Done;
        case ePC_ModulesInit: {
            // A repeated 205 does not reach the module and leaves the outputs untouched: after a
            // first answer of 6, it gets 6 again.
            if (initialized_) {
                return initResult_;
            }
            const auto result = callCommand(command, params, data, out, outData);
            recordInitResult(result);
            return result;
        }
        default:
            return callCommand(command, params, data, out, outData);
    }
}

void ModuleContainer::free() {
    recordFree(callCommand(ePC_ModulesFree, nullptr, nullptr, nullptr, nullptr));
}

eProcessCommandsResult ModuleContainer::callCommand(eProcessGlCommands command, void* params, char* data,
                                                    void** out, char** outData) {
    // A container moved from has no module: nothing can take the command.
    if (!object_) {
        return ePCR_NotHandled;
    }
    return static_cast<eProcessCommandsResult>(object_->process(command, params, data, out, outData));
}

void ModuleContainer::recordInitResult(eProcessCommandsResult result) {
    initResult_ = result;
    lastResult_ = result;
    initialized_ = isInitSuccess(result);
    // Fired last, so that listeners already see the new state, and fired for failures too. The
    // event's mutex is held meanwhile, so a listener must not cause another outcome to be recorded
    // on this container.
    initializedEvent_(initialized_);
}

// Keeps initResult_ and fires no event. With the flag down, the next 205 goes to the module again.
void ModuleContainer::recordFree(eProcessCommandsResult result) {
    lastResult_ = result;
    initialized_ = false;
}

}  // namespace common::modularity::internal
