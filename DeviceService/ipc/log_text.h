// The form in which every text from outside the process reaches a log line of the service:
// requests, replies and notifications. A line break, a terminal control or a byte that is not
// UTF-8 could otherwise forge further lines or garble the log, so each is written as an escape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace paravon {

// Appends `text` for a log line: "\n", "\r" and "\t" for those characters, "\u00XX" for the other
// control characters (U+0000-U+001F, U+007F-U+009F), "\u2028" and "\u2029" for the line and paragraph
// separators, and "\xHH" for each byte that does not belong to a well-formed UTF-8 character.
// Everything else, the backslash included, is appended as it is. Only the characters that begin
// within the first `limit` bytes of the text are written.
void AppendLogText(std::string& out, std::string_view text, std::size_t limit = std::string_view::npos);

// A text shown by its length only: "[<length> bytes]".
std::string LengthText(std::size_t length);

// What a log line shows of a text from outside, as the log rule decides.
enum class LogShow {
    Text,         // the text itself
    Replacement,  // a replacement text the rule gave
    Length,       // only its length in bytes
};

// The log form of `text`: its length, or the characters of at most `limit` bytes of the text itself
// or of its `replacement`, escaped as AppendLogText does.
std::string ShownText(LogShow show, std::string_view text, std::string_view replacement,
                      std::size_t limit = std::string_view::npos);

}  // namespace paravon
