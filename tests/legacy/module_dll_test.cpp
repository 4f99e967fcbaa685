// The loader of older-interface modules against two small libraries built with the tests: one
// exports the entry (which counts its calls), one does not. Whether a library is loaded is read
// from the process's memory map; the call count is read through a second export without calling
// the entry.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/strings/unicode_utils.h"
#include "legacy/core/module_dll.h"
#include "support/tools.h"

namespace {

namespace fs = std::filesystem;

std::string canonical(char const* path) {
    // The memory map lists files under their resolved paths, so symbolic links and dots must be
    // gone before mapped() compares. A missing file makes fs::canonical throw.
    return fs::canonical(path).string();
}

std::wstring wide(std::string const& path) {
    return common::UnicodeUtils::Utf8ToWStr(path);
}

// True when a file mapping of `path` is in this process's memory map.
bool mapped(std::string const& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path is the last part of a map line, so only the end of the line is compared. The
        // size check comes first because the unsigned subtraction would wrap around on a shorter
        // line.
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
            return true;
        }
    }
    return false;
}

// Calls of the module's entry so far, read while the module is loaded; -1 when it is not loaded.
intptr_t callCount(std::string const& path) {
    // RTLD_NOLOAD never loads the library, it only finds one that is already open. It still adds a
    // reference, so without the dlclose() below the library would stay mapped and later checks
    // would fail.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return -1;
    }
    auto count = reinterpret_cast<intptr_t (*)()>(dlsym(handle, "moduleCallCount"));
    // A loaded library without the counting export gives -2, distinct from -1 for one that is not
    // loaded.
    intptr_t const calls = count != nullptr ? count() : -2;
    dlclose(handle);
    return calls;
}

void* value(intptr_t n) {
    // The entry returns its running call count in the form of a pointer, so value(1) is the
    // expected result of the first call since the library was mapped.
    return reinterpret_cast<void*>(n);
}

class ModuleLoader : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests in one process share its memory map and the library's call counter. A module left
        // open would make the expected counts wrong, so each test stops here if one is still
        // mapped.
        ASSERT_FALSE(mapped(withEntry)) << "another test left the module loaded";
        ASSERT_FALSE(mapped(withoutEntry));
    }

    std::string const withEntry = canonical(MODULE_WITH_ENTRY);
    std::string const withoutEntry = canonical(MODULE_WITHOUT_ENTRY);
};

TEST_F(ModuleLoader, OnlyTheModuleWithEntryExportsIt) {
    if (!paravon_test::haveTool("nm")) {
        GTEST_SKIP() << "nm is not installed";
    }
    paravon_test::CommandResult const with =
        paravon_test::runTool("nm -D --defined-only '" + withEntry + "'");
    ASSERT_TRUE(with.ok);
    // In nm output T marks a global symbol in the code section. The newline makes sure the name
    // ends there and is not just the start of a longer one.
    EXPECT_NE(with.output.find(" T iModuleExec\n"), std::string::npos) << with.output;
    paravon_test::CommandResult const without =
        paravon_test::runTool("nm -D --defined-only '" + withoutEntry + "'");
    ASSERT_TRUE(without.ok);
    // Finding the other export first proves that the listing worked; otherwise the missing entry
    // checked next could simply come from empty output.
    EXPECT_NE(without.output.find(" T moduleCallCount\n"), std::string::npos) << without.output;
    EXPECT_EQ(without.output.find("iModuleExec"), std::string::npos) << without.output;
}

