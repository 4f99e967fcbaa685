// A stand-in for the closed recognition library, for running the service and its tests without the
// vendor part: the same eight C entry points, a simulated reader and document described by a fixture
// file (ORLITH_STANDIN_FIXTURE), callbacks from its own worker thread, and a call log
// (ORLITH_STANDIN_LOG) that tests read to see what the service sent. It recognises nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <tiffio.h>

#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/container/result_container.h"
#include "standin/orlith/fixture.h"
#include "standin/orlith/result_set.h"

#define ORLITH_EXPORT extern "C" __attribute__((visibility("default")))

namespace orlith_standin {

namespace {

using ResultCallback = void (*)(TResultContainer*, uint32_t*, uint32_t*);
using NotifyCallback = void (*)(intptr_t, intptr_t);

// Command codes the service sends.
enum Command : int64_t {
    kDeviceCount = 1,
    kDeviceFeatures = 2,
    kDeviceRefreshList = 3,
    kDeviceConnect = 5,
    kDeviceDisconnect = 6,
    kScanListClear = 7,
    kScanListAdd = 8,
    kDeviceLed = 11,
    kSetLowLight = 12,
    kGetLowLight = 13,
    kPlaySound = 15,
    kScanListDefault = 22,
    kScanListCount = 23,
    kScanListItem = 24,
    kProcess = 25,
    kGraphicFormatCount = 26,
    kGraphicFormatName = 27,
    kGraphicFormatSelect = 28,
    kCapabilities = 30,
    kProcessImages = 36,
    kLexicalAnalyze = 44,
    kIsCalibrated = 45,
    kSetVideoMode = 48,
    kGetVideoMode = 49,
    kSetAuthenticityMode = 50,
    kBatteryStatus = 52,
    kAuthCapabilities = 53,
    kBuildExtLog = 64,
    kUseVideoDetection = 69,
    kClearResults = 71,
    kProcessCancel = 74,
    kSingleShot = 77,
    kGlareCompensation = 80,
    kMultiPageMode = 84,
    kPortraitAnalyze = 86,
    kSmartUv = 87,
    kRotateResultImages = 88,
    kQuickMrz = 91,
    kBatteryNumber = 96,
    kQuickBoardingPass = 98,
    kReadingComplete = 100,
    kSetProcessParameters = 114,
    kGetLed = 117,
    kDatabaseInfo = 118,
    kAddExternalContainers = 121,
    kGetImageResultsList = 0x2000000F,
    kGetResultsList = 0x20000010,
    kDocumentLocationSettings = 0x20000012,
    kCustomProcess = 0x2000001A,
};

// Notification codes the stand-in raises.
constexpr intptr_t kNoticeDocumentReady = 2;
constexpr intptr_t kNoticeScanning = 4;
constexpr intptr_t kNoticeEnumerating = 12;
constexpr intptr_t kNoticeConnecting = 13;
constexpr intptr_t kNoticeProcessing = 16;

// How many replaced result sets stay readable (see Library::retired).
constexpr std::size_t kMaxRetired = 32;

// Runs callback jobs one after another on the library's own thread. The worker itself holds no lock
// while a job runs, so the service may call back into the library from inside a callback. At most
// kMaxJobs wait: a thread that posts another waits for room, at most kRoomWait (a callback that the
// service holds up holds the queue up too), then queues it anyway; the worker's own jobs never wait.
class Worker {
public:
    static constexpr std::size_t kMaxJobs = 64;
    static constexpr std::chrono::seconds kRoomWait{10};

    ~Worker() { stop(); }

    void start() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_.joinable()) {
            return;
        }
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
        id_ = thread_.get_id();
    }

    // Queues a job; false when the worker is not running.
    bool post(std::function<void()> job) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (std::this_thread::get_id() != id_) {
                room_.wait_for(lock, kRoomWait, [this] { return jobs_.size() < kMaxJobs || stopping_; });
            }
            if (!thread_.joinable() || stopping_) {
                return false;
            }
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        return true;
    }

    // Ends the thread after the running job; queued jobs are dropped. No callback comes after.
    void stop() {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            jobs_.clear();
            thread = std::move(thread_);
        }
        wake_.notify_all();
        room_.notify_all();
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // called from a callback: the loop ends when the job returns
            } else {
                thread.join();
            }
        }
    }

    bool onWorker() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::this_thread::get_id() == id_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            room_.notify_one();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    // Guards jobs_, thread_, id_ and stopping_; wake_ wakes the worker, room_ a thread waiting to post.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    std::thread::id id_;
    bool stopping_ = false;
};

