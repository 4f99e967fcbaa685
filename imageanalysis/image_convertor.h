// Import of raw camera bytes (NV21, grey, BGR, RGBA, BGRA, ARGB), described by a small JSON text,
// as a page image (result type 1) in a holder of result containers. Sizes are checked before any
// byte is read; the forms that take the buffer length also check that the bytes are there.
#pragma once

#include <cstddef>

namespace Json {
class Value;
}

namespace common::container {
class RclHolder;
}

class imageConvertor {
public:
    imageConvertor() = delete;

    // Pixel-format codes of "imageInputParam"."type".
    static constexpr int typeNV21 = 17;
    static constexpr int typeGray = 252;
    static constexpr int typeBGR = 253;
    static constexpr int typeRGBA = 254;
    static constexpr int typeBGRA = 255;
    static constexpr int typeARGB = 256;
    // The largest width or height taken.
    static constexpr int maxSide = 32767;

    struct ImageParams {
        int height = 0;
        int width = 0;
        int type = 0;
        int light = 0;
        int pageIndex = 0;
        int exposure = 0;
    };

    // Zeroes the parameters and reads "imageInputParam": "height", "width", "type" and the
    // optional "light" (default 6).
    static void convert(Json::Value const& request, ImageParams& params);

    // 0 when one page image was added; 2, with nothing added, for null pixels, a text that is not
    // a JSON object or array, or a size that cannot be imported (a side outside 1..32767, an image
    // too large for 32-bit sizes, an NV21 image of odd width or height) or that needs more bytes
    // than `length`. The forms without a length trust the caller for the byte count.
    static int fromBytesToContainer(void* pixels, char const* text, common::container::RclHolder& holder);
    static int fromBytesToContainer(void* pixels, size_t length, char const* text,
                                    common::container::RclHolder& holder);
    static int fromBytesToContainer(Json::Value const& request, void* pixels,
                                    common::container::RclHolder& holder);
    static int fromBytesToContainer(Json::Value const& request, void* pixels, size_t length,
                                    common::container::RclHolder& holder);
    static int fromBytesToContainer(ImageParams const& params, void* pixels,
                                    common::container::RclHolder& holder);
    static int fromBytesToContainer(ImageParams const& params, void* pixels, size_t length,
                                    common::container::RclHolder& holder);
};
