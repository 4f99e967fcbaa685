// The general members of StringUtils (numbers, case, trimming, splitting, replacing, joining, C-string
// copies), the random-name generator and the bounded copies. Case and trimming go through Boost's
// locale-based string algorithms with the process's global locale.
#include "common/strings/string_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale>
#include <random>
#include <string_view>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace common {

namespace {

// Pieces between separators, empty ones kept; a non-empty text always contributes its last piece.
template <class String>
std::vector<String> splitKeepingEmpty(const String& text, const typename String::value_type* separator,
                                      std::size_t separatorLength) {
    std::vector<String> pieces;
    if (text.empty()) {
        return pieces;
    }
    // An empty separator would be found at `offset` again and again without moving it, so the text
    // is returned as a single piece instead.
    if (separatorLength == 0) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t offset = 0;
    // "a,,b," split at "," gives "a", "" and "b" in this loop, and the last "" after it.
    for (std::size_t hit; (hit = text.find(separator, offset, separatorLength)) != String::npos;) {
        pieces.emplace_back(text, offset, hit - offset);
        offset = hit + separatorLength;
    }
    // After a trailing separator `offset` equals the text's size, which this constructor accepts
    // and turns into an empty piece.
    pieces.emplace_back(text, offset);
    return pieces;
}

template <class Char>
bool iequalWith(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
    // Case mapping here goes character for character, so texts of different length cannot be
    // equal.
    if (a.size() != b.size()) {
        return false;
    }
    const auto& ctype = std::use_facet<std::ctype<Char>>(std::locale());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && ctype.toupper(a[i]) != ctype.toupper(b[i])) {
            return false;
        }
    }
    return true;
}

template <class Char>
Char toUpperChar(Char c) {
    return std::use_facet<std::ctype<Char>>(std::locale()).toupper(c);
}

template <class Char>
Char toLowerChar(Char c) {
    return std::use_facet<std::ctype<Char>>(std::locale()).tolower(c);
}

// A zero-filled copy of `length` bytes and a terminator, owned by the vector.
char* ownedCopy(const char* text, std::size_t length, std::vector<std::unique_ptr<char[]>>& owner) {
    // make_unique zero-fills the array, so the extra byte is already the terminator. The returned
    // pointer stays valid when `owner` grows, because only the unique_ptr moves, not the array; it
    // ends with its element.
    owner.push_back(std::make_unique<char[]>(length + 1));
    char* copy = owner.back().get();
    std::memcpy(copy, text, length);
    return copy;
}

// Characters dropped by the byte RemoveExtraSymbols, in their fixed order.
constexpr std::string_view kExtraSymbols = "[-+*\\()<>/#,{}.:;$'=]";
// The wide form drops these and the backslash, and keeps the hyphen and the square brackets.
constexpr std::wstring_view kExtraSymbolsWide = L"+*()<>/#,{}.:;$'=\\";

}  // namespace

// Reading stops at the first character that does not fit the base: "12ab" gives 12 in base 10 and
// 4779 in base 16. No end position is reported, so the result 0 does not tell "0" from a text
// without a number.
int StringUtils::toInt(const std::string& text, int base) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, base));
}

int StringUtils::toInt(const std::wstring& text, int base) {
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, base));
}

long long StringUtils::toInt64(const std::string& text, int base) {
    return std::strtoll(text.c_str(), nullptr, base);
}

// strtoull accepts a minus sign and negates in the unsigned type, so "-1" gives the largest value.
unsigned long long StringUtils::toUInt64(const std::string& text, int base) {
    return std::strtoull(text.c_str(), nullptr, base);
}

std::size_t StringUtils::toSize(const std::string& text, int base) {
    return static_cast<std::size_t>(std::strtol(text.c_str(), nullptr, base));
}

// The decimal point is that of the C library's current numeric locale, which is set apart from the
// std::locale used for case and trimming.
float StringUtils::toFloat(const std::string& text) {
    return std::strtof(text.c_str(), nullptr);
}

float StringUtils::toFloat(const std::wstring& text) {
    return std::wcstof(text.c_str(), nullptr);
}

int StringUtils::toInt(char c) {
    return isdigit(c) ? c - '0' : 0;
}

// A plain range comparison, independent of the locale and valid for negative `char` values too.
// Inside the class this name hides the C library's isdigit, so toInt(char) calls this one.
bool StringUtils::isdigit(char c) {
    return c >= '0' && c <= '9';
}

std::wstring StringUtils::toWString(unsigned int value) {
    return std::to_wstring(value);
}

char StringUtils::toUpper(char c) {
    return toUpperChar(c);
}

char StringUtils::toLower(char c) {
    return toLowerChar(c);
}

wchar_t StringUtils::toUpper(wchar_t c) {
    return toUpperChar(c);
}

wchar_t StringUtils::toLower(wchar_t c) {
    return toLowerChar(c);
}

