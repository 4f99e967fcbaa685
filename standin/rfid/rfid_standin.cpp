// Stand-in for the closed RFID chip-reading library: the seven C entry points the service binds, a
// simulated reader and chip driven by a fixture file, and a call log for tests. It reads no chip;
// a blocking scenario command plays the fixture's notifications and answers the fixture's result.
// On demand it behaves as a closed library may: slow commands, notifications from threads of its
// own, and callbacks made while it holds a lock of its own.
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/container/bitmap_info.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/container/result_container.h"

#define RFID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using NotifyCb = void (*)(int32_t code, intptr_t value);

constexpr uint32_t kSuccess = 1;
constexpr uint32_t kNoDevice = 0x80010001;
constexpr uint32_t kNothing = 0x80010002;
constexpr uint32_t kCancelled = 0x8300001A;
constexpr uint32_t kFailure = 0xFFFFFFFF;
constexpr uint32_t kCancelCommand = 26;

struct Notice {
    int32_t code;
    intptr_t value;
};

// What a reading of a chip sends by default: chip found, reading steps, access control, data
// groups, chip authentication, terminal and active authentication, a progress value, the end.
std::vector<Notice> defaultScenarioNotices() {
    return {{0x10001, 1}, {0x30001, 0}, {0x30002, 0}, {0x30003, 0}, {0x90001, 1},   {0x80001, 0},
            {0x80002, 0}, {0x90003, 1}, {0x90004, 1}, {0x90005, 1}, {0x70001, 100}, {0x1000B, 100}};
}

// One data file of the chip as the fixture gives it.
struct DataFile {
    int32_t type = 0;
    std::string name;
    std::vector<unsigned char> bytes;
};

constexpr int32_t kSessionType = 701;

// One image of the chip (a graphic field): the file the list lookup hands out, and the size of the
// grey picture the image-data record holds for it.
struct ChipImage {
    int32_t fieldType = 0;
    std::vector<unsigned char> file;
    int32_t width = 4;
    int32_t height = 4;
};

struct Fixture {
    uint32_t version = (2u << 16) | 5u;
    std::vector<std::string> devices{"Generic RFID", "Quorvex RFID Reader"};
    uint32_t initializeResult = kSuccess;
    uint32_t selectResult = kSuccess;
    uint32_t scenarioResult = kSuccess;
    uint32_t cancelResult = kCancelled;
    int scenarioDelayMs = 200;
    std::vector<Notice> scenarioNotices = defaultScenarioNotices();
    // Sent in turn, one every `backgroundIntervalMs`, from a thread of the library while a callback
    // is registered: notifications that meet whatever the service is doing at that moment.
    std::vector<Notice> backgroundNotices;
    int backgroundIntervalMs = 5;
    // Each background notice carries its number (1, 2, 3, ... from each start of that thread) as its
    // value instead of the listed one, so a client can tell whether every one came, in order.
    bool backgroundNumbered = false;
    // "Device lost" (0x20000) from that thread, once per start, this long after the callback was
    // registered; negative for never.
    int deviceLostAfterMs = -1;
    // A command that reports "device lost" from a thread of the library while it runs, and takes
    // `deviceLostSleepMs` to answer; negative for none.
    int64_t deviceLostDuringCommand = -1;
    int deviceLostSleepMs = 200;
    // Commands that take this long (milliseconds) before they do their work.
    std::map<int64_t, int> commandDelays;
    // A list lookup takes this long (milliseconds) before it reads the record's list index, which it
    // reads only when it uses it.
    int lookupDelayMs = 0;
    // A reading's notices come from a thread of the library while the scenario command waits.
    bool scenarioNoticesFromOwnThread = false;
    // Every entry point but _RFID_Free, and every callback, runs under one lock of the library's own
    // (recursive: a callback may call in again); a reading lets go of it while it waits for the chip.
    bool callbacksUnderLock = false;
    // Text forms of results by result type: output form 5 (XML) and 8 (JSON).
    std::map<uint32_t, std::string> xml;
    std::map<uint32_t, std::string> json;
    // The chip's data files (raw data, type 101) and the reading session (binary data, type 104,
    // in an entry of type 701).
    std::vector<DataFile> dataFiles;
    bool hasSession = false;
    std::vector<unsigned char> session;
    std::vector<ChipImage> images;
};

// A record form of the raw or binary data: entries pointing into copies the record owns.
struct BinaryResult {
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<TBinaryData> entries;
    TDocBinaryInfo info{};
    TResultContainer container{};
};

// The record form of the image data (103): one field per chip image, each with a grey picture, and
// the text of the last list lookup in XML or JSON form.
struct ImageResult {
    std::vector<ChipImage> images;
    std::vector<tagBITMAPINFO> headers;
    std::vector<std::vector<unsigned char>> pixels;
    std::vector<TDocGraphicField> fields;
    TDocGraphicsInfo info{};
    TResultContainer container{};
    std::string lookupText;
};

