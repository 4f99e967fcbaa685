// Tests of path<char>: the documented root names, joins, parents and normal forms as tables, and
// libstdc++'s std::filesystem::path as an oracle over generated POSIX-form paths. Also the working
// directory and the file of the running module.
#include "common/fs/generic_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "common/fs/fs_test_support.h"

namespace {

using GenericPath = common::fs::path<char>;

// The tests compare path<char> with tables of expected texts and, where both read a path alike,
// with the standard library. Drive letters, backslashes and server names are covered by the tables
// alone, and random paths cover the remaining combinations of names, dots and separators.
// normalized goes through internal_normalize, which rewrites the string passed to it and takes
// only the separator from the path object. WorkingDirectory changes the folder of the whole
// process and has to return before it ends.
std::string normalized(const std::string& text) {
    std::string out = text;
    GenericPath(text).internal_normalize(out);
    return out;
}

TEST(GenericPath, RootNames) {
    // Both numbers are offsets from the start of the text: where the root name ends, and where the
    // relative part begins after the separators. In "//server/share" the name "//server" ends at
    // 8, and "share" begins at 9.
    struct Case {
        const char* text;
        std::size_t rootLength;
        std::size_t relativeStart;
    };
    // A digit is no drive letter, so "1:" has no root name. Three slashes form no server name
    // either: "///x" has root length 0 and its relative part at 3. In \\?\C:\x the root name is
    // the three-character prefix, and the drive counts as relative.
    const Case cases[] = {
        {"C:", 2, 2},
        {"c:x", 2, 2},
        {"1:", 0, 0},
        {"\\\\?\\C:\\x", 3, 4},
        {"\\??\\x", 3, 4},
        {"//?/x", 3, 4},
        {"//./x", 3, 4},
        {"///x", 0, 3},
        {"//", 0, 2},
        {"/x", 0, 1},
        {"//server/share", 8, 9},
        {"//a", 3, 3},
        {"", 0, 0},
        {"x", 0, 0},
        {"//a/", 3, 4},
        {"C:/x", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const char* first = text.c_str();
        const char* last = first + text.size();
        EXPECT_EQ(static_cast<std::size_t>(GenericPath::find_rootName_end(first, last) - first),
                  c.rootLength);
        // The same search runs on string iterators as well as on pointers, and both have to stop
        // at the same offset.
        EXPECT_EQ(static_cast<std::size_t>(GenericPath::find_rootName_end(text.cbegin(), text.cend()) -
                                           text.cbegin()),
                  c.rootLength);
        EXPECT_EQ(static_cast<std::size_t>(GenericPath::find_relativePath(first, last) - first),
                  c.relativeStart);
    }
}

TEST(GenericPath, Joins) {
    struct Case {
        const char* left;
        const char* right;
        const char* joined;
    };
    // A right side with a root directory or another drive replaces the left. One on the same drive
    // is appended without its drive: "C:a" and "C:x" give "C:a/x". "C:" and "x" join without a
    // separator, since "C:/x" would name a place at the root of the drive.
    const Case cases[] = {
        {"a", "b", "a/b"},
        {"/a/", "b", "/a/b"},
        {"a", "/b", "/b"},
        {"", "b", "b"},
        {"a", "", "a/"},
        {"C:a", "C:x", "C:a/x"},
        {"a", "C:x", "C:x"},
        {"//server", "x", "//server/x"},
        {"//server", "", "//server/"},
        {"C:", "x", "C:x"},
        {"C:a", "D:x", "D:x"},
        {"a", "C:/x", "C:/x"},
        {"C:/a", "/b", "/b"},
        {"a\\", "b", "a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " / " + c.right);
        EXPECT_EQ((GenericPath(c.left) / GenericPath(c.right)).string(), c.joined);
        // The in-place form runs through the same table, so the two operators cannot drift apart.
        GenericPath inPlace(c.left);
        inPlace /= GenericPath(c.right);
        EXPECT_EQ(inPlace.string(), c.joined);
    }
}

TEST(GenericPath, Parents) {
    struct Case {
        const char* text;
        const char* parent;
    };
    // A root is its own parent, so a loop that climbs upwards must stop when the text no longer
    // changes. Separators at the end count as an empty last name: the parent of "a/b//" is "a/b".
    const Case cases[] = {
        {"/a/b", "/a"}, {"/a", "/"},      {"/", "/"},
        {"a", ""},      {"a/b//", "a/b"}, {"a/", "a"},
        {"", ""},       {"//", "//"},     {"//server/x", "//server/"},
        {"C:x", "C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GenericPath parent = GenericPath(c.text, '\\').parent_path();
        EXPECT_EQ(parent.string(), c.parent);
        // The path was built with a backslash as its separator, but the parent comes back with the
        // default one.
        EXPECT_EQ(parent.separator(), '/');
    }
}

TEST(GenericPath, NormalForms) {
    struct Case {
        const char* text;
        const char* normal;
    };
    // In "x/../../y" the first ".." cancels x and the second has nothing left to cancel, so it
    // stays: "../y". Behind a root it is dropped, as in "/../a". A final separator survives after
    // a name but not after a dot form: "a/b/" keeps it, "../" becomes "..".
    const Case cases[] = {
        {"a/./b/../c", "a/c"},
        {"a/..", "."},
        {"../a", "../a"},
        {"/../a", "/a"},
        {"a//b/", "a/b/"},
        {"x/../../y", "../y"},
        {"\\\\srv\\d\\.\\f", "//srv/d/f"},
        {"", ""},
        {".", "."},
        {"./", "."},
        {"a/b/../../..", ".."},
        {"../", ".."},
        {"../../", "../.."},
        {"/./", "/"},
        {"C:\\a\\..\\b", "C:/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalized(c.text), c.normal);
    }
    // Written with the path's own separator.
    std::string text = "a/./b";
    // The empty path contributes nothing but its separator, and slashes that were already in the
    // text are rewritten to it too.
    GenericPath("", '\\').internal_normalize(text);
    EXPECT_EQ(text, "a\\b");
}

TEST(GenericPath, AgreesWithStdFilesystemOnPosixForms) {
    // No drive letters, no backslashes and no leading "//", which std::filesystem reads otherwise here.
    const char* names[] = {"a", "b", ".", "..", "c.d", "..."};
    // The fixed seed repeats the same paths in every run, so a failing round can be reproduced.
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::string text = (random() % 3 == 0) ? "/" : "";
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            // "c.d" and "..." contain dots but are ordinary names, so they must come through
            // normalisation unchanged.
            text += names[random() % std::size(names)];
            // Names are separated in every case; after the last one a separator follows in about a
            // third of the rounds.
            if (i + 1 < count || random() % 3 == 0) {
                text += (random() % 4 == 0) ? "//" : "/";
            }
        }
        if (text.rfind("//", 0) == 0) {
            continue;
        }
        SCOPED_TRACE(text);
        const std::filesystem::path oracle(text);
        ASSERT_EQ(normalized(text), oracle.lexically_normal().string());
        ASSERT_EQ(GenericPath(text).parent_path().string(), oracle.parent_path().string());
        const std::string right = names[random() % std::size(names)];
        // The three right sides are a relative name, an absolute one that replaces the left, and
        // an empty one that may add a separator.
        for (const std::string& other : {right, "/" + right, std::string()}) {
            ASSERT_EQ((GenericPath(text) / GenericPath(other)).string(), (oracle / other).string()) << other;
        }
    }
}

TEST(GenericPath, WorkingDirectory) {
    EXPECT_EQ(common::fs::utils::current_path().string(), std::filesystem::current_path().string());
    EXPECT_EQ(common::fs::utils::details::cwd().string(), std::filesystem::current_path().string());

    // A working directory longer than 8192 bytes cannot be read: the result is empty.
    paravon_test::TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    // The descriptor is the way back: fchdir needs no path, so it works however deep the process
    // has gone.
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home, 0);
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    const std::string name(200, 'd');
    bool deep = true;
    // 45 levels of 200 characters and a slash add 9045 bytes, which is over 8192. The folders are
    // made and entered one by one, because a path of that length could not be passed to a single
    // call.
    for (int level = 0; level < 45 && deep; ++level) {
        deep = ::mkdir(name.c_str(), 0700) == 0 && ::chdir(name.c_str()) == 0;
    }
    const std::string result = common::fs::utils::current_path().string();
    // The result is taken before this return and judged after it. A failed check on the way down
    // is kept in deep for the same reason: stopping there would leave later tests in the scratch
    // folder.
    ASSERT_EQ(::fchdir(home), 0);
    ::close(home);
    ASSERT_TRUE(deep);
    EXPECT_EQ(result, "");
}

TEST(GenericPath, OwnModule) {
    // The library is linked into this test program, so the module is the program itself.
    const std::string self = common::fs::utils::self_path().string();
    ASSERT_FALSE(self.empty());
    // Both sides are resolved to a path without links, so different spellings of one file compare
    // equal. /proc/self/exe is the kernel's link to the running program.
    EXPECT_EQ(std::filesystem::canonical(self), std::filesystem::canonical("/proc/self/exe"));
    EXPECT_EQ(common::fs::utils::details::self_path().string(), self);
}

}  // namespace
