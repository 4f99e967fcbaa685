// Tests of the reader settings over the recording adapters: every one of the 168 rows through
// "GetPropertyValue" and "SetPropertyValue", the request errors, the adapters' access by name,
// loading and saving the persisted settings (the saved file read back with Python's json module),
// rows bound to an RFID adapter that is gone, and stored values shared between threads.
#include "DeviceService/paravon.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon_config.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "support/tools.h"

namespace {

using paravon_test::adapterCalls;
using paravon_test::clearAdapterCalls;
using paravon_test::LogCapture;
using Texts = std::vector<std::string>;

// The value type of a setting, which picks the dispatcher's table (`Properties<bool>()` and so on)
// and the JSON form a request must use. TriBool is lopsided: a client's value would be a JSON
// boolean, the stored value is a number, and the answer is false, true or null.
enum class Type { Bool, TriBool, Int, String };
// Where a row's answer comes from and what a client's value does. Stored, Action and ReadOut rows
// answer the stored value; Live, Computed and LiveReadOut rows answer what their getter returns.
// Setting an Action or Live row calls the setter and then stores, while Stored and Computed rows
// only store. ReadOut and LiveReadOut rows refuse clients but can still be written by the adapters
// through `StoreValue`.
enum class Kind { Stored, Action, Live, Computed, ReadOut, LiveReadOut };

// One expected setting. Getter and setter are texts compared with the recorded adapter calls, not
// function pointers. A getter is recorded by its bare name, a setter with its argument appended,
// so "ParavonOptical::Set_VideoMode" given -7 is expected as "ParavonOptical::Set_VideoMode(-7)".
struct Row {
    const char* name;
    Type type;
    Kind kind;
    const char* getter;  // as the recording adapters name the call; null for none
    const char* setter;
};

// Short forms that keep a table row readable; the expectation maps of the tests below are keyed by
// them as well.
constexpr Type B = Type::Bool;
constexpr Type T3 = Type::TriBool;
constexpr Type I = Type::Int;
constexpr Type S = Type::String;

// Every row of the four tables, as the reader settings are documented.
const Row kRows[] = {
    // bool: processing switches
    {"DoReceiveAllScannedImages", B, Kind::Action, nullptr, "ParavonOptical::Set_DoReceiveAllScannedImages"},
    {"DoGraphics", B, Kind::Action, nullptr, "ParavonOptical::Set_DoGraphics"},
    {"DoReceiveImages", B, Kind::Action, nullptr, "ParavonOptical::Set_DoReceiveImages"},
    {"DoLocateDocument", B, Kind::Action, nullptr, "ParavonOptical::Set_DoLocateDocument"},
    {"DoDocumentType", B, Kind::Action, nullptr, "ParavonOptical::Set_DoDocumentType"},
    {"DoMRZOCR", B, Kind::Action, nullptr, "ParavonOptical::Set_DoMRZOCR"},
    {"DoVisualOCR", B, Kind::Action, nullptr, "ParavonOptical::Set_DoVisualOCR"},
    {"DoBARCODE", B, Kind::Action, nullptr, "ParavonOptical::Set_DoBARCODE"},
    {"DoMRZTestQuality", B, Kind::Action, nullptr, "ParavonOptical::Set_DoMRZTestQuality"},
    {"DoNoColorCompensation", B, Kind::Action, nullptr, "ParavonOptical::Set_DoNoColorCompensation"},
    {"DoNoDistortionCompensation", B, Kind::Action, nullptr,
     "ParavonOptical::Set_DoNoDistortionCompensation"},
    {"DoOCRAnalize", B, Kind::Action, nullptr, "ParavonOptical::Set_DoOCRAnalize"},
    {"DoExtMRZTestQuality", B, Kind::Action, nullptr, "ParavonOptical::Set_DoExtMRZTestQuality"},
    // bool: library options
    {"DoReaderLog", B, Kind::Action, nullptr, "ParavonOptical::Set_DoReaderLogging"},
    {"GlareCompensation", B, Kind::Action, nullptr, "ParavonOptical::Set_GlareCompensation"},
    {"MultiPageProcessing", B, Kind::Action, nullptr, "ParavonOptical::Set_MultiPageProcessingMode"},
    {"SmartUV", B, Kind::Action, nullptr, "ParavonOptical::Set_SmartUV"},
    {"RotateResultImages", B, Kind::Action, nullptr, "ParavonOptical::Set_RotateResultImages"},
    {"QuickMRZProcessing", B, Kind::Action, nullptr, "ParavonOptical::Set_QuickMRZProcessing"},
    {"QuickBoardingPassProcessing", B, Kind::Action, nullptr,
     "ParavonOptical::Set_QuickBoardingPassProcessing"},
    {"UseVideodetection", B, Kind::Action, nullptr, "ParavonOptical::Set_UseVideoDetection"},
    {"DetectAnyDocFormat", B, Kind::Action, nullptr, "ParavonOptical::Set_DetectAnyDocFormat"},
    // bool: RFID settings
    {"RFIDTrustPKD", B, Kind::Action, nullptr, "ParavonRFID::SetTrustPkd"},
    {"RFIDManualDetection", B, Kind::Action, nullptr, "ParavonRFID::SetManualDetectionMode"},
    // bool: read-outs
    {"CalibrationNeeded", B, Kind::LiveReadOut, "ParavonOptical::Get_CalibrationNeeded", nullptr},
    {"CanScan", B, Kind::ReadOut, nullptr, nullptr},
    {"CanSaveFiles", B, Kind::ReadOut, nullptr, nullptr},
    {"CanLocateDocument", B, Kind::ReadOut, nullptr, nullptr},
    {"CanMRZOCR", B, Kind::ReadOut, nullptr, nullptr},
    {"CanVisualOCR", B, Kind::ReadOut, nullptr, nullptr},
    {"CanBARCODE", B, Kind::ReadOut, nullptr, nullptr},
    {"CanMRZTestQuality", B, Kind::ReadOut, nullptr, nullptr},
    {"CanFDS", B, Kind::ReadOut, nullptr, nullptr},
    {"CanOCRAnalize", B, Kind::ReadOut, nullptr, nullptr},
    {"CanBayerImages", B, Kind::ReadOut, nullptr, nullptr},
    {"CanDocumentType", B, Kind::ReadOut, nullptr, nullptr},
    {"CanVisualGraphics", B, Kind::ReadOut, nullptr, nullptr},
    {"CanProcessImages", B, Kind::ReadOut, nullptr, nullptr},
    {"Connected", B, Kind::ReadOut, nullptr, nullptr},
    {"IsDocumentReady", B, Kind::ReadOut, nullptr, nullptr},
    {"IsDeviceReady", B, Kind::ReadOut, nullptr, nullptr},
    {"InCalibration", B, Kind::ReadOut, nullptr, nullptr},
    {"BatteryPresent", B, Kind::ReadOut, nullptr, nullptr},
    {"ChipWasDetected", B, Kind::ReadOut, nullptr, nullptr},
    {"IsMobileComplex", B, Kind::ReadOut, nullptr, nullptr},
    {"RFIDChipExpected", B, Kind::ReadOut, nullptr, nullptr},
    {"RFIDIsExpectedChipFound", B, Kind::ReadOut, nullptr, nullptr},
    {"RFIDProcessResultCode", B, Kind::ReadOut, nullptr, nullptr},
    // bool: stored settings
    {"DoRFID", B, Kind::Stored, nullptr, nullptr},
    {"DoSound", B, Kind::Stored, nullptr, nullptr},
    {"SaveImages", B, Kind::Stored, nullptr, nullptr},
    {"XMLImageResults", B, Kind::Stored, nullptr, nullptr},
    {"JSONImageResults", B, Kind::Stored, nullptr, nullptr},
    {"XMLResults", B, Kind::Stored, nullptr, nullptr},
    {"JSONResults", B, Kind::Stored, nullptr, nullptr},
    {"RFIDPassiveAuth", B, Kind::Stored, nullptr, nullptr},
    {"RFIDSkipAA", B, Kind::Stored, nullptr, nullptr},
    {"RFIDUseOnlyExternalCSCAForML", B, Kind::Stored, nullptr, nullptr},
    {"AutoConnect", B, Kind::Stored, nullptr, nullptr},
    {"AutoScan", B, Kind::Stored, nullptr, nullptr},
    {"AsyncResultsSaving", B, Kind::Stored, nullptr, nullptr},
    {"AutoLoadFDS", B, Kind::Stored, nullptr, nullptr},
    {"ClearListOnStartAndConnect", B, Kind::Stored, nullptr, nullptr},
    {"CustomDocTypeMode", B, Kind::Stored, nullptr, nullptr},
    {"DoChangeOrientationByFace", B, Kind::Stored, nullptr, nullptr},
    {"DoCheckUpdates", B, Kind::Stored, nullptr, nullptr},
    {"DoLog", B, Kind::Stored, nullptr, nullptr},
    {"DoRFIDDriverLog", B, Kind::Stored, nullptr, nullptr},
    {"DoRFIDLog", B, Kind::Stored, nullptr, nullptr},
    {"DoSendErrorReports", B, Kind::Stored, nullptr, nullptr},
    {"DoShowCandidats", B, Kind::Stored, nullptr, nullptr},
    {"DoShowWarningsAsErrors", B, Kind::Stored, nullptr, nullptr},
    {"DoSilentDBUpdate", B, Kind::Stored, nullptr, nullptr},
    {"InBackground", B, Kind::Stored, nullptr, nullptr},
    {"LoadDatabase", B, Kind::Stored, nullptr, nullptr},
    {"MakeScannedList", B, Kind::Stored, nullptr, nullptr},
    {"MRZAdvScheme", B, Kind::Stored, nullptr, nullptr},
    {"RecentResults", B, Kind::Stored, nullptr, nullptr},
    {"ResultsTaken", B, Kind::Stored, nullptr, nullptr},
    {"RFIDISOStrict", B, Kind::Stored, nullptr, nullptr},
    {"RFIDReadWithoutMRZ", B, Kind::Stored, nullptr, nullptr},
    {"RFIDUseEmbeddedPKD", B, Kind::Stored, nullptr, nullptr},
    {"SaveChangesOnExit", B, Kind::Stored, nullptr, nullptr},
    {"SaveOnlyIncorrectScans", B, Kind::Stored, nullptr, nullptr},
    {"SeparateOpticalReading", B, Kind::Stored, nullptr, nullptr},
    {"TXTResults", B, Kind::Stored, nullptr, nullptr},
    // TriBool
    {"CheckStatusOptical", T3, Kind::LiveReadOut, "ParavonOptical::Get_StatusOptical", nullptr},
    {"CheckStatusComplete", T3, Kind::LiveReadOut, "ParavonOptical::Get_StatusOptical", nullptr},
    {"CheckStatusMRZ", T3, Kind::LiveReadOut, "ParavonOptical::Get_StatusMRZ", nullptr},
    {"CheckStatusSecurity", T3, Kind::LiveReadOut, "ParavonOptical::Get_StatusSecurity", nullptr},
    {"CheckStatusTextComparison", T3, Kind::LiveReadOut, "ParavonOptical::Get_StatusTextComparison", nullptr},
    {"IsDocumentRecognized", T3, Kind::LiveReadOut, "ParavonOptical::Get_IsDocumentRecognized", nullptr},
    {"CheckStatusRFIDBAC", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDBAC", nullptr},
    {"CheckStatusRFIDPACE", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDPACE", nullptr},
    {"CheckStatusRFIDCA", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDCA", nullptr},
    {"CheckStatusRFIDTA", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDTA", nullptr},
    {"CheckStatusRFIDAA", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDAA", nullptr},
    {"CheckStatusRFIDRI", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDRI", nullptr},
    {"CheckStatusRFIDPA", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFIDPA", nullptr},
    {"CheckStatusRFID", T3, Kind::LiveReadOut, "ParavonRFID::Get_StatusRFID", nullptr},
    {"CheckStatusSecurityComplex", T3, Kind::ReadOut, nullptr, nullptr},
    // int
    {"VideoMode", I, Kind::Live, "ParavonOptical::GetVideoMode", "ParavonOptical::Set_VideoMode"},
    {"UVExp", I, Kind::Live, "ParavonOptical::Get_ParamLowLight", "ParavonOptical::Set_ParamLowLight"},
    {"ActiveDeviceIdx", I, Kind::Action, nullptr, "ParavonOptical::Set_ActiveDeviceIdx"},
    {"DoAuthenticity", I, Kind::Action, nullptr, "ParavonOptical::Set_DoAuthenticity"},
    {"AvailableDevicesCount", I, Kind::LiveReadOut, "ParavonOptical::Get_AvailableDevicesCount", nullptr},
    {"BatteryCount", I, Kind::LiveReadOut, "ParavonOptical::Get_BatteryCount", nullptr},
    {"BatteryStatus", I, Kind::LiveReadOut, "ParavonOptical::Get_BatteryStatus", nullptr},
    {"DeviceAvailableLights", I, Kind::LiveReadOut, "ParavonOptical::Get_DeviceAvailableLights", nullptr},
    {"PagesCount", I, Kind::LiveReadOut, "ParavonOptical::Get_PagesCount", nullptr},
    {"DeviceFeatures", I, Kind::ReadOut, nullptr, nullptr},
    {"DeviceAvailableVideoModes", I, Kind::ReadOut, nullptr, nullptr},
    {"DatabaseID", I, Kind::ReadOut, nullptr, nullptr},
    {"GraphicFormatsCount", I, Kind::ReadOut, nullptr, nullptr},
    {"LanguagesCount", I, Kind::ReadOut, nullptr, nullptr},
    {"ProcessResultCode", I, Kind::ReadOut, nullptr, nullptr},
    {"ResultPhotoHeight", I, Kind::ReadOut, nullptr, nullptr},
    {"SystemBatteryStatus", I, Kind::ReadOut, nullptr, nullptr},
    {"ActiveRfidDeviceIdx", I, Kind::Stored, nullptr, nullptr},
    {"RFIDAuthProcType", I, Kind::Stored, nullptr, nullptr},
    {"RFIDBaseSMProcedure", I, Kind::Stored, nullptr, nullptr},
    {"RFIDPACEPasswordType", I, Kind::Stored, nullptr, nullptr},
    {"RFIDTerminalType", I, Kind::Stored, nullptr, nullptr},
    {"RFIDBaudrate", I, Kind::Stored, nullptr, nullptr},
    {"RFIDBufferSize", I, Kind::Stored, nullptr, nullptr},
    {"RFIDDatagroups", I, Kind::Stored, nullptr, nullptr},
    {"CanAuthenticity", I, Kind::Stored, nullptr, nullptr},
    {"ClearPeriod", I, Kind::Stored, nullptr, nullptr},
    {"CompressionRatio", I, Kind::Stored, nullptr, nullptr},
    {"FrequencyDivider", I, Kind::Stored, nullptr, nullptr},
    {"LexAnalysisDepth", I, Kind::Stored, nullptr, nullptr},
    {"MRZFileName", I, Kind::Stored, nullptr, nullptr},
    {"MRZFontsLimit", I, Kind::Stored, nullptr, nullptr},
    {"RFIDEDLDatagroups", I, Kind::Stored, nullptr, nullptr},
    {"RFIDOnlineTAToSignDataType", I, Kind::Stored, nullptr, nullptr},
    {"WindowHandle", I, Kind::Stored, nullptr, nullptr},
    // string
    {"Version", S, Kind::LiveReadOut, "ParavonOptical::Get_OrlithVersion", nullptr},
    {"SDKPackageVersion", S, Kind::LiveReadOut, "ParavonOptical::Get_OrlithVersion", nullptr},
    {"DatabaseVersion", S, Kind::LiveReadOut, "ParavonOptical::Get_DatabaseVersion", nullptr},
    {"RFIDMRZ", S, Kind::Computed, "ParavonOptical::Get_RFIDMRZ", nullptr},
    {"DeviceSerialNumber", S, Kind::ReadOut, nullptr, nullptr},
    {"DeviceLabelSerialNumber", S, Kind::ReadOut, nullptr, nullptr},
    {"DeviceID", S, Kind::ReadOut, nullptr, nullptr},
    {"CurrentDebugLogFileName", S, Kind::ReadOut, nullptr, nullptr},
    {"RFIDDriverVersion", S, Kind::ReadOut, nullptr, nullptr},
    {"RFIDErrorsListXML", S, Kind::ReadOut, nullptr, nullptr},
    {"RFIDFirmwareVersion", S, Kind::ReadOut, nullptr, nullptr},
    {"RFIDVersion", S, Kind::ReadOut, nullptr, nullptr},
    {"WorkTime", S, Kind::ReadOut, nullptr, nullptr},
    {"saveResultsPath", S, Kind::Stored, nullptr, nullptr},
    {"RFIDPKDFolder", S, Kind::Stored, nullptr, nullptr},
    {"RFIDEACPKDFolder", S, Kind::Stored, nullptr, nullptr},
    {"SavingFormatExtension", S, Kind::Stored, nullptr, nullptr},
    {"RFIDPassword", S, Kind::Stored, nullptr, nullptr},
    {"CurrentDocumentType", S, Kind::Stored, nullptr, nullptr},
    {"CurrentResultsFolder", S, Kind::Stored, nullptr, nullptr},
    {"CustomUpdateServerHost", S, Kind::Stored, nullptr, nullptr},
    {"CustomUpdateServerPassword", S, Kind::Stored, nullptr, nullptr},
    {"CustomUpdateServerUsername", S, Kind::Stored, nullptr, nullptr},
    {"FeedbackUserEmail", S, Kind::Stored, nullptr, nullptr},
    {"FeedbackUserName", S, Kind::Stored, nullptr, nullptr},
    {"OCRFieldsFilter", S, Kind::Stored, nullptr, nullptr},
    {"OracleButtonName", S, Kind::Stored, nullptr, nullptr},
    {"PhotoFileName", S, Kind::Stored, nullptr, nullptr},
    {"RecentResultsFolder", S, Kind::Stored, nullptr, nullptr},
    {"ResultsFolder", S, Kind::Stored, nullptr, nullptr},
    {"RFID_ResponseXML", S, Kind::Stored, nullptr, nullptr},
    {"TextResultsFileName", S, Kind::Stored, nullptr, nullptr},
};

// The persisted settings in their load and save order; two int names stand twice.
const Texts kBoolKeys = {
    "AutoScan",           "AutoConnect",       "QuickBoardingPassProcessing",
    "QuickMRZProcessing", "UseVideodetection", "DoLocateDocument",
    "DoDocumentType",     "DoMRZOCR",          "DoGraphics",
    "DoVisualOCR",        "DoBARCODE",         "DoMRZTestQuality",
    "DoOCRAnalize",       "DoReceiveImages",   "DoReceiveAllScannedImages",
    "RFIDPassiveAuth",    "RFIDSkipAA",        "DoRFID",
    "SaveImages",         "XMLResults",        "JSONResults",
    "XMLImageResults",    "JSONImageResults",  "GlareCompensation",
    "RotateResultImages", "SmartUV",           "RFIDTrustPKD",
};
// Fourteen entries for twelve names. Loading walks the list entry by entry, so it logs
// RFIDAuthProcType and RFIDBaseSMProcedure twice, while saving writes each name once. Removing the
// repeats here would break the expected log lines of the loading test.
const Texts kIntKeys = {
    "ActiveDeviceIdx",      "ActiveRfidDeviceIdx", "DoAuthenticity",
    "RFIDTerminalType",     "RFIDAuthProcType",    "RFIDBaseSMProcedure",
    "RFIDPACEPasswordType", "VideoMode",           "UVExp",
    "RFIDDatagroups",       "RFIDBaudrate",        "RFIDBufferSize",
    "RFIDAuthProcType",     "RFIDBaseSMProcedure",
};
// Three names without a repeat, which is why the count of persisted names below adds this list's
// size directly instead of going through a set.
const Texts kStringKeys = {"saveResultsPath", "RFIDEACPKDFolder", "RFIDPKDFolder"};

// Computed is deliberately not among these: RFIDMRZ accepts and stores a client's text even though
// reading it still answers what the getter returns.
bool readOnly(Kind kind) {
    return kind == Kind::ReadOut || kind == Kind::LiveReadOut;
}

// Used only to label a failing row in the test output. The empty text after the switch is reached
// only by a value outside the four enumerators.
const char* typeName(Type type) {
    switch (type) {
        case Type::Bool:
            return "bool";
        case Type::TriBool:
            return "TriBool";
        case Type::Int:
            return "int";
        case Type::String:
            return "string";
    }
    return "";
}

// Reduces a dispatcher table to its names. As a set, the result compares equal to the expected
// names whatever order the table iterates in, and a difference shows the names that are missing or
// extra.
template <class T>
std::set<std::string> namesOf(const PropertyTable<T>& table) {
    std::set<std::string> names;
    for (const auto& [name, row] : table) {
        names.insert(name);
    }
    return names;
}

// A dispatcher over recording adapters, which log each call and return preset answers. Those
// answers, the call record and the configuration object are shared by the whole test program, not
// owned by the fixture, so each test resets what it depends on. The members are built in
// declaration order and destroyed in reverse: the dispatcher goes first and the folder it uses
// goes last.
class PropertiesTest : public ::testing::Test {
protected:
    // Runs after the member initialisers, so it also discards calls recorded while the dispatcher
    // was being constructed; a test therefore begins with an empty call record and no preset
    // answers.
    void SetUp() override {
        paravon_test::clearAnswers();
        clearAdapterCalls();
    }
    // Answers outlive the fixture, so one left behind would change what the getters return in the
    // next test.
    void TearDown() override { paravon_test::clearAnswers(); }

    // Sends one request on the calling thread and returns the reply text. `ProcessMsg` is expected
    // to return true even when the reply is an error text, because true means the request was
    // handled. The check is an EXPECT since gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_->ProcessMsg(request, text)) << request;
        return text;
    }
    // The name goes into the JSON text unescaped, so it must hold no quote or backslash; requests
    // with odd names are written out in full in the request test instead.
    std::string get(const std::string& name) {
        return reply(R"({"command": "GetPropertyValue", "property": ")" + name + R"("})");
    }
    // The value is pasted in as JSON text, so the caller brings the quotes of a string: `-7` for
    // an int, but `"/tmp/x"` with its quotes for a path. The reply has a space after the colon,
    // `{"result": true}`, unlike the reply to a read, and the tests compare both exactly.
    std::string set(const std::string& name, const std::string& jsonValue) {
        return reply(R"({"command": "SetPropertyValue", "property": ")" + name + R"(", "value": )" +
                     jsonValue + "}");
    }

    // The stored value of a row, as its JSON form.
    std::string storedJson(const Row& row) {
        // Reads through `GetStoredValue`, which never asks a getter, so a test can tell the stored
        // value from the live answer. Two forms differ from a client's reply: TriBool appears as
        // its number, 1 for true, and a string is quoted without escaping what is inside it.
        switch (row.type) {
            case Type::Bool:
                return paravon_->GetStoredValue<bool>(row.name) ? "true" : "false";
            case Type::TriBool:
                return std::to_string(paravon_->GetStoredValue<TriBool>(row.name));
            case Type::Int:
                return std::to_string(paravon_->GetStoredValue<int>(row.name));
            case Type::String:
                return "\"" + paravon_->GetStoredValue<std::string>(row.name) + "\"";
        }
        return "";
    }

    // Writes the configuration file and starts a new dispatcher over it.
    void start(const std::string& config) {
        // The old dispatcher goes before the new one is made because both use the same
        // notification endpoint. The configuration must be read before the new dispatcher starts,
        // since start-up takes the settings from it.
        paravon_.reset();
        paravon_test::writeFile(configPath_, config);
        ASSERT_TRUE(ParavonConfig::get().Init(configPath_));
        paravon_ = std::make_unique<Paravon>("ipc://" + dir_.file("notification.ipc"));
        ASSERT_TRUE(paravon_->Initialize());
        // Starting up pushes the loaded settings into the adapters. Those calls are dropped so
        // that a test sees only the calls its own requests cause.
        clearAdapterCalls();
    }

    // Declared before the library, the configuration path and the dispatcher because their
    // initialisers build paths from it. Moving it below them would have them use an object that is
    // not yet constructed.
    paravon_test::TempDir dir_;
    // A file that the recording adapters take for a loadable library.
    std::string library_ = [this] {
        // Written while the fixture is being built, so the path already exists when a test names
        // it as "LibOrlith40" in its configuration.
        paravon_test::writeFile(dir_.file("lib.so"), std::string("stand-in"));
        return dir_.file("lib.so");
    }();
    // Only a path at this point. The file appears when a test writes it or calls `start`.
    std::string configPath_ = dir_.file("paravon.conf");
    // Declared before the dispatcher, so it also captures what construction logs; a test that
    // compares log lines must clear it first.
    LogCapture log_;
    // Constructed but not initialised. That is enough for requests, for loading settings and for
    // the calls to both adapters, so only tests that need a real start-up with a configuration
    // call `start`.
    std::unique_ptr<Paravon> paravon_ = std::make_unique<Paravon>("ipc://" + dir_.file("notification.ipc"));
};

// Works in two steps: the expected rows are first checked against fixed counts, then the
// dispatcher's tables are compared with the expected names. The first step keeps a row
// accidentally dropped from both sides from going unnoticed.
TEST_F(PropertiesTest, TablesHoldEveryRowOnceWithTheDocumentedKinds) {
    std::map<Type, std::set<std::string>> names;
    // A type and kind without rows gets no entry at all, so the map comparison below also proves
    // that such pairs do not exist, for example a string row of kind Action.
    std::map<std::pair<Type, Kind>, int> kinds;
    for (const Row& row : kRows) {
        // `insert` reports false when the same type already has the name, which catches a row
        // pasted twice.
        EXPECT_TRUE(names[row.type].insert(row.name).second) << row.name;
        ++kinds[{row.type, row.kind}];
    }
    EXPECT_EQ(std::size(kRows), 168u);
    // The counts add up by type to 86 bool, 15 TriBool, 35 int and 32 string rows, together 168. A
    // new row needs its entry in the table, its count here and the total above; bool and int rows
    // also change the table sizes checked in the test of the adapters' access by name.
    const std::map<std::pair<Type, Kind>, int> documented = {
        {{B, Kind::Stored}, 38},     {{B, Kind::Action}, 24},     {{B, Kind::ReadOut}, 23},
        {{B, Kind::LiveReadOut}, 1}, {{T3, Kind::ReadOut}, 1},    {{T3, Kind::LiveReadOut}, 14},
        {{I, Kind::Stored}, 18},     {{I, Kind::Action}, 2},      {{I, Kind::Live}, 2},
        {{I, Kind::ReadOut}, 8},     {{I, Kind::LiveReadOut}, 5}, {{S, Kind::Stored}, 19},
        {{S, Kind::Computed}, 1},    {{S, Kind::ReadOut}, 9},     {{S, Kind::LiveReadOut}, 3},
    };
    EXPECT_EQ(kinds, documented);

    // The dispatcher's tables hold exactly these names, each in one table only.
    EXPECT_EQ(namesOf(paravon_->Properties<bool>()), names[B]);
    EXPECT_EQ(namesOf(paravon_->Properties<TriBool>()), names[T3]);
    EXPECT_EQ(namesOf(paravon_->Properties<int>()), names[I]);
    EXPECT_EQ(namesOf(paravon_->Properties<std::string>()), names[S]);

    // Every persisted name stands in the table of its type and takes values.
    const auto settable = [](Type type, const std::string& name) {
        // A persisted name must accept values because loading writes the configured value into its
        // row. A name such as "Connected" would fail here: it stands in the bool table but is a
        // read-out.
        return std::any_of(std::begin(kRows), std::end(kRows), [&](const Row& row) {
            return row.type == type && row.name == name && !readOnly(row.kind);
        });
    };
    for (const auto& key : kBoolKeys) {
        EXPECT_TRUE(settable(B, key)) << key;
    }
    for (const auto& key : kIntKeys) {
        EXPECT_TRUE(settable(I, key)) << key;
    }
    for (const auto& key : kStringKeys) {
        EXPECT_TRUE(settable(S, key)) << key;
    }
    // 27 bool names, 12 distinct int names and 3 string names make 42. The sets fold the int names
    // that are listed twice.
    EXPECT_EQ(std::set<std::string>(kBoolKeys.begin(), kBoolKeys.end()).size() +
                  std::set<std::string>(kIntKeys.begin(), kIntKeys.end()).size() + kStringKeys.size(),
              42u);
}

// Takes each row through four steps: read it untouched, offer values of the wrong type, offer a
// fitting value, read it back. One dispatcher serves all the rows, so finding each row still at
// its initial value also shows that setting the earlier rows did not spill over into it.
TEST_F(PropertiesTest, EveryRowAnswersAndTakesValuesByItsKind) {
    // A value of each JSON type that "SetPropertyValue" accepts; a row takes only one of them
    // (bool and TriBool rows a boolean).
    const std::map<Type, std::string> fitting = {
        {B, "true"}, {T3, "true"}, {I, "-7"}, {S, R"("/tmp/x \"q\"")"}};
    // TriBool has no text of its own here because it shares "true" with bool. Each row therefore
    // accepts or refuses one of the three by its kind, and the other two must be refused by type.
    const Texts jsonValues = {fitting.at(B), fitting.at(I), fitting.at(S)};
    // The reply to a read before anything was stored. Only TriBool differs from the stored form
    // further down: its stored 0 is answered as false.
    const std::map<Type, std::string> initial = {{B, "false"}, {T3, "false"}, {I, "0"}, {S, R"("")"}};
    // The stored form of the fitting value (TriBool stores 1 for true).
    const std::map<Type, std::string> storedFitting = {
        {B, "true"}, {T3, "1"}, {I, "-7"}, {S, R"("/tmp/x "q"")"}};
    const std::map<Type, std::string> storedInitial = {{B, "false"}, {T3, "0"}, {I, "0"}, {S, R"("")"}};
    // Only bool and int rows have setters in the table. A string or TriBool row given a setter
    // needs an entry here too, otherwise `at` throws when that row is reached.
    const std::map<Type, std::string> setterArgument = {{B, "(true)"}, {I, "(-7)"}};

    // Numbers the rows from 1 so that neighbouring rows can be given different getter answers.
    int index = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(typeName(row.type)) + " " + row.name);
        ++index;
        // Some rows share a getter: CheckStatusOptical and CheckStatusComplete both ask
        // Get_StatusOptical. Clearing per row keeps the answer preset for one row from satisfying
        // another.
        paravon_test::clearAnswers();
        // A live row answers what its getter answers, different for each row.
        std::string answer;
        if (row.getter != nullptr) {
            switch (row.type) {
                case Type::Bool:
                    paravon_test::setAnswer(row.getter, 1);
                    answer = "true";
                    break;
                case Type::TriBool:
                    // Cycles through the three states by row number. The TriBool rows follow 86
                    // bool rows, so CheckStatusOptical is number 87, and 87 % 3 = 0 gives false;
                    // CheckStatusComplete is 88 and gives true; CheckStatusMRZ is 89 and gives
                    // null.
                    paravon_test::setAnswer(row.getter, index % 3);
                    answer = index % 3 == 0 ? "false" : index % 3 == 1 ? "true" : "null";
                    break;
                case Type::Int:
                    // Far from both the initial 0 and the -7 set later, so a stored value cannot
                    // pass for a live one. VideoMode, as row 102, answers 1102.
                    paravon_test::setAnswer(row.getter, 1000 + index);
                    answer = std::to_string(1000 + index);
                    break;
                case Type::String:
                    // Carries the row's name, so Version and SDKPackageVersion, which share a
                    // getter, are still expected to answer different texts.
                    paravon_test::setTextAnswer(row.getter, std::string("answer of ") + row.name);
                    answer = std::string("\"answer of ") + row.name + "\"";
                    break;
            }
        }
        // A read must make exactly this one call, or none for a row that answers from its stored
        // value. Because the whole record is compared, a second call or a call to another method
        // fails as well.
        const Texts getterCall = row.getter != nullptr ? Texts{row.getter} : Texts{};

        clearAdapterCalls();
        EXPECT_EQ(get(row.name),
                  "{\"result\":" + (row.getter != nullptr ? answer : initial.at(row.type)) + "}");
        EXPECT_EQ(adapterCalls(), getterCall);

        // Values of another JSON type pass the row over: refused, nothing called or changed.
        clearAdapterCalls();
        for (const auto& value : jsonValues) {
            if (value != fitting.at(row.type)) {
                EXPECT_EQ(set(row.name, value), R"({"result": false})") << value;
            }
        }
        EXPECT_EQ(adapterCalls(), Texts{});
        // The replies alone would not show a value that was stored and then reported as refused,
        // so the stored value is looked at directly.
        EXPECT_EQ(storedJson(row), storedInitial.at(row.type));

        clearAdapterCalls();
        // The value has the right type here, so the refusal comes from the row's kind alone. A
        // client cannot tell the two refusals apart, since both answer a false result.
        if (readOnly(row.kind)) {
            EXPECT_EQ(set(row.name, fitting.at(row.type)), R"({"result": false})");
            EXPECT_EQ(adapterCalls(), Texts{});
            EXPECT_EQ(storedJson(row), storedInitial.at(row.type));
        } else {
            EXPECT_EQ(set(row.name, fitting.at(row.type)), R"({"result": true})");
            // The setter is called with the value, then the value is stored.
            const Texts setterCall =
                row.setter != nullptr ? Texts{row.setter + setterArgument.at(row.type)} : Texts{};
            // An empty list is expected for Stored and Computed rows: their new value must reach
            // no adapter.
            EXPECT_EQ(adapterCalls(), setterCall);
            EXPECT_EQ(storedJson(row), storedFitting.at(row.type));
        }

        clearAdapterCalls();
        // The getter takes precedence over what was just stored. VideoMode set to -7 keeps
        // answering 1102 although -7 is its stored value, and RFIDMRZ behaves the same way.
        // Without a getter, a read-only row still shows its initial value and the others show the
        // new one.
        const std::string readBack = row.getter != nullptr ? answer
                                     : readOnly(row.kind)  ? initial.at(row.type)
                                                           : fitting.at(row.type);
        EXPECT_EQ(get(row.name), "{\"result\":" + readBack + "}");
        EXPECT_EQ(adapterCalls(), getterCall);
    }
}

// Separates two kinds of refusal. A value no row could take (null, a fraction, an array, an object
// or an integer outside 32 bits) is answered as if the member were missing. A usable value that
// does not suit the named row, or a name in no table, gives a false result.
TEST_F(PropertiesTest, RequestsWithoutUsableMembersGetTheFixedTexts) {
    const std::string missingProperty =
        R"({"error": "Can't find 'property' field which is mandatory for this command"})";
    const std::string missingMember =
        R"({"error": "Can't find 'property'/'value' field which is mandatory for this command"})";
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        {"get without property", R"({"command": "GetPropertyValue"})", missingProperty},
        {"get with a number", R"({"command": "GetPropertyValue", "property": 5})", missingProperty},
        {"get with null", R"({"command": "GetPropertyValue", "property": null})", missingProperty},
        {"get of a name in no table", R"({"command": "GetPropertyValue", "property": "DoImageQA"})",
         R"({"error": "Invalid property"})"},
        {"get in another letter case", R"({"command": "GetPropertyValue", "property": "DoBarcode"})",
         R"({"error": "Invalid property"})"},
        {"get with a NUL after the name", R"({"command": "GetPropertyValue", "property": "DoRFID\u0000"})",
         R"({"error": "Invalid property"})"},
        {"set without value", R"({"command": "SetPropertyValue", "property": "DoRFID"})", missingMember},
        {"set without property", R"({"command": "SetPropertyValue", "value": true})", missingMember},
        {"set with a number as name", R"({"command": "SetPropertyValue", "property": 1, "value": true})",
         missingMember},
        {"set to null", R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": null})",
         missingMember},
        {"set to a fraction", R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": 2.5})",
         missingMember},
        {"set to 1.0", R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": 1.0})",
         missingMember},
        {"set to an array", R"({"command": "SetPropertyValue", "property": "DoRFID", "value": [true]})",
         missingMember},
        {"set to an object", R"({"command": "SetPropertyValue", "property": "DoRFID", "value": {}})",
         missingMember},
        {"set above 32 bits",
         R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": 2147483648})", missingMember},
        {"set below 32 bits",
         R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": -2147483649})",
         missingMember},
        {"integer for a bool", R"({"command": "SetPropertyValue", "property": "AutoScan", "value": 1})",
         R"({"result": false})"},
        {"text for a bool", R"({"command": "SetPropertyValue", "property": "AutoScan", "value": "true"})",
         R"({"result": false})"},
        {"name in no table", R"({"command": "SetPropertyValue", "property": "DoImageQA", "value": true})",
         R"({"result": false})"},
        {"still no such name", R"({"command": "GetPropertyValue", "property": "DoImageQA"})",
         R"({"error": "Invalid property"})"},
        {"largest int", R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": 2147483647})",
         R"({"result": true})"},
        {"read back", R"({"command": "GetPropertyValue", "property": "ClearPeriod"})",
         R"({"result":2147483647})"},
        {"smallest int",
         R"({"command": "SetPropertyValue", "property": "ClearPeriod", "value": -2147483648})",
         R"({"result": true})"},
        {"read back", R"({"command": "GetPropertyValue", "property": "ClearPeriod"})",
         R"({"result":-2147483648})"},
        {"an int name takes a JSON integer", R"({"command": "SetPropertyValue", "property": "MRZFileName",
         "value": "mrz.txt"})",
         R"({"result": false})"},
        {"text with escapes and a NUL",
         R"({"command": "SetPropertyValue", "property": "OCRFieldsFilter", "value": "a\"b\\c\n\u0000\u00e9"})",
         R"({"result": true})"},
        {"read back", R"({"command": "GetPropertyValue", "property": "OCRFieldsFilter"})",
         "{\"result\":\"a\\\"b\\\\c\\n\\u0000\xc3\xa9\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // The rows named in these requests are Stored ones, without getter or setter, so neither the
    // accepted nor the refused requests may reach an adapter.
    EXPECT_EQ(adapterCalls(), Texts{});
}

// Only 0 and 1 have a boolean meaning. Every other number, including negative ones and those above
// 2, must come out as null rather than as true, which a plain conversion to bool would give.
TEST_F(PropertiesTest, TriBoolAnswersFalseTrueOrNull) {
    struct Case {
        long long answer;
        const char* json;
    } cases[] = {{0, "false"}, {1, "true"}, {2, "null"}, {7, "null"}, {-1, "null"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        paravon_test::setAnswer("ParavonRFID::Get_StatusRFID", c.answer);
        EXPECT_EQ(get("CheckStatusRFID"), std::string("{\"result\":") + c.json + "}");
    }
}

TEST_F(PropertiesTest, AdaptersReachRowsByNameWithoutAddingAny) {
    // Names the operation mode reads but no table holds.
    for (const char* name :
         {"DoReceiveUncroppedImages", "DoReceiveBayerImages", "DoDetectDocument", "DoImageQA"}) {
        SCOPED_TRACE(name);
        // Storing under an unknown name has no effect and raises no error, so an adapter may use
        // such a name freely. The reads that follow show the default false rather than the true
        // given here.
        paravon_->StoreValue<bool>(name, true);
        EXPECT_FALSE(paravon_->GetProperty<bool>(name));
        EXPECT_FALSE(paravon_->GetStoredValue<bool>(name));
        EXPECT_EQ(get(name), R"({"error": "Invalid property"})");
    }
    // Still the 86 bool rows of the table: a lookup that inserted missing names, as `operator[]`
    // of a map does, would have made it 90.
    EXPECT_EQ(paravon_->Properties<bool>().size(), 86u);

    // A name looked up in the wrong table is a name in no table.
    paravon_->StoreValue<int>("DoRFID", 5);
    // The name exists, but only in the bool table, so the int lookup answers the int default and
    // not the 5 stored just before.
    EXPECT_EQ(paravon_->GetProperty<int>("DoRFID"), 0);
    EXPECT_EQ(paravon_->Properties<int>().size(), 35u);

    // Adapters write read-only rows; clients read what they wrote.
    paravon_->StoreValue<bool>("Connected", true);
    // `StoreValue` does not look at the row's kind. The read-only rule binds client requests only,
    // and the refused set below leaves the value written here in place.
    paravon_->StoreValue<std::string>("DeviceID", "268435457_4711");
    EXPECT_EQ(get("Connected"), R"({"result":true})");
    EXPECT_EQ(get("DeviceID"), R"({"result":"268435457_4711"})");
    EXPECT_EQ(set("Connected", "false"), R"({"result": false})");
    EXPECT_TRUE(paravon_->GetProperty<bool>("Connected"));

    // A row with a getter: the answer comes from the adapter, the stored value stays apart.
    paravon_test::setAnswer("ParavonOptical::GetVideoMode", 9);
    // The two numbers differ on purpose: 5 can come only from the stored value and 9 only from the
    // getter. Reading the stored value must make no adapter call, while `GetProperty` must make
    // exactly one.
    paravon_->StoreValue<int>("VideoMode", 5);
    clearAdapterCalls();
    EXPECT_EQ(paravon_->GetStoredValue<int>("VideoMode"), 5);
    EXPECT_EQ(adapterCalls(), Texts{});
    EXPECT_EQ(paravon_->GetProperty<int>("VideoMode"), 9);
    EXPECT_EQ(adapterCalls(), Texts{"ParavonOptical::GetVideoMode"});

    // The device index is stored as requested whatever the setter made of it.
    clearAdapterCalls();
    EXPECT_EQ(set("ActiveDeviceIdx", "12"), R"({"result": true})");
    EXPECT_EQ(adapterCalls(), Texts{"ParavonOptical::Set_ActiveDeviceIdx(12)"});
    EXPECT_EQ(get("ActiveDeviceIdx"), R"({"result":12})");
}

// "LibRFID" names a file that does not exist, so start-up succeeds without an RFID adapter, while
// the recognition library loads as usual. The rows bound to the RFID adapter stay in the tables
// and must cope with its absence.
TEST_F(PropertiesTest, RowsOfAnRfidAdapterThatFailedToStartStillWork) {
    start(R"({"LibOrlith40": ")" + library_ + R"(", "DoRFID": true, "LibRFID": ")" + dir_.file("none.so") +
          R"("})");
    for (const Row& row : kRows) {
        if (row.getter != nullptr && std::string(row.getter).starts_with("ParavonRFID::")) {
            SCOPED_TRACE(row.name);
            // The answer 1 would be reported as true. Getting null in spite of it shows that the
            // getter was not reached.
            paravon_test::setAnswer(row.getter, 1);
            EXPECT_EQ(get(row.name), R"({"result":null})");
        }
    }
    for (const char* name : {"RFIDTrustPKD", "RFIDManualDetection"}) {
        SCOPED_TRACE(name);
        // With the adapter gone the setter call is skipped, but the value is still stored and the
        // client still gets a true result.
        EXPECT_EQ(set(name, "true"), R"({"result": true})");
        EXPECT_EQ(get(name), R"({"result":true})");
    }
    EXPECT_EQ(adapterCalls(), Texts{});
}

// Loads twice: first from an empty configuration, where each persisted row gets its default, then
// from one that mixes fitting and unfitting values. Loading has to push defaults too, or a library
// would keep its own earlier setting.
TEST_F(PropertiesTest, LoadingSetsEveryPersistedRowThroughItsSetter) {
    paravon_test::writeFile(configPath_, std::string("{}"));
    ASSERT_TRUE(ParavonConfig::get().Init(configPath_));
    // Drops what was logged while the fixture was built and the file was read, because the log is
    // compared as a whole further down.
    log_.clear();
    paravon_->LoadSettings();
    // Absent keys reach the libraries as false and 0, in the lists' order.
    EXPECT_EQ(adapterCalls(), (Texts{
                                  "ParavonOptical::Set_QuickBoardingPassProcessing(false)",
                                  "ParavonOptical::Set_QuickMRZProcessing(false)",
                                  "ParavonOptical::Set_UseVideoDetection(false)",
                                  "ParavonOptical::Set_DoLocateDocument(false)",
                                  "ParavonOptical::Set_DoDocumentType(false)",
                                  "ParavonOptical::Set_DoMRZOCR(false)",
                                  "ParavonOptical::Set_DoGraphics(false)",
                                  "ParavonOptical::Set_DoVisualOCR(false)",
                                  "ParavonOptical::Set_DoBARCODE(false)",
                                  "ParavonOptical::Set_DoMRZTestQuality(false)",
                                  "ParavonOptical::Set_DoOCRAnalize(false)",
                                  "ParavonOptical::Set_DoReceiveImages(false)",
                                  "ParavonOptical::Set_DoReceiveAllScannedImages(false)",
                                  "ParavonOptical::Set_GlareCompensation(false)",
                                  "ParavonOptical::Set_RotateResultImages(false)",
                                  "ParavonOptical::Set_SmartUV(false)",
                                  "ParavonRFID::SetTrustPkd(false)",
                                  "ParavonOptical::Set_ActiveDeviceIdx(0)",
                                  "ParavonOptical::Set_DoAuthenticity(0)",
                                  "ParavonOptical::Set_VideoMode(0)",
                                  "ParavonOptical::Set_ParamLowLight(0)",
                              }));
    // One line per list entry, the repeated int names twice.
    Texts lines;
    // The expected log has 27 + 14 + 3 = 44 lines, one per list entry, in the order bool, int,
    // string. The adapters see only 21 calls, since the other entries are rows without a setter or
    // repeats of such rows.
    for (const auto& key : kBoolKeys) {
        lines.push_back("Wrong BOOL property requested: " + key);
    }
    for (const auto& key : kIntKeys) {
        lines.push_back("Wrong INT property requested: " + key);
    }
    for (const auto& key : kStringKeys) {
        lines.push_back("Wrong STRING property requested: " + key);
    }
    EXPECT_EQ(log_.texts(), lines);

    // Present keys of the right type are taken; a value of another type counts as absent.
    paravon_test::writeFile(configPath_, std::string(R"({"DoBARCODE": true, "VideoMode": 3, "UVExp": 2.5,
        "RFIDAuthProcType": 2, "saveResultsPath": "/tmp/x", "AutoScan": "yes", "DoRFID": true})"));
    // Reads the rewritten file again; `LoadSettings` takes its values from the configuration
    // object and would otherwise still see the empty one.
    ASSERT_TRUE(ParavonConfig::get().Init(configPath_));
    clearAdapterCalls();
    paravon_->LoadSettings();
    const Texts calls = adapterCalls();
    // UVExp is 2.5 in the file, which is no integer, so its setter receives the default 0 instead
    // of a rounded 2. Only these calls are looked for, because the full order was already checked
    // with the empty configuration.
    for (const char* call : {"ParavonOptical::Set_DoBARCODE(true)", "ParavonOptical::Set_VideoMode(3)",
                             "ParavonOptical::Set_ParamLowLight(0)"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    }
    EXPECT_EQ(get("RFIDAuthProcType"), R"({"result":2})");
    EXPECT_EQ(get("saveResultsPath"), R"({"result":"/tmp/x"})");
    EXPECT_EQ(get("AutoScan"), R"({"result":false})");
    EXPECT_EQ(get("DoRFID"), R"({"result":true})");
    // Read as the stored value because a client's read of VideoMode would be answered by the
    // getter and say nothing about what was loaded.
    EXPECT_EQ(paravon_->GetStoredValue<int>("VideoMode"), 3);
}

// The configuration file's members in file order, as "name=value" with the value in compact JSON,
// read by Python's json module.
Texts membersOf(const std::string& path) {
    // `object_pairs_hook=list` keeps the members as pairs in file order and keeps a name that was
    // written twice, which a Python dict would silently fold into one. The path stands between
    // single quotes in the shell command, so it must not contain one itself.
    const auto result = paravon_test::runTool(
        "/usr/bin/python3 -c 'import json,sys\n"
        "for k, v in json.load(open(sys.argv[1]), object_pairs_hook=list):\n"
        "    print(k + \"=\" + json.dumps(v, separators=(\",\", \":\")))' '" +
        path + "'");
    EXPECT_TRUE(result.ok) << result.output;
    Texts members;
    std::string line;
    // Splits the output at line ends. `print` ends each member with one, and `json.dumps` escapes
    // line breaks inside values, so each member stays on a single line and none is left over at
    // the end.
    for (const char c : result.output) {
        if (c == '\n') {
            members.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return members;
}

// Checks the whole saved file, order included: members already there keep their place, even those
// that are no settings, and the missing persisted names follow in list order. The file is read by
// an independent JSON reader, so a fault in the service's own writer cannot hide behind its
// reader.
TEST_F(PropertiesTest, SavingWritesEveryPersistedNameOnceAfterTheKeysAlreadyThere) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    // Covers three sorts of existing member: "Other" is no setting and must survive untouched,
    // "SmartUV" is changed below and must be updated in place, and "RFIDBufferSize" must come back
    // with the value it was loaded with.
    start(R"({"LibOrlith40": ")" + library_ + R"(", "Other": [1, "k", null], "SmartUV": false,
        "RFIDBufferSize": 7})");
    // The recognition library is loaded: live settings save what it answers.
    paravon_test::setTextAnswer("ParavonOptical::Get_OrlithVersion", "4.3");
    // No request sets VideoMode in this test, so a saved 6 can come only from asking the library,
    // not from the stored value.
    paravon_test::setAnswer("ParavonOptical::GetVideoMode", 6);
    paravon_test::setAnswer("ParavonOptical::Get_ParamLowLight", 12);
    EXPECT_EQ(set("SmartUV", "true"), R"({"result": true})");
    EXPECT_EQ(set("RFIDAuthProcType", "-3"), R"({"result": true})");
    EXPECT_EQ(set("saveResultsPath", R"("/tmp/x")"), R"({"result": true})");
    EXPECT_EQ(reply(R"({"command": "SaveConfig"})"), R"({"result":true})");

    Texts expected = {"LibOrlith40=\"" + library_ + "\"", R"(Other=[1,"k",null])", "SmartUV=true",
                      "RFIDBufferSize=7"};
    // Names of persisted settings that the file already holds; seeding the set with them keeps
    // them from being expected a second time at the end.
    std::set<std::string> written = {"SmartUV", "RFIDBufferSize"};
    const std::map<std::string, std::string> values = {
        {"SmartUV", "true"}, {"RFIDBufferSize", "7"}, {"RFIDAuthProcType", "-3"},
        {"VideoMode", "6"},  {"UVExp", "12"},         {"saveResultsPath", "\"/tmp/x\""}};
    // Appends the names not yet written, with their known value or else the default of their type.
    // The set skips both the members already in the file and the int names listed twice.
    const auto add = [&](const Texts& keys, const std::string& absent) {
        for (const auto& key : keys) {
            if (written.insert(key).second) {
                expected.push_back(key + "=" + (values.count(key) != 0 ? values.at(key) : absent));
            }
        }
    };
    add(kBoolKeys, "false");
    add(kIntKeys, "0");
    add(kStringKeys, "\"\"");
    // Four members were in the file, 42 distinct names are persisted, and two of those were
    // already among the four, which leaves 44.
    EXPECT_EQ(expected.size(), 4u + 42u - 2u);
    EXPECT_EQ(membersOf(configPath_), expected);

    // The next start-up loads what was saved.
    start(paravon_test::readFile(configPath_));
    EXPECT_EQ(get("saveResultsPath"), R"({"result":"/tmp/x"})");
    EXPECT_EQ(get("RFIDAuthProcType"), R"({"result":-3})");
    EXPECT_EQ(get("SmartUV"), R"({"result":true})");
    // The live value became the stored one by way of the file: saving wrote the library's 6, and
    // the new dispatcher loaded it.
    EXPECT_EQ(paravon_->GetStoredValue<int>("VideoMode"), 6);
}

// The counterpart of saving with a loaded library. The version text tells the two apart: when it
// is empty, the stored values of VideoMode and UVExp are saved instead of the getters' answers.
TEST_F(PropertiesTest, LiveSettingsKeepTheirValuesWhileTheLibraryIsUnloaded) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    start(R"({"LibOrlith40": ")" + library_ + R"(", "VideoMode": 4, "UVExp": 2})");
    // Changes one of the two live settings after loading, so the saved file shows a value set by a
    // client (8, not the configured 2) beside one that came from the configuration (4).
    EXPECT_EQ(set("UVExp", "8"), R"({"result": true})");
    // After a disconnect the library is gone: its getters would answer 0.
    paravon_test::setTextAnswer("ParavonOptical::Get_OrlithVersion", "");
    clearAdapterCalls();
    EXPECT_EQ(reply(R"({"command": "SaveConfig"})"), R"({"result":true})");
    const Texts members = membersOf(configPath_);
    EXPECT_NE(std::find(members.begin(), members.end(), "VideoMode=4"), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), "UVExp=8"), members.end());
    // One question about the version decides for both live settings, and neither of their getters
    // is called. Asking them here would replace the user's values in the file with 0.
    EXPECT_EQ(adapterCalls(), Texts{"ParavonOptical::Get_OrlithVersion"});
}

