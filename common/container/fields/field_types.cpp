// Field and language names come from resource tables cached in the process-wide store. The
// store's table mutex guards every fill and read of the caches; the file itself is read and
// parsed outside the lock, and a table read meanwhile by another thread is kept as it is.
#include "common/container/fields/field_types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/resource_lookup.h"
#include "common/strings/string_utils.h"

namespace common::field {

namespace {

constexpr char const* unknownName = "<unknown>";

using NameCache = std::map<int, std::string> global::GlobalObjectsStore::*;

struct NameTable {
    char const* file;
    char const* member;  // the object holding the names; null for the root itself
    NameCache cache;
};

constexpr NameTable textFieldTable{"TextFieldName.json", "TextFieldName",
                                   &global::GlobalObjectsStore::textFieldNames};
constexpr NameTable graphicFieldTable{"TextFieldName.json", "GraphicFieldName",
                                      &global::GlobalObjectsStore::graphicFieldNames};
constexpr NameTable lcidTable{"LcidName.json", nullptr, &global::GlobalObjectsStore::lcidNames};

// The table's names by number; empty when the file is missing or holds no such object. Member
// names are read as decimal numbers (a name that is none reads 0), a later member replacing an
// earlier one of the same number. Values that are objects or arrays are skipped.
std::map<int, std::string> readNames(NameTable const& table) {
    std::map<int, std::string> names;
    std::string text;
    common::resources::getFile(table.file, text);
    if (text.empty()) {
        return names;
    }
    Json::Value root;
    if (common::jsoncpp::convert(text, root) != common::container::jsoncpp::parsed) {
        return names;
    }
    Json::Value const* object = &root;
    if (table.member != nullptr) {
        if (!root.isObject() || !root.isMember(table.member)) {
            return names;
        }
        object = &root[table.member];
    }
    if (!object->isObject()) {
        return names;
    }
    for (std::string const& name : object->getMemberNames()) {
        Json::Value const& value = (*object)[name];
        if (value.isConvertibleTo(Json::stringValue)) {
            names[StringUtils::toInt(name, 10)] = value.asString();
        }
    }
    return names;
}

std::string nameIn(std::map<int, std::string> const& names, int key) {
    auto const found = names.find(key);
    return found == names.end() ? unknownName : found->second;
}

std::string lookUp(NameTable const& table, int key) {
    global::GlobalObjectsStore& store = global::getStore();
    {
        std::lock_guard<std::mutex> const lock(store.tablesMutex);
        std::map<int, std::string> const& cache = store.*table.cache;
        if (!cache.empty()) {
            return nameIn(cache, key);
        }
    }
    std::map<int, std::string> names = readNames(table);
    std::lock_guard<std::mutex> const lock(store.tablesMutex);
    std::map<int, std::string>& cache = store.*table.cache;
    if (cache.empty()) {
        cache = std::move(names);
    }
    return nameIn(cache, key);
}

// Field types holding a check digit, and in the same order the types of their checksums.
constexpr std::array<int, 21> checkdigitFields() {
    return {81, 82, 55, 80, 84, 376, 86, 150, 151, 152, 467, 195, 85, 83, 361, 156, 148, 88, 87, 198, 89};
}

constexpr std::array<int, 21> checksumFields() {
    return {41, 42, 54, 40, 44, 375, 46, 153, 154, 155, 466, 194, 45, 43, 360, 157, 149, 48, 47, 197, 49};
}

template <size_t N>
bool isOneOf(std::array<int, N> const& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::string textFieldName(eVisualFieldType type) {
    return lookUp(textFieldTable, type);
}

std::string graphicFieldName(eGraphicFieldType type) {
    return lookUp(graphicFieldTable, type);
}

std::string lcidName(int lcid) {
    return lookUp(lcidTable, lcid);
}

void setFieldType(TDocVisualExtendedField& field, eVisualFieldType type, std::string const& name) {
    field.FieldType = type;
    std::string const text =
        name.empty() ? textFieldName(static_cast<eVisualFieldType>(type & 0xFFFF)) : name;
    strcpy_s(field.FieldName, sizeof(field.FieldName), text.c_str());
}

void setFieldType(TDocGraphicField& field, eGraphicFieldType type) {
    field.FieldType = type;
    strcpy_s(field.FieldName, sizeof(field.FieldName), graphicFieldName(type).c_str());
}

int getFullFieldType(eVisualFieldType type, eLcids lcid) {
    return static_cast<int>((static_cast<uint32_t>(lcid) << 16) | (static_cast<uint32_t>(type) & 0xFFFF));
}

std::pair<int, int> splitFullFieldType(int fullType) {
    auto const bits = static_cast<uint32_t>(fullType);
    return {static_cast<int>(bits & 0xFFFF), static_cast<int>(bits >> 16)};
}

eZAVO_ResultType getContTypeFromPortraitType(eInputFaceType type) {
    switch (static_cast<int>(type)) {
        case 2:
            return RFID_ResultType_RFID_ImageData;
        case 3:
        case 4:
            return ZAVO_ResultType_LivePortrait;
        case 5:
            return ZAVO_ResultType_ExtPortrait;
        default:
            return ZAVO_ResultType_Graphics;
    }
}

bool isHebrew(int lcid) {
    return lcid == 1037;
}

bool isKorean(int lcid) {
    return lcid == 1042;
}

bool isUrdu(int lcid) {
    return lcid == 1056;
}

bool isFarsi(int lcid) {
    return lcid == 1065 || lcid == 1123 || lcid == 2137;
}

bool isArabic(int lcid) {
    constexpr std::array<int, 21> arabicScript{1025,  1056,  1065,  1123,  2049,  2137,  3073,
                                               4096,  4097,  5121,  6145,  7169,  8193,  9217,
                                               10241, 11265, 12289, 13313, 14337, 15361, 16385};
    return isOneOf(arabicScript, lcid);
}

std::string convertBarcodeTypeToIATA(int barcodeType) {
    switch (barcodeType) {
        case 1:
            return "7";
        case 2:
            return "3";
        case 4:
            return "0";
        case 5:
            return "6";
        case 6:
            return "9";
        case 13:
            return "A";
        case 14:
            return "5";
        case 15:
            return "L";
        case 16:
            return "4";
        default:
            return {};
    }
}

bool isCheckdigitFieldType(eVisualFieldType type) {
    return isOneOf(checkdigitFields(), type);
}

bool isChecksumFieldType(eVisualFieldType type) {
    return isOneOf(checkdigitFields(), type) || isOneOf(checksumFields(), type);
}

int convertTypeCheckdigitToChecksum(eVisualFieldType type) {
    constexpr std::array<int, 21> digits = checkdigitFields();
    auto const found = std::find(digits.begin(), digits.end(), type);
    return found == digits.end() ? -1 : checksumFields()[static_cast<size_t>(found - digits.begin())];
}

}  // namespace common::field