// A text result handed out until the results are cleared or the library is freed.
struct TextResult {
    std::string text;
    TResultContainer container{};
};

struct Library {
    std::mutex mutex;
    std::condition_variable changed;
    std::mutex logMutex;
    Fixture fixture;
    bool fixtureRead = false;
    NotifyCb callback = nullptr;
    // Callbacks under way on any thread; _RFID_Free waits for them to end.
    int callbacksInFlight = 0;
    int selected = -1;
    bool scenarioRunning = false;
    bool abortScenario = false;
    uint32_t abortResult = kCancelled;
    // A chip was read: its results can be asked for until they are cleared.
    bool chipRead = false;
    std::map<std::pair<uint32_t, uint32_t>, TextResult> results;
    std::map<uint32_t, BinaryResult> binaryResults;
    std::unique_ptr<ImageResult> imageResult;
    // The thread of the background notices and of the timed "device lost", while one runs.
    std::thread background;
    bool backgroundStopping = false;
    // Set by the test hook: cancels wait, before they take effect, until it is cleared; how many do.
    bool cancelsHeld = false;
    int cancelsWaiting = 0;

    ~Library();
};

Library& library() {
    static Library instance;
    return instance;
}

// The library's own lock of `callbacksUnderLock`, and whether the fixture asks for it.
std::recursive_mutex apiMutex;
std::atomic<bool> apiLocking{false};

// Holds the library's own lock while the fixture asks for one.
std::unique_lock<std::recursive_mutex> apiLock() {
    std::unique_lock<std::recursive_mutex> lock(apiMutex, std::defer_lock);
    if (apiLocking) {
        lock.lock();
    }
    return lock;
}

// The threads inside a callback of this library. Plain data rather than a thread_local: a
// thread-local variable of a library that is unloaded leaves a stale dynamic-TLS entry behind in
// every thread that touched it, which the leak checker reads at exit.
std::mutex callbackThreadsMutex;
std::multiset<std::thread::id> callbackThreads;

bool inCallback() {
    std::lock_guard<std::mutex> lock(callbackThreadsMutex);
    return callbackThreads.count(std::this_thread::get_id()) != 0;
}

void writeLog(const std::string& line) {
    const char* path = std::getenv("RFID_STANDIN_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.logMutex);
    if (FILE* out = std::fopen(path, "a")) {
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
        std::fclose(out);
    }
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::vector<Notice> readNotices(const rapidjson::Value& list) {
    std::vector<Notice> notices;
    for (const auto& pair : list.GetArray()) {
        if (pair.IsArray() && pair.Size() == 2 && pair[0].IsInt64() && pair[1].IsInt64()) {
            notices.push_back(
                {static_cast<int32_t>(pair[0].GetInt64()), static_cast<intptr_t>(pair[1].GetInt64())});
        }
    }
    return notices;
}

uint32_t readUint(const rapidjson::Value& object, const char* name, uint32_t fallback) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsInt64()) {
        return fallback;
    }
    return static_cast<uint32_t>(member->value.GetInt64());
}

bool readBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A file name of the fixture, relative to the fixture's folder unless absolute.
std::string besideFixture(const char* fixtureFile, const std::string& name) {
    if (!name.empty() && name[0] == '/') {
        return name;
    }
    const std::string fixture(fixtureFile);
    const auto slash = fixture.rfind('/');
    return slash == std::string::npos ? name : fixture.substr(0, slash + 1) + name;
}

