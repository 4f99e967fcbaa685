// Log forms of the texts that pass through the addon. Each request is read once, with its nesting
// bounded so that no request can exhaust the stack, and its line is written from the parsed
// members. Replies are read only when short.
#include "addon/src/ipc_log_text.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "DeviceService/ipc/log_text.h"

namespace ipc {
namespace {

constexpr std::size_t kRequestLogLength = 1024;
constexpr std::size_t kReplyLogLength = 512;
constexpr unsigned kMaxNesting = 1000;
constexpr char kMasked[] = "***";
constexpr char kResult[] = "result";
constexpr std::string_view kResultReadyXml = "OnResultReadyXML&";

// How a request line shows a member's value.
enum class MemberLog {
    Data,        // texts, objects and arrays as "[N bytes]"; numbers, booleans and null as they are
    Shown,       // as it is, with the members inside it that have secret names as "***"
    Secret,      // "***"
    ByProperty,  // as the property that "property" names is shown
};

struct MemberRule {
    std::string_view name;
    MemberLog log = MemberLog::Data;
};

// The commands whose log form differs from the defaults: members not named are Data, replies are
// shown as they are.
struct CommandRow {
    std::string_view command;
    std::array<MemberRule, 2> members{};
    ReplyShow reply = ReplyShow::AsIs;
};

constexpr MemberRule data(const char* name) {
    return {name, MemberLog::Data};
}
constexpr MemberRule shown(const char* name) {
    return {name, MemberLog::Shown};
}

// Replies that carry document data: result texts in every form, text fields, the machine-readable
// zone, images, graphics, chip data groups and the session. GetPropertyValue's reply is decided by
// the property (ReplyShow::AsIs here stands for that).
constexpr ReplyShow kData = ReplyShow::Data;
constexpr CommandRow kCommands[] = {
    {"Connect", {shown("name")}},
    {"GetPropertyValue", {shown("property")}},
    {"SetPropertyValue", {shown("property"), {"value", MemberLog::ByProperty}}},
    {"GetMRZLines", {}, kData},
    {"GetTextFieldByType", {}, kData},
    {"GetTextFieldByTypeAndLCID", {}, kData},
    {"GetTextFieldByTypeAndSource", {}, kData},
    {"CheckReaderResult", {shown("file")}},
    {"CheckReaderResultFromList", {shown("file")}},
    {"CheckReaderResultXML", {}, kData},
    {"CheckReaderResultJSON", {}, kData},
    {"CheckRFIDResultXML", {}, kData},
    {"CheckRFIDResultJSON", {}, kData},
    {"GetReaderBitmapImage", {}, kData},
    {"GetReaderBitmapImageByLightIndex", {}, kData},
    {"GetReaderBitmapImageByLightIndexAndPageIndex", {}, kData},
    {"GetReaderGraphicsBitmapByFieldType", {}, kData},
    {"GetReaderGraphicsFileImageByFieldType", {}, kData},
    {"GetGraphicFieldByTypeAndSource", {}, kData},
    {"GetReaderFileImage", {}, kData},
    {"GetReaderFileImageByLightIndex", {}, kData},
    {"GetReaderFileImageByLightIndexAndPageIndex", {}, kData},
    {"GetBarcodeModuleDataByIdx", {}, kData},
    {"AppendImage", {data("data")}},
    {"SetRFIDTCCParams", {MemberRule{"tccParams", MemberLog::Secret}}},
    {"CustomProcess", {data("AParams")}, kData},
    {"GetRFIDGraphicsBitmapByFieldType", {}, kData},
    {"GetRFIDGraphicsFileImageByFieldType", {}, kData},
    {"AppendPortrait", {data("data"), shown("ext")}},
    {"PKDAddResource", {data("AData"), shown("AName")}},
    {"AppendRFIDData", {data("AData")}},
    {"GetRFIDDGRawData", {}, kData},
    {"SetProcessParametersJson", {shown("data")}},
    {"PortraitGraphicalAnalyze", {data("data")}},
};

// The settings whose values are secrets, and those whose values are personal or document data.
constexpr std::string_view kSecretProperties[] = {"RFIDPassword", "CustomUpdateServerPassword",
                                                  "CustomUpdateServerUsername"};
constexpr std::string_view kPersonalProperties[] = {"RFIDMRZ", "FeedbackUserEmail", "FeedbackUserName",
                                                    "RFID_ResponseXML"};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
    for (const auto listedName : names) {
        if (listedName == name) {
            return true;
        }
    }
    return false;
}

MemberLog propertyLog(std::string_view property) {
    if (listed(kSecretProperties, property)) {
        return MemberLog::Secret;
    }
    return listed(kPersonalProperties, property) ? MemberLog::Data : MemberLog::Shown;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalsNoCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lower(word[i])) {
            return false;
        }
    }
    return true;
}

