// Case changes go one character at a time through the language's case mapping.
#include "common/strings/transform/field_transform.h"

#include <exception>

#include "common/container/copy_conventions.h"
#include "common/strings/language/case_mapping.h"
#include "common/strings/unicode_utils.h"
#include "legacy/recognized_text_field_sdk.h"

namespace common::fieldtransform {

namespace {

// Changes letter case in place, for a UTF-8 text or for the symbol candidates of a recognised
// field. Both changeRegister overloads turn away other modes first. The text is decoded to wide
// characters, mapped and encoded back, while the field is walked by line and symbol, with
// changeCandidates rewriting the codes.
constexpr int kUpper = 1;
constexpr int kLower = 2;
constexpr int kCapitalised = 3;

bool startsWordInText(wchar_t previous) {
    return previous == L' ' || previous == L'-' || previous == L'^';
}

// Unlike in startsWordInText, a hyphen starts no word here: "ANNA-MARIA" gives "Anna-maria" in a
// field but "Anna-Maria" in a text.
bool startsWordInField(uint32_t previous) {
    return previous == '^' || previous == ' ';
}

void changeCandidates(TSymbolResult& symbol, bool upper, int lcid) {
    size_t const count = common::container::cappedCount(symbol.CandidatesCount, 4);
    for (size_t i = 0; i < count; ++i) {
        TSymbolCandidate& candidate = symbol.ListOfCandidates[i];
        auto const code = static_cast<wchar_t>(candidate.SymbolCode);
        candidate.SymbolCode = static_cast<uint32_t>(upper ? unicode_convert::toUpper(code, lcid)
                                                           : unicode_convert::toLower(code, lcid));
    }
}

}  // namespace

int changeRegister(std::string& text, int lcid, eTextPostProcessing mode) {
    if (mode != kUpper && mode != kLower && mode != kCapitalised) {
        return 0;
    }
    std::wstring wide;
    try {
        wide = UnicodeUtils::UncheckedUtf8ToWStr(text);
    } catch (std::exception const&) {
        // The text is assigned only after mapping, so it is still intact here. The result is 0 as
        // on success, so callers cannot tell the two apart.
        return 0;
    }
    if (mode == kUpper) {
        wide = unicode_convert::toUpper(wide, lcid);
    } else if (mode == kLower) {
        wide = unicode_convert::toLower(wide, lcid);
    } else {
        for (size_t i = 0; i < wide.size(); ++i) {
            bool const upper = i == 0 || startsWordInText(wide[i - 1]);
            wide[i] =
                upper ? unicode_convert::toUpper(wide[i], lcid) : unicode_convert::toLower(wide[i], lcid);
        }
    }
    text = UnicodeUtils::UncheckedWStrToUtf8(wide);
    return 0;
}

void changeRegister(CRecognizedTextFieldSDK& field, eTextPostProcessing mode) {
    if (mode != kUpper && mode != kLower && mode != kCapitalised) {
        return;
    }
    int const lcid = field.getLCID();
    size_t const lines = common::container::walkCount(field.StringsCount, field.StringsResult);
    for (size_t i = 0; i < lines; ++i) {
        TStringResultSDK& line = field.StringsResult[i];
        size_t const symbols = common::container::walkCount(line.SymbolsCount, line.StringResult);
        for (size_t k = 0; k < symbols; ++k) {
            bool upper = mode == kUpper;
            if (mode == kCapitalised) {
                // Testing k == 0 first keeps k - 1 inside the line. The previous symbol's first
                // candidate alone decides, and one case then applies to this symbol's candidates.
                upper = k == 0 || startsWordInField(line.StringResult[k - 1].ListOfCandidates[0].SymbolCode);
            }
            changeCandidates(line.StringResult[k], upper, lcid);
        }
    }
}

}  // namespace common::fieldtransform
