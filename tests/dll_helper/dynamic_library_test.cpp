// The run-time loader against small libraries built for the tests: events, hints, the candidate
// files, the failure texts and the rule that the working folder never supplies a library.
#include "dll_helper/dynamic_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "common/strings/filesystem_utils.h"
#include "tests/dll_helper/loader_test_support.h"

namespace {

using dll_helper::DynamicLibrary;
using dll_helper::DynamicLibraryLoader;
using paravon_test::copyAs;
using paravon_test::isOpenInProcess;
using paravon_test::TempDir;

// Runs DynamicLibrary on real shared objects that are copied under chosen names into temporary
// folders. Outcomes are compared from several sides: the return values, the events counted by
// EventLog, and isOpenInProcess, which asks the dynamic linker instead of the object under test.
// The number returned by alpha_value tells which build was opened. Where a test has to control the
// opening itself, it replaces that step through setLoadLibraryFunction.
struct EventLog {
    int loaded = 0;
    int unloaded = 0;
    std::vector<std::string> failures;

    void attach(DynamicLibrary& library) {
        library.onLoaded.addListener([this] { ++loaded; }, 1, false);
        library.onUnloaded.addListener([this] { ++unloaded; }, 1, false);
        library.onLoadFailed.addListener([this](const std::string& text) { failures.push_back(text); }, 1,
                                         false);
    }
};

// The address has to belong to a function taking no arguments and returning int, in a library that
// is still open; the cast checks neither.
int callAlpha(void* address) {
    return reinterpret_cast<int (*)()>(address)();
}

TEST(DynamicLibraryTest, DefaultConstructedLibraryHasNoNameAndFailsToLoad) {
    DynamicLibrary library;
    EventLog log;
    log.attach(library);
    EXPECT_EQ(library.loadHints(), 1u);
    EXPECT_EQ(library.libraryPath(), "");
    // The error text is there before any load, so the empty name is recorded at construction.
    EXPECT_EQ(library.errorString(), "Dynamic library name is empty!");
    EXPECT_FALSE(library.load());
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0], "Dynamic library name is empty!");
    EXPECT_EQ(log.loaded, 0);
    EXPECT_FALSE(library.isLoaded());
}

TEST(DynamicLibraryTest, AbsolutePathLoadsAndASecondLoadFiresAgainWithoutReopening) {
    TempDir dir;
    const std::string file = dir.file("libalpha.so");
    copyAs(paravon_test::realAlpha(), file);
    DynamicLibrary library(file);
    EventLog log;
    log.attach(library);
    ASSERT_TRUE(library.load()) << library.errorString();
    EXPECT_TRUE(library.isLoaded());
    EXPECT_EQ(library.errorString(), "");
    EXPECT_TRUE(isOpenInProcess(file));
    void* address = library.resolve("alpha_value");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(callAlpha(address), 1);
    EXPECT_EQ(library.resolve("no_such_symbol"), nullptr);
    // A missing symbol shows only as the null result; errorString keeps describing the state of
    // the library.
    EXPECT_EQ(library.errorString(), "") << "a missing symbol leaves the error text alone";

    // Loading an open library succeeds and fires the loaded event again, hence the count of 2.
    EXPECT_TRUE(library.load());
    EXPECT_EQ(log.loaded, 2);
    EXPECT_TRUE(library.unload());
    EXPECT_EQ(log.unloaded, 1);
    EXPECT_FALSE(library.isLoaded());
    // One unload is enough to unmap the file, so the second load took no further reference from
    // the dynamic linker.
    EXPECT_FALSE(isOpenInProcess(file));
}

TEST(DynamicLibraryTest, UnloadOfAClosedLibraryFiresNothing) {
    // The file doesn't exist, which construction doesn't mind: the path is only used when the
    // library is opened.
    DynamicLibrary library("/nonexistent/libalpha.so");
    EventLog log;
    log.attach(library);
    EXPECT_FALSE(library.unload());
    EXPECT_EQ(log.unloaded, 0);
}

