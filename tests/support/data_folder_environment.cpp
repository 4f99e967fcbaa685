// Points the per-user data folder and HOME of the whole test program at a temporary folder before
// any test runs, so no test writes under HOME or /root, whatever makes the first log line.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/system/quorvex_config.h"
#include "support/tools.h"

namespace {

class DataFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<paravon_test::TempDir>();
        ASSERT_FALSE(folder_->path().empty());
        ::setenv("HOME", folder_->file("home").c_str(), 1);
        common::QuorvexConfig::SetRootPath(folder_->file("appdata/"));
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<paravon_test::TempDir> folder_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

}  // namespace
