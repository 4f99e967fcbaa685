// The RFID adapter's life: loading and binding the chip-reading library, connecting the reader,
// the task thread that runs the queued chip readings one at a time, disconnecting, and the library's
// notifications with the chip-check statuses they leave behind.
#include "DeviceService/paravon_rfid.h"

#include <easylogging++.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_notifications.h"
#include "DeviceService/paravon_results_folder.h"
#include "common/container/fields/field_types.h"
#include "common/container/records_graphics.h"
#include "common/container/records_device.h"
#include "common/fs/listing.h"
#include "common/strings/base64.h"
#include "imaging/image_helper.h"

namespace {

constexpr uint32_t kNoDevice = 0x80010001;
constexpr uint32_t kNotInitialized = 0x80010002;

// Commands of the library.
constexpr int32_t kGetDeviceCount = 1;
constexpr int32_t kSetCurrentDevice = 3;
constexpr int32_t kGetDeviceName = 22;
constexpr int32_t kLoadPaCertificates = 50;
constexpr int32_t kLoadTaCertificates = 52;
constexpr int32_t kTrustPkd = 107;
constexpr int32_t kManualDetection = 0x81;
constexpr int32_t kClearResults = 0x1006;
constexpr int32_t kClearSession = 27;
constexpr int32_t kProcessScenario = 0x3000;
constexpr int32_t kCancelReading = 26;
constexpr int32_t kAddPkdResource = 0x2001;
constexpr int32_t kRefreshPkdStore = 0x2002;
constexpr int32_t kClearPkdStore = 0x2003;
constexpr int32_t kTccParams = 0x5000;
constexpr int32_t kExportSession = 0x1031;

constexpr uint32_t kBadParameter = 0x80010004;
// The data file of the binary-data result that holds the reading session.
constexpr uint32_t kSessionFile = 701;

// The store a certificate command works on: passive or terminal authentication.
void* storeArgument(int store) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(store));
}

// A certificate resource handed to the library, packed to 4 bytes: 32 bytes.
#pragma pack(push, 4)
struct PkdResource {
    uint32_t kind;
    const char* name;
    uint32_t type;
    uint32_t reserved;
    uint32_t length;
    const unsigned char* data;
};
// The buffer the session export fills: first asked with no data for the length, then filled.
struct SessionExport {
    unsigned char* data;
    uint32_t length;
};
#pragma pack(pop)
static_assert(sizeof(PkdResource) == 32 && offsetof(PkdResource, type) == 12 &&
              offsetof(PkdResource, data) == 24);
static_assert(sizeof(TBinaryData) == 272 && offsetof(TBinaryData, Buf_Length) == 260 &&
              offsetof(TBinaryData, Buffer) == 264);

constexpr const char* kDefaultScenarioPassword = "408917";

bool succeeded(uint32_t result) {
    return result == 1 || result == 2;
}

bool folderHasEntries(const std::string& folder) {
    return !folder.empty() && !common::fs::getFileList(common::fs::Path(folder)).empty();
}

TriBool toTriBool(int status) {
    switch (status) {
        case 0:
            return TriBool_False;
        case 1:
            return TriBool_True;
        default:
            return TriBool_Unknown;
    }
}

// Shown in the log in place of a secret of the reading scenario.
constexpr const char* kMasked = "***";

std::string hexText(uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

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
    disconnectWorker_ = common::async::jthread([this](std::stop_token stop) { DisconnectRequestLoop(stop); });
}

ParavonRFID::~ParavonRFID() {
    disconnectWorker_.request_stop();
    if (disconnectWorker_.joinable()) {
        disconnectWorker_.join();
    }
    Disconnect();
    // A late notification must not reach an adapter that is gone.
    ParavonRFID* self = this;
    RFID_reader_.compare_exchange_strong(self, nullptr);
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

void ParavonRFID::SetTrustPkd(bool trust) {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return;
    }
    const std::string pa = reader_->GetStoredValue<std::string>("RFIDPKDFolder");
    const std::string ta = reader_->GetStoredValue<std::string>("RFIDEACPKDFolder");
    _RFID_ExecuteCommand(kTrustPkd, reinterpret_cast<void*>(static_cast<intptr_t>(trust ? 1 : 0)), nullptr);
    if (folderHasEntries(pa)) {
        _RFID_ExecuteCommand(kLoadPaCertificates, const_cast<char*>(pa.c_str()), nullptr);
    }
    if (folderHasEntries(ta)) {
        _RFID_ExecuteCommand(kLoadTaCertificates, const_cast<char*>(ta.c_str()), nullptr);
    }
}

