// The module double of the module bus tests: it records every call it receives, answers from a
// script, hands back a list and a text when asked for them, and can be told to throw or to run a
// hook first (to record timing or to hold a worker).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/modularity/process_function.h"

namespace paravon_test {

struct Call {
    int command;
    void* params;
    char* data;
    void** out;
    char** outData;
};

// Answers each command from `answers` (0 when not listed). Calls may come from several threads.
class RecordingModule : public moduleprocessgl::IProcessFunction {
public:
    explicit RecordingModule(std::vector<eProcessGlCommands> offered = {}) { commands = std::move(offered); }

    int process(int command, void* params, char* data, void** out, char** outData) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({command, params, data, out, outData});
        }
        if (onProcess) {
            onProcess(command);
        }
        if (command == throwOn) {
            throw std::runtime_error("module failed");
        }
        if (out != nullptr) {
            *out = outList;
        }
        if (outData != nullptr) {
            *outData = outText;
        }
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = answers.find(command);
        return found == answers.end() ? 0 : found->second;
    }

    std::vector<int> commandsCalled() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> numbers;
        for (const auto& c : calls) {
            numbers.push_back(c.command);
        }
        return numbers;
    }

    std::map<int, int> answers;
    std::vector<Call> calls;
    int throwOn = -1;
    // Runs at the start of every call, after it is recorded.
    std::function<void(int command)> onProcess;
    int list = 0;
    char text[5] = "text";
    // What the module hands back through `out` and `outData`.
    void* outList = &list;
    char* outText = text;
    mutable std::mutex mutex;
};

}  // namespace paravon_test
