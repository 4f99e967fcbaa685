// libjpeg decoding with a long-jump error handler, so a broken file fails the call instead of ending
// the process the library is loaded into.
#include "standin/orlith/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace orlith_standin {

namespace {

// `base` has to stay the first member: libjpeg only knows the `jpeg_error_mgr`, and `onError`
// casts that pointer back to the whole struct to reach `jump`.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires its `error_exit` handler not to return. The jump resumes at the caller's
// `setjmp` with the value 1, so that function must still be running.
void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Replaces libjpeg's default, which prints messages to stderr.
void quiet(j_common_ptr) {}

}  // namespace

bool DecodeJpeg(const std::string& bytes, DecodedImage& image) {
    // Even the start and end markers of a JPEG take two bytes each.
    if (bytes.size() < 4) {
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    // Set before `jpeg_create_decompress`, which keeps this pointer and may already report errors
    // through it.
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = quiet;
    // Everything the jump may skip over is set up before it, so no destructor is bypassed.
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> row;
    // The direct call gives 0 and goes on; a libjpeg error further down comes back here with 1.
    // `image` is filled only at the very end, so a failed decode leaves it as it was.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from `bytes` without copying, so the string must stay unchanged until
    // decoding ends.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool grey = info.num_components == 1;
    // Must be chosen between reading the header and starting decompression. libjpeg has no
    // conversion from CMYK to RGB, so such a file ends in the error branch.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const int channels = grey ? 1 : 3;
    // Rounds up to a multiple of 4: 5 RGB pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
    const int stride = (width * channels + 3) & ~3;
    pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    row.resize(static_cast<size_t>(width) * static_cast<size_t>(channels));
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        // libjpeg delivers the top row first, so rows are stored in reverse: with a height of 3,
        // scanline 0 goes to row 2.
        uint8_t* out = pixels.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride);
        if (grey) {
            std::copy(row.begin(), row.end(), out);
        } else {
            for (int x = 0; x < width; ++x) {
                out[x * 3 + 0] = row[x * 3 + 2];
                out[x * 3 + 1] = row[x * 3 + 1];
                out[x * 3 + 2] = row[x * 3 + 0];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image.width = width;
    image.height = height;
    image.bitCount = channels * 8;
    image.stride = stride;
    image.pixels = std::move(pixels);
    return true;
}

namespace {

struct EncodeInput {
    const uint8_t* pixels;
    int width;
    int rows;
    int channels;
    int stride;
    bool bottomUp;
};

// The compression proper; a libjpeg error leaves it through the caller's long jump, so it holds
// nothing that needs destroying.
void compress(jpeg_compress_struct& info, const EncodeInput& in, uint8_t* row, unsigned char** out,
              unsigned long* size) {
    jpeg_create_compress(&info);
    // With a null `*out`, libjpeg allocates the buffer itself, and the caller must release it with
    // `free`.
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(in.width);
    info.image_height = static_cast<JDIMENSION>(in.rows);
    info.input_components = in.channels;
    // `jpeg_set_defaults` derives its settings from this colour space, so it has to be set first.
    info.in_color_space = in.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        const uint8_t* source = in.pixels + static_cast<size_t>(in.bottomUp ? in.rows - 1 - y : y) *
                                                static_cast<size_t>(in.stride);
        if (in.channels == 1) {
            // Copies `width` bytes, leaving out the row's padding.
            std::copy(source, source + in.width, row);
        } else {
            for (int x = 0; x < in.width; ++x) {
                row[x * 3 + 0] = source[x * 3 + 2];
                row[x * 3 + 1] = source[x * 3 + 1];
                row[x * 3 + 2] = source[x * 3 + 0];
            }
        }
        JSAMPROW rowPointer[1] = {row};
        jpeg_write_scanlines(&info, rowPointer, 1);
    }
    jpeg_finish_compress(&info);
}

}  // namespace

std::string EncodeJpeg(const uint8_t* pixels, int width, int height, int bitCount, int stride) {
    if (pixels == nullptr || width <= 0 || height == 0 || (bitCount != 8 && bitCount != 24)) {
        return {};
    }
    // A height of -480 becomes 480 rows with `bottomUp` false.
    const EncodeInput input{pixels, width, height > 0 ? height : -height, bitCount / 8, stride, height > 0};
    std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(input.channels));
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = quiet;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    compress(info, input, row.data(), &out, &size);
    jpeg_destroy_compress(&info);
    // The explicit size keeps zero bytes within the JPEG data.
    std::string file(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return file;
}

}  // namespace orlith_standin
