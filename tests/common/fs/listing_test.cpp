// Tests of the folder listings: the documented examples on small fixtures, and a larger fixture tree
// (hidden entries, links to folders and files, a dangling link, non-ASCII names) cross-checked with
// an independent walk by Python's os.walk.
#include "common/fs/listing.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "common/fs/fs_test_support.h"

namespace {

using common::fs::Path;
using paravon_test::TempDir;
using paravon_test::writeText;
using Texts = std::vector<std::string>;

// The tests fill a temporary folder, call a listing and compare the result as plain strings, which
// checks the order along with the contents. The one-level listings return bare names, while the
// tree walks return paths that begin with the folder they were given. The extension filter
// promises no order, so its results are sorted before the comparison. The small tests state the
// rules one at a time, and the last one applies them together to a larger tree.
Texts texts(const std::vector<Path>& paths) {
    return common::fs::convert(paths);
}

TEST(Listing, OneLevelListsSortAndSkipHiddenEntries) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const char* name : {"b", "a", "B", ".hidden"}) {
        writeText(dir.file(name), name);
    }
    // create_directory returns true only when it makes a new folder, so this also shows that the
    // name was free.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("c")));
    ASSERT_TRUE(std::filesystem::create_directory(dir.file(".hiddendir")));

    // getFileList includes folders, as "c" shows, whereas getFolderFileList below leaves them out.
    // Sorting goes by bytes, so the capital "B" comes before "a".
    EXPECT_EQ(texts(common::fs::getFileList(dir.path())), (Texts{"B", "a", "b", "c"}));
    EXPECT_EQ(texts(common::fs::getFolderList(dir.path())), (Texts{"c"}));
    EXPECT_EQ(texts(common::fs::getFolderFileList(dir.path())), (Texts{"B", "a", "b"}));
    // A trailing separator or a backslash in the folder's text names the same folder.
    EXPECT_EQ(texts(common::fs::getFileList(dir.path() + "/")), (Texts{"B", "a", "b", "c"}));
}

TEST(Listing, LinksToFoldersAreNeitherFoldersNorFiles) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("target/inside.txt"), "x");
    // The target is relative to the link's own folder, so the link leads to its sibling "target".
    std::filesystem::create_directory_symlink("target", dir.file("link"));

    EXPECT_EQ(texts(common::fs::getFileList(dir.path())), (Texts{"link", "target"}));
    EXPECT_EQ(texts(common::fs::getFolderList(dir.path())), (Texts{"target"}));
    // The link is missing here and from the folder list, so adding the two lists together does not
    // give back what getFileList returns.
    EXPECT_EQ(texts(common::fs::getFolderFileList(dir.path())), Texts{});
    // The walk does not enter the link either. Following links could list a folder twice or run in
    // circles.
    EXPECT_EQ(texts(common::fs::getAllFolders(dir.path())), (Texts{dir.file("target")}));
}

TEST(Listing, TreesDepthFirst) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const char* file : {"x.txt", "A/y.txt", "A/A1/z.txt", "B/w.txt"}) {
        writeText(dir.file(file), file);
    }
    const std::string root = dir.path();

    // A folder comes right before its own sub-folders, so A/A1 stands between A and B.
    EXPECT_EQ(texts(common::fs::getAllFolders(root)), (Texts{root + "/A", root + "/A/A1", root + "/B"}));
    // The files of a folder are listed before those of its sub-folders, which puts x.txt first
    // although "A" sorts before it.
    EXPECT_EQ(texts(getFileListRecursively(root)),
              (Texts{root + "/x.txt", root + "/A/y.txt", root + "/A/A1/z.txt", root + "/B/w.txt"}));

    struct Case {
        const char* filter;
        Texts appended;
    };
    // The expected lists leave out x.txt even for the empty filter: getAllFiles takes files from
    // the sub-folders and not from the root itself. "Y.TXT" finds y.txt, so case is ignored.
    const Case cases[] = {
        {"", {root + "/A/y.txt", root + "/A/A1/z.txt", root + "/B/w.txt"}},
        {"Y.TXT", {root + "/A/y.txt"}},
        {"txt", {}},  // whole names, not extensions
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // The vector starts with an entry of its own to show that results are appended and earlier
        // contents are kept.
        std::vector<Path> output{Path("kept")};
        common::fs::getAllFiles(root, output, c.filter);
        Texts expected{"kept"};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(texts(output), expected);
    }
}

TEST(Listing, ExtensionFilter) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The names differ in case, in having an extension at all and in being hidden. ".hidden.jpg"
    // appears in no expected list, although its extension matches.
    for (const char* name : {"a.JPG", "b.jpeg", "c", ".hidden.jpg"}) {
        writeText(dir.file(name), name);
    }
    // A folder is not listed, even with a matching extension in its name.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("d.jpg")));
    std::filesystem::create_symlink("missing", dir.file("e.jpg"));  // a link counts, whatever it points to

    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        Texts found;  // sorted here: the listing keeps the folder's own order
    };
    // Extensions are given without their dot and match in any case, so "Jpg" finds a.JPG while
    // ".jpg" finds nothing. An empty string selects names that have no extension, whereas an empty
    // list selects nothing at all.
    const Case cases[] = {
        {"jpg", {"jpg"}, {"a.JPG", "e.jpg"}},
        {"no extension", {""}, {"c"}},
        {"several", {"JPEG", "Jpg"}, {"a.JPG", "b.jpeg", "e.jpg"}},
        {"with the dot", {".jpg"}, {}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texts found = texts(common::fs::getFileListWithExtention(dir.path(), c.extensions));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
    }
}

