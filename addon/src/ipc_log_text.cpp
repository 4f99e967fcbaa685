// Log forms of the texts that pass through the addon. A request is read as JSON only when it can
// name a secret setting or MRZ data, so ordinary requests cost one substring search.
#include "addon/src/ipc_log_text.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace ipc {
namespace {

constexpr std::size_t kRequestLogLength = 1024;
constexpr std::size_t kReplyLogLength = 512;
constexpr char kMasked[] = "***";
constexpr std::array<std::string_view, 2> kSecretProperties = {"RFIDPassword", "CustomUpdateServerPassword"};
constexpr std::string_view kResultReadyXml = "OnResultReadyXML&";

bool isSecretProperty(std::string_view name) {
    for (const auto secret : kSecretProperties) {
        if (name == secret) {
            return true;
        }
    }
    return false;
}

std::string_view stringMember(const rapidjson::Document& document, const char* name) {
    if (!document.IsObject()) {
        return {};
    }
    const auto it = document.FindMember(name);
    if (it == document.MemberEnd() || !it->value.IsString()) {
        return {};
    }
    return {it->value.GetString(), it->value.GetStringLength()};
}

bool parse(rapidjson::Document& document, const std::string& text) {
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
    return !document.HasParseError() && document.IsObject();
}

std::string stringify(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string byLength(std::size_t length) {
    return "[" + std::to_string(length) + " bytes]";
}

// A name can be written with \u escapes, so such texts are read in full too.
bool mayName(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos || text.find("\\u") != std::string::npos;
}

}  // namespace

std::string RequestLogText(const std::string& request) {
    if (!mayName(request, "Password")) {
        return request.substr(0, kRequestLogLength);
    }
    rapidjson::Document document;
    if (!parse(document, request)) {
        // Not readable, yet it may hold a secret: its length only.
        return request.find("Password") != std::string::npos ? byLength(request.size())
                                                             : request.substr(0, kRequestLogLength);
    }
    if (stringMember(document, "command") != "SetPropertyValue" ||
        !isSecretProperty(stringMember(document, "property")) || !document.HasMember("value")) {
        return request.substr(0, kRequestLogLength);
    }
    document["value"].SetString(kMasked);
    return stringify(document).substr(0, kRequestLogLength);
}

std::string ReplyLogText(const std::string& request, const std::string& reply) {
    if (reply.size() > kReplyLogLength) {
        return byLength(reply.size());
    }
    if (!mayName(request, "MRZ") && !mayName(request, "Password")) {
        return reply;
    }
    rapidjson::Document document;
    if (!parse(document, request)) {
        return reply;
    }
    const auto command = stringMember(document, "command");
    const auto property = stringMember(document, "property");
    if (command == "GetMRZLines" || (command == "GetPropertyValue" && property == "RFIDMRZ")) {
        return byLength(reply.size());
    }
    if (command == "GetPropertyValue" && isSecretProperty(property)) {
        rapidjson::Document answer;
        if (!parse(answer, reply) || !answer.HasMember("result")) {
            return reply;
        }
        answer["result"].SetString(kMasked);
        return stringify(answer);
    }
    return reply;
}

std::string NotificationLogText(const std::string& text) {
    if (text.compare(0, kResultReadyXml.size(), kResultReadyXml) != 0) {
        return text;
    }
    const std::size_t xml = text.find('&', kResultReadyXml.size());
    if (xml == std::string::npos) {
        return text;
    }
    return text.substr(0, xml + 1) + byLength(text.size() - xml - 1);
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
