// The optical adapter against the stand-in recognition library: loading and binding, the command
// sequence of connecting, the device's properties, settings sent now or on the next connection,
// lights, and the library's callbacks turned into the client's notifications.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "common/container/json/images/face_service_json.h"
#include "DeviceService/paravon_optical.h"
#include "common/container/json/images/face_service_json.h"
#include "common/container/rcl_holder.h"
#include "common/container/records.h"
#include "common/container/records_device.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "optical_adapter_fixture.h"
#include "tests/support/tools.h"

namespace {

using namespace paravon_optical_test;

TEST_F(OpticalAdapterTest, InitializeLoadsBindsAndLogsTheVersion) {
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    EXPECT_EQ(ParavonOptical::optical_reader_, &optical);
    const Texts lines = logCapture_.texts();
    EXPECT_TRUE(contains(lines, "Initializing SDK library"));
    // The sample library reports 0x00040003.
    EXPECT_TRUE(contains(lines, "Library version: 4.3"));
    for (const char* name : {"_LibraryVersion", "_SetCallbackFunc", "_Initialize", "_Free", "_ExecuteCommand",
                             "_CheckResult", "_CheckResultFromList", "_ResultTypeAvailable"}) {
        EXPECT_TRUE(contains(lines, std::string("<Orlith40> Resolved symbol: '") + name + "'")) << name;
    }
    // Initialising does not start the library; only connecting does.
    EXPECT_EQ(calls(), Texts{"_LibraryVersion"});
    EXPECT_EQ(optical.Get_OrlithVersion(), "4.3");
}

TEST_F(OpticalAdapterTest, InitializeTakesTheBlobKeyFromTheConfiguration) {
    common::container::salt = common::container::kDefaultSalt;
    writeConfig(R"({"salt": "short"})");
    EXPECT_FALSE(makeAdapter().Initialize());
    EXPECT_EQ(common::container::salt, common::container::kDefaultSalt);
    EXPECT_TRUE(contains(logCapture_.texts(),
                         "Configuration key \"salt\" must be 8 characters; the default key stays"));
    writeConfig(R"({"salt": "Zk3-Qm9w"})");
    EXPECT_FALSE(makeAdapter().Initialize());
    EXPECT_EQ(common::container::salt, "Zk3-Qm9w");
    common::container::salt = common::container::kDefaultSalt;
}

TEST_F(OpticalAdapterTest, InitializeFailures) {
    {
        SCOPED_TRACE("no library path");
        writeConfig("{}");
        ParavonOptical& optical = makeAdapter();
        EXPECT_FALSE(optical.Initialize());
        EXPECT_TRUE(contains(logCapture_.texts(), "[CRITICAL] Optical SDK path is not set"));
        EXPECT_NE(ParavonOptical::optical_reader_, &optical);
        EXPECT_EQ(optical.Get_OrlithVersion(), "");
    }
    {
        SCOPED_TRACE("missing file");
        logCapture_.clear();
        useLibrary(dir_.file("absent/libOrlith40.so"));
        ParavonOptical& optical = makeAdapter();
        EXPECT_FALSE(optical.Initialize());
        const Texts lines = logCapture_.texts();
        const bool loadLine = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("<Orlith40> Failed to load library: Cannot load library '", 0) == 0;
        });
        EXPECT_TRUE(loadLine);
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("symbol") != std::string::npos;
        }));
    }
    {
        SCOPED_TRACE("library without the list lookup");
        logCapture_.clear();
        useLibrary(PARAVON_ORLITH_STANDIN_PARTIAL);
        ParavonOptical& optical = makeAdapter();
        EXPECT_FALSE(optical.Initialize());
        Texts symbolLines;
        for (const auto& line : logCapture_.texts()) {
            if (line.find("symbol") != std::string::npos) {
                symbolLines.push_back(line);
            }
        }
        const Texts expected = {
            "<Orlith40> Resolved symbol: '_LibraryVersion'",
            "<Orlith40> Resolved symbol: '_SetCallbackFunc'",
            "<Orlith40> Resolved symbol: '_Initialize'",
            "<Orlith40> Resolved symbol: '_Free'",
            "<Orlith40> Resolved symbol: '_ExecuteCommand'",
            "<Orlith40> Resolved symbol: '_CheckResult'",
            "<Orlith40> Failed to resolve symbol: '_CheckResultFromList'",
            "Can't resolve one of library symbols!",
        };
        EXPECT_EQ(symbolLines, expected);
        // Connecting again would find the library open but not every entry point bound.
        EXPECT_EQ(optical.Connect(""), 54);
        EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("Connected"));
    }
}

TEST_F(OpticalAdapterTest, ConnectSendsTheDeviceSetUpInOrder) {
    dispatcher_->StoreValue<bool>("QuickBoardingPassProcessing", true);
    dispatcher_->StoreValue<bool>("DoSound", true);
    dispatcher_->StoreValue<int>("VideoMode", 2);
    dispatcher_->StoreValue<int>("DoAuthenticity", 3);
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    std::filesystem::remove(log_);
    ASSERT_EQ(optical.Connect(""), 0);

    const Texts lines = calls();
    // One device; capabilities with bit 10 ask for the authenticity capabilities (53); three lights
    // and three graphic formats.
    const Texts expected = {"_SetCallbackFunc",
                            "_Initialize",
                            "98",
                            "91",
                            "69",
                            "1",
                            "2",
                            "5",
                            "2",
                            "30",
                            "53",
                            "23",
                            "24",
                            "24",
                            "24",
                            "26",
                            "27",
                            "27",
                            "27",
                            "28",
                            "50",
                            "49",
                            "48",
                            "11"};
    EXPECT_EQ(callNames(lines), expected);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[1], "_Initialize 0 0");
    EXPECT_EQ(lines[2], "_ExecuteCommand 98 1 1 -> 0");
    EXPECT_EQ(lines[3], "_ExecuteCommand 91 0 1 -> 0");
    EXPECT_EQ(lines[4], "_ExecuteCommand 69 0 0 -> 0");
    EXPECT_EQ(lines[7], "_ExecuteCommand 5 0 0 -> 0");
    EXPECT_EQ(lines[19], "_ExecuteCommand 28 1 0 -> 0");
    EXPECT_EQ(lines[20], "_ExecuteCommand 50 3 0 -> 0");
    EXPECT_EQ(lines[22], "_ExecuteCommand 48 2 0 -> 0");
    EXPECT_EQ(lines[23], "_ExecuteCommand 11 * 0 -> 0 led=0,1,0,0");

    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("Connected"));
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("AvailableDevicesCount"), 1);
    // deviceType 17, serialNumber 305419896, labelSerialNumber 20260001 in the fixture.
    EXPECT_EQ(dispatcher_->GetStoredValue<std::string>("DeviceID"), "11_12345678");
    EXPECT_EQ(dispatcher_->GetStoredValue<std::string>("DeviceSerialNumber"), "12345678");
    EXPECT_EQ(dispatcher_->GetStoredValue<std::string>("DeviceLabelSerialNumber"), "13524a1");
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("DeviceFeatures"), 1);
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("BatteryPresent"));
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("DeviceAvailableVideoModes"), 3);
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("CanAuthenticity"), 7);
    EXPECT_EQ(optical.Get_DeviceAvailableLights(), 6 | 24 | 128);
    EXPECT_EQ(optical.Get_AvailableGraphicFormats(1), "BMP");
    EXPECT_EQ(optical.Get_AvailableGraphicFormats(3), "");
    EXPECT_EQ(optical.Get_AvailableDevices(0), "11_12345678");
    EXPECT_EQ(optical.Get_AvailableDevices(1), "");
    const Texts logLines = logCapture_.texts();
    EXPECT_TRUE(contains(logLines, "[ZAVO_Command_Device_Connect] Default video mode: 1"));
    EXPECT_TRUE(contains(logLines, "[ZAVO_Command_Device_Connect] Set video mode to: 2"));
    EXPECT_TRUE(contains(logLines, "[ZAVO_Command_Device_Connect] Connected"));
    EXPECT_TRUE(pauses_.empty());

    // Once connected, a second connection sends nothing.
    std::filesystem::remove(log_);
    EXPECT_EQ(optical.Connect(""), 1);
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpticalAdapterTest, NoDeviceEndsAfterThreeRetries) {
    setFixtureMember("devices", "[]");
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    std::filesystem::remove(log_);
    EXPECT_EQ(optical.Connect(""), 54);
    EXPECT_EQ(commandLines(calls(), "1").size(), 4u);
    EXPECT_TRUE(commandLines(calls(), "5").empty());
    const std::vector<std::chrono::milliseconds> expected(4, std::chrono::milliseconds(1500));
    EXPECT_EQ(pauses_, expected);
    const Texts lines = logCapture_.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[ZAVO_Command_Device_Count] returned 0"), 4);
    EXPECT_TRUE(contains(lines, "No devices available"));
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("Connected"));
}

TEST_F(OpticalAdapterTest, FailedDeviceConnectIsReturned) {
    setFixtureMember("connectResult", "7");
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    EXPECT_EQ(optical.Connect(""), 7);
    EXPECT_TRUE(contains(logCapture_.texts(), "[ZAVO_Command_Device_Connect] failed with: 7"));
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("Connected"));
}

TEST_F(OpticalAdapterTest, DisconnectFreesUnloadsAndConnectLoadsAgain) {
    ParavonOptical& optical = makeAdapter();
    // Not connected: nothing is sent and the library stays.
    ASSERT_TRUE(optical.Initialize());
    EXPECT_EQ(optical.Disconnect(), 0);
    EXPECT_EQ(optical.Get_OrlithVersion(), "4.3");

    ASSERT_EQ(optical.Connect(""), 0);
    std::filesystem::remove(log_);
    EXPECT_EQ(optical.Disconnect(), 0);
    const Texts names = callNames(calls());
    const auto disconnect = std::find(names.begin(), names.end(), "6");
    const auto free = std::find(names.begin(), names.end(), "_Free");
    ASSERT_NE(disconnect, names.end());
    ASSERT_NE(free, names.end());
    EXPECT_LT(disconnect, free);
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("Connected"));
    EXPECT_TRUE(contains(logCapture_.texts(), "Uninitializing SDK library"));

    // Unbound entry points: settings send nothing, getters answer empty.
    std::filesystem::remove(log_);
    optical.Set_SmartUV(true);
    optical.Set_VideoMode(2);
    EXPECT_EQ(optical.Get_OrlithVersion(), "");
    EXPECT_EQ(optical.Get_DatabaseVersion(), "");
    EXPECT_EQ(optical.Get_AvailableDevicesCount(), 0);
    optical.PlaySound(2);
    EXPECT_TRUE(calls().empty());

    logCapture_.clear();
    EXPECT_EQ(optical.Connect(""), 0);
    EXPECT_TRUE(contains(logCapture_.texts(), "Reinitializing SDK"));
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("Connected"));
}