long ParavonRFID::Connect(std::string deviceName) {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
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

void ParavonRFID::RefuseReadings() {
    connected_ = false;
    if (!readings_.empty()) {
        readings_.clear();
        dropped_ = true;
        taskCondition_.notify_one();
    }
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

void ParavonRFID::DisconnectRequestLoop(std::stop_token stop) {
    while (true) {
        {
            std::unique_lock<std::mutex> lock(disconnectRequestMutex_);
            if (!disconnectRequestCondition_.wait(lock, stop, [this] { return disconnectRequested_; })) {
                return;
            }
            disconnectRequested_ = false;
        }
        LOG(INFO) << "RFID device lost: disconnecting";
        Disconnect();
        LOG(INFO) << "RFID device lost: disconnected";
    }
}

void ParavonRFID::TaskExecutionFunc() {
    std::unique_lock<std::mutex> lock(taskMutex_);
    while (true) {
        taskCondition_.wait(lock, [this] { return stopTask_ || dropped_ || !readings_.empty(); });
        if (stopTask_ || readings_.empty()) {
            if (!readings_.empty()) {
                readings_.clear();
                dropped_ = true;
            }
            // Readings that will never run were reported started: the chip side is idle again, so
            // that a document waiting for it still ends.
            const bool dropped = std::exchange(dropped_, false);
            const bool stop = stopTask_;
            lock.unlock();
            if (dropped) {
                reader_->NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_IDLE);
            }
            if (stop) {
                return;
            }
            lock.lock();
            continue;
        }
        const std::string scenario = std::move(readings_.front());
        readings_.pop_front();
        readingUnderWay_ = true;
        cancelRequested_ = false;
        lock.unlock();
        RunReading(scenario);
        lock.lock();
        readingUnderWay_ = false;
    }
}

void ParavonRFID::RunReading(const std::string& scenario) {
    // The previous reading's results stay until this one starts: its end-of-document work reads them.
    ResetStatuses();
    DropChipResults();
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        cancelled = cancelRequested_ || stopTask_;
    }
    bool failed = false;
    if (cancelled) {
        LOG(INFO) << "RFID reading cancelled before it started";
    } else {
        uint64_t out = 0;
        // Taken without a use of the library, so that freeing it can end the reading: this thread
        // runs only between binding and unbinding (Connect starts it after binding, Disconnect ends
        // it before unbinding).
        const uint32_t result =
            _RFID_ExecuteCommand(kProcessScenario, const_cast<char*>(scenario.c_str()), &out);
        if (result == 1) {
            const std::string xml = CheckRFIDResultInternal(104, static_cast<eOutputFormat>(5));
            tinyxml2::XMLDocument document;
            if (!xml.empty() && document.Parse(xml.c_str(), xml.size()) == tinyxml2::XML_SUCCESS) {
                const tinyxml2::XMLElement* root = document.FirstChildElement("RFID_BINARY_DATA");
                const tinyxml2::XMLElement* status =
                    root != nullptr ? root->FirstChildElement("RFID_Session_Data_Status") : nullptr;
                const tinyxml2::XMLElement* pa =
                    status != nullptr ? status->FirstChildElement("PA") : nullptr;
                if (pa != nullptr && pa->GetText() != nullptr) {
                    statusPA_ = static_cast<int32_t>(std::strtol(pa->GetText(), nullptr, 10));
                }
            }
        } else {
            LOG(ERROR) << "[RFID_Command_Scenario_Process] failed with 0x" << hexText(result);
            failed = result == 0x80010001 || result == 0x8300001A || result == 0xFFFFFFFF;
        }
    }
    {
        // This reading's end stands for the queued ones dropped while it ran.
        std::lock_guard<std::mutex> lock(taskMutex_);
        dropped_ = false;
    }
    if (failed) {
        reader_->NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_RFID_ERROR);
    }
    reader_->NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_FINISHED);
}

