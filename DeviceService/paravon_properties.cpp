// Reader settings as clients and adapters see them: reading and writing rows by name, the
// "GetPropertyValue", "SetPropertyValue" and "SaveConfig" commands, and the persisted settings
// that start-up loads from the configuration file and "SaveConfig" writes back.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_optical.h"

namespace {

// Serves settings from four tables, one each for bool, TriBool, int and string rows. A command is
// checked for its fields, its name is looked up table by table, and the row's getter or setter
// does the work before the reply is written as JSON. Adapters reach the same rows through typed
// accessors, which can also bypass getters and setters. Persisted keys are loaded through the
// setters and saved from the rows, so the tables must be filled before either happens.
constexpr char kMissingProperty[] =
    "{\"error\": \"Can't find 'property' field which is mandatory for this command\"}";
constexpr char kMissingPropertyOrValue[] =
    "{\"error\": \"Can't find 'property'/'value' field which is mandatory for this command\"}";
constexpr char kInvalidProperty[] = "{\"error\": \"Invalid property\"}";
constexpr char kSetTrue[] = "{\"result\": true}";
constexpr char kSetFalse[] = "{\"result\": false}";
// These two lack the space after the colon that the pair above has, so sharing one pair would
// change the reply text.
constexpr char kSavedTrue[] = "{\"result\":true}";
constexpr char kSavedFalse[] = "{\"result\":false}";

std::string stringOf(const rapidjson::Value& value) {
    // Passing the length keeps any zero character inside the JSON string, where a plain C string
    // would end.
    return std::string(value.GetString(), value.GetStringLength());
}

template <class T>
void toJson(const T& value, rapidjson::Value& json, rapidjson::Document& document) {
    if constexpr (std::is_same_v<T, bool>) {
        json.SetBool(value);
    } else if constexpr (std::is_same_v<T, TriBool>) {
        // A status that is neither true nor false becomes null, so a client can tell an undecided
        // check from a failed one.
        if (value == TriBool_False || value == TriBool_True) {
            json.SetBool(value == TriBool_True);
        } else {
            json.SetNull();
        }
    } else if constexpr (std::is_same_v<T, int>) {
        json.SetInt(value);
    } else {
        // The text is copied into the document's allocator because the source is a temporary that
        // is gone before the reply is written out.
        json.SetString(value.data(), static_cast<rapidjson::SizeType>(value.size()), document.GetAllocator());
    }
}

// Whether the JSON value is one a row of type T takes, and if so the value.
template <class T>
bool fromJson(const rapidjson::Value& json, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        if (json.IsBool()) {
            value = json.GetBool();
            return true;
        }
    } else if constexpr (std::is_same_v<T, TriBool>) {
        if (json.IsBool()) {
            value = json.GetBool() ? TriBool_True : TriBool_False;
            return true;
        }
    } else if constexpr (std::is_same_v<T, int>) {
        // IsInt accepts whole numbers in the 32-bit range only: 5 passes, while 3000000000 and 5.0
        // are refused.
        if (json.IsInt()) {
            value = json.GetInt();
            return true;
        }
    } else {
        if (json.IsString()) {
            value = stringOf(json);
            return true;
        }
    }
    return false;
}

template <class T>
const Property<T>* findRow(const PropertyTable<T>& table, std::string_view name) {
    const auto row = table.find(name);
    // The pointer leads into the map itself and stays valid while the row exists; adding other
    // rows does not move it.
    return row != table.end() ? &row->second : nullptr;
}

template <class T>
bool getJson(const PropertyTable<T>& table, const std::string& name, rapidjson::Value& json,
             rapidjson::Document& document) {
    const Property<T>* row = findRow(table, name);
    if (row == nullptr) {
        return false;
    }
    toJson(row->Get(), json, document);
    return true;
}

// True when this table has the name and the value fits its type, which ends the search; the row
// is then set, and `taken` tells whether it took the value.
template <class T>
bool setFromJson(PropertyTable<T>& table, const std::string& name, const rapidjson::Value& json,
                 bool& taken) {
    const auto row = table.find(name);
    T value{};
    if (row == table.end() || !fromJson(json, value)) {
        return false;
    }
    // A read-only row leaves this false, yet the search still ends, because the right row was
    // found and has answered.
    taken = row->second.Set(value);
    return true;
}

bool writeConfigValue(const char* key, bool value) {
    return ParavonConfig::get().SetBool(key, value);
}

bool writeConfigValue(const char* key, int value) {
    return ParavonConfig::get().SetInt(key, value);
}