TEST_F(OpticalAdapterTest, CommandsTheLibraryAnswersGiveTheNotLoadedCodeAfterDisconnect) {
    ParavonOptical& optical = connectedAdapter();
    optical.Disconnect();
    std::filesystem::remove(log_);
    std::string answer = "old";
    struct Case {
        const char* name;
        std::function<long()> call;
    } cases[] = {
        {"parameters", [&] { return optical.setProcessParameters("{}"); }},
        {"portrait analysis", [&] { return optical.portraitGraphicalAnalyze("{}"); }},
        {"compare portraits", [&] { return optical.DoComparePortraits(); }},
        {"custom process", [&] { return optical.CustomProcess("{\"a\":1}", answer); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), ParavonOptical::kLibraryNotLoaded);
    }
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpticalAdapterTest, OperationModeFollowsTheFlags) {
    ParavonOptical& optical = makeAdapter();
    dispatcher_->StoreValue<bool>("DoReceiveImages", true);
    dispatcher_->StoreValue<bool>("DoMRZOCR", true);
    dispatcher_->StoreValue<bool>("DoVisualOCR", true);
    dispatcher_->StoreValue<int>("DoAuthenticity", 1);
    optical.UpdateOperationMode();
    EXPECT_EQ(optical.OperationMode(), 0x2C8u);

    struct Case {
        const char* property;
        uint64_t bit;
    } cases[] = {
        {"DoReceiveAllScannedImages", 0x2},
        {"DoGraphics", 0x4},
        {"DoLocateDocument", 0x10},
        {"DoDocumentType", 0x20},
        {"DoBARCODE", 0x100},
        {"DoMRZTestQuality", 0x400},
        {"DoNoColorCompensation", 0x2000},
        {"DoNoDistortionCompensation", 0x4000},
        {"DoExtMRZTestQuality", 0},
        {"DoOCRAnalize", 0},
        // The dispatcher keeps no setting of these names, so their bits stay clear.
        {"DoReceiveUncroppedImages", 0},
        {"DoReceiveBayerImages", 0},
        {"DoDetectDocument", 0},
        {"DoImageQA", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        dispatcher_->StoreValue<bool>(c.property, true);
        optical.UpdateOperationMode();
        EXPECT_EQ(optical.OperationMode(), 0x2C8u | c.bit);
        dispatcher_->StoreValue<bool>(c.property, false);
    }

    // The flag setters store and recompute, sending nothing.
    ASSERT_TRUE(optical.Initialize());
    std::filesystem::remove(log_);
    optical.Set_DoBARCODE(true);
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("DoBARCODE"));
    EXPECT_EQ(optical.OperationMode(), 0x3C8u);
    optical.Set_DoAuthenticity(0);
    EXPECT_EQ(optical.OperationMode(), 0x1C8u);
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpticalAdapterTest, DeviceOptionsWaitForTheConnection) {
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    std::filesystem::remove(log_);
    optical.Set_QuickMRZProcessing(true);
    optical.Set_DetectAnyDocFormat(true);
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("QuickMRZProcessing"));
    EXPECT_TRUE(calls().empty());
    // Pass-through settings reach the library whether or not a device is connected, and store nothing.
    optical.Set_SmartUV(true);
    EXPECT_EQ(callNames(calls()), Texts{"87"});
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("SmartUV"));

    std::filesystem::remove(log_);
    ASSERT_EQ(optical.Connect(""), 0);
    EXPECT_EQ(commandLines(calls(), "91"), Texts{"_ExecuteCommand 91 1 0 -> 0"});

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {"detect any format", [&] { optical.Set_DetectAnyDocFormat(true); },
         "_ExecuteCommand 536870930 0 0 -> 0"},
        {"detect known formats", [&] { optical.Set_DetectAnyDocFormat(false); },
         "_ExecuteCommand 536870930 0 1 -> 0"},
        {"quick zone", [&] { optical.Set_QuickMRZProcessing(false); }, "_ExecuteCommand 91 0 0 -> 0"},
        {"boarding pass", [&] { optical.Set_QuickBoardingPassProcessing(true); },
         "_ExecuteCommand 98 1 0 -> 0"},
        {"video detection", [&] { optical.Set_UseVideoDetection(true); }, "_ExecuteCommand 69 1 0 -> 0"},
        {"authenticity", [&] { optical.Set_DoAuthenticity(5); }, "_ExecuteCommand 50 5 0 -> 0"},
        {"reader log", [&] { optical.Set_DoReaderLogging(true); }, "_ExecuteCommand 64 1 0 -> 0"},
        {"rotate", [&] { optical.Set_RotateResultImages(true); }, "_ExecuteCommand 88 1 0 -> 0"},
        {"glare", [&] { optical.Set_GlareCompensation(false); }, "_ExecuteCommand 80 0 0 -> 0"},
        {"multi page", [&] { optical.Set_MultiPageProcessingMode(true); }, "_ExecuteCommand 84 1 0 -> 0"},
        {"low light", [&] { optical.Set_ParamLowLight(-3); }, "_ExecuteCommand 12 -3 0 -> 0"},
        {"video mode", [&] { optical.Set_VideoMode(2); }, "_ExecuteCommand 48 2 0 -> 0"},
        {"LED", [&] { optical.LED(2, 0, 0, 1); }, "_ExecuteCommand 11 * 0 -> 0 led=2,1,0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_);
        c.call();
        EXPECT_EQ(calls(), Texts{c.line});
    }
}

TEST_F(OpticalAdapterTest, DeviceQueries) {
    // Connecting sets the device's video mode from the setting.
    dispatcher_->StoreValue<int>("VideoMode", 2);
    ParavonOptical& optical = connectedAdapter();
    EXPECT_EQ(optical.GetVideoMode(), 2);
    EXPECT_EQ(optical.Get_BatteryCount(), 1);
    EXPECT_EQ(optical.Get_BatteryStatus(), 87);
    int status = 0;
    EXPECT_NE(optical.BatteryStatusByIdx(4, status), 0);
    const Texts lines = logCapture_.texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[ZAVO_Command_Options_Get_BatteryStatus] returned ", 0) == 0;
    }));
    EXPECT_FALSE(optical.Get_CalibrationNeeded());
    EXPECT_EQ(optical.Get_DatabaseVersion(), "1.0.0");
    TIndicationLED led{};
    EXPECT_EQ(optical.GetLED(0, led), 0);
}

TEST_F(OpticalAdapterTest, DatabaseVersionNeedsATextVersion) {
    struct Case {
        const char* info;
        const char* version;
    } cases[] = {
        {"\"{\\\"version\\\":\\\"2.5\\\"}\"", "2.5"},
        {"\"{\\\"id\\\":\\\"x\\\"}\"", ""},
        {"\"{\\\"version\\\":3}\"", ""},
        {"\"not json\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        setFixtureMember("databaseInfo", c.info);
        ParavonOptical& optical = makeAdapter();
        ASSERT_TRUE(optical.Initialize());
        ASSERT_EQ(optical.Connect(""), 0);
        EXPECT_EQ(optical.Get_DatabaseVersion(), c.version);
        optical_.reset();
    }
}

TEST_F(OpticalAdapterTest, CalibrationNeededWhenTheLibrarySaysSo) {
    setFixtureMember("calibrated", "false");
    ParavonOptical& optical = connectedAdapter();
    EXPECT_TRUE(optical.Get_CalibrationNeeded());
}

TEST_F(OpticalAdapterTest, PlaySoundRepeatsOnItsOwnThread) {
    ParavonOptical& optical = connectedAdapter();
    optical.PlaySound(3);
    EXPECT_EQ(commandLines(calls(), "15").size(), 3u);
    ASSERT_EQ(pauses_.size(), 3u);
    for (size_t i = 0; i < pauses_.size(); ++i) {
        EXPECT_EQ(pauses_[i], std::chrono::milliseconds(100));
        EXPECT_NE(pauseThreads_[i], std::this_thread::get_id());
    }
    std::filesystem::remove(log_);
    optical.PlaySound(0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpticalAdapterTest, ActiveLightsFollowTheMaskAndReachTheDevice) {
    // The sample device offers 6, 24 and 128.
    ParavonOptical& optical = connectedAdapter();
    EXPECT_EQ(optical.GetActiveLights(), 6 | 24 | 128);
    struct Case {
        long mask;
        long selected;
    } cases[] = {
        {0x800000, 6}, {0x2, 6}, {0x4, 6},          {0x1000000, 24}, {0x8, 24},
        {0x80, 128},   {0, 0},   {0x20 | 0x100, 0}, {0x86, 134},     {0x7FFFFFFF, 6 | 24 | 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        std::filesystem::remove(log_);
        optical.SetActiveLights(c.mask);
        EXPECT_EQ(optical.GetActiveLights(), c.selected);
        EXPECT_EQ(optical.Get_DeviceAvailableLights(), c.selected);
        // The scan list is replaced by the selection, lowest light first.
        Texts expected = {"_ExecuteCommand 7 0 0 -> 0"};
        for (long light : {6L, 24L, 128L}) {
            if ((c.selected & light) != 0) {
                expected.push_back("_ExecuteCommand 8 " + std::to_string(light) + " 0 -> 0");
            }
        }
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(OpticalAdapterTest, DeviceIndexAndCount) {
    setFixtureMember(
        "devices",
        "[{\"deviceType\": 26, \"serialNumber\": 12345}, {\"deviceType\": 26, \"serialNumber\": 12346}]");
    ParavonOptical& optical = connectedAdapter();
    EXPECT_EQ(optical.Get_AvailableDevicesCount(), 2);
    EXPECT_EQ(optical.Get_AvailableDevices(0), "1a_3039");
    EXPECT_EQ(optical.Get_AvailableDevices(1), "1a_303a");
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("AvailableDevicesCount"), 2);
    optical.Set_ActiveDeviceIdx(1);
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("ActiveDeviceIdx"), 1);
    optical.Set_ActiveDeviceIdx(2);
    optical.Set_ActiveDeviceIdx(-1);
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("ActiveDeviceIdx"), 1);
}

TEST(OpticalDeviceName, HexadecimalTypeAndSerial) {
    TQuorvexDeviceProperties device{};
    device.DeviceType = 0x1A;
    device.SerialNumber = 0x12345;
    EXPECT_EQ(ParavonOptical::GetDeviceName(device), "1a_12345");
    EXPECT_EQ(ParavonOptical::GetDeviceName(TQuorvexDeviceProperties{}), "0_0");
}

TEST_F(OpticalAdapterTest, CapabilityBitsBecomeProperties) {
    ParavonOptical& optical = connectedAdapter();
    dispatcher_->StoreValue<int>("CanAuthenticity", 0);
    optical.SetSdkCapabilities((1L << 0) | (1L << 10) | (1L << 28));
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("CanScan"));
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("CanProcessImages"));
    for (const char* name : {"GlareCompensation", "CanSaveFiles", "CanLocateDocument", "CanMRZOCR",
                             "CanVisualOCR", "CanVisualGraphics", "CanDocumentType", "CanBARCODE",
                             "CanMRZTestQuality", "CanFDS", "CanOCRAnalize", "CanBayerImages"}) {
        EXPECT_FALSE(dispatcher_->GetStoredValue<bool>(name)) << name;
    }
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("CanAuthenticity"), 7);
    EXPECT_EQ(commandLines(calls(), "53").size(), 1u);

    // Without bit 10 the authenticity capabilities are not asked for and keep their value.
    std::filesystem::remove(log_);
    dispatcher_->StoreValue<int>("CanAuthenticity", 9);
    optical.SetSdkCapabilities(1L << 18);
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("GlareCompensation"));
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("CanAuthenticity"), 9);
    EXPECT_TRUE(calls().empty());

    TQuorvexDeviceProperties device{};
    device.SerialNumber = 255;
    device.LabelSerialNumber = 4096;
    optical.SetDeviceProperties(&device);
    EXPECT_EQ(dispatcher_->GetStoredValue<std::string>("DeviceSerialNumber"), "ff");
    EXPECT_EQ(dispatcher_->GetStoredValue<std::string>("DeviceLabelSerialNumber"), "1000");
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("BatteryPresent"));
}