bool loadFixture(const char* file, Fixture& fixture, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::string("cannot open ") + file;
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    rapidjson::Document document;
    document.Parse(content.str().c_str());
    if (document.HasParseError() || !document.IsObject()) {
        error = std::string("not a JSON object: ") + file;
        return false;
    }
    fixture.version = readUint(document, "version", fixture.version);
    fixture.initializeResult = readUint(document, "initializeResult", fixture.initializeResult);
    fixture.selectResult = readUint(document, "selectResult", fixture.selectResult);
    fixture.scenarioResult = readUint(document, "scenarioResult", fixture.scenarioResult);
    fixture.cancelResult = readUint(document, "cancelResult", fixture.cancelResult);
    fixture.scenarioDelayMs =
        static_cast<int>(readUint(document, "scenarioDelayMs", fixture.scenarioDelayMs));
    fixture.backgroundIntervalMs =
        static_cast<int>(readUint(document, "backgroundIntervalMs", fixture.backgroundIntervalMs));
    if (const auto notices = document.FindMember("backgroundNotices");
        notices != document.MemberEnd() && notices->value.IsArray()) {
        fixture.backgroundNotices = readNotices(notices->value);
    }
    if (const auto numbered = document.FindMember("backgroundNumbered");
        numbered != document.MemberEnd() && numbered->value.IsBool()) {
        fixture.backgroundNumbered = numbered->value.GetBool();
    }
    if (const auto after = document.FindMember("deviceLostAfterMs");
        after != document.MemberEnd() && after->value.IsInt()) {
        fixture.deviceLostAfterMs = after->value.GetInt();
    }
    if (const auto during = document.FindMember("deviceLostDuring");
        during != document.MemberEnd() && during->value.IsObject()) {
        const auto command = during->value.FindMember("command");
        if (command != during->value.MemberEnd() && command->value.IsInt64()) {
            fixture.deviceLostDuringCommand = command->value.GetInt64();
        }
        fixture.deviceLostSleepMs =
            static_cast<int>(readUint(during->value, "sleepMs", fixture.deviceLostSleepMs));
    }
    if (const auto delays = document.FindMember("commandDelays");
        delays != document.MemberEnd() && delays->value.IsObject()) {
        for (const auto& delay : delays->value.GetObject()) {
            if (delay.value.IsInt() && delay.value.GetInt() >= 0) {
                fixture.commandDelays[std::strtoll(delay.name.GetString(), nullptr, 0)] =
                    delay.value.GetInt();
            }
        }
    }
    fixture.lookupDelayMs = static_cast<int>(readUint(document, "lookupDelayMs", 0));
    if (const auto own = document.FindMember("scenarioNoticesFromOwnThread");
        own != document.MemberEnd() && own->value.IsBool()) {
        fixture.scenarioNoticesFromOwnThread = own->value.GetBool();
    }
    if (const auto locked = document.FindMember("callbacksUnderLock");
        locked != document.MemberEnd() && locked->value.IsBool()) {
        fixture.callbacksUnderLock = locked->value.GetBool();
    }
    if (const auto devices = document.FindMember("devices");
        devices != document.MemberEnd() && devices->value.IsArray()) {
        fixture.devices.clear();
        for (const auto& name : devices->value.GetArray()) {
            if (name.IsString()) {
                fixture.devices.emplace_back(name.GetString(), name.GetStringLength());
            }
        }
    }
    if (const auto notices = document.FindMember("scenarioNotices");
        notices != document.MemberEnd() && notices->value.IsArray()) {
        fixture.scenarioNotices = readNotices(notices->value);
    }
    if (const auto results = document.FindMember("results");
        results != document.MemberEnd() && results->value.IsObject()) {
        for (const auto& result : results->value.GetObject()) {
            const auto type = static_cast<uint32_t>(std::strtoul(result.name.GetString(), nullptr, 10));
            if (!result.value.IsObject()) {
                continue;
            }
            if (const auto xml = result.value.FindMember("xml");
                xml != result.value.MemberEnd() && xml->value.IsString()) {
                fixture.xml[type] = xml->value.GetString();
            }
            if (const auto json = result.value.FindMember("json");
                json != result.value.MemberEnd() && json->value.IsString()) {
                fixture.json[type] = json->value.GetString();
            }
        }
    }
    if (const auto files = document.FindMember("dataFiles");
        files != document.MemberEnd() && files->value.IsArray()) {
        for (const auto& entry : files->value.GetArray()) {
            if (!entry.IsObject() || !entry.HasMember("type") || !entry["type"].IsInt() ||
                !entry.HasMember("file") || !entry["file"].IsString()) {
                continue;
            }
            DataFile data;
            data.type = entry["type"].GetInt();
            data.name = entry.HasMember("name") && entry["name"].IsString() ? entry["name"].GetString() : "";
            if (!readBytes(besideFixture(file, entry["file"].GetString()), data.bytes)) {
                error = std::string("cannot read ") + entry["file"].GetString();
                return false;
            }
            fixture.dataFiles.push_back(std::move(data));
        }
    }
    if (const auto images = document.FindMember("images");
        images != document.MemberEnd() && images->value.IsArray()) {
        for (const auto& entry : images->value.GetArray()) {
            if (!entry.IsObject() || !entry.HasMember("fieldType") || !entry["fieldType"].IsInt() ||
                !entry.HasMember("file") || !entry["file"].IsString()) {
                continue;
            }
            ChipImage image;
            image.fieldType = entry["fieldType"].GetInt();
            if (entry.HasMember("width") && entry["width"].IsInt() && entry["width"].GetInt() > 0) {
                image.width = std::min(entry["width"].GetInt(), 4096);
            }
            if (entry.HasMember("height") && entry["height"].IsInt() && entry["height"].GetInt() > 0) {
                image.height = std::min(entry["height"].GetInt(), 4096);
            }
            if (!readBytes(besideFixture(file, entry["file"].GetString()), image.file)) {
                error = std::string("cannot read ") + entry["file"].GetString();
                return false;
            }
            fixture.images.push_back(std::move(image));
        }
    }
    if (const auto session = document.FindMember("session");
        session != document.MemberEnd() && session->value.IsString()) {
        if (!readBytes(besideFixture(file, session->value.GetString()), fixture.session)) {
            error = std::string("cannot read ") + session->value.GetString();
            return false;
        }
        fixture.hasSession = true;
    }
    return true;
}

