// Database check, binding, device and status records as JSON. Pointer members of these packed
// records are only ever read or stored by value, never bound to a reference.
#include "common/container/json/records_checks_json.h"

#include <algorithm>
#include <cstring>

#include "common/container/json/json_arrays.h"
#include "common/container/json/records_status_json.h"

namespace common::container::json {

namespace {

// The caller owns the returned array. Storing it in a record replaces the earlier pointer without
// freeing that text.
char* textCopy(rapidjson::Value& object, const char* name) {
    return charArrayFromJson(object, name);
}

// The identifier as 16 bytes in text order: the three integer parts most significant byte first,
// then the last eight bytes as stored.
_GUID guidRecord(const common::uuids::Guid& guid) {
    const auto& bytes = guid.bytes();
    _GUID record{};
    // The bytes are widened before the shift, because a byte of 0x80 or more shifted left by 24 as
    // an int would reach the sign bit. The text 00112233-4455-6677-8899-aabbccddeeff gives Data1
    // 0x00112233, whatever the byte order of the machine.
    record.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                   static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    // In the same example the bytes 0x44 and 0x55 give 0x4455. The shift is done as int and its
    // result fits 16 bits, so the cast loses nothing.
    record.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    record.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    // Data4 is a run of bytes with no order to convert: 88 99 aa bb cc dd ee ff in the example.
    std::memcpy(record.Data4, bytes.data() + 8, 8);
    return record;
}

}  // namespace

rapidjson::Value ToJson(const TDatabaseCheck& check, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("recordsCount", check.recordsCount, allocator);
    // The flag before the allocator decides about empty texts: true writes the key anyway, false
    // leaves it out. The casts pass pointer values, so nothing binds to the packed members.
    AddStringMember(object, static_cast<const char*>(check.recordsJson), "recordsJson", true, allocator);
    AddStringMember(object, static_cast<const char*>(check.sqlRequest), "sqlRequest", false, allocator);
    AddStringMember(object, static_cast<const char*>(check.recordsXml), "recordsXml", true, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDatabaseCheck& check) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, check.recordsCount, "recordsCount");
    // recordsCount keeps its value when its key is missing, but the three pointers are replaced in
    // any case. Texts that the record owned before must be freed by the caller first.
    check.recordsJson = textCopy(value, "recordsJson");
    check.sqlRequest = textCopy(value, "sqlRequest");
    check.recordsXml = textCopy(value, "recordsXml");
    return true;
}

