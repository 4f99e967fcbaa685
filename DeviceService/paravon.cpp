// The dispatcher's own work: building and starting its members, the command table, the request
// frame with its shared error replies, and what the socket may log of requests and replies.
#include "DeviceService/paravon.h"

#include <array>
#include <chrono>
#include <cstring>
#include <type_traits>
#include <string_view>
#include <utility>

#include <easylogging++.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_log_table.h"
#include "DeviceService/paravon_notifications.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_reply_text.h"
#include "DeviceService/paravon_rfid.h"
#include "common/container/json/bounded_parse.h"
#include "common/log/logger.h"

namespace {

// A client's text, which counts up to its first NUL byte; nesting deeper than the parser allows
// fails like any other text that does not parse.
bool parseText(rapidjson::Document& document, const std::string& text) {
    return !common::container::json::ParseBounded(document, text.c_str(), std::strlen(text.c_str()))
                .IsError();
}

constexpr char kMalformedJson[] = "{\"error\": \"Malformed JSON\"}";
constexpr char kMissingCommand[] = "{\"error\": \"Can't find \\\"command\\\" field\"}";
constexpr char kInvalidCommand[] = "{\"error\": \"Invalid command passed: ";
// The configuration key that lets log lines show document data, for debugging.
constexpr char kFullLogging[] = "FullLogging";

// The commands in their fixed order, each bound to the handler of the same name. How a command's
// request and reply show in the log is its log column, kept in the log table (paravon_log_table.h)
// that the addon shares.
struct CommandRow {
    const char* name;
    Paravon::Handler handler;
};

constexpr std::array<CommandRow, 61> kCommandTable{{
    {"Connect", &Paravon::Connect},
    {"Disconnect", &Paravon::Disconnect},
    {"GetPropertyValue", &Paravon::GetPropertyValue},
    {"SetPropertyValue", &Paravon::SetPropertyValue},
    {"GetActiveLights", &Paravon::GetActiveLights},
    {"SetActiveLights", &Paravon::SetActiveLights},
    {"CancelOpticalOperation", &Paravon::CancelOpticalOperation},
    {"GetSnapshot", &Paravon::GetSnapshot},
    {"GetMRZLines", &Paravon::GetMRZLines},
    {"Get_AvailableDevices", &Paravon::Get_AvailableDevices},
    {"Get_AvailableGraphicFormats", &Paravon::Get_AvailableGraphicFormats},
    {"GetTextFieldByType", &Paravon::GetTextFieldByType},
    {"GetTextFieldByTypeAndLCID", &Paravon::GetTextFieldByTypeAndLCID},
    {"GetTextFieldByTypeAndSource", &Paravon::GetTextFieldByTypeAndSource},
    {"GetImages", &Paravon::GetImages},
    {"IsReaderResultTypeAvailable", &Paravon::IsReaderResultTypeAvailable},
    {"CheckReaderResult", &Paravon::CheckReaderResult},
    {"CheckReaderImageLight", &Paravon::CheckReaderImageLight},
    {"CheckReaderImagePageIndex", &Paravon::CheckReaderImagePageIndex},
    {"ClearResults", &Paravon::ClearResults},
    {"CheckReaderResultFromList", &Paravon::CheckReaderResultFromList},
    {"CheckReaderResultXML", &Paravon::CheckReaderResultXML},
    {"CheckReaderResultJSON", &Paravon::CheckReaderResultJSON},
    {"CheckRFIDResultXML", &Paravon::CheckRFIDResultXML},
    {"CheckRFIDResultJSON", &Paravon::CheckRFIDResultJSON},
    {"GetReaderBitmapImage", &Paravon::GetReaderBitmapImage},
    {"GetReaderBitmapImageByLightIndex", &Paravon::GetReaderBitmapImageByLightIndex},
    {"GetReaderBitmapImageByLightIndexAndPageIndex", &Paravon::GetReaderBitmapImageByLightIndexAndPageIndex},
    {"GetReaderGraphicsBitmapByFieldType", &Paravon::GetReaderGraphicsBitmapByFieldType},
    {"GetReaderGraphicsFileImageByFieldType", &Paravon::GetReaderGraphicsFileImageByFieldType},
    {"GetGraphicFieldByTypeAndSource", &Paravon::GetGraphicFieldByTypeAndSource},
    {"GetReaderFileImage", &Paravon::GetReaderFileImage},
    {"GetReaderFileImageByLightIndex", &Paravon::GetReaderFileImageByLightIndex},
    {"GetReaderFileImageByLightIndexAndPageIndex", &Paravon::GetReaderFileImageByLightIndexAndPageIndex},
    {"GetBarcodeModuleCount", &Paravon::GetBarcodeModuleCount},
    {"GetBarcodeModuleDataByIdx", &Paravon::GetBarcodeModuleDataByIdx},
    {"SaveConfig", &Paravon::SaveConfig},
    {"WaitAndReadRFID", &Paravon::WaitAndReadRFID},
    {"AppendImage", &Paravon::AppendImage},
    {"DoProcessImages", &Paravon::DoProcessImages},
    {"BatteryStatusByIdx", &Paravon::BatteryStatusByIdx},
    {"PlaySound", &Paravon::PlaySound},
    {"SetRFIDTCCParams", &Paravon::SetRFIDTCCParams},
    {"RFIDCancelReading", &Paravon::RFIDCancelReading},
    {"CustomProcess", &Paravon::CustomProcess},
    {"GetLED", &Paravon::GetLED},
    {"PKDClearPAStore", &Paravon::PKDClearPAStore},
    {"PKDClearTAStore", &Paravon::PKDClearTAStore},
    {"PKDRefreshPAStore", &Paravon::PKDRefreshPAStore},
    {"PKDRefreshTAStore", &Paravon::PKDRefreshTAStore},
    {"GetRFIDGraphicsBitmapByFieldType", &Paravon::GetRFIDGraphicsBitmapByFieldType},
    {"GetRFIDGraphicsFileImageByFieldType", &Paravon::GetRFIDGraphicsFileImageByFieldType},
    {"RefreshPACertStore", &Paravon::RefreshPACertStore},
    {"AppendPortrait", &Paravon::AppendPortrait},
    {"EjectDocument", &Paravon::EjectDocument},
    {"PKDAddResource", &Paravon::PKDAddResource},
    {"AppendRFIDData", &Paravon::AppendRFIDData},
    {"GetRFIDDGRawData", &Paravon::GetRFIDDGRawData},
    {"SetProcessParametersJson", &Paravon::SetProcessParametersJson},
    {"PortraitGraphicalAnalyze", &Paravon::PortraitGraphicalAnalyze},
    {"ComparePortraits", &Paravon::ComparePortraits},
}};

std::string_view stringOf(const rapidjson::Value& value) {
    return std::string_view(value.GetString(), value.GetStringLength());
}

// The member's string value, or empty when the object has no such string member.
std::string_view stringMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return {};
    }
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString()) {
        return {};
    }
    return stringOf(member->value);
}

}  // namespace

