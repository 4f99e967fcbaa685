// The RFID adapter's life: building it, loading and binding the chip-reading library, and the
// library's notifications with the fields they leave behind. Connecting and the lost reader are in
// paravon_rfid_device.cpp, the readings in paravon_rfid_readings.cpp, the results and chip-check
// statuses in paravon_rfid_results.cpp, the certificate stores in paravon_rfid_stores.cpp.
#include "DeviceService/paravon_rfid.h"

#include <easylogging++.h>

#include <chrono>
#include <utility>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_notifications.h"
#include "DeviceService/paravon_rfid_commands.h"

using namespace paravon_rfid;

namespace {

constexpr const char* kDefaultScenarioPassword = "408917";

// How long a cancelled reading may stay in the library before the cancel is sent again. Long enough
// that a library which ended the reading at the first cancel has returned by then.
constexpr std::chrono::seconds kCancelRepeat{1};

}  // namespace

std::atomic<ParavonRFID*> ParavonRFID::RFID_reader_{nullptr};

ParavonRFID::ParavonRFID(Paravon* reader) : scenarioPassword_(kDefaultScenarioPassword) {
    reader_ = reader;
    resolver_.addSymbol(_RFID_LibraryVersion, "_RFID_LibraryVersion")
        .addSymbol(_RFID_SetCallbackFunc, "_RFID_SetCallbackFunc")
        .addSymbol(_RFID_Initialize, "_RFID_Initialize")
        .addSymbol(_RFID_Free, "_RFID_Free")
        .addSymbol(_RFID_ExecuteCommand, "_RFID_ExecuteCommand")
        .addSymbol(_RFID_CheckResult, "_RFID_CheckResult")
        .addSymbol(_RFID_CheckResultFromList, "_RFID_CheckResultFromList");
    resolver_.onResolved.addListener(
        [](const std::string& name) { LOG(DEBUG) << "<RFID> Resolved symbol: '" << name << "'"; }, 1, false);
    resolver_.onFailed.addListener(
        [](const std::string& name) { LOG(ERROR) << "<RFID> Failed to resolve symbol: '" << name << "'"; }, 1,
        false);
    library_.onLoadFailed.addListener(
        [](const std::string& error) { LOG(ERROR) << "<RFID> Failed to load library: " << error; }, 1, false);
    Disconnect();
    worker_ = common::async::jthread([this](std::stop_token stop) { WorkLoop(stop); });
}

ParavonRFID::~ParavonRFID() {
    worker_.request_stop();
    if (worker_.joinable()) {
        worker_.join();
    }
    Disconnect();
    // A late notification must not reach an adapter that is gone.
    ParavonRFID* self = this;
    RFID_reader_.compare_exchange_strong(self, nullptr);
}

void ParavonRFID::WorkLoop(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(taskMutex_);
    while (!stop.stop_requested()) {
        if (lostConnection_) {
            const uint64_t connection = *std::exchange(lostConnection_, std::nullopt);
            lock.unlock();
            DisconnectLostReader(connection);
            lock.lock();
            continue;
        }
        if (!CancelToRepeat()) {
            workCondition_.wait(lock, stop,
                                [this] { return lostConnection_.has_value() || CancelToRepeat(); });
            continue;
        }
        // The request sent the cancel itself. A library that could not end the reading yet (it had
        // only just been handed it) is asked again after a while, until the reading returns.
        workCondition_.wait_for(lock, stop, kCancelRepeat,
                                [this] { return lostConnection_.has_value() || !CancelToRepeat(); });
        if (stop.stop_requested() || lostConnection_ || !CancelToRepeat()) {
            continue;
        }
        // Freeing the library ends the reading itself.
        if (initialized_) {
            ++cancelsInFlight_;
            lock.unlock();
            SendCancel();
            lock.lock();
        }
    }
}

bool ParavonRFID::Initialize() {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    auto& config = ParavonConfig::get();
    if (!config.GetString("LibRFID", libraryPath_)) {
        LOG(ERROR) << "[CRITICAL] RFID SDK path is not set";
        return false;
    }
    std::string password;
    if (config.GetString("scenarioPassword", password)) {
        scenarioPassword_ = password;
    }
    return InitializeSDK();
}

