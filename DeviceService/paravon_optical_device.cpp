// The optical adapter's device side: connecting, enumerating devices, the device's identity and
// capabilities as dispatcher properties, and the lights and graphic formats the device offers.
#include <cinttypes>
#include <cstdio>
#include <string>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "common/container/records_device.h"

namespace {

// Drives the device through numbered commands sent with Execute and keeps what it answers as
// stored reader values and in the maps deviceNames_, lights_ and graphicFormats_. Connect makes
// sure the library is bound, then ConnectDevice enumerates the devices, opens the one at the
// stored index and loads its properties, capabilities, lights and formats. The light and format
// loaders leave their maps empty without a connection, so they run after the connect command.
// Later light selections only switch entries of lights_ on or off, and that map is then sent to
// the device as its scan list.
constexpr int64_t kDeviceCount = 1;
constexpr int64_t kDeviceFeatures = 2;
constexpr int64_t kDeviceRefreshList = 3;
constexpr int64_t kDeviceConnect = 5;
constexpr int64_t kScanListClear = 7;
constexpr int64_t kScanListAddTo = 8;
constexpr int64_t kScanListCount = 23;
constexpr int64_t kScanListItem = 24;
constexpr int64_t kGraphicFormatCount = 26;
constexpr int64_t kGraphicFormatName = 27;
constexpr int64_t kGraphicFormatSelect = 28;
constexpr int64_t kGetSdkCapabilities = 30;
constexpr int64_t kGetWorkingVideoMode = 49;
constexpr int64_t kSetWorkingVideoMode = 48;
constexpr int64_t kGetSdkAuthCapabilities = 53;
constexpr int64_t kUseVideoDetection = 69;
constexpr int64_t kQuickMrzProcessing = 91;
constexpr int64_t kQuickBoardingPassProcessing = 98;
constexpr int64_t kNoDevice = 54;
// Get_AvailableDevicesCount and Set_ActiveDeviceIdx go on to enumerate after this answer just as
// they do after 0.
constexpr int64_t kRefreshAccepted = 26;

constexpr auto kDevicePollPause = std::chrono::milliseconds(1500);
// While no device shows up, GetAvailableDevices sends the count command four times and asks for
// four pauses, 4 x 1500 ms = 6 seconds, before it gives up.
constexpr int kDevicePollRetries = 3;

std::string hex(uint64_t value) {
    // A 64-bit value needs at most 16 hex digits, plus the terminating zero. The text has no
    // prefix and no leading zeros, so 0x1A2B becomes "1a2b" and 0 becomes "0".
    char text[17];
    std::snprintf(text, sizeof text, "%" PRIx64, value);
    return text;
}

}  // namespace

// Type 0x10 with serial number 0x2F gives "10_2f". The same text serves as the name in
// deviceNames_ and as the stored DeviceID, so a change here alters both.
std::string ParavonOptical::GetDeviceName(const TQuorvexDeviceProperties& device) {
    return hex(device.DeviceType) + "_" + hex(device.SerialNumber);
}

// An existing connection is answered with 1 before the library is touched, so a repeated call
// neither binds nor enumerates again. The string argument is ignored: the device is chosen by the
// stored ActiveDeviceIdx.
long ParavonOptical::Connect(const std::string&) {
    if (connected()) {
        return 1;
    }
    // Carries the answer out of the block, so that the LibraryCall inside it has ended before
    // InitializeSDK runs.
    bool bound = false;
    {
        const LibraryCall call(*this);
        bound = library_.isLoaded() && resolver_.isAllResolved();
    }
    // A library left open with an entry point missing is bound again too, and fails the same way.
    if (!bound) {
        LOG(INFO) << "Reinitializing SDK";
        if (!InitializeSDK()) {
            return kLibraryNotLoaded;
        }
    }
    const long result = ConnectDevice();
    // An empty device list and a refused connect command both end here. Unreadable features or
    // capabilities do not, because ConnectDevice logs them and still answers 0.
    if (result != 0) {
        // Nothing the library started may run on: no callback reaches the client after this answer.
        FreeLibrary(true);
    }
    return result;
}