Paravon::Paravon(std::string notificationEndpoint, int notificationTimeoutMs, uint64_t inputImagesBytes)
    : pushSocket_(std::move(notificationEndpoint), notificationTimeoutMs),
      events_(std::chrono::milliseconds(notificationTimeoutMs)),
      optical_(std::make_unique<ParavonOptical>(this)),
      maxInputImagesBytes_(inputImagesBytes) {
    pushSocket_.SetLogFilter(
        [this](const std::string& text) { return fullLogging_ ? text : paravon::NotificationForLog(text); });
    // One writer for both adapters; it lives as long as the longer-lived of them.
    auto fileIo = std::make_shared<ParavonFileIo>();
    optical_->fileIo_ = fileIo;
    if constexpr (kWithRfidAdapter) {
        rfid_.reset(new ParavonRFID(this));
        rfid_->fileIo_ = fileIo;
    }
    InitializeCommands();
    InitializeBoolProperties();
    InitializeTriBoolProperties();
    InitializeIntProperties();
    InitializeStringProperties();
}

// The adapters go first, the RFID adapter before the optical adapter, whose release also ends the
// shared file writer once the queued files are written: disconnecting reads and writes the
// property tables. The other members go in the reverse of their order, the notification sender
// last, which the adapters may use until they are gone.
void Paravon::RfidDeleter::operator()(ParavonRFID* adapter) const {
    if constexpr (kWithRfidAdapter) {
        delete adapter;
    }
}

Paravon::~Paravon() {
    // The documents that have ended get their files and their notification.
    events_.WaitForQueued();
    // Each side's threads read the other adapter until they end. The recognition library calls back
    // no more, and the chip task has ended (a reading under way ends when the library is freed, and
    // its end of processing is done in the notifications' order, the optical adapter still in place,
    // its library freed), before the thread that ends processings goes; the RFID adapter goes only
    // then, so no end reads it while it is destroyed.
    optical_->StopCallbacks();
    if constexpr (kWithRfidAdapter) {
        if (rfid_) {
            rfid_->Disconnect();
        }
    }
    events_.Stop();
    rfid_.reset();
    optical_.reset();
}

void Paravon::InitializeCommands() {
    for (const auto& row : kCommandTable) {
        commands_.emplace(row.name, Command{row.handler, paravon::CommandLogOf(row.name)});
    }
}