// Reads the fixture named by the environment once per start of the library. Called under the mutex.
bool readFixture(Library& lib) {
    if (lib.fixtureRead) {
        return true;
    }
    const char* file = std::getenv("RFID_STANDIN_FIXTURE");
    Fixture fixture;
    std::string error;
    if (file != nullptr && *file != '\0' && !loadFixture(file, fixture, error)) {
        writeLog("fixture error: " + error);
        return false;
    }
    lib.fixture = std::move(fixture);
    lib.fixtureRead = true;
    apiLocking = lib.fixture.callbacksUnderLock;
    return true;
}

// Calls the registered callback on the calling thread without holding the library's lock, so the
// service may call back into the library from inside it. Nothing is sent once the library is freed.
void notify(int32_t code, intptr_t value) {
    auto& lib = library();
    NotifyCb callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        callback = lib.callback;
        if (callback == nullptr) {
            return;
        }
        ++lib.callbacksInFlight;
    }
    writeLog("notify " + hex(static_cast<uint32_t>(code)) + " " + std::to_string(value));
    {
        std::lock_guard<std::mutex> lock(callbackThreadsMutex);
        callbackThreads.insert(std::this_thread::get_id());
    }
    {
        const auto api = apiLock();
        callback(code, value);
    }
    {
        std::lock_guard<std::mutex> lock(callbackThreadsMutex);
        callbackThreads.erase(callbackThreads.find(std::this_thread::get_id()));
    }
    // Woken under the mutex: `_RFID_Free` waits for this count and the library may be unloaded as
    // soon as it returns, so nothing of the library may be touched after the mutex is let go.
    std::lock_guard<std::mutex> lock(lib.mutex);
    --lib.callbacksInFlight;
    lib.changed.notify_all();
}

constexpr int32_t kDeviceLost = 0x20000;

// The background thread: the background notices in turn and the timed "device lost", until stopped.
void runBackground(std::vector<Notice> notices, int intervalMs, bool numbered, int lostAfterMs) {
    auto& lib = library();
    const auto start = std::chrono::steady_clock::now();
    const auto interval = std::chrono::milliseconds(std::max(intervalMs, 0));
    auto nextNotice = start + interval;
    bool lostPending = lostAfterMs >= 0;
    const auto lostAt = start + std::chrono::milliseconds(std::max(lostAfterMs, 0));
    size_t next = 0;
    intptr_t sent = 0;
    for (;;) {
        if (notices.empty() && !lostPending) {
            return;
        }
        auto wake = notices.empty() ? lostAt : nextNotice;
        if (lostPending && lostAt < wake) {
            wake = lostAt;
        }
        {
            std::unique_lock<std::mutex> lock(lib.mutex);
            if (lib.changed.wait_until(lock, wake, [&] { return lib.backgroundStopping; })) {
                return;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (lostPending && now >= lostAt) {
            lostPending = false;
            notify(kDeviceLost, 0);
        }
        if (!notices.empty() && now >= nextNotice) {
            ++sent;
            notify(notices[next].code, numbered ? sent : notices[next].value);
            next = (next + 1) % notices.size();
            nextNotice += interval;
        }
    }
}

// Starts the background thread when the fixture asks for one and none runs. Called under the mutex.
void startBackground(Library& lib) {
    if (lib.background.joinable() ||
        (lib.fixture.backgroundNotices.empty() && lib.fixture.deviceLostAfterMs < 0)) {
        return;
    }
    lib.backgroundStopping = false;
    lib.background =
        std::thread(runBackground, lib.fixture.backgroundNotices, lib.fixture.backgroundIntervalMs,
                    lib.fixture.backgroundNumbered, lib.fixture.deviceLostAfterMs);
}

// Ends the background thread and waits for it; not under the mutex, which its last notice needs.
void stopBackground(Library& lib) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.backgroundStopping = true;
        thread = std::move(lib.background);
    }
    lib.changed.notify_all();
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // freed from within its own notice: the loop ends when that returns
    } else {
        thread.join();
    }
}

Library::~Library() {
    // Unloaded without being freed: the thread must not outlive the code it runs.
    stopBackground(*this);
}

// The named command's "device lost": reported from a thread of the library while the command takes
// its time to answer.
void loseDeviceDuringCall(int sleepMs) {
    std::thread sender(notify, kDeviceLost, intptr_t{0});
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    sender.join();
}

template <class T>
void put(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof(T));
    }
}

std::string describe(const void* value) {
    return std::to_string(reinterpret_cast<intptr_t>(value));
}

std::string quoted(const void* text) {
    return text == nullptr ? "0" : "\"" + std::string(static_cast<const char*>(text)) + "\"";
}

// The scenario as the log shows it: its options' names in order, each secret by its length only.
std::string describeScenario(const char* text) {
    rapidjson::Document document;
    document.Parse(text);
    if (document.HasParseError() || !document.IsObject()) {
        return "unreadable";
    }
    const auto options = document.FindMember("RFIDTEST_OPTIONS");
    if (options == document.MemberEnd() || !options->value.IsObject()) {
        return "no options";
    }
    std::string shown;
    for (const auto& member : options->value.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        shown += shown.empty() ? "" : ",";
        shown += name;
        if ((name == "Password" || name == "MRZ") && member.value.IsString()) {
            shown += "(" + std::to_string(member.value.GetStringLength()) + ")";
        }
    }
    return shown;
}

