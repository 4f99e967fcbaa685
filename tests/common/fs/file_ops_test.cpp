// Tests of the file and folder operations on real files: queries, folder creation and removal, copies
// and moves (within one file system and across two, including failed and interrupted moves), times and
// fresh folder names. Results are checked with std::filesystem, stat and date, not with the code under test.
#include "common/fs/file_ops.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/fs/fs_test_support.h"

namespace {

using common::fs::Path;
using paravon_test::exists;
using paravon_test::readFile;
using paravon_test::TempDir;
using paravon_test::writeText;
namespace stdfs = std::filesystem;

// The tests build small trees in temporary folders, run operations of common::fs on them and then
// inspect what is left on disk. The steps inside one test share its folder and run in order, so a
// later step often relies on what an earlier one left behind. randomBytes makes contents that
// repeat from run to run for a given seed, holds compares such contents, and allNames shows
// whether anything was left over or went missing. CrossDeviceMove adds two folders on different
// devices, where a plain rename cannot do the move.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        // One 32-bit draw is spent per byte and cut to its low eight bits, so the contents include
        // zero bytes and line ends, which a text-style copy would damage.
        b = static_cast<char>(random());
    }
    return bytes;
}

// Whether the file holds exactly `bytes`; a mismatch is described by sizes, not by dumping the bytes.
::testing::AssertionResult holds(const std::string& path, const std::string& bytes) {
    // Reads the whole file into memory, so even the 16 MiB contents below are compared in one
    // step.
    const std::string actual = readFile(path);
    if (actual == bytes) {
        return ::testing::AssertionSuccess();
    }
    // When the sizes agree, the difference lies in the contents: "holds 5 bytes, not the expected
    // 5" means five bytes of which at least one is wrong.
    return ::testing::AssertionFailure()
           << path << " holds " << actual.size() << " bytes, not the expected " << bytes.size();
}

// Every entry of a folder, hidden ones included.
std::vector<std::string> allNames(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator leaves out "." and "..", gives the rest in no defined order, hence the
    // sort below, and throws if the folder cannot be opened.
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs one table through isExist, isDir and getFileSize. The queries follow links: "link" answers
// as the five-byte file behind it, while "dangling" answers as if nothing were there.
TEST(FileOps, Queries) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("f"), "12345");
    // A relative target is looked up from the link's own folder, and nothing here creates
    // "missing" there.
    stdfs::create_symlink("missing", dir.file("dangling"));
    stdfs::create_symlink("f", dir.file("link"));

    // size is compared only for rows that are not folders, so the 0 in the row of dir.path() has
    // no effect. A path that does not exist must report size 0, as must "f/x", which leads through
    // a plain file.
    struct Case {
        std::string path;
        bool exists;
        bool folder;
        std::int64_t size;
    };
    const Case cases[] = {
        {dir.file("f"), true, false, 5},        {dir.path(), true, true, 0},
        {dir.file("missing"), false, false, 0}, {dir.file("dangling"), false, false, 0},
        {dir.file("link"), true, false, 5},     {dir.file("f/x"), false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(common::fs::isExist(c.path), c.exists);
        EXPECT_EQ(common::fs::isDir(c.path), c.folder);
        if (!c.folder) {
            EXPECT_EQ(common::fs::getFileSize(c.path), c.size);
        }
    }
    // Surplus separators at the end must not hide the folder.
    EXPECT_TRUE(common::fs::isDir(dir.path() + "//"));
}

