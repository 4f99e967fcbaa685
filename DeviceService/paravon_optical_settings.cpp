// The optical adapter's settings accessors: the processing-mode word every scan sends, the device
// options sent at once or on the next connection, and the reader's LEDs, sound, batteries,
// calibration, video mode, low-light parameter and versions.
#include <exception>
#include <future>
#include <string>

#include <easylogging++.h>
#include <json/json.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "common/container/jsoncpp_convert.h"

namespace {

// Turns reader settings into numbered commands for Execute and into one mode word kept in
// operationMode_. A client's write arrives through the setting's row, which runs the setter here
// before storing the value itself, so a setter that works from stored values first writes the new
// one through reader_. Some options are sent only while connected; others go to Execute without
// that check. Numeric read-outs lend Execute a local 64-bit slot and use its low 32 bits.
constexpr int64_t kDeviceLed = 11;
constexpr int64_t kSetParamLowLight = 12;
constexpr int64_t kGetParamLowLight = 13;
constexpr int64_t kPlaySound = 15;
constexpr int64_t kIsCalibrated = 45;
constexpr int64_t kSetWorkingVideoMode = 48;
constexpr int64_t kGetWorkingVideoMode = 49;
constexpr int64_t kAuthenticityCheckMode = 50;
constexpr int64_t kGetBatteryStatus = 52;
constexpr int64_t kBuildExtLog = 64;
constexpr int64_t kUseVideoDetection = 69;
constexpr int64_t kGlareCompensation = 80;
constexpr int64_t kMultiPageProcessing = 84;
constexpr int64_t kSmartUV = 87;
constexpr int64_t kRotateResultImages = 88;
constexpr int64_t kQuickMrzProcessing = 91;
constexpr int64_t kGetBatteryNumber = 96;
constexpr int64_t kQuickBoardingPassProcessing = 98;
constexpr int64_t kGetLed = 117;
constexpr int64_t kGetDatabaseInfo = 118;
constexpr int64_t kDocumentLocationSettings = 0x20000012;

constexpr auto kSoundPause = std::chrono::milliseconds(100);

struct ModeBit {
    const char* property;
    uint64_t bit;
};

constexpr ModeBit kModeBits[] = {
    {"DoReceiveUncroppedImages", 0x1},
    {"DoReceiveAllScannedImages", 0x2},
    {"DoGraphics", 0x4},
    {"DoReceiveImages", 0x8},
    {"DoLocateDocument", 0x10},
    {"DoDocumentType", 0x20},
    {"DoMRZOCR", 0x40},
    {"DoVisualOCR", 0x80},
    {"DoBARCODE", 0x100},
    {"DoMRZTestQuality", 0x400},
    {"DoReceiveBayerImages", 0x800},
    {"DoNoColorCompensation", 0x2000},
    {"DoNoDistortionCompensation", 0x4000},
    {"DoDetectDocument", 0x8000},
    {"DoImageQA", 0x10000},
};

// Kept out of the table because DoAuthenticity is an int row, while the loop over the table reads
// bool rows.
constexpr uint64_t kAuthenticityBit = 0x200;

int64_t flag(bool value) {
    return value ? 1 : 0;
}

}  // namespace

// Rebuilds the whole word from stored values, so a switch turned off loses its bit without
// separate clearing. With only DoMRZOCR and DoBARCODE on and DoAuthenticity at 4, the result is
// 0x40 | 0x100 | 0x200 = 0x340. A name without a bool row reads as false and leaves its bit clear.
void ParavonOptical::UpdateOperationMode() {
    uint64_t mode = 0;
    for (const auto& row : kModeBits) {
        if (reader_->GetStoredValue<bool>(row.property)) {
            mode |= row.bit;
        }
    }
    if (reader_->GetStoredValue<int>("DoAuthenticity") != 0) {
        mode |= kAuthenticityBit;
    }
    operationMode_ = mode;
}

uint64_t ParavonOptical::OperationMode() const {
    return operationMode_;
}

// The store must come before the recompute: the row saves the value only after its setter returns,
// so the mode would otherwise be built from the previous one. The macro argument is also the row's
// key, and StoreValue ignores an unknown name, so the spelling must match the table exactly.
#define PARAVON_FLAG_SETTER(name)                 \
    void ParavonOptical::Set_##name(bool value) { \
        reader_->StoreValue<bool>(#name, value);  \
        UpdateOperationMode();                    \
    }

