// global::GlobalObjectsStore: the one process-wide object of the resource layer. It holds the
// shared compound-file storages, the database check's outcome and path, the resource list searched
// before the archives, and the parsed copies of the named JSON tables that the string and
// container code loads once per process.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/document/doc_format.h"
#include "common/resources/storage_multi_th.h"

// Text-field type of the recognition results, defined with its values by the vendor interface.
enum eVisualFieldType : std::int32_t;

namespace common {

// One row of "DLCategories.json": three numbers read from a text "p0,p1,p2", stored in the order
// p1, p2, p0.
struct categoryTypes {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t third = 0;
};

}  // namespace common

namespace global {

// A table file the resource lookup found nowhere, and the lookup's stamp of that miss (0: none
// that can be relied on).
struct MissedTable {
    std::string name;
    std::uint64_t stamp = 0;
};

// The remembered miss of `file`, or null.
MissedTable* findMissedTable(std::vector<MissedTable>& missed, char const* file);

class GlobalObjectsStore {
public:
    GlobalObjectsStore() = default;
    // Members go in reverse order; releasing the storages closes the databases.
    ~GlobalObjectsStore() = default;
    GlobalObjectsStore(const GlobalObjectsStore&) = delete;
    GlobalObjectsStore& operator=(const GlobalObjectsStore&) = delete;

    ole::StorageMultiTh storage;
    // Set by the database check; its text is empty, "db.dat is absent" or "db.dat is incorrect".
    bool databaseChecked = false;
    std::string databaseStatus;
    // Byte-array containers searched before the archives; borrowed from the list handed to
    // common::resources::setRclResources.
    common::container::RclHolder resources;
    // Folder of "db.dat" when set; empty by default.
    std::string databasePath;

    // Guards the table maps below while one is filled, read or emptied. The database members
    // above have no lock of their own.
    std::mutex tablesMutex;
    std::map<std::string, std::vector<unsigned short>> chineseMap;             // ChineseMapConvert.json
    std::map<int, std::string> languageNames;                                  // LanguageNames.json
    std::map<int, std::string> textFieldNames;                                 // TextFieldName.json
    std::map<int, std::string> graphicFieldNames;                              // TextFieldName.json
    std::map<int, std::string> icaoConvert;                                    // IcaoConvert.json
    std::map<wchar_t, wchar_t> convertCase;                                    // ConvertCase.json
    std::map<CDocFormat, std::string> documentFormats;                         // no user
    std::map<int, std::string> lcidNames;                                      // LcidName.json
    std::map<std::string, std::map<std::string, unsigned int>> chinaUnicodes;  // ChinaUnicodes.json
    std::map<std::string, std::map<std::string, wchar_t>> chinaConvert;        // ChinaConvert.json
    std::map<std::string, std::string> textPairsFirst;                         // no user
    std::map<std::string, std::string> textPairsSecond;                        // no user
    // Items that modules keep; listed after the modules-free command and never emptied by resets.
    std::map<std::string, int> moduleItems;
    std::map<std::string, common::categoryTypes> licenceCategories;         // DLCategories.json
    std::map<std::wstring, std::map<std::wstring, std::string>> addresses;  // ROUAddress.json
    std::map<std::string, std::string> numericCountryCodes;                 // CountriesUtils.json
    std::map<std::string, std::vector<std::map<eVisualFieldType, std::wstring>>> fieldNameLists;  // no user
    // Table files the lookup found nowhere, with the lookup's stamp of that miss; guarded by
    // tablesMutex and emptied with the tables.
    std::vector<MissedTable> missedTables;
};

// The store, made on first use and destroyed at exit.
GlobalObjectsStore& getStore();

// The end of start-up: empties the resource list, drops the shared storages and from then on reads
// the databases from disk.
void finishInitStep();

// Empties every table map except the module-held items; the storages, the database members and
// the resource list stay.
void resetGlobalStore();

}  // namespace global

namespace common::resources {

// Clears the database-checked flag, status and path and empties the resource list, so that the
// next lookup checks again.
void resetResources();
void setDbPath(const std::string& folder);
std::string getDBUnpackStatus();

}  // namespace common::resources
