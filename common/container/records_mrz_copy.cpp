// Copy, release and coordinate scaling of the machine-readable-zone quality and detector
// records. Runs of consecutive scalar members are copied and zeroed as byte ranges given by
// their offsets, which the record header pins with static_asserts.
#include "common/container/records_mrz_copy.h"

#include <cstddef>
#include <cstring>

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// Bytes [from, to) of `src` over the same bytes of `dst`.
template <class T>
void copyRange(T const& src, T& dst, size_t from, size_t to) {
    // The bytes go across unchecked, so T must be plain data, and from must not exceed to: the
    // unsigned difference would wrap to a huge length.
    std::memcpy(reinterpret_cast<char*>(&dst) + from, reinterpret_cast<char const*>(&src) + from, to - from);
}

// Bytes [from, to) of `record` set to zero.
template <class T>
void zeroRange(T& record, size_t from, size_t to) {
    std::memset(reinterpret_cast<char*>(&record) + from, 0, to - from);
}

// The symbol's test results, from SYMBOL_PARAM to the end of the record.
constexpr size_t symbolResultsBegin = offsetof(TSymbolEstimation, SYMBOL_PARAM);

// The padding after CharSymbol is left alone.
void copySymbol(TSymbolEstimation const& src, TSymbolEstimation& dst) {
    dst.CharSymbol = src.CharSymbol;
    // Bounds and results go over as one run of 76 bytes, offsets 4 to 80. CharSymbol at offset 0
    // needs its own assignment because the padding lies in between.
    copyRange(src, dst, offsetof(TSymbolEstimation, SymbolBounds), sizeof(TSymbolEstimation));
}

// Clears the character and the 60 result bytes at offsets 20 to 80. SymbolBounds, at offsets 4 to
// 20, survives, and releaseLine relies on that to keep the geometry.
void releaseSymbol(TSymbolEstimation& symbol) {
    symbol.CharSymbol = 0;
    zeroRange(symbol, symbolResultsBegin, sizeof(TSymbolEstimation));
}

void copyLine(TStrEstimation const& src, TStrEstimation& dst) {
    // These 84 bytes include both counts, copied as they are. With a SymbolsCount of 50 the copy
    // also says 50 although only 44 entries are carried over, so readers of the copy have to cap
    // the count again.
    copyRange(src, dst, 0, offsetof(TStrEstimation, Fields));
    for (size_t i = 0, n = cappedCount(src.FieldCount, mrzTestMaxFields); i < n; ++i) {
        dst.Fields[i] = src.Fields[i];
    }
    for (size_t i = 0, n = cappedCount(src.SymbolsCount, mrzTestMaxSymbols); i < n; ++i) {
        copySymbol(src.SymbolsEstimations[i], dst.SymbolsEstimations[i]);
    }
}

// Geometry stays: StringBorders, ErrorPOSITION and every SymbolBounds.
void releaseLine(TStrEstimation& line) {
    // Both loops need the counts, so they must run before SymbolsCount is reset and FieldCount is
    // zeroed with the range at the end. Entries beyond the counts are not touched.
    for (size_t i = 0, n = cappedCount(line.FieldCount, mrzTestMaxFields); i < n; ++i) {
        line.Fields[i] = TTestTextField();
    }
    for (size_t i = 0, n = cappedCount(line.SymbolsCount, mrzTestMaxSymbols); i < n; ++i) {
        releaseSymbol(line.SymbolsEstimations[i]);
    }
    line.SymbolsCount = 0;
    line.StringAngle = 0;
    line.STRING_POSITION = 0;
    // Forty bytes, offsets 44 to 84: the ten members after ErrorPOSITION, with FieldCount as the
    // last. A scalar added between STRINGS_DISTANCE and Fields would be zeroed here as well.
    zeroRange(line, offsetof(TStrEstimation, STRINGS_DISTANCE), offsetof(TStrEstimation, Fields));
}

void copyQuality(TDocMRZTestQuality const& src, TDocMRZTestQuality& dst) {
    copyRange(src, dst, 0, offsetof(TDocMRZTestQuality, Strings));
    for (size_t i = 0, n = cappedCount(src.StrCount, mrzTestMaxLines); i < n; ++i) {
        copyLine(src.Strings[i], dst.Strings[i]);
    }
}

void releaseQuality(TDocMRZTestQuality& quality) {
    // All three lines are released whatever StrCount says, whereas copyQuality stops at the count.
    // Within a line, releaseLine still goes by that line's own counts.
    for (TStrEstimation& line : quality.Strings) {
        releaseLine(line);
    }
}

}  // namespace

TDocMRZTestQuality* Duplicate(TDocMRZTestQuality const* src, TDocMRZTestQuality& dst) {
    return duplicateOver(src, &dst, copyQuality);
}

// The pointer form also passes releaseQuality, since this record is a payload in its own right.
// Lines, fields, symbols and rectangles are parts of it and use duplicateOver in both forms.
TDocMRZTestQuality* Duplicate(TDocMRZTestQuality const* src, TDocMRZTestQuality* dst) {
    return duplicateTopLevel(src, dst, copyQuality, releaseQuality);
}

