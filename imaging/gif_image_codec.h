// The GIF codec over giflib 5. Decoding turns the first image of a GIF into a 24-bit raw image
// placed on the logical screen; encoding writes a single-image GIF with a fixed 256-colour
// palette of 3 bits red, 3 bits green and 2 bits blue. GIF carries no resolution: every image
// and every information record gets the codec's density, 72 dots per inch.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "imaging/image_codec.h"

struct GifFileType;
struct ColorMapObject;

namespace imaging {

// giflib's user data for writing to memory: the caller's output slots and the bytes so far.
struct GifBufferOut {
    uint8_t** out = nullptr;
    uint32_t* outLength = nullptr;
    uint64_t written = 0;
    std::vector<uint8_t> bytes;  // grows as giflib writes; copied to a registered block at the end
};

class CGifImageCodec : public CImageCodec {
public:
    CGifImageCodec() = default;

    // 2 for a null argument (or no bytes), 3 when giflib cannot open the data, 4 when it cannot
    // read it or the screen is not a decodable size, 7 when there is no first image to show, 1
    // when closing fails after a good read.
    eQI_Results ReadFile(const wchar_t* path, TResultContainer* container) override;
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // The quality is ignored. 2 unless both slots are given, *out is null, *length is 0 and the
    // image is set; 3 when giflib cannot start; 1 when it fails while writing.
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    // From the logical screen descriptor alone: its size, 8 bits, 2834 pixels per metre.
    eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) override;
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // QI_Format_Gif for more than 6 bytes starting "GIF87a" or "GIF89a".
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    // Reads every image of an opened handle and makes the first one the container's raw image.
    // `inputLength`, the size of the whole file when known, bounds the screen and the first image
    // (PictureFitsInput): LZW codes for runs of one colour let a few bytes cover any screen.
    eQI_Results readEntireGifToContainer(GifFileType* gif, TResultContainer* container,
                                         uint64_t inputLength = std::numeric_limits<uint64_t>::max());
    eQI_Results ImageHeaderToInfo(const GifFileType* gif, QI_ImageInfo* info);
    // The first image on a screen-sized 24-bit raw image, or null without a first image.
    TRawImageContainer* tRawImageContFromGif(const GifFileType* gif);
    eQI_Results convertRawContainerToGif(const TRawImageContainer* image, GifFileType* gif);

    static int readGifHandleFromBuffer(GifFileType* gif, uint8_t* dst, int n);
    static int writeGifHandleToBuffer(GifFileType* gif, const uint8_t* src, int n);
    // Grows the bytes of a write to hold `size`; false for no record.
    static bool resizeBuffer(GifBufferOut* buffer, uint64_t size);

    // One channel quantised to one of `levels` levels.
    static uint8_t calcColor(uint8_t value, uint8_t levels);
    static uint8_t calcIndexFromColor(uint8_t red, uint8_t green, uint8_t blue);
    // The fixed palette as 256 red, green, blue triples in index order.
    static std::array<uint8_t, 768> createPalette256();
    // A giflib colour map of the fixed palette, freed with GifFreeMapObject.
    static ColorMapObject* createColorMapObj256();
    // One palette index per pixel, top row first; 8-bit pixels are taken as grey levels and other
    // depths go through 24-bit colour.
    static std::vector<uint8_t> getPalette256Indices(const TRawImageContainer* image);

    int32_t getDensity() const { return density; }

private:
    int32_t density = 2834;
};

}  // namespace imaging