TEST_F(ModuleLoader, EntryRunsOncePerStayInTheTable) {
    DllLoaderSimple loader;
    std::wstring const path = wide(withEntry);

    EXPECT_EQ(loader.load(path.c_str()), value(1)) << "the entry's value";
    EXPECT_TRUE(mapped(withEntry));
    EXPECT_EQ(callCount(withEntry), 1);

    // Null also stands for a failed load, so the return value alone proves little; the unchanged
    // call count shows that the module was recognised.
    EXPECT_EQ(loader.load(path.c_str()), nullptr) << "already loaded";
    EXPECT_EQ(callCount(withEntry), 1) << "the entry did not run again";

    EXPECT_EQ(loader.free(path.c_str()), 0);
    EXPECT_FALSE(mapped(withEntry));
    EXPECT_EQ(callCount(withEntry), -1);

    // Unmapping discarded the library's data, so its counter starts again and the entry returns 1,
    // not 2.
    EXPECT_EQ(loader.load(path.c_str()), value(1)) << "a new stay runs the entry of a fresh copy";
    EXPECT_EQ(callCount(withEntry), 1);
    EXPECT_EQ(loader.freeAll(), 0);
    EXPECT_FALSE(mapped(withEntry));
}

TEST_F(ModuleLoader, LibraryWithoutEntryIsClosedAtOnce) {
    DllLoaderSimple loader;
    std::wstring const path = wide(withoutEntry);
    EXPECT_EQ(loader.load(path.c_str()), nullptr);
    EXPECT_FALSE(mapped(withoutEntry));
    // Releasing a path that the loader does not hold counts as success.
    EXPECT_EQ(loader.free(path.c_str()), 0) << "nothing was stored";
    EXPECT_EQ(loader.load(path.c_str()), nullptr) << "so loading again tries again, with the same outcome";
    EXPECT_FALSE(mapped(withoutEntry));
}

TEST_F(ModuleLoader, ConnectReportsLibraryAndEntrySeparately) {
    CModuleDll plain;
    std::wstring const plainPath = wide(withoutEntry);
    // The return value is 1 only when the entry was bound. Here the library did open, so 0 alone
    // does not mean that nothing is loaded: the two flags tell the cases apart.
    EXPECT_EQ(plain.connectDll(plainPath.c_str()), 0);
    EXPECT_TRUE(plain.getStatusConnectDll());
    EXPECT_FALSE(plain.getStatusConnectFunction());
    EXPECT_TRUE(mapped(withoutEntry)) << "stays open in the object";
    // Without a bound entry the call returns null.
    EXPECT_EQ(plain.iModuleExec(), nullptr);
    EXPECT_EQ(plain.free(), 0);
    EXPECT_FALSE(mapped(withoutEntry));
    EXPECT_TRUE(plain.getStatusConnectDll()) << "the flags keep their values";

    CModuleDll module;
    std::wstring const path = wide(withEntry);
    EXPECT_EQ(module.connectDll(path.c_str()), 1);
    EXPECT_TRUE(module.getStatusConnectDll());
    EXPECT_TRUE(module.getStatusConnectFunction());
    EXPECT_EQ(callCount(withEntry), 0) << "binding does not call the entry";
    EXPECT_EQ(module.iModuleExec(), value(1));
    // Unlike DllLoaderSimple::load(), the object runs the entry on every call, so the count goes
    // up to 2.
    EXPECT_EQ(module.iModuleExec(), value(2));

    EXPECT_EQ(module.free(), 0);
    EXPECT_FALSE(mapped(withEntry));
    // After free() the flags still describe the last connection, so they cannot be used to ask
    // whether the library is open now.
    EXPECT_TRUE(module.getStatusConnectDll());
    EXPECT_TRUE(module.getStatusConnectFunction());
    // The entry's code left with the library: calling it must not jump into unmapped memory.
    EXPECT_EQ(module.iModuleExec(), nullptr);

    EXPECT_EQ(module.connectDll(path.c_str()), 1) << "connects again";
    EXPECT_EQ(module.iModuleExec(), value(1));
    // reset() closes the library as free() does, but also clears both flags.
    EXPECT_EQ(module.reset(), 0);
    EXPECT_FALSE(mapped(withEntry));
    EXPECT_FALSE(module.getStatusConnectDll());
    EXPECT_FALSE(module.getStatusConnectFunction());

    CModuleDll never;
    EXPECT_EQ(never.iModuleExec(), nullptr);
    EXPECT_EQ(never.zeroize(), 0);
}

