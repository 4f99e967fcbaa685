// Reply texts written without a JSON document in between: the content of a JSON string, escaped
// byte for byte as RapidJSON's writer escapes it, the image reply that carries image-file bytes
// inside the string "result", and the reply of a result text. Image replies and the XML of results
// run to megabytes, so they are written straight into the reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace paravon {

// Appends the bytes as the content of a JSON string (without quotation marks): '"' and '\' behind a
// backslash, the bytes below 0x20 as \b, \t, \n, \f, \r or \u00XX (upper-case hex digits), every
// other byte, 0x7F and above included, as it is. The result reads back to the same bytes.
void AppendJsonStringContent(std::string& out, const unsigned char* data, std::size_t size);
void AppendJsonStringContent(std::string& out, std::string_view text);

// The reply of an image command, written over `reply` in the room it has already (a reply kept
// across requests needs no fresh memory for the next one): {"result": false} (with its blank) for no
// bytes, else the compact document {"result":"<the bytes>"}.
void WriteImageReply(std::string& reply, const unsigned char* data, std::size_t size);
// The same as a text of its own.
std::string ImageReplyText(const unsigned char* data, std::size_t size);
std::string ImageReplyText(const std::vector<unsigned char>& bytes);

// The compact document {"result":"<text>"}, as RapidJSON's writer writes it, written over `reply`
// in the room it has already.
void WriteTextResult(std::string& reply, std::string_view text);

}  // namespace paravon
