// Tests of FilesystemUtils and filesystemutils: path texts as tables and against a literal
// replace-until-unchanged reference; folders, files and whole-file buffers on real files, checked
// with std::filesystem, stat and cat; write errors on /dev/full; short reads on /sys files.
#include "common/strings/filesystem_utils.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/utility/string_view.hpp>
#include <random>

#include <gtest/gtest.h>

#include "common/fs/fs_test_support.h"
#include "common/fs/generic_path.h"
#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"

namespace {

using common::FilesystemUtils;
using paravon_test::readFile;
using paravon_test::replaceUntilUnchanged;
using paravon_test::TempDir;
using paravon_test::writeText;
using Texts = std::vector<std::string>;

// NormalizePath step by step as documented.
std::string referenceNormalize(const std::string& given) {
    // The mixed pairs have to go first. Their passes leave no backslash next to a slash, so that
    // collapsing equal separators and turning the remaining backslashes afterwards cannot bring up
    // a new double slash. The path \/\\//x shrinks to ///x here and to /x further down.
    std::string text = replaceUntilUnchanged(given, "\\/", "/");
    text = replaceUntilUnchanged(text, "/\\", "/");
    text = replaceUntilUnchanged(text, "\\\\", "\\");
    text = replaceUntilUnchanged(text, "//", "/");
    text = common::StringUtils::Replace(text, "\\", "/");
    text = common::StringUtils::Trim(text);
    // The leading double separator of a network path is judged on the given text, as the passes
    // have collapsed it by now. \\srv\share has become /srv/share and gets its second slash back;
    // // is too short and stays /, and /\x starts with two different characters and stays /x.
    if (given.size() >= 3 && given[0] == given[1] && (given[0] == '/' || given[0] == '\\') && !text.empty()) {
        text.insert(0, 1, text[0]);
    }
    return text;
}

TEST(FilesystemUtilsPaths, Normalize) {
    struct Case {
        const char* path;
        const char* normal;
    };
    // Dot segments are left as they stand, a trailing separator survives, and white space goes
    // only from the ends, so the blank in "a b/c" is kept.
    const Case cases[] = {
        {"dir\\\\/file", "dir/file"},
        {"\\\\srv\\share", "//srv/share"},
        {"///x", "//x"},
        {"//", "/"},
        {"/\\x", "/x"},
        {"  a b/c  ", "a b/c"},
        {"updates/bin\\", "updates/bin/"},
        {"a/./../b", "a/./../b"},
        {"", ""},
        {"   ", ""},
        {"\\/\\\\//x", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilesystemUtils::NormalizePath(std::string(c.path)), c.normal);
    }
}

TEST(FilesystemUtilsPaths, NormalizeMatchesTheReplacementPasses) {
    // With both separators among just five characters, mixed runs come up often; the fixed seed
    // gives the same paths on each run.
    const std::string alphabet = "/\\ a.";
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        std::string path(random() % 12, ' ');
        for (auto& c : path) {
            c = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(FilesystemUtils::NormalizePath(path), referenceNormalize(path)) << "'" << path << "'";
    }
}

TEST(FilesystemUtilsPaths, JoinSplitAndTakeApart) {
    struct Join {
        const char* first;
        const char* second;
        const char* joined;
    };
    // An empty second part still leaves the separator ("dir" and "" give "dir/"), while an empty
    // first part adds none, so a relative name does not turn into an absolute one. The result is
    // normalized: "a\b" and "c" give "a/b/c".
    const Join joins[] = {
        {"dir/", "name", "dir/name"}, {"", "x\\y", "x/y"},    {"dir", "", "dir/"},
        {"dir", "/name", "dir/name"}, {"a\\b", "c", "a/b/c"}, {"  ", "x", "x"},  // white space adds no "/"
        {"//srv", "f", "//srv/f"},
    };
    for (const auto& j : joins) {
        SCOPED_TRACE(std::string(j.first) + " + " + j.second);
        EXPECT_EQ(FilesystemUtils::JoinPath(std::string(j.first), j.second), j.joined);
        EXPECT_EQ(FilesystemUtils::JoinPath(std::string(j.first), std::string(j.second)), j.joined);
    }
    std::stringstream stream;
    FilesystemUtils::JoinPathDetail(stream, std::string("a\\\\b"), "c");
    EXPECT_EQ(stream.str(), "a/b/c");

    struct Parts {
        const char* path;
        Texts split;
        const char* fileName;
        const char* base;
    };
    // File name and base cut the normalized path behind its last separator, so base plus file name
    // gives that path again: "//srv/share/" and "f.txt". A path that ends in a separator has an
    // empty file name, and the split drops empty pieces.
    const Parts parts[] = {
        {"//srv/share/f.txt", {"srv", "share", "f.txt"}, "f.txt", "//srv/share/"},
        {"dir/sub/", {"dir", "sub"}, "", "dir/sub/"},
        {"file", {"file"}, "file", ""},
        {"/file", {"file"}, "file", "/"},
        {"a\\b\\c.txt", {"a", "b", "c.txt"}, "c.txt", "a/b/"},
        {"a/b.txt  ", {"a", "b.txt"}, "b.txt", "a/"},
        {"", {}, "", ""},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(FilesystemUtils::SplitPath(std::string(p.path)), p.split);
        EXPECT_EQ(FilesystemUtils::GetPathFilename(std::string(p.path)), p.fileName);
        EXPECT_EQ(FilesystemUtils::GetPathBase(std::string(p.path)), p.base);
    }
}

// Sets the four temporary-folder variables for a test and restores them afterwards.
class TemporaryFolderVariables : public ::testing::Test {
protected:
    // SetUp and TearDown walk this list in the same order, so saved_[i] belongs to kNames[i].
    static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = ::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // The flag tells a variable that was not set from one set to empty text.
            saved_.emplace_back(value != nullptr, value != nullptr ? value : "");
            ::unsetenv(name);
        }
    }
    // gtest calls this after a failed assertion too, and the environment belongs to the whole
    // process, so later tests get back what was there before.
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first) {
                ::setenv(kNames[i], saved_[i].second.c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }
    std::vector<std::pair<bool, std::string>> saved_;
};