TEST_F(OpticalAdapterTest, CallbacksBecomeNotifications) {
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    sink_.clear();

    std::string xml(120, 'x');
    xml += "after the end";
    struct Case {
        const char* name;
        TResultContainer container;
        Texts expected;
    } cases[] = {
        {"page image", {1, 6, 0, nullptr, 0, nullptr, 0, 0}, {"OnResultReady&1", "OnImageReady&6&0"}},
        {"XML without terminator",
         {3, 0, 0, nullptr, 120, xml.data(), 0, 0},
         {"OnResultReady&3", "OnResultReadyXML&3&" + std::string(120, 'x')}},
        {"XML pointer of length 0", {3, 0, 0, nullptr, 0, xml.data(), 0, 0}, {"OnResultReady&3"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.clear();
        ParavonOptical::ResultReceivingCallback(&c.container, nullptr, nullptr);
        EXPECT_EQ(sink_.received(), c.expected);
    }

    sink_.clear();
    logCapture_.clear();
    ParavonOptical::ResultReceivingCallback(nullptr, nullptr, nullptr);
    EXPECT_TRUE(sink_.received().empty());
    const Texts nullLines = logCapture_.texts();
    EXPECT_TRUE(contains(nullLines, "ResultCB: 0"));
    EXPECT_TRUE(contains(nullLines, "<ParavonOptical> Bad results in CB"));

    sink_.clear();
    ParavonOptical::NotifyCallback(22, 1);
    ParavonOptical::NotifyCallback(4, -1);
    EXPECT_EQ(sink_.received(), Texts{"OnNotificationOptical&4&-1"});
    EXPECT_TRUE(contains(logCapture_.texts(), "NotificationCB: 22:1"));

    ParavonOptical::NotifyCallback(2, 5);
    EXPECT_TRUE(optical.HasDocument());
    EXPECT_TRUE(dispatcher_->GetStoredValue<bool>("IsDocumentReady"));
    ParavonOptical::NotifyCallback(2, 0);
    EXPECT_FALSE(optical.HasDocument());
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("IsDocumentReady"));

    sink_.clear();
    ParavonOptical::NotifyCallback(16, 0);
    EXPECT_EQ(dispatcher_->ProcessingStates().first, Paravon::STATE_STARTED);
    ParavonOptical::NotifyCallback(16, 1);
    ASSERT_TRUE(waitForNotifications(sink_, 4));
    const Texts processing = sink_.received();
    EXPECT_EQ(processing[0], "OnNotificationOptical&16&0");
    EXPECT_EQ(processing[1], "OnProcessingStarted&");
    EXPECT_EQ(processing[2], "OnNotificationOptical&16&1");
    EXPECT_TRUE(contains(processing, "OnProcessingFinished&"));
    EXPECT_EQ(dispatcher_->ProcessingStates().first, Paravon::STATE_IDLE);
}

TEST_F(OpticalAdapterTest, LateCallbacksReachNoDestroyedAdapter) {
    {
        ParavonOptical& optical = makeAdapter();
        ASSERT_TRUE(optical.Initialize());
        optical_.reset();
    }
    EXPECT_EQ(ParavonOptical::optical_reader_, nullptr);
    sink_.clear();
    TResultContainer page{1, 6, 0, nullptr, 0, nullptr, 0, 0};
    ParavonOptical::ResultReceivingCallback(&page, nullptr, nullptr);
    ParavonOptical::NotifyCallback(2, 1);
    EXPECT_TRUE(sink_.received().empty());
    EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("IsDocumentReady"));
}

TEST_F(OpticalAdapterTest, DocumentNoticeFromTheLibrarysThread) {
    // A document already on the reader is announced from the library's own thread after connecting.
    setFixtureMember("documentOnConnect", "true");
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    ASSERT_EQ(optical.Connect(""), 0);
    ASSERT_TRUE(waitForNotifications(sink_, 1));
    EXPECT_EQ(sink_.received().front(), "OnNotificationOptical&2&1");
    // The flag is set once the client has acknowledged the notice.
    EXPECT_TRUE(waitUntil([&] { return dispatcher_->GetStoredValue<bool>("IsDocumentReady"); }))
        << "\"IsDocumentReady\" was not set within 20 s of the notice";
    EXPECT_TRUE(optical.HasDocument());
}

TEST_F(OpticalAdapterTest, SummariesOfAScannedDocument) {
    ParavonOptical& optical = connectedAdapter();
    // Before any scan there is nothing to summarise.
    EXPECT_EQ(optical.Get_PagesCount(), 0);
    EXPECT_EQ(optical.Get_StatusMRZ(), TriBool_Unknown);
    EXPECT_EQ(optical.Get_StatusSecurity(), TriBool_Unknown);
    EXPECT_EQ(optical.Get_IsDocumentRecognized(), TriBool_False);
    EXPECT_EQ(optical.GetMRZLines(), "");

    scanWithTheLibrary();
    // The sample document: one page, a zone with a passed print-quality check, matching verified
    // fields, two passed authenticity checks and a recognised document type.
    ASSERT_NE(optical.GetVerifiedFieldsFromContainer(), nullptr);
    EXPECT_EQ(optical.Get_PagesCount(), 1);
    EXPECT_EQ(optical.Get_StatusMRZ(), TriBool_True);
    EXPECT_EQ(optical.Get_StatusTextComparison(), TriBool_True);
    EXPECT_EQ(optical.Get_StatusSecurity(), TriBool_True);
    EXPECT_EQ(optical.Get_IsDocumentRecognized(), TriBool_True);
    EXPECT_EQ(optical.Get_StatusOptical(), TriBool_True);
    const std::string first = "P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<";
    const std::string second = "PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02";
    EXPECT_EQ(optical.GetMRZLines(), first + "^" + second);
    EXPECT_EQ(optical.Get_RFIDMRZ(), first + second);
    EXPECT_EQ(optical.IsReaderResultTypeAvailable(1), 3u);
}

TEST_F(OpticalAdapterTest, FailedChecksAndMissingVerifiedFields) {
    setFixtureMember("results",
                     "[{\"type\": 20, \"page\": 0, \"fields\": [{\"fieldType\": 1, \"result\": 1}, "
                     "{\"fieldType\": 4, \"result\": 0}]},"
                     " {\"type\": 7, \"page\": 0, \"checkSums\": 2, \"textualFilling\": 2}]");
    ParavonOptical& optical = connectedAdapter();
    scanWithTheLibrary();
    // No verified fields and no lexical analysis: the comparison is undetermined.
    EXPECT_EQ(optical.GetVerifiedFieldsFromContainer(), nullptr);
    EXPECT_TRUE(commandLines(calls(), "44").empty());
    EXPECT_EQ(optical.Get_StatusTextComparison(), TriBool_Unknown);
    EXPECT_EQ(optical.Get_StatusSecurity(), TriBool_False);
    // No zone text: the verdict falls to the failed authenticity.
    EXPECT_EQ(optical.Get_StatusMRZ(), TriBool_Unknown);
    EXPECT_EQ(optical.Get_StatusOptical(), TriBool_False);
    EXPECT_EQ(optical.Get_IsDocumentRecognized(), TriBool_False);

    // With the lexical analysis switched on it is asked for once the list has no verified fields.
    dispatcher_->StoreValue<bool>("DoOCRAnalize", true);
    std::filesystem::remove(log_);
    optical.GetVerifiedFieldsFromContainer();
    EXPECT_EQ(commandLines(calls(), "44").size(), 1u);
}

// The lexical analysis rewrites the results list in place, so no other thread may read the list
// meanwhile. Asked for at the end of a processing on the library's callback thread, where the library
// may hold locks of its own, it must not wait there for a reader either: it returns at once, and the
// analysis runs on the adapter's own thread once the reader is done.
TEST_F(OpticalAdapterTest, AnAnalysisAskedForOnACallbackThreadWaitsForTheReaderElsewhere) {
    ParavonOptical& optical = connectedAdapter();
    scanWithTheLibrary();
    std::filesystem::remove(log_);
    auto reader = std::make_unique<ParavonOptical::LibraryCall>(optical);
    auto asked = std::async(std::launch::async, [&] {
        const paravon::LibraryUse::Callback onLibraryThread;
        // The chip's texts are the caller's and gone once it returns: the analysis works on a copy.
        char surname[] = "SAMPLE";
        TDocVisualExtendedField field{};
        field.FieldType = 8;
        field.Buf_Length = 6;
        field.Buf_Text = surname;
        TDocVisualExtendedInfo texts{1, &field};
        optical.OCRAnalize(&texts);
    });
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the callback waited for the reader";
    EXPECT_TRUE(commandLines(calls(), "44").empty()) << "analysed while another thread read the results";
    reader.reset();
    EXPECT_TRUE(waitUntil([&] { return !commandLines(calls(), "44").empty(); }));
    const Texts analyses = commandLines(calls(), "44");
    ASSERT_EQ(analyses.size(), 1u);
    EXPECT_EQ(analyses[0].rfind("_ExecuteCommand 44 * 1 ", 0), 0u) << "with the chip's texts: " << analyses[0];
}

// Analyses handed over from callback threads while a client's read keeps the analysis thread from
// its sole use: the analysis thread has taken the first and waits for the gate, and the analyses
// behind it fill the queue to its bound.
class AnalysesHeldUp {
public:
    using Inspector = ParavonOpticalInspector;

    explicit AnalysesHeldUp(ParavonOptical& optical)
        : optical_(optical), reader_(std::make_unique<ParavonOptical::LibraryCall>(optical)) {
        handOver();
        EXPECT_TRUE(waitUntil([&] {
            return Inspector::pendingAnalyses(optical_) == 0 &&
                   paravon_test::threadWaitingInside(Inspector::gate(optical_)).has_value();
        })) << "the analysis thread waits for its sole use";
        for (std::size_t i = 0; i < Inspector::kMaxPendingAnalyses; ++i) {
            handOver();
        }
        EXPECT_EQ(Inspector::pendingAnalyses(optical_), Inspector::kMaxPendingAnalyses);
    }

    // One analysis handed over from a thread of the library's, as the end of a processing there does.
    void handOver() {
        std::thread([&] {
            const paravon::LibraryUse::Callback onLibraryThread;
            optical_.OCRAnalize(nullptr);
        }).join();
    }

    // Starts handing one over on a thread of the library's, and gives whether it came to wait for
    // room rather than return. With `withUse`, the analysis is asked for by the thread that holds the
    // client's read instead, as a command inside the library may, and has returned.
    bool waitsForRoom(bool withUse) {
        if (withUse) {
            optical_.OCRAnalize(nullptr);
            returned_ = true;
            return false;
        }
        thread_ = std::thread([this] {
            tid_ = ::gettid();
            const paravon::LibraryUse::Callback onLibraryThread;
            optical_.OCRAnalize(nullptr);
            returned_ = true;
        });
        const bool decided = waitUntil([&] {
            return returned_ ||
                   (tid_ != 0 && paravon_test::waitsInside(tid_, Inspector::analysisRoom(optical_)));
        });
        EXPECT_TRUE(decided);
        return !returned_;
    }
    bool returned() const { return returned_; }

