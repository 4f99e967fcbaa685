// The fixture of the resource lookup tests: a private data folder and working folder per test,
// the lookup's process-wide state (store members, ZIP cache, shared storages, database
// information) returned to its start, the shared logger recorded, and builders for the archives
// and byte-array containers the lookup searches.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"
#include "common/modularity/log_capture.h"
#include "common/resources/database_check.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/ole_test_support.h"
#include "common/resources/resource_lookup.h"
#include "common/resources/update_file.h"
#include "common/resources/zip_test_support.h"
#include "common/system/quorvex_config.h"

namespace paravon_test {

using NamedBytes = std::vector<std::pair<std::string, std::string>>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A ZIP archive of deflated entries.
inline Bytes zipOf(const NamedBytes& entries) {
    std::vector<ZipEntrySpec> specs;
    for (const auto& [name, content] : entries) {
        specs.push_back(ZipEntrySpec::deflated(name, bytesOf(content)));
    }
    return buildZip(specs);
}

// A compound file whose root holds one stream per entry.
inline Bytes oleOf(const NamedBytes& entries) {
    std::vector<OleEntry> records = {OleEntry::root()};
    std::vector<std::size_t> kids;
    for (const auto& [name, content] : entries) {
        kids.push_back(records.size());
        records.push_back(OleEntry::stream(name, bytesOf(content)));
    }
    linkChildren(records, 0, kids);
    return buildOle(records).bytes;
}

// A "db.json" naming a database build and the oldest core that can use it.
inline std::string dbJson(const std::string& version, const std::string& compatible) {
    return "{\"version\": \"" + version + "\", \"compatibleCoreVersion\": \"" + compatible + "\"}";
}

// A byte-array container over `bytes`, which must outlive it.
inline TResultContainer byteArray(const Bytes& bytes) {
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_Internal_ByteArray;
    container.buf_length = static_cast<std::uint32_t>(bytes.size());
    container.buffer = const_cast<unsigned char*>(bytes.data());
    return container;
}

// The resource layer's process-wide state back at its start: nothing checked, cached or listed.
inline void resetResourceState() {
    common::resources::resetResources();
    common::resources::dropZipCache();
    global::getStore().storage.reset();
    common::resources::getDBInfo(true);
}

class ResourceTest : public BusLogTest {
protected:
    void SetUp() override {
        BusLogTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        std::filesystem::create_directories(work());
        formerRoot_ = common::QuorvexConfig::SetRootPath(appData());
        formerWork_ = std::filesystem::current_path();
        std::filesystem::current_path(work());
        // The overlay is loaded once per process; load it now, from nothing, so that no test's
        // first lookup also looks for it.
        common::updatefile::getUpdateFileData();
        resetResourceState();
        writer_->clear();
    }
    void TearDown() override {
        resetResourceState();
        std::filesystem::current_path(formerWork_);
        common::QuorvexConfig::SetRootPath(formerRoot_);
        BusLogTest::TearDown();
    }

    // The data folder, with its trailing "/" as the library gives it.
    std::string appData() const { return folder_.file("appdata/"); }
    std::string work() const { return folder_.file("work"); }
    std::string inAppData(const std::string& name) const { return appData() + name; }
    std::string inWork(const std::string& name) const { return work() + "/" + name; }

    static void put(const std::string& path, const Bytes& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, bytes);
    }

    // The text lines written under `tag` at Info, in order.
    std::vector<std::string> info(const std::string& tag) const {
        return lines(common::log::level::Info, "", tag);
    }

    TempDir folder_;
    std::string formerRoot_;
    std::filesystem::path formerWork_;
};

}  // namespace paravon_test
