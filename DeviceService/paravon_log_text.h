// How the log lines of the service and of the addon show requests, replies and notifications. The
// log column of the commands names, per command, the request members that carry document data,
// those that are secrets and those shown as they are, and how the reply is shown; the settings have
// the same column for the values of "SetPropertyValue" and "GetPropertyValue" (paravon_log_table.h).
// Everything the columns leave open follows the defaults here, which keep document data and
// secrets out of the log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/fwd.h>

#include "DeviceService/ipc/log_text.h"

namespace paravon {

// How a log line shows a value.
enum class MemberLog : uint8_t {
    Data,        // texts, objects and arrays as "[N bytes]"; numbers, booleans and null as they are
    Shown,       // as it is, with the members inside it that have secret names as "***"
    Secret,      // "***"
    ByProperty,  // as the log column of the property that "property" names says
};

// How a reply line shows a command's reply.
enum class ReplyLog : uint8_t {
    AsIs,        // as it is
    Data,        // "[N bytes]", unless the reply is an error or its result a number, boolean or null
    ByProperty,  // as the log column of the property that "property" names says
};

// A request member named in a command's log column.
struct MemberRule {
    std::string_view name;
    MemberLog log = MemberLog::Data;
};

// A command's log column. Members it does not name are shown as Data.
struct CommandLog {
    std::array<MemberRule, 2> members{};
    ReplyLog reply = ReplyLog::AsIs;
};

// Whether a member of this name holds a secret wherever it stands, nested or not: names holding
// "password", "passphrase", "passwd", "secret", "credential" or "token" in any case, and "PIN",
// "PUK" and "CAN" alone (in any case) or at the end of a name.
bool IsSecretName(std::string_view name);

// The log form of a parsed request object: its members as compact JSON, in their order. "command"
// is shown when it is a text; a member with a secret name is "***"; every other member is shown as
// `rule` names it, the value of a ByProperty member as `propertyValue`. With `showData` (full
// logging) Data members are shown as they are; secrets stay masked.
std::string RequestLogText(const rapidjson::Value& request, const CommandLog& rule, MemberLog propertyValue,
                           bool showData);

// Whether a reply of a command that answers document data may still be shown: a JSON object whose
// members are all "error" or "error code", or hold numbers, booleans or null. A reply of 513 bytes
// or more is not read: its log line shows its length in any case.
bool IsPlainReply(std::string_view reply);

// The reply with the value of its "result" member written as "***"; empty when it has none.
std::string MaskedResultText(std::string_view reply);

// How the reply line shows the reply to one request.
enum class ReplyShow : uint8_t {
    AsIs,        // as it is
    Data,        // by its length, unless it is a plain reply (IsPlainReply)
    MaskResult,  // with the value of "result" as "***" (MaskedResultText)
};

// The reply form for a request under the command's log column `rule`, whose setting's value shows
// as `propertyValue`. With `showData` (full logging) replies that carry data are shown as well.
ReplyShow ReplyShowOf(const CommandLog& rule, MemberLog propertyValue, bool showData);

// What the reply line shows of a reply of at most 512 bytes (longer ones show by their length in
// any case): the reply, its length, or in `replacement` the reply with its result masked.
LogShow ReplyForLog(ReplyShow show, std::string_view reply, std::string& replacement);

// A notification as logged: an XML result ("OnResultReadyXML&<type>&<xml>") by its length only,
// anything else as it is.
std::string NotificationForLog(std::string_view text);

}  // namespace paravon
