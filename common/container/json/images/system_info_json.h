// Descriptions of the transaction and of the machine that produced a result: the object appended
// under "Info" by the container writer, the transaction text, and the name/value records of system
// information. "QUORVEX_RETURN_SYSTEMINFO" (unset: on; "true"/"1" in any case: on) is read anew at
// every call and switches the machine description.
#pragma once

#include <string>
#include <vector>

#include "common/container/json/json_layer.h"
#include "common/system/guid.h"

struct CSysInfoValue {
    std::string name;
    std::string value;
};

struct CSysInfoParameter {
    std::string infoClass;
    std::vector<CSysInfoValue> values;
};

namespace common::container::json {

inline constexpr char kSystemInfoSwitch[] = "QUORVEX_RETURN_SYSTEMINFO";

// {"TransactionID", then with the switch on and a working uname: "osName", "computerName",
// "osRelease", "osVersion", "cpuArch" (each only when not empty) and "cpuCores" (the processors the
// process may run on, as nproc counts them)}. The five texts are accepted and not used.
rapidjson::Value getSystemInfo(Allocator& allocator, const common::uuids::Guid& transactionId,
                               const std::string& text1, const std::string& text2, const std::string& text3,
                               const std::string& text4, const std::string& text5);

// {"TransactionInfo": {...}} written by jsoncpp's stream output (tab indentation, members sorted
// by name): "TransactionID", "Tag" when given, "DateTime" (UTC, "%Y-%m-%dT%H:%M:%S"), and with the
// switch on "ComputerName", "SystemInfo" (the given text, else the uname fields), "UserName",
// "Version" and "DocumentsDatabase" when the resource database describes itself.
std::string getTransactionInfoJson(const common::uuids::Guid& transactionId, const std::string& tag,
                                   const std::string& systemInfo);

rapidjson::Value ToJson(const CSysInfoValue& value, Allocator& allocator);
bool FromJson(rapidjson::Value& value, CSysInfoValue& record);
// "infoClass" is copied into the document (not referred to), so the record may go first.
rapidjson::Value ToJson(const CSysInfoParameter& parameter, Allocator& allocator);
bool FromJson(rapidjson::Value& value, CSysInfoParameter& parameter);

template <class T>
rapidjson::Value ArrayToJson(const std::vector<T>& records, Allocator& allocator);
template <>
rapidjson::Value ArrayToJson<CSysInfoValue>(const std::vector<CSysInfoValue>& records, Allocator& allocator);

}  // namespace common::container::json