// Command 0x3000: plays the notices (on the calling thread, or on a thread of the library while the
// caller waits), then waits for the reading time to pass unless the reading is cancelled or the
// library freed first. The library's own lock, `api`, is let go before the wait.
uint32_t processScenario(const char* scenario, std::unique_lock<std::recursive_mutex>& api) {
    auto& lib = library();
    std::vector<Notice> notices;
    int delayMs = 0;
    bool ownThread = false;
    uint32_t result = kFailure;
    const std::string started = "scenario " + describeScenario(scenario != nullptr ? scenario : "");
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (lib.callback == nullptr && !lib.fixtureRead) {
            return kFailure;
        }
        notices = lib.fixture.scenarioNotices;
        delayMs = lib.fixture.scenarioDelayMs;
        ownThread = lib.fixture.scenarioNoticesFromOwnThread;
        result = lib.fixture.scenarioResult;
        lib.results.clear();
        lib.binaryResults.clear();
        lib.imageResult.reset();
        lib.chipRead = false;
        lib.scenarioRunning = true;
        lib.abortScenario = false;
        // From here on a cancel ends the reading; the log says so in the same order.
        writeLog(started);
    }
    const auto playNotices = [&notices] {
        for (const auto& notice : notices) {
            notify(notice.code, notice.value);
        }
    };
    if (ownThread) {
        // The sender takes the library's lock for each callback; the caller must not hold it.
        if (api.owns_lock()) {
            api.unlock();
        }
        std::thread sender(playNotices);
        sender.join();
    } else {
        playNotices();
    }
    if (api.owns_lock()) {
        api.unlock();
    }
    std::unique_lock<std::mutex> lock(lib.mutex);
    lib.changed.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return lib.abortScenario; });
    if (lib.abortScenario) {
        result = lib.abortResult;
    }
    lib.chipRead = result == kSuccess;
    lib.scenarioRunning = false;
    lib.abortScenario = false;
    lock.unlock();
    lib.changed.notify_all();
    return result;
}

// Makes a running scenario command return with `result`. Called under the mutex.
void abortScenario(Library& lib, uint32_t result) {
    if (lib.scenarioRunning) {
        lib.abortScenario = true;
        lib.abortResult = result;
        lib.changed.notify_all();
    }
}

// The record form of raw data (101, the data files) or binary data (104, the session), built once
// per reading. Called under the mutex; null when the chip has none.
TResultContainer* binaryResult(Library& lib, uint32_t type) {
    if (const auto found = lib.binaryResults.find(type); found != lib.binaryResults.end()) {
        return &found->second.container;
    }
    std::vector<DataFile> files;
    if (type == 101) {
        files = lib.fixture.dataFiles;
    } else if (type == 104 && lib.fixture.hasSession) {
        files.push_back({kSessionType, "Session", lib.fixture.session});
    }
    if (files.empty()) {
        return nullptr;
    }
    BinaryResult& result = lib.binaryResults[type];
    result.buffers.reserve(files.size());
    for (const auto& file : files) {
        result.buffers.push_back(file.bytes);
        TBinaryData entry{};
        entry.FieldType = file.type;
        std::snprintf(entry.FieldName, sizeof entry.FieldName, "%s", file.name.c_str());
        entry.Buf_Length = static_cast<int32_t>(file.bytes.size());
        entry.Buffer = result.buffers.back().data();
        result.entries.push_back(entry);
    }
    result.info.nFields = static_cast<int32_t>(result.entries.size());
    result.info.pArrayFields = result.entries.data();
    result.container.result_type = static_cast<int32_t>(type);
    result.container.buffer = &result.info;
    result.container.buf_length = sizeof(TDocBinaryInfo);
    return &result.container;
}

