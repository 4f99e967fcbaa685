// The one table of image formats: per format its codec object, its file extensions, its places
// in the quick signature test and in the two full probes, and its signature test. Detection,
// probing, extension lookup and the codec lookup all read this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/codec_objects.h"
#include "imaging/imaging_types.h"

namespace imaging {

// The signature test of a format: true when the first bytes show it.
using SignatureTest = bool (*)(uint8_t* data, uint32_t length);

struct ImageCodecRow {
    eQI_ImageFormats format;
    CImageCodec* codec;
    // In search order; the first one is the extension written files get. Unused slots are null.
    std::array<const wchar_t*, 4> extensions;
    // Places (from 0) in the quick signature test, in the buffer probe and in the file probe.
    std::size_t quickRank;
    std::size_t bufferProbeRank;
    std::size_t fileProbeRank;
    SignatureTest signature;
};

inline constexpr std::size_t imageCodecCount = 8;

// One row per format, in the order the extensions are searched.
extern const std::array<ImageCodecRow, imageCodecCount> imageCodecTable;

// The rows ordered by one of the ranks.
const std::array<const ImageCodecRow*, imageCodecCount>& quickCheckOrder();
const std::array<const ImageCodecRow*, imageCodecCount>& bufferProbeOrder();
const std::array<const ImageCodecRow*, imageCodecCount>& fileProbeOrder();

// The row of a format, or null for 5, 6, 255 and any other code without a codec.
const ImageCodecRow* FindCodecRow(eQI_ImageFormats format);

}  // namespace imaging