std::string ParavonRFID::CheckRFIDResultInternal(unsigned type, eOutputFormat format) {
    const LibraryCall call(*this);
    if (!initialized_ || _RFID_CheckResult == nullptr) {
        return {};
    }
    const intptr_t answer = _RFID_CheckResult(type, static_cast<uint32_t>(format), nullptr);
    if (answer <= 0) {
        return {};
    }
    const auto* result = reinterpret_cast<const TResultContainer*>(answer);
    if (result->XML_buffer == nullptr || result->XML_length == 0) {
        return {};
    }
    std::string text(result->XML_buffer, result->XML_length);
    const std::string folder = reader_->GetProperty<std::string>("saveResultsPath");
    if (!folder.empty() && paravon::IsUsableResultsFolder(folder) && fileIo_) {
        if (reader_->GetProperty<bool>("XMLResults")) {
            const intptr_t xml = _RFID_CheckResult(type, 5, nullptr);
            if (xml > 0) {
                fileIo_->WriteContainerAsync(folder, *reinterpret_cast<const TResultContainer*>(xml),
                                             static_cast<eZAVO_OutputFormat>(0x10000));
            }
        }
        if (reader_->GetProperty<bool>("JSONResults")) {
            const intptr_t json = _RFID_CheckResult(type, 8, nullptr);
            if (json > 0) {
                fileIo_->WriteContainerAsync(folder, *reinterpret_cast<const TResultContainer*>(json),
                                             static_cast<eZAVO_OutputFormat>(0x80000));
            }
        }
    }
    return text;
}

TResultContainer* ParavonRFID::CheckRFIDResult(long type, long output, long param) {
    // The record stays valid only while the caller holds a use of the library.
    const LibraryCall call(*this);
    if (!initialized_ || _RFID_CheckResult == nullptr) {
        return nullptr;
    }
    const intptr_t answer = _RFID_CheckResult(static_cast<uint32_t>(type), static_cast<uint32_t>(output),
                                              reinterpret_cast<void*>(static_cast<intptr_t>(param)));
    return answer <= 0 ? nullptr : reinterpret_cast<TResultContainer*>(answer);
}

struct ParavonRFID::ScenarioSettings {
    int passwordType = 0;
    std::string mrz;
    int authProcType = 0;
    int baseSmProcedure = 0;
    int terminalType = 0;
    bool useExternalCsca = false;
    bool trustPkd = false;
    bool passiveAuth = false;
    int baudrate = 0;
    int bufferSize = 0;
    int dataGroups = 0;
    bool skipAa = false;
};

ParavonRFID::ScenarioSettings ParavonRFID::ReadScenarioSettings() const {
    ScenarioSettings settings;
    settings.passwordType = reader_->GetStoredValue<int>("RFIDPACEPasswordType");
    if (settings.passwordType == 1) {
        settings.mrz = reader_->GetProperty<std::string>("RFIDMRZ");
    }
    settings.authProcType = reader_->GetStoredValue<int>("RFIDAuthProcType");
    settings.baseSmProcedure = reader_->GetStoredValue<int>("RFIDBaseSMProcedure");
    settings.terminalType = reader_->GetStoredValue<int>("RFIDTerminalType");
    settings.useExternalCsca = reader_->GetStoredValue<bool>("RFIDUseOnlyExternalCSCAForML");
    settings.trustPkd = reader_->GetStoredValue<bool>("RFIDTrustPKD");
    settings.passiveAuth = reader_->GetStoredValue<bool>("RFIDPassiveAuth");
    settings.baudrate = reader_->GetProperty<int>("RFIDBaudrate");
    settings.bufferSize = reader_->GetProperty<int>("RFIDBufferSize");
    settings.dataGroups = reader_->GetStoredValue<int>("RFIDDatagroups");
    settings.skipAa = reader_->GetStoredValue<bool>("RFIDSkipAA");
    return settings;
}

