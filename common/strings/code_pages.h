// Single-byte code pages: widening of Windows 1250-1259 byte texts, the language-identifier
// (LCID) to code-page lookups, and the Cyrillic repairs of KOI8-R and Windows-1251 text that
// reached us as UTF-8 Latin-1 characters. All tables are built into the program.
#pragma once

#include <map>
#include <string>

namespace common {

namespace unicodeconvert {

// The character of `byte` in `page`. Pages 1250-1259 map 0x80-0xFF by their tables (U+FFFD where a
// page leaves the byte undefined); page 1251 also maps the control bytes 0x00-0x1F to extra
// Cyrillic letters. Every other byte, and every byte of another page, stands for itself.
wchar_t ansiToUnicode(unsigned char byte, int page);
std::wstring ansiToUnicode(const std::string& text, int page);

// The first of the pages 1250-1259 whose upper half holds `ch`; 0 when none does.
int getCodePageByUnicode(wchar_t ch);

}  // namespace unicodeconvert

// A fresh copy of the LCID to code-page map (117 entries; LCID 0 is page 1252).
std::map<int, int> getCodePages();

// Always true on this platform.
bool IsWindowsVersionOrGreater(unsigned short major, unsigned short minor, unsigned short servicePack);

namespace unicode_convert {

// The code page of `lcid`, or -1 for an LCID outside the map.
int codePage(int lcid);
// The smallest LCID whose code page is `page`, or -1 when there is none.
int lcid(int page);

// One character per byte, each widened by ansiToUnicode with the page of `lcid`.
std::wstring ansiToWStr(const std::string& text, int lcid);
// No narrowing is done on this platform: one NUL byte per character of `text`.
std::string wstrToAnsi(const std::wstring& text, int lcid);

}  // namespace unicode_convert

namespace unicodeutils {

// The upper halves of KOI8-R (128 entries) and of Windows-1251 (127 entries, 0x98 has none).
const std::map<unsigned char, wchar_t>& koi8rTable();
const std::map<unsigned char, wchar_t>& win1251Table();

// Repairs UTF-8 text in which single-byte Cyrillic bytes were carried as the characters
// U+0080-U+00FF: such characters are looked up in `table`, Cyrillic already in UTF-8 stays, and
// everything else outside ASCII becomes a blank. The text ends at its first NUL byte; blanks at
// both ends of the result are dropped.
std::string encodeStrByTable(const std::string& text, const std::map<unsigned char, wchar_t>& table);
std::string Win1251ToUtf8(const std::string& text);
std::string KOI8RToUtf8(const std::string& text);

// One character per byte: KOI8-R above 0x7F, page 1251's control letters below 0x20, ASCII between.
std::wstring ansiKOI8RToWstr(const std::string& text);

}  // namespace unicodeutils

}  // namespace common
