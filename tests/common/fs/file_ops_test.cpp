// Tests of the file and folder operations on real files: queries, folder creation and removal, copies
// and moves (within one file system and across two, including failed and interrupted moves), times and
// fresh folder names. Results are checked with std::filesystem, stat and date, not with the code under test.
#include "common/fs/file_ops.h"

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
#include "common/system/run_command.h"

namespace {

using common::fs::Path;
using paravon_test::exists;
using paravon_test::readText;
using paravon_test::ScratchDir;
using paravon_test::writeText;
namespace stdfs = std::filesystem;

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(random());
    }
    return bytes;
}

// Whether the file holds exactly `bytes`; a mismatch is described by sizes, not by dumping the bytes.
::testing::AssertionResult holds(const std::string& path, const std::string& bytes) {
    const std::string actual = readText(path);
    if (actual == bytes) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << path << " holds " << actual.size() << " bytes, not the expected " << bytes.size();
}

// Every entry of a folder, hidden ones included.
std::vector<std::string> allNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileOps, Queries) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "f", "12345");
    stdfs::create_symlink("missing", dir / "dangling");
    stdfs::create_symlink("f", dir / "link");

    struct Case {
        std::string path;
        bool exists;
        bool folder;
        std::int64_t size;
    };
    const Case cases[] = {
        {dir / "f", true, false, 5},        {dir.str(), true, true, 0},
        {dir / "missing", false, false, 0}, {dir / "dangling", false, false, 0},
        {dir / "link", true, false, 5},     {dir / "f/x", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(common::fs::isExist(c.path), c.exists);
        EXPECT_EQ(common::fs::isDir(c.path), c.folder);
        if (!c.folder) {
            EXPECT_EQ(common::fs::getFileSize(c.path), c.size);
        }
    }
    EXPECT_TRUE(common::fs::isDir(dir.str() + "//"));
}

TEST(FileOps, MakeFolders) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "file", "x");
    const mode_t oldMask = ::umask(022);

    EXPECT_TRUE(common::fs::mkDir(Path("")));
    EXPECT_TRUE(common::fs::mkDir(dir / "a/b/c"));
    EXPECT_TRUE(stdfs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(common::fs::mkDir(dir / "a/b/d/"));  // only the missing leaf is made
    EXPECT_TRUE(stdfs::is_directory(dir / "a/b/d"));
    EXPECT_TRUE(common::fs::mkDir(dir / "a\\b\\e"));
    EXPECT_TRUE(stdfs::is_directory(dir / "a/b/e"));
    EXPECT_TRUE(common::fs::mkDir(dir / "file"));  // anything that exists counts as done
    EXPECT_FALSE(common::fs::mkDir(dir / "file/below"));
    ::umask(oldMask);

    bool ok = false;
    EXPECT_EQ(paravon_test::runCommand("stat -c %a '" + dir / "a/b/c" + "'", &ok), "755\n");
    EXPECT_TRUE(ok);
}

TEST(FileOps, ConcurrentMakersBothSucceed) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (int round = 0; round < 50; ++round) {
        const std::string target = dir / ("r" + std::to_string(round) + "/x/y/z");
        bool first = false;
        bool second = false;
        std::thread other([&] { second = common::fs::mkDir(target); });
        first = common::fs::mkDir(target);
        other.join();
        ASSERT_TRUE(first && second) << round;
    }
}

TEST(FileOps, RemoveFilesAndTrees) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "tree/a/b/c.txt", "c");
    writeText(dir / "tree/top.txt", "t");
    writeText(dir / "kept/.keep", "");
    writeText(dir / "kept/x", "x");
    writeText(dir / "other/precious.txt", "p");
    writeText(dir / "withlink/plain", "p");
    stdfs::create_directory_symlink(dir / "other", dir / "withlink/link");
    stdfs::create_symlink(dir / "other/precious.txt", dir / "withlink/filelink");

    EXPECT_TRUE(common::fs::rmDir(dir / "tree"));
    EXPECT_FALSE(exists(dir / "tree"));

    // Hidden entries stay, and so does their folder.
    EXPECT_FALSE(common::fs::rmDir(dir / "kept"));
    EXPECT_EQ(allNames(dir / "kept"), std::vector<std::string>{".keep"});

    // Links are removed themselves; what they point to is untouched.
    EXPECT_TRUE(common::fs::rmDir(dir / "withlink"));
    EXPECT_FALSE(exists(dir / "withlink"));
    EXPECT_EQ(readText(dir / "other/precious.txt"), "p");

    EXPECT_FALSE(common::fs::rmDir(dir / "missing"));
    EXPECT_TRUE(common::fs::rmFile(dir / "other/precious.txt"));
    EXPECT_FALSE(common::fs::rmFile(dir / "other/precious.txt"));
}