TEST(FileOps, MakeFolders) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("file"), "x");
    // The mask is set for the whole process and put back below. It makes the expected mode
    // independent of the caller's environment: 0777 without 022 is 0755.
    const mode_t oldMask = ::umask(022);

    // An empty path leaves nothing to make and counts as success.
    EXPECT_TRUE(common::fs::mkDir(Path("")));
    EXPECT_TRUE(common::fs::mkDir(dir.file("a/b/c")));
    EXPECT_TRUE(stdfs::is_directory(dir.file("a/b/c")));
    EXPECT_TRUE(common::fs::mkDir(dir.file("a/b/d/")));  // only the missing leaf is made
    EXPECT_TRUE(stdfs::is_directory(dir.file("a/b/d")));
    // The literal stands for a\b\e. Backslashes have to act as separators, since on this platform
    // they could otherwise end up inside a single folder name.
    EXPECT_TRUE(common::fs::mkDir(dir.file("a\\b\\e")));
    EXPECT_TRUE(stdfs::is_directory(dir.file("a/b/e")));
    EXPECT_TRUE(common::fs::mkDir(dir.file("file")));  // anything that exists counts as done
    // A plain file cannot have children, so this fails, although the same call on the file itself
    // has just succeeded.
    EXPECT_FALSE(common::fs::mkDir(dir.file("file/below")));
    ::umask(oldMask);

    bool ok = false;
    // The mode is read by the stat program, whose output ends in a line break, hence the one in
    // the expected text.
    EXPECT_EQ(paravon_test::runCommand("stat -c %a '" + dir.file("a/b/c") + "'", &ok), "755\n");
    EXPECT_TRUE(ok);
}

// Two threads create the same four missing levels at once. Whichever comes second at a level finds
// the folder already there and must go on instead of reporting a failure.
TEST(FileOps, ConcurrentMakersBothSucceed) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (int round = 0; round < 50; ++round) {
        // A new top folder per round, r0 to r49, leaves all four levels missing again, so the
        // threads can collide at any of them.
        const std::string target = dir.file(("r" + std::to_string(round)) + "/x/y/z");
        bool first = false;
        bool second = false;
        // The threads write to different variables, and second is read only after join, so the
        // results need no lock.
        std::thread other([&] { second = common::fs::mkDir(target); });
        first = common::fs::mkDir(target);
        other.join();
        ASSERT_TRUE(first && second) << round;
    }
}

// Builds separate trees for plain removal, hidden entries and links. The folder "other" is only
// ever a link target until the end, so its file shows whether a removal followed a link.
TEST(FileOps, RemoveFilesAndTrees) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("tree/a/b/c.txt"), "c");
    writeText(dir.file("tree/top.txt"), "t");
    writeText(dir.file("kept/.keep"), "");
    writeText(dir.file("kept/x"), "x");
    writeText(dir.file("other/precious.txt"), "p");
    writeText(dir.file("withlink/plain"), "p");
    // The link leads out of the tree being removed. A removal that entered it would delete
    // precious.txt.
    stdfs::create_directory_symlink(dir.file("other"), dir.file("withlink/link"));
    stdfs::create_symlink(dir.file("other/precious.txt"), dir.file("withlink/filelink"));

    EXPECT_TRUE(common::fs::rmDir(dir.file("tree")));
    EXPECT_FALSE(exists(dir.file("tree")));

    // Hidden entries stay, and so does their folder.
    EXPECT_FALSE(common::fs::rmDir(dir.file("kept")));
    // The visible file x is gone although rmDir returned false: the result tells whether the
    // folder itself went, not whether anything was deleted.
    EXPECT_EQ(allNames(dir.file("kept")), std::vector<std::string>{".keep"});

    // Links are removed themselves; what they point to is untouched.
    EXPECT_TRUE(common::fs::rmDir(dir.file("withlink")));
    EXPECT_FALSE(exists(dir.file("withlink")));
    EXPECT_EQ(readFile(dir.file("other/precious.txt")), "p");

    // Unlike mkDir on something that exists, removing what is not there counts as a failure.
    EXPECT_FALSE(common::fs::rmDir(dir.file("missing")));

    // Emptying through a descriptor keeps the folder, its hidden entries and what links point to,
    // and leaves the descriptor usable.
    writeText(dir.file("content/.mark"), "");
    writeText(dir.file("content/sub/deep.txt"), "d");
    writeText(dir.file("content/file"), "f");
    stdfs::create_directory_symlink(dir.file("other"), dir.file("content/link"));
    // O_DIRECTORY makes open fail on anything but a folder, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    const int fd = ::open(dir.file("content").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(common::fs::rmDirContent(fd));
    EXPECT_EQ(allNames(dir.file("content")), std::vector<std::string>{".mark"});
    EXPECT_EQ(readFile(dir.file("other/precious.txt")), "p");
    struct stat status {};
    // fstat succeeds only on an open descriptor, so this shows that rmDirContent did not close the
    // one it was given. The caller still owns it and closes it next.
    EXPECT_EQ(::fstat(fd, &status), 0);
    ::close(fd);
    EXPECT_FALSE(common::fs::rmDirContent(-1));

    EXPECT_TRUE(common::fs::rmFile(dir.file("other/precious.txt")));
    // The second removal of one path must fail, because the first has already taken the file away.
    EXPECT_FALSE(common::fs::rmFile(dir.file("other/precious.txt")));
}