    // Lets the analysis thread have its sole use, and waits for the thread that handed one over last:
    // the analysis thread's taking the next lets it in within the bound.
    void letGo() {
        reader_.reset();
        if (thread_.joinable()) {
            EXPECT_TRUE(waitUntil([&] { return returned_.load(); })) << "woken when the next was taken";
            thread_.join();
        }
    }
    ~AnalysesHeldUp() { letGo(); }

private:
    ParavonOptical& optical_;
    std::unique_ptr<ParavonOptical::LibraryCall> reader_;
    std::thread thread_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> returned_{false};
};

// The analyses waiting for the analysis thread are bounded: one more waits for room, and goes in once
// the analysis thread takes the next. None is lost: every analysis of the current results runs. The
// room wait outlasts the bound of the waits here, so only a wake lets it in within it.
TEST_F(OpticalAdapterTest, AnAnalysisHandedOverWaitsForRoomWhenTheBoundIsReached) {
    ParavonOptical& optical = connectedAdapter();
    ParavonOpticalInspector::setAnalysisRoomWait(optical, std::chrono::seconds(60));
    scanWithTheLibrary();
    std::filesystem::remove(log_);
    AnalysesHeldUp held(optical);
    EXPECT_TRUE(held.waitsForRoom(false)) << "queued past the bound without waiting";
    EXPECT_TRUE(commandLines(calls(), "44").empty());
    held.letGo();
    EXPECT_TRUE(held.returned());
    const std::size_t all = ParavonOpticalInspector::kMaxPendingAnalyses + 2;
    EXPECT_TRUE(waitUntil([&] { return commandLines(calls(), "44").size() >= all; }));
    EXPECT_EQ(commandLines(calls(), "44").size(), all);
}

// A thread waiting for room goes as soon as an analysis for newer results lets the waiting ones go:
// its own would do nothing in its turn. The analysis thread stays held meanwhile, and the room wait
// outlasts the bound of the waits here, so only that wake lets it go within it.
TEST_F(OpticalAdapterTest, AnAnalysisWaitingForRoomGoesWhenNewerResultsLetTheWaitingOnesGo) {
    ParavonOptical& optical = connectedAdapter();
    ParavonOpticalInspector::setAnalysisRoomWait(optical, std::chrono::seconds(60));
    scanWithTheLibrary();
    std::filesystem::remove(log_);
    AnalysesHeldUp held(optical);
    ASSERT_TRUE(held.waitsForRoom(false));
    ParavonOpticalInspector::newProcessing(optical);
    held.handOver();
    EXPECT_TRUE(waitUntil([&] { return held.returned(); })) << "woken when the waiting ones were let go";
    EXPECT_EQ(ParavonOpticalInspector::pendingAnalyses(optical), 1u) << "only the newer results' analysis";
    held.letGo();
}

// When the queue is full, an analysis does not wait for room where waiting would do no good: the
// ones waiting are for results dropped since (they let the new one in and go themselves), or the
// thread holds the library's use that the analysis under way waits for; and it waits no longer than
// the room wait. The last two queue past the bound, logged; every analysis of the current results
// runs.
TEST_F(OpticalAdapterTest, AFullQueueOfAnalysesTakesOneWithoutWaitingWhereWaitingCannotHelp) {
    const std::size_t bound = ParavonOpticalInspector::kMaxPendingAnalyses;
    struct Case {
        const char* name;
        bool newResults;
        bool withUse;
        std::chrono::milliseconds roomWait;
        std::size_t waiting;  // analyses queued afterwards
        std::size_t run;      // analyses that reach the library
        const char* logged;   // null: nothing
    } cases[] = {
        {"the waiting ones' results were dropped since", true, false, std::chrono::hours(1), 1, 1, nullptr},
        {"the thread holds the library's use", false, true, std::chrono::seconds(30), bound + 1, bound + 2,
         "The lexical analyses waiting for the analysis thread are 8 and this thread holds the library's use "
         "the analysis waits for: one is queued past the bound"},
        {"the room wait has passed", false, false, std::chrono::milliseconds(50), bound + 1, bound + 2,
         "The lexical analyses waiting for the analysis thread are 8 and none was taken for 50 ms: one is "
         "queued past the bound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParavonOptical& optical = connectedAdapter();
        ParavonOpticalInspector::setAnalysisRoomWait(optical, c.roomWait);
        scanWithTheLibrary();
        std::filesystem::remove(log_);
        logCapture_.clear();
        {
            AnalysesHeldUp held(optical);
            if (c.newResults) {
                ParavonOpticalInspector::newProcessing(optical);
            }
            if (c.roomWait < std::chrono::seconds(1)) {
                held.handOver();  // returns once the room wait has passed
            } else {
                EXPECT_FALSE(held.waitsForRoom(c.withUse));
            }
            EXPECT_EQ(ParavonOpticalInspector::pendingAnalyses(optical), c.waiting);
        }
        // Ten analyses under the sanitizers on a loaded machine may take longer than the usual bound;
        // the adapter's teardown would drop those not run yet.
        EXPECT_TRUE(waitUntil([&] { return commandLines(calls(), "44").size() >= c.run; },
                              std::chrono::minutes(2)));
        optical_.reset();  // the analysis thread has ended
        EXPECT_EQ(commandLines(calls(), "44").size(), c.run);
        const Texts lines = logCapture_.texts();
        const bool pastTheBound = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("queued past the bound") != std::string::npos;
        });
        if (c.logged == nullptr) {
            EXPECT_FALSE(pastTheBound);
        } else {
            EXPECT_TRUE(contains(lines, c.logged));
        }
    }
}

TEST_F(OpticalAdapterTest, PageImagesAndGraphicFieldsBecomeFiles) {
    ParavonOptical& optical = connectedAdapter();
    optical.fileIo_ = std::make_shared<ParavonFileIo>();
    scanWithTheLibrary();
    const std::string folder = dir_.file("results");
    std::filesystem::create_directories(folder);
    optical.SaveRawImages(folder, ZAVO_OutputFormat_ImageFile);
    optical.SaveGraphicsImages(folder, ZAVO_OutputFormat_ImageFile);
    optical.fileIo_->Drain();
    struct Case {
        const char* file;
        const char* source;
    } cases[] = {
        {"White_Full_0.jpg", "page_white.jpg"},
        {"IR_Full_0.jpg", "page_ir.jpg"},
        {"UV_0.jpg", "page_uv.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string written = folder + "/" + c.file;
        ASSERT_TRUE(std::filesystem::exists(written));
        EXPECT_EQ(paravon_test::readFile(written), paravon_test::readFile(sampleFolder() + "/" + c.source));
    }
    // One portrait field on page 0, named after its field type.
    std::vector<std::string> graphics;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "_0.jpg") == 0 &&
            std::none_of(std::begin(cases), std::end(cases), [&](const Case& c) { return name == c.file; })) {
            graphics.push_back(name);
            EXPECT_EQ(paravon_test::readFile(entry.path().string()),
                      paravon_test::readFile(sampleFolder() + "/portrait.jpg"));
        }
    }
    EXPECT_EQ(graphics.size(), 1u);
}

// The text form the library itself hands out for a result, read from it directly.
std::string libraryText(int64_t type, int64_t index, int64_t form) {
    void* handle = dlopen(PARAVON_ORLITH_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) {
        return {};
    }
    using CheckResult = intptr_t (*)(int64_t, int64_t, int64_t, void*);
    auto check = reinterpret_cast<CheckResult>(dlsym(handle, "_CheckResult"));
    std::string text;
    if (check != nullptr) {
        const auto* container = reinterpret_cast<const TResultContainer*>(check(type, index, form, nullptr));
        if (container != nullptr && container->XML_buffer != nullptr) {
            text.assign(container->XML_buffer, container->XML_length);
        }
    }
    dlclose(handle);
    EXPECT_FALSE(text.empty()) << type << " " << form;
    return text;
}

TEST_F(OpticalAdapterTest, ResultTextsAndFieldsAfterAScan) {
    ParavonOptical& optical = connectedAdapter();
    scanWithTheLibrary();
    EXPECT_EQ(optical.GetTextFieldByType(8), "SAMPLE");
    EXPECT_EQ(optical.GetTextFieldByTypeAndLCID(8, 0), "SAMPLE");
    EXPECT_EQ(optical.GetTextFieldByTypeAndLCID(8, 3), "");
    // -1 is a language like any other, and no field has it.
    EXPECT_EQ(optical.GetTextFieldByTypeAndLCID(8, -1), "");
    EXPECT_EQ(optical.GetTextFieldByTypeAndSource(8, 17, false, -1), "");
    EXPECT_EQ(optical.GetTextFieldByType(9), "");
    EXPECT_EQ(optical.GetTextFieldByTypeAndSource(8, 17, false, 0), "SAMPLE");
    EXPECT_EQ(optical.GetTextFieldByTypeAndSource(8, 102, false, 0), "");
    EXPECT_EQ(optical.GetTextFieldByTypeAndSource(9, 17, true, 0), "TEST");
    EXPECT_EQ(optical.CheckReaderImageLight(1), 24u);
    EXPECT_EQ(optical.CheckReaderImagePageIndex(1), 0u);

    // The library's own texts, byte for byte.
    EXPECT_EQ(optical.CheckReaderResultInternal(3, 0, 0x80000), libraryText(3, 0, 0x80000));
    EXPECT_EQ(optical.CheckReaderResultInternal(3, 0, 0x10000), libraryText(3, 0, 0x10000));
    EXPECT_EQ(optical.CheckReaderResultInternal(20, 0, 0x80000), libraryText(20, 0, 0x80000));
    EXPECT_EQ(optical.CheckReaderResultInternal(3, 5, 0x80000), "");

    EXPECT_EQ(optical.GetBarcodeModuleCount(), 1u);
    EXPECT_TRUE(optical.GetBarcodeModuleDataByIdx(-1).empty());
    EXPECT_TRUE(optical.GetBarcodeModuleDataByIdx(1).empty());
}

// A two-page booklet: three lights on each page and the joined image of the two white pages that
// the library adds as page 2. Among the page images of one light, the bitmap getter answers the last
// match and the file getter the first.
TEST_F(OpticalAdapterTest, TwoPageDocumentImagesTakeTheLastOrTheFirstMatch) {
    const std::string twoPages = fixtureFolder_ + "/two_pages.json";
    paravon_test::ScopedEnv fixture{"ORLITH_STANDIN_FIXTURE", twoPages.c_str()};
    ParavonOptical& optical = connectedAdapter();
    scanWithTheLibrary();
    const auto bytes = [](const std::vector<unsigned char>& data) {
        return std::string(data.begin(), data.end());
    };
    ASSERT_EQ(optical.IsReaderResultTypeAvailable(1), 7u);
    ASSERT_EQ(optical.IsReaderResultTypeAvailable(2), 7u);
    struct Case {
        const char* name;
        std::function<std::vector<unsigned char>()> get;
        const char* file;
    } cases[] = {
        {"bitmap, infrared", [&] { return optical.GetReaderBitmapImageByLightIndex(24); },
         "booklet_back_ir.jpg"},
        {"file, infrared", [&] { return optical.GetReaderFileImageByLightIndex(24); }, "booklet_data_ir.jpg"},
        {"bitmap, ultraviolet", [&] { return optical.GetReaderBitmapImageByLightIndex(128); },
         "booklet_back_uv.jpg"},
        {"file, ultraviolet", [&] { return optical.GetReaderFileImageByLightIndex(128); },
         "booklet_data_uv.jpg"},
        {"file, white", [&] { return optical.GetReaderFileImageByLightIndex(6); }, "booklet_data_white.jpg"},
        {"bitmap, white, page 0", [&] { return optical.GetReaderBitmapImageByLightIndexAndPageIndex(6, 0); },
         "booklet_data_white.jpg"},
        {"file, infrared, page 1", [&] { return optical.GetReaderFileImageByLightIndexAndPageIndex(24, 1); },
         "booklet_back_ir.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes(c.get()), paravon_test::readFile(fixtureFolder_ + "/" + c.file));
    }
    // The last white page image is the joined one.
    const std::string joined = bytes(optical.GetReaderBitmapImageByLightIndex(6));
    EXPECT_EQ(bytes(optical.GetReaderBitmapImageByLightIndexAndPageIndex(6, 2)), joined);
    EXPECT_EQ(optical.CheckReaderImageLight(6), 6u);
    EXPECT_EQ(optical.CheckReaderImagePageIndex(6), 2u);
    paravon_test::writeFile(dir_.file("joined.jpg"), joined);
    const auto size = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.size[0], im.size[1])\" '" +
        dir_.file("joined.jpg") + "'");
    EXPECT_EQ(size.output, "JPEG 500 704\n");

    // The one-page sample has no joined image.
    optical.Disconnect();
    paravon_test::ScopedEnv onePage{"ORLITH_STANDIN_FIXTURE", fixture_.c_str()};
    ASSERT_EQ(optical.Connect(""), 0);
    scanWithTheLibrary();
    EXPECT_EQ(optical.IsReaderResultTypeAvailable(1), 3u);
    EXPECT_TRUE(optical.GetReaderBitmapImageByLightIndexAndPageIndex(6, 2).empty());
}