bool containsNoCase(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (equalsNoCase(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

// A member of such a name holds a secret wherever it stands: "password", "passphrase", "passwd",
// "secret", "credential" or "token" in any case, or "PIN", "PUK" or "CAN" alone (in any case) or
// at the end of the name.
bool isSecretName(std::string_view name) {
    for (const std::string_view word :
         {"password", "passphrase", "passwd", "secret", "credential", "token"}) {
        if (containsNoCase(name, word)) {
            return true;
        }
    }
    for (const std::string_view code : {"PIN", "PUK", "CAN"}) {
        const bool atEnd = name.size() > code.size() && name.substr(name.size() - code.size()) == code;
        if (atEnd || equalsNoCase(name, code)) {
            return true;
        }
    }
    return false;
}

// Forwards every event to the document and ends the parse at the first bracket too deep.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned i) { return document_.Uint(i); }
    bool Int64(std::int64_t i) { return document_.Int64(i); }
    bool Uint64(std::uint64_t i) { return document_.Uint64(i); }
    bool Double(double d) { return document_.Double(d); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.RawNumber(str, length, copy);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.Key(str, length, copy);
    }
    bool StartObject() { return ++depth_ <= kMaxNesting && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return document_.EndObject(members);
    }
    bool StartArray() { return ++depth_ <= kMaxNesting && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return document_.EndArray(elements);
    }

private:
    rapidjson::Document& document_;
    unsigned depth_ = 0;
};

// A JSON object read from the text, up to its first zero byte as the service reads it, without
// recursion; false for anything else.
bool parseObject(rapidjson::Document& document, const std::string& text) {
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream memory(text.c_str(), std::strlen(text.c_str()));
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        DepthLimitedHandler handler(target);
        rapidjson::Reader reader;
        parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(input, handler).IsError();
        return parsed;
    };
    document.Populate(generate);
    return parsed && document.IsObject();
}

std::string_view textOf(const rapidjson::Value& value) {
    return {value.GetString(), value.GetStringLength()};
}

std::string_view stringMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return {};
    }
    return textOf(it->value);
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