// Zeroing an object whose library is open closes the library: the handle would otherwise be lost
// and the library stay mapped for the rest of the process.
TEST_F(ModuleLoader, ZeroizeClosesAnOpenLibrary) {
    // Both libraries are tried because the handle is open in either case, with or without a bound
    // entry.
    for (std::string const& file : {withEntry, withoutEntry}) {
        SCOPED_TRACE(file);
        CModuleDll module;
        std::wstring const path = wide(file);
        // The return value is not checked, as it differs between the two files (1 and 0); the flag
        // and the memory map below prove that the library is open.
        module.connectDll(path.c_str());
        ASSERT_TRUE(module.getStatusConnectDll());
        ASSERT_TRUE(mapped(file));
        EXPECT_EQ(module.zeroize(), 0);
        EXPECT_FALSE(mapped(file));
        EXPECT_FALSE(module.getStatusConnectDll());
        EXPECT_FALSE(module.getStatusConnectFunction());
        EXPECT_EQ(module.iModuleExec(), nullptr);
    }
}

TEST_F(ModuleLoader, OnlyAbsolutePathsAreOpened) {
    // A bare name or relative path would have the dynamic loader pick the file from its search
    // path or the working folder: none is opened, even one it would find.
    fs::path const folder = fs::path(withEntry).parent_path();
    std::string const name = fs::path(withEntry).filename().string();
    char previous[PATH_MAX] = {};
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // Working in the module's own folder makes the relative names point at a real file, so a
    // refusal is due to the form of the path and not to a missing file.
    ASSERT_EQ(chdir(folder.c_str()), 0);

    struct Case {
        char const* name;
        std::wstring path;
    } const cases[] = {
        {"bare file name in the working folder", wide(name)},
        {"dot-relative path", wide("./" + name)},
        {"relative path with a folder", wide("../" + folder.filename().string() + "/" + name)},
        {"library on the loader's search path", L"libm.so.6"},
        {"empty path", L""},
    };
    // The working folder belongs to the whole process and is restored after this loop. The loop
    // uses EXPECT only: a failing ASSERT would return early and leave later tests in the wrong
    // folder.
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        DllLoaderSimple loader;
        EXPECT_EQ(loader.load(k.path.c_str()), nullptr);
        EXPECT_FALSE(mapped(withEntry));
        CModuleDll module;
        EXPECT_EQ(module.connectDll(k.path.c_str()), 0);
        EXPECT_FALSE(module.getStatusConnectDll());
        EXPECT_FALSE(module.getStatusConnectFunction());
    }
    EXPECT_EQ(chdir(previous), 0);

    DllLoaderSimple loader;
    EXPECT_EQ(loader.load(nullptr), nullptr);
    EXPECT_EQ(loader.free(nullptr), 0);
    CModuleDll module;
    EXPECT_EQ(module.connectDll(nullptr), 0);
    // This path is absolute and so passes the check on its form, but there is no file to open; the
    // result is the same 0.
    EXPECT_EQ(module.connectDll(L"/nonexistent/folder/module.so"), 0);
    EXPECT_FALSE(module.getStatusConnectDll());
}

TEST_F(ModuleLoader, TwoSpellingsOfOneFileAreTwoEntries) {
    DllLoaderSimple loader;
    fs::path const file(withEntry);
    std::wstring const plain = wide(withEntry);
    // The doubled slash names the same file for the system but is a different text, and the
    // loader's table distinguishes modules by the text.
    std::wstring const doubled = wide(file.parent_path().string() + "//" + file.filename().string());

    EXPECT_EQ(loader.load(plain.c_str()), value(1));
    // The dynamic loader hands back the library already open, whose entry has run once.
    EXPECT_EQ(loader.load(doubled.c_str()), value(2));
    // Each entry holds its own reference to the one mapped library, so releasing the first
    // spelling only lowers the count and the second release unmaps it.
    EXPECT_EQ(loader.free(plain.c_str()), 0);
    EXPECT_TRUE(mapped(withEntry)) << "still held under the other spelling";
    EXPECT_EQ(loader.free(doubled.c_str()), 0);
    EXPECT_FALSE(mapped(withEntry));
}

