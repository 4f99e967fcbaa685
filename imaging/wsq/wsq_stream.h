// Whole WSQ streams at the level of markers and coded coefficients: the reader walks the marker
// segments in any order the format allows (comments and tables anywhere before the frame and
// between blocks, several Huffman tables, restart markers), and the writer lays out a stream from
// its tables and the quantised coefficients of each block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/wsq/wsq_markers.h"
#include "imaging/wsq/wsq_subbands.h"

namespace wsq {

// Frames larger than this many pixels are refused before anything is allocated for them.
constexpr std::size_t kMaxFramePixels = std::size_t{1} << 27;

struct ParsedStream {
    FrameHeader frame;
    int ppi = -1;  // from the first NIST comment, -1 without one
    std::vector<std::string> comments;
    std::optional<TransformTable> transform;
    std::optional<QuantizationTable> quantization;
    uint16_t restartInterval = 0;
    // The quantised coefficients of the coded subbands (those with a non-zero bin width), subband
    // after subband in rows; empty after a header-only read.
    std::vector<int32_t> coefficients;
};

// Reads a stream. With `headerOnly` it stops at the frame header; otherwise it reads to the end
// marker and decodes every block. Raises StreamError for anything malformed or inconsistent.
ParsedStream readStream(const uint8_t* data, std::size_t size, bool headerOnly);

// How many coefficients the coded subbands of a frame hold.
std::size_t codedCoefficientCount(const SubbandLayout& layout, const QuantizationTable& table);

// The coefficient counts at which the three blocks end.
std::vector<std::size_t> codedBlockEnds(const SubbandLayout& layout, const QuantizationTable& table);

struct StreamContent {
    FrameHeader frame;
    std::vector<std::string> comments;  // written right after the start marker
    TransformTable transform;
    QuantizationTable quantization;
    std::array<std::vector<int32_t>, kBlockCount> blocks;  // coefficients of each block
    int restartInterval = 0;                               // in symbols; 0 for none
};

// Block 0 is coded with Huffman table 0, blocks 1 and 2 share table 1, which is defined after the
// first block. Blocks without coefficients are left out.
std::vector<uint8_t> writeStream(const StreamContent& content);

}  // namespace wsq