TEST(FileOps, CopyFiles) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // 300000 is 73 * 4096 + 992, so a copy made in 4096-byte blocks has to deal with a short last
    // one.
    const std::string bytes = randomBytes(300000, 1);
    writeText(dir.file("src.bin"), bytes);
    writeText(dir.file("existing"), "keep me");

    // Neither "new" nor "new/folder" exists yet; the copy has to make both.
    common::fs::cpFile(dir.file("src.bin"), dir.file("new/folder/copy.bin"));
    EXPECT_TRUE(holds(dir.file("new/folder/copy.bin"), bytes));
    bool ok = false;
    // cmp -s prints nothing and tells by its exit status whether the files match, which is why
    // only ok is looked at.
    paravon_test::runCommand("cmp -s '" + dir.file("src.bin") + "' '" + dir.file("new/folder/copy.bin") + "'",
                             &ok);
    EXPECT_TRUE(ok);

    // The source has to be found before the destination is opened for writing, or "keep me" would
    // be lost to a copy that cannot happen.
    common::fs::cpFile(dir.file("missing"), dir.file("existing"));
    EXPECT_EQ(readFile(dir.file("existing")), "keep me");

    // The same file under two names: copying must not empty it.
    stdfs::create_symlink("src.bin", dir.file("alias"));
    // Opening the alias with truncation would empty src.bin before its first byte was read. The
    // next call names the same file by a path that differs only as text, so comparing the texts is
    // not enough to notice it.
    common::fs::cpFile(dir.file("src.bin"), dir.file("alias"));
    common::fs::cpFile(dir.file("src.bin"), dir.path() + "//src.bin");
    EXPECT_TRUE(holds(dir.file("src.bin"), bytes));
}

// Walks through the moves a rename can do, then through those that must leave things as they were:
// a missing source, two names of one file and a folder as destination.
TEST(FileOps, MoveFilesWithinOneFileSystem) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("src"), "new content");
    writeText(dir.file("dst"), "old");
    // Mode and inode are taken before the move, because the source path no longer exists
    // afterwards.
    const auto mode = stdfs::status(dir.file("src")).permissions();
    struct stat before {};
    ASSERT_EQ(::stat((dir.file("src")).c_str(), &before), 0);

    common::fs::mvFile(dir.file("src"), dir.file("dst"));
    EXPECT_FALSE(exists(dir.file("src")));
    EXPECT_EQ(readFile(dir.file("dst")), "new content");
    struct stat after {};
    ASSERT_EQ(::stat((dir.file("dst")).c_str(), &after), 0);
    // An inode number identifies a file within one file system, so the same number under the new
    // name means the file itself was moved, replacing the old "dst".
    EXPECT_EQ(after.st_ino, before.st_ino);  // renamed, not copied
    EXPECT_EQ(stdfs::status(dir.file("dst")).permissions(), mode);

    // Into a folder that does not exist yet.
    common::fs::mvFile(dir.file("dst"), dir.file("sub/folder/dst"));
    EXPECT_EQ(readFile(dir.file("sub/folder/dst")), "new content");

    // A missing source changes nothing, whether or not the destination exists.
    writeText(dir.file("kept"), "kept");
    common::fs::mvFile(dir.file("missing"), dir.file("kept"));
    EXPECT_EQ(readFile(dir.file("kept")), "kept");
    common::fs::mvFile(dir.file("missing"), dir.file("also-missing"));
    // A failed move must not leave an empty file behind under the destination name.
    EXPECT_FALSE(exists(dir.file("also-missing")));

    // One file under two names stays whole; a folder is no destination for a file.
    stdfs::create_hard_link(dir.file("kept"), dir.file("hard"));
    // POSIX rename does nothing when both names refer to one file. Removing the source after such
    // a call would be a visible change, so both names are expected to remain readable.
    common::fs::mvFile(dir.file("kept"), dir.file("hard"));
    common::fs::mvFile(dir.file("kept"), dir.path() + "/./kept");
    EXPECT_EQ(readFile(dir.file("kept")), "kept");
    EXPECT_EQ(readFile(dir.file("hard")), "kept");
    // "sub" holds the folder made by the move above. The file must neither replace it nor
    // disappear.
    common::fs::mvFile(dir.file("kept"), dir.file("sub"));
    EXPECT_EQ(readFile(dir.file("kept")), "kept");
    EXPECT_TRUE(stdfs::is_directory(dir.file("sub")));
}

