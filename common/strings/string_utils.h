// Small text helpers used across the library: numbers out of text, case, trimming, splitting,
// replacing, joining, C-string copies, bounded copies, random names, and zlib, hex, URL and UTF-16
// codings. `StringUtils` is shared by several source files (string_utils*.cpp), each adding one
// group of members; this header stays free of heavy includes so every component can take it.
#pragma once

#include <cstddef>
#include <ctime>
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

    // The local date and time now as "%Y.%m.%d-%H.%M.%S", ".", and the nanoseconds within the second
    // without leading zeros: a text fit for a folder name.
    static std::string getCurrentTimeString();
    // Reads `date` after `mask` (field letters "d", "m", "y" in either case, and literal separators)
    // and writes it as "YYYY-MM-DD"; a field not found stays empty between its separators. Each
    // field letter takes all the digits that follow. Two-digit years below 49 are 20xx, others 19xx.
    // `lenient` also reads one-digit days and months. Gives "" when the date does not fit the mask,
    // the day exceeds 31 or the month 12.
    static std::string convertDate(const std::string& date, const std::string& mask, bool lenient);

    static std::string fromVectorToString(const std::vector<std::string>& parts);
    static std::string toString(const std::vector<int>& numbers, const std::string& separator);

    // Owned, zero-terminated copies of C strings (array new). A null pointer, or an empty
    // std::string, gives a null pointer and adds nothing to `owner`.
    static char* duplicateNullTerminatedString(const char* text);
    static char* duplicateNullTerminatedString(const char* text, std::vector<std::unique_ptr<char[]>>& owner);
    static char* duplicateNullTerminatedString(const std::string& text,
                                               std::vector<std::unique_ptr<char[]>>& owner);

    // ---- Compression and text codings (string_utils_codings.cpp) ----

    // One zlib stream (RFC 1950) with zlib's default window and memory settings; `level` is -1
    // (zlib's default) or 0 to 9. Failures give an empty result. An empty vector and a null or
    // empty buffer give an empty result; an empty string compresses to a valid stream.
    static std::vector<unsigned char> ToZip(const std::vector<unsigned char>& data, int level);
    static std::string ToZip(const unsigned char* data, std::size_t length, int level);
    static std::string ToZip(const std::string& data, int level);

    // Inflates one zlib stream (a zlib header is required; bytes after the stream are ignored).
    // Damaged or truncated data gives an empty result. The forms with `maxSize` also fail when
    // the stream holds more than that many bytes: use them for data from outside.
    static std::vector<unsigned char> FromZip(const std::vector<unsigned char>& data);
    static std::vector<unsigned char> FromZip(const std::vector<unsigned char>& data, std::size_t maxSize);
    static std::string FromZip(const unsigned char* data, std::size_t length);
    static std::string FromZip(const unsigned char* data, std::size_t length, std::size_t maxSize);
    static std::string FromZip(const std::string& data);

    // Two upper-case hex digits per byte, no separator.
    static std::string ToHexStr(const std::string& bytes);
    // The bytes of an even-length text of "0"-"9" and "A"-"F"; anything else gives "".
    static std::string FromHexStr(const std::string& hex);
    // "0x" and exactly eight hex digits.
    static std::string ToHexStr(unsigned int value, bool upperCase);
    static std::string ToHexStr(const std::vector<unsigned char>& bytes, bool upperCase);

    // Percent-encoding: "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_" and "~" stay, every other
    // byte becomes "%" and two upper-case hex digits.
    static std::string urlEncode(const std::string& text);
    static std::string urlDecode(const std::string& text);

    // UTF-8 to UTF-16 code units, two bytes each, low byte first; throws std::range_error for
    // bytes that are not UTF-8.
    static std::vector<unsigned char> To2ByteVector(const std::string& text);
    // UTF-16 code units (low byte first) to UTF-8. Invalid UTF-16 is read instead as one byte
    // per unit, the low byte of each.
    static std::string From2ByteVector(const std::vector<unsigned char>& bytes);
};

namespace details {

// The text of getCurrentTimeString for the calendar second `seconds` (read as local time) and the
// nanosecond count since the epoch `nanoseconds`, of which only the part within a second is used.
std::string currentTimeString(std::time_t seconds, long long nanoseconds);

}  // namespace details

// `length` random letters from "a" to "z".
std::string generateRandomString(std::size_t length);

}  // namespace common

// Bounded copies: 0 on success; 1 when the destination is too small, and then nothing is written.
int memcpy_s(void* destination, std::size_t destinationSize, const void* source, std::size_t count);
int strcpy_s(char* destination, std::size_t destinationSize, const char* source);
int wcscpy_s(wchar_t* destination, std::size_t destinationSize, const wchar_t* source);