TEST_F(OpticalAdapterTest, ResultFilesFollowTheSettings) {
    ParavonOptical& optical = connectedAdapter();
    optical.fileIo_ = std::make_shared<ParavonFileIo>();
    scanWithTheLibrary();
    const std::string folder = dir_.file("saved");
    std::filesystem::create_directories(folder);
    dispatcher_->StoreValue<std::string>("saveResultsPath", folder);
    dispatcher_->StoreValue<bool>("XMLResults", true);
    dispatcher_->StoreValue<bool>("JSONResults", true);
    optical.GetReaderResult(3, 0, 0x80000);
    optical.GetReaderResult(20, 0, 0x10000);
    optical.fileIo_->Drain();
    EXPECT_EQ(paravon_test::readFile(folder + "/data_3.xml"), libraryText(3, 0, 0x10000));
    EXPECT_EQ(paravon_test::readFile(folder + "/data_3.json"), libraryText(3, 0, 0x80000));
    EXPECT_EQ(paravon_test::readFile(folder + "/auth.xml"), libraryText(20, 0, 0x10000));
    EXPECT_EQ(paravon_test::readFile(folder + "/auth.json"), libraryText(20, 0, 0x80000));

    // A folder that does not exist gets nothing, and the text still comes back.
    dispatcher_->StoreValue<std::string>("saveResultsPath", dir_.file("missing"));
    EXPECT_EQ(optical.GetReaderResult(3, 0, 0x10000), libraryText(3, 0, 0x10000));
    optical.fileIo_->Drain();
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

// The image replies are written from the bytes where the library keeps them: every reader form
// hands over, once, exactly what its copying form returns, and nothing (a null pointer, 0) when
// there is no such image.
TEST_F(OpticalAdapterTest, ReaderFormsHandOverWhatTheCopyingFormsReturn) {
    ParavonOptical& optical = connectedAdapter();
    scanWithTheLibrary();
    using Bytes = std::vector<unsigned char>;
    using Read = ParavonOptical::ByteReader;
    struct Case {
        const char* name;
        std::function<Bytes()> copying;
        std::function<void(const Read&)> reading;
        bool present;
    };
    ParavonOptical& o = optical;
    const Case cases[] = {
        {"bitmap 0", [&] { return o.GetReaderBitmapImage(0); },
         [&](const Read& r) { o.GetReaderBitmapImage(0, r); }, true},
        {"bitmap 3", [&] { return o.GetReaderBitmapImage(3); },
         [&](const Read& r) { o.GetReaderBitmapImage(3, r); }, false},
        {"bitmap by light 24", [&] { return o.GetReaderBitmapImageByLightIndex(24); },
         [&](const Read& r) { o.GetReaderBitmapImageByLightIndex(24, r); }, true},
        {"bitmap by light 5", [&] { return o.GetReaderBitmapImageByLightIndex(5); },
         [&](const Read& r) { o.GetReaderBitmapImageByLightIndex(5, r); }, false},
        {"bitmap by light and page", [&] { return o.GetReaderBitmapImageByLightIndexAndPageIndex(128, 0); },
         [&](const Read& r) { o.GetReaderBitmapImageByLightIndexAndPageIndex(128, 0, r); }, true},
        {"bitmap by light, other page",
         [&] { return o.GetReaderBitmapImageByLightIndexAndPageIndex(128, 1); },
         [&](const Read& r) { o.GetReaderBitmapImageByLightIndexAndPageIndex(128, 1, r); }, false},
        {"file 0", [&] { return o.GetReaderFileImage(0); },
         [&](const Read& r) { o.GetReaderFileImage(0, r); }, true},
        {"file 99", [&] { return o.GetReaderFileImage(99); },
         [&](const Read& r) { o.GetReaderFileImage(99, r); }, false},
        {"file by light", [&] { return o.GetReaderFileImageByLightIndex(6); },
         [&](const Read& r) { o.GetReaderFileImageByLightIndex(6, r); }, true},
        {"file by light and page", [&] { return o.GetReaderFileImageByLightIndexAndPageIndex(24, 0); },
         [&](const Read& r) { o.GetReaderFileImageByLightIndexAndPageIndex(24, 0, r); }, true},
        {"file by light, other page", [&] { return o.GetReaderFileImageByLightIndexAndPageIndex(24, 1); },
         [&](const Read& r) { o.GetReaderFileImageByLightIndexAndPageIndex(24, 1, r); }, false},
        {"graphics file 201", [&] { return o.GetReaderGraphicsFileImageByFieldType(201); },
         [&](const Read& r) { o.GetReaderGraphicsFileImageByFieldType(201, r); }, true},
        {"graphics file 202", [&] { return o.GetReaderGraphicsFileImageByFieldType(202); },
         [&](const Read& r) { o.GetReaderGraphicsFileImageByFieldType(202, r); }, false},
        {"graphic field 201 of source 6", [&] { return o.GetGraphicFieldByTypeAndSource(201, 6); },
         [&](const Read& r) { o.GetGraphicFieldByTypeAndSource(201, 6, r); }, true},
        {"graphic field 202 of source 6", [&] { return o.GetGraphicFieldByTypeAndSource(202, 6); },
         [&](const Read& r) { o.GetGraphicFieldByTypeAndSource(202, 6, r); }, false},
        {"barcode module 0", [&] { return o.GetBarcodeModuleDataByIdx(0); },
         [&](const Read& r) { o.GetBarcodeModuleDataByIdx(0, r); }, true},
        {"barcode module 1", [&] { return o.GetBarcodeModuleDataByIdx(1); },
         [&](const Read& r) { o.GetBarcodeModuleDataByIdx(1, r); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const unsigned char* where = nullptr;
        Bytes handed;
        c.reading([&](const unsigned char* data, std::size_t size) {
            ++calls;
            where = data;
            handed.assign(data, data + size);
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(where != nullptr, c.present);
        EXPECT_EQ(handed.empty(), !c.present);
        EXPECT_EQ(handed, c.copying());
    }
}

TEST_F(OpticalAdapterTest, ImagesAreTheLibrarysBytes) {
    ParavonOptical& optical = connectedAdapter();
    scanWithTheLibrary();
    const auto bytes = [](const std::vector<unsigned char>& data) {
        return std::string(data.begin(), data.end());
    };
    const std::string white = paravon_test::readFile(sampleFolder() + "/page_white.jpg");
    const std::string ir = paravon_test::readFile(sampleFolder() + "/page_ir.jpg");
    const std::string uv = paravon_test::readFile(sampleFolder() + "/page_uv.jpg");
    const std::string portrait = paravon_test::readFile(sampleFolder() + "/portrait.jpg");
    EXPECT_EQ(bytes(optical.GetReaderBitmapImage(0)), white);
    EXPECT_TRUE(optical.GetReaderBitmapImage(3).empty());
    EXPECT_TRUE(optical.GetReaderBitmapImage(-1).empty());
    EXPECT_EQ(bytes(optical.GetReaderBitmapImageByLightIndex(24)), ir);
    EXPECT_EQ(bytes(optical.GetReaderBitmapImageByLightIndexAndPageIndex(128, 0)), uv);
    EXPECT_TRUE(optical.GetReaderBitmapImageByLightIndexAndPageIndex(128, 1).empty());
    EXPECT_EQ(bytes(optical.GetReaderGraphicsFileImageByFieldType(201)), portrait);
    EXPECT_TRUE(optical.GetReaderGraphicsFileImageByFieldType(202).empty());

    const auto bitmap = optical.GetReaderGraphicsBitmapByFieldType(201);
    ASSERT_GE(bitmap.size(), 44u);
    uint32_t headerSize = 0;
    uint32_t imageSize = 0;
    std::memcpy(&headerSize, bitmap.data(), 4);
    std::memcpy(&imageSize, bitmap.data() + 20, 4);
    EXPECT_EQ(headerSize, 40u);
    EXPECT_EQ(bitmap.size(), 44u + imageSize);
    EXPECT_TRUE(optical.GetReaderGraphicsBitmapByFieldType(202).empty());

    // Only a record handed out earlier goes back to the library.
    std::string none;
    const uint64_t graphics = optical.CheckReaderResult(6, 0, 0, none);
    ASSERT_NE(graphics, 0u);
    std::filesystem::remove(log_);
    EXPECT_EQ(optical.CheckReaderResultFromList(12345, 0x20000, none), 0u);
    EXPECT_TRUE(calls().empty());
    optical.CheckReaderResultFromList(static_cast<long>(graphics), 0, none);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].rfind("_CheckResultFromList ", 0), 0u);
    // A short client text is never the record the library fills: the library writes a private copy.
    std::string name = "a";
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name), 201u);
    EXPECT_EQ(name, "a");
    std::string outside = "../x";
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, outside), 0u);

    // Once disconnected every query answers empty without asking the library.
    optical.Disconnect();
    std::filesystem::remove(log_);
    EXPECT_TRUE(optical.GetReaderBitmapImage(0).empty());
    EXPECT_EQ(optical.GetTextFieldByType(8), "");
    EXPECT_EQ(optical.CheckReaderResultInternal(3, 0, 0x80000), "");
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0, none), 0u);
    EXPECT_EQ(optical.GetMRZLines(), "");
    EXPECT_TRUE(calls().empty());
}