TDocMRZTestQuality* Delete(TDocMRZTestQuality* quality) {
    return deleteTopLevel(quality, releaseQuality);
}

// Scaling works in place and leaves no mark, so a second call scales again: 0.5 applied twice
// gives a quarter of the first size. A null record is ignored.
void UpdateCoordinates(TDocMRZTestQuality* quality, float factor) {
    if (quality == nullptr) {
        return;
    }
    for (size_t i = 0, n = cappedCount(quality->StrCount, mrzTestMaxLines); i < n; ++i) {
        UpdateCoordinates(&quality->Strings[i], factor);
    }
}

TStrEstimation* Duplicate(TStrEstimation const* src, TStrEstimation& dst) {
    return duplicateOver(src, &dst, copyLine);
}

TStrEstimation* Duplicate(TStrEstimation const* src, TStrEstimation* dst) {
    return duplicateOver(src, dst, copyLine);
}

TStrEstimation* Delete(TStrEstimation* line) {
    return releaseInPlace(line, releaseLine);
}

// StringAngle is left out because one factor for both axes does not turn the line. Symbols beyond
// SymbolsCount keep their old bounds.
void UpdateCoordinates(TStrEstimation* line, float factor) {
    if (line == nullptr) {
        return;
    }
    UpdateCoordinates(line->StringBorders, factor);
    UpdateCoordinates(&line->ErrorPOSITION, factor);
    for (size_t i = 0, n = cappedCount(line->SymbolsCount, mrzTestMaxSymbols); i < n; ++i) {
        UpdateCoordinates(&line->SymbolsEstimations[i], factor);
    }
}

TTestTextField* Duplicate(TTestTextField const* src, TTestTextField& dst) {
    return duplicateOver(src, &dst, copyWhole<TTestTextField>);
}

TTestTextField* Duplicate(TTestTextField const* src, TTestTextField* dst) {
    return duplicateOver(src, dst, copyWhole<TTestTextField>);
}

TTestTextField* Delete(TTestTextField* field) {
    return zeroRecord(field);
}

TSymbolEstimation* Duplicate(TSymbolEstimation const* src, TSymbolEstimation& dst) {
    return duplicateOver(src, &dst, copySymbol);
}

TSymbolEstimation* Duplicate(TSymbolEstimation const* src, TSymbolEstimation* dst) {
    return duplicateOver(src, dst, copySymbol);
}

TSymbolEstimation* Delete(TSymbolEstimation* symbol) {
    return releaseInPlace(symbol, releaseSymbol);
}

void UpdateCoordinates(TSymbolEstimation* symbol, float factor) {
    if (symbol != nullptr) {
        UpdateCoordinates(symbol->SymbolBounds, factor);
    }
}

TSingleRect* Duplicate(TSingleRect const* src, TSingleRect& dst) {
    return duplicateOver(src, &dst, copyWhole<TSingleRect>);
}

TSingleRect* Duplicate(TSingleRect const* src, TSingleRect* dst) {
    return duplicateOver(src, dst, copyWhole<TSingleRect>);
}

TSingleRect* Delete(TSingleRect* rect) {
    return zeroRecord(rect);
}

// The edges are floats and keep their fractions: 10.5 scaled by 0.5 becomes 5.25.
void UpdateCoordinates(TSingleRect* rect, float factor) {
    if (rect == nullptr) {
        return;
    }
    rect->Left *= factor;
    rect->Top *= factor;
    rect->Right *= factor;
    rect->Bottom *= factor;
}

// No count is consulted here: the record is handed over as one block of 8500 bytes, unlike the
// quality record, whose arrays are copied entry by entry up to their counts.
TResultMRZDetector* Duplicate(TResultMRZDetector const* src, TResultMRZDetector& dst) {
    return duplicateOver(src, &dst, copyWhole<TResultMRZDetector>);
}

TResultMRZDetector* Duplicate(TResultMRZDetector const* src, TResultMRZDetector* dst) {
    return duplicateOver(src, dst, copyWhole<TResultMRZDetector>);
}

TResultMRZDetector* Delete(TResultMRZDetector* detector) {
    return zeroRecord(detector);
}

void UpdateCoordinates(TResultMRZDetector* detector, float factor) {
    if (detector == nullptr) {
        return;
    }
    scaleCoordinates(detector->boundingQuadrangle, 8, factor);
    for (size_t i = 0, n = cappedCount(detector->MRZRowsNum, mrzDetectorMaxRows); i < n; ++i) {
        SymbolRow& row = detector->MRZRows[i];
        // Each row is capped by its own capacity. The symbols end at 4 + 88 * 32 = 2820 bytes,
        // exactly the row's size, so an index of 88 would already land in the next row or past the
        // record.
        for (size_t j = 0, m = cappedCount(row.length, mrzDetectorMaxSymbols); j < m; ++j) {
            scaleCoordinates(row.symbols[j].boundingRect, 8, factor);
        }
    }
}

}  // namespace common::container