std::string ParavonRFID::WriteScenario(const ScenarioSettings& settings, bool masked) const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto secret = [&](const std::string& value) { writer.String(masked ? kMasked : value.c_str()); };
    auto groups = [&](int count, uint32_t mask) {
        writer.StartObject();
        for (int n = 1; n <= count; ++n) {
            writer.Key(("DG" + std::to_string(n)).c_str());
            writer.Bool((mask >> (n - 1) & 1u) != 0);
        }
        writer.EndObject();
    };
    writer.StartObject();
    writer.Key("RFIDTEST_OPTIONS");
    writer.StartObject();
    switch (settings.passwordType) {
        case 1:
            writer.Key("MRZ");
            secret(settings.mrz);
            writer.Key("FullMRZMatching");
            writer.Bool(false);
            break;
        case 2:
        case 3:
        case 4:
        case 6:
            // The access password is typed on the reader's side; the library is handed none.
            writer.Key("Password");
            secret(std::string());
            break;
        default:
            break;
    }
    for (const char* empty : {"DefaultCAN", "DefaultPIN", "DefaultPUK", "DefaultSAI"}) {
        writer.Key(empty);
        writer.String("");
    }
    writer.Key("AuthProcType");
    writer.Int(settings.authProcType);
    writer.Key("BaseSMProcedure");
    writer.Int(settings.baseSmProcedure);
    writer.Key("Read_ePassport");
    writer.Bool(true);
    writer.Key("Read_eID");
    writer.Bool(false);
    writer.Key("PACEPasswordType");
    writer.Int(settings.passwordType);
    writer.Key("TerminalType");
    writer.Int(settings.terminalType);
    writer.Key("PKD_DSCert_Priority");
    writer.Bool(false);
    writer.Key("PKD_UseExternalCSCA");
    writer.Bool(settings.useExternalCsca);
    writer.Key("TrustedPKD");
    writer.Bool(settings.trustPkd);
    writer.Key("PassiveAuth");
    writer.Bool(settings.passiveAuth);
    writer.Key("OperationalBaudRate");
    writer.Int(settings.baudrate);
    writer.Key("TransferBufferSize");
    writer.Int(settings.bufferSize);
    writer.Key("UniversalAccessRights");
    writer.Bool(false);
    writer.Key("PACE_StaticBinding");
    writer.Bool(false);
    writer.Key("OnlineTA");
    writer.Bool(false);
    writer.Key("ePassport");
    groups(16, static_cast<uint32_t>(settings.dataGroups));
    writer.Key("eID");
    groups(21, ~0u);
    writer.Key("Perform_RestrictedIdentification");
    writer.Bool(false);
    writer.Key("AuxVerification_DateOfBirth");
    writer.Bool(false);
    writer.Key("AuxVerification_CommunityID");
    writer.Bool(false);
    writer.Key("SkipAA");
    writer.Bool(settings.skipAa);
    writer.Key("AskACOption");
    writer.Bool(false);
    writer.Key("OnlineTAToSignDataType");
    writer.Int(0);
    writer.Key("Password");
    secret(scenarioPassword_);
    writer.Key("ProfilerType");
    writer.Int(1);
    writer.Key("Read_eDL");
    writer.Bool(false);
    writer.Key("ReadingBuffer");
    writer.Int(0);
    writer.Key("SignManagementAction");
    writer.Int(0);
    writer.Key("StrictProcessing");
    writer.Bool(false);
    writer.Key("Use_SFI");
    writer.Bool(false);
    writer.Key("eDL");
    groups(14, ~0u);
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string ParavonRFID::CreateScenario() {
    return WriteScenario(ReadScenarioSettings(), false);
}

