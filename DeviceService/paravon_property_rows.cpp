// The 168 rows of the dispatcher's four property tables: each reader setting and read-out a
// client can name, with the adapter operations it is bound to. The rows are data, one line each,
// grouped by what they do; the constructor builds them once. How a value shows in log lines is the
// log table's (paravon_log_table.h), which the addon shares.
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_log_table.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_rfid.h"

namespace {

// How a row answers reads and takes values.
enum class Kind {
    Stored,       // no getter, no setter: answers and stores the value
    Action,       // an adapter setter runs, then the value is stored
    Live,         // an adapter getter answers; an adapter setter runs, then the value is stored
    Computed,     // an adapter getter answers; a set value is only stored
    ReadOut,      // read-only; answers the stored value, which adapters write
    LiveReadOut,  // read-only; an adapter getter answers
};

// A row bound, if at all, to the optical adapter.
template <class T>
struct Row {
    const char* name;
    Kind kind;
    T (ParavonOptical::*getter)() = nullptr;
    void (ParavonOptical::*setter)(T) = nullptr;
};

// A row without adapter operations; it fits the row type of any table.
struct PlainRow {
    const char* name;
    Kind kind;

    template <class T>
    constexpr operator Row<T>() const {
        return {name, kind, nullptr, nullptr};
    }
};

constexpr PlainRow stored(const char* name) {
    return {name, Kind::Stored};
}

constexpr PlainRow readOut(const char* name) {
    return {name, Kind::ReadOut};
}

template <class T>
constexpr Row<T> action(const char* name, void (ParavonOptical::*setter)(T)) {
    return {name, Kind::Action, nullptr, setter};
}

template <class T>
constexpr Row<T> live(const char* name, T (ParavonOptical::*getter)(), void (ParavonOptical::*setter)(T)) {
    return {name, Kind::Live, getter, setter};
}

template <class T>
constexpr Row<T> computed(const char* name, T (ParavonOptical::*getter)()) {
    return {name, Kind::Computed, getter, nullptr};
}

template <class T>
constexpr Row<T> liveReadOut(const char* name, T (ParavonOptical::*getter)()) {
    return {name, Kind::LiveReadOut, getter, nullptr};
}

using O = ParavonOptical;

// The bool rows but the two bound to the RFID adapter (see InitializeBoolProperties).
constexpr Row<bool> kBoolRows[] = {
    // Processing switches: the setter stores the value and recomputes the operation mode.
    action("DoReceiveAllScannedImages", &O::Set_DoReceiveAllScannedImages),
    action("DoGraphics", &O::Set_DoGraphics),
    action("DoReceiveImages", &O::Set_DoReceiveImages),
    action("DoLocateDocument", &O::Set_DoLocateDocument),
    action("DoDocumentType", &O::Set_DoDocumentType),
    action("DoMRZOCR", &O::Set_DoMRZOCR),
    action("DoVisualOCR", &O::Set_DoVisualOCR),
    action("DoBARCODE", &O::Set_DoBARCODE),
    action("DoMRZTestQuality", &O::Set_DoMRZTestQuality),
    action("DoNoColorCompensation", &O::Set_DoNoColorCompensation),
    action("DoNoDistortionCompensation", &O::Set_DoNoDistortionCompensation),
    action("DoOCRAnalize", &O::Set_DoOCRAnalize),
    action("DoExtMRZTestQuality", &O::Set_DoExtMRZTestQuality),
    // Library options sent at once.
    action("DoReaderLog", &O::Set_DoReaderLogging),
    action("GlareCompensation", &O::Set_GlareCompensation),
    action("MultiPageProcessing", &O::Set_MultiPageProcessingMode),
    action("SmartUV", &O::Set_SmartUV),
    action("RotateResultImages", &O::Set_RotateResultImages),
    // Library options sent while connected.
    action("QuickMRZProcessing", &O::Set_QuickMRZProcessing),
    action("QuickBoardingPassProcessing", &O::Set_QuickBoardingPassProcessing),
    action("UseVideodetection", &O::Set_UseVideoDetection),
    action("DetectAnyDocFormat", &O::Set_DetectAnyDocFormat),
    // Asked of the library at every read.
    liveReadOut("CalibrationNeeded", &O::Get_CalibrationNeeded),
    // Device capabilities, written on connect.
    readOut("CanScan"),
    readOut("CanSaveFiles"),
    readOut("CanLocateDocument"),
    readOut("CanMRZOCR"),
    readOut("CanVisualOCR"),
    readOut("CanBARCODE"),
    readOut("CanMRZTestQuality"),
    readOut("CanFDS"),
    readOut("CanOCRAnalize"),
    readOut("CanBayerImages"),
    readOut("CanDocumentType"),
    readOut("CanVisualGraphics"),
    readOut("CanProcessImages"),
    // Device state.
    readOut("Connected"),
    readOut("IsDocumentReady"),
    readOut("IsDeviceReady"),
    readOut("InCalibration"),
    readOut("BatteryPresent"),
    readOut("ChipWasDetected"),
    readOut("IsMobileComplex"),
    readOut("RFIDChipExpected"),
    readOut("RFIDIsExpectedChipFound"),
    readOut("RFIDProcessResultCode"),
    // Settings the service and the adapters read.
    stored("DoRFID"),
    stored("DoSound"),
    stored("SaveImages"),
    stored("XMLImageResults"),
    stored("JSONImageResults"),
    stored("XMLResults"),
    stored("JSONResults"),
    stored("RFIDPassiveAuth"),
    stored("RFIDSkipAA"),
    stored("RFIDUseOnlyExternalCSCAForML"),
    // Settings that are only kept, persisted or not.
    stored("AutoConnect"),
    stored("AutoScan"),
    stored("AsyncResultsSaving"),
    stored("AutoLoadFDS"),
    stored("ClearListOnStartAndConnect"),
    stored("CustomDocTypeMode"),
    stored("DoChangeOrientationByFace"),
    stored("DoCheckUpdates"),
    stored("DoRFIDDriverLog"),
    stored("DoRFIDLog"),
    stored("DoSendErrorReports"),
    stored("DoShowCandidats"),
    stored("DoShowWarningsAsErrors"),
    stored("DoSilentDBUpdate"),
    stored("InBackground"),
    stored("LoadDatabase"),
    stored("MakeScannedList"),
    stored("MRZAdvScheme"),
    stored("RecentResults"),
    stored("ResultsTaken"),
    stored("RFIDISOStrict"),
    stored("RFIDReadWithoutMRZ"),
    stored("RFIDUseEmbeddedPKD"),
    stored("SaveChangesOnExit"),
    stored("SaveOnlyIncorrectScans"),
    stored("SeparateOpticalReading"),
    stored("TXTResults"),
};

// The TriBool rows but the chip-check statuses of the RFID adapter.
constexpr Row<TriBool> kTriBoolRows[] = {
    // Computed from the optical adapter's current results at every read.
    liveReadOut("CheckStatusOptical", &O::Get_StatusOptical),
    liveReadOut("CheckStatusComplete", &O::Get_StatusOptical),
    liveReadOut("CheckStatusMRZ", &O::Get_StatusMRZ),
    liveReadOut("CheckStatusSecurity", &O::Get_StatusSecurity),
    liveReadOut("CheckStatusTextComparison", &O::Get_StatusTextComparison),
    liveReadOut("IsDocumentRecognized", &O::Get_IsDocumentRecognized),
    readOut("CheckStatusSecurityComplex"),
};

// The chip statuses and, in the same order, their getters; the getters are referred to only by a
// build with the RFID adapter.
constexpr const char* kRfidStatusNames[] = {
    "CheckStatusRFIDBAC", "CheckStatusRFIDPACE", "CheckStatusRFIDCA", "CheckStatusRFIDTA",
    "CheckStatusRFIDAA",  "CheckStatusRFIDRI",   "CheckStatusRFIDPA", "CheckStatusRFID",
};
constexpr TriBool (ParavonRFID::*kRfidStatusGetters[])() = {
    &ParavonRFID::Get_StatusRFIDBAC, &ParavonRFID::Get_StatusRFIDPACE, &ParavonRFID::Get_StatusRFIDCA,
    &ParavonRFID::Get_StatusRFIDTA,  &ParavonRFID::Get_StatusRFIDAA,   &ParavonRFID::Get_StatusRFIDRI,
    &ParavonRFID::Get_StatusRFIDPA,  &ParavonRFID::Get_StatusRFID,
};
static_assert(std::size(kRfidStatusNames) == std::size(kRfidStatusGetters));

// The int rows but "DeviceAvailableLights" (see InitializeIntProperties).
constexpr Row<int> kIntRows[] = {
    // Asked of and sent to the library at once.
    live("VideoMode", &O::GetVideoMode, &O::Set_VideoMode),
    live("UVExp", &O::Get_ParamLowLight, &O::Set_ParamLowLight),
    action("ActiveDeviceIdx", &O::Set_ActiveDeviceIdx),
    action("DoAuthenticity", &O::Set_DoAuthenticity),
    liveReadOut("AvailableDevicesCount", &O::Get_AvailableDevicesCount),
    liveReadOut("BatteryCount", &O::Get_BatteryCount),
    liveReadOut("BatteryStatus", &O::Get_BatteryStatus),
    liveReadOut("PagesCount", &O::Get_PagesCount),
    // Written on connect, or never.
    readOut("DeviceFeatures"),
    readOut("DeviceAvailableVideoModes"),
    readOut("DatabaseID"),
    readOut("GraphicFormatsCount"),
    readOut("LanguagesCount"),
    readOut("ProcessResultCode"),
    readOut("ResultPhotoHeight"),
    readOut("SystemBatteryStatus"),
    // Read by the RFID connect and the reading scenario.
    stored("ActiveRfidDeviceIdx"),
    stored("RFIDAuthProcType"),
    stored("RFIDBaseSMProcedure"),
    stored("RFIDPACEPasswordType"),
    stored("RFIDTerminalType"),
    stored("RFIDBaudrate"),
    stored("RFIDBufferSize"),
    stored("RFIDDatagroups"),
    // Written by the optical adapter on connect.
    stored("CanAuthenticity"),
    // Only kept.
    stored("ClearPeriod"),
    stored("CompressionRatio"),
    stored("FrequencyDivider"),
    stored("LexAnalysisDepth"),
    stored("MRZFileName"),
    stored("MRZFontsLimit"),
    stored("RFIDEDLDatagroups"),
    stored("RFIDOnlineTAToSignDataType"),
    stored("WindowHandle"),
};

constexpr Row<std::string> kStringRows[] = {
    liveReadOut("Version", &O::Get_OrlithVersion),
    liveReadOut("SDKPackageVersion", &O::Get_OrlithVersion),
    liveReadOut("DatabaseVersion", &O::Get_DatabaseVersion),
    // Reads give the zone of the current optical results; a set value is kept but never shown.
    computed("RFIDMRZ", &O::Get_RFIDMRZ),
    // Written on connect, or never.
    readOut("DeviceSerialNumber"),
    readOut("DeviceLabelSerialNumber"),
    readOut("DeviceID"),
    readOut("CurrentDebugLogFileName"),
    readOut("RFIDDriverVersion"),
    readOut("RFIDErrorsListXML"),
    readOut("RFIDFirmwareVersion"),
    readOut("RFIDVersion"),
    readOut("WorkTime"),
    // Read by the service and the adapters.
    stored("saveResultsPath"),
    stored("RFIDPKDFolder"),
    stored("RFIDEACPKDFolder"),
    stored("SavingFormatExtension"),
    stored("RFIDPassword"),
    // Only kept.
    stored("CurrentDocumentType"),
    stored("CurrentResultsFolder"),
    stored("CustomUpdateServerHost"),
    stored("CustomUpdateServerPassword"),
    stored("CustomUpdateServerUsername"),
    stored("FeedbackUserEmail"),
    stored("FeedbackUserName"),
    stored("OCRFieldsFilter"),
    stored("OracleButtonName"),
    stored("PhotoFileName"),
    stored("RecentResultsFolder"),
    stored("ResultsFolder"),
    stored("RFID_ResponseXML"),
    stored("TextResultsFileName"),
};

bool isReadOnly(Kind kind) {
    return kind == Kind::ReadOut || kind == Kind::LiveReadOut;
}

// Builds each row over the optical adapter, which lives as long as the tables.
template <class T, std::size_t N>
void addRows(PropertyTable<T>& table, const Row<T> (&rows)[N], ParavonOptical* optical) {
    for (const Row<T>& row : rows) {
        typename Property<T>::Getter getter;
        typename Property<T>::Setter setter;
        if (row.getter != nullptr) {
            getter = [optical, get = row.getter] { return (optical->*get)(); };
        }
        if (row.setter != nullptr) {
            setter = [optical, set = row.setter](const T& value) { (optical->*set)(value); };
        }
        table[row.name] = Property<T>(std::move(getter), std::move(setter), isReadOnly(row.kind));
    }
}

}  // namespace

