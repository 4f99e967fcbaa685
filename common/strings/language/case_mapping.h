// Letter case and character classes of wide characters by the rules of a language, named by its
// Windows language identifier (LCID). The language's C-library locale comes from the resource
// table "LanguageNames.json"; a language without an entry, or whose locale is not installed, is
// handled by the environment's locale. The process's own locale is never switched, so these may
// run on any thread beside any other locale-dependent code.
#pragma once

#include <string>

namespace common::unicode_convert {

// towupper of the language; for LCID 1066 (Vietnamese), U+00EC always gives U+00CC.
wchar_t toUpper(wchar_t ch, int lcid);
std::wstring toUpper(std::wstring const& text, int lcid);
// towlower of the language.
wchar_t toLower(wchar_t ch, int lcid);
std::wstring toLower(std::wstring const& text, int lcid);
bool isUpper(wchar_t ch, int lcid);
bool isLower(wchar_t ch, int lcid);
// Upper or lower case: a letter of a script without case is not alphabetic by this test.
bool isAlpha(wchar_t ch, int lcid);
// True when every character is upper case in the language or occurs in `allowed`; true for "".
bool isUpperStr(std::wstring const& text, int lcid, std::wstring const& allowed);

}  // namespace common::unicode_convert
