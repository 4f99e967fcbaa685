// Small text helpers used across the library: numbers out of text, case, trimming, splitting,
// replacing, joining, owned copies of C strings, bounded copies into fixed buffers and random names.
// `StringUtils` is shared by several source files (string_utils*.cpp), each adding one group of
// members; this header stays free of heavy includes so every component can take it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace common {

class StringUtils {
public:
    // Numbers: the leading number of the text as the C library's strto* reads it; 0 when there is none.
    static int toInt(const std::string& text, int base);
    static int toInt(const std::wstring& text, int base);
    static long long toInt64(const std::string& text, int base);
    static unsigned long long toUInt64(const std::string& text, int base);
    // Read as a signed long and then widened, so "-1" gives the largest size_t.
    static std::size_t toSize(const std::string& text, int base);
    static float toFloat(const std::string& text);
    static float toFloat(const std::wstring& text);
    // The value of one decimal digit character, 0 for anything else.
    static int toInt(char c);
    static bool isdigit(char c);
    static std::wstring toWString(unsigned int value);

    // Case under the process's global locale, character by character.
    static char toUpper(char c);
    static char toLower(char c);
    static wchar_t toUpper(wchar_t c);
    static wchar_t toLower(wchar_t c);
    static std::string toUpper(const std::string& text);
    static std::string toLower(const std::string& text);
    static std::wstring toUpper(const std::wstring& text);
    static std::wstring toLower(const std::wstring& text);

    static bool iequal(const std::string& a, const std::string& b);
    static bool iequal(const std::wstring& a, const std::wstring& b);

    // A copy without leading and trailing white space of the global locale.
    template <class String>
    static String Trim(const String& text);

    // The pieces between delimiters, empty pieces kept; a non-empty text always gives its last piece,
    // so a trailing delimiter gives an empty last piece. An empty text gives no pieces.
    template <class String>
    static std::vector<String> Split(const String& text, typename String::value_type delimiter);
    static std::vector<std::string> Split(const std::string& text, const std::string& separator);
    static std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator);

    // Replace-all: after a hit the search goes on behind the inserted text when the replacement is
    // longer than the pattern, and at the hit itself otherwise (so "//" -> "/" folds whole runs).
    static std::string Replace(const std::string& text, const std::string& pattern,
                               const std::string& replacement);
    static std::string Replace(const std::string& text, const char& from, const char& to);
    // Every character of `symbols` becomes `replacement`; passes repeat while they shorten the text,
    // unless `onePass` is set.
    static std::string ReplaceSymbols(const std::string& text, const std::string& symbols,
                                      const std::string& replacement, bool onePass);
    // Drops punctuation and brackets from the text, except the characters listed in `kept`.
    static std::string RemoveExtraSymbols(const std::string& text, const std::string& kept);
    // Drops punctuation and the backslash; keeps "-", "[" and "]".
    static std::wstring RemoveExtraSymbols(const std::wstring& text);

    static std::string fromVectorToString(const std::vector<std::string>& parts);
    static std::string toString(const std::vector<int>& numbers, const std::string& separator);

    // Owned, zero-terminated copies of C strings (array new). A null pointer, or an empty
    // std::string, gives a null pointer and adds nothing to `owner`.
    static char* duplicateNullTerminatedString(const char* text);
    static char* duplicateNullTerminatedString(const char* text, std::vector<std::unique_ptr<char[]>>& owner);
    static char* duplicateNullTerminatedString(const std::string& text,
                                               std::vector<std::unique_ptr<char[]>>& owner);
};

// `length` random letters from "a" to "z".
std::string generateRandomString(std::size_t length);

}  // namespace common

// Bounded copies: 0 on success; 1 when the destination is too small, and then nothing is written.
int memcpy_s(void* destination, std::size_t destinationSize, const void* source, std::size_t count);
int strcpy_s(char* destination, std::size_t destinationSize, const char* source);
int wcscpy_s(wchar_t* destination, std::size_t destinationSize, const wchar_t* source);
