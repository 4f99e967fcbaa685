// Readers of the language resource tables. Each table has its member conversion here; loading,
// caching and locking follow cachedTable.
#include "common/strings/language/language_tables.h"

#include <json/value.h>

#include "common/container/fields/field_types.h"
#include "common/strings/language/cached_table.h"
#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"

namespace common {

namespace {

using global::GlobalObjectsStore;
using language_tables::anyRoot;
using language_tables::cachedTable;
using language_tables::nonEmptyObject;

// Shared by the root check and the fill of getNumericCountryCodes, so the member that is tested
// for is the member that is read.
constexpr char const* kNumericCodesMember = "CountryCodesConvertToNumericCodes";

// Named tables whose values are objects of hexadecimal texts; an inner table without entries is
// left out.
template <class Code>
void fillHexTables(Json::Value const& root, std::map<std::string, std::map<std::string, Code>>& table) {
    for (std::string const& name : root.getMemberNames()) {
        Json::Value const& inner = root[name];
        // Collected in a local map and moved in only when complete: if asString throws on an array
        // or object value, no half-filled inner table is left under this name.
        std::map<std::string, Code> codes;
        for (std::string const& key : inner.getMemberNames()) {
            // The text is read in base 16, so "4E00" is stored as 19968. A JSON number would pass
            // through asString first and have its decimal digits read as hexadecimal: 20 gives 32.
            codes[key] = static_cast<Code>(StringUtils::toInt(inner[key].asString(), 16));
        }
        if (!codes.empty()) {
            table[name] = std::move(codes);
        }
    }
}

}  // namespace

namespace unicodeconvert {

// Returns a copy of the name, empty when the language has no entry; LocaleCache in
// case_mapping.cpp turns the empty name into the environment's locale.
std::string getLanguageName(int lcid) {
    auto const& names = cachedTable(&GlobalObjectsStore::languageNames, "LanguageNames.json", anyRoot,
                                    [](Json::Value const& root, std::map<int, std::string>& table) {
                                        for (std::string const& name : root.getMemberNames()) {
                                            // Keys are hexadecimal here, unlike the decimal ones
                                            // of the tables below: "042A" is stored under 1066,
                                            // the number callers pass as lcid.
                                            table[StringUtils::toInt(name, 16)] = root[name].asString();
                                        }
                                    });
    // Looked up under the lock because cachedTable may have returned a table that is still empty,
    // which another thread can fill once the file appears. cachedTable has released the mutex by
    // now; it is not recursive, so the two locks must not nest.
    return language_tables::readLocked(names, [lcid](std::map<int, std::string> const& table) {
        // find adds nothing on a miss. An inserted blank entry would make the table non-empty, and
        // cachedTable would then take it as loaded.
        auto const found = table.find(lcid);
        return found == table.end() ? std::string() : found->second;
    });
}

// The reference is to the store's own table and is handed out without the lock. Adding an entry to
// it while it is empty would stop cachedTable from ever loading the file.
std::map<wchar_t, wchar_t>& getConvertCaseMap() {
    return cachedTable(&GlobalObjectsStore::convertCase, "ConvertCase.json", anyRoot,
                       [](Json::Value const& root, std::map<wchar_t, wchar_t>& table) {
                           for (std::string const& name : root.getMemberNames()) {
                               // Key and value are both decimal character codes, but the key is
                               // text and the value a JSON number: "97" with 65 maps code 97 to
                               // 65. A value given as text makes asInt throw.
                               table[static_cast<wchar_t>(StringUtils::toInt(name, 10))] =
                                   static_cast<wchar_t>(root[name].asInt());
                           }
                       });
}

}  // namespace unicodeconvert

std::map<int, std::string>& getIcaoConvert() {
    return cachedTable(&GlobalObjectsStore::icaoConvert, "IcaoConvert.json", anyRoot,
                       [](Json::Value const& root, std::map<int, std::string>& table) {
                           for (std::string const& name : root.getMemberNames()) {
                               table[StringUtils::toInt(name, 10)] = root[name].asString();
                           }
                       });
}

// The root check matters because getMemberNames throws on an array or a scalar; with it such a
// file just leaves the table empty, and a later call tries again.
std::map<std::string, std::map<std::string, unsigned int>>& getChinaUnicodes() {
    return cachedTable(&GlobalObjectsStore::chinaUnicodes, "ChinaUnicodes.json", nonEmptyObject,
                       fillHexTables<unsigned int>);
}

// Same file layout and reader as getChinaUnicodes; only the type the codes are cast to differs.
std::map<std::string, std::map<std::string, wchar_t>>& getChinaConvert() {
    return cachedTable(&GlobalObjectsStore::chinaConvert, "ChinaConvert.json", nonEmptyObject,
                       fillHexTables<wchar_t>);
}

std::map<std::string, categoryTypes>& getDLCategoriesType() {
    return cachedTable(&GlobalObjectsStore::licenceCategories, "DLCategories.json", nonEmptyObject,
                       [](Json::Value const& root, std::map<std::string, categoryTypes>& table) {
                           for (std::string const& name : root.getMemberNames()) {
                               auto const pieces = StringUtils::Split(root[name].asString(), ',');
                               // An entry without exactly three pieces is skipped and the others
                               // still load; the indexing below relies on this count.
                               if (pieces.size() != 3) {
                                   continue;
                               }
                               // The first piece goes last: "5,10,20" gives {10, 20, 5}. The order
                               // must match the members of categoryTypes.
                               table[name] = categoryTypes{StringUtils::toInt(pieces[1], 10),
                                                           StringUtils::toInt(pieces[2], 10),
                                                           StringUtils::toInt(pieces[0], 10)};
                           }
                       });
}

std::map<std::wstring, std::map<std::wstring, std::string>>& getROUAddresses() {
    using Addresses = std::map<std::wstring, std::map<std::wstring, std::string>>;
    return cachedTable(&GlobalObjectsStore::addresses, "ROUAddress.json", nonEmptyObject,
                       [](Json::Value const& root, Addresses& table) {
                           for (std::string const& name : root.getMemberNames()) {
                               Json::Value const& inner = root[name];
                               std::map<std::wstring, std::string> entries;
                               for (std::string const& key : inner.getMemberNames()) {
                                   // Only the keys of both levels become wide; the address texts
                                   // stay narrow, as jsoncpp returns them.
                                   entries[UnicodeUtils::UncheckedUtf8ToWStr(key)] = inner[key].asString();
                               }
                               if (!entries.empty()) {
                                   table[UnicodeUtils::UncheckedUtf8ToWStr(name)] = std::move(entries);
                               }
                           }
                       });
}

std::map<std::string, std::string>& getNumericCountryCodes() {
    return cachedTable(
        &GlobalObjectsStore::numericCountryCodes, "CountriesUtils.json",
        [](Json::Value const& root) { return nonEmptyObject(root) && root.isMember(kNumericCodesMember); },
        [](Json::Value const& root, std::map<std::string, std::string>& table) {
            // Only this member of the file is used. The root check tests for an object before
            // calling isMember, which throws on other non-null values.
            Json::Value const& codes = root[kNumericCodesMember];
            for (std::string const& name : codes.getMemberNames()) {
                table[name] = codes[name].asString();
            }
        });
}

// Loads tables ahead of their first use; the results are dropped, and the arguments need not name
// existing entries, since getLanguageName loads its whole table whatever the id. Tables not
// requested here still load on demand. An exception from one call skips those after it.
void initUnicodes() {
    unicodeconvert::getLanguageName(0);
    getIcaoConvert();
    unicodeconvert::getConvertCaseMap();
    field::textFieldName(static_cast<eVisualFieldType>(0));
    field::graphicFieldName(static_cast<eGraphicFieldType>(201));
    field::lcidName(0);
    getChinaUnicodes();
    getNumericCountryCodes();
    getDLCategoriesType();
}

}  // namespace common

namespace common::unicodeutils {

std::map<std::string, std::vector<unsigned short>>& getChineseMapConvert() {
    using Syllables = std::map<std::string, std::vector<unsigned short>>;
    return cachedTable(&global::GlobalObjectsStore::chineseMap, "ChineseMapConvert.json",
                       language_tables::anyRoot, [](Json::Value const& root, Syllables& table) {
                           for (std::string const& name : root.getMemberNames()) {
                               Json::Value const& codes = root[name];
                               // Sized up front and filled by index. A null or scalar value has
                               // size 0 and is stored as an empty list, whereas fillHexTables
                               // drops empty inner tables.
                               std::vector<unsigned short> values(codes.size());
                               for (Json::ArrayIndex i = 0; i < codes.size(); ++i) {
                                   // Codes are JSON numbers cut to 16 bits where unsigned short
                                   // has that width: 19968 is kept, 65537 would become 1.
                                   values[i] = static_cast<unsigned short>(codes[i].asInt());
                               }
                               table[name] = std::move(values);
                           }
                       });
}

}  // namespace common::unicodeutils