rapidjson::Value ToJson(const TBindingResultsList& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("nLayers", list.nLayers, allocator);
    rapidjson::Value results(rapidjson::kArrayType);
    const TBindingResult* const entries = list.pArrayResults;
    // A null pointer or an nLayers of zero or less gives an empty array, while nLayers itself is
    // still written as stored.
    if (entries != nullptr) {
        for (int32_t i = 0; i < list.nLayers; ++i) {
            results.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("pArrayResults", results, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TBindingResultsList& list) {
    // No value is refused here: the function returns true on its single path, and without usable
    // members the empty list set here remains. An earlier pArrayResults is dropped, not freed.
    list.nLayers = 0;
    list.pArrayResults = nullptr;
    // Locals take the values because the readers fill their targets through references and
    // pointers, which must not be bound to packed members.
    int32_t layers = 0;
    intFromJson(value, layers, "nLayers");
    TBindingResult* results = nullptr;
    ArrayFromJson<TBindingResult>(value, &results, "pArrayResults");
    // A walker of nLayers must not pass the results allocated: none without an array, else as
    // many as the array held.
    rapidjson::Value& array = GetMember(value, "pArrayResults");
    // Size is unsigned, so both sides are compared as signed 64-bit numbers; as unsigned 32-bit
    // ones, an nLayers of -1 would count as 4294967295 and be replaced by the array's length. Five
    // layers with three results become 3, two layers stay 2.
    const int64_t allocated = results != nullptr ? static_cast<int64_t>(array.Size()) : 0;
    if (layers > allocated) {
        layers = static_cast<int32_t>(allocated);
    }
    list.nLayers = layers;
    list.pArrayResults = results;
    return true;
}

rapidjson::Value ToJson(const TQuorvexDeviceProperties& device, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("DeviceType", device.DeviceType, allocator);
    object.AddMember("Lights", device.Lights, allocator);
    object.AddMember("SerialNumber", device.SerialNumber, allocator);
    object.AddMember("Features", device.Features, allocator);
    object.AddMember("DeviceCtrl", device.DeviceCtrl, allocator);
    AddStringMember(object, static_cast<const char*>(device.DirectShowName), "DirectShowName", false,
                    allocator);
    AddStringMember(object, static_cast<const char*>(device.SystemUID), "SystemUID", false, allocator);
    AddStringMember(object, static_cast<const char*>(device.Name), "Name", false, allocator);
    object.AddMember("AvailableVideoModes", device.AvailableVideoModes, allocator);
    // The cast makes a 64-bit temporary, so AddMember gets a plain value and not a reference into
    // the packed record.
    object.AddMember("LabelSerialNumber", static_cast<uint64_t>(device.LabelSerialNumber), allocator);
    AddStringMember(object, static_cast<const char*>(device.LabelSerialNumberStr), "LabelSerialNumberStr",
                    false, allocator);
    object.AddMember("CameraSerialNumber", static_cast<uint64_t>(device.CameraSerialNumber), allocator);
    // The identifier is copied out first, so that the Guid is built from an aligned local and not
    // from the packed member.
    const _GUID stored = device.CameraGuid;
    const common::uuids::Guid guid(stored);
    // An identifier equal to a default-built Guid is left out. The reader starts from the same
    // default, so a missing key reads back as that identifier.
    if (guid != common::uuids::Guid()) {
        AddStringMember(object, common::uuids::to_string(guid), "CameraGuid", true, allocator);
    }
    return object;
}

bool FromJson(rapidjson::Value& value, TQuorvexDeviceProperties& device) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, device.DeviceType, "DeviceType");
    uintFromJson(value, device.Lights, "Lights");
    uintFromJson(value, device.SerialNumber, "SerialNumber");
    uintFromJson(value, device.Features, "Features");
    uintFromJson(value, device.DeviceCtrl, "DeviceCtrl");
    // Unlike the numbers around them, the text pointers are replaced even when their keys are
    // missing.
    device.DirectShowName = textCopy(value, "DirectShowName");
    device.SystemUID = textCopy(value, "SystemUID");
    device.Name = textCopy(value, "Name");
    uintFromJson(value, device.AvailableVideoModes, "AvailableVideoModes");
    // The local starts with the stored number, so a missing key writes the same value back.
    uint64_t number = device.LabelSerialNumber;
    uint64FromJson(value, number, "LabelSerialNumber");
    device.LabelSerialNumber = number;
    device.LabelSerialNumberStr = textCopy(value, "LabelSerialNumberStr");
    // The local is loaded again before the second read; without this, a missing CameraSerialNumber
    // would take over the label's number.
    number = device.CameraSerialNumber;
    uint64FromJson(value, number, "CameraSerialNumber");
    device.CameraSerialNumber = number;
    // The Guid begins at its default and not at the record's identifier, so a missing key does not
    // keep the stored one.
    common::uuids::Guid guid;
    guidFromJson(value, guid, "CameraGuid");
    device.CameraGuid = guidRecord(guid);
    return true;
}

rapidjson::Value ToJson(const TDeviceType& device, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("devType", device.devType, allocator);
    object.AddMember("cameraIndex", device.cameraIndex, allocator);
    object.AddMember("bayerMatrix", device.bayerMatrix, allocator);
    object.AddMember("flip", device.flip, allocator);
    object.AddMember("resultLightType", device.resultLightType, allocator);
    object.AddMember("devClass", device.devClass, allocator);
    object.AddMember("execLightCompensation", device.execLightCompensation, allocator);
    object.AddMember("execColorCompensation", device.execColorCompensation, allocator);
    object.AddMember("execContrastEnhancement", device.execContrastEnhancement, allocator);
    object.AddMember("execGrayFromColor", device.execGrayFromColor, allocator);
    object.AddMember("lightOVDLevel", device.lightOVDLevel, allocator);
    object.AddMember("devId", device.devId, allocator);
    // Written as JSON true or false because the reader takes this key, like colorCalibrated, with
    // boolFromJson.
    object.AddMember("uvBackgroundCompensated", static_cast<bool>(device.uvBackgroundCompensated), allocator);
    object.AddMember("execGammaCorrection", device.execGammaCorrection, allocator);
    object.AddMember("colorCalibrated", static_cast<bool>(device.colorCalibrated), allocator);
    object.AddMember("calibrationVersion", device.calibrationVersion, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDeviceType& device) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, device.devType, "devType");
    uintFromJson(value, device.cameraIndex, "cameraIndex");
    uintFromJson(value, device.bayerMatrix, "bayerMatrix");
    uintFromJson(value, device.flip, "flip");
    uintFromJson(value, device.resultLightType, "resultLightType");
    uintFromJson(value, device.devClass, "devClass");
    uintFromJson(value, device.execLightCompensation, "execLightCompensation");
    uintFromJson(value, device.execColorCompensation, "execColorCompensation");
    uintFromJson(value, device.execContrastEnhancement, "execContrastEnhancement");
    uintFromJson(value, device.execGrayFromColor, "execGrayFromColor");
    uintFromJson(value, device.lightOVDLevel, "lightOVDLevel");
    uintFromJson(value, device.devId, "devId");
    // Read through a bool that starts with the stored flag, so a missing key changes nothing.
    bool flag = device.uvBackgroundCompensated;
    boolFromJson(value, flag, "uvBackgroundCompensated");
    device.uvBackgroundCompensated = flag;
    uintFromJson(value, device.execGammaCorrection, "execGammaCorrection");
    // Loaded again for the second flag; otherwise the value of uvBackgroundCompensated would pass
    // into colorCalibrated when that key is missing.
    flag = device.colorCalibrated;
    boolFromJson(value, flag, "colorCalibrated");
    device.colorCalibrated = flag;
    uintFromJson(value, device.calibrationVersion, "calibrationVersion");
    return true;
}