// Moving a link puts the contents of its target at the destination as a plain file and removes the
// link, while the target stays in place.
TEST(FileOps, MovedLinkKeepsWhatItPointsTo) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("data/target.txt"), "target");
    // From "elsewhere" the text "target.txt" would mean elsewhere/target.txt, which does not
    // exist.
    stdfs::create_symlink("target.txt", dir.file("data/rel"));  // relative: would break if moved as a link
    common::fs::mvFile(dir.file("data/rel"), dir.file("elsewhere/moved.txt"));
    // exists uses lstat, so it would still see the link itself if it had been left behind.
    EXPECT_FALSE(exists(dir.file("data/rel")));
    EXPECT_FALSE(stdfs::is_symlink(dir.file("elsewhere/moved.txt")));
    EXPECT_EQ(readFile(dir.file("elsewhere/moved.txt")), "target");
    EXPECT_EQ(readFile(dir.file("data/target.txt")), "target");
}

// Two scratch folders on different devices: the test temporary folder and the tmpfs /dev/shm.
class CrossDeviceMove : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies can use
    // both folders without checking them.
    void SetUp() override {
        if (!stdfs::is_directory("/dev/shm")) {
            GTEST_SKIP() << "no /dev/shm: no second file system to move across";
        }
        source_ = std::make_unique<TempDir>("/dev/shm");
        target_ = std::make_unique<TempDir>();
        ASSERT_TRUE(!source_->path().empty() && !target_->path().empty());
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(::stat(source_->path().c_str(), &a), 0);
        ASSERT_EQ(::stat(target_->path().c_str(), &b), 0);
        // st_dev tells the file systems apart. On one device a rename would succeed, and the tests
        // would pass without exercising the copying path.
        if (a.st_dev == b.st_dev) {
            GTEST_SKIP() << "/dev/shm and " << target_->path() << " are on one device";
        }
    }
    // Stays null when there is no /dev/shm. The folders have to be made in SetUp, after that
    // check, which is why they are held by pointer.
    std::unique_ptr<TempDir> source_;
    std::unique_ptr<TempDir> target_;
};