TEST(FileOps, CopyFiles) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string bytes = randomBytes(300000, 1);
    writeText(dir / "src.bin", bytes);
    writeText(dir / "existing", "keep me");

    common::fs::cpFile(dir / "src.bin", dir / "new/folder/copy.bin");
    EXPECT_TRUE(holds(dir / "new/folder/copy.bin", bytes));
    bool ok = false;
    paravon_test::runCommand("cmp -s '" + dir / "src.bin" + "' '" + dir / "new/folder/copy.bin" + "'", &ok);
    EXPECT_TRUE(ok);

    common::fs::cpFile(dir / "missing", dir / "existing");
    EXPECT_EQ(readText(dir / "existing"), "keep me");

    // The same file under two names: copying must not empty it.
    stdfs::create_symlink("src.bin", dir / "alias");
    common::fs::cpFile(dir / "src.bin", dir / "alias");
    common::fs::cpFile(dir / "src.bin", dir.str() + "//src.bin");
    EXPECT_TRUE(holds(dir / "src.bin", bytes));
}

TEST(FileOps, MoveFilesWithinOneFileSystem) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "src", "new content");
    writeText(dir / "dst", "old");
    const auto mode = stdfs::status(dir / "src").permissions();
    struct stat before {};
    ASSERT_EQ(::stat((dir / "src").c_str(), &before), 0);

    common::fs::mvFile(dir / "src", dir / "dst");
    EXPECT_FALSE(exists(dir / "src"));
    EXPECT_EQ(readText(dir / "dst"), "new content");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "dst").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // renamed, not copied
    EXPECT_EQ(stdfs::status(dir / "dst").permissions(), mode);

    // Into a folder that does not exist yet.
    common::fs::mvFile(dir / "dst", dir / "sub/folder/dst");
    EXPECT_EQ(readText(dir / "sub/folder/dst"), "new content");

    // A missing source changes nothing, whether or not the destination exists.
    writeText(dir / "kept", "kept");
    common::fs::mvFile(dir / "missing", dir / "kept");
    EXPECT_EQ(readText(dir / "kept"), "kept");
    common::fs::mvFile(dir / "missing", dir / "also-missing");
    EXPECT_FALSE(exists(dir / "also-missing"));

    // One file under two names stays whole; a folder is no destination for a file.
    stdfs::create_hard_link(dir / "kept", dir / "hard");
    common::fs::mvFile(dir / "kept", dir / "hard");
    common::fs::mvFile(dir / "kept", dir.str() + "/./kept");
    EXPECT_EQ(readText(dir / "kept"), "kept");
    EXPECT_EQ(readText(dir / "hard"), "kept");
    common::fs::mvFile(dir / "kept", dir / "sub");
    EXPECT_EQ(readText(dir / "kept"), "kept");
    EXPECT_TRUE(stdfs::is_directory(dir / "sub"));
}

TEST(FileOps, MovedLinkKeepsWhatItPointsTo) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "data/target.txt", "target");
    stdfs::create_symlink("target.txt", dir / "data/rel");  // relative: would break if moved as a link
    common::fs::mvFile(dir / "data/rel", dir / "elsewhere/moved.txt");
    EXPECT_FALSE(exists(dir / "data/rel"));
    EXPECT_FALSE(stdfs::is_symlink(dir / "elsewhere/moved.txt"));
    EXPECT_EQ(readText(dir / "elsewhere/moved.txt"), "target");
    EXPECT_EQ(readText(dir / "data/target.txt"), "target");
}

// Two scratch folders on different devices: the test temporary folder and the tmpfs /dev/shm.
class CrossDeviceMove : public ::testing::Test {
protected:
    void SetUp() override {
        if (!stdfs::is_directory("/dev/shm")) {
            GTEST_SKIP() << "no /dev/shm: no second file system to move across";
        }
        source_ = std::make_unique<ScratchDir>("/dev/shm");
        target_ = std::make_unique<ScratchDir>();
        ASSERT_TRUE(source_->ok() && target_->ok());
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(::stat(source_->str().c_str(), &a), 0);
        ASSERT_EQ(::stat(target_->str().c_str(), &b), 0);
        if (a.st_dev == b.st_dev) {
            GTEST_SKIP() << "/dev/shm and " << target_->str() << " are on one device";
        }
    }
    std::unique_ptr<ScratchDir> source_;
    std::unique_ptr<ScratchDir> target_;
};