TEST_F(PropertiesTest, SavingReportsAFileThatCannotBeWritten) {
    // A folder of its own, because it is removed during the test while the fixture's folder still
    // holds the dispatcher's endpoint.
    const paravon_test::TempDir folder;
    const std::string path = folder.file("paravon.conf");
    paravon_test::writeFile(path, std::string(R"({"AutoScan": true})"));
    ASSERT_TRUE(ParavonConfig::get().Init(path));
    // Removed only after the configuration was read, so the path is known but its directory is
    // gone and the write must fail. The client then gets a false result as an ordinary reply.
    std::filesystem::remove_all(folder.path());
    EXPECT_EQ(reply(R"({"command": "SaveConfig"})"), R"({"result":false})");
}

// Adapters write stored values on the libraries' threads while the main thread serves requests.
// Run under ThreadSanitizer (a build with PARAVON_TSAN) this shows the values are guarded.
TEST_F(PropertiesTest, ValuesWrittenFromOtherThreadsAreGuarded) {
    // The two texts differ in length as well as in letters, so a mix of them is recognisable. Both
    // are too long for the space a std::string keeps inside itself, so an unguarded copy would
    // also touch memory that the other thread may be releasing.
    const std::string a(200, 'a');
    const std::string b(300, 'b');
    // Stored before the writer starts, since the first read could otherwise find the initial empty
    // text, which is neither of the two accepted values.
    paravon_->StoreValue<std::string>("saveResultsPath", a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Writes and reads until told to stop, so that the writer stays busy for as long as the
        // main thread sends requests. It touches string and bool rows alike, because both tables
        // are used from the two threads.
        for (int i = 0; !stop.load(); ++i) {
            paravon_->StoreValue<std::string>("saveResultsPath", i % 2 == 0 ? a : b);
            paravon_->StoreValue<std::string>("RFIDMRZ", i % 2 == 0 ? b : a);
            paravon_->StoreValue<bool>("IsDocumentReady", i % 2 == 0);
            const std::string folder = paravon_->GetProperty<std::string>("saveResultsPath");
            // The main thread stores only these same two texts, so whichever thread wrote last, a
            // whole value is one of them.
            if (folder != a && folder != b) {
                ADD_FAILURE() << "torn value of " << folder.size() << " bytes";
                return;
            }
            (void)paravon_->GetProperty<bool>("SaveImages");
        }
    });
    const std::set<std::string> valid = {"{\"result\":\"" + a + "\"}", "{\"result\":\"" + b + "\"}"};
    // Each round reads and writes the same row the other thread is writing, this time through
    // requests. The reply has to be one of two complete JSON texts, so a torn value would fail
    // here too.
    for (int i = 0; i < 2000; ++i) {
        const std::string answer = get("saveResultsPath");
        ASSERT_EQ(valid.count(answer), 1u) << answer.size();
        EXPECT_EQ(set("saveResultsPath", "\"" + (i % 2 == 0 ? b : a) + "\""), R"({"result": true})");
        EXPECT_EQ(set("SaveImages", i % 2 == 0 ? "true" : "false"), R"({"result": true})");
        get("IsDocumentReady");
    }
    // The flag has to be set before the join, because the writer leaves its loop only when it sees
    // it.
    stop = true;
    writer.join();
}

}  // namespace
