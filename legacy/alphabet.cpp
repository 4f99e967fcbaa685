// Alphabet records and their construction. Classification by language goes through the language
// case tables, which use per-language locale objects, so building alphabets never touches the
// process's own character-type locale.
#include "legacy/alphabet.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "common/strings/code_pages.h"
#include "common/strings/language/case_mapping.h"
#include "common/strings/unicode_utils.h"

namespace {

constexpr std::size_t kMaxText = 255;  // bytes of text a record holds before its terminator

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::size_t utf8Prefix(const std::string& text, std::size_t limit) {
    // A text of exactly 255 bytes passes whole. Only a longer one is cut, so text[limit] in the
    // loop below is a valid index.
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t end = limit;
    // The byte looked at is the first one dropped. While it is a continuation byte (10xxxxxx) the
    // cut falls inside a character, so it moves back to the lead byte. With limit 255 and a
    // two-byte character at 254 and 255, end goes to 254 and the character is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

// Replaces the record's text by `text` and its terminator, cut to what the record holds.
void storeText(CAlphabet& alphabet, const std::string& text) {
    std::size_t const n = utf8Prefix(text, kMaxText);
    std::memcpy(alphabet.apValues, text.data(), n);
    alphabet.apValues[n] = '\0';
}

std::string recordText(const TAlphabet& alphabet) {
    // The length is bounded by the field size, so a record filled without a terminator is still
    // read within its bounds.
    return std::string(alphabet.apValues, strnlen(alphabet.apValues, sizeof alphabet.apValues));
}

bool encodable(int ch) {
    // Surrogates D800 to DFFF and values above 10FFFF have no UTF-8 form, and negative codes are
    // refused as well.
    return ch >= 0 && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

// UTF-8 of the code points that UTF-8 can carry; others cannot stand in a text and are left out.
std::string toUtf8(const std::vector<int>& codes) {
    std::wstring wide;
    wide.reserve(codes.size());
    for (int ch : codes) {
        if (encodable(ch)) {
            wide.push_back(static_cast<wchar_t>(ch));
        }
    }
    return common::UnicodeUtils::WStrToUtf8(wide);
}

}  // namespace

CAlphabet::CAlphabet() : TAlphabet{} {}

int CAlphabet::reset() {
    std::memset(static_cast<TAlphabet*>(this), 0, sizeof(TAlphabet));
    return 0;
}

int CAlphabet::init(const std::string& text) {
    if (text.empty()) {
        // Name 0 marks the record as unused. The old text stays in place, but
        // CAlphabetManager::convert by index returns nothing for such a record.
        apName = 0;
        return 0;
    }
    // A class name that is already set, such as 'C' or 'D', is kept. Only an unused record gets
    // the plain mark 1.
    if (apName == 0) {
        apName = 1;
    }
    // The last byte of the record stays its terminator whatever the caller passes.
    std::size_t const n = utf8Prefix(text, kMaxText);
    std::memcpy(apValues, text.data(), n);
    return 0;
}

int CAlphabet::add(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    std::wstring const joined = common::UnicodeUtils::Utf8ToWStr(recordText(*this) + text);
    // The set drops duplicates and sorts by code point, so "ba" plus "ab" is stored as "ab". If
    // the result passes 255 bytes, the highest code points are the ones cut off.
    std::set<int> const unique(joined.begin(), joined.end());
    storeText(*this, toUtf8(std::vector<int>(unique.begin(), unique.end())));
    if (apName == 0) {
        apName = 1;
    }
    return 0;
}

const CAlphabetFilter CAlphabetFilter::m_filter;

CAlphabetFilter::CAlphabetFilter() : numbers_{}, special_{} {
    static const char kDigits[] = "0123456789";
    static const char kSpecial[] = "-*,./()<#+'\xB9";
    // The terminator is left out of both copies because the arrays are zeroed first. That zero is
    // what lets check() take strlen of the special set.
    std::memcpy(numbers_, kDigits, sizeof kDigits - 1);
    std::memcpy(special_, kSpecial, sizeof kSpecial - 1);
}

const char* CAlphabetFilter::numbers() {
    return m_filter.numbers_;
}

const char* CAlphabetFilter::special() {
    return m_filter.special_;
}

char CAlphabetFilter::mask(char c) {
    return (c >= '0' && c <= '9') ? 'D' : 'S';
}

int CAlphabetContainer::append(std::vector<unsigned char>& bytes) {
    // Each byte becomes a code from 0 to 255. The set ignores codes it already holds, so repeated
    // appends do not raise size().
    codes_.insert(bytes.begin(), bytes.end());
    return 0;
}

int CAlphabetContainer::append(std::vector<int>& codes) {
    codes_.insert(codes.begin(), codes.end());
    return 0;
}

unsigned int CAlphabetContainer::size() {
    return static_cast<unsigned int>(codes_.size());
}

int CAlphabetContainer::get(std::vector<int>& out) {
    out.assign(codes_.begin(), codes_.end());
    return 0;
}

int CAlphabetContainer::get(std::vector<unsigned char>& out) {
    out.clear();
    out.reserve(codes_.size());
    for (int ch : codes_) {
        // Only the low 8 bits survive: 0x141 comes out as 0x41. Different codes can give the same
        // byte, so this output may hold duplicates although the set does not.
        out.push_back(static_cast<unsigned char>(ch & 0xFF));
    }
    return 0;
}

std::vector<int> CAlphabetContainer::get() {
    return std::vector<int>(codes_.begin(), codes_.end());
}

int CAlphabetContainer::clear() {
    codes_.clear();
    return 0;
}

int CAlphabetManager::convert(CAlphabetContainer& codes, unsigned short lcid, CAlphabet* alphabets) {
    std::vector<int> classes[4];
    for (int ch : codes.get()) {
        auto const wide = static_cast<wchar_t>(ch);
        // The encodable test comes first, so the language tables are not asked about surrogates or
        // out-of-range codes. A letter that isUpper rejects goes to slot 1. Codes that cannot be
        // encoded end in class 3, and toUtf8 then leaves them out.
        if (encodable(ch) && common::unicode_convert::isAlpha(wide, lcid)) {
            classes[common::unicode_convert::isUpper(wide, lcid) ? 0 : 1].push_back(ch);
        } else if (ch >= 0 && std::iswdigit(static_cast<wint_t>(ch))) {
            classes[2].push_back(ch);
        } else {
            classes[3].push_back(ch);
        }
    }
    static const std::uint32_t kNames[4] = {'C', 'c', 'D', 'S'};
    for (int k = 0; k < 4; ++k) {
        // All four records are named even when their class is empty, so updatePartsStatus will
        // flag each of them. The caller must pass an array of at least four.
        alphabets[k].apName = kNames[k];
        storeText(alphabets[k], toUtf8(classes[k]));
    }
    return 0;
}

int CAlphabetManager::convert(CAlphabet* alphabets, std::vector<int>& out) {
    out.clear();
    return add(alphabets, out);
}

int CAlphabetManager::add(CAlphabet* alphabets, std::vector<int>& out) {
    for (int k = 0; k < 4; ++k) {
        // Codes are appended in slot order C, c, D, S with no check for duplicates, after whatever
        // `out` already holds. The two-argument convert clears `out` first.
        std::vector<int> const codes = convert(alphabets, k);
        out.insert(out.end(), codes.begin(), codes.end());
    }
    return 0;
}

std::vector<int> CAlphabetManager::convert(CAlphabet* alphabets, int index) {
    if (index < 0 || index > 3 || alphabets[index].apName == 0) {
        return {};
    }
    std::wstring const wide = common::UnicodeUtils::Utf8ToWStr(recordText(alphabets[index]));
    return std::vector<int>(wide.begin(), wide.end());
}

int CAlphabetManager::updatePartsStatus(CAlphabet* alphabets, std::vector<unsigned char>& flags) {
    for (std::size_t k = 0; k < 4 && k < flags.size(); ++k) {
        // Flags are only raised and not lowered, so calls for several alphabet groups can gather
        // into one vector. A vector shorter than four limits the loop.
        if (alphabets[k].apName != 0) {
            flags[k] = 1;
        }
    }
    return 0;
}

bool CAlphabetManager::check(int ch, char type) {
    auto const wide = static_cast<wint_t>(ch);
    auto const special = [ch] {
        const char* set = CAlphabetFilter::special();
        // The search covers strlen bytes and so excludes the terminator. Otherwise code 0 would
        // count as a special character.
        return std::memchr(set, static_cast<unsigned char>(ch & 0xFF), std::strlen(set)) != nullptr;
    };
    auto const upperLetter = [wide] { return std::iswalpha(wide) != 0 && std::iswupper(wide) != 0; };
    switch (type) {
        case 'C':
            // The sharp s, small (0xDF) and capital (0x1E9E), is accepted here explicitly,
            // whatever the character-type locale says about it. Type 'W' below has no such
            // exception.
            return ch == 0xDF || ch == 0x1E9E || upperLetter();
        case 'c':
            return std::iswalpha(wide) != 0 && std::iswlower(wide) != 0;
        case 'D':
            return std::iswdigit(wide) != 0;
        case 'W':
            return upperLetter() || std::iswdigit(wide) != 0 || special();
        case 'S':
            return special();
        case 's':
            return true;
        default:
            return false;
    }
}

int CAlphabetF::initByAscii(std::vector<int>& codes, int lcid) {
    std::string bytes;
    bytes.reserve(codes.size());
    for (int ch : codes) {
        bytes.push_back(static_cast<char>(ch & 0xFF));
    }
    std::wstring const wide =
        common::unicodeconvert::ansiToUnicode(bytes, common::unicode_convert::codePage(lcid));
    // The codes are taken as bytes of the language's code page and replaced by their decoded
    // characters. Whatever the object held before is discarded.
    codes_.assign(wide.begin(), wide.end());
    return 0;
}

int CAlphabetF::initByUnicode(const std::vector<int>& codes) {
    codes_ = codes;
    return 0;
}