std::string stringify(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string byLength(std::size_t length) {
    return "[" + std::to_string(length) + " bytes]";
}

// Counts the characters a writer puts out, so a value's text length is known without the text.
struct CountingStream {
    using Ch = char;
    void Put(Ch) { ++count; }
    void Flush() {}
    std::size_t count = 0;
};

std::size_t textLength(const rapidjson::Value& value) {
    if (value.IsString()) {
        return value.GetStringLength();
    }
    CountingStream counter;
    rapidjson::Writer<CountingStream> writer(counter);
    value.Accept(writer);
    return counter.count;
}

void writeData(Writer& writer, const rapidjson::Value& value) {
    if (value.IsString() || value.IsObject() || value.IsArray()) {
        const std::string length = byLength(textLength(value));
        writer.String(length.data(), static_cast<rapidjson::SizeType>(length.size()));
    } else {
        value.Accept(writer);
    }
}

void writeShown(Writer& writer, const rapidjson::Value& value) {
    if (value.IsObject()) {
        writer.StartObject();
        for (const auto& member : value.GetObject()) {
            writer.Key(member.name.GetString(), member.name.GetStringLength());
            if (isSecretName(textOf(member.name))) {
                writer.String(kMasked);
            } else {
                writeShown(writer, member.value);
            }
        }
        writer.EndObject();
    } else if (value.IsArray()) {
        writer.StartArray();
        for (const auto& element : value.GetArray()) {
            writeShown(writer, element);
        }
        writer.EndArray();
    } else {
        value.Accept(writer);
    }
}

const CommandRow* commandRow(std::string_view command) {
    for (const auto& row : kCommands) {
        if (row.command == command) {
            return &row;
        }
    }
    return nullptr;
}

MemberLog memberLog(const CommandRow* row, std::string_view name) {
    if (row != nullptr) {
        for (const auto& member : row->members) {
            if (!member.name.empty() && member.name == name) {
                return member.log;
            }
        }
    }
    return MemberLog::Data;
}

std::string requestText(const rapidjson::Document& request, const CommandRow* row, MemberLog propertyValue) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    for (const auto& member : request.GetObject()) {
        const std::string_view name = textOf(member.name);
        writer.Key(member.name.GetString(), member.name.GetStringLength());
        MemberLog log = memberLog(row, name);
        if (log == MemberLog::ByProperty) {
            log = propertyValue;
        }
        if (name == "command" && member.value.IsString()) {
            log = MemberLog::Shown;
        }
        if (isSecretName(name)) {
            log = MemberLog::Secret;
        }
        switch (log) {
            case MemberLog::Secret:
                writer.String(kMasked);
                break;
            case MemberLog::Shown:
                writeShown(writer, member.value);
                break;
            default:
                writeData(writer, member.value);
                break;
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A reply that may be shown even for a command that answers document data: its members are all
// "error" or "error code", or hold numbers, booleans or null.
bool isPlainReply(const std::string& reply) {
    rapidjson::Document document;
    if (!parseObject(document, reply)) {
        return false;
    }
    for (const auto& member : document.GetObject()) {
        const std::string_view name = textOf(member.name);
        const bool error = name == "error" || name == "error code";
        if (!error && !member.value.IsNumber() && !member.value.IsBool() && !member.value.IsNull()) {
            return false;
        }
    }
    return true;
}

}  // namespace

RequestLog DescribeRequest(const std::string& request) {
    rapidjson::Document document;
    if (!parseObject(document, request)) {
        return {byLength(request.size()), ReplyShow::AsIs};
    }
    const std::string_view command = stringMember(document, "command");
    const MemberLog property = propertyLog(stringMember(document, "property"));
    RequestLog logged;
    logged.text = LogText(requestText(document, commandRow(command), property), kRequestLogLength);
    if (command == "GetPropertyValue") {
        logged.reply = property == MemberLog::Secret ? ReplyShow::MaskResult
                       : property == MemberLog::Data ? ReplyShow::Data
                                                     : ReplyShow::AsIs;
    } else if (const CommandRow* row = commandRow(command)) {
        logged.reply = row->reply;
    }
    return logged;
}

std::string ReplyLogText(const RequestLog& request, const std::string& reply) {
    if (reply.size() > kReplyLogLength) {
        return byLength(reply.size());
    }
    switch (request.reply) {
        case ReplyShow::Data:
            return isPlainReply(reply) ? LogText(reply) : byLength(reply.size());
        case ReplyShow::MaskResult: {
            rapidjson::Document answer;
            if (!parseObject(answer, reply) || !answer.HasMember(kResult)) {
                return LogText(reply);
            }
            answer[kResult].SetString(kMasked);
            return LogText(stringify(answer));
        }
        case ReplyShow::AsIs:
            break;
    }
    return LogText(reply);
}

std::string NotificationLogText(const std::string& text) {
    if (text.compare(0, kResultReadyXml.size(), kResultReadyXml) != 0) {
        return LogText(text);
    }
    const std::size_t xml = text.find('&', kResultReadyXml.size());
    if (xml == std::string::npos) {
        return LogText(text);
    }
    return LogText(std::string_view(text).substr(0, xml + 1)) + byLength(text.size() - xml - 1);
}

std::string LogText(std::string_view text, std::size_t limit) {
    std::string out;
    paravon::AppendLogText(out, text, limit);
    return out;
}

std::string EscapeJsonText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
                    escaped += code;
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

}  // namespace ipc