TEST_F(TemporaryFolderVariables, FirstNonEmptyWins) {
    EXPECT_EQ(FilesystemUtils::GetTmpDir(), "/tmp");
    ::setenv("TEMPDIR", "/d", 1);
    EXPECT_EQ(FilesystemUtils::GetTmpDir(), "/d");
    ::setenv("TMP", "/b/", 1);
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR counts as not set, so TMP is next and wins over TEMPDIR. The value comes
    // back as it was given, with its trailing slash.
    EXPECT_EQ(FilesystemUtils::GetTmpDir(), "/b/");
    EXPECT_EQ(FilesystemUtils::GetTmpDirW(), L"/b/");
    ::setenv("TMPDIR", "/a", 1);
    EXPECT_EQ(FilesystemUtils::GetTmpDir(), "/a");
}

TEST(FilesystemUtilsFiles, FoldersAndQueries) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Neither a nor a/b exists yet, so MkDir has to create the parent as well.
    EXPECT_TRUE(FilesystemUtils::MkDir(dir.file("a/b")));
    // The wide path has to end up on disk under its UTF-8 name, which the next line looks up
    // through the standard library and not through the class under test.
    EXPECT_TRUE(FilesystemUtils::MkDir(common::UnicodeUtils::Utf8ToWStr(dir.file("w/\xC3\xA9"))));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("w/\xC3\xA9")));
    writeText(dir.file("a/f.txt"), "f");

    EXPECT_TRUE(FilesystemUtils::IsDirectoryExists(dir.file("a")));
    EXPECT_FALSE(FilesystemUtils::IsDirectoryExists(dir.file("a/f.txt")));
    EXPECT_TRUE(FilesystemUtils::FileExists(dir.file("a/f.txt")));
    EXPECT_FALSE(FilesystemUtils::FileExists(dir.file("a")));
    EXPECT_FALSE(FilesystemUtils::FileExists(dir.file("missing")));
    EXPECT_TRUE(FilesystemUtils::IsDirectoryExists(common::UnicodeUtils::Utf8ToWStr(dir.file("w"))));
    EXPECT_TRUE(FilesystemUtils::FileExists(common::UnicodeUtils::Utf8ToWStr(dir.file("a/f.txt"))));

    EXPECT_EQ(FilesystemUtils::GetCurrentDir(), std::filesystem::current_path().string());
    EXPECT_EQ(FilesystemUtils::GetCurrentDirW(), std::filesystem::current_path().wstring());
    // No version or module data is expected on this platform: the calls give 0, empty text or
    // null.
    EXPECT_EQ(FilesystemUtils::GetFileVersion(dir.file("a/f.txt")), 0u);
    EXPECT_EQ(common::ModuleUtils::GetModuleDir(), "");
    EXPECT_EQ(common::ModuleUtils::GetModulePath(nullptr), "");
    EXPECT_EQ(common::ModuleUtils::GetModuleHandler(), nullptr);
}

