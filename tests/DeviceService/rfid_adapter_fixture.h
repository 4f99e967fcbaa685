// What the tests of the RFID adapter against the stand-in library share: a look at the adapter's
// inner state, the dispatcher and stand-in every test runs with, calls into the loaded stand-in, and
// waits with a bound.
#pragma once

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_rfid.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "support/thread_waits.h"
#include "support/tools.h"

// Reads and drives the adapter's inner state for the tests.
struct ParavonRFIDInspector {
    static bool errorFlagA(ParavonRFID& a) { return a.errorFlagA_; }
    static bool errorFlagB(ParavonRFID& a) { return a.errorFlagB_; }
    static std::vector<int64_t> errorCodes(ParavonRFID& a) {
        std::lock_guard<std::mutex> lock(a.errorCodesMutex_);
        return a.errorCodes_;
    }
    static constexpr size_t kErrorCodesKept = ParavonRFID::kErrorCodesKept;
    static int64_t deviceValue(ParavonRFID& a, int i) { return a.deviceValues_[i]; }
    static bool chipDetectedValue(ParavonRFID& a) { return a.chipDetectedValue_; }
    static int32_t lastValue7(ParavonRFID& a) { return a.lastValue7_; }
    static int32_t lastStep(ParavonRFID& a) { return a.lastStep_; }
    static int32_t lastZeroStep(ParavonRFID& a) { return a.lastZeroStep_; }
    static bool hasTaskThread(ParavonRFID& a) { return a.taskThread_ != nullptr; }
    // The task thread has taken a reading off the queue and not yet reported its end.
    static bool readingTaken(ParavonRFID& a) {
        std::lock_guard<std::mutex> lock(a.taskMutex_);
        return a.readingUnderWay_ && a.readings_.empty();
    }
    // The task thread has handed the reading to the library and it has not returned yet.
    static bool readingInLibrary(ParavonRFID& a) {
        std::lock_guard<std::mutex> lock(a.taskMutex_);
        return a.readingInLibrary_;
    }
    // The library's gate, which the drop of the last results takes alone, and what the task thread
    // waits on for its turn: a test sees a thread wait there.
    static paravon_test::ObjectBytes libraryGate(ParavonRFID& a) {
        return paravon_test::bytesOf(a.libraryMutex_);
    }
    static paravon_test::ObjectBytes taskTurn(ParavonRFID& a) {
        return paravon_test::bytesOf(a.taskCondition_);
    }
    // Holds the adapter's lifecycle, as a connect or a settings command of the request thread does
    // while it runs: the disconnection a lost reader asks for waits meanwhile.
    static std::unique_lock<std::recursive_mutex> holdLifecycle(ParavonRFID& a) {
        return std::unique_lock<std::recursive_mutex>(a.lifecycleMutex_);
    }
    static constexpr size_t kMaxWaitingReadings = ParavonRFID::kMaxWaitingReadings;
    static size_t waitingReadings(ParavonRFID& a) {
        std::lock_guard<std::mutex> lock(a.taskMutex_);
        return a.readings_.size();
    }
    // What a request that finds no room for its reading waits on, and how long it may.
    static paravon_test::ObjectBytes readingRoom(ParavonRFID& a) {
        return paravon_test::bytesOf(a.readingRoom_);
    }
    static void setReadingRoomWait(ParavonRFID& a, std::chrono::milliseconds wait) {
        std::lock_guard<std::mutex> lock(a.taskMutex_);
        a.readingRoomWait_ = wait;
    }
    // Hands a scenario to the task thread, as a queued reading does.
    static void queueScenario(ParavonRFID& a, const std::string& scenario) {
        std::lock_guard<std::mutex> lock(a.taskMutex_);
        a.readings_.push_back(scenario);
        a.taskCondition_.notify_one();
    }
};

namespace paravon_rfid_test {

using paravon_test::LogCapture;
using paravon_test::readFile;
using paravon_test::ScopedEnv;
using paravon_test::TempDir;
using paravon_test::textLines;
using paravon_test::writeFile;
using Inspector = ParavonRFIDInspector;

constexpr long kNoDevice = 0x80010001;
constexpr std::chrono::seconds kBound{20};

// Threads of this process as the kernel lists them.
inline int threadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        closedir(dir);
    }
    return count;
}

