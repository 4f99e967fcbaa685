// Resource tables for the tests, served through the real resource lookup: the tables
// are packed into a ZIP archive that the lookup finds in its resource list, the first place it
// searches. The test program's data folder is a private temporary one (data_folder_environment),
// so a table that is not served is found nowhere.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/container/vendor_enums.h"
#include "common/resources/resource_lookup.h"
#include "common/resources/zip_test_support.h"
#include "support/tools.h"

namespace paravon_test {

// The tables of the fixture folder, by file name.
inline std::string fixtureTable(std::string const& name) {
    return readFile(std::string(PARAVON_TEST_DATA_DIR) + "/resources/" + name);
}

// Serves the named tables (file name, content) while it lives; a new one replaces the last.
class ServedTables {
public:
    explicit ServedTables(std::vector<std::pair<std::string, std::string>> const& tables) {
        std::vector<ZipEntrySpec> entries;
        for (auto const& [name, content] : tables) {
            entries.push_back(ZipEntrySpec::deflated(name, Bytes(content.begin(), content.end())));
        }
        archive_ = buildZip(entries);
        TResultContainer container{};
        container.result_type = ZAVO_ResultType_Internal_ByteArray;
        container.buf_length = static_cast<uint32_t>(archive_.size());
        container.buffer = archive_.data();
        records_.push_back(container);
        list_ = {1, records_.data()};
        common::resources::setRclResources(&list_);
    }
    ~ServedTables() { common::resources::setRclResources(nullptr); }
    ServedTables(ServedTables const&) = delete;
    ServedTables& operator=(ServedTables const&) = delete;

private:
    Bytes archive_;
    std::vector<TResultContainer> records_;
    TResultContainerList list_{};
};

}  // namespace paravon_test