// The record form of the image data, built once per reading. Called under the mutex; null when the
// chip holds no images. Each picture is an 8-bit grey gradient, rows padded to four bytes.
TResultContainer* imageResult(Library& lib) {
    if (lib.imageResult) {
        return &lib.imageResult->container;
    }
    if (lib.fixture.images.empty()) {
        return nullptr;
    }
    auto result = std::make_unique<ImageResult>();
    result->images = lib.fixture.images;
    const size_t count = result->images.size();
    result->headers.resize(count);
    result->pixels.resize(count);
    result->fields.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const ChipImage& image = result->images[i];
        const uint32_t stride = (static_cast<uint32_t>(image.width) + 3u) & ~3u;
        tagBITMAPINFO& header = result->headers[i];
        header = tagBITMAPINFO{};
        header.bmiHeader.biSize = sizeof(tagBITMAPINFOHEADER);
        header.bmiHeader.biWidth = image.width;
        header.bmiHeader.biHeight = image.height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 8;
        header.bmiHeader.biSizeImage = stride * static_cast<uint32_t>(image.height);
        header.bmiHeader.biClrUsed = 256;
        for (int c = 0; c < 256; ++c) {
            header.bmiColors[c] =
                tagRGBQUAD{static_cast<uint8_t>(c), static_cast<uint8_t>(c), static_cast<uint8_t>(c), 0};
        }
        auto& pixels = result->pixels[i];
        pixels.assign(header.bmiHeader.biSizeImage, 0);
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] =
                    static_cast<unsigned char>((x * 255) / std::max(1, image.width - 1));
            }
        }
        TDocGraphicField& field = result->fields[i];
        field = TDocGraphicField{};
        field.FieldType = image.fieldType;
        field.image.bmi = &header;
        field.image.bits = pixels.data();
    }
    result->info.nFields = static_cast<uint32_t>(count);
    result->info.pArrayFields = result->fields.data();
    result->container.result_type = 103;
    result->container.buffer = &result->info;
    result->container.buf_length = sizeof(TDocGraphicsInfo);
    lib.imageResult = std::move(result);
    return &lib.imageResult->container;
}

// The session bytes that `pointer` designates: the data of the session entry handed out.
const std::vector<unsigned char>* sessionAt(Library& lib, const void* pointer) {
    const auto found = lib.binaryResults.find(104);
    if (pointer == nullptr || found == lib.binaryResults.end()) {
        return nullptr;
    }
    for (size_t i = 0; i < found->second.entries.size(); ++i) {
        if (found->second.entries[i].FieldType == kSessionType &&
            found->second.buffers[i].data() == pointer) {
            return &found->second.buffers[i];
        }
    }
    return nullptr;
}

// The buffer command 0x1031 fills: the data pointer, then the length.
#pragma pack(push, 4)
struct SessionBuffer {
    unsigned char* data;
    uint32_t length;
};
#pragma pack(pop)

// The certificate resource of command 0x2001, packed to 4 bytes.
#pragma pack(push, 4)
struct PkdResource {
    uint32_t one;
    const char* name;
    uint32_t type;
    uint32_t zero;
    uint32_t length;
    const unsigned char* data;
};
#pragma pack(pop)
static_assert(sizeof(PkdResource) == 32);

uint32_t execute(int32_t command, void* p1, void* p2, std::string& args,
                 std::unique_lock<std::recursive_mutex>& api) {
    auto& lib = library();
    args = " " + describe(p1) + " " + (p2 == nullptr ? "0" : "*");
    switch (command) {
        case 1: {  // device count, 32 bits
            std::lock_guard<std::mutex> lock(lib.mutex);
            readFixture(lib);
            put<uint32_t>(p2, static_cast<uint32_t>(lib.fixture.devices.size()));
            return kSuccess;
        }
        case 22: {  // device name by index
            std::lock_guard<std::mutex> lock(lib.mutex);
            const auto index = reinterpret_cast<intptr_t>(p1);
            if (index < 0 || static_cast<size_t>(index) >= lib.fixture.devices.size()) {
                return kNoDevice;
            }
            put<const char*>(p2, lib.fixture.devices[index].c_str());
            return kSuccess;
        }
        case 3: {  // select device
            std::lock_guard<std::mutex> lock(lib.mutex);
            const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(p1));
            if (index < 0 || static_cast<size_t>(index) >= lib.fixture.devices.size()) {
                return kNoDevice;
            }
            lib.selected = index;
            return lib.fixture.selectResult;
        }
        case 50:
        case 52: {  // load a certificate folder: writes how many files it holds (32 bits)
            args = " " + quoted(p1) + " " + (p2 == nullptr ? "0" : "*");
            uint32_t count = 0;
            std::error_code error;
            if (p1 != nullptr && *static_cast<const char*>(p1) != '\0') {
                for (std::filesystem::directory_iterator it(static_cast<const char*>(p1), error), end;
                     !error && it != end; it.increment(error)) {
                    count += it->is_regular_file(error) ? 1 : 0;
                }
            }
            put<uint32_t>(p2, count);
            return kSuccess;
        }
        case 107:
        case 0x81:
        case 0x2002:
        case 0x2003:
            return kSuccess;
        case 0x1006:
        case 27: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.results.clear();
            lib.binaryResults.clear();
            lib.imageResult.reset();
            lib.chipRead = false;
            return kSuccess;
        }
        case 26: {
            // Logged under the lock a reading starts under, so the log shows it after the start of
            // a reading it can end and before that reading's answer, and before the start of a
            // reading it came too early for.
            std::unique_lock<std::mutex> lock(lib.mutex);
            if (lib.cancelsHeld) {
                // Held by the test: the other entry points stay free meanwhile.
                if (api.owns_lock()) {
                    api.unlock();
                }
                ++lib.cancelsWaiting;
                lib.changed.wait(lock, [&] { return !lib.cancelsHeld; });
                --lib.cancelsWaiting;
            }
            writeLog("_RFID_ExecuteCommand " + hex(kCancelCommand) + args + " -> " + hex(kSuccess));
            abortScenario(lib, lib.fixture.cancelResult);
            return kSuccess;
        }
        case 0x2001: {  // add a certificate resource
            const auto* resource = static_cast<const PkdResource*>(p1);
            if (resource == nullptr) {
                return kNothing;
            }
            const uint32_t type = resource->type;
            const uint32_t length = resource->length;
            const char* name = resource->name;
            args = " {" + quoted(name) + " " + std::to_string(type) + " " + std::to_string(length) + "} " +
                   (p2 == nullptr ? "0" : "*");
            return length == 0 || resource->data == nullptr || type >= 8 ? kFailure : kSuccess;
        }
        case 0x5000: {  // terminal certificate parameters: a request holding a "tccParams" object
            args = " " + quoted(p1) + " " + (p2 == nullptr ? "0" : "*");
            rapidjson::Document request;
            if (p1 != nullptr) {
                request.Parse(static_cast<const char*>(p1));
            }
            const bool valid = p1 != nullptr && !request.HasParseError() && request.IsObject() &&
                               request.HasMember("tccParams") && request["tccParams"].IsObject();
            return valid ? kSuccess : kFailure;
        }
        case 0x1031: {  // export the session: its length first, then its bytes
            std::lock_guard<std::mutex> lock(lib.mutex);
            auto* buffer = static_cast<SessionBuffer*>(p1);
            const std::vector<unsigned char>* session = sessionAt(lib, p2);
            if (buffer == nullptr || session == nullptr) {
                return kNothing;
            }
            unsigned char* data = buffer->data;
            if (data == nullptr) {
                buffer->length = static_cast<uint32_t>(session->size());
            } else {
                const uint32_t length = buffer->length;
                std::memcpy(data, session->data(), std::min<size_t>(length, session->size()));
            }
            return kSuccess;
        }
        case 0x3000:
            args = " " + std::string(p2 == nullptr ? "0" : "*");
            put<uint64_t>(p2, 0);
            return processScenario(static_cast<const char*>(p1), api);
        default:
            return kNothing;
    }
}

}  // namespace

