// Shared set-up of the language tests: fixture tables served through the real resource lookup
// for one test, with the process-wide table caches emptied before and after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/resources/global_objects_store.h"
#include "support/resource_tables.h"

namespace paravon_test {

class LanguageTablesTest : public ::testing::Test {
protected:
    void SetUp() override { global::resetGlobalStore(); }
    void TearDown() override {
        served_.reset();
        global::resetGlobalStore();
    }

    // Serves the named fixture tables from then on (replacing what was served).
    void serveFixtures(std::vector<std::string> const& names) {
        std::vector<std::pair<std::string, std::string>> tables;
        for (auto const& name : names) {
            tables.emplace_back(name, fixtureTable(name));
        }
        serve(tables);
    }
    void serve(std::vector<std::pair<std::string, std::string>> const& tables) {
        served_.reset();
        served_ = std::make_unique<ServedTables>(tables);
    }
    void stopServing() { served_.reset(); }

private:
    std::unique_ptr<ServedTables> served_;
};

}  // namespace paravon_test
