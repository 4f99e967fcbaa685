// The RFID adapter's chip readings: the reading scenario written from the settings, the queue of
// readings asked for, the task thread that runs them one at a time, and cancelling them.
#include <easylogging++.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_rfid.h"
#include "DeviceService/paravon_rfid_commands.h"

using namespace paravon_rfid;

namespace {

// Shown in the log in place of a secret of the reading scenario.
constexpr const char* kMasked = "***";

}  // namespace

void ParavonRFID::RefuseReadings() {
    connected_ = false;
    if (!readings_.empty()) {
        readings_.clear();
        dropped_ = true;
        taskCondition_.notify_one();
    }
    readingRoom_.notify_all();
}

void ParavonRFID::TaskExecutionFunc() {
    // The thread that runs the library's readings: in the notifications' order it waits for room as
    // the library's own threads do.
    const paravon::EventQueue::LibraryThread onLibraryThread(&libraryMutex_);
    std::unique_lock<std::mutex> lock(taskMutex_);
    while (true) {
        taskCondition_.wait(lock, [this] { return stopTask_ || dropped_ || !readings_.empty(); });
        if (stopTask_ || readings_.empty()) {
            if (!readings_.empty()) {
                readings_.clear();
                dropped_ = true;
                readingRoom_.notify_all();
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
        readingRoom_.notify_all();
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
    bool started = false;
    {
        // A cancel being sent, maybe for the reading before this one, reaches the library first.
        std::unique_lock<std::mutex> lock(taskMutex_);
        taskCondition_.wait(lock, [this] { return cancelsInFlight_ == 0 || stopTask_; });
        started = !cancelRequested_ && !stopTask_;
        readingInLibrary_ = started;
    }
    bool failed = false;
    if (!started) {
        LOG(INFO) << "RFID reading cancelled before it started";
    } else {
        uint64_t out = 0;
        // Taken without a use of the library, so that freeing it can end the reading: this thread
        // runs only between binding and unbinding (Connect starts it after binding, Disconnect ends
        // it before unbinding).
        const uint32_t result =
            _RFID_ExecuteCommand(kProcessScenario, const_cast<char*>(scenario.c_str()), &out);
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(taskMutex_);
            readingInLibrary_ = false;
            cancelled = cancelRequested_;
        }
        workCondition_.notify_all();
        if (result == 1 && cancelled) {
            // The cancel came while the reading was under way, but before the library could end it:
            // what it read is not the client's any more.
            LOG(INFO) << "RFID reading cancelled while the library ran it";
            DropChipResults();
            failed = true;
        } else if (result == 1) {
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
        std::unique_lock<std::mutex> lock(taskMutex_);
        // A reader that goes meanwhile takes every reading out: refused below.
        if (readings_.size() >= kMaxWaitingReadings &&
            !readingRoom_.wait_for(lock, readingRoomWait_,
                                   [this] { return readings_.size() < kMaxWaitingReadings; })) {
            LOG(WARNING) << "No chip reading was taken for " << readingRoomWait_.count() << " ms while "
                         << readings_.size() << " waited: the reading asked for is refused";
            return kNotInitialized;
        }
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
    bool inLibrary = false;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        if (!readings_.empty()) {
            readings_.clear();
            dropped_ = true;
            taskCondition_.notify_one();
        }
        readingRoom_.notify_all();
        // Ends a reading that the task thread has taken but not yet handed to the library; one
        // already there is cancelled again by the worker until it returns.
        cancelRequested_ = readingUnderWay_;
        inLibrary = CancelToRepeat();
        ++cancelsInFlight_;
    }
    if (inLibrary) {
        workCondition_.notify_all();
    }
    return SendCancel();
}

uint32_t ParavonRFID::SendCancel() {
    uint32_t answer = kNotInitialized;
    {
        const LibraryCall call(*this);
        if (_RFID_ExecuteCommand != nullptr) {
            answer = _RFID_ExecuteCommand(kCancelReading, nullptr, nullptr);
        }
    }
    bool readingWaits = false;
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        --cancelsInFlight_;
        readingWaits = cancelsInFlight_ == 0 && readingUnderWay_ && !readingInLibrary_;
    }
    // A reading taken meanwhile may enter the library now.
    if (readingWaits) {
        taskCondition_.notify_one();
    }
    return answer;
}

bool ParavonRFID::CancelToRepeat() const {
    return readingInLibrary_ && cancelRequested_;
}

bool ParavonRFID::IsNewTaskArrived() {
    std::lock_guard<std::mutex> lock(taskMutex_);
    return readingUnderWay_ || !readings_.empty();
}