TEST(DynamicLibraryTest, ResolveOpensAClosedLibraryFirst) {
    TempDir dir;
    copyAs(paravon_test::realAlpha(), dir.file("libalpha.so"));
    DynamicLibrary library(dir.file("libalpha.so"));
    EventLog log;
    log.attach(library);
    // No load call comes first; resolve opens the library itself and fires the loaded event on the
    // way.
    void* address = library.resolve("alpha_extra");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(callAlpha(address), 2);
    EXPECT_EQ(log.loaded, 1);

    DynamicLibrary missing(dir.file("libmissing.so"));
    EventLog missingLog;
    missingLog.attach(missing);
    // When that implicit open fails, resolve gives null and the reason goes to onLoadFailed.
    EXPECT_EQ(missing.resolve("alpha_value"), nullptr);
    EXPECT_EQ(missingLog.failures.size(), 1u);
}

TEST(DynamicLibraryTest, CandidatesFollowTheNameFolderFirstAndVariantsInAFixedOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> expected;
    };
    // A name with an extension gives four candidates: as written, with ".so" appended, and both
    // again with "lib" before the file name, even if that doubles it. A name without one gives
    // just the two that end in ".so". The folder part stays in front unchanged, relative or not.
    const Case cases[] = {
        {"/opt/sdk/libalpha.so",
         {"/opt/sdk/libalpha.so", "/opt/sdk/libalpha.so.so", "/opt/sdk/liblibalpha.so",
          "/opt/sdk/liblibalpha.so.so"}},
        {"/opt/sdk/alpha", {"/opt/sdk/alpha.so", "/opt/sdk/libalpha.so"}},
        {"sub/dir/alpha.so",
         {"sub/dir/alpha.so", "sub/dir/alpha.so.so", "sub/dir/libalpha.so", "sub/dir/libalpha.so.so"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DynamicLibraryLoader::candidates(c.name), c.expected);
    }
}

TEST(DynamicLibraryTest, BareNameIsLookedForInTheProgramFolderThenTheSystemPathNeverTheWorkingFolder) {
    TempDir cwd;
    paravon_test::ScopedWorkingFolder inside(cwd.path());
    const std::string self = common::FilesystemUtils::GetPathBase(dll_helper::GetSelfPath());
    ASSERT_FALSE(self.empty());
    std::string folder = self;
    // The expected paths below add their own slash, so one at the end of the folder would be
    // doubled.
    if (folder.back() == '/') {
        folder.pop_back();
    }
    // The last two entries hold no slash, which makes dlopen search the system library path and
    // not the working folder.
    const std::vector<std::string> expected = {folder + "/alpha.so", folder + "/libalpha.so", "alpha.so",
                                               "libalpha.so"};
    EXPECT_EQ(DynamicLibraryLoader::candidates("alpha"), expected);
}

TEST(DynamicLibraryTest, NameWithoutExtensionIsTriedOnlyWithTheExtensionAppended) {
    TempDir dir;
    // A file named exactly as configured is not a candidate when the name has no extension.
    copyAs(paravon_test::realAlpha(), dir.file("alpha"));
    // Only alpha.so and libalpha.so are tried here, and neither exists yet.
    DynamicLibrary bare(dir.file("alpha"));
    EXPECT_FALSE(bare.load());

    // With alpha.so added, the same configured name loads.
    copyAs(paravon_test::realAlpha(), dir.file("alpha.so"));
    DynamicLibrary withSo(dir.file("alpha"));
    ASSERT_TRUE(withSo.load()) << withSo.errorString();
    EXPECT_TRUE(isOpenInProcess(dir.file("alpha.so")));
}

TEST(DynamicLibraryTest, FailureTextCarriesTheDynamicLinkersMessageForTheLastCandidate) {
    TempDir dir;
    // For this name the last candidate is liblibgone.so.so, so the linker's part of the text
    // speaks of another file than the quoted name.
    const std::string name = dir.file("libgone.so");
    DynamicLibrary library(name);
    EventLog log;
    log.attach(library);
    ASSERT_FALSE(library.load());

    const auto candidates = DynamicLibraryLoader::candidates(name);
    ASSERT_FALSE(candidates.empty());
    // The failure is repeated by hand to get the linker's own wording, which then needn't be
    // spelled out in the test.
    ASSERT_EQ(dlopen(candidates.back().c_str(), RTLD_NOW), nullptr);
    // dlerror describes the most recent failure and clears it, so it is read before any other call
    // to the dl functions.
    const std::string linker = dlerror();
    EXPECT_EQ(library.errorString(), "Cannot load library '" + name + "': " + linker);
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0], library.errorString());
}