// The move has to copy and then remove the source, yet look like a rename: whole contents, the
// source's mode and no other file in the target folder.
TEST_F(CrossDeviceMove, ReplacesTheDestinationWhole) {
    const std::string bytes = randomBytes(1 << 20, 2);
    writeText(source_->file("src.bin"), bytes);
    ::chmod((source_->file("src.bin")).c_str(), 0640);
    writeText(target_->file("dst.bin"), "old");

    common::fs::mvFile(source_->file("src.bin"), target_->file("dst.bin"));
    EXPECT_FALSE(exists(source_->file("src.bin")));
    EXPECT_TRUE(holds(target_->file("dst.bin"), bytes));
    // This is 0640 spelled out. The mode was set with chmod, which ignores the mask, so it differs
    // from what a newly written file would usually get.
    EXPECT_EQ(stdfs::status(target_->file("dst.bin")).permissions(),
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
    EXPECT_EQ(allNames(target_->path()), std::vector<std::string>{"dst.bin"});  // no temporary left
}

// A move that cannot finish must undo its own part: the old destination stays readable, the source
// stays whole and no partial file remains beside them.
TEST_F(CrossDeviceMove, FailedCopyKeepsSourceAndDestination) {
    const std::string bytes = randomBytes(1 << 20, 3);
    writeText(source_->file("src.bin"), bytes);
    writeText(target_->file("dst.bin"), "old");

    // The child may write no file larger than 64 KiB, so the copy fails half way.
    const auto move = [&] {
        common::fs::mvFile(source_->file("src.bin"), target_->file("dst.bin"));
        return 0;
    };
    // 1 << 16 is 65536 bytes, against a source of 1048576, so writing stops with most of the data
    // still to come. The expected 0 is the lambda's own result, given after mvFile has returned.
    ASSERT_EQ(paravon_test::runWithFileSizeLimit(1 << 16, move), 0);

    EXPECT_TRUE(holds(source_->file("src.bin"), bytes));
    EXPECT_EQ(readFile(target_->file("dst.bin")), "old");
    EXPECT_EQ(allNames(target_->path()), std::vector<std::string>{"dst.bin"});
}

// Kills a moving process at different moments and checks that the destination then holds either
// the old contents or all of the new ones. The names in the target folder are not compared,
// because a killed process cannot clean up after itself.
TEST_F(CrossDeviceMove, InterruptedMoveNeverTruncatesTheDestination) {
    // 16 MiB makes the copy long enough for some of the kills to land in the middle of it.
    const std::string bytes = randomBytes(16 << 20, 4);
    const std::string old = "the installed file";
    const std::string source = source_->file("src.bin");
    const std::string destination = target_->file("dst.bin");
    int completed = 0;
    int interrupted = 0;
    // The delays are microseconds, from an immediate kill to a fifth of a second, spread unevenly
    // to reach early and late stages on slow and fast machines.
    for (const int delayUs : {0, 100, 300, 1000, 2000, 4000, 8000, 15000, 30000, 60000, 200000}) {
        SCOPED_TRACE(delayUs);
        // Both files are written anew, since a completed round has removed the source and replaced
        // the destination.
        writeText(source, bytes);
        writeText(destination, old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves through _exit right after the move. Returning from here would let
            // it carry on with the parent's test and delete the shared folders.
            common::fs::mvFile(source, destination);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child may have ended before the signal, so its status is not judged. Until this wait
        // its process number cannot be reused, so the kill cannot hit another process, and after
        // it nothing writes to the files any more.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string now = readFile(destination);
        ASSERT_TRUE(now == old || now == bytes) << "destination holds " << now.size() << " bytes";
        if (now == old) {
            ++interrupted;
            // While the old contents are in place, the source is the only full copy. Once the new
            // ones are there, the source may or may not have been removed yet, so it is not
            // checked.
            ASSERT_TRUE(holds(source, bytes));  // nothing lost
        } else {
            ++completed;
        }
    }
    // How the rounds split depends on the speed of the machine, so the counts are printed and not
    // asserted.
    std::cout << "moves interrupted before the switch: " << interrupted << ", after: " << completed << "\n";
}

// Copies one tree with hidden entries and two kinds of link, then moves it twice, before and after
// the link that prevents a complete move is taken away.
TEST(FileOps, CopyAndMoveFolders) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("src/a.txt"), "a");
    writeText(dir.file("src/.hidden"), "h");
    writeText(dir.file("src/sub/b.txt"), "b");
    writeText(dir.file("src/sub/deeper/c.txt"), "c");
    writeText(dir.file("outside/o.txt"), "o");
    stdfs::create_symlink(dir.file("outside/o.txt"), dir.file("src/filelink"));
    stdfs::create_directory_symlink(dir.file("outside"), dir.file("src/dirlink"));

    common::fs::cpDir(dir.file("src"), dir.file("copy/of/src"));
    // ".hidden" and "dirlink" are left out, and the link to a file arrives as a plain file. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(allNames(dir.file("copy/of/src")), (std::vector<std::string>{"a.txt", "filelink", "sub"}));
    EXPECT_FALSE(stdfs::is_symlink(dir.file("copy/of/src/filelink")));
    EXPECT_EQ(readFile(dir.file("copy/of/src/filelink")), "o");
    EXPECT_EQ(readFile(dir.file("copy/of/src/sub/deeper/c.txt")), "c");

    // The link to a folder cannot be copied, so the move is incomplete and the source stays.
    common::fs::mvDir(dir.file("src"), dir.file("moved"));
    EXPECT_TRUE(exists(dir.file("src/a.txt")));
    // What could be copied stays at the destination: an incomplete move is not rolled back.
    EXPECT_EQ(readFile(dir.file("moved/sub/b.txt")), "b");

    // remove takes away the link alone; the folder "outside" is not touched.
    stdfs::remove(dir.file("src/dirlink"));
    // A new name is needed because the incomplete move left "moved" behind, and a move onto an
    // existing folder does nothing.
    common::fs::mvDir(dir.file("src"), dir.file("moved2"));
    EXPECT_EQ(readFile(dir.file("moved2/sub/deeper/c.txt")), "c");
    EXPECT_EQ(allNames(dir.file("src")), std::vector<std::string>{".hidden"});  // hidden entries stay behind

    // Onto an existing folder nothing happens.
    writeText(dir.file("one/x"), "1");
    writeText(dir.file("two/y"), "2");
    // The two folders are not merged, even though their entries have different names.
    common::fs::mvDir(dir.file("one"), dir.file("two"));
    EXPECT_EQ(allNames(dir.file("one")), std::vector<std::string>{"x"});
    EXPECT_EQ(allNames(dir.file("two")), std::vector<std::string>{"y"});
}

