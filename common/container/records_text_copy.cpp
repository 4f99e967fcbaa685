// Deep copy, release and coordinate scaling of the text field records. Each record has one
// copy into a zero-filled record and one release; the public forms follow copy_conventions.h.
#include "common/container/records_text_copy.h"

#include <cstdint>
#include <cstring>

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// Copies, frees and rescales a four-level tree: an info record owns fields, a field owns lines, a
// line owns symbols, and a symbol holds its candidates inline. Each level's copy function hands
// the next level's copy and release pair to an array helper, so one call at the top walks the
// whole tree. The copy functions count on a zero-filled target, since some members are written
// only under a condition. The public overloads add no logic of their own; they choose which
// convention helper runs a pair. Scaling walks the same tree in place.
constexpr size_t maxCandidates = sizeof(TSymbolResult::ListOfCandidates) / sizeof(TSymbolCandidate);

// Candidates from CandidatesCount on are not copied; the fresh record holds zeros there.
void copySymbol(TSymbolResult const& src, TSymbolResult& dst) {
    // The count is stored uncapped while the loop stops at the four inline slots, so a source
    // count of 6 stays 6 beside four candidates. Code that walks the candidates has to cap the
    // count again, as releaseSymbol does.
    dst.SymbolRect = src.SymbolRect;
    dst.CandidatesCount = src.CandidatesCount;
    // Reserved shares its four bytes with BaseLineBottom and BaseLineTop, so this one assignment
    // carries both base lines.
    dst.Reserved = src.Reserved;
    for (size_t i = 0, n = cappedCount(src.CandidatesCount, maxCandidates); i < n; ++i) {
        dst.ListOfCandidates[i] = src.ListOfCandidates[i];
    }
}

void releaseSymbol(TSymbolResult& symbol) {
    // Runs before CandidatesCount is cleared, because the count decides which slots are reset.
    for (size_t i = 0, n = cappedCount(symbol.CandidatesCount, maxCandidates); i < n; ++i) {
        symbol.ListOfCandidates[i] = TSymbolCandidate();
    }
    symbol.CandidatesCount = 0;
    symbol.Reserved = 0;
}

void copyLine(TStringResultSDK const& src, TStringResultSDK& dst) {
    dst.Reserved = src.Reserved;
    dst.SymbolsCount = src.SymbolsCount;
    // The array is new memory, so source and copy can be released independently. SymbolsCount is
    // copied as it stands, whatever this call returns.
    dst.StringResult = duplicateArray(src.StringResult, src.SymbolsCount, copySymbol, releaseSymbol);
}

// Symbols own nothing, so their array is simply deleted.
void releaseLine(TStringResultSDK& line) {
    line.Reserved = 0;
    // delete[] accepts null, and the pointer is cleared right after, so releasing the same line
    // twice does no harm.
    delete[] line.StringResult;
    line.StringResult = nullptr;
    line.SymbolsCount = 0;
}

void copyField(TDocVisualExtendedField const& src, TDocVisualExtendedField& dst) {
    // A text counts only with a positive length and a buffer; Buf_Length + 1 bytes, zero-ended.
    if (src.Buf_Length > 0 && src.Buf_Text != nullptr) {
        // For a Buf_Length of 5 this allocates 6 zeroed bytes and the copy below fills the first
        // 5, leaving the last as terminator. Widening to 64 bits before adding 1 keeps the largest
        // 32-bit length from overflowing.
        dst.Buf_Text = newZeroedArray<char>(static_cast<int64_t>(src.Buf_Length) + 1);
        std::memcpy(dst.Buf_Text, src.Buf_Text, static_cast<size_t>(src.Buf_Length));
        // Set only together with the buffer: a source with length 7 and a null Buf_Text yields
        // length 0 and no text.
        dst.Buf_Length = src.Buf_Length;
    }
    dst.FieldMask = Duplicate(src.FieldMask);
    // Copies all 256 bytes, so it does not depend on the name being terminated.
    std::memcpy(dst.FieldName, src.FieldName, sizeof(dst.FieldName));
    dst.FieldRect = src.FieldRect;  // or the four chip-origin numbers in its place
    // Covers wFieldType and wLCID as well, which overlay this number.
    dst.FieldType = src.FieldType;
    dst.Validity = src.Validity;
    dst.InComparison = src.InComparison;
    dst.Reserved2 = src.Reserved2;
    dst.Reserved3 = src.Reserved3;
    dst.StringsCount = src.StringsCount;
    dst.StringsResult = duplicateArray(src.StringsResult, src.StringsCount, copyLine, releaseLine);
}

void releaseField(TDocVisualExtendedField& field) {
    field.Buf_Text = Delete(field.Buf_Text);
    field.FieldMask = Delete(field.FieldMask);
    field.Buf_Length = 0;
    field.FieldType = 0;
    // Also clears the chip origin, which shares these 16 bytes.
    field.FieldRect = tagRECT();
    field.InComparison = 0;
    field.Reserved2 = 0;
    field.Reserved3 = 0;
    field.Validity = 0;
    // Needs the old StringsCount to reach every line and free its symbols, so the count is zeroed
    // only afterwards.
    field.StringsResult = deleteArray(field.StringsResult, field.StringsCount, releaseLine);
    field.StringsCount = 0;
}