TEST(DynamicLibraryTest, FailureTextEndsAtTheQuoteWhenTheLinkerHasNoMessage) {
    DynamicLibrary library("/somewhere/libalpha.so");
    std::vector<std::string> tried;
    // Stands in for dlopen, noting each file it is asked for. As dlopen isn't called, dlerror has
    // nothing to add and the text stops after the name.
    library.setLoadLibraryFunction([&tried](const std::string& file) -> void* {
        tried.push_back(file);
        return nullptr;
    });
    EXPECT_FALSE(library.load());
    EXPECT_EQ(library.errorString(), "Cannot load library '/somewhere/libalpha.so'");
    // A failing load walks through the whole candidate list in order, once.
    EXPECT_EQ(tried, DynamicLibraryLoader::candidates("/somewhere/libalpha.so"));
}

TEST(DynamicLibraryTest, HintsBecomeTheOpenFlags) {
    struct Case {
        DynamicLibrary::LoadHints hints;
        int flags;
    };
    // Bit 1 picks RTLD_NOW over RTLD_LAZY, bit 2 adds RTLD_GLOBAL and bit 4 adds RTLD_NODELETE: 7
    // = 1 + 2 + 4 gives all three. The first bit always chooses between two flags because dlopen
    // needs one of them.
    const Case cases[] = {
        {0, RTLD_LAZY},
        {1, RTLD_NOW},
        {2, RTLD_LAZY | RTLD_GLOBAL},
        {4, RTLD_LAZY | RTLD_NODELETE},
        {7, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hints);
        EXPECT_EQ(dll_helper::DlopenFlags(c.hints), c.flags);
    }
}

TEST(DynamicLibraryTest, PreventUnloadKeepsTheLibraryMappedAfterUnload) {
    TempDir dir;
    // Two separate copies, because the linker treats one file as one library and the copy that
    // stays mapped would hide the unloading of the other.
    const std::string sticky = dir.file("libsticky.so");
    const std::string plain = dir.file("libplain.so");
    copyAs(paravon_test::realAlpha(), sticky);
    copyAs(paravon_test::realAlpha(), plain);

    DynamicLibrary keep(sticky);
    keep.setLoadHints(DynamicLibrary::ResolveAllSymbolsHint | DynamicLibrary::PreventUnloadHint);
    ASSERT_TRUE(keep.load());
    EXPECT_TRUE(keep.unload());
    // The unload has succeeded, yet RTLD_NODELETE keeps the code mapped until the process ends.
    EXPECT_TRUE(isOpenInProcess(sticky));

    DynamicLibrary drop(plain);
    ASSERT_TRUE(drop.load());
    EXPECT_TRUE(drop.unload());
    EXPECT_FALSE(isOpenInProcess(plain));
}

TEST(DynamicLibraryTest, HintsChangeOnlyWhileClosedAndSurviveANewPath) {
    TempDir dir;
    copyAs(paravon_test::realAlpha(), dir.file("libalpha.so"));
    DynamicLibrary library(dir.file("libalpha.so"));
    ASSERT_TRUE(library.load());
    // Hints take effect when the library is opened, so a change made while it is open is dropped
    // and the former value 1 stays.
    library.setLoadHints(6);
    EXPECT_EQ(library.loadHints(), 1u) << "hints given while open are not remembered";
    library.unload();
    library.setLoadHints(3);
    EXPECT_EQ(library.loadHints(), 3u);
    ASSERT_TRUE(library.load());

    EventLog log;
    log.attach(library);
    // Changing the path closes the open library but keeps hints 3, and the error text starts empty
    // for the new name.
    library.setLibraryPath(dir.file("libother.so"));
    EXPECT_EQ(log.unloaded, 1) << "the open library is closed before the new name is taken";
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.libraryPath(), dir.file("libother.so"));
    EXPECT_EQ(library.loadHints(), 3u);
    EXPECT_EQ(library.errorString(), "");

    library.setLibraryPath("");
    EXPECT_EQ(library.errorString(), "Dynamic library name is empty!");
}