long ParavonOptical::ConnectDevice() {
    const LibraryCall call(*this);
    // The flags are reset before the callbacks are set, so these lines cannot overwrite what a
    // callback stores later.
    reader_->StoreValue<bool>("IsDeviceReady", false);
    reader_->StoreValue<bool>("IsDocumentReady", false);
    reader_->StoreValue<bool>("InCalibration", false);
    SetCallbacks(true);
    InitializeLibrary();
    const int64_t sound = reader_->GetStoredValue<bool>("DoSound") ? 1 : 0;
    Execute(kQuickBoardingPassProcessing,
            reader_->GetStoredValue<bool>("QuickBoardingPassProcessing") ? 1 : 0, sound);
    Execute(kQuickMrzProcessing, reader_->GetStoredValue<bool>("QuickMRZProcessing") ? 1 : 0, sound);
    Execute(kUseVideoDetection, reader_->GetStoredValue<bool>("UseVideodetection") ? 1 : 0, int64_t{0});
    GetAvailableDevices();
    if (reader_->GetStoredValue<int>("AvailableDevicesCount") < 1) {
        LOG(ERROR) << "No devices available";
        return kNoDevice;
    }
    // Counts from 0 within the enumeration just made; the connect and the features command must
    // both get the same index to speak of the same device.
    const int index = reader_->GetStoredValue<int>("ActiveDeviceIdx");
    const int64_t connectResult = Execute(kDeviceConnect, int64_t{index}, int64_t{0});
    if (connectResult != 0) {
        LOG(ERROR) << "[ZAVO_Command_Device_Connect] failed with: " << connectResult;
        return static_cast<long>(connectResult);
    }
    reader_->StoreValue<bool>("Connected", true);

    TQuorvexDeviceProperties* device = nullptr;
    const int64_t featuresResult = Execute(kDeviceFeatures, int64_t{index}, &device);
    // A zero result without a record is treated like a failure, since there is nothing to copy.
    // The connection stands either way.
    if (featuresResult != 0 || device == nullptr) {
        LOG(ERROR) << "[ZAVO_Command_Device_Features] failed with: " << featuresResult;
    } else {
        SetDeviceProperties(device);
    }

    int64_t capabilities = 0;
    const int64_t capabilitiesResult = Execute(kGetSdkCapabilities, int64_t{0}, &capabilities);
    // A capability word of 0 counts as no answer: the flags stored earlier stay as they are
    // instead of all turning false.
    if (capabilitiesResult != 0 || capabilities == 0) {
        LOG(ERROR) << "[ZAVO_Command_Options_GetSDKCapabilities] failed with: " << capabilitiesResult;
    } else {
        SetSdkCapabilities(static_cast<long>(capabilities));
    }

    GetAvailableLights();
    GetAvailableGraphicFormats();
    Set_DoAuthenticity(reader_->GetStoredValue<int>("DoAuthenticity"));

    // The mode read here goes to the log only. The stored VideoMode is sent below whatever the
    // device answers.
    int64_t videoMode = 0;
    Execute(kGetWorkingVideoMode, int64_t{0}, &videoMode);
    LOG(INFO) << "[ZAVO_Command_Device_Connect] "
              << "Default video mode: " << static_cast<int32_t>(videoMode);
    const int wantedMode = reader_->GetStoredValue<int>("VideoMode");
    LOG(INFO) << "[ZAVO_Command_Device_Connect] "
              << "Set video mode to: " << wantedMode;
    Execute(kSetWorkingVideoMode, int64_t{wantedMode}, int64_t{0});
    LED(0, 0, 0, 1);
    LOG(INFO) << "[ZAVO_Command_Device_Connect] "
              << "Connected";
    return 0;
}

// Rebuilds deviceNames_ from nothing and returns true only when at least one device was counted;
// on false the map is left empty.
bool ParavonOptical::GetAvailableDevices() {
    // The device records stay the library's.
    const LibraryCall call(*this);
    deviceNames_.clear();
    if (!call || _ExecuteCommand == nullptr) {
        return false;
    }
    int64_t count = 0;
    Execute(kDeviceCount, int64_t{0}, &count);
    // The count is asked once before any pause, so a device that is already present costs no
    // delay. One that appears at the second retry costs two pauses.
    for (int retry = 0; count < 1 && retry < kDevicePollRetries; ++retry) {
        Pause(kDevicePollPause);
        LOG(INFO) << "[ZAVO_Command_Device_Count] returned 0";
        Execute(kDeviceCount, int64_t{0}, &count);
    }
    if (count < 1) {
        Pause(kDevicePollPause);
        LOG(INFO) << "[ZAVO_Command_Device_Count] returned 0";
        return false;
    }
    for (int64_t i = 0; i < count; ++i) {
        TQuorvexDeviceProperties* device = nullptr;
        Execute(kDeviceFeatures, i, &device);
        // A device whose record does not arrive still gets an entry, named "0_0" from this zeroed
        // record. The keys therefore run from 0 to count - 1 without a gap, which the index checks
        // against the map's size rely on.
        const TQuorvexDeviceProperties empty{};
        const std::string name = GetDeviceName(device != nullptr ? *device : empty);
        LOG(INFO) << "<Paravon> Device(" << i << "): " << name;
        deviceNames_[static_cast<int>(i)] = name;
    }
    reader_->StoreValue<int>("AvailableDevicesCount", static_cast<int>(count));
    return true;
}