// An absent folder gives an empty result and no exception, so callers cannot tell it from an empty
// folder by the list alone.
TEST(Listing, MissingFolderListsNothing) {
    const std::string missing = ::testing::TempDir() + "/paravon-no-such-folder";
    EXPECT_TRUE(common::fs::getFileList(missing).empty());
    EXPECT_TRUE(common::fs::getFolderList(missing).empty());
    EXPECT_TRUE(common::fs::getFolderFileList(missing).empty());
    EXPECT_TRUE(common::fs::getAllFolders(missing).empty());
    EXPECT_TRUE(getFileListRecursively(missing).empty());
    EXPECT_TRUE(common::fs::getFileListWithExtention(missing, {"jpg"}).empty());
    // The output vector must come back with its own entry only, neither cleared nor extended.
    std::vector<Path> output{Path("kept")};
    common::fs::getAllFiles(missing, output, "");
    EXPECT_EQ(texts(output), Texts{"kept"});
}

// Python's view of the tree: "F" lines for the folders in pre-order (sorted by bytes, hidden ones and
// links not entered), "R" lines for the non-folders of the root and then of each folder in that order,
// "L" lines for the root's sorted visible names.
constexpr const char* kWalkScript = R"(
import os, sys
root = sys.argv[1]
visible = lambda n: not n.startswith('.')
for name in sorted(filter(visible, os.listdir(root)), key=os.fsencode):
    print('L\t' + name)
for dirpath, dirnames, filenames in os.walk(root, topdown=True):
    if dirpath != root:
        print('F\t' + dirpath)
    for name in sorted(filter(visible, dirnames + filenames), key=os.fsencode):
        full = os.path.join(dirpath, name)
        if not os.path.isdir(full):
            print('R\t' + full)
    dirnames[:] = sorted((d for d in dirnames if visible(d) and not os.path.islink(os.path.join(dirpath, d))),
                         key=os.fsencode)
)";

// Lets Python walk the same tree, splits its tagged lines into three lists and compares each with
// one listing, order included.
TEST(Listing, TreeMatchesPythonWalk) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The bytes C3 A9 are one accented letter in UTF-8 and sort after all ASCII letters. "c.dir"
    // holds nothing but a hidden file, so it must appear among the folders without adding a file.
    for (const char* file : {"x.txt", "B.txt", "a.txt", "\xC3\xA9.txt", "Z 1.dat", ".hidden.txt",
                             ".hiddendir/in.txt", "A/y.txt", "A/A1/z.txt", "A/A1/deep/d.bin", "A/.h/skip.txt",
                             "B/w.txt", "B/b/1", "sub \xC3\xA9/f.txt", "Zeta/q", "a.dir/x", "c.dir/.keep"}) {
        writeText(dir.file(file), file);
    }
    std::filesystem::create_directory(dir.file("empty"));
    // This link shows up in the root's names but in neither of the other two lists, because it
    // leads to a folder and is not entered.
    std::filesystem::create_directory_symlink("A", dir.file("linkdir"));
    std::filesystem::create_symlink("x.txt", dir.file("linkfile"));
    // Nothing stands behind this link, so it is no folder and counts as a file.
    std::filesystem::create_symlink("missing", dir.file("B/dangling"));
    // The script lies inside the tree it walks. Both sides see script.py as an ordinary visible
    // file, so the comparison still holds.
    writeText(dir.file("script.py"), kWalkScript);

    bool ok = false;
    // The folder is passed as the script's argument, and the paths printed begin with exactly that
    // text, which lets them be compared with the listings unchanged.
    const std::string output =
        paravon_test::runCommand("/usr/bin/python3 " + dir.file("script.py") + " '" + dir.path() + "'", &ok);
    ASSERT_TRUE(ok) << output;
    Texts listed, folders, files;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Drops the tag letter and the tab, leaving the name or path, which may itself contain
        // spaces.
        const std::string text = line.substr(2);
        (line[0] == 'L' ? listed : line[0] == 'F' ? folders : files).push_back(text);
    }
    // Without this check, a walk that found no folders would agree with a listing that is just as
    // empty.
    ASSERT_FALSE(folders.empty());

    EXPECT_EQ(texts(common::fs::getFileList(dir.path())), listed);
    EXPECT_EQ(texts(common::fs::getAllFolders(dir.path())), folders);
    EXPECT_EQ(texts(getFileListRecursively(dir.path())), files);
}

}  // namespace