RFID_EXPORT uint32_t _RFID_LibraryVersion() {
    auto& lib = library();
    const auto api = apiLock();
    uint32_t version = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        readFixture(lib);
        version = lib.fixture.version;
    }
    writeLog("_RFID_LibraryVersion -> " + hex(version));
    return version;
}

RFID_EXPORT void _RFID_SetCallbackFunc(NotifyCb callback) {
    auto& lib = library();
    const auto api = apiLock();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.callback = callback;
        if (callback != nullptr) {
            startBackground(lib);
        }
    }
    writeLog(std::string("_RFID_SetCallbackFunc ") + (callback == nullptr ? "0" : "*"));
}

RFID_EXPORT uint32_t _RFID_Initialize(uint32_t reserved) {
    auto& lib = library();
    auto api = apiLock();
    uint32_t result = kFailure;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (readFixture(lib)) {
            result = lib.fixture.initializeResult;
        }
    }
    writeLog("_RFID_Initialize " + std::to_string(reserved) + " -> " + std::to_string(result));
    return result;
}

// Ends the library's work: a running reading returns, no callback runs after this returns, and the
// fixture is read again on the next start.
RFID_EXPORT uint32_t _RFID_Free() {
    auto& lib = library();
    if (inCallback()) {
        writeLog("_RFID_Free from within a callback");
    }
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.callback = nullptr;
    }
    stopBackground(lib);
    std::unique_lock<std::mutex> lock(lib.mutex);
    abortScenario(lib, lib.fixture.cancelResult);
    // A callback of this very thread cannot end while it waits here.
    const int own = inCallback() ? 1 : 0;
    lib.changed.wait(lock,
                     [&] { return lib.callbacksInFlight <= own && (own == 1 || !lib.scenarioRunning); });
    lib.results.clear();
    lib.binaryResults.clear();
    lib.imageResult.reset();
    lib.chipRead = false;
    lib.selected = -1;
    lib.fixtureRead = false;
    lock.unlock();
    writeLog("_RFID_Free -> 1");
    return kSuccess;
}

RFID_EXPORT uint32_t _RFID_ExecuteCommand(int32_t command, void* p1, void* p2) {
    auto& lib = library();
    int lostSleepMs = -1;
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (lib.callback != nullptr && lib.fixture.deviceLostDuringCommand == command) {
            lostSleepMs = lib.fixture.deviceLostSleepMs;
        }
        if (const auto delay = lib.fixture.commandDelays.find(command);
            delay != lib.fixture.commandDelays.end()) {
            delayMs = delay->second;
        }
    }
    // Taken after the loss, whose sender is another thread the caller waits for.
    if (lostSleepMs >= 0) {
        writeLog("device lost during " + hex(static_cast<uint32_t>(command)));
        loseDeviceDuringCall(lostSleepMs);
    }
    auto api = apiLock();
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    const std::string call = "_RFID_ExecuteCommand " + hex(static_cast<uint32_t>(command));
    std::string args;
    if (command == 26) {
        // Logged as it takes effect (see execute), always answered 1.
        return execute(command, p1, p2, args, api);
    }
    const uint32_t result = execute(command, p1, p2, args, api);
    writeLog(call + args + " -> " + hex(result));
    return result;
}

