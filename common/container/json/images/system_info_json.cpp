// System and transaction information. The machine facts come from uname and the count of processors
// the process may use; the transaction text is jsoncpp's because its consumers read that form.
#include "common/container/json/images/system_info_json.h"

#include <sched.h>
#include <sys/utsname.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <sstream>
#include <thread>

#include <json/json.h>

#include "common/container/json/json_arrays_impl.h"
#include "common/resources/database_check.h"
#include "common/system/environment.h"
#include "common/system/quorvex_config.h"

namespace common::container::json {

// Instantiated here, where the template's body is included, so that code seeing only its
// declaration can link to it.
template bool ArrayFromJson<CSysInfoValue>(rapidjson::Value&, std::vector<CSysInfoValue>&, const char*);

namespace {

bool systemInfoWanted() {
    return common::system::Environment::getVarValueAsBool(kSystemInfoSwitch, true);
}

// The name is referred to and not copied, so it must outlive the document, as string literals do.
// The text is copied because getSystemInfo passes pointers into a local structure.
void addText(rapidjson::Value& object, const char* name, const char* text, Allocator& allocator) {
    if (text[0] != '\0') {
        object.AddMember(rapidjson::StringRef(name), rapidjson::Value(text, allocator), allocator);
    }
}

// The processors this process may run on, as nproc counts them: its affinity mask, which taskset,
// cpusets and container limits narrow, so the figure is what the service can use rather than what
// the machine holds. The thread library's count of the machine when the mask cannot be read.
unsigned usableProcessors() {
    // The mask is read into a set as large as the kernel's; a set too small for it fails with EINVAL.
    for (int size = 1024; size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) {
            break;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        // errno is saved at once, before the calls that follow can overwrite it.
        const int error = errno;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read && count > 0) {
            return static_cast<unsigned>(count);
        }
        // Only EINVAL means that a larger set may help. Any other error, or a mask that was read
        // but holds no processor, ends the search and leaves the answer to the thread library,
        // which may itself return 0 when it does not know.
        if (read || error != EINVAL) {
            break;
        }
    }
    return std::thread::hardware_concurrency();
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The reentrant form fills the caller's structure, so concurrent calls do not share a static
    // buffer.
    gmtime_r(&now, &parts);
    char text[32];
    // The result has 19 characters for a four-digit year, so it fits the buffer with its
    // terminator. It carries no zone suffix; readers have to know that it is UTC.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

}  // namespace

rapidjson::Value getSystemInfo(Allocator& allocator, const common::uuids::Guid& transactionId,
                               const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Added before the switch is looked at, so the identifier is present on each return path. The
    // allocator copies the text because the string it comes from is a temporary that ends with
    // this statement.
    object.AddMember("TransactionID",
                     rapidjson::Value(common::uuids::to_string(transactionId).c_str(), allocator), allocator);
    if (!systemInfoWanted()) {
        return object;
    }
    struct utsname names {};
    // A failing uname drops the whole machine description, including the processor count, which
    // does not depend on it.
    if (uname(&names) != 0) {
        return object;
    }
    addText(object, "osName", names.sysname, allocator);
    addText(object, "computerName", names.nodename, allocator);
    addText(object, "osRelease", names.release, allocator);
    addText(object, "osVersion", names.version, allocator);
    addText(object, "cpuArch", names.machine, allocator);
    object.AddMember("cpuCores", usableProcessors(), allocator);
    return object;
}

std::string getTransactionInfoJson(const common::uuids::Guid& transactionId, const std::string& tag,
                                   const std::string& systemInfo) {
    Json::Value inner(Json::objectValue);
    inner["TransactionID"] = common::uuids::to_string(transactionId);
    if (!tag.empty()) {
        inner["Tag"] = tag;
    }
    inner["DateTime"] = utcNow();
    if (systemInfoWanted()) {
        inner["ComputerName"] = common::QuorvexConfig::GetCompName();
        // Text given by the caller takes precedence; the configuration is asked only when that
        // text is empty.
        inner["SystemInfo"] = systemInfo.empty() ? common::QuorvexConfig::GetSystemInfo() : systemInfo;
        inner["UserName"] = common::QuorvexConfig::GetCurrentUserName();
        inner["Version"] = "CoreVersion:xx";
        Json::Value database(Json::objectValue);
        common::resources::fillFromDBInfo({{"id", "ID"},
                                           {"version", "Version"},
                                           {"description", "Description"},
                                           {"export_date", "ExportDate"}},
                                          database);
        // The member is left out when nothing was filled in, so consumers do not meet an empty
        // "DocumentsDatabase".
        if (database.isObject() && !database.empty()) {
            inner["DocumentsDatabase"] = database;
        }
    }
    Json::Value outer(Json::objectValue);
    outer["TransactionInfo"] = inner;
    std::ostringstream text;
    text << outer;
    return text.str();
}

rapidjson::Value ToJson(const CSysInfoValue& value, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    AddStringMember(object, value.name, "name", true, allocator);
    AddStringMember(object, value.value, "value", true, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, CSysInfoValue& record) {
    // An empty object is refused like a value of another kind, and the record is then left
    // unchanged.
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    stringFromJson(value, record.name, "name");
    stringFromJson(value, record.value, "value");
    return true;
}

rapidjson::Value ToJson(const CSysInfoParameter& parameter, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    AddStringMember(object, parameter.infoClass, "infoClass", true, allocator);
    // The member is written for an empty vector too, as an empty array.
    object.AddMember("values", ArrayToJson(parameter.values, allocator), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, CSysInfoParameter& parameter) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    stringFromJson(value, parameter.infoClass, "infoClass");
    // The result is not passed on: a parameter whose "values" cannot be read still counts as read.
    ArrayFromJson<CSysInfoValue>(value, parameter.values, "values");
    return true;
}

// The header declares this specialization ahead of its use in the CSysInfoParameter writer above.
// Without that declaration the call there would implicitly instantiate the general template, and
// specializing it afterwards is an error.
template <>
rapidjson::Value ArrayToJson<CSysInfoValue>(const std::vector<CSysInfoValue>& records, Allocator& allocator) {
    rapidjson::Value array(rapidjson::kArrayType);
    for (const CSysInfoValue& record : records) {
        array.PushBack(ToJson(record, allocator), allocator);
    }
    return array;
}

}  // namespace common::container::json
