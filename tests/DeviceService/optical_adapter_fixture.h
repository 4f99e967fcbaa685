// What the tests of the optical adapter against the stand-in recognition library share: the
// fixture with its copy of the sample document, its call log and the dispatcher the adapter serves,
// calls into the loaded stand-in, and waits with a bound.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_optical.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "tests/support/thread_waits.h"
#include "tests/support/tools.h"

// Reads the analyses handed to the adapter's analysis thread, and shortens their wait for room.
struct ParavonOpticalInspector {
    static constexpr std::size_t kMaxPendingAnalyses = ParavonOptical::kMaxPendingAnalyses;
    static std::size_t pendingAnalyses(ParavonOptical& a) {
        std::lock_guard<std::mutex> lock(a.analysisMutex_);
        return a.analyses_.size();
    }
    // What a thread waiting for room among the analyses waits on, and the library's gate, on which
    // the analysis thread waits for its sole use.
    static paravon_test::ObjectBytes analysisRoom(ParavonOptical& a) {
        return paravon_test::bytesOf(a.analysisRoom_);
    }
    static paravon_test::ObjectBytes gate(ParavonOptical& a) { return paravon_test::bytesOf(a.libraryUse_); }
    static void setAnalysisRoomWait(ParavonOptical& a, std::chrono::milliseconds wait) {
        std::lock_guard<std::mutex> lock(a.analysisMutex_);
        a.analysisRoomWait_ = wait;
    }
    // Drops the results as a processing the library starts does.
    static void newProcessing(ParavonOptical& a) { a.ForgetResults(ParavonOptical::Drop::NewProcessing); }
};

namespace paravon_optical_test {

using paravon_test::LogCapture;
using Texts = std::vector<std::string>;

inline std::string sampleFolder() {
    return std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";
}

inline Texts readLines(const std::string& path) {
    Texts lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "_ExecuteCommand 98 0 0 -> 0" becomes "98"; other entry points keep their name.
inline Texts callNames(const Texts& lines) {
    Texts names;
    for (const auto& line : lines) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        names.push_back(first == "_ExecuteCommand" ? second : first);
    }
    return names;
}

inline Texts commandLines(const Texts& lines, const std::string& command) {
    Texts found;
    const std::string prefix = "_ExecuteCommand " + command + " ";
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

inline bool contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class OpticalAdapterTest : public ::testing::Test {
protected:
    OpticalAdapterTest() {
        std::filesystem::copy(sampleFolder(), fixtureFolder_, std::filesystem::copy_options::recursive);
        useLibrary(PARAVON_ORLITH_STANDIN);
    }

    // The adapter, then the dispatcher, whose threads may still be ending a processing and logging,
    // go before the log capture and the sink.
    ~OpticalAdapterTest() override {
        optical_.reset();
        dispatcher_.reset();
    }

    // A configuration naming the library, loaded into the process-wide configuration.
    void useLibrary(const std::string& path) { writeConfig("{\"LibOrlith40\": \"" + path + "\"}"); }
    void writeConfig(const std::string& text) {
        paravon_test::writeFile(configPath_, text);
        ASSERT_TRUE(ParavonConfig::get().Init(configPath_));
    }

    // Replaces one top-level member of the sample fixture.
    void setFixtureMember(const std::string& name, const std::string& json) {
        const std::string command =
            "/usr/bin/python3 -c 'import json,sys; p=sys.argv[1]; d=json.load(open(p)); "
            "d[sys.argv[2]]=json.loads(sys.argv[3]); json.dump(d, open(p, \"w\"))' '" +
            fixture_ + "' '" + name + "' '" + json + "'";
        ASSERT_TRUE(paravon_test::runTool(command).ok) << command;
    }

    ParavonOptical& makeAdapter() {
        optical_ = std::make_unique<ParavonOptical>(dispatcher_.get());
        optical_->SetSleeper([this](std::chrono::milliseconds time) {
            pauses_.push_back(time);
            pauseThreads_.push_back(std::this_thread::get_id());
        });
        return *optical_;
    }

    // Loaded, connected, and with the call log and notifications of getting there forgotten.
    ParavonOptical& connectedAdapter() {
        ParavonOptical& optical = makeAdapter();
        EXPECT_TRUE(optical.Initialize());
        EXPECT_EQ(optical.Connect(""), 0);
        std::filesystem::remove(log_);
        sink_.clear();
        return optical;
    }

    Texts calls() const { return readLines(log_); }

    paravon_test::TempDir dir_;
    std::string fixtureFolder_ = dir_.file("sample");
    std::string fixture_ = fixtureFolder_ + "/fixture.json";
    std::string log_ = dir_.file("calls.log");
    std::string configPath_ = dir_.file("paravon.conf");
    paravon_test::ScopedEnv fixtureEnv_{"ORLITH_STANDIN_FIXTURE", fixture_.c_str()};
    paravon_test::ScopedEnv logEnv_{"ORLITH_STANDIN_LOG", log_.c_str()};
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    paravon_test::NotificationSink sink_{endpoint_};
    std::unique_ptr<Paravon> dispatcher_ = std::make_unique<Paravon>(endpoint_, 5000);
    std::unique_ptr<ParavonOptical> optical_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::vector<std::thread::id> pauseThreads_;
    LogCapture logCapture_;
};

using paravon_test::waitUntil;

// Waits until the sink has at least `count` notifications.
inline bool waitForNotifications(const paravon_test::NotificationSink& sink, size_t count) {
    return waitUntil([&] { return sink.received().size() >= count; });
}

// Has the stand-in scan the document of its fixture, as a scan command of the adapter would.
inline void scanWithTheLibrary() {
    void* handle = dlopen(PARAVON_ORLITH_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    using Execute = int64_t (*)(int64_t, void*, void*);
    auto execute = reinterpret_cast<Execute>(dlsym(handle, "_ExecuteCommand"));
    ASSERT_NE(execute, nullptr);
    EXPECT_EQ(execute(25, reinterpret_cast<void*>(intptr_t{0x2C8}), nullptr), 0);
    dlclose(handle);
}

// A test hook of the loaded stand-in, by name.
template <class Function>
inline Function standinHook(const char* name) {
    void* handle = dlopen(PARAVON_ORLITH_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    auto hook = reinterpret_cast<Function>(dlsym(handle, name));
    dlclose(handle);
    return hook;
}

inline bool anyStartsWith(const Texts& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Runs `work` on a thread of its own and waits a generous while for it. Work that has not ended by
// then is held in a deadlock: the test fails, and the program ends at once, since the threads left
// behind hold the library and the adapter.
inline void endsOrDeadlocks(const std::function<void()>& work, const char* what) {
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread thread([&] {
        work();
        done.set_value();
    });
    if (ended.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << what << " has not ended within 120 s: a deadlock";
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    thread.join();
}

}  // namespace paravon_optical_test