PARAVON_FLAG_SETTER(DoBARCODE)
PARAVON_FLAG_SETTER(DoDocumentType)
PARAVON_FLAG_SETTER(DoExtMRZTestQuality)
PARAVON_FLAG_SETTER(DoGraphics)
PARAVON_FLAG_SETTER(DoLocateDocument)
PARAVON_FLAG_SETTER(DoMRZOCR)
PARAVON_FLAG_SETTER(DoMRZTestQuality)
PARAVON_FLAG_SETTER(DoOCRAnalize)
PARAVON_FLAG_SETTER(DoNoColorCompensation)
PARAVON_FLAG_SETTER(DoNoDistortionCompensation)
PARAVON_FLAG_SETTER(DoReceiveAllScannedImages)
PARAVON_FLAG_SETTER(DoReceiveImages)
PARAVON_FLAG_SETTER(DoVisualOCR)

#undef PARAVON_FLAG_SETTER

void ParavonOptical::Set_QuickMRZProcessing(bool value) {
    // Storing from inside the row's own setter does not deadlock, because the row does not hold
    // its mutex while the setter runs.
    reader_->StoreValue<bool>("QuickMRZProcessing", value);
    if (connected()) {
        // DoSound travels as the second argument with its value at this moment; changing DoSound
        // alone sends nothing.
        Execute(kQuickMrzProcessing, flag(reader_->GetStoredValue<bool>("QuickMRZProcessing")),
                flag(reader_->GetStoredValue<bool>("DoSound")));
    }
}

void ParavonOptical::Set_QuickBoardingPassProcessing(bool value) {
    reader_->StoreValue<bool>("QuickBoardingPassProcessing", value);
    if (connected()) {
        Execute(kQuickBoardingPassProcessing,
                flag(reader_->GetStoredValue<bool>("QuickBoardingPassProcessing")),
                flag(reader_->GetStoredValue<bool>("DoSound")));
    }
}

void ParavonOptical::Set_UseVideoDetection(bool value) {
    // The key has a lower-case d, unlike the method's name, and row lookup is case-sensitive.
    reader_->StoreValue<bool>("UseVideodetection", value);
    if (connected()) {
        Execute(kUseVideoDetection, flag(reader_->GetStoredValue<bool>("UseVideodetection")), int64_t{0});
    }
}

void ParavonOptical::Set_DetectAnyDocFormat(bool value) {
    reader_->StoreValue<bool>("DetectAnyDocFormat", value);
    if (connected()) {
        // The sense is inverted for the library: true sends 0 and false sends 1.
        Execute(kDocumentLocationSettings, int64_t{0},
                reader_->GetStoredValue<bool>("DetectAnyDocFormat") ? 0 : 1);
    }
}

void ParavonOptical::Set_DoAuthenticity(int value) {
    reader_->StoreValue<int>("DoAuthenticity", value);
    if (connected()) {
        // The library gets the full number here, whereas the mode word records only whether it is
        // non-zero.
        Execute(kAuthenticityCheckMode, int64_t{reader_->GetStoredValue<int>("DoAuthenticity")}, int64_t{0});
    }
    // Stands outside the connection check so that the mode word also follows changes made while
    // disconnected.
    UpdateOperationMode();
}

void ParavonOptical::Set_DoReaderLogging(bool value) {
    // Nothing is stored here or in the similar setters below; the row keeps the value once the
    // setter has returned.
    Execute(kBuildExtLog, flag(value), int64_t{0});
}

void ParavonOptical::Set_RotateResultImages(bool value) {
    Execute(kRotateResultImages, flag(value), int64_t{0});
}

void ParavonOptical::Set_SmartUV(bool value) {
    Execute(kSmartUV, flag(value), int64_t{0});
}

void ParavonOptical::Set_GlareCompensation(bool value) {
    Execute(kGlareCompensation, flag(value), int64_t{0});
}

void ParavonOptical::Set_MultiPageProcessingMode(bool value) {
    Execute(kMultiPageProcessing, flag(value), int64_t{0});
}

void ParavonOptical::Set_ParamLowLight(int value) {
    Execute(kSetParamLowLight, int64_t{value}, int64_t{0});
}

void ParavonOptical::Set_VideoMode(int value) {
    Execute(kSetWorkingVideoMode, int64_t{value}, int64_t{0});
}

void ParavonOptical::Set_LED(TIndicationLED& led) {
    Execute(kDeviceLed, &led, nullptr);
}

int ParavonOptical::GetVideoMode() {
    // Starting at 0 gives a defined answer when the call writes nothing, since its result is not
    // examined.
    int64_t value = 0;
    Execute(kGetWorkingVideoMode, int64_t{0}, &value);
    return static_cast<int>(static_cast<uint32_t>(value));
}