void copyInfo(TDocVisualExtendedInfo const& src, TDocVisualExtendedInfo& dst) {
    dst.nFields = src.nFields;
    dst.pArrayFields = duplicateArray(src.pArrayFields, src.nFields, copyField, releaseField);
}

void releaseInfo(TDocVisualExtendedInfo& info) {
    // Frees what each field owns before the array itself goes; nFields must still hold the array's
    // length here.
    info.pArrayFields = deleteArray(info.pArrayFields, info.nFields, releaseField);
    info.nFields = 0;
}

}  // namespace

TDocVisualExtendedInfo* Duplicate(TDocVisualExtendedInfo const* src, TDocVisualExtendedInfo& dst) {
    return duplicateInto(src, dst, copyInfo, releaseInfo);
}

TDocVisualExtendedInfo* Duplicate(TDocVisualExtendedInfo const* src, TDocVisualExtendedInfo* dst) {
    return duplicateTopLevel(src, dst, copyInfo, releaseInfo);
}

TDocVisualExtendedInfo* Delete(TDocVisualExtendedInfo* info) {
    return deleteTopLevel(info, releaseInfo);
}

TDocVisualExtendedField* Duplicate(TDocVisualExtendedField const* src, TDocVisualExtendedField& dst) {
    return duplicateInto(src, dst, copyField, releaseField);
}

TDocVisualExtendedField* Duplicate(TDocVisualExtendedField const* src, TDocVisualExtendedField* dst) {
    return duplicateElement(src, dst, copyField, releaseField);
}

// Reference and pointer forms end in the same helper, so they leave a field in the same state.
TDocVisualExtendedField* Delete(TDocVisualExtendedField& field) {
    return releaseInPlace(&field, releaseField);
}

TDocVisualExtendedField* Delete(TDocVisualExtendedField* field) {
    return releaseInPlace(field, releaseField);
}

TStringResultSDK* Duplicate(TStringResultSDK const* src, TStringResultSDK& dst) {
    return duplicateInto(src, dst, copyLine, releaseLine);
}

TStringResultSDK* Duplicate(TStringResultSDK const* src, TStringResultSDK* dst) {
    return duplicateElement(src, dst, copyLine, releaseLine);
}

TStringResultSDK* Delete(TStringResultSDK& line) {
    return releaseInPlace(&line, releaseLine);
}

TStringResultSDK* Delete(TStringResultSDK* line) {
    return releaseInPlace(line, releaseLine);
}

TSymbolResult* Duplicate(TSymbolResult const* src, TSymbolResult& dst) {
    return duplicateInto(src, dst, copySymbol, releaseSymbol);
}

TSymbolResult* Duplicate(TSymbolResult const* src, TSymbolResult* dst) {
    return duplicateElement(src, dst, copySymbol, releaseSymbol);
}

TSymbolResult* Delete(TSymbolResult& symbol) {
    return releaseInPlace(&symbol, releaseSymbol);
}

TSymbolResult* Delete(TSymbolResult* symbol) {
    return releaseInPlace(symbol, releaseSymbol);
}

TSymbolCandidate* Duplicate(TSymbolCandidate const* src, TSymbolCandidate& dst) {
    // A candidate is flat, so the generic whole-record copy and zeroing stand in for a
    // hand-written pair.
    return duplicateInto(src, dst, copyWhole<TSymbolCandidate>, zeroWhole<TSymbolCandidate>);
}

TSymbolCandidate* Duplicate(TSymbolCandidate const* src, TSymbolCandidate* dst) {
    return duplicateElement(src, dst, copyWhole<TSymbolCandidate>, zeroWhole<TSymbolCandidate>);
}

TSymbolCandidate* Delete(TSymbolCandidate& candidate) {
    return zeroRecord(&candidate);
}

TSymbolCandidate* Delete(TSymbolCandidate* candidate) {
    return zeroRecord(candidate);
}

// Changes the record itself, so a second call scales the already scaled values again. Lines have
// no rectangle of their own and are only passed through to reach their symbols.
void UpdateCoordinates(TDocVisualExtendedField* field, float factor) {
    if (field == nullptr) {
        return;
    }
    UpdateCoordinates(field->FieldRect, factor);
    TStringResultSDK* const lines = field->StringsResult;
    // The pointer goes in with the count because a record may carry a count beside a null array.
    for (size_t i = 0, n = walkCount(field->StringsCount, lines); i < n; ++i) {
        TSymbolResult* const symbols = lines[i].StringResult;
        for (size_t j = 0, m = walkCount(lines[i].SymbolsCount, symbols); j < m; ++j) {
            UpdateCoordinates(symbols[j].SymbolRect, factor);
        }
    }
}

void UpdateCoordinates(TDocVisualExtendedInfo* info, float factor) {
    if (info == nullptr) {
        return;
    }
    TDocVisualExtendedField* const fields = info->pArrayFields;
    for (size_t i = 0, n = walkCount(info->nFields, fields); i < n; ++i) {
        // Each field is scaled by the overload above, which keeps the treatment of a lone field
        // and a listed one identical.
        UpdateCoordinates(&fields[i], factor);
    }
}

}  // namespace common::container
