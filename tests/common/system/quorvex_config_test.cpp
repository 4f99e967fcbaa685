// Tests of the host locations and facts and of the host's file-path callback. Parts that depend on
// running without root rights run again in a child process as user "nobody".
#include "common/system/quorvex_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/log/logger.h"
#include "common/log/writer.h"
#include "common/strings/unicode_utils.h"
#include "support/tools.h"

namespace {

using common::QuorvexConfig;
namespace fs = std::filesystem;

// When this variable is set, the program is the child started by runChildAsNobody(); its value is
// the home folder to use.
constexpr const char kChildHome[] = "PARAVON_CHILD_HOME";

// The link names the running program's file whatever name or working folder it was started with.
std::string moduleFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Command output ends in a newline, which would spoil comparisons and any path made from it.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The user and group are set to 65534 and the other groups are dropped, so no right of root's
// groups remains. The trailing blank lets a command follow directly.
constexpr const char kAsNobody[] = "setpriv --reuid 65534 --regid 65534 --clear-groups ";

// Whether this test program can run again as user "nobody" (root rights, setpriv, and a build
// folder that user can reach).
bool canRunAsNobody() {
    // The order matters: the trial run needs root rights and setpriv, so it comes last. Running
    // "test -x" as that user also finds a folder on the way that it may not enter.
    return ::geteuid() == 0 && paravon_test::haveTool("setpriv") &&
           paravon_test::runTool(std::string(kAsNobody) + "test -x '" +
                                 fs::read_symlink("/proc/self/exe").string() + "'")
               .ok;
}

// Runs the current test again as user "nobody" with `home` handed over; the test's child part runs
// where kChildHome is set.
paravon_test::CommandResult runChildAsNobody(const std::string& home) {
    // Valid while a test is running, so this must be called from a test body.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter names the calling test alone, so the child runs the same body and takes its child
    // branch. Error output is merged in so that a failure message can show it.
    return paravon_test::runTool(std::string(kAsNobody) + "env " + kChildHome + "='" + home + "' '" +
                                 fs::read_symlink("/proc/self/exe").string() + "' --gtest_filter='" +
                                 info->test_suite_name() + "." + info->name() + "' 2>&1");
}

// Root rights decide before HOME is looked at. A slash at the end of HOME is not doubled, and
// without HOME the folder is relative.
TEST(HostPaths, AppDataDecision) {
    struct Case {
        bool root;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {true, "/home/u", "/root/.quorvex/"},
        {true, "", "/root/.quorvex/"},
        {false, "/home/u", "/home/u/.quorvex/"},
        {false, "/home/u/", "/home/u/.quorvex/"},
        {false, "", ".quorvex/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        EXPECT_EQ(common::details::appDataPathFor(c.root, c.home), c.expected);
    }
}

TEST(HostPaths, RootPathRoundTrip) {
    paravon_test::TempDir temp;
    const std::string folder = temp.file("var/lib/x");
    const std::string before = QuorvexConfig::GetAppDataPath();
    // SetRootPath() returns the folder it replaces and creates the new one with its parents;
    // "var/lib" did not exist before.
    EXPECT_EQ(QuorvexConfig::SetRootPath(folder), before);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(QuorvexConfig::GetAppDataPath(), folder);
    EXPECT_EQ(QuorvexConfig::GetDataPath(), folder);
    // Widening byte by byte equals a real conversion for ASCII paths alone, which the temporary
    // folder is expected to have.
    EXPECT_EQ(QuorvexConfig::GetAppDataPathW(), std::wstring(folder.begin(), folder.end()));
    EXPECT_EQ(QuorvexConfig::GetUpdatesPath(), folder + "/updates/bin");
    // Asking for the updates path composes the text and must not create the folder.
    EXPECT_FALSE(fs::exists(folder + "/updates"));
    EXPECT_EQ(common::RootAppDataPath(), folder);
    // The root path is shared by the whole process; left in place, it would send later tests to
    // this temporary folder.
    EXPECT_EQ(QuorvexConfig::SetRootPath(before), folder);
}

TEST(HostPaths, OrdinaryUserDataFolders) {
    // One body plays two parts. The parent, further down, prepares a home folder and runs this
    // test again as "nobody"; the child then does the actual checks.
    if (const char* home = std::getenv(kChildHome)) {
        // Child, running as "nobody".
        ASSERT_NE(::geteuid(), 0u);
        // An empty root path discards the folder decided so far, so the next GetAppDataPath()
        // decides anew from HOME.
        QuorvexConfig::SetRootPath("");
        ::setenv("HOME", home, 1);
        EXPECT_EQ(QuorvexConfig::GetAppDataPath(), std::string(home) + "/.quorvex/");
        EXPECT_TRUE(fs::is_directory(std::string(home) + "/.quorvex"));
        // Decided once: a later HOME change does not move it.
        ::setenv("HOME", "/nonexistent", 1);
        EXPECT_EQ(QuorvexConfig::GetAppDataPath(), std::string(home) + "/.quorvex/");

        ::setenv("HOME", home, 1);
        // GetSdkIniPath() picks a folder that has the file, so the file must exist first; the test
        // for root shows where the path leads when none has it.
        paravon_test::writeFile(std::string(home) + "/.quorvex/x.ini", std::string("x"));
        EXPECT_EQ(QuorvexConfig::GetQuorvexAppDataPaths().front(), std::string(home) + "/.quorvex/");
        EXPECT_EQ(QuorvexConfig::GetSdkIniPath("x.ini"), std::string(home) + "/.quorvex/x.ini");

        // No HOME: a folder relative to the working folder.
        QuorvexConfig::SetRootPath("");
        ::unsetenv("HOME");
        // The folder is about to be relative, so moving into the temporary home keeps anything
        // made there out of the caller's working folder.
        ASSERT_EQ(::chdir(home), 0);
        EXPECT_EQ(QuorvexConfig::GetAppDataPath(), ".quorvex/");
        // Ends the child's part; going on would take it into the code that starts a child.
        return;
    }
    if (!canRunAsNobody()) {
        GTEST_SKIP() << "needs root rights, setpriv and a build folder that user nobody can reach";
    }
    paravon_test::TempDir temp;
    const std::string home = temp.file("home");
    fs::create_directories(home);
    // The child runs as another user and must be able to enter the temporary folder and write in
    // the home below it.
    fs::permissions(temp.path(), fs::perms::all);
    fs::permissions(home, fs::perms::all);
    const auto child = runChildAsNobody(home);
    EXPECT_TRUE(child.ok) << child.output;
    // The exit status is not enough, since a run in which the test was skipped also succeeds. This
    // line shows that one test ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(HostPaths, RootSkipsTheHomeCandidate) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs with root rights only";
    }
    paravon_test::TempDir temp;
    fs::create_directories(temp.file("home/.quorvex"));
    // A bait: if root's search used HOME, GetSdkIniPath() would return this file and not fall back
    // to the program's folder.
    paravon_test::writeFile(temp.file("home/.quorvex/paravon-probe.ini"), std::string("x"));
    paravon_test::ScopedEnv home("HOME", temp.file("home").c_str());
    // The list may be empty; what it does contain must be root's own folder.
    for (const auto& folder : QuorvexConfig::GetQuorvexAppDataPaths()) {
        EXPECT_EQ(folder, "/root/.quorvex/");
    }
    EXPECT_EQ(QuorvexConfig::GetSdkIniPath("paravon-probe.ini"), moduleFolder() + "/paravon-probe.ini");
}

TEST(HostPaths, InstallationFolder) {
    struct Case {
        const char* release;
        const char* expected;
    };
    // Of these releases the el7 kernel leads to lib64. An unknown, empty release is no error and
    // gets the plain lib folder.
    const Case cases[] = {{"3.10.0-1160.el7.x86_64", "/usr/lib64/quorvex/sdk"},
                          {"5.15.0-91-generic", "/usr/lib/quorvex/sdk"},
                          {"", "/usr/lib/quorvex/sdk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(common::details::installationPathFor(c.release), c.expected);
    }
    // Ties the rule tested above to the running kernel, whose release GetInstallationPath() has to
    // find out by itself.
    const auto release = paravon_test::runTool("uname -r");
    ASSERT_TRUE(release.ok);
    EXPECT_EQ(QuorvexConfig::GetInstallationPath(),
              common::details::installationPathFor(trimmed(release.output)));
}

TEST(HostPaths, FilesNextToTheModule) {
    const std::string module = moduleFolder();
    struct Case {
        const char* name;
        std::string expected;
    };
    // An existing file is returned as asked. Anything else is joined to the program's folder, even
    // "/etc", which exists but is a folder. The join adds its slash without looking, hence the
    // double one for names that begin with a slash.
    const Case cases[] = {
        {"/etc/hosts", "/etc/hosts"},
        {"/etc", module + "//etc"},
        {"db.dat", module + "/db.dat"},
        {"/nonexistent/db.dat", module + "//nonexistent/db.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuorvexConfig::GetPath(c.name), c.expected);
    }
    EXPECT_EQ(QuorvexConfig::GetDllPath("db.dat"), module + "/db.dat");
    EXPECT_EQ(QuorvexConfig::GetFilePath("db.dat"), module + "/db.dat");
    // The folder is converted from UTF-8 and not widened byte by byte, so the expectation also
    // holds when its path has letters beyond ASCII.
    EXPECT_EQ(QuorvexConfig::GetDllPath(std::wstring(L"d\u00e9.dat")),
              common::UnicodeUtils::Utf8ToWStr(module) + L"/d\u00e9.dat");
}

// A program started by a relative name that then changes its working folder still finds the
// files next to it.
TEST(HostPaths, ModuleFolderOfAProgramStartedByRelativeName) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    if (std::getenv("PARAVON_RELATIVE_CHILD") != nullptr) {
        // From here on "./" plus the program's name points into the root folder, so a module
        // folder worked out from the start name would be wrong.
        ASSERT_EQ(::chdir("/"), 0);
        EXPECT_EQ(QuorvexConfig::GetDllPath("db.dat"), self.parent_path().string() + "/db.dat");
        return;
    }
    // The variable marks the child, and the cd makes the relative start name valid.
    const auto child = paravon_test::runTool(
        "cd '" + self.parent_path().string() + "' && PARAVON_RELATIVE_CHILD=1 './" +
        self.filename().string() +
        "' --gtest_filter='HostPaths.ModuleFolderOfAProgramStartedByRelativeName' 2>&1");
    EXPECT_TRUE(child.ok) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// GetTmpPath() keeps its answer in common::_tmpPath, shared by the whole process. Clearing it
// before a test forces a new decision; clearing it afterwards keeps later tests from getting a
// folder that is gone.
class TmpFolder : public ::testing::Test {
protected:
    void SetUp() override { common::_tmpPath.clear(); }
    void TearDown() override { common::_tmpPath.clear(); }
    paravon_test::TempDir temp_;
    // Declared after temp_ because its value is made from it; members are built in order and
    // destroyed in reverse.
    paravon_test::ScopedEnv tmpdir_{"TMPDIR", temp_.file("default").c_str()};
};

TEST_F(TmpFolder, MadePrivateUnderTmpdir) {
    // "data" does not exist yet, so the missing parents have to be created too. The slash at the
    // end must not be doubled in the result.
    paravon_test::ScopedEnv tmpdir("TMPDIR", temp_.file("data/tmp/").c_str());
    const std::string expected = temp_.file("data/tmp/Quorvex");
    EXPECT_EQ(QuorvexConfig::GetTmpPath(), expected);
    EXPECT_EQ(common::_tmpPath, expected);
    EXPECT_EQ(QuorvexConfig::GetTmpPathW(), std::wstring(expected.begin(), expected.end()));
    struct stat info {};
    ASSERT_EQ(::stat(expected.c_str(), &info), 0);
    // The mask removes the file type bits; what remains gives the owner full access and the others
    // none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(TmpFolder, RetriedWhileItCannotBeMade) {
    paravon_test::writeFile(temp_.file("file"), std::string("x"));
    // TMPDIR names an ordinary file, so no folder can be made below it. The path is still returned
    // but not kept, which lets the second call try again and succeed once the file is gone.
    paravon_test::ScopedEnv tmpdir("TMPDIR", temp_.file("file").c_str());
    const std::string expected = temp_.file("file/Quorvex");
    EXPECT_EQ(QuorvexConfig::GetTmpPath(), expected);
    EXPECT_EQ(common::_tmpPath, "");
    fs::remove(temp_.file("file"));
    EXPECT_EQ(QuorvexConfig::GetTmpPath(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

TEST_F(TmpFolder, ForeignFoldersArePassedOver) {
    // Someone else's folder (or a link) at the shared name must not receive our files.
    const std::string own = "Quorvex-" + std::to_string(::geteuid());
    // Each row plants something unsuitable at the shared name before GetTmpPath() looks there.
    // Giving a folder to another owner takes root rights, so that row is marked.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        bool needsRoot;
    };
    const Case cases[] = {
        {"link", [](const std::string& at) { fs::create_directory_symlink("/", at); }, false},
        {"writable by others",
         [](const std::string& at) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
         },
         false},
        {"other owner",
         [](const std::string& at) {
             fs::create_directory(at);
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        // Without this, the second row would get the folder kept from the first and test nothing.
        common::_tmpPath.clear();
        const std::string base = temp_.file(c.name);
        fs::create_directories(base);
        paravon_test::ScopedEnv tmpdir("TMPDIR", base.c_str());
        c.plant(base + "/Quorvex");
        // The replacement carries the effective user number, "Quorvex-0" for root, so users do not
        // meet at the same name.
        EXPECT_EQ(QuorvexConfig::GetTmpPath(), base + "/" + own);
        EXPECT_TRUE(fs::is_directory(base + "/" + own));
    }
}

TEST_F(TmpFolder, SetTmpPath) {
    const std::string chosen = temp_.file("chosen/deeper");
    QuorvexConfig::SetTmpPath(chosen);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(QuorvexConfig::GetTmpPath(), chosen);

    paravon_test::writeFile(temp_.file("file"), std::string("x"));
    // A folder below an ordinary file cannot be made; the request is ignored and the earlier
    // choice stays.
    QuorvexConfig::SetTmpPath(temp_.file("file/sub"));
    EXPECT_EQ(QuorvexConfig::GetTmpPath(), chosen);

    // The two bytes C3 A9 are UTF-8 for one letter, so the wide setter must convert back to UTF-8
    // to reach the same folder.
    const std::string wide = temp_.file("wid\xC3\xA9");
    QuorvexConfig::SetTmpPathW(common::UnicodeUtils::Utf8ToWStr(wide));
    EXPECT_EQ(QuorvexConfig::GetTmpPath(), wide);
    EXPECT_TRUE(fs::is_directory(wide));
    // 0x110000 is one past the last Unicode code point and has no UTF-8 form, so the setter
    // throws.
    EXPECT_ANY_THROW(QuorvexConfig::SetTmpPathW(std::wstring(1, static_cast<wchar_t>(0x110000))));
}

TEST(HostFacts, MatchUname) {
    std::string fields[5];
    // The order of the options is the order in which GetSystemInfo() joins its parts; index 1 is
    // the machine's name.
    const char* options[] = {"-s", "-n", "-r", "-v", "-m"};
    for (int i = 0; i < 5; ++i) {
        const auto result = paravon_test::runTool(std::string("uname ") + options[i]);
        ASSERT_TRUE(result.ok);
        fields[i] = trimmed(result.output);
    }
    EXPECT_EQ(QuorvexConfig::GetCompName(), fields[1]);
    EXPECT_EQ(QuorvexConfig::GetSystemInfo(),
              fields[0] + ", " + fields[1] + ", " + fields[2] + ", " + fields[3] + ", " + fields[4]);

    EXPECT_EQ(QuorvexConfig::GetSdkPlatformFolderName(), "");
    EXPECT_EQ(QuorvexConfig::GetGraphicPath(), "");
    EXPECT_EQ(QuorvexConfig::GetGraphicPathCustom(), "");
    EXPECT_FALSE(QuorvexConfig::IsCPUPowerStateEnabled());
    EXPECT_FALSE(QuorvexConfig::IsImageSensorTempEnabled());
    {
        // The presence of the variable switches logging on, even with an empty text; null in the
        // next block stands for no variable at all.
        paravon_test::ScopedEnv variable("QUORVEX_LOG", "");
        EXPECT_TRUE(QuorvexConfig::IsQuorvexLoggingEnabled());
    }
    {
        paravon_test::ScopedEnv variable("QUORVEX_LOG", nullptr);
        EXPECT_FALSE(QuorvexConfig::IsQuorvexLoggingEnabled());
    }
}

TEST(HostFacts, TimeStampW3C) {
    using std::chrono::milliseconds;
    struct Case {
        long long milliseconds;
        const char* expected;
    };
    // The milliseconds are padded to three digits (45 becomes ".045") and a full second keeps
    // ".000". The row ending in 999 must not be rounded up to the next second.
    const Case cases[] = {{1714546989045, "2024-05-01T07:03:09.045Z"},
                          {1714546989000, "2024-05-01T07:03:09.000Z"},
                          {1714546989999, "2024-05-01T07:03:09.999Z"},
                          {0, "1970-01-01T00:00:00.000Z"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(common::details::systemTimeW3C(
                      std::chrono::system_clock::time_point(milliseconds(c.milliseconds))),
                  c.expected);
    }

    const auto before = paravon_test::runTool("date -u +%s");
    const std::string now = QuorvexConfig::getSystemTimeW3C();
    ASSERT_TRUE(before.ok);
    ASSERT_EQ(now.size(), 24u);
    EXPECT_EQ(now.back(), 'Z');
    std::tm parts{};
    // The format ends at the seconds, so parsing stops before the milliseconds and the Z.
    ASSERT_NE(::strptime(now.c_str(), "%Y-%m-%dT%H:%M:%S", &parts), nullptr);
    // timegm() reads the parts as UTC where mktime() would use the local zone. Two seconds allow
    // for the time between the two readings.
    EXPECT_NEAR(static_cast<double>(::timegm(&parts)), std::stod(before.output), 2.0);
}

// The host's callback writes the path for a name into the buffer it is given.
void knownPath(long name, long buffer) {
    // The interface passes both addresses as long, which works where long is as wide as a pointer,
    // as on 64-bit Linux.
    const char* asked = reinterpret_cast<const char*>(name);
    if (std::strcmp(asked, "db.dat") == 0) {
        // For other names the buffer stays untouched. The test expects an empty path then, so the
        // caller must hand over a buffer that already reads as empty.
        std::strcpy(reinterpret_cast<char*>(buffer), "/opt/x/db.dat");
    }
}

// A misbehaving host that fills far more than any path without a terminating zero.
void overlongPath(long, long buffer) {
    // Writes 4112 bytes, which the buffer from getPathFromCallback() must be able to hold. The
    // test expects 4111 characters back: the last place goes to the terminating zero.
    std::memset(reinterpret_cast<char*>(buffer), 'a', 4096 + 16);
}

TEST(PathCallback, AnswersAndLogs) {
    auto recorder = std::make_shared<common::log::writer::buffered<std::mutex>>();
    recorder->formatter(std::make_unique<common::log::default_formatter>(false));
    recorder->enable(true);
    const auto log = common::log::logger::instance();
    log->addWriter(recorder);
    log->enable(true);
    // Collects the messages of this one source from the recorded text, each followed by "|". The
    // prefix searched for is 17 characters long, so the message starts at that offset and runs to
    // the end of the line.
    auto lines = [&recorder] {
        std::string text = recorder->text();
        std::string tails;
        for (std::size_t at = 0; (at = text.find("I quorvexconfig: ", at)) != std::string::npos;) {
            const std::size_t end = text.find('\n', at);
            tails += text.substr(at + 17, end - at - 17) + "|";
            at = end;
        }
        return tails;
    };

    // Expects that no callback has been set before in this process. Asking without one gives an
    // empty path and logs nothing.
    EXPECT_EQ(quorvexconfig::getPathFunc(), nullptr);
    EXPECT_EQ(quorvexconfig::getPathFromCallback("db.dat"), "");
    EXPECT_EQ(lines(), "");

    quorvexconfig::setPathFunc(&knownPath);
    EXPECT_EQ(quorvexconfig::getPathFunc(), &knownPath);
    char pointer[32];
    // The log shows the callback's address, which differs between runs, so the expected text is
    // made with the same kind of formatting.
    std::snprintf(pointer, sizeof pointer, "%p", reinterpret_cast<void*>(&knownPath));
    EXPECT_EQ(quorvexconfig::getPathFromCallback("db.dat"), "/opt/x/db.dat");
    EXPECT_EQ(quorvexconfig::getPathFromCallback("other"), "");
    // Setting the callback and each question put to it leave one line, including the question
    // answered with an empty path. Reading the callback back leaves none.
    EXPECT_EQ(lines(), std::string("setPathFunc = ") + pointer +
                           "|getPathFromCallback = /opt/x/db.dat|getPathFromCallback = |");

    quorvexconfig::setPathFunc(&overlongPath);
    EXPECT_EQ(quorvexconfig::getPathFromCallback("db.dat"), std::string(4096 + 15, 'a'));

    // The callback is shared by the process, so the test takes it out again, and with it the
    // overlong answer.
    quorvexconfig::setPathFunc(nullptr);
    EXPECT_EQ(quorvexconfig::getPathFunc(), nullptr);
    log->removeWriter(recorder);
}

}  // namespace