long ParavonRFID::ProcessByScenario() {
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        if (!connected_) {
            return kNotInitialized;
        }
    }
    // The settings are read now, as the client left them; the reading itself waits for its turn.
    const ScenarioSettings settings = ReadScenarioSettings();
    std::string scenario = WriteScenario(settings, false);
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        if (!connected_) {
            return kNotInitialized;
        }
        readings_.push_back(std::move(scenario));
        taskCondition_.notify_one();
    }
    LOG(INFO) << "[RFID SCENARIO]: " << WriteScenario(settings, true);
    return 1;
}

uint32_t ParavonRFID::RFIDCancelReading() {
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        if (!readings_.empty()) {
            readings_.clear();
            dropped_ = true;
            taskCondition_.notify_one();
        }
        // Ends a reading that the task thread has taken but not yet handed to the library.
        cancelRequested_ = readingUnderWay_;
    }
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    return _RFID_ExecuteCommand(kCancelReading, nullptr, nullptr);
}

uint32_t ParavonRFID::SetRFIDTCCParams(const std::string& json) {
    if (json.empty()) {
        return kBadParameter;
    }
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    return _RFID_ExecuteCommand(kTccParams, const_cast<char*>(json.c_str()), nullptr);
}

uint32_t ParavonRFID::StoreCommand(int32_t command, int store) {
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    return _RFID_ExecuteCommand(command, storeArgument(store), nullptr);
}

uint32_t ParavonRFID::PKDClearPAStore() {
    return StoreCommand(kClearPkdStore, 0);
}

uint32_t ParavonRFID::PKDClearTAStore() {
    return StoreCommand(kClearPkdStore, 1);
}

uint32_t ParavonRFID::PKDRefreshPAStore() {
    return StoreCommand(kRefreshPkdStore, 0);
}

uint32_t ParavonRFID::PKDRefreshTAStore() {
    return StoreCommand(kRefreshPkdStore, 1);
}

uint32_t ParavonRFID::RefreshPACertStore() {
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    char none[] = "";
    _RFID_ExecuteCommand(kLoadPaCertificates, none, nullptr);
    const std::string folder = reader_->GetProperty<std::string>("RFIDPKDFolder");
    // An 8-byte slot, zeroed, of which the library writes the low 32 bits.
    uint64_t loaded = 0;
    _RFID_ExecuteCommand(kLoadPaCertificates, const_cast<char*>(folder.c_str()), &loaded);
    return static_cast<uint32_t>(loaded);
}

uint32_t ParavonRFID::PKDAddResource(const std::string& data, const std::string& name,
                                     eRFID_PKD_ResourceType type, bool autoRefresh) {
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    PkdResource resource{};
    resource.kind = 1;
    resource.name = name.c_str();
    resource.type = static_cast<uint32_t>(type);
    resource.reserved = 0;
    resource.length = static_cast<uint32_t>(data.size());
    resource.data = reinterpret_cast<const unsigned char*>(data.data());
    _RFID_ExecuteCommand(kTrustPkd, storeArgument(1), nullptr);
    const uint32_t result = _RFID_ExecuteCommand(kAddPkdResource, &resource, nullptr);
    if (result == 1 && autoRefresh) {
        _RFID_ExecuteCommand(kRefreshPkdStore, storeArgument(0), nullptr);
        _RFID_ExecuteCommand(kRefreshPkdStore, storeArgument(1), nullptr);
    }
    _RFID_ExecuteCommand(kTrustPkd, storeArgument(reader_->GetProperty<bool>("RFIDTrustPKD") ? 1 : 0),
                         nullptr);
    return result;
}

uint32_t ParavonRFID::AppendRFIDData(const std::string& /*data*/, eRFID_DataFile_Type /*type*/) {
    return kNotInitialized;
}

uint32_t ParavonRFID::GetRFIDGraphicsByFieldType(eGraphicFieldType type, imaging::eQI_ImageFormats format,
                                                 unsigned quality, std::string& base64) {
    const LibraryCall call(*this);
    if (_RFID_CheckResult == nullptr) {
        return kNotInitialized;
    }
    const intptr_t answer = _RFID_CheckResult(103, 0, nullptr);
    if (answer <= 0) {
        return kNotInitialized;
    }
    const auto* info =
        static_cast<const TDocGraphicsInfo*>(reinterpret_cast<const TResultContainer*>(answer)->buffer);
    if (info == nullptr || info->nFields == 0 || info->pArrayFields == nullptr) {
        return kNotInitialized;
    }
    for (uint32_t i = 0; i < info->nFields; ++i) {
        const TDocGraphicField& field = info->pArrayFields[i];
        if (field.FieldType == static_cast<int32_t>(type)) {
            CImageHelper helper;
            base64 = helper.ConvertImageToBase64(field.image, format, quality);
            return 1;
        }
    }
    return kNotInitialized;
}