TEST_F(ModuleLoader, WidePathsAreOpenedAsUtf8) {
    paravon_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The literal is split after \xb6 because a hex escape takes in every hex digit that follows:
    // the "d" of the next part would otherwise become part of it.
    std::string const copy = dir.path() +
                             "/m\xc3\xb6"
                             "dul-\xe2\x9c\x93.so";
    // The copy is a separate file, so the dynamic loader maps it on its own and the original stays
    // unmapped.
    fs::copy_file(withEntry, copy);

    DllLoaderSimple loader;
    std::wstring const path = wide(copy);
    // rfind() gives the position of the slash, "m" follows at + 1 and the accented letter at + 2.
    // It is found as one wide character, although it takes two bytes in UTF-8.
    EXPECT_EQ(path.find(L'\u00f6'), 2 + path.rfind(L"/m")) << "the path is wide text";
    EXPECT_EQ(loader.load(path.c_str()), value(1));
    EXPECT_TRUE(mapped(copy));
    EXPECT_FALSE(mapped(withEntry));
    loader.free(path.c_str());
    EXPECT_FALSE(mapped(copy));
}

// Counts calls of the stored callbacks; the loader must never make any.
int callbackCalls = 0;
void countingCallback(int64_t, int64_t) {
    ++callbackCalls;
}

TEST_F(ModuleLoader, CallbacksAreOnlyStored) {
    DllLoaderSimple loader;
    EXPECT_EQ(loader.setLogFunction(countingCallback), 0);
    EXPECT_EQ(loader.setNotifyFunction(countingCallback), 0);
    std::wstring const path = wide(withEntry);
    EXPECT_EQ(loader.load(path.c_str()), value(1));
    EXPECT_EQ(loader.freeAll(), 0);
    EXPECT_EQ(loader.setLogFunction(nullptr), 0);
    // The check comes after a load, a release and the clearing of one callback, so a call from any
    // of these steps would have been counted.
    EXPECT_EQ(callbackCalls, 0);
}

TEST_F(ModuleLoader, EmptyLoaderReleasesNothing) {
    DllLoaderSimple loader;
    std::wstring const path = wide(withEntry);
    EXPECT_EQ(loader.free(path.c_str()), 0);
    EXPECT_EQ(loader.freeAll(), 0);
    EXPECT_EQ(loader.load(path.c_str()), value(1)) << "still usable";
    EXPECT_EQ(loader.freeAll(), 0);
    // Releasing everything twice in a row is allowed; the second call finds an empty table and
    // still returns 0.
    EXPECT_EQ(loader.freeAll(), 0);
}

TEST_F(ModuleLoader, DestructionClosesEveryModule) {
    {
        // The inner block ends the loader's life before the last check; nothing is released by
        // hand, so the unmapping must come from the destructor.
        DllLoaderSimple loader;
        std::wstring const path = wide(withEntry);
        ASSERT_EQ(loader.load(path.c_str()), value(1));
        ASSERT_TRUE(mapped(withEntry));
    }
    EXPECT_FALSE(mapped(withEntry));
}

TEST_F(ModuleLoader, ProcessWideLoaderStartsEmpty) {
    std::wstring const path = wide(withEntry);
    EXPECT_EQ(DllLoader::m_DllLoader.free(path.c_str()), 0);
    // This line is the real proof that the table was empty: free() returns 0 for unknown paths
    // too, but a path already held would give null here.
    EXPECT_EQ(DllLoader::m_DllLoader.load(path.c_str()), value(1));
    EXPECT_TRUE(mapped(withEntry));
    // The shared loader outlives the test, so it must be emptied by hand, or the module would stay
    // mapped and stop the next test in SetUp().
    EXPECT_EQ(DllLoader::m_DllLoader.freeAll(), 0);
    EXPECT_FALSE(mapped(withEntry));
}

}  // namespace
