// Handlers of the device commands that connect and disconnect the reader: the optical side always,
// the RFID side as the settings and the adapter's presence say.
#include <string>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_rfid.h"

namespace {

// Complete JSON text already, so Connect hands it out as the reply without building a document.
constexpr char kMissingName[] =
    "{\"error\": \"Can't find 'name' field which is mandatory for this command\"}";

}  // namespace

// Returns true even when the name is missing or not a string: the error travels in the reply. The
// name is only checked, and both sides are given an empty string.
bool Paravon::Connect(const rapidjson::Document& request, std::string& reply) {
    const auto name = request.FindMember("name");
    if (name == request.MemberEnd() || !name->value.IsString()) {
        reply = kMissingName;
        return true;
    }
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("result", static_cast<int64_t>(optical_->Connect(std::string())), allocator);
    if constexpr (kWithRfidAdapter) {
        if (GetStoredValue<bool>("DoRFID") && rfid_) {
            // The cast makes the code unsigned in the reply: -1 would go out as 4294967295. When
            // the setting is off or there is no adapter, the member is left out altogether.
            const auto code = static_cast<uint32_t>(rfid_->Connect(std::string()));
            document.AddMember("result_rfid", code, allocator);
        }
    }
    reply = JsonDocumentStringify(document);
    return true;
}

// Unlike Connect, this does not ask for DoRFID, so an RFID side connected before the setting was
// turned off is still disconnected.
bool Paravon::Disconnect(const rapidjson::Document&, std::string& reply) {
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("result", static_cast<int64_t>(optical_->Disconnect()), allocator);
    if constexpr (kWithRfidAdapter) {
        if (rfid_) {
            document.AddMember("result_rfid", rfid_->Disconnect(), allocator);
        }
    }
    reply = JsonDocumentStringify(document);
    return true;
}