bool writeConfigValue(const char* key, const std::string& value) {
    return ParavonConfig::get().SetString(key, value);
}

// The rows' answers, but the stored value of a row whose getter asks the recognition library
// while that library is not loaded: its getter would answer 0 for a setting that still holds.
template <class T, std::size_t N>
void saveRows(const PropertyTable<T>& table, const std::array<const char*, N>& keys, bool libraryLoaded) {
    for (const char* key : keys) {
        const auto row = table.find(std::string_view(key));
        if (row != table.end()) {
            const Property<T>& property = row->second;
            // Among the persisted keys only VideoMode and UVExp have getters. If UVExp was set to
            // 40 and the library is not loaded, 40 is written rather than the getter's 0.
            writeConfigValue(key,
                             property.HasGetter() && !libraryLoaded ? property.Stored() : property.Get());
        }
    }
}

}  // namespace

// Each key must name a row in the table of its own type, since loading and saving skip a key they
// do not find there. The declared count must equal the number of entries: a spare slot would hold
// a null pointer, which cannot be turned into a string_view.
const std::array<const char*, 27> Paravon::_boolKeys = {
    "AutoScan",           "AutoConnect",       "QuickBoardingPassProcessing",
    "QuickMRZProcessing", "UseVideodetection", "DoLocateDocument",
    "DoDocumentType",     "DoMRZOCR",          "DoGraphics",
    "DoVisualOCR",        "DoBARCODE",         "DoMRZTestQuality",
    "DoOCRAnalize",       "DoReceiveImages",   "DoReceiveAllScannedImages",
    "RFIDPassiveAuth",    "RFIDSkipAA",        "DoRFID",
    "SaveImages",         "XMLResults",        "JSONResults",
    "XMLImageResults",    "JSONImageResults",  "GlareCompensation",
    "RotateResultImages", "SmartUV",           "RFIDTrustPKD",
};

const std::array<const char*, 14> Paravon::_intKeys = {
    "ActiveDeviceIdx",      "ActiveRfidDeviceIdx", "DoAuthenticity",
    "RFIDTerminalType",     "RFIDAuthProcType",    "RFIDBaseSMProcedure",
    "RFIDPACEPasswordType", "VideoMode",           "UVExp",
    "RFIDDatagroups",       "RFIDBaudrate",        "RFIDBufferSize",
    "RFIDAuthProcType",     "RFIDBaseSMProcedure",
};

const std::array<const char*, 3> Paravon::_stringKeys = {
    "saveResultsPath",
    "RFIDEACPKDFolder",
    "RFIDPKDFolder",
};

// The specialisations stand ahead of Properties and StoreValue because a specialisation must be
// declared before the first use that would instantiate it.
template <>
PropertyTable<bool>& Paravon::Table<bool>() {
    return boolProperties_;
}

template <>
PropertyTable<TriBool>& Paravon::Table<TriBool>() {
    return triBoolProperties_;
}

template <>
PropertyTable<int>& Paravon::Table<int>() {
    return intProperties_;
}

template <>
PropertyTable<std::string>& Paravon::Table<std::string>() {
    return stringProperties_;
}

template <class T>
const PropertyTable<T>& Paravon::Properties() const {
    // The cast only reuses the non-const lookup; callers receive a const reference.
    return const_cast<Paravon*>(this)->Table<T>();
}

template <class T>
T Paravon::GetProperty(std::string_view name) const {
    const Property<T>* row = findRow(Properties<T>(), name);
    // This may run an adapter's getter on the calling thread. An unknown name gives false, 0 or
    // empty text, which looks the same as a row holding that value.
    return row != nullptr ? row->Get() : T{};
}

template <class T>
T Paravon::GetStoredValue(std::string_view name) const {
    const Property<T>* row = findRow(Properties<T>(), name);
    return row != nullptr ? row->Stored() : T{};
}

// Writes the value without running the setter, which lets a setter store its own row without
// calling itself, and lets adapters update rows that are read-only to clients. An unknown name is
// ignored and creates no row. The type_identity_t parameter takes no part in deduction, so callers
// name T and the value converts to it.
template <class T>
void Paravon::StoreValue(std::string_view name, const std::type_identity_t<T>& value) {
    auto& table = Table<T>();
    const auto row = table.find(name);
    if (row != table.end()) {
        row->second.Store(value);
    }
}