// A folder copied into itself would keep finding its own new copy to copy. Each destination lies
// inside "tree" under some spelling, and neither copy nor move may change anything.
TEST(FileOps, CopyIntoItselfIsRefused) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeText(dir.file("tree/f"), "f");
    writeText(dir.file("tree/sub/g"), "g");
    stdfs::create_directory_symlink(dir.file("tree"), dir.file("alias"));

    struct Case {
        const char* name;
        std::string destination;
    };
    // The last three rows resolve to tree/new, tree/new and tree/z. Comparing path texts alone
    // would miss the link, and x and y do not exist, so their ".." cannot be resolved on disk.
    const Case cases[] = {
        {"itself", dir.file("tree")},
        {"a new sub-folder", dir.file("tree/copy")},
        {"an existing sub-folder", dir.file("tree/sub")},
        {"through dot-dot", dir.file("tree/sub/../new")},
        {"through a link", dir.file("alias/new")},
        {"deeper through missing folders", dir.file("tree/x/y/../../z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        common::fs::cpDir(dir.file("tree"), c.destination);
        common::fs::mvDir(dir.file("tree"), c.destination);
        // Checked after the copy and the move together, so a folder made by either of them would
        // show up here.
        EXPECT_EQ(allNames(dir.file("tree")), (std::vector<std::string>{"f", "sub"}));
        EXPECT_EQ(allNames(dir.file("tree/sub")), std::vector<std::string>{"g"});
    }
    // A sibling whose name only begins like the source is fine.
    common::fs::cpDir(dir.file("tree"), dir.file("tree2"));
    // "tree2" starts with the text "tree", so the containment check has to compare whole names,
    // not leading characters.
    EXPECT_EQ(readFile(dir.file("tree2/sub/g")), "g");
}

TEST(FileOps, Times) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir.file("f");
    writeText(file, "x");
    bool ok = false;
    // Access and write time get different values, so a function that reads or sets the wrong one
    // is noticed. "@" introduces seconds since 1970.
    paravon_test::runCommand(
        "touch -a -d @1000000000 '" + file + "' && touch -m -d @1200000000 '" + file + "'", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(common::fs::getFileWriteTime(file), 1200000000);
    EXPECT_EQ(common::fs::getFileAccessTime(file), 1000000000);

    EXPECT_TRUE(common::fs::setFileWriteTime(file, 1300000000));
    // %X is the access time and %Y the write time. Both are compared, because setting one must
    // leave the other as it was.
    EXPECT_EQ(paravon_test::runCommand("stat -c '%X %Y' '" + file + "'"), "1000000000 1300000000\n");
    EXPECT_TRUE(common::fs::setFileAccessTime(file, 1100000000));
    EXPECT_EQ(paravon_test::runCommand("stat -c '%X %Y' '" + file + "'"), "1100000000 1300000000\n");
    EXPECT_TRUE(common::fs::setFileCreationTime(file, 1400000000));
    EXPECT_EQ(common::fs::getFileCreationTime(file), 1400000000);

    const std::string missing = dir.file("missing");
    EXPECT_FALSE(common::fs::setFileWriteTime(missing, 1));
    EXPECT_FALSE(common::fs::setFileAccessTime(missing, 1));
    // 0 stands for failure here and so cannot be told apart from a time of exactly 1970.
    EXPECT_EQ(common::fs::getFileWriteTime(missing), 0);
    EXPECT_EQ(common::fs::getFileAccessTime(missing), 0);
    EXPECT_EQ(common::fs::getFileCreationTime(missing), 0);
}

TEST(FileOps, FreshFolderNames) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The clock is read before and after the call, giving a range in which the stamp must lie.
    // stol stops at the line break that ends the output.
    const long before = std::stol(paravon_test::runCommand("date +%s"));
    const Path timed = common::fs::generateTimeFolderName(dir.path());
    const long after = std::stol(paravon_test::runCommand("date +%s"));
    const std::string name = timed.getFileName();
    EXPECT_EQ(timed.getPathBase().toString(), dir.path());
    // The stamp as date prints it, ".", and the nanoseconds without leading zeros.
    ASSERT_GT(name.size(), 20u) << name;
    // A stamp such as 2001.02.03-04.05.06 has 19 characters, so the dot is at index 19 and the
    // digits begin at 20. The length check above guarantees at least one digit.
    const std::string stamp = name.substr(0, 19);
    const std::string fraction = name.substr(20);
    EXPECT_EQ(name[19], '.');
    // 5000000 nanoseconds must read "5000000", not "005000000". A single "0" is allowed, and nine
    // digits are enough for anything below one second.
    EXPECT_TRUE(fraction.size() <= 9 && fraction.find_first_not_of("0123456789") == std::string::npos &&
                (fraction == "0" || fraction[0] != '0'))
        << name;
    // The stamp reads the coarse clock behind time(), which may still show the second before the one
    // date(1) saw first.
    bool seen = false;
    for (long second = before - 1; second <= after; ++second) {
        const std::string text =
            paravon_test::runCommand("date -d @" + std::to_string(second) + " +%Y.%m.%d-%H.%M.%S");
        // The first 19 characters drop the line break of the output. One matching second in the
        // range is enough.
        seen = seen || stamp == text.substr(0, 19);
    }
    EXPECT_TRUE(seen) << stamp;
    // Only a name is generated; making the folder is left to the caller.
    EXPECT_FALSE(exists(timed.toString()));

    const Path first = common::fs::generateUUIDFolderName(dir.path());
    const Path second = common::fs::generateUUIDFolderName(dir.path());
    EXPECT_EQ(first.getPathBase().toString(), dir.path());
    EXPECT_TRUE(paravon_test::isGuidText(first.getFileName())) << first.toString();
    EXPECT_NE(first, second);
    EXPECT_FALSE(exists(first.toString()));
}

}  // namespace