const TDocBinaryInfo* ParavonRFID::BinaryEntries(uint32_t type) {
    if (_RFID_CheckResult == nullptr) {
        return nullptr;
    }
    const intptr_t answer = _RFID_CheckResult(type, 0, nullptr);
    if (answer <= 0) {
        return nullptr;
    }
    const auto* info =
        static_cast<const TDocBinaryInfo*>(reinterpret_cast<const TResultContainer*>(answer)->buffer);
    if (info == nullptr || info->nFields <= 0 || info->pArrayFields == nullptr) {
        return nullptr;
    }
    return info;
}

void* ParavonRFID::GetSession() {
    const LibraryCall call(*this);
    const TDocBinaryInfo* info = BinaryEntries(104);
    if (info == nullptr) {
        return nullptr;
    }
    void* session = nullptr;
    for (int32_t i = 0; i < info->nFields; ++i) {
        const TBinaryData& entry = info->pArrayFields[i];
        if (static_cast<uint32_t>(entry.FieldType) == kSessionFile && entry.Buffer != nullptr) {
            session = entry.Buffer;
        }
    }
    return session;
}

int ParavonRFID::SaveSessionToB64(std::string& base64) {
    const LibraryCall call(*this);
    void* session = GetSession();
    if (session == nullptr) {
        return static_cast<int>(kNotInitialized);
    }
    SessionExport buffer{nullptr, 0};
    if (_RFID_ExecuteCommand(kExportSession, &buffer, session) != 1) {
        return -1;
    }
    std::vector<unsigned char> bytes(buffer.length);
    buffer.data = bytes.data();
    _RFID_ExecuteCommand(kExportSession, &buffer, session);
    base64 = common::base64::Encoder(bytes.data(), bytes.size(), common::Base64Rfc4648::Standard).toString();
    return 1;
}

int ParavonRFID::SaveDataGroupToB64(eRFID_DataFile_Type type, std::string& base64) {
    const LibraryCall call(*this);
    const TDocBinaryInfo* info = BinaryEntries(101);
    if (info == nullptr) {
        return static_cast<int>(kNotInitialized);
    }
    for (int32_t i = 0; i < info->nFields; ++i) {
        const TBinaryData& entry = info->pArrayFields[i];
        if (static_cast<uint32_t>(entry.FieldType) == static_cast<uint32_t>(type) &&
            entry.Buffer != nullptr) {
            const size_t length = entry.Buf_Length > 0 ? static_cast<size_t>(entry.Buf_Length) : 0;
            base64 =
                common::base64::Encoder(entry.Buffer, length, common::Base64Rfc4648::Standard).toString();
            return 1;
        }
    }
    return static_cast<int>(kNotInitialized);
}

int ParavonRFID::GetRFIDDGRawData(eRFID_DataFile_Type type, std::string& base64) {
    const LibraryCall call(*this);
    if (static_cast<uint32_t>(type) == kSessionFile) {
        return SaveSessionToB64(base64);
    }
    return SaveDataGroupToB64(type, base64);
}

