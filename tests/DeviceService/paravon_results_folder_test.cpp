// Tests of the results folder on real files: a missing folder is made with its marker and modes,
// the service's own folder is emptied at a start, and every other path a client can set (the root
// folder, links, foreign folders, plain files, relative paths) loses nothing.
#include "DeviceService/paravon_results_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/tools.h"

namespace {

using paravon_test::LogCapture;
using paravon_test::readFile;
using paravon_test::TempDir;
using Texts = std::vector<std::string>;
namespace stdfs = std::filesystem;

const std::string kMarker = paravon::kResultsFolderMarker;
const std::string kNotUsable =
    "Results path is not an absolute folder other than \"/\", or is a link; nothing deleted: ";
const std::string kForeign = "Results folder was not created by the service; nothing deleted: ";

// Writes the file, making its folder first.
void writeFile(const std::string& path, const std::string& text) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    paravon_test::writeFile(path, text);
}

// Every name in the tree, hidden ones too, relative to `root` and sorted.
Texts tree(const std::string& root) {
    Texts names;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        names.push_back(stdfs::relative(entry.path(), root).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

Texts warnings(const LogCapture& log) {
    Texts texts;
    for (const auto& line : log.lines()) {
        if (line.level == el::Level::Warning) {
            texts.push_back(line.text);
        }
    }
    return texts;
}

TEST(ResultsFolder, MissingFolderIsMadeWithItsMarker) {
    TempDir dir;
    LogCapture log;
    const std::string folder = dir.file("a/b/results");
    const mode_t before = ::umask(077);
    paravon::PrepareResultsFolder(folder);
    ::umask(before);
    EXPECT_EQ(tree(folder), Texts{kMarker});
    EXPECT_EQ(modeOf(folder), 0750u);
    EXPECT_EQ(modeOf(folder + "/" + kMarker) & 0777, 0640u & ~077u);
    EXPECT_TRUE(paravon::IsUsableResultsFolder(folder));
    EXPECT_TRUE(warnings(log).empty());
}

TEST(ResultsFolder, OwnFolderLosesTheEarlierResultsOnly) {
    TempDir dir;
    LogCapture log;
    const std::string folder = dir.file("results");
    paravon::PrepareResultsFolder(folder);
    writeFile(folder + "/data_3.xml", std::string("<x/>"));
    writeFile(folder + "/sub/file_0_6.jpg", std::string("jpg"));
    writeFile(dir.file("elsewhere/keep.txt"), std::string("keep"));
    stdfs::create_directory_symlink(dir.file("elsewhere"), folder + "/link");
    const std::string keep = dir.file("elsewhere/keep.txt");
    ::symlink(keep.c_str(), (folder + "/filelink").c_str());

    // A trailing slash names the same folder.
    paravon::PrepareResultsFolder(folder + "/");
    EXPECT_EQ(tree(folder), Texts{kMarker});
    EXPECT_EQ(readFile(keep), "keep");
    EXPECT_TRUE(warnings(log).empty());
}

TEST(ResultsFolder, NothingElseIsEverDeleted) {
    TempDir dir;
    // Someone else's folder, holding files and a marker-less copy of a result name.
    const std::string foreign = dir.file("foreign");
    writeFile(foreign + "/precious.txt", std::string("p"));
    writeFile(foreign + "/data_3.xml", std::string("theirs"));
    // The service's own folder, reachable through a link.
    const std::string own = dir.file("own");
    paravon::PrepareResultsFolder(own);
    writeFile(own + "/data_3.xml", std::string("result"));
    const std::string link = dir.file("link");
    stdfs::create_directory_symlink(own, link);
    const std::string file = dir.file("plain.txt");
    writeFile(file, std::string("plain"));

    struct Case {
        const char* name;
        std::string path;
        std::string warning;
        bool usable;
    } cases[] = {
        {"root folder", "/", kNotUsable + "/", false},
        {"root folder, doubled slash", "//", kNotUsable + "//", false},
        {"root folder through dot-dot", "/tmp/..", kNotUsable + "/tmp/..", false},
        {"link to the own folder", link, kNotUsable + link, false},
        {"link with trailing slash", link + "/", kNotUsable + link + "/", false},
        {"link with dot", link + "/.", kNotUsable + link + "/.", false},
        {"folder without marker", foreign, kForeign + foreign, true},
        {"plain file", file, kNotUsable + file, false},
        {"relative path", "own", kNotUsable + "own", false},
        // The client names the folder: what it writes cannot start another log line.
        {"line break in the path", "own\n2026-12-17 10:00:00,000 WARNING [default] x",
         kNotUsable + "own\\n2026-12-17 10:00:00,000 WARNING [default] x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Texts before = tree(dir.path());
        LogCapture log;
        paravon::PrepareResultsFolder(c.path);
        EXPECT_EQ(tree(dir.path()), before);
        EXPECT_EQ(warnings(log), Texts{c.warning});
        EXPECT_EQ(paravon::IsUsableResultsFolder(c.path), c.usable);
    }
    EXPECT_EQ(readFile(foreign + "/precious.txt"), "p");
    EXPECT_EQ(readFile(own + "/data_3.xml"), "result");
    EXPECT_EQ(readFile(file), "plain");
}

}  // namespace