// Has the library refresh its list before counting, and returns 0 when the refresh is refused.
// With no device present the call blocks for the pauses of GetAvailableDevices.
int ParavonOptical::Get_AvailableDevicesCount() {
    const LibraryCall call(*this);
    if (!call || _ExecuteCommand == nullptr) {
        return 0;
    }
    int64_t unused = 0;
    const int64_t result = Execute(kDeviceRefreshList, int64_t{0}, &unused);
    if (result != 0 && result != kRefreshAccepted) {
        LOG(ERROR) << "[ZAVO_Command_Device_RefreshList] returned " << result;
        return 0;
    }
    GetAvailableDevices();
    return static_cast<int>(deviceNames_.size());
}

// The index is checked against a fresh enumeration: with two devices 0 and 1 are stored, while 2
// or -1 leave the earlier choice in place. Storing it does not switch a running connection;
// ConnectDevice reads it the next time it runs.
void ParavonOptical::Set_ActiveDeviceIdx(int index) {
    const LibraryCall call(*this);
    if (!call || _ExecuteCommand == nullptr) {
        return;
    }
    int64_t unused = 0;
    const int64_t result = Execute(kDeviceRefreshList, int64_t{0}, &unused);
    if (result != 0 && result != kRefreshAccepted) {
        return;
    }
    GetAvailableDevices();
    if (index >= 0 && static_cast<size_t>(index) < deviceNames_.size()) {
        reader_->StoreValue<int>("ActiveDeviceIdx", index);
    }
}

// Copies values out of the record and keeps no pointer to it, since the record belongs to the
// library.
void ParavonOptical::SetDeviceProperties(const TQuorvexDeviceProperties* device) {
    if (device == nullptr) {
        return;
    }
    reader_->StoreValue<std::string>("DeviceSerialNumber", hex(device->SerialNumber));
    reader_->StoreValue<std::string>("DeviceLabelSerialNumber", hex(device->LabelSerialNumber));
    reader_->StoreValue<std::string>("DeviceID", GetDeviceName(*device));
    reader_->StoreValue<int>("DeviceFeatures", static_cast<int>(device->Features));
    reader_->StoreValue<int>("DeviceAvailableVideoModes", static_cast<int>(device->AvailableVideoModes));
    // Bit 0 of the feature word: 5 (binary 101) gives true, 4 (binary 100) gives false.
    reader_->StoreValue<bool>("BatteryPresent", (device->Features & 1u) != 0);
}

// Each row ties a stored property to a bit position. A word of 9 has bits 0 and 3 set, so CanScan
// and CanMRZOCR become true and the other twelve false.
void ParavonOptical::SetSdkCapabilities(long capabilities) {
    static constexpr struct {
        const char* property;
        int bit;
    } kFlags[] = {
        {"CanScan", 0},
        {"GlareCompensation", 18},
        {"CanSaveFiles", 1},
        {"CanLocateDocument", 2},
        {"CanMRZOCR", 3},
        {"CanVisualOCR", 4},
        {"CanVisualGraphics", 14},
        {"CanDocumentType", 13},
        {"CanBARCODE", 5},
        {"CanMRZTestQuality", 6},
        {"CanFDS", 7},
        {"CanOCRAnalize", 9},
        {"CanBayerImages", 11},
        {"CanProcessImages", 28},
    };
    // The highest bit tested is 28, so nothing is lost where long has only 32 bits.
    const auto bits = static_cast<uint64_t>(capabilities);
    for (const auto& flag : kFlags) {
        reader_->StoreValue<bool>(flag.property, ((bits >> flag.bit) & 1u) != 0);
    }
    // Bit 10 decides whether the second query is sent. Its low 32 bits are stored as a number, not
    // as a yes or no like the flags above.
    if ((bits & 0x400u) != 0) {
        int64_t auth = 0;
        Execute(kGetSdkAuthCapabilities, int64_t{0}, &auth);
        reader_->StoreValue<int>("CanAuthenticity", static_cast<int>(static_cast<uint32_t>(auth)));
    }
    UpdateOperationMode();
}

