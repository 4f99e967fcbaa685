// The one rule by which the language code reads its JSON resource tables: a table lives in the
// process-wide store, is read through the resource lookup on first use and kept once it holds
// anything; a missing or empty file leaves it empty, so the next use looks for it again (or
// learns from the lookup's stamp that nothing it depends on has changed since).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/resource_lookup.h"

namespace common::language_tables {

template <class Table>
using StoreMember = Table global::GlobalObjectsStore::*;

// The cached table, loaded first when it is empty. `rootOk(root)` decides whether the parsed
// file is used at all; `fill(root, table)` converts its members and may throw jsoncpp's
// LogicError on a value of the wrong type, leaving the pairs stored so far in the table. The file
// is read outside the store's table lock and the table filled under it, so two first uses on two
// threads fill it once.
//
// A miss is remembered with the lookup's stamp when the lookup answered it from its memory; while
// the stamp stays, the file is still missing and is not looked for again (text-heavy callers ask
// for a table once per character). The stamp moves with every change made through the library
// and with every file change in the folders the lookup reads, up to the moment it is compared.
template <class Table, class RootCheck, class Fill>
Table& cachedTable(StoreMember<Table> member, char const* file, RootCheck rootOk, Fill fill) {
    global::GlobalObjectsStore& store = global::getStore();
    {
        std::lock_guard<std::mutex> const lock(store.tablesMutex);
        if (!(store.*member).empty()) {
            return store.*member;
        }
        global::MissedTable const* missed = global::findMissedTable(store.missedTables, file);
        if (missed != nullptr && common::resources::stillMissing(missed->stamp)) {
            return store.*member;
        }
    }
    std::string text;
    std::uint64_t missedAt = 0;
    common::resources::getFile(file, text, missedAt);
    if (text.empty()) {
        std::lock_guard<std::mutex> const lock(store.tablesMutex);
        global::MissedTable* missed = global::findMissedTable(store.missedTables, file);
        if (missed == nullptr) {
            missed = &store.missedTables.emplace_back(global::MissedTable{file, 0});
        }
        // 0 when the lookup did not answer from memory: the next use looks again.
        missed->stamp = missedAt;
        return store.*member;
    }
    // The parse status is not looked at: whatever tree it gave is used, a null one filling nothing.
    Json::Value root;
    common::jsoncpp::convert(text, root);
    std::lock_guard<std::mutex> const lock(store.tablesMutex);
    Table& table = store.*member;
    if (table.empty() && rootOk(root)) {
        fill(root, table);
    }
    return table;
}

// Root checks of the tables that have one.
inline bool anyRoot(Json::Value const&) {
    return true;
}
inline bool nonEmptyObject(Json::Value const& root) {
    return root.isObject() && !root.empty();
}

// Reads a value of a cached table under the store's table lock.
template <class Table, class Read>
auto readLocked(Table const& table, Read read) {
    std::lock_guard<std::mutex> const lock(global::getStore().tablesMutex);
    return read(table);
}

}  // namespace common::language_tables
