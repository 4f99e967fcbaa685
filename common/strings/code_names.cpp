// The command and notification name tables. Result-type names live with the result-type
// catalogue in the container model (common/container/result_type_names.h).
#include "common/strings/code_names.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

namespace common {

namespace {

// Turns numeric command and notification codes into readable names by binary search in two
// compile-time tables. Both public getters pass their table, and the word for its kind, to lookUp,
// which returns the stored name on an exact match and otherwise hands kind and code to
// generateNameForUnknown, so an unlisted code still yields printable text instead of an error. The
// search is right only while the rows ascend strictly by code, which the static_asserts check
// during compilation. Nothing here is mutable, so the functions may be called in any order.
struct CodeName {
    // The search key. It has the type of the public functions' parameter, so comparing a row with
    // the requested code involves no conversion.
    unsigned long code;
    // A view of a string literal, which lives as long as the program, so a row owns nothing and
    // the tables can be constexpr.
    std::string_view name;
};

// The extended commands are numbered from here.
constexpr unsigned long kExtendedCommand = 0x20000000;

// Ordered by code.
constexpr std::array<CodeName, 127> CommandTable{{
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
    {kExtendedCommand + 0, "ZAVO_Command_Options_Set_PrivateSaving"},
    {kExtendedCommand + 1, "ZAVO_Command_Options_Set_PrivateSavingMinDiskLimit"},
    {kExtendedCommand + 2, "ZAVO_Command_Options_Set_PrivateSavingFormat"},
    {kExtendedCommand + 3, "ZAVO_Command_Options_Set_PrivateReCheckMRZ"},
    {kExtendedCommand + 4, "ZAVO_Command_Options_ProcessFileList"},
    {kExtendedCommand + 5, "ZAVO_Command_Options_Set_PrivateDemosaicType"},
    {kExtendedCommand + 6, "ZAVO_Command_Options_Set_VideoState"},
    {kExtendedCommand + 7, "ZAVO_Command_Options_Set_UserData"},
    {kExtendedCommand + 8, "ZAVO_Command_Options_Get_UserData"},
    {kExtendedCommand + 9, "ZAVO_Command_Set_OVI"},
    {kExtendedCommand + 10, "ZAVO_Command_UseSideCalibrationLight"},
    {kExtendedCommand + 11, "ZAVO_Command_Options_Set_MRZ_Schema"},
    {kExtendedCommand + 12, "ZAVO_Command_Options_Set_DocType_Schema"},
    {kExtendedCommand + 13, "ZAVO_Command_Options_Use_Custom_Demosaic"},
    {kExtendedCommand + 14, "ZAVO_Command_Options_Set_MRZ_LimitFonts"},
    {kExtendedCommand + 15, "ZAVO_Command_Get_ImageResultsList"},
    {kExtendedCommand + 16, "ZAVO_Command_Get_ResultsList"},
    {kExtendedCommand + 17, "ZAVO_Command_Options_SetFaceDetection"},
    {kExtendedCommand + 18, "ZAVO_Command_Options_SetDocumentLocationSettings"},
    {kExtendedCommand + 19, "ZAVO_Command_Options_Set_ExplicitChildDocumentMode"},
    {kExtendedCommand + 20, "ZAVO_Command_StartNewDocument"},
    {kExtendedCommand + 21, "ZAVO_Command_Options_Set_BarcodesBeforeDocType"},
    {kExtendedCommand + 22, "ZAVO_Command_Get_DatabaseVersion"},
    {kExtendedCommand + 23, "ZAVO_Command_Get_DatabaseId"},
    {kExtendedCommand + 24, "ZAVO_Command_Set_RFID_Data"},
    {kExtendedCommand + 25, "ZAVO_Command_Options_Set_WhiteVideo"},
    {kExtendedCommand + 26, "ZAVO_Command_CustomProcess"},
}};

// Ordered by code.
constexpr std::array<CodeName, 18> NotificationsTable{{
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
}};

// Compares each row with its predecessor; strict ascent between all neighbours proves the whole
// table sorted and free of duplicates. Being constexpr, it can run inside the static_asserts below
// and costs nothing at run time.
template <std::size_t N>
constexpr bool inCodeOrder(const std::array<CodeName, N>& table) {
    // Starts at 1 because each step looks back at i - 1. A table of one row skips the loop and
    // counts as ordered.
    for (std::size_t i = 1; i < N; ++i) {
        // Equal codes are refused as well as falling ones: 9, 11 passes, while 11, 9 and 11, 11
        // fail. With a duplicate, the search would stop at the first of the two rows and the
        // second name could not be reached.
        if (table[i - 1].code >= table[i].code) {
            return false;
        }
    }
    return true;
}
// A new command must be inserted at its place by code, not appended: plain codes go before the
// extended ones, which begin at 0x20000000. The array length is kept by hand. One row too many
// does not compile, and one too few leaves a trailing row with code 0, which fails this check.
static_assert(inCodeOrder(CommandTable), "the lookup searches the command table by halves");
// Gaps are allowed, as between 2 and 4 or 17 and 19; only the order counts. Code 0 is a real
// notification and so has to stay in the first row.
static_assert(inCodeOrder(NotificationsTable), "the lookup searches the notification table by halves");

// One body serves both table sizes through N. The kind is used only in the text for an unknown
// code and has no influence on the search. Halving keeps the work small: about seven comparisons
// for the 127 commands.
template <std::size_t N>
std::string lookUp(const std::array<CodeName, N>& table, const char* kind, unsigned long code) {
    // Finds the first row whose code is not below the requested one, which is not yet a match:
    // notification code 3 stops at the row for 4. The comparator takes the row first and the bare
    // key second, because that is how lower_bound calls it.
    const auto found =
        std::lower_bound(table.begin(), table.end(), code,
                         [](const CodeName& row, unsigned long key) { return row.code < key; });
    // The end test must come first, since a code above the last row, such as notification 24,
    // yields end(), which may not be dereferenced. The equality test then turns away codes that
    // fall into a gap.
    if (found != table.end() && found->code == code) {
        // The conversion is spelled out because a string_view does not turn into a std::string
        // implicitly. The caller gets its own copy.
        return std::string(found->name);
    }
    // Reached for gaps and for codes beyond the table alike; the number stays in the text, so a
    // log line still identifies the code.
    return generateNameForUnknown(kind, code);
}

}  // namespace

// For example, 0x20000005 gives "ZAVO_Command_Options_Set_PrivateDemosaicType", while 10, which
// lies in a gap, gives "<Unknown Command> = 0x0000000a".
std::string GetCommandName(unsigned long code) {
    return lookUp(CommandTable, "Command", code);
}

// Notifications are numbered independently of commands: 1 is
// "ZAVO_Notification_DeviceDisconnected" here but "ZAVO_Command_Device_Count" in the other table,
// so the caller must know which kind of code it holds.
std::string GetNotificationName(unsigned long code) {
    return lookUp(NotificationsTable, "Notification", code);
}

// Does no lookup of its own, so it formats a known code just like an unknown one. It is declared
// in the header, which is why lookUp can call it before this definition.
std::string generateNameForUnknown(std::string const& kind, unsigned long code) {
    // The 08 is a minimum width with zero padding, not a limit: 255 prints as 0x000000ff, and a
    // value that needs nine digits, where unsigned long is wide enough, prints all nine.
    return fmt::format("<Unknown {}> = 0x{:08x}", kind, code);
}

}  // namespace common
