// The RFID adapter's reader: connecting it (choosing and selecting the device, starting the task
// thread), disconnecting it, and the deferred disconnection that a lost reader asks for.
#include <easylogging++.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_rfid.h"
#include "DeviceService/paravon_rfid_commands.h"

using namespace paravon_rfid;

long ParavonRFID::Connect(std::string deviceName) {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    {
        // A reader lost before this connection is not this connection's to end.
        std::lock_guard<std::mutex> lock(taskMutex_);
        ++connection_;
        lostSinceConnect_ = false;
    }
    const long code = ConnectReader(std::move(deviceName));
    std::lock_guard<std::mutex> lock(taskMutex_);
    if (succeeded(static_cast<uint32_t>(code)) && !lostSinceConnect_) {
        connected_ = true;
    } else {
        // A reader that is not there, or was lost while connecting, reads nothing: a reading asked
        // for now is refused rather than answered with a success that never comes.
        RefuseReadings();
    }
    return code;
}

long ParavonRFID::ConnectReader(std::string /*deviceName*/) {
    if (!initialized_) {
        Initialize();
    }
    std::optional<LibraryCall> call(std::in_place, *this);
    // Without a bound library there is nothing to ask; the adapter answers as not initialised.
    if (!resolver_.isAllResolved() || _RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    uint64_t count = 0;
    _RFID_ExecuteCommand(kGetDeviceCount, nullptr, &count);
    LOG(INFO) << "[RFID_Command_Get_DeviceCount] = " << static_cast<uint32_t>(count);
    if (static_cast<uint32_t>(count) == 0) {
        return kNoDevice;
    }
    const uint32_t code = _RFID_Initialize(0);
    if (!succeeded(code)) {
        LOG(ERROR) << "RFID initialization failed with " << code;
        return code;
    }
    _RFID_SetCallbackFunc(&ParavonRFID::NotifyCallback);

    int index = reader_->GetStoredValue<int>("ActiveRfidDeviceIdx");
    if (index == -1) {
        uint64_t devices = 0;
        _RFID_ExecuteCommand(kGetDeviceCount, nullptr, &devices);
        for (uint32_t i = 0; i < static_cast<uint32_t>(devices); ++i) {
            const char* name = nullptr;
            if (_RFID_ExecuteCommand(kGetDeviceName, reinterpret_cast<void*>(static_cast<intptr_t>(i)),
                                     &name) == 1 &&
                name != nullptr) {
                const std::string text(name);
                if (text.find("Quorvex") != std::string::npos && text.find("RFID") != std::string::npos) {
                    LOG(INFO) << "Set RFID device index to " << i;
                    index = static_cast<int>(i);
                    break;
                }
            }
        }
    }
    reader_->StoreValue<int>("ActiveRfidDeviceIdx", index);
    LOG(INFO) << "RFID device index: " << index;

    const uint32_t selected = _RFID_ExecuteCommand(
        kSetCurrentDevice, reinterpret_cast<void*>(static_cast<intptr_t>(index)), nullptr);
    LOG(INFO) << "RFID_Command_Set_CurrentDevice result is " << selected;
    if (!succeeded(selected)) {
        LOG(ERROR) << "[RFID_Command_Set_CurrentDevice] failed with " << selected;
        return selected;
    }
    // The task thread takes its own turns at the library. One started by an earlier connection
    // goes on as it is: a reading under way is not waited for.
    call.reset();
    if (!taskThread_) {
        LOG(INFO) << "Starting RFID thread";
        taskThread_ = std::make_unique<common::async::jthread>([this] { TaskExecutionFunc(); });
    }
    return selected;
}

void ParavonRFID::StopTaskThread() {
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        stopTask_ = true;
        taskCondition_.notify_one();
    }
    std::unique_ptr<common::async::jthread> thread = std::move(taskThread_);
    if (thread && thread->joinable()) {
        thread->join();
    }
    std::lock_guard<std::mutex> lock(taskMutex_);
    stopTask_ = false;
    readings_.clear();
    dropped_ = false;
}

uint32_t ParavonRFID::Disconnect() {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    {
        // A reading taken but not yet in the library does not start any more.
        std::lock_guard<std::mutex> lock(taskMutex_);
        ++connection_;
        RefuseReadings();
        stopTask_ = true;
        taskCondition_.notify_one();
    }
    uint32_t result = 0;
    if (initialized_) {
        // Ends a reading under way on the task thread, which holds no use of the library while the
        // reading runs; waits for the other calls and for readers of the chip's results.
        const LibraryCall sole(*this, LibraryCall::Sole);
        result = _RFID_Free();
        initialized_ = false;
    }
    StopTaskThread();
    const LibraryCall sole(*this, LibraryCall::Sole);
    resolver_.unresolveAll();
    library_.unload();
    initialized_ = false;
    return result;
}

void ParavonRFID::DisconnectLostReader(uint64_t connection) {
    // Under the lifecycle lock, so that no connection begins between the check and the end.
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        ended = connection != connection_;
    }
    if (ended) {
        LOG(INFO) << "RFID device lost on a connection that has ended: nothing to disconnect";
        return;
    }
    LOG(INFO) << "RFID device lost: disconnecting";
    Disconnect();
    LOG(INFO) << "RFID device lost: disconnected";
}
