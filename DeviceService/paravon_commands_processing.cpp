// Handlers of the image input and processing commands: page images the client sends as base64
// files, their processing by the recognition library, portraits, processing parameters and the
// portrait analysis and comparison. The page images wait in the dispatcher's input holder, which
// keeps its own copies and holds one document's pages at a time.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_request_keys.h"
#include "DeviceService/paravon_rfid.h"
#include "common/container/raw_image.h"
#include "common/strings/base64.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_format.h"
#include "imaging/image_helper.h"
#include "imaging/imaging_commands.h"

namespace {

constexpr char kResultTrue[] = "{\"result\": true}";
constexpr char kResultOk[] = "{\"result\": \"OK\"}";
constexpr char kEmptyImagesList[] = "{\"error\": \"empty images list\"}";
constexpr char kWrongArgument[] = "{\"error\": \"wrong argument\"}";
constexpr char kUnsupportedFormat[] = "{\"error\": \"unsupported input image format\"}";
constexpr char kNoImage[] = "{\"error\": \"could not retrieve image\"}";
constexpr char kImagesListFull[] = "{\"error\": \"images list is full\"}";
constexpr char kDataRequired[] = "{\"error\": \"field 'data' is required!\"}";
constexpr char kDataNotObject[] = "{\"error\": \"field 'data' must be are object!\"}";

constexpr uint32_t kNoImageFormat = 255;

std::string StreamedResult(int64_t value) {
    return "{\"result\": \"" + std::to_string(value) + "\"}";
}

std::string StreamedErrorCode(int64_t code) {
    return "{\"error code\": \"" + std::to_string(code) + "\"}";
}

// The string member's bytes, or false when it is missing or not a string.
bool ReadStringKey(const rapidjson::Document& request, const char* name, std::string& value) {
    const auto member = request.FindMember(name);
    if (member == request.MemberEnd() || !member->value.IsString()) {
        return false;
    }
    value.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// Standard base64 text as bytes; empty for text that is not base64.
std::vector<unsigned char> DecodeBase64(const std::string& text) {
    common::base64::Decoder decoder(text);
    return decoder.toBytes();
}

// A container the imaging library handed out, released through it.
struct ImagingRelease {
    void operator()(TResultContainer* container) const { imaging::ReleaseContainer(container); }
};
using ImagingContainer = std::unique_ptr<TResultContainer, ImagingRelease>;

// The image file decoded into a raw-image container, or null when the bytes hold no image.
ImagingContainer DecodeImageFile(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    TResultContainer* decoded = nullptr;
    const auto result = imaging::LoadFromBuffer(bytes.data(), bytes.size(), &decoded);
    ImagingContainer image(decoded);
    if (result != imaging::QI_Result_Ok || image == nullptr || image->buffer == nullptr) {
        return nullptr;
    }
    return image;
}

// The bytes a decoded image takes in the input holder: its pixels, its header block and its two
// records.
uint64_t HeldImageBytes(const TResultContainer& container) {
    const auto* image = static_cast<const TRawImageContainer*>(container.buffer);
    uint64_t bytes =
        sizeof(TResultContainer) + sizeof(TRawImageContainer) + common::container::rawImageHeaderBlockSize;
    if (image != nullptr && image->bmi != nullptr) {
        bytes += common::container::dibPixelBytes(image->bmi->bmiHeader);
    }
    return bytes;
}

// The "data" member of the parameter commands: its compact JSON text, or the error reply.
bool ReadDataObject(const rapidjson::Document& request, std::string& text, std::string& reply) {
    const auto data = request.FindMember("data");
    if (data == request.MemberEnd()) {
        reply = kDataRequired;
        return false;
    }
    if (!data->value.IsObject()) {
        reply = kDataNotObject;
        return false;
    }
    text = paravon::CompactJsonText(data->value);
    return true;
}

std::string CodeReply(int64_t code) {
    return code == 0 ? StreamedResult(0) : StreamedErrorCode(code);
}

}  // namespace

using paravon::ReadIntKey;
using paravon::ReadUintKey;

void Paravon::ClearInputImages() {
    holder_.clear();
    inputImagesProcessed_ = false;
    inputImagesBytes_ = 0;
}

bool Paravon::AppendImage(const rapidjson::Document& request, std::string& reply) {
    std::string data;
    long light = 0;
    long index = 0;
    if (!ReadStringKey(request, "data", data) || !ReadIntKey(request, "light", light) ||
        !ReadIntKey(request, "index", index)) {
        reply = kWrongArgument;
        return true;
    }
    try {
        const ImagingContainer image = DecodeImageFile(DecodeBase64(data));
        if (image == nullptr) {
            reply = kNoImage;
            return true;
        }
        image->light = static_cast<uint32_t>(light);
        image->page_idx = static_cast<int32_t>(index);
        // A full list stays as it is; the pages of a processed document are not carried into the
        // next one, which has the whole room.
        const uint64_t bytes = HeldImageBytes(*image);
        const uint64_t held = inputImagesProcessed_ ? 0 : inputImagesBytes_;
        if (bytes > maxInputImagesBytes_ || held > maxInputImagesBytes_ - bytes) {
            reply = kImagesListFull;
            return true;
        }
        if (inputImagesProcessed_) {
            ClearInputImages();
        }
        // The holder's own copy: the decoded blocks go back to the imaging library right after.
        holder_.addCopy(*image);
        inputImagesBytes_ += bytes;
    } catch (const std::exception&) {
        // Out of memory while decoding or copying: the holder has not changed.
        reply = kNoImage;
        return true;
    }
    reply = kResultTrue;
    return true;
}

bool Paravon::DoProcessImages(const rapidjson::Document&, std::string& reply) {
    if constexpr (kWithRfidAdapter) {
        if (rfid_) {
            rfid_->ClearScanResults();
        }
    }
    NotifyProcessingStateChanged(DEVICE_OPTICAL, STATE_STARTED);
    const TResultContainerList& images = holder_;
    if (images.Count == 0) {
        reply = kEmptyImagesList;
        // Nothing will be processed, so the optical side is idle again and a chip reading under way
        // can still finish the document.
        NotifyProcessingStateChanged(DEVICE_OPTICAL, STATE_IDLE);
        return true;
    }
    optical_->DoProcessImages(holder_);
    // The end of the processing that the library's thread handed over comes before the reply.
    WaitForQueuedEvents();
    inputImagesProcessed_ = true;
    reply = kResultTrue;
    return true;
}

bool Paravon::AppendPortrait(const rapidjson::Document& request, std::string& reply) {
    std::string data;
    std::string ext;
    unsigned type = 0;
    if (!ReadStringKey(request, "data", data) || !ReadStringKey(request, "ext", ext) ||
        !ReadUintKey(request, "type", type)) {
        reply = kWrongArgument;
        return true;
    }
    const std::wstring extension = common::UnicodeUtils::Utf8ToWStr(ext);
    if (imaging::GetFormatFromFileExtension(extension.c_str()) == kNoImageFormat) {
        reply = kUnsupportedFormat;
        return true;
    }
    std::vector<unsigned char> bytes = DecodeBase64(data);
    // The helper owns the decoded image and releases it when the handler ends; the library takes
    // its own copy.
    CImageHelperLib helper;
    const TRawImageContainer* image = nullptr;
    if (!bytes.empty() &&
        helper.InitFromBuffer(bytes.data(), static_cast<unsigned long>(bytes.size())) == 0) {
        image = helper.GetRawImageContainer();
    }
    if (image == nullptr) {
        reply = kNoImage;
        return true;
    }
    optical_->AppendPortrait(*image, static_cast<eInputFaceType>(static_cast<int32_t>(type)));
    reply = kResultOk;
    return true;
}

bool Paravon::SetProcessParametersJson(const rapidjson::Document& request, std::string& reply) {
    std::string text;
    if (!ReadDataObject(request, text, reply)) {
        return true;
    }
    reply = CodeReply(optical_->setProcessParameters(text));
    return true;
}

bool Paravon::PortraitGraphicalAnalyze(const rapidjson::Document& request, std::string& reply) {
    std::string text;
    if (!ReadDataObject(request, text, reply)) {
        return true;
    }
    reply = CodeReply(optical_->portraitGraphicalAnalyze(text));
    return true;
}

bool Paravon::ComparePortraits(const rapidjson::Document&, std::string& reply) {
    reply = StreamedResult(optical_->DoComparePortraits());
    return true;
}
