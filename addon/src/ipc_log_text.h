// What the addon's log lines show of requests, replies and notifications. They keep their fixed
// prefixes; secret settings are masked and texts that carry personal data are shown by length.
#pragma once

#include <string>

namespace ipc {

// The request as logged: at most its first 1024 characters, the value of a secret setting
// written as "***".
std::string RequestLogText(const std::string& request);

// The reply as logged after "response <--- : ": "[N bytes]" for a reply over 512 bytes and for
// replies that carry MRZ data, the result of a secret setting as "***", else the reply itself.
std::string ReplyLogText(const std::string& request, const std::string& reply);

// A notification as logged: an XML result by its length only, anything else as it is.
std::string NotificationLogText(const std::string& text);

// The text with JSON string escapes, to be placed between quotes.
std::string EscapeJsonText(const std::string& text);

}  // namespace ipc
