// Helpers for the deep-copy tests of the result records: fixtures built on the heap the way
// the records own their blocks (array new), and checks that a copied block equals its source
// and is a block of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/copy_conventions.h"
#include "common/container/raw_image.h"
#include "common/container/record_test_support.h"

namespace paravon::test {

// A string owned the way records own theirs.
inline char* heapText(char const* text) {
    return common::container::Duplicate(text);
}

// An array (array new) holding `entries`.
template <class T>
T* heapArray(std::initializer_list<T> entries) {
    T* array = new T[entries.size()]();
    size_t i = 0;
    for (T const& entry : entries) {
        array[i++] = entry;
    }
    return array;
}

// Expects `copy` to be a heap block of exactly `bytes` bytes, where the allocator can tell
// (it reports empty blocks as one byte, so those are only seen to exist).
inline void expectBlockBytes(void const* copy, size_t bytes) {
    ASSERT_NE(copy, nullptr);
    if (auto const actual = allocatedSize(copy); actual && bytes != 0) {
        EXPECT_EQ(*actual, bytes);
    }
}

// A copied string: null for null, else a block of its own of length + 1 with the same text.
inline void expectOwnString(char const* copy, char const* source) {
    if (source == nullptr) {
        EXPECT_EQ(copy, nullptr);
        return;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copy, source);
    expectBlockBytes(copy, std::strlen(source) + 1);
}

// A copied array of `count` entries that own nothing: a block of its own with the same bytes.
template <class T>
void expectOwnFlatArray(T const* copy, T const* source, size_t count) {
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(std::memcmp(copy, source, count * sizeof(T)), 0);
    expectBlockBytes(copy, count * sizeof(T));
}

// An image whose blocks hold a pattern that starts at `seed`, as a value record that owns
// both blocks.
inline TRawImageContainer heapImage(int width, int height, unsigned char seed) {
    TRawImageContainer* made = common::container::createRic(width, height, 3).release();
    for (uint32_t i = 0; i < made->bmi->bmiHeader.biSizeImage; ++i) {
        made->bits[i] = static_cast<unsigned char>(seed + i);
    }
    made->bmi->bmiColors[7].rgbRed = seed;
    TRawImageContainer const image = *made;
    delete made;  // the blocks now belong to the returned record
    return image;
}

// A copied image: no blocks where the source has none, else blocks of its own with the same
// header block and pixels.
inline void expectOwnImage(TRawImageContainer const& copy, TRawImageContainer const& source) {
    tagBITMAPINFO const* const copyHeader = copy.bmi;
    unsigned char const* const copyPixels = copy.bits;
    tagBITMAPINFO const* const sourceHeader = source.bmi;
    unsigned char const* const sourcePixels = source.bits;
    if (sourceHeader == nullptr) {
        EXPECT_EQ(copyHeader, nullptr);
        EXPECT_EQ(copyPixels, nullptr);
        return;
    }
    ASSERT_NE(copyHeader, nullptr);
    EXPECT_NE(copyHeader, sourceHeader);
    EXPECT_EQ(std::memcmp(copyHeader, sourceHeader, sizeof(tagBITMAPINFO)), 0);
    if (sourcePixels == nullptr) {
        EXPECT_EQ(copyPixels, nullptr);
        return;
    }
    ASSERT_NE(copyPixels, nullptr);
    EXPECT_NE(copyPixels, sourcePixels);
    EXPECT_EQ(std::memcmp(copyPixels, sourcePixels, sourceHeader->bmiHeader.biSizeImage), 0);
}

// Whether every byte of `record` is zero.
template <class T>
bool allZero(T const& record) {
    std::vector<unsigned char> const zeros(sizeof(T), 0);
    return std::memcmp(&record, zeros.data(), sizeof(T)) == 0;
}

}  // namespace paravon::test
