// The road of one command through the orchestrator: the global commands are handled here, command
// 205 first runs the module initializer, and every other call goes to each module registered for
// the command, timed, with the standard exceptions of a module caught and counted as 1.
#include <chrono>
#include <exception>
#include <unordered_map>

#include "common/log/daily_file.h"
#include "common/modularity/module_orchestrator.h"
#include "common/modularity/notify_function.h"
#include "common/system/quorvex_config.h"

namespace common::modularity {

using log_level = common::log::level;

namespace {

constexpr const char* kGlobalTag = "ModuleOrchestrtator";

// The line goes out as a format string with no arguments, so a literal brace in it has to be
// doubled.
void logGlobal(fmt::string_view line) {
    common::log::logger::instance()->log_internal(kGlobalTag, log_level::Info, line);
}

// Global commands carry the host's callback in `params`.
template <class Function>
Function callbackFrom(void* params) {
    // Nothing checks the pointer's type: the host has to pass a function with exactly the
    // signature of `Function`. A null `params` comes out as a null function pointer.
    return reinterpret_cast<Function>(params);
}

}  // namespace

// `ePCR_NotHandled` tells `callCommand` that the command is not global and has to go on to the
// modules.
int ModuleOrchestrator::callGlobalCommand(eProcessGlCommands command, void* params, char* /*data*/,
                                          void** /*out*/, char** /*outData*/) {
    switch (command) {
        case ePC_SetLogFunction:
            NotifyFunction::setLog(callbackFrom<NotifyFunction::callback>(params));
            logGlobal("Called global ePC_SetLogFunction");
            return ePCR_Done;
        case ePC_SetNotifyFunction:
            NotifyFunction::setNotify(callbackFrom<NotifyFunction::callback>(params));
            logGlobal("Called global ePC_SetNotifyFunction");
            return ePCR_Done;
        case ePC_SetFilePathFunction:
            quorvexconfig::setPathFunc(callbackFrom<quorvexconfig::path_function>(params));
            logGlobal("Called global ePC_SetFilePathFunction");
            return ePCR_Done;
        case ePC_SetLogON:
            // Switched on before the line is logged, because a logger that is off drops it;
            // ePC_SetLogOFF logs first for the same reason. `enableLocked` also makes later
            // `enable()` calls ineffective, while these two commands can still change the switch.
            logger->enableLocked(true);
            logGlobal("Called global ePC_SetLogON");
            return ePCR_Done;
        case ePC_SetLogOFF:
            logGlobal("Called global ePC_SetLogOFF");
            logger->enableLocked(false);
            return ePCR_Done;
        case ePC_SetLogSession: {
            const auto session = common::log::globalBufferedWriter();
            // Enabled before it is added, since a buffered writer discards records while it is
            // off. The logger's own switch is untouched, so a logger that is off still passes
            // nothing to the session.
            session->enable(true);
            logger->addWriter(session);
            logGlobal("Called global ePC_SetLogSession");
            return ePCR_Done;
        }
        default:
            return ePCR_NotHandled;
    }
}

eProcessCommandsResult ModuleOrchestrator::callCommand(eProcessGlCommands command, void* params, char* data,
                                                       void** out, char** outData) {
    const int global = callGlobalCommand(command, params, data, out, outData);
    // A handled global command ends here: no module sees it and `signalCommandCalled` is not
    // raised.
    if (global != ePCR_NotHandled) {
        return static_cast<eProcessCommandsResult>(global);
    }

    // While the initializer is already running it is not started again, and the call goes straight
    // on to the modules. Otherwise they are called only after the wait and `stop()` have returned.
    if (command == ePC_ModulesInit && !initializer.empty() && !initializer.isRunning()) {
        debugger->log(log_level::Debug, "Initializer run");
        initializer.start(params, data);
        initializer.waitProcessFinished();
        initializer.stop();
        debugger->log(log_level::Debug, "Initializer run done");
    }

    const auto ids = moduleIDByCommand(command);
    // The count prints in hexadecimal without a prefix: 12 modules appear as "c".
    debugger->log(log_level::Debug, "Call {}, modules number: {:0x}", command, ids.size());

    std::unordered_map<unsigned long, eProcessCommandsResult> results;
    for (const auto id : ids) {
        auto result = ePCR_NotHandled;
        // The locked pointer keeps the module alive through its call and the log lines after it,
        // even if it is unregistered meanwhile.
        const auto container = getModuleByID(id).lock();
        if (!container) {
            debugger->log(log_level::Warning,
                          "Call module {:0x} failed: module object not exists (previously removed?)", id);
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        try {
            result = container->call(command, params, data, out, outData);
        } catch (const std::exception& e) {
            debugger->log(log_level::Error, "Exception on module '{}' with call {}: {}", container->name(),
                          command, e.what());
        }
        // The cast truncates: a call of 1.9 ms is logged as 1ms.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        debugger->log(log_level::Debug, "Called command {} in module '{}' with result {} ({})", command,
                      container->name(), result, elapsed);
        results[id] = result;
    }

    // Stays `ePCR_NotHandled` when no module was called or none handled the command. Otherwise the
    // first handled result in the map's unspecified order is returned, which need not be that of
    // the module called first.
    auto combined = ePCR_NotHandled;
    for (const auto& entry : results) {
        if (entry.second != ePCR_NotHandled) {
            combined = entry.second;
            break;
        }
    }
    signalCommandCalled(command, combined);
    return combined;
}

}  // namespace common::modularity
