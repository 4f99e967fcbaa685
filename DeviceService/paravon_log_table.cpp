// The log column of the command table and of the property table, kept apart from the handlers and
// the adapter bindings so the addon compiles the same rows. Every name here is a command of the
// command table (paravon.cpp) or a row of the property tables (paravon_property_rows.cpp); the
// dispatcher's tests check that.
#include "DeviceService/paravon_log_table.h"

namespace paravon {
namespace {

// Members carrying document or personal data (images, portraits, chip data, certificate resources,
// face-service payloads), shown by length; members shown as they are (names, file names,
// parameters); secrets; the value of a setting, shown as the setting's own row says.
constexpr MemberRule data(const char* name) {
    return {name, MemberLog::Data};
}
constexpr MemberRule shown(const char* name) {
    return {name, MemberLog::Shown};
}
constexpr MemberRule secret(const char* name) {
    return {name, MemberLog::Secret};
}
constexpr MemberRule byProperty(const char* name) {
    return {name, MemberLog::ByProperty};
}

constexpr CommandLog members(MemberRule first, MemberRule second = {}, ReplyLog reply = ReplyLog::AsIs) {
    return {{first, second}, reply};
}

// Replies that carry document data: result texts in every form, text fields, the machine-readable
// zone, images, graphics, chip data groups and the session.
constexpr CommandLog kDataReply = {{}, ReplyLog::Data};

// In the order of the command table.
constexpr CommandLogRow kCommandLogs[] = {
    {"Connect", members(shown("name"))},
    {"GetPropertyValue", members(shown("property"), {}, ReplyLog::ByProperty)},
    {"SetPropertyValue", members(shown("property"), byProperty("value"))},
    {"GetMRZLines", kDataReply},
    {"GetTextFieldByType", kDataReply},
    {"GetTextFieldByTypeAndLCID", kDataReply},
    {"GetTextFieldByTypeAndSource", kDataReply},
    {"CheckReaderResult", members(shown("file"))},
    {"CheckReaderResultFromList", members(shown("file"))},
    {"CheckReaderResultXML", kDataReply},
    {"CheckReaderResultJSON", kDataReply},
    {"CheckRFIDResultXML", kDataReply},
    {"CheckRFIDResultJSON", kDataReply},
    {"GetReaderBitmapImage", kDataReply},
    {"GetReaderBitmapImageByLightIndex", kDataReply},
    {"GetReaderBitmapImageByLightIndexAndPageIndex", kDataReply},
    {"GetReaderGraphicsBitmapByFieldType", kDataReply},
    {"GetReaderGraphicsFileImageByFieldType", kDataReply},
    {"GetGraphicFieldByTypeAndSource", kDataReply},
    {"GetReaderFileImage", kDataReply},
    {"GetReaderFileImageByLightIndex", kDataReply},
    {"GetReaderFileImageByLightIndexAndPageIndex", kDataReply},
    {"GetBarcodeModuleDataByIdx", kDataReply},
    {"AppendImage", members(data("data"))},
    {"SetRFIDTCCParams", members(secret("tccParams"))},
    {"CustomProcess", members(data("AParams"), {}, ReplyLog::Data)},
    {"GetRFIDGraphicsBitmapByFieldType", kDataReply},
    {"GetRFIDGraphicsFileImageByFieldType", kDataReply},
    {"AppendPortrait", members(data("data"), shown("ext"))},
    {"PKDAddResource", members(data("AData"), shown("AName"))},
    {"AppendRFIDData", members(data("AData"))},
    // The chip's data groups hold the machine-readable zone (and the session all of them).
    {"GetRFIDDGRawData", kDataReply},
    {"SetProcessParametersJson", members(shown("data"))},
    {"PortraitGraphicalAnalyze", members(data("data"))},
};

// Text settings whose values are secrets, shown as "***", or personal and document data, shown by
// their length. Every other setting holds a switch, a number, a state, a path or a version.
constexpr SettingLogRow kSettingLogs[] = {
    // The machine-readable zone that opens the chip.
    {"RFIDMRZ", MemberLog::Data},
    {"RFIDPassword", MemberLog::Secret},
    {"CustomUpdateServerPassword", MemberLog::Secret},
    {"CustomUpdateServerUsername", MemberLog::Secret},
    {"FeedbackUserEmail", MemberLog::Data},
    {"FeedbackUserName", MemberLog::Data},
    {"RFID_ResponseXML", MemberLog::Data},
};

}  // namespace

const CommandLog& CommandLogOf(std::string_view command) {
    static constexpr CommandLog kDefaults = {};
    for (const auto& row : kCommandLogs) {
        if (row.command == command) {
            return row.log;
        }
    }
    return kDefaults;
}

std::optional<MemberLog> SettingLogOf(std::string_view setting) {
    for (const auto& row : kSettingLogs) {
        if (row.setting == setting) {
            return row.log;
        }
    }
    return std::nullopt;
}

std::span<const CommandLogRow> CommandLogRows() {
    return kCommandLogs;
}

std::span<const SettingLogRow> SettingLogRows() {
    return kSettingLogs;
}

}  // namespace paravon