TEST(DynamicLibraryTest, DestructionClosesAnOpenLibraryAndFiresUnloaded) {
    TempDir dir;
    const std::string file = dir.file("libalpha.so");
    copyAs(paravon_test::realAlpha(), file);
    int unloaded = 0;
    {
        // The inner block ends the library's life before the checks. The counter lives outside it,
        // so it is still valid when the destructor fires the event.
        DynamicLibrary library(file);
        library.onUnloaded.addListener([&unloaded] { ++unloaded; }, 1, false);
        ASSERT_TRUE(library.load());
    }
    EXPECT_EQ(unloaded, 1);
    EXPECT_FALSE(isOpenInProcess(file));
}

// A close that fails: the open function hands out the program's own handle, whose references the
// test then uses up, so the library's close is refused by the dynamic linker.
TEST(DynamicLibraryTest, FailedCloseReportsWhyFiresNothingAndStillDropsTheHandle) {
    DynamicLibrary library("/virtual/libself.so");
    void* self = nullptr;
    library.setLoadLibraryFunction([&self](const std::string&) -> void* {
        // A null name gives the handle of the main program, which the linker won't unmap, so its
        // references can be used up without harm to the running code.
        self = dlopen(nullptr, RTLD_NOW);
        return self;
    });
    EventLog log;
    log.attach(library);
    ASSERT_TRUE(library.load());
    ASSERT_NE(self, nullptr);
    int closed = 0;
    // Counts the closes the linker accepts. One of them used up the reference that the library
    // object believes it holds, so its own close must now fail.
    while (dlclose(self) == 0) {
        ++closed;
    }
    ASSERT_GE(closed, 1);
    EXPECT_FALSE(library.unload());
    EXPECT_EQ(log.unloaded, 0);
    // The handle is given up even though the close failed, so the destructor doesn't try to close
    // it again.
    EXPECT_FALSE(library.isLoaded());
    // rfind with position 0 is a starts-with test; what follows the prefix is the linker's own
    // wording.
    EXPECT_EQ(library.errorString().rfind("Cannot unload library '/virtual/libself.so': ", 0), 0u)
        << library.errorString();
    // Give back the references taken from the program beyond the one the library held.
    for (int i = 1; i < closed; ++i) {
        dlopen(nullptr, RTLD_NOW);
    }
}

// A library file planted in the working folder must never stand in for the configured one.
TEST(DynamicLibraryTest, DecoyInTheWorkingFolderIsNeverLoaded) {
    TempDir cwd;
    TempDir configured;
    // A folder without any library: names pointing into it have to fail although the working
    // folder offers a file of the same name.
    TempDir empty;
    const std::string decoy = cwd.file("libalpha.so");
    copyAs(paravon_test::decoyAlpha(), decoy);
    copyAs(paravon_test::decoyAlpha(), cwd.file("alpha.so"));
    copyAs(paravon_test::realAlpha(), configured.file("libalpha.so"));
    // Declared after the temporary folders and so destroyed first, which restores the former
    // working folder before they go away.
    paravon_test::ScopedWorkingFolder inside(cwd.path());

    struct Case {
        std::string name;
        bool loads;
    };
    // The bare names fail because the program folder and the system path offer no such library;
    // the working folder, which does, isn't consulted.
    const Case cases[] = {
        {configured.file("libalpha.so"), true},
        {configured.file("alpha"), true},
        {empty.file("libalpha.so"), false},
        {empty.file("alpha"), false},
        {"libalpha.so", false},
        {"alpha", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DynamicLibrary library(c.name);
        EXPECT_EQ(library.load(), c.loads) << library.errorString();
        if (c.loads) {
            void* address = library.resolve("alpha_value");
            ASSERT_NE(address, nullptr);
            // The real build answers 1 and the decoy 99, so this shows which file was opened and
            // not merely that one was.
            EXPECT_EQ(callAlpha(address), 1);
        }
        // Checked while the library object is still alive, so a decoy opened by mistake would
        // still be mapped.
        EXPECT_FALSE(isOpenInProcess(decoy));
        EXPECT_FALSE(isOpenInProcess(cwd.file("alpha.so")));
    }
}

}  // namespace