struct Library {
    // With the fixture's "lockAroundCallbacks": held while a callback runs and while a query is
    // answered, as a closed library may hold a lock of its own. Recursive, as such a library's lock
    // must be, since the service calls back in from inside a callback; taken before `mutex`.
    std::recursive_mutex callerLock;
    std::atomic<bool> lockAroundCallbacks{false};
    std::mutex mutex;
    std::mutex logMutex;
    bool initialized = false;
    bool fixtureRead = false;
    Fixture fixture;
    Arena deviceArena;
    std::vector<TQuorvexDeviceProperties*> devices;
    std::vector<char*> formatNames;
    char* databaseInfo = nullptr;
    std::string customAnswer;
    ResultCallback resultCallback = nullptr;
    NotifyCallback notifyCallback = nullptr;
    std::shared_ptr<ResultSet> results;
    // Results replaced by later processings: what was handed out of them stays readable until the
    // results are cleared (71) or the library is freed, as a reader on another thread may hold it,
    // but only for the latest kMaxRetired, so a library that processes on its own for hours keeps
    // what it uses bounded.
    std::deque<std::shared_ptr<ResultSet>> retired;
    // How long the next _CheckResult takes to answer after its lookup (test hook).
    int nextCheckResultDelayMs = 0;
    // The thread that starts processings on its own, while one runs.
    std::thread selfProcessing;
    bool selfProcessingStopping = false;
    std::condition_variable selfProcessingWake;
    std::vector<uint32_t> scanList;
    int64_t videoMode = 0;
    int64_t lowLight = 0;
    bool documentPresent = false;
    std::vector<InputImage> external;  // deep copies of appended containers
    Worker worker;

    ~Library();
};

Library& library() {
    static Library instance;
    return instance;
}

void writeLog(const std::string& line) {
    const char* path = std::getenv("ORLITH_STANDIN_LOG");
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

// The library's own lock around a callback or an answer, when the fixture asks for one.
std::unique_lock<std::recursive_mutex> callerLock() {
    auto& lib = library();
    return lib.lockAroundCallbacks ? std::unique_lock<std::recursive_mutex>(lib.callerLock)
                                   : std::unique_lock<std::recursive_mutex>();
}

void notify(intptr_t code, intptr_t value) {
    const auto held = callerLock();
    NotifyCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        callback = library().notifyCallback;
    }
    if (callback != nullptr) {
        callback(code, value);
    }
}

void announce(TResultContainer* container) {
    const auto held = callerLock();
    ResultCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        callback = library().resultCallback;
    }
    if (callback != nullptr) {
        callback(container, nullptr, nullptr);
    }
}

// Device records and texts that stay valid until the fixture is read again. Called under the mutex.
void buildDeviceRecords(Library& lib) {
    lib.deviceArena = Arena();
    lib.devices.clear();
    lib.formatNames.clear();
    for (const auto& d : lib.fixture.devices) {
        auto* record = lib.deviceArena.make<TQuorvexDeviceProperties>();
        record->DeviceType = d.deviceType;
        record->SerialNumber = d.serialNumber;
        record->Features = d.features;
        record->Lights = d.lights;
        record->AvailableVideoModes = d.videoModes;
        record->LabelSerialNumber = d.labelSerialNumber;
        record->Name = lib.deviceArena.text(d.name);
        record->LabelSerialNumberStr = lib.deviceArena.text(d.labelSerialNumberText);
        lib.devices.push_back(record);
    }
    for (const auto& name : lib.fixture.graphicFormats) {
        lib.formatNames.push_back(lib.deviceArena.text(name));
    }
    lib.databaseInfo = lib.fixture.databaseInfo ? lib.deviceArena.text(*lib.fixture.databaseInfo) : nullptr;
    lib.scanList = lib.fixture.lights;
    lib.videoMode = lib.fixture.videoMode;
    lib.lowLight = lib.fixture.lowLight;
}

