// Tests of the scoped temporary folder: made under the temporary folder the environment names, and gone
// with its contents when the helper goes.
#include "common/fs/temp_dir_helper.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "common/fs/fs_test_support.h"

namespace {

using common::fs::Path;
using paravon_test::exists;

// Points TMPDIR at a scratch folder for the test and restores it afterwards.
class TempDirHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with TMPDIR set
        // to an empty path.
        ASSERT_FALSE(scratch_.path().empty());
        // The value is copied at once, as the pointer from getenv may not outlive the setenv
        // below.
        if (const char* old = ::getenv("TMPDIR")) {
            saved_ = old;
            hadTmpDir_ = true;
        }
        ::setenv("TMPDIR", scratch_.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadTmpDir_) {
            ::setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    paravon_test::TempDir scratch_;
    std::string saved_;
    // Tells an unset TMPDIR from one set to an empty text, which saved_ alone could not.
    bool hadTmpDir_ = false;
};

TEST_F(TempDirHelperTest, OwnsAFreshFolder) {
    // Declared outside the inner block so that the paths can still be checked once the helper is
    // destroyed.
    std::string folder;
    std::string file;
    {
        common::fs::TempDirHelper helper;
        // An empty or null name asks for the folder itself.
        const Path path = helper.GetTmpPath(std::string());
        folder = path.toString();
        EXPECT_EQ(path.getPathBase().toString(), scratch_.path());
        EXPECT_TRUE(paravon_test::isGuidText(path.getFileName())) << path.toString();
        EXPECT_TRUE(std::filesystem::is_directory(folder));

        file = helper.GetTmpPath("x.bin").toString();
        EXPECT_EQ(file, folder + "/x.bin");
        EXPECT_EQ(helper.GetTmpPath(static_cast<const char*>(nullptr)).toString(), folder);
        EXPECT_EQ(helper.GetTmpPath("").toString(), folder);
        paravon_test::writeText(file, "data");
        // A file one level deeper means that the removal has to be recursive.
        paravon_test::writeText(folder + "/sub/deeper.bin", "data");
    }
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(folder));
}

TEST_F(TempDirHelperTest, FolderRemovedEarlyIsNoError) {
    std::string folder;
    {
        common::fs::TempDirHelper helper;
        folder = helper.GetTmpPath(nullptr).toString();
        // The helper's destructor now finds its folder missing and has to cope without an error.
        std::filesystem::remove_all(folder);
    }
    EXPECT_FALSE(exists(folder));
}

}  // namespace