bool ParavonRFID::InitializeSDK() {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    // The library may call back from the moment its callback is registered, from any of its threads,
    // while start-up still runs (a "device lost" among the first notifications must reach us).
    RFID_reader_ = this;
    LOG(INFO) << "Initializing RFID SDK library";
    bool result = false;
    bool bound = false;
    {
        const LibraryCall sole(*this, LibraryCall::Sole);
        // Setting the path closes a library left open by an earlier attempt: its entry points go
        // first, so none is left pointing into it when the new one cannot be loaded.
        resolver_.unresolveAll();
        library_.setLibraryPath(libraryPath_);
        library_.setLoadHints(1);
        if (library_.load()) {
            bound = resolver_.resolveAll(library_, true);
            if (!bound) {
                LOG(ERROR) << "Can't resolve one of library symbols!";
            }
        }
    }
    if (bound) {
        const LibraryCall call(*this);
        const uint32_t version = _RFID_LibraryVersion();
        LOG(INFO) << "RFID library version: " << (version >> 16) << "." << (version & 0xFFFF);
        const uint32_t code = _RFID_Initialize(0);
        if (succeeded(code)) {
            _RFID_SetCallbackFunc(&ParavonRFID::NotifyCallback);
            result = true;
        } else {
            LOG(ERROR) << "RFID initialization failed with " << code;
        }
    }
    initialized_ = result;
    SetTrustPkd(reader_->GetProperty<bool>("RFIDTrustPKD"));
    return result;
}

void ParavonRFID::NotifyCallback(int code, void* value) {
    const auto v = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    LOG(INFO) << "<RFID> NotifyCb: code = 0x" << hexText(static_cast<uint32_t>(code)) << " value = " << value;
    ParavonRFID* adapter = RFID_reader_;
    if (adapter == nullptr) {
        return;
    }
    const paravon::EventQueue::LibraryThread onLibraryThread(&adapter->libraryMutex_);
    adapter->HandleNotification(code, v);
    LOG(INFO) << "Notification processing finished";
}

void ParavonRFID::HandleNotification(int code, int64_t v) {
    if (code == 0x10000 || code == 0x11000) {
        if (v == 0x80020006 || (v >= 0x86000100 && v <= 0x86000309)) {
            errorFlagA_ = true;
        }
        if (v == 0x8001000C) {
            errorFlagB_ = true;
        }
        // Kept for a look at what went wrong lately, not for the life of the service.
        std::lock_guard<std::mutex> lock(errorCodesMutex_);
        if (errorCodes_.size() == kErrorCodesKept) {
            errorCodes_.erase(errorCodes_.begin());
        }
        errorCodes_.push_back(v);
    } else if (code == 0x10001) {
        if (v != 0) {
            chipFlagA_ = false;
            chipFlagB_ = false;
        }
        chipDetected_ = true;
        chipDetectedValue_ = v != 0;
    } else if (const auto text = paravon::RfidNotificationText(code, v)) {
        reader_->DeviceCb(*text);
    } else if (code == 0x20000) {
        {
            // From now on a reading asked for is refused, not queued for a reader that is gone. The
            // library calls from its own thread, maybe the task thread inside the scenario command:
            // unloading here would pull the library from under its own call, so the worker
            // disconnects, and only the connection this notice was reported on.
            std::lock_guard<std::mutex> lock(taskMutex_);
            lostSinceConnect_ = true;
            RefuseReadings();
            lostConnection_ = connection_;
        }
        workCondition_.notify_all();
    } else if (code >= 0x20002 && code <= 0x20005) {
        deviceValues_[code - 0x20002] = v;
    } else if (code >= 0x30000 && code <= 0x3FFFF) {
        lastStep_ = code - 0x30000;
        lastZeroStep_ = v == 0 ? code - 0x30000 : 0;
    } else if (code >= 0x70000 && code <= 0x7FFFF) {
        lastValue7_ = static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF));
    } else if (code >= 0x80000 && code <= 0x8FFFF) {
        lastStep_ = code - 0x80000;
    } else if (code >= 0x90000 && code <= 0x9FFFF) {
        lastStep_ = code - 0x90000;
        const int32_t status = v == 1 ? 1 : 0;
        switch (code) {
            case 0x90001:
                statusBAC_ = status;
                break;
            case 0x90002:
                statusPACE_ = status;
                if (v == 0x86000000) {
                    reader_->StoreValue<std::string>("RFIDMRZ", "");
                    reader_->StoreValue<std::string>("RFIDPassword", "");
                }
                break;
            case 0x90003:
                statusCA_ = status;
                break;
            case 0x90004:
                statusTA_ = status;
                break;
            case 0x90005:
                statusAA_ = status;
                break;
            case 0x90006:
                statusZU_ = status;
                break;
            default:
                break;
        }
    }
}

long ParavonRFID::SetManualDetectionMode(bool on) {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    return _RFID_ExecuteCommand(kManualDetection, reinterpret_cast<void*>(static_cast<intptr_t>(on ? 1 : 0)),
                                nullptr);
}

bool ParavonRFID::IsChipDetected() {
    return chipDetected_;
}