// Reads the fixture named by the environment once per start of the library; false when it cannot be
// read. Called under the mutex.
bool readFixture(Library& lib) {
    if (lib.fixtureRead) {
        return true;
    }
    const char* file = std::getenv("ORLITH_STANDIN_FIXTURE");
    Fixture fixture;
    std::string error;
    if (file != nullptr && *file != '\0' && !LoadFixture(file, fixture, error)) {
        writeLog("fixture error: " + error);
        return false;
    }
    lib.fixture = std::move(fixture);
    lib.lockAroundCallbacks = lib.fixture.lockAroundCallbacks;
    buildDeviceRecords(lib);
    lib.fixtureRead = true;
    return true;
}

template <class T>
void put(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof(T));
    }
}

std::string number(const void* value) {
    return std::to_string(reinterpret_cast<intptr_t>(value));
}

std::string address(const void* value) {
    return value == nullptr ? "0" : "*";
}

// Deep copies of the containers of a caller's list: their light, page and image, as far as given.
std::vector<InputImage> copyInputs(const TResultContainerList* list, std::string& described) {
    std::vector<InputImage> inputs;
    std::ostringstream text;
    const uint32_t count = (list != nullptr && list->List != nullptr) ? list->Count : 0;
    text << "count=" << count;
    for (uint32_t i = 0; i < count; ++i) {
        const TResultContainer& c = list->List[i];
        text << " [type=" << c.result_type << " light=" << c.light << " page=" << c.page_idx;
        InputImage input;
        input.light = c.light;
        input.page = c.page_idx;
        if (c.buffer != nullptr && c.buf_length > sizeof(TRawImageContainer)) {
            // Image-file bytes.
            input.fileBytes.assign(static_cast<const char*>(c.buffer), c.buf_length);
        } else if (c.buffer != nullptr && (c.result_type == 1 || c.result_type == 2)) {
            const auto* raw = static_cast<const TRawImageContainer*>(c.buffer);
            if (raw->bmi != nullptr && raw->bits != nullptr) {
                const auto& h = raw->bmi->bmiHeader;
                const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
                const size_t rows =
                    static_cast<size_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
                input.header.assign(reinterpret_cast<const uint8_t*>(raw->bmi),
                                    reinterpret_cast<const uint8_t*>(raw->bmi) + sizeof(tagBITMAPINFO));
                input.pixels.assign(raw->bits, raw->bits + stride * rows);
                text << " " << h.biWidth << "x" << h.biHeight << "x" << h.biBitCount;
            }
        } else if (c.buffer != nullptr && (c.result_type == 103 || c.result_type == 32 ||
                                           c.result_type == 35 || c.result_type == 6)) {
            const auto* graphics = static_cast<const TDocGraphicsInfo*>(c.buffer);
            text << " fields=" << graphics->nFields;
            for (uint32_t f = 0; f < graphics->nFields && graphics->pArrayFields != nullptr; ++f) {
                const auto& field = graphics->pArrayFields[f];
                text << " field=" << field.FieldType << ":"
                     << std::string(field.FieldName, strnlen(field.FieldName, 256));
            }
        }
        text << "]";
        inputs.push_back(std::move(input));
    }
    described = text.str();
    return inputs;
}

// The callbacks of a scan or processing, in order; `announced` is set once the results are announced:
// after the final notification, or before it when the fixture lets the command return early.
struct ProcessingScript {
    bool scanningNotice = false;
    bool asyncFinish = false;
    bool nullResult = false;
    std::vector<std::pair<int64_t, int64_t>> notices;
};

void runProcessing(const std::shared_ptr<ResultSet>& set, const ProcessingScript& script,
                   const std::shared_ptr<std::promise<void>>& announced) {
    if (script.scanningNotice) {
        notify(kNoticeScanning, 0);
    }
    notify(kNoticeProcessing, 0);
    for (const auto& [code, value] : script.notices) {
        notify(static_cast<intptr_t>(code), static_cast<intptr_t>(value));
    }
    if (script.nullResult) {
        announce(nullptr);
    }
    for (TResultContainer* container : set->announcements()) {
        announce(container);
    }
    if (script.asyncFinish) {
        announced->set_value();
        notify(kNoticeProcessing, 1);
    } else {
        notify(kNoticeProcessing, 1);
        announced->set_value();
    }
}