int ParavonOptical::Get_ParamLowLight() {
    int64_t value = 0;
    Execute(kGetParamLowLight, int64_t{0}, &value);
    return static_cast<int>(static_cast<uint32_t>(value));
}

void ParavonOptical::LED(char a, char b, char c, char d) {
    if (!connected()) {
        return;
    }
    // The arguments are reordered on the way in: LED(1, 2, 3, 4) fills the bytes as 1, 4, 2, 3.
    // The casts carry a negative char over as its byte value, so -1 becomes 255.
    TIndicationLED led{
        {static_cast<uint8_t>(a), static_cast<uint8_t>(d), static_cast<uint8_t>(b), static_cast<uint8_t>(c)}};
    Execute(kDeviceLed, &led, nullptr);
}

long ParavonOptical::GetLED(int index, TIndicationLED& led) {
    return static_cast<long>(Execute(kGetLed, int64_t{index}, &led));
}

int ParavonOptical::Get_BatteryCount() {
    int64_t count = 0;
    const int64_t result = Execute(kGetBatteryNumber, int64_t{0}, &count, 0);
    if (result != 0) {
        LOG(ERROR) << "[ZAVO_Command_Options_Get_BatteryNumber] returned " << result;
    }
    return static_cast<int>(static_cast<uint32_t>(count));
}

// Seeds the slot with the caller's status, so a call that writes nothing leaves it unchanged: -1
// goes in as 0xFFFFFFFF and comes back as -1. The status is copied back even when the result is
// non-zero.
long ParavonOptical::BatteryStatusByIdx(int index, int& status) {
    // The library writes an 8-byte slot; the caller's int takes its low half.
    int64_t slot = static_cast<uint32_t>(status);
    const int64_t result = Execute(kGetBatteryStatus, int64_t{index}, &slot, 0);
    status = static_cast<int>(static_cast<uint32_t>(slot));
    if (result != 0) {
        LOG(ERROR) << "[ZAVO_Command_Options_Get_BatteryStatus] returned " << result;
    }
    return static_cast<long>(result);
}

int ParavonOptical::Get_BatteryStatus() {
    int status = 0;
    BatteryStatusByIdx(0, status);
    return status;
}

bool ParavonOptical::Get_CalibrationNeeded() {
    // Starts at 1, the value that means no calibration is needed, so a failed call that writes
    // nothing answers false. Any value other than 1 answers true.
    int64_t value = 1;
    const int64_t result = Execute(kIsCalibrated, int64_t{0}, &value, 0);
    if (result != 0) {
        LOG(ERROR) << "[ZAVO_Command_Device_IsCalibrated] returned " << result;
    }
    return static_cast<int32_t>(value) != 1;
}

std::string ParavonOptical::Get_DatabaseVersion() {
    // The text stays the library's.
    const LibraryCall call(*this);
    const char* text = nullptr;
    Execute(kGetDatabaseInfo, int64_t{0}, &text);
    if (text == nullptr) {
        return {};
    }
    const Json::Value info = common::container::jsoncpp::convert(text);
    // The object check must come first, because jsoncpp does not allow member lookup on an array
    // or a plain value. The version is copied into the returned string before the library call
    // object ends.
    if (info.isObject() && info.isMember("version") && info["version"].isString()) {
        return info["version"].asString();
    }
    return {};
}

std::string ParavonOptical::Get_OrlithVersion() {
    const LibraryCall call(*this);
    // The empty text has a second use: SaveConfigImpl takes it to mean that the library is not
    // loaded.
    if (!call || _LibraryVersion == nullptr) {
        return {};
    }
    const uint32_t version = LibraryVersion();
    // The high 16 bits are the major part and the low 16 the minor, so 0x00070002 gives "7.2".
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFFu);
}

void ParavonOptical::PlaySound(unsigned times) {
    // The caller still waits for the sounds, because get() follows at once; that wait also keeps
    // this object valid for the task. An exception inside the task ends the remaining rounds and
    // is rethrown by get(), where it is logged.
    auto task = std::async(std::launch::async, [this, times] {
        for (unsigned i = 0; i < times; ++i) {
            Execute(kPlaySound, int64_t{0}, int64_t{0});
            Pause(kSoundPause);
        }
    });
    try {
        task.get();
    } catch (const std::exception& e) {
        LOG(WARNING) << "PlaySound stopped: " << e.what();
    }
}
