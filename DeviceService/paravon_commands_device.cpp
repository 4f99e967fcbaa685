// Handlers of the device commands: connecting and disconnecting the optical side always and the
// RFID side as the settings and the adapter's presence say, the lights, snapshots, device and format
// lists, battery and LED, the sound, ejecting and the recognition library's custom process.
#include <cstdint>
#include <cstring>
#include <string>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_request_keys.h"
#include "DeviceService/paravon_rfid.h"

namespace {

constexpr char kMissingName[] =
    "{\"error\": \"Can't find 'name' field which is mandatory for this command\"}";
constexpr char kMissingLights[] =
    "{\"error\": \"Can't find 'lights' field which is mandatory for this command\"}";
constexpr char kMissingLightMode[] =
    "{\"error\": \"Can't find 'light' or 'mode' fields which are mandatory for this command\"}";
constexpr char kMissingIndex[] =
    "{\"error\": \"Can't find 'index' field which is mandatory for this command\"}";
constexpr char kWrongBatteryIndex[] = "{\"error\": \"wrong battery index\"}";
constexpr char kWrongArgument[] = "{\"error\": \"wrong argument\"}";
constexpr char kResultTrue[] = "{\"result\": true}";
constexpr char kResultOk[] = "{\"result\": \"OK\"}";

// Each round takes about 100 ms of the one thread that serves every client, so the rounds are
// bounded: 100 rounds keep the service answering within about ten seconds.
constexpr unsigned kMaxSoundRounds = 100;

// The streamed forms: a number inside the JSON string "result" or "error".
std::string StreamedResult(int64_t value) {
    return "{\"result\": \"" + std::to_string(value) + "\"}";
}

std::string StreamedError(int64_t code) {
    return "{\"error\": \"" + std::to_string(code) + "\"}";
}

std::string StreamedErrorCode(int64_t code) {
    return "{\"error code\": \"" + std::to_string(code) + "\"}";
}

}  // namespace

using paravon::ReadIntKey;
using paravon::ReadUintKey;

bool Paravon::Connect(const rapidjson::Document& request, std::string& reply) {
    const auto name = request.FindMember("name");
    if (name == request.MemberEnd() || !name->value.IsString()) {
        reply = kMissingName;
        return true;
    }
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("result", static_cast<int64_t>(optical_->Connect(std::string())), allocator);
    // A processing the library ran on its own meanwhile ends before the reply, also when a failed
    // connection has freed the library since.
    WaitForQueuedEvents();
    if constexpr (kWithRfidAdapter) {
        if (GetStoredValue<bool>("DoRFID") && rfid_) {
            const auto code = static_cast<uint32_t>(rfid_->Connect(std::string()));
            document.AddMember("result_rfid", code, allocator);
        }
    }
    reply = JsonDocumentStringify(document);
    return true;
}

bool Paravon::Disconnect(const rapidjson::Document&, std::string& reply) {
    // The appended page images belong to the session that ends here.
    ClearInputImages();
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    document.AddMember("result", static_cast<int64_t>(optical_->Disconnect()), allocator);
    // The ends of the processings the library reported before it was freed come before the reply.
    WaitForQueuedEvents();
    if constexpr (kWithRfidAdapter) {
        if (rfid_) {
            document.AddMember("result_rfid", rfid_->Disconnect(), allocator);
        }
    }
    reply = JsonDocumentStringify(document);
    return true;
}

bool Paravon::GetActiveLights(const rapidjson::Document&, std::string& reply) {
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("result", static_cast<int64_t>(optical_->GetActiveLights()), document.GetAllocator());
    reply = JsonDocumentStringify(document);
    return true;
}

bool Paravon::SetActiveLights(const rapidjson::Document& request, std::string& reply) {
    long lights = 0;
    if (!ReadIntKey(request, "lights", lights)) {
        reply = kMissingLights;
        return true;
    }
    optical_->SetActiveLights(lights);
    reply = kResultTrue;
    return true;
}

bool Paravon::CancelOpticalOperation(const rapidjson::Document&, std::string& reply) {
    optical_->CancelOpticalOperation();
    reply = kResultTrue;
    return true;
}

bool Paravon::GetSnapshot(const rapidjson::Document& request, std::string& reply) {
    long light = 0;
    long mode = 0;
    if (!ReadIntKey(request, "light", light) || !ReadIntKey(request, "mode", mode)) {
        reply = kMissingLightMode;
        return true;
    }
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("result", static_cast<int64_t>(optical_->GetSnapshot(light, mode)),
                       document.GetAllocator());
    reply = JsonDocumentStringify(document);
    return true;
}

namespace {

// The reply document of a name looked up by index: an empty string past the last one.
std::string NameReply(const std::string& name) {
    rapidjson::Document document(rapidjson::kObjectType);
    rapidjson::Value value;
    value.SetString(name.data(), static_cast<rapidjson::SizeType>(name.size()), document.GetAllocator());
    document.AddMember("result", value, document.GetAllocator());
    return Paravon::JsonDocumentStringify(document);
}

}  // namespace

bool Paravon::Get_AvailableDevices(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    reply = NameReply(optical_->Get_AvailableDevices(index));
    return true;
}

bool Paravon::Get_AvailableGraphicFormats(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    reply = NameReply(optical_->Get_AvailableGraphicFormats(index));
    return true;
}

bool Paravon::BatteryStatusByIdx(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "AIdx", index)) {
        reply = kWrongBatteryIndex;
        return true;
    }
    int state = 0;
    const int64_t code = optical_->BatteryStatusByIdx(static_cast<int>(index), state);
    reply = code == 0 ? StreamedResult(state) : StreamedError(code);
    return true;
}

bool Paravon::PlaySound(const rapidjson::Document& request, std::string& reply) {
    unsigned times = 0;
    if (!ReadUintKey(request, "ATimes", times) || times > kMaxSoundRounds) {
        reply = kWrongArgument;
        return true;
    }
    optical_->PlaySound(times);
    reply = kResultOk;
    return true;
}

bool Paravon::GetLED(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "Idx", index)) {
        reply = kWrongArgument;
        return true;
    }
    TIndicationLED led{};
    const int64_t code = optical_->GetLED(static_cast<int>(index), led);
    if (code != 0) {
        reply = StreamedError(code);
        return true;
    }
    // The record's first field: its first two bytes as one unsigned 16-bit value.
    uint16_t first = 0;
    std::memcpy(&first, led.bytes, sizeof first);
    reply = StreamedResult(first);
    return true;
}

bool Paravon::EjectDocument(const rapidjson::Document&, std::string& reply) {
    optical_->EjectDocument();
    reply = kResultOk;
    return true;
}

bool Paravon::CustomProcess(const rapidjson::Document& request, std::string& reply) {
    const auto params = request.FindMember("AParams");
    if (params == request.MemberEnd() || !params->value.IsObject()) {
        reply = kWrongArgument;
        return true;
    }
    std::string answer;
    const int64_t code = optical_->CustomProcess(paravon::CompactJsonText(params->value), answer);
    // A library that leaves no answer text still gets the client a reply it can read: its code.
    reply = answer.empty() ? StreamedErrorCode(code) : answer;
    return true;
}
