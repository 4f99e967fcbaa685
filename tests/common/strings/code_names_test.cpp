// The command and notification names: every code that has a name, the gaps between them, and
// the text made for codes without a name.
#include "common/strings/code_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The extended commands are numbered from this base, so kExtended + 15 is code 0x2000000f. The low
// commands end at 122, far below it, so a sweep that starts at 0 does not get here and the
// extended range needs checks of its own.
constexpr unsigned long kExtended = 0x20000000;

// One row of an expected table. The rows are written out here and not taken from the library, so a
// name changed on one side only makes the comparison fail.
struct Named {
    unsigned long code;
    const char* name;
};

// Every name of the command table, as the recognition library defines it.
const Named kCommands[] = {
    {1, "ZAVO_Command_Device_Count"},
    {2, "ZAVO_Command_Device_Features"},
    {3, "ZAVO_Command_Device_RefreshList"},
    {4, "ZAVO_Command_Device_ActiveIndex"},
    {5, "ZAVO_Command_Device_Connect"},
    {6, "ZAVO_Command_Device_Disconnect"},
    {7, "ZAVO_Command_Device_Light_ScanList_Clear"},
    {8, "ZAVO_Command_Device_Light_ScanList_AddTo"},
    {9, "ZAVO_Command_Device_Light_TurnOn"},
    {11, "ZAVO_Command_Device_LED"},
    {12, "ZAVO_Command_Device_Set_ParamLowLight"},
    {13, "ZAVO_Command_Device_Get_ParamLowLight"},
    {15, "ZAVO_Command_Device_PlaySound"},
    {21, "ZAVO_Command_Device_Calibration"},
    {22, "ZAVO_Command_Device_Light_ScanList_Default"},
    {23, "ZAVO_Command_Device_Light_ScanList_Count"},
    {24, "ZAVO_Command_Device_Light_ScanList_Item"},
    {25, "ZAVO_Command_Process"},
    {26, "ZAVO_Command_Options_GraphicFormat_Count"},
    {27, "ZAVO_Command_Options_GraphicFormat_Name"},
    {28, "ZAVO_Command_Options_GraphicFormat_Select"},
    {30, "ZAVO_Command_Options_GetSDKCapabilities"},
    {32, "ZAVO_Command_Options_GraphicFormat_ActiveIndex"},
    {34, "ZAVO_Command_Options_Set_MRZTestQualityParams"},
    {35, "ZAVO_Command_Options_Get_MRZTestQualityParams"},
    {36, "ZAVO_Command_ProcessImagesList"},
    {37, "ZAVO_Command_Options_Get_DBDirectory"},
    {38, "ZAVO_Command_Options_Set_DBDirectory"},
    {39, "ZAVO_Command_Options_Set_CurrentDocumentType"},
    {40, "ZAVO_Command_Options_Get_CurrentDocumentType"},
    {41, "ZAVO_Command_Options_Set_CustomDocTypeMode"},
    {42, "ZAVO_Command_Options_Get_CustomDocTypeMode"},
    {43, "ZAVO_Command_Get_DocumentsInfoList"},
    {44, "ZAVO_Command_OCRLexicalAnalyze"},
    {45, "ZAVO_Command_Device_IsCalibrated"},
    {46, "ZAVO_Command_Options_Set_CheckResultHeight"},
    {48, "ZAVO_Command_Device_Set_WorkingVideoMode"},
    {49, "ZAVO_Command_Device_Get_WorkingVideoMode"},
    {50, "ZAVO_Command_Options_Set_AuthenticityCheckMode"},
    {51, "ZAVO_Command_Options_Get_AuthenticityCheckMode"},
    {52, "ZAVO_Command_Options_Get_BatteryStatus"},
    {53, "ZAVO_Command_Options_GetSDKAuthCapabilities"},
    {64, "ZAVO_Command_Options_BuildExtLog"},
    {65, "ZAVO_Command_Device_SetFrequencyDivider"},
    {66, "ZAVO_Command_Device_Get_DriverVersion"},
    {68, "ZAVO_Command_Device_APM_Mode"},
    {69, "ZAVO_Command_Device_UseVideoDetection"},
    {70, "ZAVO_Command_ExpertAnalyze"},
    {71, "ZAVO_Command_ClearResults"},
    {72, "ZAVO_Command_Options_GraphicFormat_SetCompressionRatio"},
    {73, "ZAVO_Command_Options_GraphicFormat_GetCompressionRatio"},
    {74, "ZAVO_Command_Process_Cancel"},
    {75, "ZAVO_Command_ExcludeCapabilities"},
    {76, "ZAVO_Command_ExcludeAuthCapabilities"},
    {77, "ZAVO_Command_MakeSingleShot"},
    {78, "ZAVO_Command_Device_GetFrequencyDivider"},
    {79, "ZAVO_Command_ComplexAuthenticityCheck"},
    {80, "ZAVO_Command_Options_Set_GlareCompensation"},
    {81, "ZAVO_Command_Options_Set_ExtendProcessingModes"},
    {82, "ZAVO_Command_Options_Get_AppendVisa"},
    {83, "ZAVO_Command_Options_Set_AppendVisa"},
    {84, "ZAVO_Command_Options_Set_MultiPageProcessingMode"},
    {85, "ZAVO_Command_Device_Get_Calibration_FrequencyDivider"},
    {86, "ZAVO_Command_PortraitGraphicalAnalyze"},
    {87, "ZAVO_Command_Options_Set_SmartUV"},
    {88, "ZAVO_Command_Options_Set_RotateResultImages"},
    {89, "ZAVO_Command_BSIDocCheckXML"},
    {90, "ZAVO_Command_Options_Get_QuickMrzProcessing"},
    {91, "ZAVO_Command_Options_Set_QuickMrzProcessing"},
    {92, "ZAVO_Command_Device_SetVideoDetectionDivider"},
    {93, "ZAVO_Command_Device_GetVideoDetectionDivider"},
    {94, "ZAVO_Command_Device_SetRequiredOcrFields"},
    {95, "ZAVO_Command_Device_GetRequiredOcrFields"},
    {96, "ZAVO_Command_Options_Get_BatteryNumber"},
    {97, "ZAVO_Command_Options_Get_QuickBoardingPassProcessing"},
    {98, "ZAVO_Command_Options_Set_QuickBoardingPassProcessing"},
    {99, "ZAVO_Command_Options_Set_WaitForReadingComplete"},
    {100, "ZAVO_Command_ReadingComplete"},
    {101, "ZAVO_Command_Options_Get_LexAnalysisDepth"},
    {102, "ZAVO_Command_Options_Set_LexAnalysisDepth"},
    {103, "ZAVO_Command_Options_Get_LexDateFormat"},
    {104, "ZAVO_Command_Options_Set_LexDateFormat"},
    {105, "ZAVO_Command_Device_Get_GetJpegImages"},
    {106, "ZAVO_Command_Device_Set_GetJpegImages"},
    {107, "ZAVO_Command_BSIDocCheckXMLv2"},
    {108, "ZAVO_Command_Options_Get_TrustDPI"},
    {109, "ZAVO_Command_Options_Set_TrustDPI"},
    {110, "ZAVO_Command_Options_Get_LexParams"},
    {111, "ZAVO_Command_Options_Set_LexParams"},
    {112, "ZAVO_Command_Options_Get_StopOnBadInputImage"},
    {113, "ZAVO_Command_Options_Set_StopOnBadInputImage"},
    {114, "ZAVO_Command_Set_ProcessParametersJson"},
    {115, "ZAVO_Command_Options_Set_VideodetectionLowSensibility"},
    {116, "ZAVO_Command_Options_Set_TrustVideodetectionResult"},
    {117, "ZAVO_Command_Device_Get_LED"},
    {118, "ZAVO_Command_Get_DatabaseInfo"},
    {119, "ZAVO_Command_Device_Fingerprints_Scan"},
    {120, "ZAVO_Command_Fingerprints_Compare"},
    {121, "ZAVO_Command_Add_External_Containers"},
    {122, "ZAVO_Command_Fingerprints_Search"},
    {kExtended + 0, "ZAVO_Command_Options_Set_PrivateSaving"},
    {kExtended + 1, "ZAVO_Command_Options_Set_PrivateSavingMinDiskLimit"},
    {kExtended + 2, "ZAVO_Command_Options_Set_PrivateSavingFormat"},
    {kExtended + 3, "ZAVO_Command_Options_Set_PrivateReCheckMRZ"},
    {kExtended + 4, "ZAVO_Command_Options_ProcessFileList"},
    {kExtended + 5, "ZAVO_Command_Options_Set_PrivateDemosaicType"},
    {kExtended + 6, "ZAVO_Command_Options_Set_VideoState"},
    {kExtended + 7, "ZAVO_Command_Options_Set_UserData"},
    {kExtended + 8, "ZAVO_Command_Options_Get_UserData"},
    {kExtended + 9, "ZAVO_Command_Set_OVI"},
    {kExtended + 10, "ZAVO_Command_UseSideCalibrationLight"},
    {kExtended + 11, "ZAVO_Command_Options_Set_MRZ_Schema"},
    {kExtended + 12, "ZAVO_Command_Options_Set_DocType_Schema"},
    {kExtended + 13, "ZAVO_Command_Options_Use_Custom_Demosaic"},
    {kExtended + 14, "ZAVO_Command_Options_Set_MRZ_LimitFonts"},
    {kExtended + 15, "ZAVO_Command_Get_ImageResultsList"},
    {kExtended + 16, "ZAVO_Command_Get_ResultsList"},
    {kExtended + 17, "ZAVO_Command_Options_SetFaceDetection"},
    {kExtended + 18, "ZAVO_Command_Options_SetDocumentLocationSettings"},
    {kExtended + 19, "ZAVO_Command_Options_Set_ExplicitChildDocumentMode"},
    {kExtended + 20, "ZAVO_Command_StartNewDocument"},
    {kExtended + 21, "ZAVO_Command_Options_Set_BarcodesBeforeDocType"},
    {kExtended + 22, "ZAVO_Command_Get_DatabaseVersion"},
    {kExtended + 23, "ZAVO_Command_Get_DatabaseId"},
    {kExtended + 24, "ZAVO_Command_Set_RFID_Data"},
    {kExtended + 25, "ZAVO_Command_Options_Set_WhiteVideo"},
    {kExtended + 26, "ZAVO_Command_CustomProcess"},
};

