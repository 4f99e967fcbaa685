// The resource database's version check, its information for the result writers, the update
// that moves a downloaded database into place, and the decision whether to download a newer one.
#include "common/resources/database_check.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "common/container/jsoncpp_convert.h"
#include "common/fs/file_ops.h"
#include "common/log/logger.h"
#include "common/modularity/module_gateway.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/json_scalar.h"
#include "common/resources/resource_lookup.h"
#include "common/strings/filesystem_utils.h"
#include "common/strings/string_algorithms.h"
#include "common/strings/string_utils.h"
#include "common/system/quorvex_config.h"

namespace dbInfoJson_nifty_object {

namespace {

// Counts the live initializer objects, one per source unit that includes the header. Being a
// constant-initialised int, it is already 0 before the first constructor runs.
int init_counter = 0;
// Raw bytes with the size and alignment of a Json::Value. A plain global object would be built at
// a moment set by the start-up order of the source units; here the counter decides.
alignas(Json::Value) unsigned char init_storage[sizeof(Json::Value)];

}  // namespace

// With three including units the counter goes 0, 1, 2, 3, and the value is built at the first step
// alone.
initializer::initializer() {
    if (init_counter++ == 0) {
        new (&init_storage) Json::Value();
    }
}

// Mirrors the constructor: the value is destroyed when the counter returns to 0, so it outlives
// the units still counted in.
initializer::~initializer() {
    if (--init_counter == 0) {
        std::launder(reinterpret_cast<Json::Value*>(&init_storage))->~Value();
    }
}

}  // namespace dbInfoJson_nifty_object

