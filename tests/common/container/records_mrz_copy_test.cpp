// Copy, release and coordinate scaling of the machine-readable-zone quality and detector
// records: fixed-capacity blocks whose counts may claim more than the capacity.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_mrz_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;

// Compares side by side instead of by bytes, so a failure names the side that is off and the other
// sides are still checked.
void expectRect(tagRECT const& actual, tagRECT const& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

// A line whose every member is set from `seed`, with `fields` tested fields and `symbols`
// symbols; the entries beyond the counts are filled too, as leftovers.
void fillLine(TStrEstimation& line, int seed, int fields, int symbols) {
    line.SymbolsCount = symbols;
    line.StringAngle = 0.25f * seed;
    // Only the left side depends on the seed. The odd 201 and 75 matter for scaling: halved they
    // are 100.5 and 37.5, and LineScaling expects 100 and 37, so rounding up would show.
    line.StringBorders = tagRECT{100 + seed, 50, 201, 75};
    line.STRING_POSITION = seed + 1;
    line.ErrorPOSITION = TSingleRect{1.5f, 2.5f, 3.5f, 4.5f};
    line.STRINGS_DISTANCE = seed + 2;
    line.SizeError_DISTANCE = 0.5f;
    line.STRINGS_INTERVAL = seed + 3;
    line.SizeError_INTERVAL = 0.75f;
    line.ALIGNMENT_SYMBOLS_IN_STRING = seed + 4;
    line.SizeError_ALIGNMENT = 1.25f;
    line.SYMBOLS_PARAM = seed + 5;
    line.STRING_FILLING = seed + 6;
    line.CHECK_SUMS = seed + 7;
    line.FieldCount = fields;
    for (int i = 0; i < mrzTestMaxFields; ++i) {
        line.Fields[i] =
            TTestTextField{static_cast<uint32_t>(seed + i), 3, static_cast<uint16_t>(i), 2, 1, 9};
    }
    for (int i = 0; i < mrzTestMaxSymbols; ++i) {
        TSymbolEstimation& symbol = line.SymbolsEstimations[i];
        // The letters start again after 26 symbols: symbol 20 is 'U', and symbol 26 is 'A' again.
        symbol.CharSymbol = static_cast<char>('A' + i % 26);
        // Neighbouring symbols are 10 apart and 9 wide, so each index has its own box. Symbol 3,
        // for example, is {30, 50, 39, 75}.
        symbol.SymbolBounds = tagRECT{10 * i, 50, 10 * i + 9, 75};
        symbol.SYMBOL_PARAM = 1;
        symbol.EMPTINESS = 2;
        symbol.EDGE = 3;
        symbol.STAIN = 4;
        symbol.CONTRAST_PRINT = 5;
        symbol.CONTRAST_SYMBOL = 6;
        symbol.ALIGNMENT_NEAREST_SYMBOLS = 7;
        symbol.SizeErrorAlignWithPrev = 0.1f;
        symbol.SizeErrorAlignWithNext = 0.2f;
        symbol.SYMBOLS_INTERVAL = 8;
        symbol.SizeErrorIntervWithPrev = 0.3f;
        symbol.SizeErrorIntervWithNext = 0.4f;
        symbol.SYMBOL_SIZE = 9;
        symbol.SizeErrorSymbolHeight = 0.5f;
        // The one symbol member that depends on the seed. Without it, symbols of equal index would
        // be the same in every line, and a copy taken from the wrong line would pass sameSymbol.
        symbol.SizeErrorSymbolWidth = 0.6f + static_cast<float>(seed);
    }
}

// Fills the three lines whatever `lines` says, so a test can claim 0, 7 or -1 lines and still have
// known data in each. Line i has seed i, 4 + i fields and 30 + 7 * i symbols: 4 and 30, 5 and 37,
// 6 and 44, the last filling the symbol array.
std::unique_ptr<TDocMRZTestQuality> makeQuality(int lines) {
    auto quality = std::make_unique<TDocMRZTestQuality>();
    int32_t const results[8] = {10, 11, 12, 13, 14, 15, 16, 17};  // DOC_FORMAT to SYMBOLS_PARAM
    // Writes the eight results as one 32-byte block, which relies on them being the first members
    // of the record, 32 bits each and without gaps. A member inserted before or between them would
    // shift the values.
    std::memcpy(quality.get(), results, sizeof(results));
    quality->StrCount = lines;
    for (int i = 0; i < mrzTestMaxLines; ++i) {
        fillLine(quality->Strings[i], i, 4 + i, 30 + 7 * i);
    }
    return quality;
}

// The bytes of a symbol that a copy carries: all but the padding after CharSymbol.
bool sameSymbol(TSymbolEstimation const& a, TSymbolEstimation const& b) {
    size_t const from = offsetof(TSymbolEstimation, SymbolBounds);
    return a.CharSymbol == b.CharSymbol &&
           std::memcmp(reinterpret_cast<char const*>(&a) + from, reinterpret_cast<char const*>(&b) + from,
                       sizeof(TSymbolEstimation) - from) == 0;
}

// `copy` holds `source`'s counted parts; entries beyond the counts hold `leftover`'s.
void expectLineCopy(TStrEstimation const& copy, TStrEstimation const& source,
                    TStrEstimation const& leftover) {
    // The part in front of Fields is compared as raw bytes, so its counts must arrive exactly as
    // claimed, even when they exceed the capacity.
    size_t const head = offsetof(TStrEstimation, Fields);
    EXPECT_EQ(std::memcmp(&copy, &source, head), 0);
    for (int i = 0; i < mrzTestMaxFields; ++i) {
        // The loop bound keeps the index inside the array, so the source's count can be used
        // unclamped: with a FieldCount of 30 each of the entries is expected from the source, with
        // a negative one none is.
        TTestTextField const& expected = i < source.FieldCount ? source.Fields[i] : leftover.Fields[i];
        EXPECT_EQ(std::memcmp(&copy.Fields[i], &expected, sizeof(TTestTextField)), 0) << "field " << i;
    }
    for (int i = 0; i < mrzTestMaxSymbols; ++i) {
        TSymbolEstimation const& expected =
            i < source.SymbolsCount ? source.SymbolsEstimations[i] : leftover.SymbolsEstimations[i];
        EXPECT_TRUE(sameSymbol(copy.SymbolsEstimations[i], expected)) << "symbol " << i;
    }
}

TEST(MrzRecordsCopy, QualityCopiesEveryCountedLine) {
    auto const source = makeQuality(3);
    TDocMRZTestQuality const blank{};

    // The typed null picks the pointer form for this record and makes it allocate. The caller owns
    // the result, which is handed to Delete at the end of the test.
    TDocMRZTestQuality* copy = Duplicate(source.get(), static_cast<TDocMRZTestQuality*>(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, source.get(), offsetof(TDocMRZTestQuality, Strings)), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        expectLineCopy(copy->Strings[i], source->Strings[i], blank.Strings[i]);
    }

    // A given target is freed and replaced.
    TDocMRZTestQuality* replaced = Duplicate(source.get(), new TDocMRZTestQuality());
    // Compares whole records, including the bytes beyond the counts, so both ways of obtaining a
    // copy must leave the same contents there. After the call only the returned pointer may be
    // used, since the old target is gone.
    EXPECT_EQ(std::memcmp(replaced, copy, sizeof(TDocMRZTestQuality)), 0);
    // For this record Delete frees the memory and returns null. The forms for lines, small
    // elements and the detector record return their argument instead and leave the memory to its
    // owner.
    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(static_cast<TDocMRZTestQuality*>(nullptr)), nullptr);
}