TEST_F(OpticalAdapterTest, ScanningFetchesTheListsAndShowsTheVerdict) {
    dispatcher_->StoreValue<bool>("DoReceiveImages", true);
    dispatcher_->StoreValue<int>("PagesCount", 3);
    ParavonOptical& optical = connectedAdapter();
    EXPECT_EQ(optical.GetImages(), 0);
    const Texts lines = calls();
    const Texts names = callNames(lines);
    ASSERT_GE(names.size(), 6u);
    const Texts start(names.begin(), names.begin() + 5);
    EXPECT_EQ(start, (Texts{"71", "11", "25", "536870927", "536870928"}));
    EXPECT_EQ(lines[1], "_ExecuteCommand 11 * 0 -> 0 led=0,1,0,0");
    EXPECT_EQ(lines[2], "_ExecuteCommand 25 8 0 -> 0");
    // The sample document passes every check: the LED shows colour 2.
    EXPECT_EQ(lines.back(), "_ExecuteCommand 11 * 0 -> 0 led=2,1,0,0");
    EXPECT_EQ(dispatcher_->GetStoredValue<int>("PagesCount"), 0);
    EXPECT_EQ(optical.Get_PagesCount(), 1);
    EXPECT_EQ(optical.GetMRZLines().empty(), false);
    // The scan's callbacks reached the client.
    ASSERT_TRUE(waitForNotifications(sink_, 2));
    EXPECT_TRUE(contains(sink_.received(), "OnResultReady&1"));

    // Not connected, the scan is still sent and both lists fetched.
    optical.Disconnect();
    ASSERT_TRUE(optical.InitializeSDK());
    std::filesystem::remove(log_);
    optical.GetImages();
    const Texts unconnected = callNames(calls());
    EXPECT_TRUE(contains(unconnected, "25"));
    EXPECT_TRUE(contains(unconnected, "536870927"));
    EXPECT_FALSE(contains(unconnected, "71"));
}

TEST_F(OpticalAdapterTest, ProcessingSuppliedImagesAndPortraits) {
    ParavonOptical& optical = connectedAdapter();
    common::container::RclHolder empty;
    optical.DoProcessImages(empty);
    const Texts lines = calls();
    EXPECT_EQ(callNames(lines), (Texts{"36", "7", "8", "536870927", "536870928", "22"}));
    EXPECT_EQ(lines[0].rfind("_ExecuteCommand 36 * ", 0), 0u);
    EXPECT_NE(lines[0].find("count=0"), std::string::npos);
    EXPECT_EQ(lines[2], "_ExecuteCommand 8 6 0 -> 0");

    // A portrait goes over as one container of the face's result type; the caller's image stays.
    std::vector<unsigned char> pixels(4 * 2 * 3, 0x7F);
    tagBITMAPINFO header{};
    header.bmiHeader.biSize = 40;
    header.bmiHeader.biWidth = 4;
    header.bmiHeader.biHeight = 2;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    header.bmiHeader.biSizeImage = static_cast<uint32_t>(pixels.size());
    const tagBITMAPINFO headerBefore = header;
    const std::vector<unsigned char> pixelsBefore = pixels;
    TRawImageContainer image{&header, pixels.data()};
    std::filesystem::remove(log_);
    optical.AppendPortrait(image, static_cast<eInputFaceType>(5));
    const Texts portrait = calls();
    ASSERT_EQ(portrait.size(), 1u);
    EXPECT_NE(portrait[0].find("count=1 [type=35"), std::string::npos) << portrait[0];
    EXPECT_NE(portrait[0].find("fields=1 field=201:Portrait"), std::string::npos) << portrait[0];
    EXPECT_EQ(image.bmi, &header);
    EXPECT_EQ(image.bits, pixels.data());
    EXPECT_EQ(pixels, pixelsBefore);
    EXPECT_EQ(std::memcmp(&header, &headerBefore, sizeof header), 0);

    // Portrait analysis of containers given as JSON: the same portrait written by the codec goes
    // over as one container; a text that is not JSON sends an empty list.
    std::string json;
    {
        TDocGraphicField field{};
        field.FieldType = 201;
        std::strncpy(field.FieldName, "Portrait", sizeof field.FieldName - 1);
        field.image = image;
        TDocGraphicsInfo graphics{1, &field};
        TResultContainer container{};
        container.result_type = 35;
        container.buf_length = 8;
        container.buffer = &graphics;
        common::container::RclHolder portraits;
        portraits.addCopy(container);
        json = portraits.toJson();
    }
    struct Case {
        const char* name;
        std::string json;
        const char* described;
    } const cases[] = {
        {"one portrait", json, "count=1 [type=35"},
        {"not JSON", "not json", "count=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_);
        optical.portraitGraphicalAnalyze(c.json);
        const Texts analysed = calls();
        ASSERT_EQ(analysed.size(), 1u);
        EXPECT_EQ(analysed[0].rfind("_ExecuteCommand 86 ", 0), 0u) << analysed[0];
        EXPECT_NE(analysed[0].find(c.described), std::string::npos) << analysed[0];
    }
}

TEST_F(OpticalAdapterTest, SmallDeviceCommands) {
    ParavonOptical& optical = makeAdapter();
    ASSERT_TRUE(optical.Initialize());
    std::filesystem::remove(log_);
    // Not connected: no single shot and no cancel reach the library.
    EXPECT_EQ(optical.GetSnapshot(1, 2), 26);
    optical.CancelOpticalOperation();
    EXPECT_TRUE(calls().empty());

    ASSERT_EQ(optical.Connect(""), 0);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* command;
    } cases[] = {
        {"snapshot", [&] { optical.GetSnapshot(1, 2); }, "_ExecuteCommand 77 1 2 -> "},
        {"cancel", [&] { optical.CancelOpticalOperation(); }, "_ExecuteCommand 74 0 0 -> "},
        {"eject", [&] { optical.EjectDocument(); }, "_ExecuteCommand 100 0 0 -> "},
        {"compare portraits", [&] { optical.DoComparePortraits(); }, "_ExecuteCommand 86 0 0 -> "},
        {"parameters", [&] { optical.setProcessParameters("{}"); }, "_ExecuteCommand 114 * 0 -> "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_);
        c.call();
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].rfind(c.command, 0), 0u) << calls()[0];
    }
    std::string answer = "old";
    EXPECT_EQ(optical.CustomProcess("{\"a\":1}", answer), 0);
    EXPECT_EQ(answer, "{\"status\":\"done\"}");
}

TEST_F(OpticalAdapterTest, StatusWordsAreNeverReadAsRecords) {
    // The library answers a status word instead of an address for results it does not have.
    for (const char* status : {"4294967292", "4294967288", "4294967295"}) {
        SCOPED_TRACE(status);
        setFixtureMember("missingStatus", status);
        ParavonOptical& optical = connectedAdapter();
        scanWithTheLibrary();
        EXPECT_EQ(optical.CheckReaderImageLight(7), 0u);
        EXPECT_EQ(optical.CheckReaderImagePageIndex(7), 0u);
        EXPECT_EQ(optical.CheckReaderResultInternal(3, 7, 0x80000), "");
        EXPECT_EQ(optical.CheckReaderResultInternal(12, 0, 0x10000), "");
        std::string none;
        const uint64_t word = optical.CheckReaderResult(12, 0, 0, none);
        EXPECT_EQ(word, std::stoull(status));
        // A status word handed out is not a record the library may be given back.
        std::filesystem::remove(log_);
        EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(word), 0, none), 0u);
        EXPECT_TRUE(calls().empty());
        optical_.reset();
    }
}

TEST_F(OpticalAdapterTest, FileImagesAndTheirCopiesInTheResultsFolder) {
    ParavonOptical& optical = connectedAdapter();
    optical.fileIo_ = std::make_shared<ParavonFileIo>();
    scanWithTheLibrary();
    const uint32_t files = [&] {
        void* handle = dlopen(PARAVON_ORLITH_STANDIN, RTLD_NOW | RTLD_NOLOAD);
        auto available = reinterpret_cast<uint32_t (*)(int64_t)>(dlsym(handle, "_ResultTypeAvailable"));
        const uint32_t count = available != nullptr ? available(2) : 0;
        dlclose(handle);
        return count;
    }();
    if (files == 0) {
        GTEST_SKIP() << "the sample document has no file images";
    }
    const std::string folder = dir_.file("saved");
    std::filesystem::create_directories(folder);
    dispatcher_->StoreValue<std::string>("saveResultsPath", folder);
    dispatcher_->StoreValue<bool>("SaveImages", true);
    const auto image = optical.GetReaderFileImageByLightIndexAndPageIndex(6, 0);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(optical.GetReaderFileImageByLightIndex(6), image);
    EXPECT_EQ(optical.GetReaderFileImage(0).empty(), false);
    EXPECT_TRUE(optical.GetReaderFileImage(files).empty());
    optical.fileIo_->Drain();
    // The copy lands in the results folder, not in the working folder.
    EXPECT_EQ(paravon_test::readFile(folder + "/file_0_6.jpg"), std::string(image.begin(), image.end()));
    EXPECT_FALSE(std::filesystem::exists("file_0_6.jpg"));
}

TEST_F(OpticalAdapterTest, PagesAndZoneStatusAcrossPages) {
    struct Case {
        const char* name;
        const char* results;
        int pages;
        TriBool zone;
    } cases[] = {
        {"zone on page 1 without quality",
         R"([{"type": 17, "page": 0, "fields": [{"fieldType": 8, "text": "A"}]},
             {"type": 17, "page": 0, "fields": [{"fieldType": 9, "text": "B"}]},
             {"type": 3, "page": 1, "fields": [{"fieldType": 51, "text": ["L1", "L2"]}]},
             {"type": 5, "page": 1, "fields": [{"barcodeType": 3, "text": "X"}]},
             {"type": 15, "page": 255, "fields": [{"fieldType": 8, "MRZ": "A"}]}])",
         2, TriBool_True},
        {"failed check sums",
         R"([{"type": 3, "page": 0, "fields": [{"fieldType": 51, "text": ["L1"]}]},
             {"type": 7, "page": 0, "checkSums": 0, "textualFilling": 1}])",
         1, TriBool_False},
        // The sample page's images stay on page 0; the pageless result adds no page.
        {"no zone text", R"([{"type": 15, "page": 255, "fields": [{"fieldType": 8, "MRZ": "A"}]}])", 1,
         TriBool_Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFixtureMember("results", c.results);
        ParavonOptical& optical = connectedAdapter();
        scanWithTheLibrary();
        // Fetches the library's results list as a status query does.
        optical.GetVerifiedFieldsFromContainer();
        EXPECT_EQ(optical.Get_PagesCount(), c.pages);
        EXPECT_EQ(optical.Get_StatusMRZ(), c.zone);
        optical_.reset();
    }
}

// A processing the library starts on its own (a document found by video detection) replaces the
// document: a record handed out before is no longer one the adapter gives back to the library.
TEST_F(OpticalAdapterTest, ARecordOfThePreviousDocumentIsRefusedOnceTheLibraryProcessesOnItsOwn) {
    ParavonOptical& optical = connectedAdapter();
    ASSERT_EQ(optical.GetImages(), 0);
    std::string none;
    // A file name gives the library a record to fill (see ImagesAreTheLibrarysBytes).
    std::string name = "a";
    const uint64_t graphics = optical.CheckReaderResult(6, 0, 0, none);
    ASSERT_NE(graphics, 0u);
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name), 201u);

    const auto processOnOwn = standinHook<int64_t (*)()>("standin_process_on_own");
    ASSERT_NE(processOnOwn, nullptr);
    ASSERT_EQ(processOnOwn(), 0);
    ASSERT_TRUE(contains(calls(), "processing started by the library"));
    std::filesystem::remove(log_);
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name), 0u);
    EXPECT_FALSE(anyStartsWith(calls(), "_CheckResultFromList")) << "the old record reached the library";
    // A record of the new document is handed out and given back as before.
    const uint64_t current = optical.CheckReaderResult(6, 0, 0, none);
    ASSERT_NE(current, 0u);
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(current), 0x20000, name), 201u);
}