std::vector<std::string_view> Paravon::CommandNames() const {
    std::vector<std::string_view> names;
    names.reserve(commands_.size());
    for (const auto& command : commands_) {
        names.push_back(command.first);
    }
    return names;
}

template <class T>
T Paravon::GetSetting(const char* key) {
    T value{};
    auto& config = ParavonConfig::get();
    if constexpr (std::is_same_v<T, bool>) {
        config.GetBool(key, value);
    } else if constexpr (std::is_same_v<T, int>) {
        config.GetInt(key, value);
    } else {
        config.GetString(key, value);
    }
    return value;
}

template bool Paravon::GetSetting<bool>(const char*);
template int Paravon::GetSetting<int>(const char*);
template std::string Paravon::GetSetting<std::string>(const char*);

bool Paravon::Initialize() {
    // Off unless the key says otherwise; usually it is left out. The setting reads back the state.
    const bool fullLogging = ParavonConfig::get().Has(kFullLogging) && GetSetting<bool>(kFullLogging);
    boolProperties_.at("DoLog").Set(fullLogging);
    if (!optical_->Initialize()) {
        return false;
    }
    LoadSettings();
    if (GetStoredValue<bool>("DoRFID")) {
        if constexpr (kWithRfidAdapter) {
            LOG(INFO) << "Initializing RFID module...";
            if (rfid_->Initialize()) {
                LOG(INFO) << "RFID initialized";
            } else {
                LOG(ERROR) << "RFID module can't be initialized";
                rfid_.reset();
            }
        } else {
            LOG(WARNING) << "RFID is not part of this build: running without RFID";
        }
    }
    return true;
}

void Paravon::SetFullLogging(bool on) {
    const bool was = fullLogging_.exchange(on);
    // The shared library's own log leaves out the lines it marks as carrying personal data.
    common::log::logger::instance()->setDepersonalization(!on);
    if (on && !was) {
        LOG(WARNING) << "Full logging is on: log lines show document data";
    } else if (!on && was) {
        LOG(INFO) << "Full logging is off";
    }
}

// A request text as parsed, and which text it was parsed from.
struct Paravon::ParsedRequest {
    const std::string* text = nullptr;
    std::size_t size = 0;
    bool parsed = false;
    rapidjson::Document document;
};

std::unique_ptr<Paravon::ParsedRequest> Paravon::ParseRequest(const std::string& request) {
    auto parsed = std::make_unique<ParsedRequest>();
    parsed->text = &request;
    parsed->size = request.size();
    parsed->parsed = parseText(parsed->document, request);
    return parsed;
}

bool Paravon::ProcessMsg(const std::string& request, std::string& reply) {
    replyShow_ = paravon::ReplyShow::AsIs;
    std::unique_ptr<ParsedRequest> parsed = std::move(pendingRequest_);
    if (!parsed || parsed->text != &request || parsed->size != request.size()) {
        parsed = ParseRequest(request);
    }
    const rapidjson::Document& document = parsed->document;
    if (!parsed->parsed) {
        reply = kMalformedJson;
        return true;
    }
    if (!document.IsObject()) {
        reply = kMissingCommand;
        return true;
    }
    const auto command = document.FindMember("command");
    if (command == document.MemberEnd() || !command->value.IsString()) {
        reply = kMissingCommand;
        return true;
    }
    const std::string_view name = stringOf(command->value);
    const auto row = commands_.find(name);
    if (row == commands_.end()) {
        reply = kInvalidCommand;
        paravon::AppendJsonStringContent(reply, name);
        reply += "\"}";
        return true;
    }
    replyShow_ =
        paravon::ReplyShowOf(row->second.log, PropertyLog(stringMember(document, "property")), fullLogging_);
    return (this->*row->second.handler)(document, reply);
}

std::string Paravon::JsonDocumentStringify(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

IpcReplySocket::LogShow Paravon::RequestForLog(const std::string& request, std::string& replacement) {
    pendingRequest_ = ParseRequest(request);
    const rapidjson::Document& document = pendingRequest_->document;
    if (!pendingRequest_->parsed || !document.IsObject()) {
        return IpcReplySocket::LogShow::Length;
    }
    static constexpr paravon::CommandLog kUnknownCommand = {};
    const auto row = commands_.find(stringMember(document, "command"));
    const paravon::CommandLog& log = row == commands_.end() ? kUnknownCommand : row->second.log;
    replacement =
        paravon::RequestLogText(document, log, PropertyLog(stringMember(document, "property")), fullLogging_);
    return IpcReplySocket::LogShow::Replacement;
}

IpcReplySocket::LogShow Paravon::ReplyForLog(const std::string& reply, std::string& replacement) const {
    return paravon::ReplyForLog(replyShow_, reply, replacement);
}