TEST(FilesystemUtilsFiles, LastWriteTime) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("f");
    writeText(file, "x");
    paravon_test::runCommand("touch -m -d @1234567890 '" + file + "'");
    // touch has set a whole number of seconds, so the seconds that stat prints can match exactly.
    // stat ends its output with a line break, hence the "\n" added to the number in the
    // comparison.
    const std::string stamp = paravon_test::runCommand("stat -c %Y '" + file + "'");
    EXPECT_EQ(std::to_string(FilesystemUtils::GetFileLastWriteTime(file)) + "\n", stamp);
    EXPECT_EQ(FilesystemUtils::GetFileLastWriteTime(common::UnicodeUtils::Utf8ToWStr(file)), 1234567890);
    EXPECT_EQ(FilesystemUtils::GetFileLastWriteTime(dir.file("missing")), 0);
    EXPECT_EQ(FilesystemUtils::GetFileLastWriteTime(dir.path()), 0);  // a folder is no file
}

TEST(FilesystemUtilsFiles, Delete) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("tree/a/b.txt"), "b");
    writeText(dir.file("file"), "f");
    writeText(dir.file("precious/p.txt"), "p");
    std::filesystem::create_directory_symlink(dir.file("precious"), dir.file("link"));

    // False means that there was nothing to delete; the tree in the next step goes together with
    // its contents.
    EXPECT_FALSE(FilesystemUtils::Delete(dir.file("missing")));
    EXPECT_TRUE(FilesystemUtils::Delete(dir.file("tree")));
    EXPECT_FALSE(paravon_test::exists(dir.file("tree")));
    EXPECT_TRUE(FilesystemUtils::Delete(dir.file("file")));
    EXPECT_FALSE(paravon_test::exists(dir.file("file")));
    // Deleting a link to a folder removes the link, never what is in the folder.
    EXPECT_TRUE(FilesystemUtils::Delete(dir.file("link")));
    EXPECT_FALSE(paravon_test::exists(dir.file("link")));
    EXPECT_EQ(readFile(dir.file("precious/p.txt")), "p");
}

TEST(FilesystemUtilsFiles, WholeFileBuffers) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("empty"), "");
    writeText(dir.file("three"), "abc");

    // An odd start value shows that a failed call leaves the caller's size alone. An empty file
    // counts as a failure here: the result is null and not an empty buffer.
    std::size_t size = 77;
    EXPECT_EQ(FilesystemUtils::GetMemoryMappedFile(dir.file("empty"), size), nullptr);
    EXPECT_EQ(FilesystemUtils::GetMemoryMappedFile(dir.file("missing"), size), nullptr);
    EXPECT_EQ(FilesystemUtils::GetMemoryMappedFile(dir.path(), size), nullptr);
    EXPECT_EQ(size, 77u);

    unsigned char* buffer = FilesystemUtils::GetMemoryMappedFile(dir.file("three"), size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 3u);
    // Four bytes are compared although size is 3: the buffer carries a zero after the contents,
    // not counted in the size, so text in it can be read as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string("abc\0", 4));
    // Releasing also sets the caller's pointer to null, which is why the same variable can be
    // passed again below.
    FilesystemUtils::ReleaseMemoryMappedFile(buffer);
    EXPECT_EQ(buffer, nullptr);
    FilesystemUtils::ReleaseMemoryMappedFile(buffer);  // a null buffer is nothing to release
    FilesystemUtils::ReleaseMemoryMappedFile(0ul);

    const std::string three = dir.file("three");
    const std::wstring wide = common::UnicodeUtils::Utf8ToWStr(three);
    const std::pair<unsigned char*, std::size_t> forms[] = {
        FilesystemUtils::GetMemoryMappedFile(boost::string_view(three)),
        FilesystemUtils::GetMemoryMappedFile(boost::wstring_view(wide)),
        FilesystemUtils::GetMemoryMappedFile(common::fs::path<char>(three)),
        FilesystemUtils::memoryMappedFile(common::fs::path<char>(three)),
    };
    for (const auto& [data, length] : forms) {
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), std::string("abc\0", 4));
        // data is a const pointer here and cannot be given to the form that nulls its argument, so
        // the address goes in as a number.
        FilesystemUtils::ReleaseMemoryMappedFile(reinterpret_cast<unsigned long>(data));
    }
    std::size_t wideSize = 0;
    unsigned char* viaWide = FilesystemUtils::GetMemoryMappedFile(wide, wideSize);
    EXPECT_EQ(wideSize, 3u);
    FilesystemUtils::ReleaseMemoryMappedFile(viaWide);

    // The view looks into a temporary string, which lives to the end of this statement and so
    // outlasts the call. The pair form reports a missing file as null and 0, whereas the form with
    // a size argument leaves that argument unchanged.
    const auto missing = FilesystemUtils::GetMemoryMappedFile(boost::string_view(dir.file("missing")));
    EXPECT_EQ(missing.first, nullptr);
    EXPECT_EQ(missing.second, 0u);
}