// Once a chip was read: the fixture's texts in forms 5 (XML) and 8 (JSON), and the record form of
// the raw data (101) and the binary data with the session (104).
RFID_EXPORT intptr_t _RFID_CheckResult(uint32_t type, uint32_t form, void* param) {
    auto& lib = library();
    const auto api = apiLock();
    intptr_t answer = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        const auto& texts = form == 5 ? lib.fixture.xml : lib.fixture.json;
        const auto text = texts.find(type);
        if (lib.chipRead && form == 0 && (type == 101 || type == 104)) {
            answer = reinterpret_cast<intptr_t>(binaryResult(lib, type));
        } else if (lib.chipRead && form == 0 && type == 103) {
            answer = reinterpret_cast<intptr_t>(imageResult(lib));
        } else if (lib.chipRead && (form == 5 || form == 8) && text != texts.end()) {
            auto& result = lib.results[{type, form}];
            result.text = text->second;
            result.container = TResultContainer{};
            result.container.result_type = static_cast<int32_t>(type);
            result.container.XML_buffer = result.text.data();
            result.container.XML_length = static_cast<uint32_t>(result.text.size());
            answer = reinterpret_cast<intptr_t>(&result.container);
        }
    }
    writeLog("_RFID_CheckResult " + std::to_string(type) + " " + std::to_string(form) + " " +
             describe(param) + " -> " + (answer == 0 ? "0" : "*"));
    return answer;
}

// The image-data record's field at its `list_idx`, read when the lookup uses it (after
// `lookupDelayMs`): the image file in `buffer` for the record form (0, or the caller's 0x20000), and a
// short text naming the field for the XML (5, 0x10000) or JSON (8, 0x80000) form. Answers the field's
// graphic field type; 0 and `out` untouched past the last field or for any other record.
RFID_EXPORT int32_t _RFID_CheckResultFromList(TResultContainer* container, uint32_t form,
                                              TResultContainer* out) {
    auto& lib = library();
    const auto api = apiLock();
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        delayMs = lib.fixture.lookupDelayMs;
    }
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    int32_t answer = 0;
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        ImageResult* images = lib.imageResult.get();
        // Only a record this library handed out and still holds is read.
        if (images != nullptr && container == &images->container) {
            index = container->list_idx;
        }
        if (images != nullptr && container == &images->container && out != nullptr && index >= 0 &&
            static_cast<size_t>(index) < images->images.size()) {
            const ChipImage& image = images->images[static_cast<size_t>(index)];
            const bool xml = form == 5 || form == 0x10000;
            const bool json = form == 8 || form == 0x80000;
            const bool file = form == 0 || form == 0x20000;
            if (xml || json || file) {
                out->result_type = 103;
                out->buffer = const_cast<unsigned char*>(image.file.data());
                out->buf_length = static_cast<uint32_t>(image.file.size());
                if (!file) {
                    images->lookupText = xml ? "<GraphicField><FieldType>" + std::to_string(image.fieldType) +
                                                   "</FieldType></GraphicField>"
                                             : "{\"FieldType\":" + std::to_string(image.fieldType) + "}";
                    out->XML_buffer = images->lookupText.data();
                    out->XML_length = static_cast<uint32_t>(images->lookupText.size());
                }
                answer = image.fieldType;
            }
        }
    }
    writeLog("_RFID_CheckResultFromList " + std::string(container == nullptr ? "0" : "*") + " " +
             std::to_string(form) + " " + std::to_string(index) + " -> " + std::to_string(answer));
    return answer;
}

// Test hook: sends one notification from a thread of the library and returns once it was handled.
RFID_EXPORT void standin_notify(int32_t code, intptr_t value) {
    std::thread sender(notify, code, value);
    sender.join();
}

// Test hook: with `hold` nonzero, every cancel (command 26) from now on waits inside the library,
// before it takes effect, until the hook is called with 0, as a library may be slow to take a cancel.
RFID_EXPORT void standin_hold_cancels(int32_t hold) {
    auto& lib = library();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.cancelsHeld = hold != 0;
    }
    lib.changed.notify_all();
}

// Test hook: how many cancels wait so at this moment.
RFID_EXPORT int32_t standin_cancels_held() {
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.cancelsWaiting;
}

// Test hook: the reading waiting for the chip ends now as if the chip had been read in full, with
// the answer `scenarioResult`; 1 when a reading was waiting so, 0 when none was.
RFID_EXPORT int32_t standin_finish_reading() {
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const bool running = lib.scenarioRunning;
    abortScenario(lib, lib.fixture.scenarioResult);
    return running ? 1 : 0;
}