namespace common::resources {

namespace {

constexpr const char* kCheckTag = "common::resources::checkDataBase()";
constexpr const char* kDatabaseInfoFile = "db.json";
// getDBInfo stores under this key and fillFromDBInfo reads under it. It is also visible in the
// value handed to callers, so its spelling is part of the result.
constexpr const char* kDatabaseMember = "documets_database";

// Guards the database information copy.
std::mutex dbInfoMutex;
// Serialises the check and the store members it writes; recursive because the check looks files
// up itself, and a lookup may start the check.
std::recursive_mutex databaseCheckMutex;

// Gives a usable reference only while an initializer is alive. Its caller, getDBInfo, holds
// dbInfoMutex for as long as it uses the reference.
Json::Value& dbInfo() {
    return *std::launder(reinterpret_cast<Json::Value*>(&dbInfoJson_nifty_object::init_storage));
}

template <class... Args>
void logInfo(const char* tag, fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(tag, common::log::level::Info, format,
                                                  std::forward<Args>(args)...);
}

// The member of an object as text; empty when the value is no object or lacks it.
std::string memberText(const Json::Value& object, const char* name) {
    // Looking up a name in a JSON array, string or number is an error in JsonCpp, hence the type
    // test first.
    return object.isObject() ? details::scalarText(object[name]) : std::string();
}

}  // namespace

void checkDataBase() {
    const std::lock_guard<std::recursive_mutex> lock(databaseCheckMutex);
    global::GlobalObjectsStore& store = global::getStore();
    // Set before the file is read. If the lookup comes back to checkDataBaseOnce on this thread,
    // the recursive lock lets it in and the flag stops it from starting the check again.
    store.databaseChecked = true;
    std::string version;
    std::string compatible;
    if (getDBInfo(version, compatible) != 0) {
        logInfo(kCheckTag, "absent db.dat info file");
        store.databaseStatus = dbStatusAbsent;
        return;
    }
    const int number = common::StringUtils::toInt(version, 10);
    logInfo(kCheckTag, "current db.dat version: {} (min version need: {})", number, minDatabaseVersion);
    logInfo(kCheckTag, "current core version: {} (min version need: {})", coreVersion, compatible);
    // Both directions must fit: the database is new enough for this core, and this core is new
    // enough for the database. Version 147935 with compatible core "1.0.0" passes, since equal
    // values are accepted; "1.1" fails at the second field, 0 against 1.
    if (number >= minDatabaseVersion && !common::dbupdate::isALessB(coreVersion, compatible, '.')) {
        logInfo(kCheckTag, "db.dat file correct");
        store.databaseStatus.clear();
    } else {
        logInfo(kCheckTag, "incorrect db.dat file");
        store.databaseStatus = dbStatusIncorrect;
    }
}

namespace details {

// The flag is read under the lock, so a second thread waits for a running check and then finds it
// done. checkDataBase takes the same lock again, which the recursive mutex allows.
void checkDataBaseOnce() {
    const std::lock_guard<std::recursive_mutex> lock(databaseCheckMutex);
    if (!global::getStore().databaseChecked) {
        checkDataBase();
    }
}

}  // namespace details

// When it returns 1, `version` keeps what the caller had in it, while `compatibleCoreVersion` is
// already cleared. Content that is no JSON object still returns 0, with both texts empty.
int getDBInfo(std::string& version, std::string& compatibleCoreVersion) {
    compatibleCoreVersion.clear();
    std::string text;
    getFileOriginal(nullptr, kDatabaseInfoFile, text);
    if (text.empty()) {
        return 1;
    }
    const Json::Value info = common::container::jsoncpp::convert(text);
    version = memberText(info, "version");
    compatibleCoreVersion = memberText(info, "compatibleCoreVersion");
    return 0;
}

Json::Value getDBInfo(bool reset) {
    const std::lock_guard<std::mutex> lock(dbInfoMutex);
    Json::Value& cache = dbInfo();
    // Handled before the status test, so the copy can be emptied even while the database is absent
    // or incorrect.
    if (reset) {
        cache = Json::Value();
        return Json::Value();
    }
    global::GlobalObjectsStore& store = global::getStore();
    // Tested before the copy is used, so information read earlier is withheld once a check has
    // failed.
    if (!store.databaseStatus.empty()) {
        return Json::Value();
    }
    if (cache.empty()) {
        // A check started by this read must run again at the next lookup.
        const bool checked = store.databaseChecked;
        std::string text;
        getFile(nullptr, kDatabaseInfoFile, text);
        store.databaseChecked = checked;
        // This member makes the copy non-empty, so a missing file is not looked up again until a
        // reset. The first call then returns null, and later ones return an object whose member is
        // null.
        cache[kDatabaseMember] = Json::Value();
        if (text.empty()) {
            store.databaseStatus.clear();
            return Json::Value();
        }
        cache[kDatabaseMember] = common::container::jsoncpp::convert(text);
    }
    return cache;
}

// Reads the file on each call and bypasses the kept copy, so it needs no dbInfoMutex.
std::string getFromDBInfo(const std::string& key) {
    std::string text;
    getFile(nullptr, kDatabaseInfoFile, text);
    return memberText(common::container::jsoncpp::convert(text), key.c_str());
}

std::string getDBVersion() {
    return getFromDBInfo("version");
}

std::string getMinCompatibleCoreVersion() {
    return getFromDBInfo("compatibleCoreVersion");
}

void fillFromDBInfo(const std::map<std::string, std::string>& keys, Json::Value& out) {
    const Json::Value info = getDBInfo(false);
    if (info.empty()) {
        return;
    }
    const Json::Value& database = info[kDatabaseMember];
    // Covers the remembered missing file, where the outer object exists but its member is null.
    if (database.empty()) {
        return;
    }
    // A source key missing from the file still sets its target, to an empty text. If two keys
    // share a target, the later key in map order wins. `out` must be null or an object.
    for (const auto& [source, target] : keys) {
        out[target] = memberText(database, source.c_str());
    }
}

}  // namespace common::resources

