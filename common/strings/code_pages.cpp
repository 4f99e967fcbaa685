// Lookups over the built-in code-page tables (code_page_tables.cpp) and the Cyrillic repair of
// UTF-8 text that carries single-byte page bytes as Latin-1 characters.
#include "common/strings/code_pages.h"

#include <algorithm>

#include "common/strings/code_page_tables.h"
#include "common/strings/unicode_utils.h"

namespace common {

using unicodeconvert::detail::firstCodePage;
using unicodeconvert::detail::lastCodePage;
using unicodeconvert::detail::LcidCodePages;
using unicodeconvert::detail::UnicodeTable;

namespace {

// Widens single-byte text by indexing constant tables, and maps language identifiers to code pages
// and back. The one-byte ansiToUnicode is the base for the string overload, for ansiToWStr and for
// the lower half of ansiKOI8RToWstr. The repair functions take another path: they hand a map,
// built once on first use, to encodeStrByTable, which decodes UTF-8 pairs and encodes the result
// again. A failed lookup shows as 0, -1 or a blank, not as an exception.
constexpr int kCyrillicPage = 1251;
// The one byte page 1251 leaves undefined.
constexpr unsigned char kUndefined1251Byte = 0x98;

// Restores the byte value that the row leaves implicit: index 0 becomes key 0x80 and index 127
// becomes key 0xFF.
std::map<unsigned char, wchar_t> upperHalfMap(const std::array<wchar_t, 128>& row) {
    std::map<unsigned char, wchar_t> table;
    for (std::size_t i = 0; i < row.size(); ++i) {
        table.emplace(static_cast<unsigned char>(0x80 + i), row[i]);
    }
    return table;
}

}  // namespace

namespace unicodeconvert {

wchar_t ansiToUnicode(unsigned char byte, int page) {
    if (byte < 0x20 && page == kCyrillicPage) {
        return detail::UnicodeTable1251_16[byte];
    }
    // The range test guards the row index below, so page -1, which codePage returns for an unknown
    // LCID, falls through to plain widening.
    if (byte >= 0x80 && page >= firstCodePage && page <= lastCodePage) {
        // For byte 0xC0 of page 1251 this reads row 1, column 0x40.
        return UnicodeTable[static_cast<std::size_t>(page - firstCodePage)][byte - 0x80];
    }
    return static_cast<wchar_t>(byte);
}

std::wstring ansiToUnicode(const std::string& text, int page) {
    std::wstring wide(text.size(), L'\0');
    std::transform(text.begin(), text.end(), wide.begin(),
                   [page](char c) { return ansiToUnicode(static_cast<unsigned char>(c), page); });
    return wide;
}

// Searches the pages in ascending order, so a character that several pages share reports the
// lowest of them. Only upper halves are searched.
int getCodePageByUnicode(wchar_t ch) {
    for (std::size_t row = 0; row < UnicodeTable.size(); ++row) {
        const auto& characters = UnicodeTable[row];
        if (std::find(characters.begin(), characters.end(), ch) != characters.end()) {
            return firstCodePage + static_cast<int>(row);
        }
    }
    return 0;
}

}  // namespace unicodeconvert

std::map<int, int> getCodePages() {
    std::map<int, int> pages;
    for (const auto& entry : LcidCodePages) {
        pages.emplace(entry.lcid, entry.page);
    }
    return pages;
}

bool IsWindowsVersionOrGreater(unsigned short, unsigned short, unsigned short) {
    return true;
}

namespace unicode_convert {

int codePage(int lcid) {
    // Halving depends on the table being ordered by LCID; an entry out of place could make its
    // neighbours unfindable.
    const auto found = std::lower_bound(LcidCodePages.begin(), LcidCodePages.end(), lcid,
                                        [](const auto& entry, int key) { return entry.lcid < key; });
    return found != LcidCodePages.end() && found->lcid == lcid ? found->page : -1;
}

int lcid(int page) {
    // The table is ordered by LCID, so the first hit is the smallest.
    const auto found = std::find_if(LcidCodePages.begin(), LcidCodePages.end(),
                                    [page](const auto& entry) { return entry.page == page; });
    return found != LcidCodePages.end() ? found->lcid : -1;
}

// An LCID outside the map is no error: its page is -1, and each byte then becomes the character of
// the same value.
std::wstring ansiToWStr(const std::string& text, int lcid) {
    return unicodeconvert::ansiToUnicode(text, codePage(lcid));
}

std::string wstrToAnsi(const std::wstring& text, int) {
    return std::string(text.size(), '\0');
}

}  // namespace unicode_convert

namespace unicodeutils {

const std::map<unsigned char, wchar_t>& koi8rTable() {
    static const std::map<unsigned char, wchar_t> table =
        upperHalfMap(unicodeconvert::detail::Koi8rUpperHalf);
    return table;
}

const std::map<unsigned char, wchar_t>& win1251Table() {
    static const std::map<unsigned char, wchar_t> table = [] {
        auto map = upperHalfMap(UnicodeTable[kCyrillicPage - firstCodePage]);
        // Without the entry, encodeStrByTable misses on this byte and writes a blank instead of
        // the table's filler character.
        map.erase(kUndefined1251Byte);
        return map;
    }();
    return table;
}

std::string encodeStrByTable(const std::string& text, const std::map<unsigned char, wchar_t>& table) {
    // Without a NUL, find returns npos, the largest size_t, so min picks the text size.
    const std::size_t length = std::min(text.find('\0'), text.size());
    std::wstring wide;
    wide.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            wide.push_back(static_cast<wchar_t>(byte));
            ++i;
            continue;
        }
        if (byte & 0x20) {
            // Neither a two-byte lead nor a Latin-1 carrier: a three- or four-byte sequence or a
            // stray continuation byte, each byte of which becomes a blank.
            wide.push_back(L' ');
            ++i;
            continue;
        }
        // A lead byte at the very end gets 0 as its partner, which avoids reading past the text.
        // The index may then overshoot length by one, which the loop condition tolerates.
        const auto next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0u;
        i += 2;
        // Joins five bits of the lead with six of the next byte: 0xD0 0x90 gives 0x10 << 6 | 0x10
        // = U+0410.
        const wchar_t value = static_cast<wchar_t>(((byte & 0x1Fu) << 6) | (next & 0x3Fu));
        if (value >= 0x0410 && value <= 0x044F) {
            wide.push_back(value);
        } else if ((byte & 0x1E) == 0x02) {
            // U+0080-U+00FF: a single-byte page byte carried as a Latin-1 character.
            const auto found = table.find(static_cast<unsigned char>(value & 0xFF));
            // With the 1251 table, the pair 0xC3 0x80 decodes to U+00C0, is looked up as byte 0xC0
            // and comes out as U+0410.
            wide.push_back(found != table.end() ? found->second : L' ');
        } else if (value == 0x0402 || value == 0x0403) {
            wide.push_back(value);
        } else {
            wide.push_back(L' ');
        }
    }
    const auto first = wide.find_first_not_of(L' ');
    // Text that is empty or all blanks must leave here, as npos is no valid start for substr.
    if (first == std::wstring::npos) {
        return {};
    }
    const auto last = wide.find_last_not_of(L' ');
    return UnicodeUtils::UncheckedWStrToUtf8(wide.substr(first, last - first + 1));
}

// Expects UTF-8 carrying 1251 bytes as characters, not raw 1251 bytes; those belong to
// ansiToUnicode.
std::string Win1251ToUtf8(const std::string& text) {
    return encodeStrByTable(text, win1251Table());
}

std::string KOI8RToUtf8(const std::string& text) {
    return encodeStrByTable(text, koi8rTable());
}

// Takes raw KOI8-R bytes, unlike KOI8RToUtf8, and keeps the length, embedded NULs included.
std::wstring ansiKOI8RToWstr(const std::string& text) {
    const auto& koi8r = unicodeconvert::detail::Koi8rUpperHalf;
    std::wstring wide(text.size(), L'\0');
    std::transform(text.begin(), text.end(), wide.begin(), [&koi8r](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 ? koi8r[byte - 0x80] : unicodeconvert::ansiToUnicode(byte, kCyrillicPage);
    });
    return wide;
}

}  // namespace unicodeutils

}  // namespace common