TEST(FilesystemUtilsFiles, ReadFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The explicit length keeps the bytes from the embedded zero on, where a C string would end
    // after "bin".
    const std::string bytes("bin\0ary\xFF", 8);
    writeText(dir.file("data"), bytes);
    writeText(dir.file("empty"), "");

    // The old text shows that out is cleared even when the file is missing.
    std::string out = "stale";
    EXPECT_EQ(common::filesystemutils::readFile(dir.file("missing"), out), -1);
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_EQ(common::filesystemutils::readFile(dir.file("empty"), out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(common::filesystemutils::readFile(dir.file("data"), out), 0);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(common::filesystemutils::readFile(dir.path(), out), -1);
}

TEST(FilesystemUtilsFiles, ShortReadIsReported) {
    // Files under /sys claim a size of a page and give far fewer bytes.
    const std::string file = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || status.st_size != 4096) {
        GTEST_SKIP() << file << " is not here or does not claim a page";
    }
    bool ok = false;
    const std::string actual = paravon_test::runCommand("cat " + file, &ok);
    ASSERT_TRUE(ok);
    // Had the file given a full page, the read would not be short and the -1 expected below would
    // be wrong.
    ASSERT_LT(actual.size(), 4096u);
    std::string out;
    EXPECT_EQ(common::filesystemutils::readFile(file, out), -1);
    EXPECT_EQ(out, actual);  // what was read, without a tail of zeros
}

TEST(FilesystemUtilsFiles, WriteAndAppend) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("new/folders/f.bin");
    // The length comes from the array itself, so the zero byte is written as content and does not
    // end it: five bytes reach the file.
    const unsigned char first[] = {'o', 'n', 'e', 0, 0xFF};
    const unsigned char second[] = {'2'};
    EXPECT_TRUE(common::filesystemutils::writeFile(file, first));
    EXPECT_EQ(readFile(file), std::string("one\0\xFF", 5));
    EXPECT_TRUE(common::filesystemutils::writeFile(common::UnicodeUtils::Utf8ToWStr(file), second));
    EXPECT_EQ(readFile(file), "2");  // truncated first

    // The first append creates the file and the second adds at its end. Null data with a length
    // above 0 is refused.
    EXPECT_TRUE(common::filesystemutils::appendFile(dir.file("log"), "ab", 2));
    EXPECT_TRUE(common::filesystemutils::appendFile(dir.file("log"), "cd", 2));
    EXPECT_EQ(readFile(dir.file("log")), "abcd");
    EXPECT_FALSE(common::filesystemutils::appendFile(dir.file("log"), nullptr, 3));

    EXPECT_TRUE(common::filesystemutils::writeFile(dir.file("f"), std::span<const unsigned char>()));
    EXPECT_EQ(readFile(dir.file("f")), "");
    // Below a plain file no folder can be made, so nothing can be written.
    EXPECT_FALSE(common::filesystemutils::writeFile(dir.file("log/below"), first));
}

TEST(FilesystemUtilsFiles, WriteErrorsAreReported) {
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/full";
    }
    // Every write to /dev/full fails with "no space left"; the buffered data fails only when flushed.
    const unsigned char bytes[] = {'x', 'y', 'z'};
    EXPECT_FALSE(common::filesystemutils::writeFile("/dev/full", bytes));
    EXPECT_FALSE(common::filesystemutils::appendFile("/dev/full", "xyz", 3));
}

TEST(FilesystemUtilsFiles, OpenByUtf8AndWidePath) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("\xC3\xA9t\xC3\xA9.txt");
    writeText(file, "content");
    std::FILE* narrow = common::filesystemutils::fopen(file.c_str(), "rb");
    ASSERT_NE(narrow, nullptr);
    std::fclose(narrow);
    std::FILE* wide = common::filesystemutils::wfopen(common::UnicodeUtils::Utf8ToWStr(file).c_str(), L"rb");
    ASSERT_NE(wide, nullptr);
    // Eight zeroed bytes with seven read leave a closing zero for the text comparison.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, 7, wide), 7u);
    std::fclose(wide);
    EXPECT_STREQ(text, "content");
    EXPECT_EQ(common::filesystemutils::fopen((dir.file("missing")).c_str(), "rb"), nullptr);
    // A null path is answered like a missing file, with null.
    EXPECT_EQ(common::filesystemutils::wfopen(nullptr, L"rb"), nullptr);
}

}  // namespace