// Unlike the commands, these start at 0, so code 0 must give a name here and the unknown-code text
// there. The 18 rows end at 23 and leave 3, 5 to 7, 11 and 18 without a name. checkTable works out
// those gaps from the rows, so a row added here closes its gap by itself.
const Named kNotifications[] = {
    {0, "ZAVO_Notification_Error"},
    {1, "ZAVO_Notification_DeviceDisconnected"},
    {2, "ZAVO_Notification_DocumentReady"},
    {4, "ZAVO_Notification_Scanning"},
    {8, "ZAVO_Notification_Calibration"},
    {9, "ZAVO_Notification_CalibrationProgress"},
    {10, "ZAVO_Notification_CalibrationStep"},
    {12, "ZAVO_Notification_EnumeratingDevices"},
    {13, "ZAVO_Notification_ConnectingDevice"},
    {14, "ZAVO_Notification_DocumentCanBeRemoved"},
    {15, "ZAVO_Notification_LidOpen"},
    {16, "ZAVO_Notification_Processing"},
    {17, "ZAVO_Notification_DownloadingCalibrationInfo"},
    {19, "ZAVO_Notification_OperationProgress"},
    {20, "ZAVO_Notification_LatestAvailableSDK"},
    {21, "ZAVO_Notification_LatestAvailableDatabase"},
    {22, "ZAVO_Notification_VideoFrame"},
    {23, "ZAVO_Notification_CompatibilityMode"},
};