namespace common::dbupdate {

namespace {

constexpr const char* kUpdateTag = "common::dbupdate::updateDB()";

}  // namespace

// Comparing numbers puts "1.9" below "1.10", where comparing text would not. "1.2" is not lower
// than "1.2.5", because the third field has no partner.
bool isALessB(const std::string& a, const std::string& b, char separator) {
    const std::vector<std::string> first = common::string_utils::split(a, separator);
    const std::vector<std::string> second = common::string_utils::split(b, separator);
    const std::size_t count = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int x = common::StringUtils::toInt(first[i], 10);
        const int y = common::StringUtils::toInt(second[i], 10);
        // The first differing field settles the result: for "2.0" and "1.9" it is 2 against 1, and
        // the second fields are not looked at.
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

void updateDB() {
    const std::string dataFolder = common::QuorvexConfig::GetAppDataPath();
    const common::fs::Path incoming(common::FilesystemUtils::JoinPath(dataFolder, "update/db.dat"));
    // With nothing to move, the store and its last verdict stay untouched, so checkDB can call
    // this on every run.
    if (common::fs::getFileSize(incoming) == 0) {
        return;
    }
    common::log::logger::instance()->log_internal(kUpdateTag, common::log::level::Info,
                                                  "move new db.dat to upper folder");
    common::fs::mvFile(incoming, common::fs::Path(common::FilesystemUtils::JoinPath(dataFolder, "db.dat")));
    global::GlobalObjectsStore& store = global::getStore();
    store.databaseChecked = true;
    store.storage.reset();
    // A ZIP database read before the move would otherwise keep answering for the new file.
    common::resources::dropZipCache();
    // Comes last because it must read "db.json" from the moved file. Before the storage and the
    // ZIP copy are dropped, it could still judge the old one.
    common::resources::checkDataBase();
}

void checkDB(const std::string& serverList, std::string& answer) {
    using common::resources::minDatabaseVersion;
    // Done first, so that the version compared below is that of a database just moved into place.
    updateDB();
    Json::Value decision(Json::objectValue);
    // The answer for the paths that change nothing: an unhandled module command, no fitting entry,
    // or an entry that is not newer.
    decision["downloadDbJson"] = false;
    if (moduleprocessgl::process(ePC_ResourceDatabase_Check, nullptr, nullptr, nullptr, nullptr) !=
        ePCR_NotHandled) {
        const Json::Value server = common::container::jsoncpp::convert(serverList);
        std::string current = common::resources::getDBVersion();
        if (server.isObject() && server.isMember("versions")) {
            // Stands for no database, so that an offered version above 0 counts as newer.
            if (current.empty()) {
                current = "0";
            }
            Json::Value versions = server["versions"];
            const int chosen = common_rc::getLastCompatibleCore(versions, common::resources::coreVersion);
            if (chosen >= 0) {
                const Json::Value& entry = versions[chosen];
                const std::string version = common::resources::details::scalarText(entry["version"]);
                const std::string minimum = std::to_string(minDatabaseVersion);
                // The offer must be newer than the current database and not below the minimum.
                // With current 147000, an offer of 148000 is taken, while 147500 is newer but
                // under 147935 and leaves the answer false.
                if (isALessB(current, version, '.') &&
                    (isALessB(minimum, version, '.') || version == minimum)) {
                    // Replaces the whole object, so the answer is then the server's entry without
                    // the "downloadDbJson" default.
                    decision = entry;
                }
            }
        } else {
            // Without a version list the server offers nothing to compare, so the local state
            // decides: 147000 gives true and 147935 gives false.
            decision["downloadDbJson"] =
                current.empty() || common::StringUtils::toInt(current, 10) < minDatabaseVersion;
        }
    }
    common::container::jsoncpp::convert(decision, answer, true, 0);
}

}  // namespace common::dbupdate

namespace common_rc {

// Position decides, not the highest version. For core "1.0.0" and entries needing "0.9", "1.0.0"
// and "1.2", indexes 0 and 1 fit and 2 does not, so the result is 1.
int getLastCompatibleCore(Json::Value& versions, const std::string& coreVersion) {
    if (!versions.isArray()) {
        return -1;
    }
    int last = -1;
    for (Json::ArrayIndex i = 0; i < versions.size(); ++i) {
        const Json::Value& entry = versions[i];
        const std::string compatible =
            entry.isObject() ? common::resources::details::scalarText(entry["compatibleCoreVersion"])
                             : std::string();
        // An entry without a compatible version is passed over and not taken as fitting any core.
        if (!compatible.empty() && !common::dbupdate::isALessB(coreVersion, compatible, '.')) {
            last = static_cast<int>(i);
        }
    }
    return last;
}

}  // namespace common_rc