std::string StringUtils::toUpper(const std::string& text) {
    return boost::algorithm::to_upper_copy(text, std::locale());
}

std::string StringUtils::toLower(const std::string& text) {
    return boost::algorithm::to_lower_copy(text, std::locale());
}

std::wstring StringUtils::toUpper(const std::wstring& text) {
    return boost::algorithm::to_upper_copy(text, std::locale());
}

std::wstring StringUtils::toLower(const std::wstring& text) {
    return boost::algorithm::to_lower_copy(text, std::locale());
}

bool StringUtils::iequal(const std::string& a, const std::string& b) {
    return iequalWith(a, b);
}

bool StringUtils::iequal(const std::wstring& a, const std::wstring& b) {
    return iequalWith(a, b);
}

template <class String>
String StringUtils::Trim(const String& text) {
    return boost::algorithm::trim_copy(text, std::locale());
}

// The template's body is in this source file, so other source files can link only against the
// types instantiated here. A new string type needs its own line.
template std::string StringUtils::Trim<std::string>(const std::string&);

template <class String>
std::vector<String> StringUtils::Split(const String& text, typename String::value_type delimiter) {
    // The delimiter is passed as an array of one character with its length, so it needs no
    // terminator and may itself be a zero character.
    return splitKeepingEmpty(text, &delimiter, 1);
}

template std::vector<std::string> StringUtils::Split<std::string>(const std::string&, char);
template std::vector<std::wstring> StringUtils::Split<std::wstring>(const std::wstring&, wchar_t);

std::vector<std::string> StringUtils::Split(const std::string& text, const std::string& separator) {
    return splitKeepingEmpty(text, separator.data(), separator.size());
}

std::vector<std::wstring> StringUtils::Split(const std::wstring& text, const std::wstring& separator) {
    return splitKeepingEmpty(text, separator.data(), separator.size());
}

// Chooses between two searches by the length of the replacement. A longer one is never searched
// again, as "a" to "aa" would otherwise grow without end; one of equal or smaller length is
// searched again from the hit onwards.
std::string StringUtils::Replace(const std::string& text, const std::string& pattern,
                                 const std::string& replacement) {
    // The second search relies on both exclusions: an empty pattern is found everywhere, and a
    // replacement equal to the pattern would be found again at the same place for ever.
    if (pattern.empty() || pattern == replacement) {
        return text;
    }
    const std::size_t patternLength = pattern.size();
    std::string out;
    out.reserve(text.size());
    std::string_view rest(text);

    if (replacement.size() > patternLength) {
        // The search goes on behind each inserted replacement: one plain left-to-right pass.
        for (std::size_t hit; (hit = rest.find(pattern)) != std::string_view::npos;) {
            out.append(rest.substr(0, hit));
            out.append(replacement);
            rest.remove_prefix(hit + patternLength);
        }
        out.append(rest);
        return out;
    }

    // The search resumes at the hit, so each replacement is searched again together with what follows
    // it. `out` is final; `pending` (the last replacement, never longer than the pattern) and then `rest`
    // are what the search still has to look at. This keeps the whole rule linear in the text.
    std::string pending;
    // Trace of "///" with "//" to "/": the first hit leaves `pending` "/" and `rest` "/". Together
    // they match again, leaving `pending` "/" and an empty `rest`. No further match is possible,
    // so the result is "/".
    for (;;) {
        std::size_t start = 0;
        // Looks for the leftmost match that begins in `pending` and runs on into `rest`. `inRest`
        // cannot go below zero, as `pending` is no longer than the pattern. It is zero only when
        // both are equally long, and then they differ, so every match found takes at least one
        // character from `rest` and the loop ends.
        for (; start < pending.size(); ++start) {
            const std::size_t inPending = pending.size() - start;
            const std::size_t inRest = patternLength - inPending;
            if (rest.size() >= inRest && pending.compare(start, inPending, pattern, 0, inPending) == 0 &&
                rest.compare(0, inRest, pattern, inPending, inRest) == 0) {
                break;
            }
        }
        if (start < pending.size()) {
            // Text before the match is final, since the search never goes back behind a hit: "aab"
            // with "ab" to "ba" gives "aba", although that holds "ab" again.
            out.append(pending, 0, start);
            rest.remove_prefix(patternLength - (pending.size() - start));
            pending = replacement;
            continue;
        }
        // No match begins in `pending`, so it can be written out and the search goes on in `rest`
        // alone.
        out.append(pending);
        pending.clear();
        const std::size_t hit = rest.find(pattern);
        if (hit == std::string_view::npos) {
            out.append(rest);
            return out;
        }
        out.append(rest.substr(0, hit));
        rest.remove_prefix(hit + patternLength);
        pending = replacement;
    }
}

std::string StringUtils::Replace(const std::string& text, const char& from, const char& to) {
    std::string out = text;
    if (from != to) {
        std::replace(out.begin(), out.end(), from, to);
    }
    return out;
}

