// Handlers of the chip side of the reader: starting and cancelling a chip reading, the certificate
// stores the RFID library trusts, and the chip's images and data groups as base64. Every one of them
// answers from the RFID adapter, and says so first when the service runs without one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_rfid.h"
#include "common/container/json/json_layer.h"
#include "common/strings/base64.h"
#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_format.h"
#include "imaging/imaging_types.h"

namespace {

constexpr char kRfidNotInitialized[] = "{\"error\": \"RFID was not initialized\"}";
constexpr char kMissingTccParams[] =
    "{\"error\": \"tccParams node is missing or does not contain parameters\"}";
constexpr char kWrongArgument[] = "{\"error\": \"wrong argument\"}";
constexpr char kWrongType[] = "{\"error\": \"wrong type\"}";
constexpr char kEmptyResourceData[] = "{\"error\": \"empty resource data\"}";
constexpr char kEmptyData[] = "{\"error\": \"empty data\"}";
constexpr char kTypeRequired[] = "{\"error\": \"field 'type' is required\"}";
constexpr char kTypeNotUnsigned[] =
    "{\"error\": \"field 'type' is of invalid value type, type `unsigned int` is required\"}";
constexpr char kTypeInvalid[] = "{\"error\": \"field 'type' has invalid value\"}";

constexpr uint32_t kSuccess = 1;
constexpr uint32_t kNotAvailable = 0x80010002;
// Resource kinds of the certificate stores and chip data files the library knows.
constexpr uint32_t kResourceTypeCount = 8;
constexpr uint32_t kDataFileTypeCount = 1001;
// Bitmaps of the chip's graphic fields are asked for as BMP at full quality; file images in the
// form the saving setting names, JPEG when it names none.
constexpr uint32_t kFullQuality = 100;
// The length of the name a certificate resource gets when the client gives none.
constexpr std::size_t kGeneratedNameLength = 12;

std::string ResultText(const std::string& value) {
    return "{\"result\": \"" + value + "\"}";
}

[[maybe_unused]] std::string ResultCode(uint32_t code) {
    return ResultText(std::to_string(code));
}

std::string ErrorCode(uint32_t code) {
    return "{\"error code\": \"" + std::to_string(code) + "\"}";
}

// The base64 text of a chip image or data group on success, else the library's code.
std::string Base64Reply(uint32_t code, const std::string& base64) {
    return code == kSuccess ? ResultText(base64) : ErrorCode(code);
}

const rapidjson::Value* Member(const rapidjson::Document& request, const char* name) {
    const auto member = request.FindMember(name);
    return member == request.MemberEnd() ? nullptr : &member->value;
}

bool ReadUnsignedKey(const rapidjson::Document& request, const char* name, uint32_t& value) {
    const rapidjson::Value* member = Member(request, name);
    if (member == nullptr || !member->IsUint()) {
        return false;
    }
    value = member->GetUint();
    return true;
}

bool IsString(const rapidjson::Document& request, const char* name) {
    const rapidjson::Value* member = Member(request, name);
    return member != nullptr && member->IsString();
}

std::string StringOf(const rapidjson::Value& value) {
    return std::string(value.GetString(), value.GetStringLength());
}

// The bytes of standard base64 text; empty for text that is not base64.
std::string DecodeBase64(const rapidjson::Value& text) {
    common::base64::Decoder decoder(StringOf(text), common::Base64Rfc4648::Standard);
    return decoder.toString();
}

// A resource name the library may turn into a file name in its store: nothing that leaves the
// store or cuts the name short.
bool IsSafeResourceName(std::string_view name) {
    if (name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// Answers through `answer(adapter)` when the service has an RFID adapter, else says it has none.
// `answer` is a generic lambda, so a build without the adapter neither compiles nor links its body.
template <class Adapter, class Answer>
bool FromRfid(Adapter& adapter, std::string& reply, Answer answer) {
    if constexpr (kWithRfidAdapter) {
        if (adapter) {
            return answer(*adapter);
        }
    }
    reply = kRfidNotInitialized;
    return true;
}

}  // namespace

bool Paravon::WaitAndReadRFID(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        NotifyProcessingStateChanged(DEVICE_RFID, STATE_STARTED);
        const auto code = static_cast<uint32_t>(rfid.ProcessByScenario());
        // Undone only when the chip side is idle: readings queued before, which left no room for
        // this one, each end of their own.
        if (code == kNotAvailable && !rfid.IsNewTaskArrived()) {
            NotifyProcessingStateChanged(DEVICE_RFID, STATE_IDLE);
        }
        rapidjson::Document document(rapidjson::kObjectType);
        document.AddMember("result", code, document.GetAllocator());
        reply = JsonDocumentStringify(document);
        return true;
    });
}

bool Paravon::SetRFIDTCCParams(const rapidjson::Document& request, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        const rapidjson::Value* params = Member(request, "tccParams");
        if (params == nullptr || !params->IsObject()) {
            reply = kMissingTccParams;
            return true;
        }
        // The library finds the "tccParams" node in the whole request.
        reply = ResultCode(rfid.SetRFIDTCCParams(common::container::json::ToString(request)));
        return true;
    });
}