int64_t startProcessing(std::shared_ptr<ResultSet> set, bool scanning) {
    auto& lib = library();
    ProcessingScript script;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (lib.results) {
            lib.retired.push_back(lib.results);
            if (lib.retired.size() > kMaxRetired) {
                lib.retired.pop_front();
            }
        }
        lib.results = set;
        script.asyncFinish = lib.fixture.asyncFinish;
        script.scanningNotice = scanning && lib.fixture.scanningNotice;
        script.nullResult = lib.fixture.nullResult;
        script.notices = lib.fixture.processingNotices;
    }
    auto announced = std::make_shared<std::promise<void>>();
    auto done = announced->get_future();
    if (!lib.worker.post([set, script, announced] { runProcessing(set, script, announced); })) {
        return 1;
    }
    if (!lib.worker.onWorker()) {
        done.wait();
    }
    return 0;
}

// A processing of the document on the device that no command asked for: the same callbacks as a
// scan. Returns once its results are announced; not to be called on the worker.
int64_t processOnOwn() {
    auto& lib = library();
    std::shared_ptr<ResultSet> set;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialized) {
            return 1;
        }
        set = ResultSet::FromScan(lib.fixture, lib.scanList);
    }
    writeLog("processing started by the library");
    return startProcessing(set, true);
}

void runSelfProcessing(std::chrono::milliseconds every) {
    auto& lib = library();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lib.mutex);
            if (lib.selfProcessingWake.wait_for(lock, every, [&] { return lib.selfProcessingStopping; })) {
                return;
            }
        }
        processOnOwn();
    }
}

// Ends the thread that processes on its own, and waits for it; not under the mutex.
void stopSelfProcessing(Library& lib) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.selfProcessingStopping = true;
        thread = std::move(lib.selfProcessing);
    }
    lib.selfProcessingWake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

Library::~Library() {
    // Unloaded without being freed: the thread must not outlive the code it runs.
    stopSelfProcessing(*this);
}