TEST_F(CrossDeviceMove, ReplacesTheDestinationWhole) {
    const std::string bytes = randomBytes(1 << 20, 2);
    writeText(*source_ / "src.bin", bytes);
    ::chmod((*source_ / "src.bin").c_str(), 0640);
    writeText(*target_ / "dst.bin", "old");

    common::fs::mvFile(*source_ / "src.bin", *target_ / "dst.bin");
    EXPECT_FALSE(exists(*source_ / "src.bin"));
    EXPECT_TRUE(holds(*target_ / "dst.bin", bytes));
    EXPECT_EQ(stdfs::status(*target_ / "dst.bin").permissions(),
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
    EXPECT_EQ(allNames(target_->str()), std::vector<std::string>{"dst.bin"});  // no temporary left
}

TEST_F(CrossDeviceMove, FailedCopyKeepsSourceAndDestination) {
    const std::string bytes = randomBytes(1 << 20, 3);
    writeText(*source_ / "src.bin", bytes);
    writeText(*target_ / "dst.bin", "old");

    // The child may write no file larger than 64 KiB, so the copy fails half way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 16, 1 << 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        common::fs::mvFile(*source_ / "src.bin", *target_ / "dst.bin");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    EXPECT_TRUE(holds(*source_ / "src.bin", bytes));
    EXPECT_EQ(readText(*target_ / "dst.bin"), "old");
    EXPECT_EQ(allNames(target_->str()), std::vector<std::string>{"dst.bin"});
}

TEST_F(CrossDeviceMove, InterruptedMoveNeverTruncatesTheDestination) {
    const std::string bytes = randomBytes(16 << 20, 4);
    const std::string old = "the installed file";
    const std::string source = *source_ / "src.bin";
    const std::string destination = *target_ / "dst.bin";
    int completed = 0;
    int interrupted = 0;
    for (const int delayUs : {0, 100, 300, 1000, 2000, 4000, 8000, 15000, 30000, 60000, 200000}) {
        SCOPED_TRACE(delayUs);
        writeText(source, bytes);
        writeText(destination, old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            common::fs::mvFile(source, destination);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string now = readText(destination);
        ASSERT_TRUE(now == old || now == bytes) << "destination holds " << now.size() << " bytes";
        if (now == old) {
            ++interrupted;
            ASSERT_TRUE(holds(source, bytes));  // nothing lost
        } else {
            ++completed;
        }
    }
    std::cout << "moves interrupted before the switch: " << interrupted << ", after: " << completed << "\n";
}

TEST(FileOps, CopyAndMoveFolders) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "src/a.txt", "a");
    writeText(dir / "src/.hidden", "h");
    writeText(dir / "src/sub/b.txt", "b");
    writeText(dir / "src/sub/deeper/c.txt", "c");
    writeText(dir / "outside/o.txt", "o");
    stdfs::create_symlink(dir / "outside/o.txt", dir / "src/filelink");
    stdfs::create_directory_symlink(dir / "outside", dir / "src/dirlink");

    common::fs::cpDir(dir / "src", dir / "copy/of/src");
    EXPECT_EQ(allNames(dir / "copy/of/src"), (std::vector<std::string>{"a.txt", "filelink", "sub"}));
    EXPECT_FALSE(stdfs::is_symlink(dir / "copy/of/src/filelink"));
    EXPECT_EQ(readText(dir / "copy/of/src/filelink"), "o");
    EXPECT_EQ(readText(dir / "copy/of/src/sub/deeper/c.txt"), "c");

    // The link to a folder cannot be copied, so the move is incomplete and the source stays.
    common::fs::mvDir(dir / "src", dir / "moved");
    EXPECT_TRUE(exists(dir / "src/a.txt"));
    EXPECT_EQ(readText(dir / "moved/sub/b.txt"), "b");

    stdfs::remove(dir / "src/dirlink");
    common::fs::mvDir(dir / "src", dir / "moved2");
    EXPECT_EQ(readText(dir / "moved2/sub/deeper/c.txt"), "c");
    EXPECT_EQ(allNames(dir / "src"), std::vector<std::string>{".hidden"});  // hidden entries stay behind

    // Onto an existing folder nothing happens.
    writeText(dir / "one/x", "1");
    writeText(dir / "two/y", "2");
    common::fs::mvDir(dir / "one", dir / "two");
    EXPECT_EQ(allNames(dir / "one"), std::vector<std::string>{"x"});
    EXPECT_EQ(allNames(dir / "two"), std::vector<std::string>{"y"});
}

