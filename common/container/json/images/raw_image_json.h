// Raw images in the result JSON: written as an encoded image file ({"image", "format"}), read back
// from that file form or from the explicit form (a "bmi" header block and the pixel bytes, plain or
// zlib-compressed). Apart from the JSON layer because it encodes and decodes through the imaging
// library, digests request images and offers PDF input to the module bus.
#pragma once

#include <string>

#include "common/container/json/json_layer.h"
#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace common::container::json {

// The file format (imaging code 1, JPEG) and quality of every written image; fixed for the process.
inline constexpr int imageFormat = 1;
inline constexpr int imageQuality = 75;

// The extension written under "format" for an imaging file-format code: ".bmp", ".jpg", ".png",
// ".tif", ".wsq", ".jp2", ".webp", else "unknown".
std::string formatExtension(int format);

// {"image": base64 of the encoded file, "format": its extension}; {} for an image without header,
// width, height or pixels, or one that cannot be encoded. Never throws.
rapidjson::Value ToJson(const TRawImageContainer& image, Allocator& allocator);

// The explicit form when it is usable, else the file form under "image". `holder` may be null.
bool FromJson(rapidjson::Value& value, TRawImageContainer& out, common::container::RclHolder* holder);

// The explicit form only: "bmi" and "bits_zip" (or "bits" when that is absent or null). The
// image is taken only when its header describes 8, 24 or 32-bit rows of a positive size within
// the decoders' pixel limit (imaging::CImageCodec::maxDecodedPixels) and the pixel bytes
// (inflated when fewer than biSizeImage, never beyond what the header needs) cover every row;
// otherwise nothing is left in `out` and the result is false. More bytes than biSizeImage raise
// biSizeImage to their count.
bool FromJsonRaw(rapidjson::Value& value, TRawImageContainer& out);

// The file form from a string value (up to its first NUL); false for any other value.
bool InitFromBufferJson(const rapidjson::Value& text, TRawImageContainer& out,
                        common::container::RclHolder* holder);

// The file form from base64 text behind an optional data-URL header. With a holder, the SHA-512
// digest of the decoded bytes (base64) is appended to "inputHash" of the holder's first
// processing-parameters container, and PDF data is first offered to the module bus (command
// 14001): containers it returns are added to the holder without copying and the result is true
// with `out` left empty. Otherwise the bytes are decoded as an image file into `out`.
bool initFromBase64(const std::string& text, TRawImageContainer& out, common::container::RclHolder* holder);

// Decodes the bytes of an image file into `out`.
bool initFromData(const std::string& bytes, TRawImageContainer& out);

}  // namespace common::container::json