// The dispatcher drops the results on the RFID task thread too. A record the library hands out while
// another thread drops the results is not kept as handed out: it belongs to the dropped document.
TEST_F(OpticalAdapterTest, ARecordHandedOutWhileAnotherThreadClearsIsNotKept) {
    ParavonOptical& optical = connectedAdapter();
    ASSERT_EQ(optical.GetImages(), 0);
    const auto delay = standinHook<void (*)(int)>("standin_delay_next_check_result");
    ASSERT_NE(delay, nullptr);
    std::filesystem::remove(log_);
    // The library looks the record up, then takes a while to answer.
    delay(1000);
    std::atomic<bool> cleared{false};
    std::thread other([&] {
        // Once the library is inside the lookup, the other thread drops the results.
        EXPECT_TRUE(waitUntil([&] { return anyStartsWith(calls(), "_CheckResult 6 0 0"); }))
            << "the library did not come to the lookup within 20 s";
        optical.ClearResults();
        cleared = true;
    });
    std::string none;
    const uint64_t graphics = optical.CheckReaderResult(6, 0, 0, none);
    other.join();
    ASSERT_TRUE(cleared);
    ASSERT_NE(graphics, 0u);
    std::filesystem::remove(log_);
    std::string name = "a";
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name), 0u);
    EXPECT_FALSE(anyStartsWith(calls(), "_CheckResultFromList")) << "a dropped record reached the library";
}

// Every reader of the library's results, each answer written as text: the race tests below hold
// each to the answer of a whole document or to that of none.
struct ResultReader {
    const char* name;
    std::function<std::string(ParavonOptical&)> read;
};

std::vector<ResultReader> everyResultReader(const std::string& folder) {
    const auto text = [](const std::vector<unsigned char>& data) {
        return std::string(data.begin(), data.end());
    };
    const auto number = [](auto value) { return std::to_string(static_cast<long long>(value)); };
    // The files a save queues, once written: a fresh folder for each call.
    auto saved = std::make_shared<int>(0);
    const auto files = [folder, saved](ParavonOptical& optical, bool graphics) {
        const std::string into = folder + "/" + std::to_string((*saved)++);
        std::filesystem::create_directories(into);
        if (graphics) {
            optical.SaveGraphicsImages(into, ZAVO_OutputFormat_ImageFile);
        } else {
            optical.SaveRawImages(into, ZAVO_OutputFormat_ImageFile);
        }
        optical.fileIo_->Drain();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(into)) {
            names.push_back(entry.path().filename().string() + ":" +
                            std::to_string(std::filesystem::file_size(entry.path())));
        }
        std::sort(names.begin(), names.end());
        std::string all;
        for (const auto& name : names) {
            all += name + " ";
        }
        return all;
    };
    return {
        {"GetMRZLines", [](ParavonOptical& o) { return o.GetMRZLines(); }},
        {"Get_RFIDMRZ", [](ParavonOptical& o) { return o.Get_RFIDMRZ(); }},
        {"GetTextFieldByType", [](ParavonOptical& o) { return o.GetTextFieldByType(8); }},
        {"GetTextFieldByTypeAndLCID", [](ParavonOptical& o) { return o.GetTextFieldByTypeAndLCID(8, 0); }},
        {"GetTextFieldByTypeAndSource verified",
         [](ParavonOptical& o) { return o.GetTextFieldByTypeAndSource(8, 17, false, 0); }},
        {"GetTextFieldByTypeAndSource original",
         [](ParavonOptical& o) { return o.GetTextFieldByTypeAndSource(9, 17, true, 0); }},
        {"IsReaderResultTypeAvailable",
         [=](ParavonOptical& o) { return number(o.IsReaderResultTypeAvailable(1)); }},
        {"CheckReaderResult",
         [](ParavonOptical& o) {
             std::string none;
             return std::string(o.CheckReaderResult(6, 0, 0, none) != 0 ? "a record" : "");
         }},
        {"CheckReaderResultFromList",
         [=](ParavonOptical& o) {
             std::string none;
             std::string name = "a";
             const uint64_t graphics = o.CheckReaderResult(6, 0, 0, none);
             return number(o.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name));
         }},
        {"CheckReaderImageLight", [=](ParavonOptical& o) { return number(o.CheckReaderImageLight(1)); }},
        {"CheckReaderImagePageIndex",
         [=](ParavonOptical& o) { return number(o.CheckReaderImagePageIndex(3)); }},
        {"CheckReaderResultInternal",
         [](ParavonOptical& o) { return o.CheckReaderResultInternal(3, 0, 0x80000); }},
        {"GetBarcodeModuleCount", [=](ParavonOptical& o) { return number(o.GetBarcodeModuleCount()); }},
        {"GetBarcodeModuleDataByIdx",
         [=](ParavonOptical& o) { return text(o.GetBarcodeModuleDataByIdx(0)); }},
        {"GetReaderBitmapImage", [=](ParavonOptical& o) { return text(o.GetReaderBitmapImage(0)); }},
        {"GetReaderBitmapImageByLightIndex",
         [=](ParavonOptical& o) { return text(o.GetReaderBitmapImageByLightIndex(24)); }},
        {"GetReaderBitmapImageByLightIndexAndPageIndex",
         [=](ParavonOptical& o) { return text(o.GetReaderBitmapImageByLightIndexAndPageIndex(128, 0)); }},
        {"GetReaderFileImage", [=](ParavonOptical& o) { return text(o.GetReaderFileImage(1)); }},
        {"GetReaderFileImageByLightIndex",
         [=](ParavonOptical& o) { return text(o.GetReaderFileImageByLightIndex(6)); }},
        {"GetReaderFileImageByLightIndexAndPageIndex",
         [=](ParavonOptical& o) { return text(o.GetReaderFileImageByLightIndexAndPageIndex(128, 0)); }},
        {"GetReaderGraphicsBitmapByFieldType",
         [=](ParavonOptical& o) { return text(o.GetReaderGraphicsBitmapByFieldType(201)); }},
        {"GetReaderGraphicsFileImageByFieldType",
         [=](ParavonOptical& o) { return text(o.GetReaderGraphicsFileImageByFieldType(201)); }},
        // The graphics record itself, whose field list holds addresses: its size and field count.
        {"GetGraphicFieldByTypeAndSource",
         [=](ParavonOptical& o) {
             const std::vector<unsigned char> record = o.GetGraphicFieldByTypeAndSource(201, 6);
             if (record.size() < sizeof(uint32_t)) {
                 return text(record);
             }
             uint32_t fields = 0;
             std::memcpy(&fields, record.data(), sizeof fields);
             return number(record.size()) + " " + number(fields);
         }},
        {"Get_PagesCount", [=](ParavonOptical& o) { return number(o.Get_PagesCount()); }},
        {"Get_StatusMRZ", [=](ParavonOptical& o) { return number(o.Get_StatusMRZ()); }},
        {"Get_StatusTextComparison", [=](ParavonOptical& o) { return number(o.Get_StatusTextComparison()); }},
        {"Get_StatusSecurity", [=](ParavonOptical& o) { return number(o.Get_StatusSecurity()); }},
        {"Get_IsDocumentRecognized", [=](ParavonOptical& o) { return number(o.Get_IsDocumentRecognized()); }},
        {"Get_StatusOptical", [=](ParavonOptical& o) { return number(o.Get_StatusOptical()); }},
        {"SaveRawImages", [=](ParavonOptical& o) { return files(o, false); }},
        {"SaveGraphicsImages", [=](ParavonOptical& o) { return files(o, true); }},
    };
}

// The sample document with a second page like its first, so that a page index tells one from none.
constexpr char kTwoLikePages[] =
    R"([{"images": [{"light": 6, "file": "page_white.jpg"}, {"light": 24, "file": "page_ir.jpg"},
                    {"light": 128, "file": "page_uv.jpg"}]},
        {"images": [{"light": 6, "file": "page_white.jpg"}, {"light": 24, "file": "page_ir.jpg"},
                    {"light": 128, "file": "page_uv.jpg"}]}])";

// What each reader answers for the whole document and for none, which must differ, so that a reader
// that always answers nothing is caught too.
struct ReaderAnswers {
    std::vector<std::string> whole;
    std::vector<std::string> none;
};

ReaderAnswers answersOf(ParavonOptical& optical, const std::vector<ResultReader>& readers) {
    ReaderAnswers answers;
    optical.GetImages();
    for (const auto& reader : readers) {
        answers.whole.push_back(reader.read(optical));
    }
    optical.ClearResults();
    for (const auto& reader : readers) {
        answers.none.push_back(reader.read(optical));
    }
    for (size_t i = 0; i < readers.size(); ++i) {
        EXPECT_NE(answers.whole[i], answers.none[i])
            << readers[i].name << " reads nothing of a whole document";
    }
    return answers;
}

// Runs every reader once and holds its answer to a whole document or none.
void readEverything(ParavonOptical& optical, const std::vector<ResultReader>& readers,
                    const ReaderAnswers& answers) {
    for (size_t i = 0; i < readers.size(); ++i) {
        const std::string answer = readers[i].read(optical);
        EXPECT_TRUE(answer == answers.whole[i] || answer == answers.none[i])
            << readers[i].name << " read part of a document: " << answer.substr(0, 200);
    }
}

