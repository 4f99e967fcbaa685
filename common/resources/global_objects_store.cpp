// The process-wide object store and its resets.
#include "common/resources/global_objects_store.h"

#include "common/log/provider.h"
#include "common/resources/lookup_cache.h"
#include "common/resources/resource_lookup.h"

namespace global {

GlobalObjectsStore& getStore() {
    static GlobalObjectsStore store;
    return store;
}

void finishInitStep() {
    const common::log::provider log("global::finishInitStep()");
    common::resources::setRclResources(nullptr);
    getStore().storage.finishInit();
}

// Compares text, not pointers. The result points into `missed` and dies when that vector grows or
// is emptied, so hold tablesMutex while using an entry of the store's list.
MissedTable* findMissedTable(std::vector<MissedTable>& missed, char const* file) {
    for (MissedTable& table : missed) {
        if (table.name == file) {
            return &table;
        }
    }
    return nullptr;
}

void resetGlobalStore() {
    GlobalObjectsStore& store = getStore();
    // Held across all the clears, so a thread that takes this mutex sees no half-done reset.
    std::lock_guard<std::mutex> lock(store.tablesMutex);
    store.chineseMap.clear();
    store.languageNames.clear();
    store.textFieldNames.clear();
    store.graphicFieldNames.clear();
    store.icaoConvert.clear();
    store.convertCase.clear();
    store.documentFormats.clear();
    store.lcidNames.clear();
    store.chinaUnicodes.clear();
    store.chinaConvert.clear();
    store.textPairsFirst.clear();
    store.textPairsSecond.clear();
    store.licenceCategories.clear();
    store.addresses.clear();
    store.numericCountryCodes.clear();
    store.fieldNameLists.clear();
    store.missedTables.clear();
}

}  // namespace global

namespace common::resources {

// Also forgets the folder given to setDbPath, so a folder for the next check must be set after
// this call.
void resetResources() {
    global::GlobalObjectsStore& store = global::getStore();
    store.databaseChecked = false;
    store.databaseStatus.clear();
    store.databasePath.clear();
    store.resources.clear();
    // The next lookup runs the database check again, so it may not be answered from memory.
    common_rc::details::lookupCache().invalidate();
}

void setDbPath(const std::string& folder) {
    // Stored before touch(): in the reverse order another thread could take the new stamp under
    // the old folder, and its miss would pass as current.
    global::getStore().databasePath = folder;
    // Lookups compare the folder themselves; remembered misses rely on the stamp.
    common_rc::details::lookupCache().touch();
}

std::string getDBUnpackStatus() {
    // Empty before a check has run as well as after one that reported nothing; databaseChecked
    // tells these apart.
    return global::getStore().databaseStatus;
}

}  // namespace common::resources