void ParavonRFID::SaveRfidImages(const std::string& folder, eZAVO_OutputFormat format) {
    const LibraryCall call(*this);
    const auto form = ToRfidFormat.find(format);
    if (!initialized_ || _RFID_CheckResult == nullptr || _RFID_CheckResultFromList == nullptr || !fileIo_ ||
        form == ToRfidFormat.end()) {
        return;
    }
    // The walk writes the list index into the library's own record.
    std::lock_guard<std::mutex> walk(chipImagesMutex_);
    for (int32_t k = 0;; ++k) {
        const intptr_t answer = _RFID_CheckResult(103, 0, nullptr);
        if (answer <= 0) {
            return;
        }
        auto* images = reinterpret_cast<TResultContainer*>(answer);
        images->list_idx = k;
        char fileName[] = "img.jpg";
        TResultContainer out{};
        out.XML_buffer = fileName;
        out.XML_length = sizeof fileName - 1;
        const int32_t fieldType = _RFID_CheckResultFromList(images, form->second, &out);
        if (out.buffer == nullptr || out.buf_length == 0) {
            return;
        }
        fileIo_->WriteImageContainerAsync(
            folder, common::field::graphicFieldName(static_cast<eGraphicFieldType>(fieldType)) + "_RFID",
            format, out);
    }
}

void ParavonRFID::ResetStatuses() {
    statusBAC_ = 2;
    statusPACE_ = 2;
    statusCA_ = 2;
    statusTA_ = 2;
    statusAA_ = 2;
    statusZU_ = 2;
    statusPA_ = 2;
}

void ParavonRFID::ClearScanResults() {
    ResetStatuses();
    DropChipResults();
}

void ParavonRFID::DropChipResults() {
    // Sole use: another thread may be reading the results being dropped.
    const LibraryCall sole(*this, LibraryCall::Sole);
    if (_RFID_ExecuteCommand != nullptr) {
        _RFID_ExecuteCommand(kClearResults, nullptr, nullptr);
        _RFID_ExecuteCommand(kClearSession, nullptr, nullptr);
    }
}

void ParavonRFID::NotifyCallback(int code, void* value) {
    const auto v = static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    LOG(INFO) << "<RFID> NotifyCb: code = 0x" << hexText(static_cast<uint32_t>(code)) << " value = " << value;
    ParavonRFID* adapter = RFID_reader_;
    if (adapter == nullptr) {
        return;
    }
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
        std::lock_guard<std::mutex> lock(errorCodesMutex_);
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
            // From now on a reading asked for is refused, not queued for a reader that is gone.
            std::lock_guard<std::mutex> lock(taskMutex_);
            lostSinceConnect_ = true;
            RefuseReadings();
        }
        // The library calls from its own thread, maybe the task thread inside the scenario
        // command: unloading here would pull the library from under its own call.
        {
            std::lock_guard<std::mutex> lock(disconnectRequestMutex_);
            disconnectRequested_ = true;
        }
        disconnectRequestCondition_.notify_one();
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

bool ParavonRFID::IsNewTaskArrived() {
    std::lock_guard<std::mutex> lock(taskMutex_);
    return readingUnderWay_ || !readings_.empty();
}

TriBool ParavonRFID::Get_StatusRFIDAA() {
    return toTriBool(statusAA_);
}
TriBool ParavonRFID::Get_StatusRFIDBAC() {
    return toTriBool(statusBAC_);
}
TriBool ParavonRFID::Get_StatusRFIDCA() {
    return toTriBool(statusCA_);
}
TriBool ParavonRFID::Get_StatusRFIDPA() {
    return toTriBool(statusPA_);
}
TriBool ParavonRFID::Get_StatusRFIDPACE() {
    return toTriBool(statusPACE_);
}
// The chip's restricted identification.
TriBool ParavonRFID::Get_StatusRFIDRI() {
    return toTriBool(statusZU_);
}
TriBool ParavonRFID::Get_StatusRFIDTA() {
    return toTriBool(statusTA_);
}
TriBool ParavonRFID::Get_StatusRFID() {
    return toTriBool(OverallResult());
}

int ParavonRFID::OverallResult() {
    const int32_t statuses[] = {statusAA_,   statusCA_, statusBAC_, statusPA_,
                                statusPACE_, statusZU_, statusTA_};
    bool allNotDone = true;
    bool noneFailed = true;
    for (const int32_t status : statuses) {
        allNotDone = allNotDone && status == 2;
        noneFailed = noneFailed && (status == 1 || status == 2);
    }
    if (allNotDone) {
        return 2;
    }
    return noneFailed ? 1 : 0;
}
