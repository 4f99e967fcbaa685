// Text lines: symbol arrays are array allocations of the record type, as the container model's
// copy and release expect, so a line built here may also be released there.
#include "legacy/string_result_sdk.h"

#include <cstring>

#include "common/container/copy_conventions.h"

namespace legacy::text_line {

using common::container::walkCount;

// Manages the symbol array of a text line through free functions on the bare record, with the
// wrapper class forwarding to them. Every path that replaces the symbols starts with freeSymbols,
// so the array pointer must be null or come from new[] before any call. The count is raised only
// after an allocation has succeeded, which leaves an empty line if one throws.
void freeSymbols(TStringResultSDK& line) {
    delete[] line.StringResult;
    line.StringResult = nullptr;
    line.SymbolsCount = 0;
}

void resize(TStringResultSDK& line, int n) {
    freeSymbols(line);
    if (n > 0) {
        line.StringResult = new TSymbolResult[n]();
        line.SymbolsCount = static_cast<uint32_t>(n);
    }
}

void setFromText(TStringResultSDK& line, char const* text, int len, int const* probabilities) {
    // A null text is taken as length 0, so the loop below never reads it.
    resize(line, text == nullptr ? 0 : len);
    for (uint32_t i = 0; i < line.SymbolsCount; ++i) {
        TSymbolResult& symbol = line.StringResult[i];
        symbol.CandidatesCount = 1;
        // Where char is signed, byte 0xE9 becomes 0xFFFFFFE9 and not 0xE9; ASCII bytes keep their
        // value.
        symbol.ListOfCandidates[0].SymbolCode = static_cast<uint32_t>(static_cast<int32_t>(text[i]));
        symbol.ListOfCandidates[0].SymbolProbability =
            static_cast<uint32_t>(probabilities != nullptr ? probabilities[i] : 100);
    }
}

void copy(TStringResultSDK const& src, TStringResultSDK& dst) {
    // Copying a line onto itself would otherwise free the source symbols before they are read.
    if (&src == &dst) {
        return;
    }
    freeSymbols(dst);
    dst.Reserved = src.Reserved;
    size_t const count = walkCount(src.SymbolsCount, src.StringResult);
    if (count > 0) {
        dst.StringResult = new TSymbolResult[count];
        std::memcpy(dst.StringResult, src.StringResult, count * sizeof(TSymbolResult));
        dst.SymbolsCount = static_cast<uint32_t>(count);
    }
}

}  // namespace legacy::text_line

// The base is zeroed first because copy frees the destination's symbols, and an unset pointer
// would be deleted.
CStringResultSDK::CStringResultSDK(CStringResultSDK const& other) : TStringResultSDK() {
    legacy::text_line::copy(other, *this);
}

CStringResultSDK::~CStringResultSDK() {
    legacy::text_line::freeSymbols(*this);
}

CStringResultSDK& CStringResultSDK::operator=(CStringResultSDK const& other) {
    legacy::text_line::copy(other, *this);
    return *this;
}

int CStringResultSDK::resize(int n) {
    legacy::text_line::resize(*this, n);
    return 0;
}

int CStringResultSDK::set(char const* text, int len, int const* probabilities) {
    legacy::text_line::setFromText(*this, text, len, probabilities);
    return 0;
}

int CStringResultSDK::set(CStringResultSDK const* src) {
    if (src != nullptr) {
        legacy::text_line::copy(*src, *this);
    }
    return 0;
}
