// The capture is an easylogging++ dispatch callback; it sees each record with its level and text.
#include "log_capture.h"

#include <condition_variable>
#include <utility>

namespace paravon_test {
namespace {

std::mutex linesMutex;
// Guarded by linesMutex.
std::vector<LogLine> captured;
// Signalled at each captured line.
std::condition_variable lineAdded;
// Run at each captured line; guarded by linesMutex, called without it.
std::function<void(const LogLine&)> lineHook;

constexpr char kCallbackName[] = "paravon_test_capture";

}  // namespace

class LogCapture::Callback : public el::LogDispatchCallback {
protected:
    void handle(const el::LogDispatchData* data) override {
        const LogLine line{data->logMessage()->level(), data->logMessage()->message()};
        std::function<void(const LogLine&)> hook;
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            captured.push_back(line);
            hook = lineHook;
        }
        lineAdded.notify_all();
        if (hook) {
            hook(line);
        }
    }
};

LogCapture::LogCapture() {
    clear();
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::ToStandardOutput, "false");
    // easylogging++ walks its callbacks under its global lock, but changes them without it: another
    // thread may be logging meanwhile (an adapter's worker, a library's callback).
    const el::base::threading::ScopedLock lock(ELPP->lock());
    el::Helpers::installLogDispatchCallback<Callback>(kCallbackName);
}

LogCapture::~LogCapture() {
    onLine(nullptr);
    {
        const el::base::threading::ScopedLock lock(ELPP->lock());
        el::Helpers::uninstallLogDispatchCallback<Callback>(kCallbackName);
    }
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::ToStandardOutput, "true");
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(linesMutex);
    return captured;
}

bool LogCapture::waitFor(const std::function<bool(const std::vector<LogLine>&)>& done,
                         std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(linesMutex);
    return lineAdded.wait_for(lock, bound, [&done] { return done(captured); });
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
        out.push_back(line.text);
    }
    return out;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(linesMutex);
    captured.clear();
}

void LogCapture::onLine(std::function<void(const LogLine&)> hook) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lineHook = std::move(hook);
}

}  // namespace paravon_test