// Scans and every reader on one thread while another drops the results over and over, as the RFID task
// thread does after a failed chip reading: every read sees a whole document or none.
TEST_F(OpticalAdapterTest, ResultsReadWhileAnotherThreadDropsThem) {
    // No call log of the thousands of calls; unset before the library's threads run.
    paravon_test::ScopedEnv noLog{"ORLITH_STANDIN_LOG", nullptr};
    setFixtureMember("pages", kTwoLikePages);
    ParavonOptical& optical = connectedAdapter();
    optical.fileIo_ = std::make_shared<ParavonFileIo>();
    const std::vector<ResultReader> readers = everyResultReader(dir_.file("saved"));
    const ReaderAnswers answers = answersOf(optical, readers);
    constexpr int kRounds = 150;
    std::atomic<bool> done{false};
    std::atomic<int> clears{0};
    std::thread other([&] {
        while (!done) {
            optical.ClearResults();
            ++clears;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        optical.GetImages();
        readEverything(optical, readers, answers);
    }
    done = true;
    other.join();
    EXPECT_GT(clears, 0);
    // With the other thread gone, a scan is whole again.
    optical.GetImages();
    for (size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(readers[i].read(optical), answers.whole[i]) << readers[i].name;
    }
}

// "Disconnect" on the request thread while another thread runs every reader: freeing the library drops
// the results (this library takes its time after that), and no read may reach what it dropped.
TEST_F(OpticalAdapterTest, ResultsReadWhileTheLibraryIsFreed) {
    setFixtureMember("freeDelayMs", "300");
    setFixtureMember("pages", kTwoLikePages);
    ParavonOptical& optical = connectedAdapter();
    optical.fileIo_ = std::make_shared<ParavonFileIo>();
    const std::vector<ResultReader> readers = everyResultReader(dir_.file("saved"));
    const ReaderAnswers answers = answersOf(optical, readers);
    ASSERT_EQ(optical.GetImages(), 0);
    std::atomic<bool> done{false};
    std::promise<void> firstRead;
    std::thread other([&] {
        for (bool first = true; !done; first = false) {
            readEverything(optical, readers, answers);
            if (first) {
                firstRead.set_value();
            }
        }
    });
    ASSERT_EQ(firstRead.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    optical.Disconnect();
    done = true;
    other.join();
    for (size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(readers[i].read(optical), answers.none[i]) << readers[i].name;
    }
}

// A library that holds a lock of its own while it calls back and while it answers, as closed libraries
// may, processes documents on its own while requests read, clear and scan. Its callbacks forget the
// previous document and announce the processing; the end of each, on the library's thread, saves the
// result images and runs the lexical analysis, both calls into the library. Nothing of the service may
// wait there for a thread that waits for the library.
TEST_F(OpticalAdapterTest, ALibraryHoldingItsLockWhileItCallsBackNeverStopsTheService) {
    setFixtureMember("lockAroundCallbacks", "true");
    ASSERT_TRUE(dispatcher_->Initialize());
    const auto request = [this](const std::string& text) {
        std::string reply;
        dispatcher_->ProcessMsg(text, reply);
        return reply;
    };
    const std::string results = dir_.file("results");
    ASSERT_EQ(request(R"({"command":"Connect","name":""})").rfind(R"({"result":0)", 0), 0u);
    for (const std::string& setting :
         {std::string(R"("SaveImages","value":true)"), std::string(R"("DoOCRAnalize","value":true)"),
          R"("saveResultsPath","value":")" + results + "\""}) {
        request(R"({"command":"SetPropertyValue","property":)" + setting + "}");
    }
    const auto processOnOwn = standinHook<int64_t (*)()>("standin_process_on_own");
    ASSERT_NE(processOnOwn, nullptr);
    constexpr int kProcessings = 40;
    std::atomic<int> processed{0};
    std::atomic<bool> libraryDone{false};
    long answered = 0;
    endsOrDeadlocks(
        [&] {
            std::thread library([&] {
                for (int i = 0; i < kProcessings; ++i) {
                    processed += processOnOwn() == 0 ? 1 : 0;
                }
                libraryDone = true;
            });
            const char* requests[] = {
                R"({"command":"IsReaderResultTypeAvailable","type":1})",
                R"({"command":"GetGraphicFieldByTypeAndSource","type":201,"source":6})",
                R"({"command":"GetTextFieldByType","type":8})",
                R"({"command":"GetPropertyValue","property":"CheckStatusOptical"})",
                R"({"command":"CheckReaderResult","type":6,"index":0,"output":0})",
                R"({"command":"GetReaderBitmapImage","index":0})",
                R"({"command":"GetMRZLines"})",
                R"({"command":"ClearResults"})",
                R"({"command":"GetImages"})",
            };
            for (size_t i = 0; !libraryDone; ++i) {
                answered += request(requests[i % std::size(requests)]).empty() ? 0 : 1;
            }
            library.join();
        },
        "Requests while the library processes on its own");
    EXPECT_EQ(processed, kProcessings);
    EXPECT_GT(answered, 0);

    // One more, undisturbed: its end saved the images, and handed the analysis from the library's
    // thread to the adapter's, which ran it.
    std::filesystem::remove(log_);
    ASSERT_EQ(processOnOwn(), 0);
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(results + "/White_Full_0.jpg"); }));
    EXPECT_TRUE(waitUntil([&] { return !commandLines(calls(), "44").empty(); }));
    EXPECT_EQ(request(R"({"command":"Disconnect"})").rfind(R"({"result":0)", 0), 0u);
}

// A "Connect" that fails after the library was started, while the library processes on its own, undoes
// what it started: callbacks cleared, library freed, so nothing the library would do later reaches the
// client. "Disconnect" then answers as it always did, and frees what listing the devices started again.
TEST_F(OpticalAdapterTest, AFailedConnectLeavesNothingRunning) {
    const auto processOnOwn = [] {
        const auto hook = standinHook<int64_t (*)()>("standin_process_on_own");
        return hook != nullptr ? hook() : -1;
    };
    struct Case {
        const char* name;
        const char* member;
        const char* value;
        long expected;
        // Whether the library processes on its own inside the failing Connect for certain.
        bool processesInside;
    } cases[] = {
        {"the device connect fails", "connectResult", "7", 7, false},
        {"no device is found", "devices", "[]", 54, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy(sampleFolder() + "/fixture.json", fixture_,
                              std::filesystem::copy_options::overwrite_existing);
        setFixtureMember(c.member, c.value);
        setFixtureMember("selfProcessingEveryMs", "1");
        setFixtureMember("lockAroundCallbacks", "true");
        // As the service starts: no device counted yet.
        dispatcher_->StoreValue<int>("AvailableDevicesCount", 0);
        ParavonOptical& optical = makeAdapter();
        // Device polls wait for a processing of the library's own.
        optical.SetSleeper([&](std::chrono::milliseconds) { processOnOwn(); });
        ASSERT_TRUE(optical.Initialize());
        std::filesystem::remove(log_);
        sink_.clear();
        EXPECT_EQ(optical.Connect(""), c.expected);
        EXPECT_FALSE(dispatcher_->GetStoredValue<bool>("Connected"));
        // The ends of the processings the library reported before it was freed are done, as the
        // "Connect" command waits for them before it answers.
        dispatcher_->WaitForQueuedEvents();
        const size_t received = sink_.received().size();
        if (c.processesInside) {
            EXPECT_TRUE(contains(sink_.received(), "OnNotificationOptical&16&0"));
        }
        const Texts lines = calls();
        const Texts names = callNames(lines);
        const auto initialized = std::find(names.begin(), names.end(), "_Initialize");
        const auto freed = std::find(names.begin(), names.end(), "_Free");
        ASSERT_NE(initialized, names.end());
        ASSERT_NE(freed, names.end());
        EXPECT_LT(initialized, freed);
        // Registered, then cleared before the library was freed.
        EXPECT_EQ(std::count(names.begin(), freed, "_SetCallbackFunc"), 2);
        // The library, asked to process on its own, is not running: nothing reached the client, and
        // nothing more reached the library's call log, since Connect answered.
        EXPECT_NE(processOnOwn(), 0);
        EXPECT_EQ(sink_.received().size(), received);
        EXPECT_EQ(calls(), lines);

        EXPECT_EQ(optical.Disconnect(), 0);
        // Listing the devices starts the library again, unconnected; "Disconnect" frees it.
        std::filesystem::remove(log_);
        EXPECT_EQ(optical.Get_AvailableDevices(0).empty(), c.expected == 54);
        EXPECT_EQ(optical.Disconnect(), 0);
        EXPECT_TRUE(contains(callNames(calls()), "_Free"));
        EXPECT_NE(processOnOwn(), 0);
        EXPECT_EQ(sink_.received().size(), received);
        optical_.reset();
    }
}

// The adapter goes away (a failed start-up, a test) while the library processes on its own: it stops
// the callbacks and unloads the library before a member the callbacks use is destroyed (AddressSanitizer
// watches them), and the library is gone afterwards.
TEST_F(OpticalAdapterTest, DestroyedWhileTheLibraryProcessesOnItsOwn) {
    setFixtureMember("selfProcessingEveryMs", "1");
    struct Case {
        const char* name;
        std::function<void(ParavonOptical&)> start;
    } cases[] = {
        {"connected", [](ParavonOptical& optical) { ASSERT_EQ(optical.Connect(""), 0); }},
        {"devices listed, not connected", [](ParavonOptical& optical) { optical.Get_AvailableDevices(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParavonOptical& optical = makeAdapter();
        ASSERT_TRUE(optical.Initialize());
        c.start(optical);
        ASSERT_TRUE(waitUntil([&] { return contains(calls(), "processing started by the library"); }));
        std::filesystem::remove(log_);
        optical_.reset();
        EXPECT_TRUE(contains(callNames(calls()), "_Free"));
        EXPECT_EQ(static_cast<ParavonOptical*>(ParavonOptical::optical_reader_), nullptr);
        EXPECT_EQ(standinHook<int64_t (*)()>("standin_process_on_own"), nullptr)
            << "the library is still loaded";
    }
}

// A reload that fails closes the library an earlier attempt left open; none of its entry points may
// be called afterwards.
TEST_F(OpticalAdapterTest, AFailedReloadLeavesNoEntryPointIntoTheClosedLibrary) {
    // A copy the test can take away, without the list lookup, so that binding stops part way.
    const std::string copy = dir_.file("partial/libOrlith40.so");
    std::filesystem::create_directories(dir_.file("partial"));
    std::filesystem::copy_file(PARAVON_ORLITH_STANDIN_PARTIAL, copy);
    useLibrary(copy);
    ParavonOptical& optical = makeAdapter();
    ASSERT_FALSE(optical.Initialize());
    std::filesystem::remove(copy);
    logCapture_.clear();
    EXPECT_EQ(optical.Connect(""), 54);
    EXPECT_TRUE(anyStartsWith(logCapture_.texts(), "<Orlith40> Failed to load library: "));
    // Every command answers as without a library.
    TIndicationLED led{};
    EXPECT_EQ(optical.GetLED(0, led), -1);
    EXPECT_EQ(optical.Get_OrlithVersion(), "");
    EXPECT_EQ(optical.GetVideoMode(), 0);
}

// The pixel part of a graphic field's bitmap follows its header's image size, which the library may
// leave at 0 (legal for uncompressed rows) or set to more than its pixel block holds: 0 sends the
// rows the sides describe, a larger value never reads past them.
TEST_F(OpticalAdapterTest, GraphicsBitmapPixelsFollowTheRowsNotALargerImageSize) {
    // The rows of the decoded portrait, 24-bit and padded to 4 bytes, as PIL sees its sides.
    const paravon_test::CommandResult sides = paravon_test::runTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; w, h = Image.open(sys.argv[1]).size; "
        "print((w * 3 + 3) // 4 * 4 * h)' '" +
        sampleFolder() + "/portrait.jpg'");
    if (!sides.ok) {
        GTEST_SKIP() << "Python's PIL is not installed";
    }
    const size_t rows = std::stoul(sides.output);
    ASSERT_GT(rows, 0u);
    const auto imageSizeOf = [](const std::vector<unsigned char>& bitmap) {
        uint32_t size = 0;
        std::memcpy(&size, bitmap.data() + 20, sizeof size);
        return size;
    };
    std::vector<unsigned char> reference;
    for (const long imageSize : {-1L, 0L, static_cast<long>(rows) + 4096, 0xFFFFFFF0L}) {
        SCOPED_TRACE(imageSize);
        const std::string set = imageSize < 0 ? "" : "f[\"imageSize\"] = " + std::to_string(imageSize);
        ASSERT_TRUE(paravon_test::runTool(
                        "/usr/bin/python3 -c 'import json, sys; p = sys.argv[1]; d = json.load(open(p)); "
                        "f = [r for r in d[\"results\"] if r[\"type\"] == 6][0][\"fields\"][0]; " +
                        (set.empty() ? std::string("f.pop(\"imageSize\", None)") : set) +
                        "; json.dump(d, open(p, \"w\"))' '" + fixture_ + "'")
                        .ok);
        ParavonOptical& optical = connectedAdapter();
        scanWithTheLibrary();
        const std::vector<unsigned char> bitmap = optical.GetReaderGraphicsBitmapByFieldType(201);
        ASSERT_EQ(bitmap.size(), 44u + rows);
        EXPECT_EQ(imageSizeOf(bitmap), imageSize < 0 ? rows : static_cast<uint32_t>(imageSize))
            << "the header goes out as the library wrote it";
        const std::vector<unsigned char> pixels(bitmap.begin() + 44, bitmap.end());
        if (reference.empty()) {
            reference = pixels;
        }
        EXPECT_TRUE(pixels == reference);
        optical_.reset();
    }
}

}  // namespace
