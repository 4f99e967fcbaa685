// What the addon's log lines show of requests, replies and notifications: the service's log rule,
// from the same table and the same code (DeviceService/paravon_log_table.h, compiled into the
// module), so the two logs show the same. They keep their fixed prefixes; document data shows by
// its length, secrets as "***", and every text is escaped so that each is one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "DeviceService/paravon_log_text.h"

namespace ipc {

// The request line's text, and how the reply to that request is shown.
struct RequestLog {
    std::string text;
    paravon::ReplyShow reply = paravon::ReplyShow::AsIs;
};

// The request as logged: its members as compact JSON, in their order, as the service's log line
// shows them, at most 1024 bytes of that. A request that is not a JSON object shows as
// "[N bytes]". The addon does not know which settings the service has: a setting the table does
// not name as secret or personal shows its value.
RequestLog DescribeRequest(const std::string& request);

// The reply as logged after "response <--- : ": "[N bytes]" for a reply over 512 bytes, else as
// `request` says.
std::string ReplyLogText(const RequestLog& request, const std::string& reply);

// A notification as logged: an XML result by its length only, anything else as it is.
std::string NotificationLogText(std::string_view text);

// The text for a log line, escaped as the service's log lines escape it; only characters that
// begin within the first `limit` bytes are written.
std::string LogText(std::string_view text, std::size_t limit = std::string_view::npos);

// The text with JSON string escapes, to be placed between quotes.
std::string EscapeJsonText(const std::string& text);

}  // namespace ipc
