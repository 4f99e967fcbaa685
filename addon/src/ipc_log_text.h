// What the addon's log lines show of requests, replies and notifications. They keep their fixed
// prefixes. The addon keeps its own table of the service's commands: per command, the request
// members that carry document data, those that are secrets and those shown as they are, and
// whether its reply carries document data. Document data shows by its length, secrets as "***",
// and every text is escaped so that one request, reply or notification is one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ipc {

// How the response line shows the reply to a request.
enum class ReplyShow {
    AsIs,        // as it is
    Data,        // "[N bytes]", unless it is an error or its result a number, boolean or null
    MaskResult,  // with the value of "result" as "***"
};

// The request line's text, and how the reply to that request is shown.
struct RequestLog {
    std::string text;
    ReplyShow reply = ReplyShow::AsIs;
};

// The request as logged: its members as compact JSON, in their order, "command" and the members
// the command's row shows as they are, numbers, booleans and null as they are, secrets (and any
// member with a secret name, nested ones included) as "***", every other text, object or array as
// "[N bytes]"; at most 1024 bytes of that. A request that is not a JSON object shows as
// "[N bytes]".
RequestLog DescribeRequest(const std::string& request);

// The reply as logged after "response <--- : ": "[N bytes]" for a reply over 512 bytes, else as
// `request` says.
std::string ReplyLogText(const RequestLog& request, const std::string& reply);

// A notification as logged: an XML result by its length only, anything else as it is.
std::string NotificationLogText(const std::string& text);

// The text for a log line: "\n", "\r" and "\t" for those characters, "\u00XX" for the other control
// characters (U+0000-U+001F, U+007F-U+009F), "\u2028" and "\u2029" for the line and paragraph
// separators, "\xHH" for each byte that is not part of a well-formed UTF-8 character; everything
// else as it is. Only characters that begin within the first `limit` bytes are written.
std::string LogText(std::string_view text, std::size_t limit = std::string_view::npos);

// The text with JSON string escapes, to be placed between quotes.
std::string EscapeJsonText(const std::string& text);

}  // namespace ipc
