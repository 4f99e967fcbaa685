// Handlers of the image replies: page, graphic-field and barcode images of the current results,
// carried byte for byte inside the JSON string "result".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_reply_text.h"
#include "DeviceService/paravon_request_keys.h"

namespace {

// Each of these texts is a complete JSON reply that a handler assigns as it stands, so the inner
// double quotes are escaped here and nothing serializes them later.
constexpr char kMissingIndex[] = "{\"error\": \"Can't find 'index' field which is mandatory for this command\"}";
constexpr char kMissingLight[] = "{\"error\": \"Can't find 'light' field which is mandatory for this command\"}";
// One text serves both keys: the client gets the same answer whether "light", "page" or both could
// not be read.
constexpr char kMissingLightPage[] =
    "{\"error\": \"Can't find 'light'/'page' fields which are mandatory for this command\"}";
constexpr char kMissingType[] = "{\"error\": \"Can't find 'type' field which is mandatory for this command\"}";
constexpr char kMissingTypeSource[] =
    "{\"error\": \"Can't find 'type'/'source' fields which are mandatory for this command\"}";
constexpr char kInvalidSource[] = "{\"error\": \"Value of 'source' field is invalid\"}";

// Writes the image reply straight from the bytes the adapter hands over.
ParavonOptical::ByteReader ImageReplyInto(std::string& reply) {
    // The callable holds a reference to the reply, not a copy, so it may only run while the
    // handler's caller keeps that string alive. The reply is written when the adapter runs it, and
    // the bytes need to stay valid only for that one call.
    return [&reply](const unsigned char* data, std::size_t size) {
        paravon::WriteImageReply(reply, data, size);
    };
}

// The only two values that GetGraphicFieldByTypeAndSource lets through to the adapter.
constexpr long kSourceGraphics = 6;
constexpr long kSourceBarcodeImages = 19;

}  // namespace

using paravon::ReadIntKey;

// Like the other handlers here, it returns true even when a key is missing: the failure travels in
// the reply text, not in the return value. The adapter is reached only after the key was read.
bool Paravon::GetReaderBitmapImage(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    optical_->GetReaderBitmapImage(index, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetReaderBitmapImageByLightIndex(const rapidjson::Document& request, std::string& reply) {
    long light = 0;
    if (!ReadIntKey(request, "light", light)) {
        reply = kMissingLight;
        return true;
    }
    optical_->GetReaderBitmapImageByLightIndex(light, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetReaderBitmapImageByLightIndexAndPageIndex(const rapidjson::Document& request, std::string& reply) {
    long light = 0;
    long page = 0;
    // The second key is not read once the first has failed, which is harmless because both
    // failures end in the same reply and neither value is used.
    if (!ReadIntKey(request, "light", light) || !ReadIntKey(request, "page", page)) {
        reply = kMissingLightPage;
        return true;
    }
    optical_->GetReaderBitmapImageByLightIndexAndPageIndex(light, page, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetReaderGraphicsBitmapByFieldType(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    if (!ReadIntKey(request, "type", type)) {
        reply = kMissingType;
        return true;
    }
    // This adapter call returns the bytes instead of handing them to a reader, so the handler
    // writes the reply itself. The vector must stay a named local: the writer gets a bare pointer
    // into it. An empty vector arrives as size 0, and its pointer may then be null.
    const std::vector<unsigned char> bitmap = optical_->GetReaderGraphicsBitmapByFieldType(type);
    paravon::WriteImageReply(reply, bitmap.data(), bitmap.size());
    return true;
}

bool Paravon::GetReaderGraphicsFileImageByFieldType(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    if (!ReadIntKey(request, "type", type)) {
        reply = kMissingType;
        return true;
    }
    optical_->GetReaderGraphicsFileImageByFieldType(type, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetGraphicFieldByTypeAndSource(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    long source = 0;
    if (!ReadIntKey(request, "type", type) || !ReadIntKey(request, "source", source)) {
        reply = kMissingTypeSource;
        return true;
    }
    // This runs after both keys were read, so an absent "source" gets the missing-field text and
    // only a readable but unsupported one gets this reply. Source 6 or 19 goes on to the adapter,
    // while 7 stops here.
    if (source != kSourceBarcodeImages && source != kSourceGraphics) {
        reply = kInvalidSource;
        return true;
    }
    optical_->GetGraphicFieldByTypeAndSource(type, source, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetReaderFileImage(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    optical_->GetReaderFileImage(index, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetReaderFileImageByLightIndex(const rapidjson::Document& request, std::string& reply) {
    long light = 0;
    if (!ReadIntKey(request, "light", light)) {
        reply = kMissingLight;
        return true;
    }
    optical_->GetReaderFileImageByLightIndex(light, ImageReplyInto(reply));
    return true;
}

bool Paravon::GetReaderFileImageByLightIndexAndPageIndex(const rapidjson::Document& request, std::string& reply) {
    long light = 0;
    long page = 0;
    if (!ReadIntKey(request, "light", light) || !ReadIntKey(request, "page", page)) {
        reply = kMissingLightPage;
        return true;
    }
    optical_->GetReaderFileImageByLightIndexAndPageIndex(light, page, ImageReplyInto(reply));
    return true;
}

// A count is no byte block, so this reply is built as a JSON document and bypasses the image
// writer. The request needs no keys and is not looked at.
bool Paravon::GetBarcodeModuleCount(const rapidjson::Document&, std::string& reply) {
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("result", optical_->GetBarcodeModuleCount(), document.GetAllocator());
    reply = JsonDocumentStringify(document);
    return true;
}

// The module's data goes out through the same byte writer as the images, so a client decodes both
// kinds of reply alike.
bool Paravon::GetBarcodeModuleDataByIdx(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    optical_->GetBarcodeModuleDataByIdx(index, ImageReplyInto(reply));
    return true;
}