// The symbols are taken in order, and a later one also acts on text that an earlier one put in:
// "a.b" with symbols ".," and replacement ", " becomes "a, b" and then "a,  b".
std::string StringUtils::ReplaceSymbols(const std::string& text, const std::string& symbols,
                                        const std::string& replacement, bool onePass) {
    std::string result = text;
    if (symbols.empty()) {
        return result;
    }
    for (;;) {
        const std::size_t before = result.size();
        for (char symbol : symbols) {
            // Each pattern is one character long, so only an empty replacement can shorten the
            // text. Removing "-" from "a-b-" gives "ab", and a second pass of unchanged length
            // ends the loop.
            result = Replace(result, std::string(1, symbol), replacement);
        }
        // A pass that did not shorten the text ends the work: an unchanged length means nothing is left
        // to replace, and a longer text would only grow again if the replacement held a symbol.
        if (onePass || result.size() >= before) {
            return result;
        }
    }
}

// Marks the bytes to drop in a table and then unmarks those in `kept`; this order lets `kept` win.
// "A-1/2" with "-" kept gives "A-12". Bytes of multi-byte UTF-8 characters are never marked, so
// such characters pass whole.
std::string StringUtils::RemoveExtraSymbols(const std::string& text, const std::string& kept) {
    bool drop[256] = {};
    for (char c : kExtraSymbols) {
        // Without the cast, a byte above 127 would be a negative index where `char` is signed.
        drop[static_cast<unsigned char>(c)] = true;
    }
    for (char c : kept) {
        drop[static_cast<unsigned char>(c)] = false;
    }
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!drop[static_cast<unsigned char>(c)]) {
            out.push_back(c);
        }
    }
    return out;
}

std::wstring StringUtils::RemoveExtraSymbols(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (kExtraSymbolsWide.find(c) == std::wstring_view::npos) {
            out.push_back(c);
        }
    }
    return out;
}

std::string StringUtils::fromVectorToString(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        out += part;
    }
    return out;
}

std::string StringUtils::toString(const std::vector<int>& numbers, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += std::to_string(numbers[i]);
    }
    return out;
}

char* StringUtils::duplicateNullTerminatedString(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    // The parentheses zero-fill the array, which supplies the terminator. The caller owns the
    // result and must free it with delete[].
    char* copy = new char[length + 1]();
    std::memcpy(copy, text, length);
    return copy;
}

// Only a null pointer gives null here: an empty C string gets a one-byte copy, unlike an empty
// std::string in the next overload.
char* StringUtils::duplicateNullTerminatedString(const char* text,
                                                 std::vector<std::unique_ptr<char[]>>& owner) {
    if (text == nullptr) {
        return nullptr;
    }
    return ownedCopy(text, std::strlen(text), owner);
}

char* StringUtils::duplicateNullTerminatedString(const std::string& text,
                                                 std::vector<std::unique_ptr<char[]>>& owner) {
    if (text.empty()) {
        return nullptr;
    }
    // The copy takes the string's full size, zero bytes inside it included, though a reader of C
    // strings stops at the first of them.
    return ownedCopy(text.data(), text.size(), owner);
}

// Each call seeds its own generator from the random device, so calls share no generator state.
std::string generateRandomString(std::size_t length) {
    std::random_device device("default");
    std::mt19937 generator(device());
    // Draws `int` values because the standard does not allow `char` as the type of this
    // distribution.
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string out(length, '\0');
    for (auto& c : out) {
        c = static_cast<char>(letter(generator));
    }
    return out;
}

}  // namespace common

int memcpy_s(void* destination, std::size_t destinationSize, const void* source, std::size_t count) {
    if (destinationSize < count) {
        return 1;
    }
    // memcpy with a null pointer is undefined even for zero bytes; an empty copy has nothing to do.
    if (count != 0) {
        std::memcpy(destination, source, count);
    }
    return 0;
}

namespace {

// Copies a zero-terminated text of `length` characters with its terminator when it fits.
template <class Char>
int copyTerminated(Char* destination, std::size_t destinationSize, const Char* source, std::size_t length) {
    // The terminator needs room as well: "abc" fits a destination of 4 characters but not one of
    // 3.
    if (destinationSize < length + 1) {
        return 1;
    }
    // Sizes and lengths count characters, while memcpy counts bytes, hence the factor. The two
    // buffers must not overlap.
    std::memcpy(destination, source, (length + 1) * sizeof(Char));
    return 0;
}

}  // namespace

// The source must be a non-null, terminated text, since its length is measured before any check.
int strcpy_s(char* destination, std::size_t destinationSize, const char* source) {
    return copyTerminated(destination, destinationSize, source, std::strlen(source));
}

// `destinationSize` is the number of wide characters, not of bytes; passing sizeof of an array
// would overstate the room.
int wcscpy_s(wchar_t* destination, std::size_t destinationSize, const wchar_t* source) {
    return copyTerminated(destination, destinationSize, source, std::wcslen(source));
}