rapidjson::Value ToJson(const TStatus& status, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("overallStatus", status.overallStatus, allocator);
    object.AddMember("optical", status.optical, allocator);
    object.AddMember("detailsOptical", ToJson(status.detailsOptical, allocator), allocator);
    object.AddMember("rfid", status.rfid, allocator);
    object.AddMember("detailsRFID", ToJson(status.detailsRFID, allocator), allocator);
    object.AddMember("portrait", status.portrait, allocator);
    object.AddMember("stopList", status.stopList, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TStatus& status) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The details are cleared before their readers run below, since a missing member would
    // otherwise leave old data in place. A refused value has already returned and touched nothing.
    std::memset(&status.detailsOptical, 0, sizeof(status.detailsOptical));
    std::memset(&status.detailsRFID, 0, sizeof(status.detailsRFID));
    constexpr int32_t notChecked = 2;
    // The five statuses start at notChecked and not at their stored values, so earlier results do
    // not survive: {"optical": 1} gives optical 1 and 2 for the other four.
    int32_t overall = notChecked;
    int32_t optical = notChecked;
    int32_t rfid = notChecked;
    int32_t portrait = notChecked;
    int32_t stopList = notChecked;
    EnumFromJson<int32_t>(value, overall, "overallStatus");
    EnumFromJson<int32_t>(value, optical, "optical");
    EnumFromJson<int32_t>(value, rfid, "rfid");
    EnumFromJson<int32_t>(value, portrait, "portrait");
    EnumFromJson<int32_t>(value, stopList, "stopList");
    status.overallStatus = overall;
    status.optical = optical;
    status.rfid = rfid;
    status.portrait = portrait;
    status.stopList = stopList;
    // The answers of the two detail readers do not change the result: a status without details is
    // still read with true.
    FromJson(GetMember(value, "detailsOptical"), status.detailsOptical);
    FromJson(GetMember(value, "detailsRFID"), status.detailsRFID);
    return true;
}

}  // namespace common::container::json
