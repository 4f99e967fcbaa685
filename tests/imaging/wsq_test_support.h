// Helpers of the WSQ kit tests: hand-assembled streams and streams written from chosen
// coefficients, so the reader is checked against bytes laid out independently of the encoder.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/wsq/wsq_markers.h"
#include "imaging/wsq/wsq_stream.h"
#include "imaging/wsq/wsq_subbands.h"

namespace wsq::testing {

inline void appendBytes(std::vector<uint8_t>& out, std::initializer_list<int> bytes) {
    for (int b : bytes) {
        out.push_back(static_cast<uint8_t>(b));
    }
}

inline void appendComment(std::vector<uint8_t>& out, const std::string& text) {
    const std::size_t length = text.size() + 2;
    appendBytes(out, {0xFF, 0xA8, int(length >> 8), int(length & 0xFF)});
    out.insert(out.end(), text.begin(), text.end());
}

// A frame header written out byte by byte: height before width, then M, R, encoder, software.
inline void appendFrame(std::vector<uint8_t>& out, int width, int height) {
    appendBytes(out, {0xFF, 0xA2, 0x00, 17, 0, 255, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 1,
                      0x04, 0xFB, 2, 0x31, 0xD4, 2, 0x00, 0x00});
}

// Every subband coded except the four discarded highest ones, with plain bin widths.
inline QuantizationTable codedQuantization(int uncodedFrom = 60) {
    QuantizationTable table;
    table.binCenter = ScaledValue::from16(0.44);
    for (int k = 0; k < uncodedFrom; ++k) {
        table.binWidth[k] = ScaledValue::from16(2.0 + 0.25 * k);
        table.zeroBinWidth[k] = ScaledValue::from16(1.2 * (2.0 + 0.25 * k));
    }
    return table;
}

// Random sparse coefficients for the coded subbands of a frame, split into the three blocks.
inline StreamContent randomContent(int width, int height, const QuantizationTable& table, unsigned seed) {
    StreamContent content;
    content.frame.width = static_cast<uint16_t>(width);
    content.frame.height = static_cast<uint16_t>(height);
    content.frame.shift = ScaledValue::from16(127.5);
    content.frame.scale = ScaledValue::from16(1.25);
    content.transform = TransformTable::standard();
    content.quantization = table;
    const SubbandLayout layout = subbandLayout(width, height);
    std::mt19937 rng(seed);
    for (int b = 0; b < kBlockCount; ++b) {
        for (int k = kBlockFirstSubband[b]; k < kBlockFirstSubband[b + 1]; ++k) {
            if (!table.coded(k)) {
                continue;
            }
            for (std::size_t i = 0; i < layout.subbands[k].area(); ++i) {
                const unsigned r = rng() % 100;
                int32_t v = 0;
                if (r < 20) {
                    v = static_cast<int32_t>(rng() % 9) - 4;
                } else if (r == 20) {
                    v = static_cast<int32_t>(rng() % 2000) - 1000;
                }
                content.blocks[b].push_back(v);
            }
        }
    }
    return content;
}

inline std::vector<int32_t> allCoefficients(const StreamContent& content) {
    std::vector<int32_t> all;
    for (const auto& block : content.blocks) {
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

}  // namespace wsq::testing