// The RFID adapter can be dropped after a failed start while its rows stay: those rows reach it
// through the dispatcher, so without it their setters only store and their getters answer 2.

void Paravon::InitializeBoolProperties() {
    addRows(boolProperties_, kBoolRows, optical_.get());
    // A kept setting like its neighbours, which also switches full logging for debugging.
    boolProperties_["DoLog"] = Property<bool>({}, [this](const bool& on) { SetFullLogging(on); }, false);
    boolProperties_["RFIDTrustPKD"] = Property<bool>(
        {},
        [this](const bool& trust) {
            if constexpr (kWithRfidAdapter) {
                if (rfid_) {
                    rfid_->SetTrustPkd(trust);
                }
            }
        },
        false);
    boolProperties_["RFIDManualDetection"] = Property<bool>(
        {},
        [this](const bool& on) {
            if constexpr (kWithRfidAdapter) {
                if (rfid_) {
                    rfid_->SetManualDetectionMode(on);
                }
            }
        },
        false);
}

void Paravon::InitializeTriBoolProperties() {
    addRows(triBoolProperties_, kTriBoolRows, optical_.get());
    for (std::size_t i = 0; i < std::size(kRfidStatusNames); ++i) {
        if constexpr (kWithRfidAdapter) {
            triBoolProperties_[kRfidStatusNames[i]] = Property<TriBool>(
                [this, get = kRfidStatusGetters[i]] {
                    return rfid_ ? (rfid_.get()->*get)() : TriBool_Unknown;
                },
                {}, true);
        } else {
            triBoolProperties_[kRfidStatusNames[i]] =
                Property<TriBool>([] { return TriBool_Unknown; }, {}, true);
        }
    }
}

void Paravon::InitializeIntProperties() {
    addRows(intProperties_, kIntRows, optical_.get());
    intProperties_["DeviceAvailableLights"] = Property<int>(
        [optical = optical_.get()] { return static_cast<int>(optical->Get_DeviceAvailableLights()); }, {},
        true);
}

void Paravon::InitializeStringProperties() {
    addRows(stringProperties_, kStringRows, optical_.get());
}

paravon::MemberLog Paravon::PropertyLog(std::string_view name) const {
    if (const auto log = paravon::SettingLogOf(name)) {
        return *log;
    }
    // Every other row holds a switch, a number, a state, a path or a version; a name in no table
    // may hold anything.
    const bool known = boolProperties_.find(name) != boolProperties_.end() ||
                       triBoolProperties_.find(name) != triBoolProperties_.end() ||
                       intProperties_.find(name) != intProperties_.end() ||
                       stringProperties_.find(name) != stringProperties_.end();
    return known ? paravon::MemberLog::Shown : paravon::MemberLog::Data;
}