int64_t execute(int64_t command, void* p1, void* p2, std::string& extra) {
    auto& lib = library();
    switch (command) {
        case kDeviceCount: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int64_t>(p2, static_cast<int64_t>(lib.devices.size()));
            if (lib.fixture.connectNotices) {
                lib.worker.post([] { notify(kNoticeEnumerating, 0); });
            }
            return 0;
        }
        case kDeviceFeatures: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            const auto index = reinterpret_cast<intptr_t>(p1);
            if (index < 0 || static_cast<size_t>(index) >= lib.devices.size()) {
                return 1;
            }
            put<TQuorvexDeviceProperties*>(p2, lib.devices[static_cast<size_t>(index)]);
            return 0;
        }
        case kDeviceRefreshList:
            return 0;
        case kDeviceConnect: {
            int64_t result = 0;
            bool present = false;
            bool notices = false;
            {
                std::lock_guard<std::mutex> lock(lib.mutex);
                result = lib.fixture.connectResult;
                present = lib.fixture.documentOnConnect;
                notices = lib.fixture.connectNotices;
                if (result == 0) {
                    lib.documentPresent = present;
                }
            }
            if (result == 0) {
                if (notices) {
                    lib.worker.post([] { notify(kNoticeConnecting, 0); });
                }
                if (present) {
                    lib.worker.post([] { notify(kNoticeDocumentReady, 1); });
                }
            }
            return result;
        }
        case kDeviceDisconnect:
            return 0;
        case kScanListClear: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.scanList.clear();
            return 0;
        }
        case kScanListAdd: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.scanList.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)));
            return 0;
        }
        case kScanListDefault: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.scanList = lib.fixture.lights;
            return 0;
        }
        case kDeviceLed: {
            if (p1 != nullptr) {
                const auto* bytes = static_cast<const uint8_t*>(p1);
                extra = "led=" + std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) + "," +
                        std::to_string(bytes[2]) + "," + std::to_string(bytes[3]);
            }
            return 0;
        }
        case kSetLowLight: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.lowLight = reinterpret_cast<intptr_t>(p1);
            return 0;
        }
        case kGetLowLight: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int64_t>(p2, lib.lowLight);
            return 0;
        }
        case kScanListCount: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int64_t>(p2, static_cast<int64_t>(lib.fixture.lights.size()));
            return 0;
        }
        case kScanListItem: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            const auto index = reinterpret_cast<intptr_t>(p1);
            if (index < 0 || static_cast<size_t>(index) >= lib.fixture.lights.size()) {
                return 1;
            }
            put<int64_t>(p2, lib.fixture.lights[static_cast<size_t>(index)]);
            return 0;
        }
        case kProcess: {
            std::shared_ptr<ResultSet> set;
            {
                std::lock_guard<std::mutex> lock(lib.mutex);
                set = ResultSet::FromScan(lib.fixture, lib.scanList);
            }
            return startProcessing(set, true);
        }
        case kGraphicFormatCount: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int32_t>(p2, static_cast<int32_t>(lib.formatNames.size()));
            return 0;
        }
        case kGraphicFormatName: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            const auto index = reinterpret_cast<intptr_t>(p1);
            if (index < 0 || static_cast<size_t>(index) >= lib.formatNames.size()) {
                return 1;
            }
            put<const char*>(p2, lib.formatNames[static_cast<size_t>(index)]);
            return 0;
        }
        case kCapabilities: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int64_t>(p2, static_cast<int64_t>(lib.fixture.capabilities));
            return 0;
        }
        case kAuthCapabilities: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int64_t>(p2, static_cast<int64_t>(lib.fixture.authCapabilities));
            return 0;
        }
        case kProcessImages: {
            std::vector<InputImage> inputs = copyInputs(static_cast<const TResultContainerList*>(p1), extra);
            std::shared_ptr<ResultSet> set;
            {
                std::lock_guard<std::mutex> lock(lib.mutex);
                set = ResultSet::FromImages(lib.fixture, inputs);
            }
            return startProcessing(set, false);
        }
        case kLexicalAnalyze: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            if (lib.results && lib.fixture.lexicalAnalysis) {
                lib.results->setLexicalAnalysis(*lib.fixture.lexicalAnalysis, lib.fixture);
            }
            return 0;
        }
        case kIsCalibrated: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int32_t>(p2, lib.fixture.calibrated ? 1 : 0);
            return 0;
        }
        case kSetVideoMode: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.videoMode = reinterpret_cast<intptr_t>(p1);
            return 0;
        }
        case kGetVideoMode: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int64_t>(p2, lib.videoMode);
            return 0;
        }
        case kBatteryStatus: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            const auto index = reinterpret_cast<intptr_t>(p1);
            if (index < 0 || static_cast<size_t>(index) >= lib.fixture.batteries.size()) {
                return 1;
            }
            put<int32_t>(p2, lib.fixture.batteries[static_cast<size_t>(index)]);
            return 0;
        }
        case kBatteryNumber: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            put<int32_t>(p2, static_cast<int32_t>(lib.fixture.batteries.size()));
            return 0;
        }
        case kClearResults: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            lib.results.reset();
            lib.retired.clear();
            return 0;
        }
        case kSingleShot: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            return lib.fixture.snapshotResult;
        }
        case kPortraitAnalyze: {
            std::string described;
            copyInputs(static_cast<const TResultContainerList*>(p1), described);
            if (p1 != nullptr) {
                extra = described;
            }
            std::lock_guard<std::mutex> lock(lib.mutex);
            return lib.fixture.portraitAnalyzeResult;
        }
        case kReadingComplete: {
            bool present = false;
            {
                std::lock_guard<std::mutex> lock(lib.mutex);
                present = lib.documentPresent;
                lib.documentPresent = false;
            }
            if (present) {
                lib.worker.post([] { notify(kNoticeDocumentReady, 0); });
            }
            return 0;
        }
        case kSetProcessParameters: {
            const char* text = static_cast<const char*>(p1);
            if (text == nullptr) {
                return 1;
            }
            extra = text;
            rapidjson::Document doc;
            doc.Parse(text);
            return doc.HasParseError() ? 1 : 0;
        }
        case kGetLed: {
            // Device LED state: off.
            if (p2 != nullptr) {
                std::memset(p2, 0, 4);
            }
            return 0;
        }
        case kDatabaseInfo: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            if (lib.databaseInfo != nullptr) {
                put<const char*>(p2, lib.databaseInfo);
            }
            return 0;
        }
        case kAddExternalContainers: {
            auto inputs = copyInputs(static_cast<const TResultContainerList*>(p1), extra);
            std::lock_guard<std::mutex> lock(lib.mutex);
            for (auto& input : inputs) {
                lib.external.push_back(std::move(input));
            }
            return 0;
        }
        case kGetImageResultsList: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            if (lib.results) {
                put<TResultContainerPointersList*>(p2, lib.results->imageList());
            }
            return 0;
        }
        case kGetResultsList: {
            std::lock_guard<std::mutex> lock(lib.mutex);
            if (lib.results) {
                put<TResultContainerPointersList*>(p2, lib.results->resultList());
            }
            return 0;
        }
        case kCustomProcess: {
            const char* text = static_cast<const char*>(p1);
            extra = text != nullptr ? text : "";
            std::lock_guard<std::mutex> lock(lib.mutex);
            if (lib.fixture.customProcessAnswer) {
                lib.customAnswer = *lib.fixture.customProcessAnswer;
                put<const char*>(p2, lib.customAnswer.c_str());
            }
            return lib.fixture.customProcessResult;
        }
        case kPlaySound:
        case kGraphicFormatSelect:
        case kSetAuthenticityMode:
        case kBuildExtLog:
        case kUseVideoDetection:
        case kProcessCancel:
        case kGlareCompensation:
        case kMultiPageMode:
        case kSmartUv:
        case kRotateResultImages:
        case kQuickMrz:
        case kQuickBoardingPass:
        case kDocumentLocationSettings:
            return 0;
        default:
            return 1;
    }
}

