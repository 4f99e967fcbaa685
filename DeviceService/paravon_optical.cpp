// The optical adapter's core: loading and binding the recognition library, the library's callbacks,
// disconnecting, and the guarded command entry every other operation goes through. Device settings
// and connecting live in their own files; the adapter keeps no settings, only the dispatcher does.
#include "DeviceService/paravon_optical.h"

#include <string>
#include <thread>
#include <utility>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_notifications.h"
#include "common/container/json/images/face_service_json.h"

ParavonOptical* ParavonOptical::optical_reader_ = nullptr;

namespace {

constexpr int64_t kDeviceDisconnect = 6;
constexpr int64_t kLexicalAnalyze = 44;
constexpr int64_t kClearResults = 71;

}  // namespace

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
    Disconnect();
    // A callback that arrives after this point must not reach a destroyed adapter.
    if (optical_reader_ == this) {
        optical_reader_ = nullptr;
    }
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
    optical_reader_ = this;
    return true;
}

bool ParavonOptical::InitializeSDK() {
    LOG(INFO) << "Initializing SDK library";
    const ResultsLock lock(resultsMutex_);
    // Setting the path closes a library left open by an earlier attempt: its entry points go first,
    // so none is left pointing into it when the new one cannot be loaded.
    resolver_.unresolveAll();
    library_.setLibraryPath(libraryPath_);
    library_.setLoadHints(dll_helper::DynamicLibrary::ResolveAllSymbolsHint);
    if (!library_.load()) {
        return false;
    }
    if (!resolver_.resolveAll(library_, true)) {
        LOG(ERROR) << "Can't resolve one of library symbols!";
        return false;
    }
    const uint32_t version = _LibraryVersion();
    LOG(INFO) << "Library version: " << (version >> 16) << "." << (version & 0xFFFFu);
    return true;
}

void ParavonOptical::UninitializeSDK() {
    LOG(INFO) << "Uninitializing SDK library";
    const ResultsLock lock(resultsMutex_);
    resolver_.unresolveAll();
    library_.unload();
}

long ParavonOptical::Disconnect() {
    if (!connected()) {
        return 0;
    }
    Execute(kDeviceDisconnect, int64_t{0}, int64_t{0});
    // No callback may arrive once the library's code is about to be unmapped.
    if (_SetCallbackFunc != nullptr) {
        _SetCallbackFunc(nullptr, nullptr);
    }
    {
        // Freeing drops the results: from here on another thread finds none, and the adapter
        // disconnected, so it neither reads them nor asks the library for new ones.
        const ResultsLock lock(resultsMutex_);
        ForgetResults();
        reader_->StoreValue<bool>("Connected", false);
    }
    // Not under the results lock: freeing waits for the library's callbacks, which may take it.
    const int64_t result = _Free != nullptr ? _Free() : 0;
    operationMode_ = 0;
    {
        // A callback still running while the library was freed may have fetched the lists again.
        const ResultsLock lock(resultsMutex_);
        ForgetResults();
        UninitializeSDK();
    }
    return static_cast<long>(result);
}

bool ParavonOptical::connected() const {
    return reader_->GetStoredValue<bool>("Connected");
}

int64_t ParavonOptical::Execute(int64_t command, void* p1, void* p2, int64_t unbound) {
    if (_ExecuteCommand == nullptr) {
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
    LOG(INFO) << "ResultCB: " << (container != nullptr ? static_cast<uint32_t>(container->result_type) : 0u);
    ParavonOptical* adapter = optical_reader_;
    if (container == nullptr || adapter == nullptr || adapter->reader_ == nullptr) {
        LOG(WARNING) << "<ParavonOptical> Bad results in CB";
        return;
    }
    for (const auto& text : paravon::ResultContainerTexts(*container)) {
        adapter->reader_->DeviceCb(text);
    }
}

void ParavonOptical::NotifyCallback(intptr_t code, intptr_t value) {
    LOG(INFO) << "NotificationCB: " << code << ":" << value;
    const auto text = paravon::OpticalNotificationText(code, value);
    if (!text) {
        return;
    }
    // Checked before anything is sent: a notification may come before an adapter serves them.
    ParavonOptical* adapter = optical_reader_;
    if (adapter == nullptr || adapter->reader_ == nullptr) {
        return;
    }
    Paravon* reader = adapter->reader_;
    if (code == 16 && value == 0) {
        // A processing the library started, also on its own (a document seen by video detection):
        // no record of the previous document may be handed back to it from now on.
        const ResultsLock lock(adapter->resultsMutex_);
        adapter->ForgetResults();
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

void ParavonOptical::OCRAnalize(void* chipText) {
    // The analysis rewrites the results list in place.
    const ResultsLock lock(resultsMutex_);
    if (connected()) {
        Execute(kLexicalAnalyze, chipText, reinterpret_cast<void*>(intptr_t{1}));
    }
}

void ParavonOptical::ClearResults() {
    const ResultsLock lock(resultsMutex_);
    if (!connected()) {
        return;
    }
    Execute(kClearResults, int64_t{0}, int64_t{0});
    ForgetResults();
    LED(0, 0, 0, 1);
}

void ParavonOptical::ForgetResults() {
    const ResultsLock lock(resultsMutex_);
    imageResults_ = nullptr;
    results_ = nullptr;
    handedOut_.clear();
}

void ParavonOptical::ClearScanResults() {
    ClearResults();
    reader_->StoreValue<int>("PagesCount", 0);
}