// Spells out the expected text instead of calling generateNameForUnknown, so that the format is
// pinned by something other than the function under test. The caller passes the digits ready-made,
// in lower case and padded to eight, as in "0000007b" for 123.
std::string unknown(const std::string& kind, const char* hex) {
    return "<Unknown " + kind + "> = 0x" + hex;
}

// Every code of `table` reads its name; every other code in [0, limit] and a window above the
// extended commands reads the unknown-code text.
template <std::size_t N>
void checkTable(const Named (&table)[N], std::string (*lookUp)(unsigned long), const std::string& kind,
                unsigned long limit) {
    // Collects the codes of the rows, first to skip them in the sweep below and then to prove that
    // no code occurs twice.
    std::set<unsigned long> named;
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lookUp(row.code), row.name);
        named.insert(row.code);
    }
    // A set keeps one copy of a code, so a row entered twice makes it smaller than N. Two
    // identical rows would both pass the name check above; only this count shows them.
    EXPECT_EQ(named.size(), N);
    // The bound is inclusive, so a limit of 200 visits 201 codes. Choose it above the last low
    // code, so that codes just past the end of the table are tried too.
    for (unsigned long code = 0; code <= limit; ++code) {
        if (named.count(code) == 0) {
            // Compares with generateNameForUnknown itself, so this shows which codes fall through
            // to the unknown text and that the right kind is passed, but not what the text looks
            // like; the literals in the tests below do that.
            EXPECT_EQ(lookUp(code), common::generateNameForUnknown(kind, code)) << code;
        }
    }
    // The sweep stops far below the extended range, so the end of that range is checked
    // separately: the last extended command is kExtended + 26, and 0x2000001b must already be
    // unknown. It is unknown as a notification too, since none of them lies that high.
    EXPECT_EQ(lookUp(kExtended + 27), common::generateNameForUnknown(kind, kExtended + 27));
}

