// Wrapper over one recognised text line (TStringResultSDK): it owns its symbol array. The
// functions in legacy::text_line work on the bare record, so a field can manage the lines of its
// string array without treating library records as wrapper objects.
#pragma once

#include "common/container/records_text.h"

namespace legacy::text_line {

// Deletes the symbols; SymbolsCount becomes 0.
void freeSymbols(TStringResultSDK& line);
// `n` zeroed symbols in place of the old ones (none for n below 1).
void resize(TStringResultSDK& line, int n);
// One symbol per byte: one candidate whose code is the byte sign-extended, probability
// `probabilities[i]` (100 without them), class, subclass and rectangle 0.
void setFromText(TStringResultSDK& line, char const* text, int len, int const* probabilities);
// Frees `dst`'s symbols and copies SymbolsCount, Reserved and the symbols of `src`.
void copy(TStringResultSDK const& src, TStringResultSDK& dst);

}  // namespace legacy::text_line

class CStringResultSDK : public TStringResultSDK {
public:
    CStringResultSDK() : TStringResultSDK() {}
    CStringResultSDK(CStringResultSDK const& other);
    ~CStringResultSDK();
    CStringResultSDK& operator=(CStringResultSDK const& other);

    int resize(int n);
    int set(char const* text, int len, int const* probabilities);
    // Deep copy; a null source leaves the line as it is.
    int set(CStringResultSDK const* src);
};

static_assert(sizeof(CStringResultSDK) == sizeof(TStringResultSDK));