// How p1 and p2 of each command appear in the call log: values as numbers, addresses as "*".
bool p1IsAddress(int64_t command) {
    switch (command) {
        case kDeviceLed:
        case kProcessImages:
        case kLexicalAnalyze:
        case kPortraitAnalyze:
        case kSetProcessParameters:
        case kAddExternalContainers:
        case kCustomProcess:
            return true;
        default:
            return false;
    }
}

bool p2IsAddress(int64_t command) {
    switch (command) {
        case kDeviceCount:
        case kDeviceFeatures:
        case kDeviceRefreshList:
        case kGetLowLight:
        case kScanListCount:
        case kScanListItem:
        case kGraphicFormatCount:
        case kGraphicFormatName:
        case kCapabilities:
        case kIsCalibrated:
        case kGetVideoMode:
        case kBatteryStatus:
        case kAuthCapabilities:
        case kBatteryNumber:
        case kGetLed:
        case kDatabaseInfo:
        case kGetImageResultsList:
        case kGetResultsList:
        case kCustomProcess:
            return true;
        default:
            return false;
    }
}

}  // namespace

}  // namespace orlith_standin

using namespace orlith_standin;

ORLITH_EXPORT uint32_t _LibraryVersion() {
    writeLog("_LibraryVersion");
    const auto held = callerLock();
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // The version is asked for before the library is initialised.
    return readFixture(lib) ? lib.fixture.version : 0;
}

ORLITH_EXPORT void _SetCallbackFunc(ResultCallback result, NotifyCallback notification) {
    writeLog("_SetCallbackFunc");
    const auto held = callerLock();
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.resultCallback = result;
    lib.notifyCallback = notification;
}

ORLITH_EXPORT int64_t _Initialize(void* param, void* window) {
    writeLog("_Initialize " + number(param) + " " + number(window));
    auto& lib = library();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialized) {
            // Calls while initialised keep the device state and results.
            if (!readFixture(lib)) {
                return 1;
            }
            lib.initialized = true;
            if (lib.fixture.selfProcessingEveryMs > 0 && !lib.selfProcessing.joinable()) {
                lib.selfProcessingStopping = false;
                lib.selfProcessing = std::thread(
                    runSelfProcessing, std::chrono::milliseconds(lib.fixture.selfProcessingEveryMs));
            }
        }
    }
    lib.worker.start();
    return 0;
}

