// The language resource tables of the shared library: locale names and case pairs by language,
// ICAO transliteration, Chinese syllables and codes, driving-licence categories, addresses and
// numeric country codes. Each is a JSON file of the resource database, cached per process in the
// global store on its first successful read (a missing file is looked for again on the next use).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/resources/global_objects_store.h"

namespace common::unicodeconvert {

// The C-library locale name of a language ("LanguageNames.json", member names read as hexadecimal
// numbers); "" when the table lacks the language or cannot be read.
std::string getLanguageName(int lcid);
// "ConvertCase.json": decimal member names to integers, as character pairs.
std::map<wchar_t, wchar_t>& getConvertCaseMap();

}  // namespace common::unicodeconvert

namespace common {

// "IcaoConvert.json": decimal keys, either a code point or LCID × 65536 + code point, to texts.
std::map<int, std::string>& getIcaoConvert();
// "ChinaUnicodes.json" and "ChinaConvert.json": named tables of hexadecimal codes.
std::map<std::string, std::map<std::string, unsigned int>>& getChinaUnicodes();
std::map<std::string, std::map<std::string, wchar_t>>& getChinaConvert();
// "DLCategories.json": a category name to the three numbers of its text "p0,p1,p2".
std::map<std::string, categoryTypes>& getDLCategoriesType();
// "ROUAddress.json": names (UTF-8 in the file) to named UTF-8 texts.
std::map<std::wstring, std::map<std::wstring, std::string>>& getROUAddresses();
// "CountriesUtils.json", its member "CountryCodesConvertToNumericCodes".
std::map<std::string, std::string>& getNumericCountryCodes();

// Loads, in this order, the language names, the ICAO table, the case pairs, the field and
// language display names, "ChinaUnicodes.json", "CountriesUtils.json" and "DLCategories.json",
// so that threads started afterwards find them read.
void initUnicodes();

}  // namespace common

namespace common::unicodeutils {

// "ChineseMapConvert.json": a Latin syllable to the 16-bit codes of its characters.
std::map<std::string, std::vector<unsigned short>>& getChineseMapConvert();

}  // namespace common::unicodeutils