bool Paravon::RFIDCancelReading(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        reply = ResultCode(rfid.RFIDCancelReading());
        return true;
    });
}

bool Paravon::PKDClearPAStore(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        reply = ResultCode(rfid.PKDClearPAStore());
        return true;
    });
}

bool Paravon::PKDClearTAStore(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        reply = ResultCode(rfid.PKDClearTAStore());
        return true;
    });
}

bool Paravon::PKDRefreshPAStore(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        reply = ResultCode(rfid.PKDRefreshPAStore());
        return true;
    });
}

bool Paravon::PKDRefreshTAStore(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        reply = ResultCode(rfid.PKDRefreshTAStore());
        return true;
    });
}

bool Paravon::RefreshPACertStore(const rapidjson::Document&, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        // This one code is written signed, so "not available" reads as a negative number.
        const auto code = static_cast<int32_t>(rfid.RefreshPACertStore());
        reply = ResultText(std::to_string(code));
        return true;
    });
}

bool Paravon::GetRFIDGraphicsBitmapByFieldType(const rapidjson::Document& request, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        uint32_t type = 0;
        if (!ReadUnsignedKey(request, "AType", type)) {
            reply = kWrongArgument;
            return true;
        }
        std::string image;
        const uint32_t code = rfid.GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(type),
                                                              imaging::QI_Format_Bmp, kFullQuality, image);
        reply = Base64Reply(code, image);
        return true;
    });
}

bool Paravon::GetRFIDGraphicsFileImageByFieldType(const rapidjson::Document& request, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        uint32_t type = 0;
        if (!ReadUnsignedKey(request, "AType", type)) {
            reply = kWrongArgument;
            return true;
        }
        const std::wstring extension =
            common::UnicodeUtils::Utf8ToWStr(GetProperty<std::string>("SavingFormatExtension"));
        imaging::eQI_ImageFormats format = imaging::GetFormatFromFileExtension(extension.c_str());
        if (format == imaging::QI_Format_Unknown) {
            format = imaging::QI_Format_Jpeg;
        }
        std::string image;
        const uint32_t code = rfid.GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(type), format,
                                                              kFullQuality, image);
        reply = Base64Reply(code, image);
        return true;
    });
}

bool Paravon::PKDAddResource(const rapidjson::Document& request, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        uint32_t type = 0;
        const rapidjson::Value* autoRefresh = Member(request, "AutoRefresh");
        if (!IsString(request, "AData") || !ReadUnsignedKey(request, "AType", type) ||
            autoRefresh == nullptr || !autoRefresh->IsBool()) {
            reply = kWrongArgument;
            return true;
        }
        const rapidjson::Value* givenName = Member(request, "AName");
        const bool named = givenName != nullptr && givenName->IsString();
        if (named &&
            !IsSafeResourceName(std::string_view(givenName->GetString(), givenName->GetStringLength()))) {
            reply = kWrongArgument;
            return true;
        }
        if (type >= kResourceTypeCount) {
            reply = kWrongType;
            return true;
        }
        const std::string data = DecodeBase64(request["AData"]);
        if (data.empty()) {
            reply = kEmptyResourceData;
            return true;
        }
        const std::string name =
            named ? StringOf(*givenName) : common::generateRandomString(kGeneratedNameLength);
        reply = ResultCode(rfid.PKDAddResource(data, name, static_cast<eRFID_PKD_ResourceType>(type),
                                               autoRefresh->IsTrue()));
        return true;
    });
}

bool Paravon::AppendRFIDData(const rapidjson::Document& request, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        uint32_t type = 0;
        if (!IsString(request, "AData") || !ReadUnsignedKey(request, "AType", type)) {
            reply = kWrongArgument;
            return true;
        }
        if (type >= kDataFileTypeCount) {
            reply = kWrongType;
            return true;
        }
        const std::string data = DecodeBase64(request["AData"]);
        if (data.empty()) {
            reply = kEmptyData;
            return true;
        }
        reply = ResultCode(rfid.AppendRFIDData(data, static_cast<eRFID_DataFile_Type>(type)));
        return true;
    });
}

bool Paravon::GetRFIDDGRawData(const rapidjson::Document& request, std::string& reply) {
    return FromRfid(rfid_, reply, [&](auto& rfid) {
        const rapidjson::Value* type = Member(request, "type");
        if (type == nullptr) {
            reply = kTypeRequired;
            return true;
        }
        if (!type->IsUint()) {
            reply = kTypeNotUnsigned;
            return true;
        }
        if (type->GetUint() >= kDataFileTypeCount) {
            reply = kTypeInvalid;
            return true;
        }
        std::string data;
        const auto code = static_cast<uint32_t>(
            rfid.GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(type->GetUint()), data));
        reply = Base64Reply(code, data);
        return true;
    });
}