// Each light the device lists enters the map switched on, so until SetActiveLights is called the
// selection is the whole list.
void ParavonOptical::GetAvailableLights() {
    lights_.clear();
    if (!connected()) {
        return;
    }
    int64_t count = 0;
    Execute(kScanListCount, int64_t{0}, &count);
    LOG(INFO) << "[ZAVO_Command_Device_Light_ScanList_Count] result: " << count;
    for (int64_t i = 0; i < count; ++i) {
        int64_t light = 0;
        Execute(kScanListItem, i, &light);
        LOG(INFO) << "[ZAVO_Command_Device_Light_ScanList_Item] for " << i << " return value: " << light;
        // The variable starts at 0, so a command that writes nothing adds no entry.
        if (light != 0) {
            lights_[light] = true;
        }
    }
}

// A light that the device did not list is ignored, so a selection can never add keys to lights_.
void ParavonOptical::AddActiveLight(long light) {
    const auto found = lights_.find(light);
    if (found != lights_.end()) {
        found->second = true;
    }
}

// One requested bit can switch on several rows. A mask of 0x18 selects 24, 8 and 16, and 0x82
// selects 6 and 128, each only if the device lists that value.
void ParavonOptical::SetActiveLights(long mask) {
    for (auto& light : lights_) {
        light.second = false;
    }
    const auto bits = static_cast<uint64_t>(mask);
    const auto any = [bits](uint64_t of) { return (bits & of) != 0; };
    const struct {
        bool wanted;
        int64_t light;
    } rows[] = {
        {any(0x6) || any(0x800000), 6},
        {any(0x1000018), 24},
        {any(0x80), 128},
        {any(0x4000000), 0x4000000},
        {any(0xC00), 3072},
        {any(0x100), 256},
        {any(0x20), 32},
        {any(0x40), 64},
        {any(0x1000), 4096},
        {any(0x2000), 8192},
        {any(0x8), 8},
        {any(0x10), 16},
        {any(0x10000), 0x10000},
    };
    for (const auto& row : rows) {
        if (row.wanted) {
            AddActiveLight(static_cast<long>(row.light));
        }
    }
    // The selection reaches the device at once, so the next scan uses it.
    if (connected()) {
        UpdateActiveLights();
    }
}

// Joins the lights that are on bit by bit: 6 and 128 give 134. Entries may share bits, so 24, 8
// and 16 together still give 24.
long ParavonOptical::GetActiveLights() {
    int64_t selected = 0;
    for (const auto& [light, on] : lights_) {
        if (on) {
            selected |= light;
        }
    }
    return static_cast<long>(selected);
}

// Clearing comes first because the add commands extend the list; without it, lights of the
// previous selection would still be scanned.
void ParavonOptical::UpdateActiveLights() {
    Execute(kScanListClear, int64_t{0}, int64_t{0});
    for (const auto& [light, on] : lights_) {
        if (on) {
            Execute(kScanListAddTo, light, int64_t{0});
        }
    }
}

// Answers with the current selection, so a light that SetActiveLights switched off is missing from
// it.
long ParavonOptical::Get_DeviceAvailableLights() {
    const long lights = GetActiveLights();
    LOG(INFO) << "[Get_DeviceAvailableLights] result: " << lights;
    return lights;
}

void ParavonOptical::GetAvailableGraphicFormats() {
    // The names stay the library's.
    const LibraryCall call(*this);
    graphicFormats_.clear();
    if (!connected()) {
        return;
    }
    int64_t slot = 0;
    Execute(kGraphicFormatCount, int64_t{0}, &slot);
    // Only the low 32 bits are taken, as a signed number; a negative count makes the loop below
    // run zero times.
    const auto count = static_cast<int32_t>(slot);
    for (int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        Execute(kGraphicFormatName, int64_t{i}, &name);
        if (name != nullptr) {
            graphicFormats_[i] = name;
        }
    }
    Execute(kGraphicFormatSelect, int64_t{1}, int64_t{0});
}

// Enumerates anew on each call, so it may block for the pauses when no device is present.
std::string ParavonOptical::Get_AvailableDevices(long index) {
    if (!InitializeLibrary()) {
        return {};
    }
    GetAvailableDevices();
    const auto found = deviceNames_.find(static_cast<int>(index));
    // The range test uses the full index, not the one narrowed to int. Where long has 64 bits,
    // 4294967296 would narrow to 0 and find the first device, but it fails this test; a negative
    // index turns into a huge number and fails too.
    return static_cast<unsigned long>(index) < deviceNames_.size() && found != deviceNames_.end()
               ? found->second
               : std::string();
}

// Reads the map filled while connecting and sends no command, unlike Get_AvailableDevices.
std::string ParavonOptical::Get_AvailableGraphicFormats(long index) {
    const auto found = graphicFormats_.find(static_cast<int>(index));
    return static_cast<unsigned long>(index) < graphicFormats_.size() && found != graphicFormats_.end()
               ? found->second
               : std::string();
}