TEST(FileOps, CopyIntoItselfIsRefused) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    writeText(dir / "tree/f", "f");
    writeText(dir / "tree/sub/g", "g");
    stdfs::create_directory_symlink(dir / "tree", dir / "alias");

    struct Case {
        const char* name;
        std::string destination;
    };
    const Case cases[] = {
        {"itself", dir / "tree"},
        {"a new sub-folder", dir / "tree/copy"},
        {"an existing sub-folder", dir / "tree/sub"},
        {"through dot-dot", dir / "tree/sub/../new"},
        {"through a link", dir / "alias/new"},
        {"deeper through missing folders", dir / "tree/x/y/../../z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        common::fs::cpDir(dir / "tree", c.destination);
        common::fs::mvDir(dir / "tree", c.destination);
        EXPECT_EQ(allNames(dir / "tree"), (std::vector<std::string>{"f", "sub"}));
        EXPECT_EQ(allNames(dir / "tree/sub"), std::vector<std::string>{"g"});
    }
    // A sibling whose name only begins like the source is fine.
    common::fs::cpDir(dir / "tree", dir / "tree2");
    EXPECT_EQ(readText(dir / "tree2/sub/g"), "g");
}

TEST(FileOps, Times) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string file = dir / "f";
    writeText(file, "x");
    bool ok = false;
    paravon_test::runCommand(
        "touch -a -d @1000000000 '" + file + "' && touch -m -d @1200000000 '" + file + "'", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(common::fs::getFileWriteTime(file), 1200000000);
    EXPECT_EQ(common::fs::getFileAccessTime(file), 1000000000);

    EXPECT_TRUE(common::fs::setFileWriteTime(file, 1300000000));
    EXPECT_EQ(paravon_test::runCommand("stat -c '%X %Y' '" + file + "'"), "1000000000 1300000000\n");
    EXPECT_TRUE(common::fs::setFileAccessTime(file, 1100000000));
    EXPECT_EQ(paravon_test::runCommand("stat -c '%X %Y' '" + file + "'"), "1100000000 1300000000\n");
    EXPECT_TRUE(common::fs::setFileCreationTime(file, 1400000000));
    EXPECT_EQ(common::fs::getFileCreationTime(file), 1400000000);

    const std::string missing = dir / "missing";
    EXPECT_FALSE(common::fs::setFileWriteTime(missing, 1));
    EXPECT_FALSE(common::fs::setFileAccessTime(missing, 1));
    EXPECT_EQ(common::fs::getFileWriteTime(missing), 0);
    EXPECT_EQ(common::fs::getFileAccessTime(missing), 0);
    EXPECT_EQ(common::fs::getFileCreationTime(missing), 0);
}

TEST(FileOps, FreshFolderNames) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string before = paravon_test::runCommand("date +%Y.%m.%d-%H.%M.%S");
    const Path timed = common::fs::generateTimeFolderName(dir.str());
    const std::string after = paravon_test::runCommand("date +%Y.%m.%d-%H.%M.%S");
    const std::string name = timed.getFileName();
    EXPECT_EQ(timed.getPathBase().toString(), dir.str());
    // The stamp as date prints it, ".", and the nanoseconds without leading zeros.
    ASSERT_GT(name.size(), 20u) << name;
    const std::string stamp = name.substr(0, 19);
    const std::string fraction = name.substr(20);
    EXPECT_EQ(name[19], '.');
    EXPECT_TRUE(fraction.size() <= 9 && fraction.find_first_not_of("0123456789") == std::string::npos &&
                (fraction == "0" || fraction[0] != '0'))
        << name;
    EXPECT_TRUE(stamp == before.substr(0, 19) || stamp == after.substr(0, 19)) << stamp;
    EXPECT_FALSE(exists(timed.toString()));

    const Path first = common::fs::generateUUIDFolderName(dir.str());
    const Path second = common::fs::generateUUIDFolderName(dir.str());
    EXPECT_EQ(first.getPathBase().toString(), dir.str());
    EXPECT_TRUE(paravon_test::isGuidText(first.getFileName())) << first.toString();
    EXPECT_NE(first, second);
    EXPECT_FALSE(exists(first.toString()));
}

}  // namespace
