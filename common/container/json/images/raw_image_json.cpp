// Raw images in the result JSON. The explicit form comes from outside (requests, stored results), so
// its header is checked against the pixel bytes before the image is handed on, and compressed pixels
// are never inflated beyond what the header needs: the copy, rotation and encoding code downstream
// walk biHeight rows of the header's stride.
#include "common/container/json/images/raw_image_json.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include <json/value.h>

#include "common/container/json/records_bitmap_json.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/result_types.h"
#include "common/modularity/module_gateway.h"
#include "common/strings/base64.h"
#include "common/strings/string_utils.h"
#include "crypto_provider/openssl_digest.h"
#include "imaging/image_codec.h"
#include "imaging/image_helper.h"
#include "imaging/imaging_command_records.h"
#include "imaging/imaging_types.h"

namespace common::container::json {

namespace {

constexpr int kPdfCommand = 14001;
constexpr int kByteArrayType = 64;
constexpr int kProcessParamsType = 51;
// A picture in pixels is held to the decoders' limit, as one in an image file is.
constexpr uint64_t kMaxPixels = imaging::CImageCodec::maxDecodedPixels;
// Room past the rows for writers that pad the block a little.
constexpr uint64_t kInflateSlack = 4096;

// The bytes the header's rows take, or 0 for a header that describes no usable image.
uint64_t rowBytes(const tagBITMAPINFOHEADER& header) {
    if (header.biBitCount != 8 && header.biBitCount != 24 && header.biBitCount != 32) {
        return 0;
    }
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return 0;
    }
    const uint64_t width = static_cast<uint64_t>(header.biWidth);
    const uint64_t height = static_cast<uint64_t>(header.biHeight);
    if (width * height > kMaxPixels) {
        return 0;
    }
    const uint64_t stride = (width * header.biBitCount + 31) / 32 * 4;
    return stride * height;
}

unsigned char* newCopy(const unsigned char* bytes, size_t count) {
    auto* block = new unsigned char[count + 1]();
    std::memcpy(block, bytes, count);
    return block;
}

// Reads the pixel bytes of the explicit form into `out.bits` and settles biSizeImage; false when no
// pixels came out of them.
bool readPixels(rapidjson::Value& pixels, TRawImageContainer& out, uint64_t needed) {
    unsigned char* decoded = nullptr;
    unsigned long length = 0;
    const bool read = FromBase64(pixels, decoded, length);
    std::unique_ptr<unsigned char[]> owned(decoded);
    tagBITMAPINFOHEADER& header = out.bmi->bmiHeader;
    const unsigned long expected = header.biSizeImage;
    if (length >= expected) {
        if (length > expected) {
            header.biSizeImage = static_cast<uint32_t>(length);
        }
        out.bits = owned.release();
        return read;
    }
    const std::string inflated = common::StringUtils::FromZip(decoded, length, needed + kInflateSlack);
    if (inflated.empty()) {
        return false;
    }
    out.bits = newCopy(reinterpret_cast<const unsigned char*>(inflated.data()), inflated.size());
    if (inflated.size() != expected) {
        header.biSizeImage = static_cast<uint32_t>(inflated.size());
    }
    return true;
}

// After readPixels biSizeImage is the count of pixel bytes the image holds.
bool coversRows(const TRawImageContainer& image, uint64_t needed) {
    return image.bits != nullptr && image.bmi->bmiHeader.biSizeImage >= needed;
}

void addInputHash(common::container::RclHolder& holder, const std::string& bytes) {
    const std::vector<TResultContainer*> parameters = holder.getRcList(kProcessParamsType);
    if (parameters.empty() || parameters.front()->buffer == nullptr) {
        return;
    }
    auto* json = static_cast<Json::Value*>(parameters.front()->buffer);
    const crypto_provider::openssl_impl::Digest sha512(crypto_provider::DigestAlg::SHA512);
    const std::vector<unsigned char> digest = sha512.GetHash(common::type::span<unsigned char const>(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    const std::string text = common::base64::Encoder(digest, common::Base64Rfc4648::Standard).toString();
    if (!json->isObject()) {
        *json = Json::Value(Json::objectValue);
    }
    Json::Value& hashes = (*json)["inputHash"];
    // The member is ours: a value of another kind sent with the parameters gives way to the list.
    if (!hashes.isArray()) {
        hashes = Json::Value(Json::arrayValue);
    }
    hashes.append(text);
}

// Offers PDF bytes to the modules; true when one answered with containers, which the holder then
// borrows from that module.
bool offerPdf(common::container::RclHolder& holder, std::string& bytes) {
    TResultContainer pdf{};
    pdf.result_type = kByteArrayType;
    pdf.buf_length = static_cast<uint32_t>(bytes.size());
    pdf.buffer = bytes.data();
    TResultContainerList input{1, &pdf};
    void* output = nullptr;
    moduleprocessgl::process(kPdfCommand, &input, nullptr, &output, nullptr);
    const auto* list = static_cast<const TResultContainerList*>(output);
    if (list == nullptr || list->Count == 0) {
        return false;
    }
    holder.addNoCopy(*list);
    return true;
}

}  // namespace

std::string formatExtension(int format) {
    switch (format) {
        case imaging::QI_Format_Bmp:
            return ".bmp";
        case imaging::QI_Format_Jpeg:
            return ".jpg";
        case imaging::QI_Format_Png:
            return ".png";
        case imaging::QI_Format_Tiff:
            return ".tif";
        case imaging::QI_Format_Wsq:
            return ".wsq";
        case imaging::QI_Format_Jpeg2000:
            return ".jp2";
        case imaging::QI_Format_WebP:
            return ".webp";
        default:
            return "unknown";
    }
}

rapidjson::Value ToJson(const TRawImageContainer& image, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    if (image.bmi == nullptr || image.bmi->bmiHeader.biWidth == 0 || image.bmi->bmiHeader.biHeight == 0 ||
        image.bits == nullptr) {
        return object;
    }
    try {
        TResultContainer container{};
        container.result_type = ZAVO_ResultType_RawImage;
        container.buf_length = 16;
        container.buffer = const_cast<TRawImageContainer*>(&image);
        uint8_t* block = nullptr;
        uint32_t length = 0;
        imaging::QI_SaveFileParameters parameters{
            static_cast<uint32_t>(imageFormat), imageQuality, &container, nullptr, &block, &length};
        CImageHelperLib helper;
        if (helper.WriteToBuffer(&parameters) == imaging::QI_Result_Ok) {
            std::unique_ptr<uint8_t[]> bytes(block);
            object.AddMember("image", ToJson(bytes.get(), length, allocator), allocator);
            const std::string extension = formatExtension(imageFormat);
            object.AddMember("format",
                             rapidjson::Value(extension.data(),
                                              static_cast<rapidjson::SizeType>(extension.size()), allocator),
                             allocator);
        }
    } catch (const std::exception&) {
        // What was built so far stands.
    }
    return object;
}

bool FromJson(rapidjson::Value& value, TRawImageContainer& out, common::container::RclHolder* holder) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    if (FromJsonRaw(value, out)) {
        return true;
    }
    return InitFromBufferJson(GetMember(value, "image"), out, holder);
}

bool FromJsonRaw(rapidjson::Value& value, TRawImageContainer& out) {
    out.bmi = nullptr;
    out.bits = nullptr;
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    rapidjson::Value& bmi = GetMember(value, "bmi");
    if (!bmi.IsObject() || bmi.MemberCount() == 0) {
        return false;
    }
    const bool zipped = value.HasMember("bits_zip") && !value["bits_zip"].IsNull();
    rapidjson::Value& pixels = zipped ? value["bits_zip"] : GetMember(value, "bits");
    if (pixels.IsNull()) {
        return false;
    }
    out.bmi = new tagBITMAPINFO[1]();
    FromJson(bmi, *out.bmi);
    const uint64_t needed = rowBytes(out.bmi->bmiHeader);
    if (needed == 0 || !readPixels(pixels, out, needed) || !coversRows(out, needed)) {
        common::container::Delete(out);
        return false;
    }
    return true;
}

bool InitFromBufferJson(const rapidjson::Value& text, TRawImageContainer& out,
                        common::container::RclHolder* holder) {
    if (!text.IsString()) {
        return false;
    }
    const std::string whole(text.GetString(), text.GetStringLength());
    return initFromBase64(whole.substr(0, whole.find('\0')), out, holder);
}

bool initFromBase64(const std::string& text, TRawImageContainer& out, common::container::RclHolder* holder) {
    std::string bytes;
    fromBase64StripWebApiHeader(text, bytes);
    if (bytes.empty()) {
        return false;
    }
    if (holder != nullptr) {
        addInputHash(*holder, bytes);
        if (bytes.compare(0, 5, "%PDF-") == 0 && offerPdf(*holder, bytes)) {
            return true;
        }
    }
    return initFromData(bytes, out);
}

bool initFromData(const std::string& bytes, TRawImageContainer& out) {
    if (bytes.empty()) {
        return false;
    }
    CImageHelperLib helper;
    std::string data = bytes;
    if (helper.InitFromBuffer(reinterpret_cast<unsigned char*>(data.data()), data.size()) !=
        imaging::QI_Result_Ok) {
        return false;
    }
    TRawImageContainer* image = helper.GetRawImageContainer();
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return false;
    }
    common::container::Duplicate(image, out);
    return out.bmi != nullptr && out.bits != nullptr;
}

}  // namespace common::container::json
