// Log forms of the texts that pass through the addon, by the service's log table and walk. Each
// request is read once, with its nesting bounded so that no request can exhaust the stack.
#include "addon/src/ipc_log_text.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>

#include "DeviceService/ipc/log_text.h"
#include "DeviceService/paravon_log_table.h"
#include "common/container/json/bounded_parse.h"

namespace ipc {
namespace {

constexpr std::size_t kRequestLogLength = 1024;
constexpr std::size_t kReplyLogLength = 512;

// The view points into the parsed document and must not outlive it. A missing member and one that
// is not a string both give an empty view.
std::string_view stringMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return {};
    }
    return {it->value.GetString(), it->value.GetStringLength()};
}

}  // namespace

RequestLog DescribeRequest(const std::string& request) {
    // Read up to its first zero byte, as the service reads it.
    rapidjson::Document document;
    const char* text = request.c_str();
    // Parsing stops at the first zero byte, while the length shown on failure counts the whole
    // request: "ab", a zero byte and "cd" fail to parse and are reported as 5 bytes.
    if (common::container::json::ParseBounded(document, text, std::strlen(text)).IsError() ||
        !document.IsObject()) {
        return {paravon::LengthText(request.size())};
    }
    const paravon::CommandLog& rule = paravon::CommandLogOf(stringMember(document, "command"));
    // A property the table does not name, or a request without one, falls back to Shown.
    const paravon::MemberLog property =
        paravon::SettingLogOf(stringMember(document, "property")).value_or(paravon::MemberLog::Shown);
    // The reply's rule is settled here, while the command and property are at hand, and
    // ReplyLogText later applies it to the matching reply.
    return {LogText(paravon::RequestLogText(document, rule, property, false), kRequestLogLength),
            paravon::ReplyShowOf(rule, property, false)};
}

std::string ReplyLogText(const RequestLog& request, const std::string& reply) {
    // The raw size decides before any rule is applied: 512 bytes still go through the rule, 513
    // show only their length.
    if (reply.size() > kReplyLogLength) {
        return paravon::LengthText(reply.size());
    }
    std::string replacement;
    const paravon::LogShow show = paravon::ReplyForLog(request.reply, reply, replacement);
    return paravon::ShownText(show, reply, replacement);
}

std::string NotificationLogText(std::string_view text) {
    return LogText(paravon::NotificationForLog(text));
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
                // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and
                // would pass for control characters without the cast; with it they are copied
                // unchanged.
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