// Copies into an existing record through the reference form. The number of lines copied is the
// count limited to the range 0 to 3, while the rest of the target has to stay as it was.
TEST(MrzRecordsCopy, QualityLineCounts) {
    struct Case {
        char const* name;
        int32_t count;
        int copiedLines;
    } const cases[] = {
        {"StrCount 0 copies only the test results", 0, 0},
        {"two of three", 2, 2},
        {"a count above the capacity stops at three", 7, 3},
        {"a negative count copies none", -1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const source = makeQuality(c.count);
        auto target = std::make_unique<TDocMRZTestQuality>();
        fillLine(target->Strings[0], 40, 12, 44);
        fillLine(target->Strings[2], 50, 12, 44);
        TDocMRZTestQuality const before = *target;

        EXPECT_EQ(Duplicate(source.get(), *target), target.get());
        // The part before the lines is copied in each case, even when the count lets no line
        // through.
        EXPECT_EQ(std::memcmp(target.get(), source.get(), offsetof(TDocMRZTestQuality, Strings)), 0);
        for (int i = 0; i < mrzTestMaxLines; ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            if (i < c.copiedLines) {
                expectLineCopy(target->Strings[i], source->Strings[i], before.Strings[i]);
            } else {
                // A line that is not copied must be untouched to the last byte, padding included,
                // so a plain memcmp is right here.
                EXPECT_EQ(std::memcmp(&target->Strings[i], &before.Strings[i], sizeof(TStrEstimation)), 0);
            }
        }
    }
}

TEST(MrzRecordsCopy, LineCopyStopsAtTheCapacities) {
    TStrEstimation source{};
    fillLine(source, 1, 12, 44);
    // Raised only after the arrays are filled to their ends. A copy that trusted 30 and 100 would
    // run past the 12 fields and 44 symbols.
    source.FieldCount = 30;
    source.SymbolsCount = 100;
    TStrEstimation* copy = Duplicate(&source, static_cast<TStrEstimation*>(nullptr));
    // The counts are not clamped in the copy, only the number of entries moved. Code that reads a
    // copied line must therefore apply the capacities again.
    EXPECT_EQ(std::memcmp(copy, &source, offsetof(TStrEstimation, Fields)), 0);
    EXPECT_EQ(std::memcmp(copy->Fields, source.Fields, sizeof(source.Fields)), 0);
    for (int i = 0; i < mrzTestMaxSymbols; ++i) {
        EXPECT_TRUE(sameSymbol(copy->SymbolsEstimations[i], source.SymbolsEstimations[i])) << i;
    }
    // The pointer form writes over a given target.
    TStrEstimation target{};
    EXPECT_EQ(Duplicate(&source, &target), &target);
    EXPECT_EQ(target.SymbolsCount, 100);
    // The line was allocated by Duplicate but is freed with plain delete, because Delete for a
    // line only clears it.
    delete copy;
}

// A line keeps its geometry when released; all its test results become 0.
TEST(MrzRecordsCopy, ReleasedLineKeepsItsGeometry) {
    TStrEstimation line{};
    fillLine(line, 3, 5, 20);
    TStrEstimation const before = line;
    // Works on a local variable because this form frees nothing: it clears the line and hands back
    // the same pointer.
    EXPECT_EQ(Delete(&line), &line);

    expectRect(line.StringBorders, before.StringBorders);
    EXPECT_EQ(std::memcmp(&line.ErrorPOSITION, &before.ErrorPOSITION, sizeof(TSingleRect)), 0);
    EXPECT_EQ(line.SymbolsCount, 0);
    EXPECT_EQ(line.StringAngle, 0.0f);
    EXPECT_EQ(line.STRING_POSITION, 0);
    // The count ends at 0 although five fields were cleared by it, so the release has to use the
    // count before resetting it. The same holds for SymbolsCount and the 20 symbols.
    EXPECT_EQ(line.FieldCount, 0);
    EXPECT_EQ(line.CHECK_SUMS, 0);
    EXPECT_EQ(line.SizeError_ALIGNMENT, 0.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(allZero(line.Fields[i])) << "field " << i;
    }
    EXPECT_FALSE(allZero(line.Fields[5]));  // beyond the count: not touched
    for (int i = 0; i < 20; ++i) {
        TSymbolEstimation const& symbol = line.SymbolsEstimations[i];
        expectRect(symbol.SymbolBounds, before.SymbolsEstimations[i].SymbolBounds);
        EXPECT_EQ(symbol.CharSymbol, 0);
        EXPECT_EQ(symbol.SYMBOL_PARAM, 0u);
        EXPECT_EQ(symbol.SizeErrorSymbolWidth, 0.0f);
    }
    // Symbol 20 is the first one beyond the count and keeps its letter, 'U'.
    EXPECT_EQ(line.SymbolsEstimations[20].CharSymbol, before.SymbolsEstimations[20].CharSymbol);
}

TEST(MrzRecordsCopy, SmallElementForms) {
    TTestTextField const field{1, 2, 3, 4, 5, 6};
    TTestTextField* fieldCopy = Duplicate(&field, static_cast<TTestTextField*>(nullptr));
    EXPECT_EQ(std::memcmp(fieldCopy, &field, sizeof(field)), 0);
    // The pointer stays valid after Delete, which is why the field can be inspected next and must
    // then be freed by the test.
    EXPECT_EQ(Delete(fieldCopy), fieldCopy);
    EXPECT_TRUE(allZero(*fieldCopy));
    delete fieldCopy;

    TSingleRect const rect{1, 2, 3, 4};
    TSingleRect rectCopy{};
    EXPECT_EQ(Duplicate(&rect, rectCopy), &rectCopy);
    EXPECT_EQ(rectCopy.Bottom, 4.0f);
    // A factor of 0.5 gives exact floats here, so the results are compared without a tolerance: 1
    // becomes 0.5 and 4 becomes 2.
    UpdateCoordinates(&rectCopy, 0.5f);
    EXPECT_EQ(rectCopy.Left, 0.5f);
    EXPECT_EQ(rectCopy.Bottom, 2.0f);
    // Released on its own, this rectangle loses its coordinates. Inside a line the release keeps
    // them, as ReleasedLineKeepsItsGeometry shows for ErrorPOSITION.
    EXPECT_EQ(Delete(&rectCopy), &rectCopy);
    EXPECT_TRUE(allZero(rectCopy));

    TStrEstimation line{};
    // The counts of 1 do not limit what is filled, so symbol 3 can be used below.
    fillLine(line, 0, 1, 1);
    TSymbolEstimation symbolCopy{};
    Duplicate(&line.SymbolsEstimations[3], symbolCopy);
    EXPECT_TRUE(sameSymbol(symbolCopy, line.SymbolsEstimations[3]));
    UpdateCoordinates(&symbolCopy, 0.5f);
    // The source box is {30, 50, 39, 75}. Halved, its right and bottom are 19.5 and 37.5, and the
    // fraction is dropped.
    expectRect(symbolCopy.SymbolBounds, tagRECT{15, 25, 19, 37});
    EXPECT_EQ(symbolCopy.SizeErrorSymbolHeight, 0.5f);  // not a coordinate
    Delete(&symbolCopy);
    // Release keeps the box as it stands, here already scaled, and clears the measurements.
    expectRect(symbolCopy.SymbolBounds, tagRECT{15, 25, 19, 37});
    EXPECT_EQ(symbolCopy.SYMBOL_SIZE, 0u);

    // With no source the call still returns the given target, so the result can be used without a
    // null check when a target was passed.
    EXPECT_EQ(Duplicate(static_cast<TSingleRect const*>(nullptr), &rectCopy), &rectCopy);
    EXPECT_EQ(Delete(static_cast<TTestTextField*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TSymbolEstimation*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TStrEstimation*>(nullptr)), nullptr);
}

TEST(MrzRecordsCopy, LineScaling) {
    struct Case {
        char const* name;
        int32_t symbols;
        int scaledSymbols;
    } const cases[] = {
        {"SymbolsCount 0 scales only the borders and the error", 0, 0},
        {"three symbols", 3, 3},
        {"a count above the capacity stops at 44", 60, 44},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TStrEstimation line{};
        fillLine(line, 0, 0, 0);
        // Set after filling, so the 44 symbols have boxes whatever the claimed count is, and an
        // entry scaled by mistake is noticed.
        line.SymbolsCount = c.symbols;
        TStrEstimation const before = line;
        UpdateCoordinates(&line, 0.5f);
        expectRect(line.StringBorders, tagRECT{50, 25, 100, 37});
        EXPECT_EQ(line.ErrorPOSITION.Left, 0.75f);
        EXPECT_EQ(line.ErrorPOSITION.Bottom, 2.25f);
        for (int i = 0; i < mrzTestMaxSymbols; ++i) {
            tagRECT const& old = before.SymbolsEstimations[i].SymbolBounds;
            // Integer division drops the half just as the scaling must: symbol 1 has its right
            // side at 19, which becomes 9. Entries past the limit keep their old box.
            tagRECT const expected = i < c.scaledSymbols ? tagRECT{old.left / 2, 25, old.right / 2, 37} : old;
            expectRect(line.SymbolsEstimations[i].SymbolBounds, expected);
        }
    }
}

TEST(MrzRecordsCopy, QualityScalingTakesTheCountedLines) {
    auto quality = makeQuality(2);
    UpdateCoordinates(quality.get(), 2.0f);
    EXPECT_EQ(quality->Strings[0].StringBorders.left, 200);
    EXPECT_EQ(quality->Strings[1].StringBorders.left, 202);
    EXPECT_EQ(quality->Strings[2].StringBorders.left, 102);  // beyond StrCount
    UpdateCoordinates(static_cast<TDocMRZTestQuality*>(nullptr), 2.0f);
}

// Fills the symbols of all rows but leaves the row lengths at 0, so each test sets the lengths it
// needs. The eight values of symbol j are all j + 1, never 0, so a scaled symbol always differs
// from an unscaled one.
std::unique_ptr<TResultMRZDetector> makeDetector() {
    auto detector = std::make_unique<TResultMRZDetector>();
    detector->MRZFormat = 3;
    for (int i = 0; i < 8; ++i) {
        detector->boundingQuadrangle[i] = static_cast<float>(100 + i);
    }
    detector->MRZRowsNum = 3;
    for (SymbolRow& row : detector->MRZRows) {
        for (int j = 0; j < mrzDetectorMaxSymbols; ++j) {
            for (float& corner : row.symbols[j].boundingRect) {
                corner = static_cast<float>(j + 1);
            }
        }
    }
    return detector;
}

TEST(MrzRecordsCopy, DetectorCopyAndRelease) {
    auto const source = makeDetector();
    source->MRZRows[0].length = 44;
    TResultMRZDetector* copy = Duplicate(source.get(), static_cast<TResultMRZDetector*>(nullptr));
    // This record is copied whole, not by its counts: rows 1 and 2 have length 0, yet their
    // symbols must arrive too.
    EXPECT_EQ(std::memcmp(copy, source.get(), sizeof(TResultMRZDetector)), 0);

    auto target = std::make_unique<TResultMRZDetector>();
    EXPECT_EQ(Duplicate(source.get(), target.get()), target.get());
    EXPECT_EQ(std::memcmp(target.get(), source.get(), sizeof(TResultMRZDetector)), 0);

    // Release zero-fills the record and keeps it; its owner frees it.
    EXPECT_EQ(Delete(copy), copy);
    EXPECT_TRUE(allZero(*copy));
    delete copy;
    EXPECT_EQ(Delete(static_cast<TResultMRZDetector*>(nullptr)), nullptr);
}

// Rows are limited to 3 and symbols per row to 88, and a negative length counts as 0. The
// quadrangle is scaled in each case, whatever the rows hold.
TEST(MrzRecordsCopy, DetectorScaling) {
    struct Case {
        char const* name;
        int32_t rows;
        int32_t length;
        int scaledRows;
        int scaledSymbols;
    } const cases[] = {
        {"a row length of 100 scales 88 symbols", 1, 100, 1, 88},
        {"a row length of 0 scales none", 1, 0, 1, 0},
        {"a negative row length scales none", 1, -5, 1, 0},
        {"a row count above three stops at three", 9, 2, 3, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = makeDetector();
        detector->MRZRowsNum = c.rows;
        for (SymbolRow& row : detector->MRZRows) {
            row.length = c.length;
        }
        UpdateCoordinates(detector.get(), 0.5f);
        EXPECT_EQ(detector->boundingQuadrangle[0], 50.0f);
        EXPECT_EQ(detector->boundingQuadrangle[7], 53.5f);
        for (int r = 0; r < mrzDetectorMaxRows; ++r) {
            for (int j = 0; j < mrzDetectorMaxSymbols; ++j) {
                bool const scaled = r < c.scaledRows && j < c.scaledSymbols;
                float const expected = static_cast<float>(j + 1) * (scaled ? 0.5f : 1.0f);
                // One value stands for the symbol's eight, since makeDetector sets them alike. In
                // the first case symbol 87 of row 0 goes from 88 to 44, while in row 1 it stays
                // 88. ASSERT ends the test at the first mismatch instead of reporting up to 264.
                ASSERT_EQ(detector->MRZRows[r].symbols[j].boundingRect[5], expected) << r << "/" << j;
            }
        }
    }
}

}  // namespace
