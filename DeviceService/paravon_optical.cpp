// The optical adapter's core: loading and binding the recognition library, the library's callbacks,
// disconnecting, and the guarded command entry every other operation goes through. Device settings
// and connecting live in their own files; the adapter keeps no settings, only the dispatcher does.
#include "DeviceService/paravon_optical.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_notifications.h"
#include "common/container/json/images/face_service_json.h"
#include "common/container/rcl_holder.h"

std::atomic<ParavonOptical*> ParavonOptical::optical_reader_{nullptr};

namespace {

constexpr int64_t kDeviceDisconnect = 6;
constexpr int64_t kLexicalAnalyze = 44;
constexpr int64_t kClearResults = 71;

// Guards callbacksUnderWay and the moment optical_reader_ changes, so that an adapter going away
// knows when no callback holds it any more; `callbacksEnded` wakes it. A leaf.
std::mutex callbacksMutex;
std::condition_variable callbacksEnded;
int callbacksUnderWay = 0;

}  // namespace

// The adapter one callback serves, held for the whole callback; the thread counts as the library's
// callback thread meanwhile, whose library calls never wait, and as the library's thread in the
// notifications' order, which may wait for room there.
class ParavonOptical::CallbackTarget {
public:
    CallbackTarget() {
        {
            std::lock_guard<std::mutex> lock(callbacksMutex);
            adapter_ = optical_reader_.load();
            if (adapter_ != nullptr) {
                ++callbacksUnderWay;
            }
        }
        if (adapter_ != nullptr) {
            libraryThread_.emplace(&adapter_->libraryUse_);
        }
    }
    ~CallbackTarget() {
        if (adapter_ == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> lock(callbacksMutex);
        if (--callbacksUnderWay == 0) {
            callbacksEnded.notify_all();
        }
    }
    CallbackTarget(const CallbackTarget&) = delete;
    CallbackTarget& operator=(const CallbackTarget&) = delete;

    ParavonOptical* adapter() const { return adapter_; }

private:
    const paravon::LibraryUse::Callback onLibraryThread_;
    ParavonOptical* adapter_ = nullptr;
    std::optional<paravon::EventQueue::LibraryThread> libraryThread_;
};

ParavonOptical::ParavonOptical(Paravon* reader) : reader_(reader) {
    resolver_.addSymbol(_LibraryVersion, "_LibraryVersion")
        .addSymbol(_SetCallbackFunc, "_SetCallbackFunc")
        .addSymbol(_Initialize, "_Initialize")
        .addSymbol(_Free, "_Free")
        .addSymbol(_ExecuteCommand, "_ExecuteCommand")
        .addSymbol(_CheckResult, "_CheckResult")
        .addSymbol(_CheckResultFromList, "_CheckResultFromList")
        .addSymbol(_ResultTypeAvailable, "_ResultTypeAvailable");
    resolver_.onResolved.addListener(
        [](const std::string& name) { LOG(DEBUG) << "<Orlith40> Resolved symbol: '" << name << "'"; }, 0,
        false);
    resolver_.onFailed.addListener(
        [](const std::string& name) {
            LOG(ERROR) << "<Orlith40> Failed to resolve symbol: '" << name << "'";
        },
        0, false);
    library_.onLoadFailed.addListener(
        [](const std::string& error) { LOG(ERROR) << "<Orlith40> Failed to load library: " << error; }, 0,
        false);
    // Nothing is loaded yet, so there is nothing to disconnect; the dispatcher building this adapter
    // has no property tables yet either.
}

ParavonOptical::~ParavonOptical() {
    StopCallbacks();
    // Nothing is left to analyse once the library is freed; the thread goes before the library.
    {
        std::lock_guard<std::mutex> lock(analysisMutex_);
        analysisWorker_.request_stop();
        analysesStopped_ = true;
    }
    analysisRoom_.notify_all();
    if (analysisWorker_.joinable()) {
        analysisWorker_.join();
    }
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    resolver_.unresolveAll();
    library_.unload();
}

void ParavonOptical::StopCallbacks() {
    // Frees the library when it runs, connected or not: no callback comes after.
    Disconnect();
    // A callback that reads the pointer from now on finds no adapter; one that already holds this one
    // ends first.
    std::unique_lock<std::mutex> lock(callbacksMutex);
    ParavonOptical* self = this;
    optical_reader_.compare_exchange_strong(self, nullptr);
    callbacksEnded.wait(lock, [] { return callbacksUnderWay == 0; });
}

bool ParavonOptical::Initialize() {
    // The face-service blob key: the configuration key "salt", else the built-in default.
    std::string salt;
    if (ParavonConfig::get().GetString("salt", salt) && !common::container::setSalt(salt)) {
        LOG(WARNING) << "Configuration key \"salt\" must be 8 characters; the default key stays";
    }
    if (!ParavonConfig::get().GetString("LibOrlith40", libraryPath_)) {
        LOG(ERROR) << "[CRITICAL] Optical SDK path is not set";
        return false;
    }
    if (!InitializeSDK()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(callbacksMutex);
    optical_reader_ = this;
    return true;
}

bool ParavonOptical::InitializeSDK() {
    LOG(INFO) << "Initializing SDK library";
    {
        const LibraryCall sole(*this, paravon::LibraryUse::Sole);
        // Setting the path closes a library left open by an earlier attempt: its entry points go
        // first, so none is left pointing into it when the new one cannot be loaded.
        resolver_.unresolveAll();
        libraryStarted_ = false;
        library_.setLibraryPath(libraryPath_);
        library_.setLoadHints(dll_helper::DynamicLibrary::ResolveAllSymbolsHint);
        if (!library_.load()) {
            return false;
        }
        if (!resolver_.resolveAll(library_, true)) {
            LOG(ERROR) << "Can't resolve one of library symbols!";
            return false;
        }
    }
    const uint32_t version = LibraryVersion();
    LOG(INFO) << "Library version: " << (version >> 16) << "." << (version & 0xFFFFu);
    return true;
}

void ParavonOptical::UninitializeSDK() {
    LOG(INFO) << "Uninitializing SDK library";
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    resolver_.unresolveAll();
    library_.unload();
    libraryStarted_ = false;
}

long ParavonOptical::Disconnect() {
    if (!connected()) {
        // A failed Connect has freed what it started; listing the devices may have started the
        // library since, with nothing connected.
        FreeLibrary(false);
        return 0;
    }
    Execute(kDeviceDisconnect, int64_t{0}, int64_t{0});
    // Sole use from here: readers on other threads are done, and the library's callbacks find the
    // library going away rather than wait, so freeing, which waits for them, may happen under it.
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    reader_->StoreValue<bool>("Connected", false);
    const int64_t result = FreeLibrary(true);
    operationMode_ = 0;
    UninitializeSDK();
    return static_cast<long>(result);
}

int64_t ParavonOptical::FreeLibrary(bool always) {
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    // Freeing drops the results: from here on no thread reads them.
    ForgetResults(Drop::Disconnect);
    if (!libraryStarted_.exchange(false) && !always) {
        return 0;
    }
    // No callback may arrive once the library is freed, or its code unmapped.
    SetCallbacks(false);
    int64_t result = 0;
    if (sole && _Free != nullptr) {
        result = _Free();
    }
    return result;
}

bool ParavonOptical::connected() const {
    return reader_->GetStoredValue<bool>("Connected");
}

int64_t ParavonOptical::Execute(int64_t command, void* p1, void* p2, int64_t unbound) {
    const LibraryCall call(*this);
    if (!call || _ExecuteCommand == nullptr) {
        return unbound;
    }
    return _ExecuteCommand(command, p1, p2);
}

int64_t ParavonOptical::Execute(int64_t command, int64_t p1, void* p2, int64_t unbound) {
    return Execute(command, reinterpret_cast<void*>(static_cast<intptr_t>(p1)), p2, unbound);
}

int64_t ParavonOptical::Execute(int64_t command, int64_t p1, int64_t p2, int64_t unbound) {
    return Execute(command, reinterpret_cast<void*>(static_cast<intptr_t>(p1)),
                   reinterpret_cast<void*>(static_cast<intptr_t>(p2)), unbound);
}

void* ParavonOptical::CheckResult(int64_t type, int64_t index, int64_t output, void* param) {
    if (!libraryUse_.HeldHere() || _CheckResult == nullptr) {
        return nullptr;
    }
    return _CheckResult(type, index, output, param);
}

int64_t ParavonOptical::CheckResultFromList(TResultContainer* container, int64_t output, void* out) {
    if (!libraryUse_.HeldHere() || _CheckResultFromList == nullptr) {
        return 0;
    }
    return _CheckResultFromList(container, output, out);
}

uint32_t ParavonOptical::ResultTypeAvailable(int64_t type) {
    const LibraryCall call(*this);
    if (!call || _ResultTypeAvailable == nullptr) {
        return 0;
    }
    return _ResultTypeAvailable(type);
}

uint32_t ParavonOptical::LibraryVersion() {
    const LibraryCall call(*this);
    if (!call || _LibraryVersion == nullptr) {
        return 0;
    }
    return _LibraryVersion();
}

void ParavonOptical::SetCallbacks(bool on) {
    const LibraryCall call(*this);
    if (!call || _SetCallbackFunc == nullptr) {
        return;
    }
    if (on) {
        _SetCallbackFunc(&ParavonOptical::ResultReceivingCallback, &ParavonOptical::NotifyCallback);
    } else {
        _SetCallbackFunc(nullptr, nullptr);
    }
}

bool ParavonOptical::InitializeLibrary() {
    const LibraryCall call(*this);
    if (!call || _Initialize == nullptr) {
        return false;
    }
    libraryStarted_ = true;
    _Initialize(nullptr, nullptr);
    return true;
}

void ParavonOptical::SetSleeper(Sleeper sleeper) {
    sleeper_ = std::move(sleeper);
}

void ParavonOptical::Pause(std::chrono::milliseconds time) {
    if (sleeper_) {
        sleeper_(time);
    } else {
        // sleep_for resumes after a signal for the time that remains.
        std::this_thread::sleep_for(time);
    }
}

bool ParavonOptical::HasDocument() const {
    return hasDocument_;
}

void ParavonOptical::ResultReceivingCallback(TResultContainer* container, uint32_t*, uint32_t*) {
    const CallbackTarget target;
    LOG(INFO) << "ResultCB: " << (container != nullptr ? static_cast<uint32_t>(container->result_type) : 0u);
    ParavonOptical* adapter = target.adapter();
    if (container == nullptr || adapter == nullptr || adapter->reader_ == nullptr) {
        LOG(WARNING) << "<ParavonOptical> Bad results in CB";
        return;
    }
    for (const auto& text : paravon::ResultContainerTexts(*container)) {
        adapter->reader_->DeviceCb(text);
    }
}

void ParavonOptical::NotifyCallback(intptr_t code, intptr_t value) {
    const CallbackTarget target;
    LOG(INFO) << "NotificationCB: " << code << ":" << value;
    const auto text = paravon::OpticalNotificationText(code, value);
    if (!text) {
        return;
    }
    // Checked before anything is sent: a notification may come before an adapter serves them.
    ParavonOptical* adapter = target.adapter();
    if (adapter == nullptr || adapter->reader_ == nullptr) {
        return;
    }
    Paravon* reader = adapter->reader_;
    if (code == 16 && value == 0) {
        // A processing the library started, also on its own (a document found by video detection):
        // no record of the previous document may be handed back to it from now on. Only the leaf:
        // a request thread inside the library may hold the adapter's use meanwhile.
        adapter->ForgetResults(Drop::NewProcessing);
    }
    reader->DeviceCb(*text);
    if (code == 16) {
        reader->NotifyProcessingStateChanged(Paravon::DEVICE_OPTICAL,
                                             value != 0 ? Paravon::STATE_FINISHED : Paravon::STATE_STARTED);
    } else if (code == 2) {
        adapter->hasDocument_ = value != 0;
        reader->StoreValue<bool>("IsDocumentReady", value != 0);
    }
}

void ParavonOptical::OCRAnalize(void* chipText, std::optional<uint64_t> generation) {
    if (libraryUse_.MayWaitForSole()) {
        RunLexicalAnalysis(chipText, generation);
        return;
    }
    // On a library's own thread, which the library may hold locks of its own on, or inside the
    // command that started a processing: neither may wait for the threads reading the results. The
    // analysis goes to a thread of the adapter's with a copy of the chip's texts, for these results
    // only.
    PendingAnalysis pending{generation.value_or(ResultsGeneration()),
                            std::make_shared<common::container::RclHolder>()};
    if (chipText != nullptr) {
        TResultContainer texts{};
        texts.result_type = RFID_ResultType_RFID_TextData;
        texts.buffer = chipText;
        try {
            pending.chip->addCopy(texts);
        } catch (const std::exception& e) {
            LOG(WARNING) << "The chip's texts could not be copied for the analysis: " << e.what();
        }
    }
    // A thread that holds a use of the library would only wait out the time: the analysis under way
    // waits for that use to end.
    const bool mayWait = !libraryUse_.HeldHere();
    std::unique_lock<std::mutex> lock(analysisMutex_);
    // Analyses of results dropped since do nothing in their turn: the newest results' let the others
    // go, and so does a wait for room, after which newer ones may have come.
    const auto newer = [&] {
        if (pending.generation < newestAnalysis_) {
            return true;
        }
        newestAnalysis_ = pending.generation;
        if (std::erase_if(analyses_, [&](const PendingAnalysis& queued) {
                return queued.generation < pending.generation;
            }) != 0) {
            analysisRoom_.notify_all();
        }
        return false;
    };
    if (newer()) {
        return;
    }
    if (analyses_.size() >= kMaxPendingAnalyses && !analysesStopped_) {
        const bool room = mayWait && analysisRoom_.wait_for(lock, analysisRoomWait_, [&] {
            return analyses_.size() < kMaxPendingAnalyses || analysesStopped_;
        });
        if (newer()) {
            return;
        }
        if (!room) {
            LOG(WARNING) << "The lexical analyses waiting for the analysis thread are " << analyses_.size()
                         << (mayWait ? " and none was taken for " +
                                           std::to_string(analysisRoomWait_.count()) + " ms"
                                     : " and this thread holds the library's use the analysis waits for")
                         << ": one is queued past the bound";
        }
    }
    analyses_.push_back(std::move(pending));
    if (!analysisWorker_.joinable()) {
        analysisWorker_ = common::async::jthread([this](std::stop_token stop) { AnalysisLoop(stop); });
    }
    analysisQueued_.notify_one();
}

void ParavonOptical::RunLexicalAnalysis(void* chipText, std::optional<uint64_t> generation) {
    // Sole: the analysis rewrites the results list in place while other threads may read it.
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    if (!sole || !connected() || (generation && *generation != ResultsGeneration())) {
        return;
    }
    Execute(kLexicalAnalyze, chipText, reinterpret_cast<void*>(intptr_t{1}));
}

void ParavonOptical::AnalysisLoop(std::stop_token stop) {
    while (true) {
        PendingAnalysis pending;
        {
            std::unique_lock<std::mutex> lock(analysisMutex_);
            if (!analysisQueued_.wait(lock, stop, [this] { return !analyses_.empty(); })) {
                return;
            }
            pending = std::move(analyses_.front());
            analyses_.pop_front();
        }
        analysisRoom_.notify_all();
        const TResultContainerList& chip = *pending.chip;
        RunLexicalAnalysis(chip.Count != 0 ? chip.List[0].buffer : nullptr, pending.generation);
    }
}

void ParavonOptical::ClearResults() {
    // Sole: another thread may be reading the results being dropped.
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    if (!sole || !connected()) {
        return;
    }
    Execute(kClearResults, int64_t{0}, int64_t{0});
    ForgetResults(Drop::ClearResults);
    LED(0, 0, 0, 1);
}

void ParavonOptical::ForgetResults(Drop drop) {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    ++resultsGeneration_;
    lastDrop_ = drop;
    imageResults_ = nullptr;
    results_ = nullptr;
    handedOut_.clear();
}

uint64_t ParavonOptical::ResultsGeneration() const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return resultsGeneration_;
}

const char* ParavonOptical::ResultsDroppedSince(uint64_t generation) const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    if (resultsGeneration_ == generation) {
        return nullptr;
    }
    switch (lastDrop_) {
        case Drop::NewProcessing:
            return "a newer processing";
        case Drop::ClearResults:
            return "\"ClearResults\"";
        case Drop::Disconnect:
            break;
    }
    return "\"Disconnect\"";
}

TResultContainerPointersList* ParavonOptical::ResultsList() const {
    if (!libraryUse_.HeldHere()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return results_;
}

void ParavonOptical::KeepList(uint64_t generation, TResultContainerPointersList* ParavonOptical::*kept,
                              TResultContainerPointersList* list) {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    if (resultsGeneration_ == generation) {
        this->*kept = list;
    }
}

void ParavonOptical::KeepHandedOut(uint64_t generation, uint64_t record) {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    if (resultsGeneration_ == generation) {
        handedOut_.insert(record);
    }
}

bool ParavonOptical::IsHandedOut(uint64_t record) const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return handedOut_.count(record) != 0;
}

void ParavonOptical::ClearScanResults() {
    ClearResults();
    reader_->StoreValue<int>("PagesCount", 0);
}