// The template bodies are in a source file, so the instantiations that other sources link against
// must be made here; a new row type needs its own line.
#define PARAVON_PROPERTY_ACCESS(T)                                   \
    template const PropertyTable<T>& Paravon::Properties<T>() const; \
    template T Paravon::GetProperty<T>(std::string_view) const;      \
    template T Paravon::GetStoredValue<T>(std::string_view) const;   \
    template void Paravon::StoreValue<T>(std::string_view, const std::type_identity_t<T>&);
PARAVON_PROPERTY_ACCESS(bool)
PARAVON_PROPERTY_ACCESS(TriBool)
PARAVON_PROPERTY_ACCESS(int)
PARAVON_PROPERTY_ACCESS(std::string)
#undef PARAVON_PROPERTY_ACCESS

bool Paravon::GetPropertyValueImpl(const std::string& name, rapidjson::Value& value,
                                   rapidjson::Document& document) {
    // The first table that has the name answers and the rest are not searched, so a single getter
    // runs.
    return getJson(boolProperties_, name, value, document) ||
           getJson(triBoolProperties_, name, value, document) ||
           getJson(intProperties_, name, value, document) ||
           getJson(stringProperties_, name, value, document);
}

bool Paravon::SetPropertyValueImpl(const std::string& name, const rapidjson::Value& value) {
    bool taken = false;
    // The type counts as well as the name: true for DoAuthenticity is refused by the int row,
    // matches nothing else and leaves `taken` false. The chain's own result is dropped because it
    // tells only whether a fitting row was found, not whether that row accepted the value.
    setFromJson(boolProperties_, name, value, taken) || setFromJson(triBoolProperties_, name, value, taken) ||
        setFromJson(intProperties_, name, value, taken) || setFromJson(stringProperties_, name, value, taken);
    return taken;
}

bool Paravon::GetPropertyValue(const rapidjson::Document& request, std::string& reply) {
    // FindMember requires the request to be a JSON object. Errors are reported in the reply, and
    // the handler returns true for them too.
    const auto property = request.FindMember("property");
    if (property == request.MemberEnd() || !property->value.IsString()) {
        reply = kMissingProperty;
        return true;
    }
    rapidjson::Document document(rapidjson::kObjectType);
    rapidjson::Value value;
    if (!GetPropertyValueImpl(stringOf(property->value), value, document)) {
        reply = kInvalidProperty;
        return true;
    }
    // AddMember moves the value into the document, leaving the local one null. Both use the same
    // allocator, so the text lives until it has been written out.
    document.AddMember("result", value, document.GetAllocator());
    reply = JsonDocumentStringify(document);
    return true;
}

bool Paravon::SetPropertyValue(const rapidjson::Document& request, std::string& reply) {
    const auto property = request.FindMember("property");
    const auto value = request.FindMember("value");
    // A null, a fraction, an array or an object gets the error reply here. An accepted type that
    // does not suit the row, an unknown name or a read-only row gets a false result instead.
    if (property == request.MemberEnd() || !property->value.IsString() || value == request.MemberEnd() ||
        !(value->value.IsString() || value->value.IsInt() || value->value.IsBool())) {
        reply = kMissingPropertyOrValue;
        return true;
    }
    reply = SetPropertyValueImpl(stringOf(property->value), value->value) ? kSetTrue : kSetFalse;
    return true;
}

bool Paravon::SaveConfig(const rapidjson::Document&, std::string& reply) {
    reply = SaveConfigImpl() ? kSavedTrue : kSavedFalse;
    return true;
}

void Paravon::LoadSettings() {
    const auto load = [](auto& table, const auto& keys) {
        using T = typename std::remove_reference_t<decltype(table)>::mapped_type::value_type;
        for (const char* key : keys) {
            const auto row = table.find(std::string_view(key));
            if (row != table.end()) {
                // Set rather than Store, so the adapters' setters run and loaded values take
                // effect, for example in the optical mode word.
                row->second.Set(GetSetting<T>(key));
            }
        }
    };
    load(boolProperties_, _boolKeys);
    load(intProperties_, _intKeys);
    load(stringProperties_, _stringKeys);
}

bool Paravon::SaveConfigImpl() {
    // The library reports a version whenever it is loaded.
    const bool libraryLoaded = !optical_->Get_OrlithVersion().empty();
    // The library's state is determined once beforehand, so the three tables are saved by the same
    // rule.
    saveRows(boolProperties_, _boolKeys, libraryLoaded);
    saveRows(intProperties_, _intKeys, libraryLoaded);
    saveRows(stringProperties_, _stringKeys, libraryLoaded);
    return ParavonConfig::get().SaveConfig();
}