inline bool libraryIsLoaded() {
    void* handle = dlopen(RFID_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// The loaded stand-in, kept loaded while the object lives: an entry point called through it stays
// mapped even when the adapter unloads the library during the call (a lost reader makes it do so).
class LoadedStandin {
public:
    LoadedStandin() : handle_(dlopen(RFID_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD)) {}
    ~LoadedStandin() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    LoadedStandin(const LoadedStandin&) = delete;
    LoadedStandin& operator=(const LoadedStandin&) = delete;

    // An entry point or test hook; null when the stand-in is not loaded or has no such name.
    template <typename Entry>
    Entry entry(const char* name) const {
        return handle_ != nullptr ? reinterpret_cast<Entry>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* const handle_;
};

// Sends one notification from a thread of the loaded stand-in.
inline void standinNotify(int32_t code, intptr_t value) {
    const LoadedStandin standin;
    const auto notify = standin.entry<void (*)(int32_t, intptr_t)>("standin_notify");
    ASSERT_NE(notify, nullptr);
    notify(code, value);
}

// Cancels the running reading in the loaded stand-in, as another client of the library would.
inline void cancelInTheLibrary() {
    const LoadedStandin standin;
    const auto execute = standin.entry<uint32_t (*)(int32_t, void*, void*)>("_RFID_ExecuteCommand");
    ASSERT_NE(execute, nullptr);
    execute(26, nullptr, nullptr);
}

// Ends the reading that waits for the chip in the loaded stand-in as a read one; true when one waited.
inline bool finishReadingInTheLibrary() {
    const LoadedStandin standin;
    const auto finish = standin.entry<int32_t (*)()>("standin_finish_reading");
    EXPECT_NE(finish, nullptr) << "the stand-in is loaded";
    return finish != nullptr && finish() == 1;
}

// Holds the cancels sent to the loaded stand-in inside the library, before they take effect, until
// let go (at the latest when the object goes).
class HeldCancels {
public:
    // The adapter keeps the library loaded while cancels are held.
    HeldCancels()
        : hold_(LoadedStandin().entry<void (*)(int32_t)>("standin_hold_cancels")),
          held_(LoadedStandin().entry<int32_t (*)()>("standin_cancels_held")) {
        EXPECT_NE(hold_, nullptr) << "the stand-in is loaded";
        if (hold_ != nullptr) {
            hold_(1);
        }
    }
    ~HeldCancels() { letGo(); }
    HeldCancels(const HeldCancels&) = delete;
    HeldCancels& operator=(const HeldCancels&) = delete;

    // The cancels waiting inside the library now.
    int waiting() const { return held_ != nullptr ? held_() : 0; }
    void letGo() {
        if (hold_ != nullptr) {
            hold_(0);
        }
    }

private:
    void (*hold_)(int32_t) = nullptr;
    int32_t (*held_)() = nullptr;
};

// Runs `ask` on another thread and gives its answer. One held up by the reading under way fails the
// test once the bound has passed, and the reading is then cancelled in the library to let it go.
inline long answerWhileAReadingRuns(const std::function<long()>& ask) {
    auto answer = std::async(std::launch::async, ask);
    if (answer.wait_for(kBound) != std::future_status::ready) {
        ADD_FAILURE() << "held up by the reading under way";
        cancelInTheLibrary();
    }
    return answer.get();
}

inline bool contains(const std::vector<std::string>& all, const std::string& line) {
    return std::find(all.begin(), all.end(), line) != all.end();
}

// Whether a line equal to `text` was logged, waiting for it within the bound.
inline bool waitForLine(const LogCapture& log, const std::string& text) {
    return log.waitFor(
        [&](const std::vector<paravon_test::LogLine>& all) {
            return std::any_of(all.begin(), all.end(), [&](const auto& line) { return line.text == text; });
        },
        kBound);
}

// Whether `done` came true within `bound`. Polls with a short sleep, not a spin: the threads it
// waits for need the core on a loaded machine, and some checks read a log file each time.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits, within the bound, until the task thread has finished the pass it was handed.
inline bool waitForPass(ParavonRFID& adapter) {
    return waitUntil([&] { return !adapter.IsNewTaskArrived(); });
}

// Waits, within the bound, until the client has been told that processing finished.
inline bool waitForFinished(const paravon_test::NotificationSink& sink) {
    return waitUntil([&] { return contains(sink.received(), "OnProcessingFinished&"); });
}

// A dispatcher (not started) with the configuration naming the stand-in, the stand-in's fixture and
// call log, and a client's end of the notification channel.
class RfidAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeConfig(R"({"LibRFID": ")" + std::string(RFID_STANDIN_FILE) + R"("})");
        setFixture(R"({"devices": ["x RFID", "Quorvex RFID 2"], "scenarioDelayMs": 0})");
        sink_ = std::make_unique<paravon_test::NotificationSink>("ipc://" + dir_.file("notification.ipc"));
        paravon_ = std::make_unique<Paravon>("ipc://" + dir_.file("notification.ipc"));
    }

    void writeConfig(const std::string& text) {
        writeFile(dir_.file("paravon.conf"), text);
        ASSERT_TRUE(ParavonConfig::get().Init(dir_.file("paravon.conf")));
    }
    void setFixture(const std::string& text) { writeFile(dir_.file("fixture.json"), text); }
    std::vector<std::string> calls() const { return textLines(readFile(dir_.file("calls.log"))); }
    void clearCalls() { writeFile(dir_.file("calls.log"), std::string()); }
    bool logged(const LogCapture& log, const std::string& text) const { return contains(log.texts(), text); }
    std::string property(const std::string& name) {
        std::string reply;
        EXPECT_TRUE(
            paravon_->ProcessMsg(R"({"command": "GetPropertyValue", "property": ")" + name + R"("})", reply));
        return reply;
    }

    TempDir dir_;
    ScopedEnv fixtureEnv_{"RFID_STANDIN_FIXTURE", dir_.file("fixture.json").c_str()};
    ScopedEnv logEnv_{"RFID_STANDIN_LOG", dir_.file("calls.log").c_str()};
    std::unique_ptr<paravon_test::NotificationSink> sink_;
    std::unique_ptr<Paravon> paravon_;
};

}  // namespace paravon_rfid_test
