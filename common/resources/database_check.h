// The resource database's version check and update: "db.json" in the database gives its build
// number and the oldest core version that can use it. The check records its verdict in the
// object store; the update moves a downloaded "db.dat" into place and checks again.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <json/value.h>

namespace common::resources {

// The version of this software's core, compared with a database's "compatibleCoreVersion".
inline constexpr char coreVersion[] = "1.0.0";
// Databases with a lower "version" are incorrect.
inline constexpr int minDatabaseVersion = 147935;

// The database statuses other than the empty (correct) one.
inline constexpr std::string_view dbStatusAbsent = "db.dat is absent";
inline constexpr std::string_view dbStatusIncorrect = "db.dat is incorrect";

// Sets the checked flag and the database status from "db.json".
void checkDataBase();

namespace details {
// checkDataBase, unless the store says it has run.
void checkDataBaseOnce();
}  // namespace details

// "version" and "compatibleCoreVersion" of "db.json" as text (empty where missing): 0, or 1 when
// there is no "db.json".
int getDBInfo(std::string& version, std::string& compatibleCoreVersion);
// {"documets_database": <db.json>}, read once and kept until called with `reset` (which empties
// the copy and returns null); null while the database status is not empty.
Json::Value getDBInfo(bool reset);
// The member of "db.json" as text; empty when missing.
std::string getFromDBInfo(const std::string& key);
std::string getDBVersion();
std::string getMinCompatibleCoreVersion();
// For each pair (source key, target name), in key order, sets out[target] to the text of the
// source key in "db.json". Does nothing while there is no database information.
void fillFromDBInfo(const std::map<std::string, std::string>& keys, Json::Value& out);

}  // namespace common::resources

namespace common::dbupdate {

// Whether the version `a` is lower than `b`: fields split at `separator` (runs count as one),
// compared as numbers over the shorter field count. Equal prefixes are not lower.
bool isALessB(const std::string& a, const std::string& b, char separator);
// Moves a non-empty "update/db.dat" of the data folder to "db.dat" there, then checks again.
void updateDB();
// Runs updateDB, then writes in `answer` whether a newer database should be downloaded: the
// entry of the server's "versions" to fetch, or {"downloadDbJson": false/true}.
void checkDB(const std::string& serverList, std::string& answer);

}  // namespace common::dbupdate

namespace common_rc {

// The index of the last entry whose "compatibleCoreVersion" is set and not above `coreVersion`;
// -1 when none is.
int getLastCompatibleCore(Json::Value& versions, const std::string& coreVersion);

}  // namespace common_rc

// The database information copy, made before any other source unit's start-up code can use it
// and destroyed after the last: every unit that includes this header counts itself in.
namespace dbInfoJson_nifty_object {

struct initializer {
    initializer();
    ~initializer();
    initializer(const initializer&) = delete;
    initializer& operator=(const initializer&) = delete;
};

static initializer nifty_initializer;

}  // namespace dbInfoJson_nifty_object