TEST(CodeNames, Commands) {
    // With 200 as the limit the sweep meets the 100 low commands and 101 codes without a name,
    // among them 0, 10, 16 to 20 and 123 to 200.
    checkTable(kCommands, common::GetCommandName, "Command", 200);
    // 100 low rows and 27 extended ones. A low row lost from the table would already fail in the
    // sweep, where its code would be expected to be unknown; a lost extended row lies outside the
    // sweep and shows only in this count.
    EXPECT_EQ(std::size(kCommands), 127u);
    EXPECT_EQ(common::GetCommandName(25), "ZAVO_Command_Process");
    EXPECT_EQ(common::GetCommandName(kExtended + 15), "ZAVO_Command_Get_ImageResultsList");
    // The three unknown codes sit at edges: 16 opens the gap from 16 to 20, 123 follows the last
    // low command, and kExtended - 1 is the last code before the extended ones.
    EXPECT_EQ(common::GetCommandName(16), unknown("Command", "00000010"));
    EXPECT_EQ(common::GetCommandName(123), unknown("Command", "0000007b"));
    EXPECT_EQ(common::GetCommandName(kExtended - 1), unknown("Command", "1fffffff"));
}

TEST(CodeNames, Notifications) {
    // 64 reaches well past 23, the last notification, so 47 of the 65 codes swept must give the
    // unknown text.
    checkTable(kNotifications, common::GetNotificationName, "Notification", 64);
    // 3 lies in a gap inside the table, and 24, which is 0x18, is the first code after its end.
    EXPECT_EQ(common::GetNotificationName(3), unknown("Notification", "00000003"));
    EXPECT_EQ(common::GetNotificationName(24), unknown("Notification", "00000018"));
}

TEST(CodeNames, UnknownCodeText) {
    EXPECT_EQ(common::generateNameForUnknown("", 0xAB), "<Unknown > = 0x000000ab");
    EXPECT_EQ(common::generateNameForUnknown("Command", 0), "<Unknown Command> = 0x00000000");
    // Eight digits are the least width, not the greatest: 0xffffffff fills them exactly, and
    // 0x123456789ab keeps its eleven digits. The code must therefore travel in a type wider than
    // 32 bits.
    EXPECT_EQ(common::generateNameForUnknown("X", 0xFFFFFFFFul), "<Unknown X> = 0xffffffff");
    EXPECT_EQ(common::generateNameForUnknown("X", 0x123456789ABul), "<Unknown X> = 0x123456789ab");
}

}  // namespace
