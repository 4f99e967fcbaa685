// One result container as one JSON object and back: the header numbers, the XML text and one
// payload member whose name and form follow from the result type. Readers allocate the payload,
// which then belongs to the container and is released by the container model's Delete/Clear.
#pragma once

#include <string>

#include "common/container/json/json_layer.h"
#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace common::container::json {

// "result_type", "light", "buf_length", "list_idx", "page_idx" (each as its unsigned 32 bits),
// "XML_buffer" when there is XML text, then the payload member when the buffer is set and the
// type has one. Raw images of 16 bytes are written as the image, longer buffers as file bytes.
rapidjson::Value ToJson(TResultContainer const& container, Allocator& allocator);
// The object as compact text; empty when it has no members.
std::string ToJson(TResultContainer const& container);
// Empty for a null pointer.
std::string ToJson(TResultContainer const* container);
// As above, with "Info" appended last: the system information for the transaction (the five
// texts are handed on to getSystemInfo).
std::string ToJson(TResultContainer const* container, common::uuids::Guid const& transactionId,
                   std::string const& text1, std::string const& text2, std::string const& text3,
                   std::string const& text4, std::string const& text5);

// Appends "Info" to an object that has at least one member; any other value is left unchanged.
void AddSystemInfo(rapidjson::Value& object, Allocator& allocator, common::uuids::Guid const& transactionId,
                   std::string const& text1, std::string const& text2, std::string const& text3,
                   std::string const& text4, std::string const& text5);

// "DatabaseCheck", "FaceDatabaseCheck" or "FingerprintDatabaseCheck" for 28, 40 and 41; else "".
std::string GetJsonMemberName(unsigned int resultType);

// Clears `out`, then reads the object into it. False for a value that is not an object with
// members (the container stays all zero) and where the payload's own rules say so. `holder` may
// be null; given, images read from a file add what the file brings (pages of a PDF) to it and
// its processing parameters receive the input digest.
bool FromJson(rapidjson::Value& object, TResultContainer& out, common::container::RclHolder* holder);

}  // namespace common::container::json