ORLITH_EXPORT int64_t _Free() {
    writeLog("_Free");
    auto& lib = library();
    stopSelfProcessing(lib);
    lib.worker.stop();
    int64_t delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.results.reset();
        lib.retired.clear();
        lib.external.clear();
        lib.resultCallback = nullptr;
        lib.notifyCallback = nullptr;
        lib.initialized = false;
        lib.fixtureRead = false;  // the next start reads the fixture again
        delayMs = lib.fixture.freeDelayMs;
    }
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    return 0;
}

ORLITH_EXPORT int64_t _ExecuteCommand(int64_t command, void* p1, void* p2) {
    auto& lib = library();
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        ready = lib.initialized;
    }
    std::string extra;
    // A processing command waits for its callbacks, which take the library's lock on its own thread.
    std::unique_lock<std::recursive_mutex> held;
    if (command != kProcess && command != kProcessImages) {
        held = callerLock();
    }
    const int64_t result = ready ? execute(command, p1, p2, extra) : 1;
    std::string line = "_ExecuteCommand " + std::to_string(command) + " " +
                       (p1IsAddress(command) ? address(p1) : number(p1)) + " " +
                       (p2IsAddress(command) ? address(p2) : number(p2)) + " -> " + std::to_string(result);
    if (!extra.empty()) {
        line += " " + extra;
    }
    writeLog(line);
    return result;
}

ORLITH_EXPORT intptr_t _CheckResult(int64_t type, int64_t index, int64_t form, void* /*param*/) {
    writeLog("_CheckResult " + std::to_string(type) + " " + std::to_string(index) + " " +
             std::to_string(form));
    const auto held = callerLock();
    auto& lib = library();
    intptr_t answer = 0;
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        TResultContainer* found = lib.results ? lib.results->find(type, index, form) : nullptr;
        answer = found != nullptr ? reinterpret_cast<intptr_t>(found)
                                  : static_cast<intptr_t>(lib.fixture.missingStatus);
        delayMs = std::exchange(lib.nextCheckResultDelayMs, 0);
    }
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    return answer;
}

#ifndef ORLITH_STANDIN_WITHOUT_LIST_LOOKUP
ORLITH_EXPORT int64_t _CheckResultFromList(TResultContainer* container, int64_t form, TResultContainer* out) {
    const auto held = callerLock();
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    const bool known = lib.results && lib.results->owns(container);
    writeLog("_CheckResultFromList " + std::string(known ? std::to_string(container->list_idx) : "?") + " " +
             std::to_string(form));
    if (!known) {
        return -1;
    }
    return lib.results->field(container, form, out);
}
#endif

ORLITH_EXPORT uint32_t _ResultTypeAvailable(int64_t type) {
    writeLog("_ResultTypeAvailable " + std::to_string(type));
    const auto held = callerLock();
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.results ? lib.results->count(type) : 0;
}

// Test hook: the library starts a processing on its own, as a scan would run; returns once its results
// are announced, with what starting it gave (0 when it ran).
ORLITH_EXPORT int64_t standin_process_on_own() {
    return processOnOwn();
}

// Test hook: how many result sets the library keeps readable, the current one included.
ORLITH_EXPORT int64_t standin_result_sets_kept() {
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return static_cast<int64_t>(lib.retired.size()) + (lib.results ? 1 : 0);
}

// Test hook: the next _CheckResult takes `ms` milliseconds to answer after its lookup, as a slow
// library would.
ORLITH_EXPORT void standin_delay_next_check_result(int ms) {
    auto& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    lib.nextCheckResultDelayMs = ms;
}

// The library carries its own copy of the project's image codecs, whose TIFF codec installs
// libtiff's process-wide message handlers as the library is loaded. Once the service has unloaded
// it (as it does on disconnecting), those would point into unmapped code, and the service's next
// TIFF message would jump there: the library leaves libtiff with none, which prints nothing too.
__attribute__((destructor)) static void releaseTiffHandlers() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
}
