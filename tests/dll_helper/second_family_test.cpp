// The library registries and the result-code loader family against the small test libraries:
// shared libraries by name, short-named lookups in the process-wide folder, result codes and
// events of a library handle, its candidate files, moves and swaps, and the symbol list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/strings/filesystem_utils.h"
#include "dll_helper/lib_manager.h"
#include "dll_helper/shared_library.h"
#include "tests/dll_helper/loader_test_support.h"

namespace {

using dll_helper::DynamicLibrary;
using dll_helper::LibManager;
using dll_helper::LibraryLoader;
using dll_helper::result_code;
using dll_helper::shared_library;
using dll_helper::SymbolsResolver;
using paravon_test::copyAs;
using paravon_test::isOpenInProcess;
using paravon_test::TempDir;
using path = shared_library::path_type;

using AlphaFn = int (*)();

// Covers three ways to reach a function in a shared object: LibManager keeps shared DynamicLibrary
// objects by name, LibraryLoader turns short names into files of one process-wide folder, and
// shared_library reports through result codes. Addresses they return are run through call or a
// bound AlphaFn variable, and isOpenInProcess confirms what the dynamic linker holds. Constructing
// a LibraryLoader resets the process-wide folder, so a test sets its own folder only after
// creating the loader. The last tests follow the variables bound to symbols as lists fill, drop
// and clear them.
int call(void* address) {
    return reinterpret_cast<AlphaFn>(address)();
}

// Some non-null function for bindings that need one.
int seven() {
    return 7;
}

// ---- LibManager ----

TEST(LibManagerTest, AddingANameTwiceKeepsOneUnopenedLibrary) {
    LibManager manager;
    // Asking for an unknown name gives null and doesn't create an entry.
    EXPECT_EQ(manager.library("/x/libalpha.so"), nullptr);
    EXPECT_TRUE(manager.addLibrary("/x/libalpha.so"));
    const auto first = manager.library("/x/libalpha.so");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(manager.addLibrary("/x/libalpha.so"));
    // The same object comes back, so pointers handed out earlier stay current when a name is added
    // again.
    EXPECT_EQ(manager.library("/x/libalpha.so"), first);
    // Adding only records the name, which is why a path that doesn't exist is accepted.
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(first->loadHints(), 1u);
    EXPECT_EQ(first->libraryPath(), "/x/libalpha.so");
}

TEST(LibManagerTest, ResolveOpensTheLibraryAndBindsTheList) {
    TempDir dir;
    const std::string file = dir.file("libalpha.so");
    copyAs(paravon_test::realAlpha(), file);
    LibManager manager;
    AlphaFn value = nullptr;
    SymbolsResolver resolver;
    resolver.addSymbol(value, "alpha_value");
    // The name was never added: resolve creates the entry, opens the library and fills the
    // variable in one call.
    ASSERT_TRUE(manager.resolve(resolver, file));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 1);
    EXPECT_TRUE(manager.library(file)->isLoaded());

    // A holder outside the manager keeps the library open after its entry is dropped.
    auto held = manager.library(file);
    // The first call drops the manager's entry and reports true; the second finds no entry left
    // and reports false.
    EXPECT_TRUE(manager.unload(file));
    EXPECT_FALSE(manager.unload(file));
    EXPECT_EQ(manager.library(file), nullptr);
    EXPECT_TRUE(isOpenInProcess(file));
    // The variable is cleared while the code is still mapped, so it never points into a library
    // that is gone.
    resolver.unresolveAll();
    held.reset();
    // held was the last owner; destroying the library object is what closes the file.
    EXPECT_FALSE(isOpenInProcess(file));
}

TEST(LibManagerTest, ResolveOfALibraryThatCannotOpenFailsAndKeepsTheEntry) {
    TempDir dir;
    const std::string file = dir.file("libmissing.so");
    LibManager manager;
    // Added beforehand so that a listener can be attached to the manager's own object. The event
    // seen below also proves that resolve used this entry and not a new one.
    manager.addLibrary(file);
    std::vector<std::string> loadFailures;
    manager.library(file)->onLoadFailed.addListener(
        [&](const std::string& text) { loadFailures.push_back(text); }, 1, false);
    AlphaFn value = nullptr;
    SymbolsResolver resolver;
    std::vector<std::string> failed;
    resolver.onFailed.addListener([&](const std::string& name) { failed.push_back(name); }, 1, false);
    resolver.addSymbol(value, "alpha_value");
    EXPECT_FALSE(manager.resolve(resolver, file));
    ASSERT_EQ(loadFailures.size(), 1u);
    EXPECT_EQ(loadFailures[0].rfind("Cannot load library '" + file + "'", 0), 0u);
    // A library that can't be opened also fails the symbols in the list, each reported by name.
    EXPECT_EQ(failed, std::vector<std::string>{"alpha_value"});
    ASSERT_NE(manager.library(file), nullptr);
    EXPECT_FALSE(manager.library(file)->isLoaded());
    // Without a name, unload drops the entries as a group, and one that never opened doesn't make
    // it fail.
    EXPECT_TRUE(manager.unload());
    EXPECT_EQ(manager.library(file), nullptr);
}

// ---- LibraryLoader ----

TEST(LibraryLoaderTest, ANewLoaderPointsTheLibraryFolderAtTheProgramsFolder) {
    const std::string programFolder = common::FilesystemUtils::GetPathBase(dll_helper::GetSelfPath());
    // The call returns the folder now in force, not the one it replaced.
    EXPECT_EQ(LibraryLoader::SetLibrarySearchPath("/elsewhere"), "/elsewhere");
    EXPECT_EQ(dll_helper::gRootPath(), "/elsewhere");
    LibraryLoader loader;
    // The constructor overwrites a folder set before it, so "/elsewhere" is lost here.
    EXPECT_EQ(dll_helper::gRootPath(), programFolder);
    EXPECT_EQ(LibraryLoader::LibraryLoaderImpl::AddDllExtension("alpha"), "libalpha.so");
    LibraryLoader::SetLibrarySearchPath("/opt/libs/");
    // The trailing slash of the folder isn't doubled in the result.
    EXPECT_EQ(LibraryLoader::LibraryLoaderImpl::GetAbsolutePath("alpha"), "/opt/libs/libalpha.so");
    LibraryLoader::SetLibrarySearchPath("");
    // An empty folder adds no slash: "/libalpha.so" would mean the root folder, whereas the bare
    // name leaves the search to the dynamic linker.
    EXPECT_EQ(LibraryLoader::LibraryLoaderImpl::GetAbsolutePath("alpha"), "libalpha.so");
}

TEST(LibraryLoaderTest, LookupsInOneLibraryOpenItOnce) {
    TempDir dir;
    const std::string file = dir.file("libalpha.so");
    copyAs(paravon_test::realAlpha(), file);
    LibraryLoader loader;
    LibraryLoader::SetLibrarySearchPath(dir.path());
    // Closing everything succeeds when there is nothing to close, whereas closing one named
    // library that isn't open gives false.
    EXPECT_TRUE(loader.unloadAllLibraries()) << "nothing open";
    EXPECT_FALSE(loader.unloadLibrary("alpha")) << "never opened";

    void* value = loader.getProcAddressInternal("alpha", "alpha_value");
    void* extra = loader.getProcAddressInternal("alpha", "alpha_extra");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(call(value), 1);
    EXPECT_EQ(call(extra), 2);
    EXPECT_EQ(loader.getProcAddressInternal("alpha", "no_such_symbol"), nullptr);
    // The failed symbol lookup neither closed the library nor added an entry.
    EXPECT_EQ(loader.openCount(), 1u);
    // One close ends it: the second lookup reused the handle instead of opening again.
    EXPECT_TRUE(loader.unloadLibrary("alpha"));
    EXPECT_FALSE(isOpenInProcess(file));
    EXPECT_EQ(loader.openCount(), 0u);
}

TEST(LibraryLoaderTest, MissingFileIsSilentAndABrokenOneIsReportedOnEveryAttempt) {
    TempDir dir;
    // The file exists but isn't an ELF object, so dlopen is reached and refuses it. That separates
    // this case from the absent file.
    paravon_test::writeFile(dir.file("libbroken.so"), paravon_test::toBytes("not a library"));
    LibraryLoader loader;
    LibraryLoader::SetLibrarySearchPath(dir.path());

    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.getProcAddressInternal("absent", "alpha_value"), nullptr);
    // A library that isn't there is treated as an ordinary outcome: null, and not a word on
    // standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.getProcAddressInternal("broken", "alpha_value"), nullptr);
    // The same lookup again: a failure isn't remembered, so the file is tried and reported a
    // second time.
    EXPECT_EQ(loader.getProcAddressInternal("broken", "alpha_value"), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Cuts the captured text at each newline; "a\nb\n" gives "a" and "b". Text after the last
    // newline wouldn't be counted.
    for (auto end = printed.find('\n'); end != std::string::npos; end = printed.find('\n', start)) {
        lines.push_back(printed.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << printed;
    for (const auto& line : lines) {
        // Only the start of the line is fixed, as the linker's own message follows it.
        EXPECT_EQ(line.rfind("dlopen failed: " + dir.file("libbroken.so"), 0), 0u) << line;
    }
    EXPECT_EQ(loader.openCount(), 0u);
}

TEST(LibraryLoaderTest, UnloadAllClosesEveryLibraryInNameOrder) {
    TempDir dir;
    copyAs(paravon_test::realAlpha(), dir.file("libalpha.so"));
    copyAs(paravon_test::realAlpha(), dir.file("libbeta.so"));
    LibraryLoader loader;
    LibraryLoader::SetLibrarySearchPath(dir.path());
    // beta is opened before alpha, so the order of opening differs from the order of the names.
    ASSERT_NE(loader.getProcAddressInternal("beta", "alpha_value"), nullptr);
    ASSERT_NE(loader.getProcAddressInternal("alpha", "alpha_value"), nullptr);
    EXPECT_EQ(loader.openCount(), 2u);
    EXPECT_TRUE(loader.unloadAllLibraries());
    EXPECT_EQ(loader.openCount(), 0u);
    EXPECT_FALSE(isOpenInProcess(dir.file("libalpha.so")));
    EXPECT_FALSE(isOpenInProcess(dir.file("libbeta.so")));
}

// Closes the dynamic linker refuses: zlib is mapped for the program itself (the loader's own
// dependencies bring it), so once the test has used up its references, closing it fails without
// unmapping anything.
TEST(LibraryLoaderTest, RefusedClosesKeepTheEntryOrReportFailure) {
    const std::string folder = "/usr/lib/x86_64-linux-gnu";
    const std::string file = folder + "/libz.so";
    // RTLD_NOLOAD gives a handle only if the file is already mapped, and it does take a reference,
    // which the loop below has to use up too.
    void* program = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (program == nullptr) {
        GTEST_SKIP() << file << " is not mapped for this program";
    }
    LibraryLoader loader;
    LibraryLoader::SetLibrarySearchPath(folder);
    // The short name "z" becomes libz.so in the folder set above, the same file as program, so the
    // loader's reference counts on the same library.
    ASSERT_NE(loader.getProcAddressInternal("z", "zlibVersion"), nullptr);
    int closed = 0;
    // Goes on until the linker refuses, which also uses up the reference that the loader believes
    // it holds.
    while (dlclose(program) == 0) {
        ++closed;
    }
    // At least two closes must have worked: one for the test's own reference and one for the
    // loader's.
    ASSERT_GE(closed, 2);
    // A single unload that fails keeps its entry, so the library still counts as open and can be
    // tried again.
    EXPECT_FALSE(loader.unloadLibrary("z"));
    EXPECT_EQ(loader.openCount(), 1u) << "an entry whose close failed stays";
    // Unloading everything reports the failure too, but forgets the entries, so the loader's
    // destructor has nothing left to close.
    EXPECT_FALSE(loader.unloadAllLibraries());
    EXPECT_EQ(loader.openCount(), 0u) << "emptied all the same";
    // Give back the references taken beyond the one the loader held.
    for (int i = 1; i < closed; ++i) {
        dlopen(file.c_str(), RTLD_NOW);
    }
}

TEST(LibraryLoaderTest, DestroyingTheLoaderClosesWhatItOpened) {
    TempDir dir;
    copyAs(paravon_test::realAlpha(), dir.file("libalpha.so"));
    {
        // The inner block destroys the loader without any unload call, so the closing is the
        // destructor's work.
        LibraryLoader loader;
        LibraryLoader::SetLibrarySearchPath(dir.path());
        ASSERT_NE(loader.getProcAddressInternal("alpha", "alpha_value"), nullptr);
        EXPECT_TRUE(isOpenInProcess(dir.file("libalpha.so")));
    }
    EXPECT_FALSE(isOpenInProcess(dir.file("libalpha.so")));
}

// ---- shared_library ----

struct Events {
    int loaded = 0;
    int unloaded = 0;
    std::vector<result_code> failures;

    // Failures arrive wrapped in a load_result; just its code is kept, so a test can compare the
    // whole list at once.
    void attach(shared_library& library) {
        library.on_loaded.addListener([this] { ++loaded; }, 1, false);
        library.on_unloaded.addListener([this] { ++unloaded; }, 1, false);
        library.on_load_failed.addListener(
            [this](dll_helper::load_result code) { failures.push_back(code.code()); }, 1, false);
    }
};

TEST(SharedLibraryTest, ResultCodesAndEventsThroughALifetime) {
    TempDir dir;
    const std::string file = dir.file("libalpha.so");
    copyAs(paravon_test::realAlpha(), file);

    shared_library empty;
    Events emptyEvents;
    emptyEvents.attach(empty);
    // An empty path is reported through the return value alone; the sum below shows that no event
    // fires for it.
    EXPECT_EQ(empty.load_impl(), result_code::empty_path);
    EXPECT_EQ(empty.resolve_impl("alpha_value").first, result_code::not_loaded);
    // Unloading a library that isn't open counts as success here, while DynamicLibrary::unload
    // gives false for it.
    EXPECT_EQ(empty.unload_impl(), result_code::ok);
    EXPECT_EQ(emptyEvents.loaded + emptyEvents.unloaded + static_cast<int>(emptyEvents.failures.size()), 0);

    shared_library library(path(file), shared_library::resolve_all_symbols);
    Events events;
    events.attach(library);
    EXPECT_FALSE(library.is_loaded());
    // resolve_impl doesn't open the library by itself, unlike DynamicLibrary::resolve, so
    // load_impl has to come first.
    EXPECT_EQ(library.resolve_impl("alpha_value").first, result_code::not_loaded);
    ASSERT_EQ(library.load_impl(), result_code::ok);
    EXPECT_EQ(events.loaded, 1);
    // real_file_path names the candidate that was actually opened; it is empty again after the
    // unload.
    EXPECT_EQ(library.real_file_path().string(), file);
    EXPECT_EQ(library.load_impl(), result_code::ok);
    EXPECT_EQ(events.loaded, 1) << "an open library is not opened again";

    const auto [found, address] = library.resolve_impl("alpha_value");
    EXPECT_EQ(found, result_code::ok);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(call(address), 1);
    // The code and the address agree: a symbol that isn't found comes with a null address.
    const auto [missing, none] = library.resolve_impl("no_such_symbol");
    EXPECT_EQ(missing, result_code::symbol_not_found);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(library.unload_impl(), result_code::ok);
    EXPECT_EQ(events.unloaded, 1);
    EXPECT_TRUE(library.real_file_path().empty());
    EXPECT_FALSE(isOpenInProcess(file));
    // A second unload is accepted but fires nothing, so unloaded events match real closings.
    EXPECT_EQ(library.unload_impl(), result_code::ok);
    EXPECT_EQ(events.unloaded, 1);

    shared_library absent(path(dir.file("libabsent.so")), shared_library::none);
    Events absentEvents;
    absentEvents.attach(absent);
    // A failed open is told twice, by the return value and by the event, with the same code.
    EXPECT_EQ(absent.load_impl(), result_code::load_failed);
    EXPECT_EQ(absentEvents.failures, std::vector<result_code>{result_code::load_failed});
    EXPECT_FALSE(absent.is_loaded());
}

TEST(SharedLibraryTest, HintsBecomeTheOpenFlagsFromTheLowByte) {
    struct Case {
        std::uint32_t hints;
        int flags;
    };
    // The last two rows show that bits above the low byte are ignored: 0x105 keeps 5 = 1 + 4, so
    // RTLD_NOW with RTLD_NODELETE, and 0x100 keeps nothing.
    const Case cases[] = {
        {0, RTLD_LAZY},
        {1, RTLD_NOW},
        {2, RTLD_LAZY | RTLD_GLOBAL},
        {4, RTLD_LAZY | RTLD_NODELETE},
        {7, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE},
        {0x100, RTLD_LAZY},
        {0x105, RTLD_NOW | RTLD_NODELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hints);
        EXPECT_EQ(dll_helper::dlopen_flags(static_cast<shared_library::load_hints>(c.hints)), c.flags);
    }

    TempDir dir;
    const std::string file = dir.file("libsticky.so");
    copyAs(paravon_test::realAlpha(), file);
    shared_library sticky(path(file), shared_library::resolve_all_symbols | shared_library::prevent_unload);
    ASSERT_EQ(sticky.load_impl(), result_code::ok);
    EXPECT_EQ(sticky.unload_impl(), result_code::ok);
    // Still mapped after a successful unload, because prevent_unload became RTLD_NODELETE.
    EXPECT_TRUE(isOpenInProcess(file));
}

TEST(SharedLibraryTest, PathResolverCandidatesForABareNameAndTwoFolders) {
    // The two arguments are the extension, given without its dot, and the name prefix.
    const shared_library::path_resolver resolve("so", "lib");
    const std::vector<path> folders = {path("/opt/app"), path("/srv")};
    std::vector<std::string> got;
    for (const auto& candidate : resolve(path("libx"), folders)) {
        got.push_back(candidate.string());
    }
    std::vector<std::string> expected;
    // Three places with four names each make 12 candidates; the empty string stands for the name
    // on its own, without a folder.
    for (const std::string folder : {"/opt/app/", "/srv/", ""}) {
        for (const char* name : {"libx", "libx.so", "liblibx", "liblibx.so"}) {
            expected.push_back(folder + name);
        }
    }
    // Both lists are sorted, so the order isn't tested here, but a missing or doubled candidate
    // still shows.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST(SharedLibraryTest, PathResolverGivesAnAbsolutePathsFolderOncePerFolder) {
    const shared_library::path_resolver resolve("so", "lib");
    const std::vector<path> folders = {path("/opt/app"), path("/srv")};
    std::vector<std::string> got;
    for (const auto& candidate : resolve(path("/opt/app/sub/liby.so"), folders)) {
        got.push_back(candidate.string());
    }
    for (const char* name : {"/opt/app/sub/liby.so", "/opt/app/sub/liby.so.so", "/opt/app/sub/libliby.so",
                             "/opt/app/sub/libliby.so.so"}) {
        SCOPED_TRACE(name);
        // The two folders and the round without a folder each yield the path's own folder again,
        // hence 2 + 1 = 3 copies.
        EXPECT_EQ(std::count(got.begin(), got.end(), name), 3);
    }
    // Without an absolute parent the folders and the bare name give their own candidates.
    for (const char* name : {"/opt/app/liby.so", "/srv/liby.so", "liby.so"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::count(got.begin(), got.end(), name), 1);
    }
}

TEST(SharedLibraryTest, LoadingLooksOnlyInTheConfiguredFolderNameAsGivenFirst) {
    std::vector<std::string> got;
    // Unlike the general resolver above, this list is compared in order, because the first
    // candidate that opens wins.
    for (const auto& candidate : shared_library::platform_impl::candidates(path("/opt/sdk/libalpha.so"))) {
        got.push_back(candidate.string());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"/opt/sdk/libalpha.so", "/opt/sdk/liblibalpha.so",
                                             "/opt/sdk/libalpha.so.so", "/opt/sdk/liblibalpha.so.so"}));

    TempDir cwd;
    // Moves to a folder that differs from the program's, so a candidate built from the working
    // folder would break the comparison.
    paravon_test::ScopedWorkingFolder inside(cwd.path());
    const path self = common::fs::utils::self_path().parent_path();
    got.clear();
    for (const auto& candidate : shared_library::platform_impl::candidates(path("alpha"))) {
        got.push_back(candidate.string());
    }
    const std::string folder = self.string();
    // The program's folder comes first, then the names without a slash, which the linker looks up
    // in its system path. A name without an extension is also tried as it stands, which
    // DynamicLibraryLoader doesn't do.
    EXPECT_EQ(got, (std::vector<std::string>{folder + "/alpha", folder + "/libalpha", folder + "/alpha.so",
                                             folder + "/libalpha.so", "alpha", "libalpha", "alpha.so",
                                             "libalpha.so"}));
}

// A library file planted in the working folder must never stand in for the one asked for.
TEST(SharedLibraryTest, DecoyInTheWorkingFolderIsNeverLoaded) {
    TempDir cwd;
    TempDir configured;
    TempDir empty;
    const std::string decoy = cwd.file("libalpha.so");
    copyAs(paravon_test::decoyAlpha(), decoy);
    copyAs(paravon_test::realAlpha(), configured.file("libalpha.so"));
    // Destroyed before the three folders, so the process has left cwd by the time that folder goes
    // away.
    paravon_test::ScopedWorkingFolder inside(cwd.path());
    struct Case {
        std::string name;
        result_code code;
    };
    // The second row needs a candidate with both "lib" and ".so" added. The last three must fail
    // although the working folder holds a file named libalpha.so.
    const Case cases[] = {
        {configured.file("libalpha.so"), result_code::ok},
        {configured.file("alpha"), result_code::ok},
        {empty.file("libalpha.so"), result_code::load_failed},
        {"libalpha.so", result_code::load_failed},
        {"alpha", result_code::load_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shared_library library(path(c.name), shared_library::resolve_all_symbols);
        EXPECT_EQ(library.load_impl(), c.code);
        if (c.code == result_code::ok) {
            const auto [code, address] = library.resolve_impl("alpha_value");
            ASSERT_EQ(code, result_code::ok);
            // Only the real build answers 1, so a pass also names the file that was opened.
            EXPECT_EQ(call(address), 1);
        }
        EXPECT_FALSE(isOpenInProcess(decoy));
    }
}

// A close the dynamic linker refuses: the C library stays mapped for the program, so once the test
// has used up its references, closing it fails without unmapping anything.
TEST(SharedLibraryTest, FailedCloseStillFiresUnloadedAndDropsTheHandle) {
    // A bare name that the program folder doesn't supply, so it is found through the linker's
    // system path.
    shared_library libc(path("libc.so.6"), shared_library::resolve_all_symbols);
    Events events;
    events.attach(libc);
    ASSERT_EQ(libc.load_impl(), result_code::ok);
    const auto [code, address] = libc.resolve_impl("strlen");
    ASSERT_EQ(code, result_code::ok);
    ASSERT_NE(address, nullptr);
    // Takes a second reference to the library already mapped; the loop closes through this handle
    // and the object's reference goes with it.
    void* handle = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    int closed = 0;
    while (dlclose(handle) == 0) {
        ++closed;
    }
    // The object's reference and the one just taken make two at the least.
    ASSERT_GE(closed, 2);
    EXPECT_EQ(libc.unload_impl(), result_code::unload_failed);
    // The event fires although the close failed, where DynamicLibrary stays silent in the same
    // situation. In both classes the object counts as closed afterwards.
    EXPECT_EQ(events.unloaded, 1);
    EXPECT_FALSE(libc.is_loaded());
    EXPECT_TRUE(libc.real_file_path().empty());
    // Give back the references taken beyond the one the library held.
    for (int i = 1; i < closed; ++i) {
        dlopen("libc.so.6", RTLD_NOW);
    }
}

TEST(SharedLibraryTest, MovesAndSwapsHandOverTheOpenLibrary) {
    TempDir dir;
    const std::string file = dir.file("libalpha.so");
    copyAs(paravon_test::realAlpha(), file);
    // Lives outside the block, so it is still there after source and moved have been destroyed.
    shared_library target;
    {
        shared_library source(path(file), shared_library::resolve_all_symbols);
        int sourceLoaded = 0;
        source.on_loaded.addListener([&sourceLoaded] { ++sourceLoaded; }, 1, false);
        ASSERT_EQ(source.load_impl(), result_code::ok);
        shared_library moved(std::move(source));
        // A moved-from library is left closed and without a path, so destroying it can't close the
        // handle it gave away.
        EXPECT_FALSE(source.is_loaded());
        EXPECT_TRUE(source.file_path().empty());
        EXPECT_TRUE(moved.is_loaded());
        EXPECT_EQ(moved.file_path().string(), file);
        EXPECT_EQ(moved.real_file_path().string(), file);
        EXPECT_EQ(moved.hints(), shared_library::resolve_all_symbols);
        target = std::move(moved);  // a swap: `moved` now holds the empty library
        EXPECT_FALSE(moved.is_loaded());
        // Still 1: neither the move nor the swap opens the library again.
        EXPECT_EQ(sourceLoaded, 1);
    }
    EXPECT_TRUE(target.is_loaded()) << "destroying the moved-from objects left the library open";
    EXPECT_TRUE(isOpenInProcess(file));
    const auto [code, address] = target.resolve_impl("alpha_extra");
    ASSERT_EQ(code, result_code::ok);
    EXPECT_EQ(call(address), 2);

    shared_library other(path("/nowhere/libother.so"), shared_library::prevent_unload);
    // Path, hints and open handle change places together, so other now has to do the closing.
    target.swap(other);
    EXPECT_FALSE(target.is_loaded());
    EXPECT_EQ(target.file_path().string(), "/nowhere/libother.so");
    EXPECT_EQ(target.hints(), shared_library::prevent_unload);
    EXPECT_TRUE(other.is_loaded());
    EXPECT_EQ(other.unload_impl(), result_code::ok);
    EXPECT_FALSE(isOpenInProcess(file));
}

// ---- symbols ----

TEST(SymbolListTest, BindingsRemovalAndClearing) {
    // Starts out non-null, so that the clearing done by the binding can be seen.
    AlphaFn a = &seven;
    AlphaFn b = nullptr;
    AlphaFn c = nullptr;
    dll_helper::symbol first(a, "alpha_value");
    EXPECT_EQ(a, nullptr) << "binding clears the variable";
    EXPECT_FALSE(first.is_resolved());
    EXPECT_EQ(first.name(), "alpha_value");

    TempDir dir;
    copyAs(paravon_test::realAlpha(), dir.file("libalpha.so"));
    shared_library library(path(dir.file("libalpha.so")), shared_library::resolve_all_symbols);
    ASSERT_EQ(library.load_impl(), result_code::ok);
    // Assigning to the symbol writes through to the bound variable, which is why a itself can be
    // called next.
    first = reinterpret_cast<AlphaFn>(library.resolve_impl("alpha_value").second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a(), 1);

    dll_helper::resolver list;
    // With nothing left unresolved, an empty list counts as resolved.
    EXPECT_TRUE(list.is_allResolved()) << "an empty list";
    list.add(first, true);
    dll_helper::symbol second(b, "alpha_extra");
    second.assign(reinterpret_cast<AlphaFn>(library.resolve_impl("alpha_extra").second));
    list.add(second, false);
    dll_helper::symbol third(c, "alpha_value");
    third = reinterpret_cast<AlphaFn>(library.resolve_impl("alpha_value").second);
    list.add(third, true);
    EXPECT_TRUE(list.is_allResolved());

    list.remove("alpha_extra");
    // Removing a symbol also nulls its variable, while the variables of the remaining symbols keep
    // their addresses.
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0).first.name(), "alpha_value");
    EXPECT_TRUE(list.at(0).second);
    EXPECT_NE(c, nullptr);

    dll_helper::resolver three;
    AlphaFn x = nullptr;
    AlphaFn y = nullptr;
    AlphaFn z = nullptr;
    dll_helper::symbol sx(x, "x");
    dll_helper::symbol sy(y, "y");
    dll_helper::symbol sz(z, "z");
    // The addresses only have to be non-null here, so a local function serves and no library is
    // needed.
    sx = &seven;
    sy = &seven;
    sz = &seven;
    // The flags alternate, so after the first entry is removed a flag that didn't move along with
    // its symbol would show up as false, true instead of true, false.
    three.add(sx, false).add(sy, true).add(sz, false);
    three.remove("x");
    EXPECT_EQ(x, nullptr);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three.at(0).first.name(), "y");
    EXPECT_TRUE(three.at(0).second);
    EXPECT_EQ(three.at(1).first.name(), "z");
    EXPECT_FALSE(three.at(1).second);
    EXPECT_NE(y, nullptr);
    EXPECT_NE(z, nullptr);

    // unresolve nulls the variables but keeps the entries, so the list can be filled again; clear,
    // used below, drops the entries as well.
    three.unresolve();
    EXPECT_EQ(three.size(), 2u);
    EXPECT_EQ(y, nullptr);
    EXPECT_FALSE(three.is_allResolved());
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    // Clearing the list nulls the variables of the symbols it held, not just the list itself.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c, nullptr);
}

TEST(SymbolListTest, PointerProxyKeepsItsVariableNullOutsideItsScope) {
    // Any non-null value will do; the pointer is compared but never called through this type.
    dll_helper::symbol::generic_function variable =
        reinterpret_cast<dll_helper::symbol::generic_function>(&call);
    {
        dll_helper::symbol::ptr_proxy proxy(variable);
        EXPECT_EQ(variable, nullptr);
        EXPECT_FALSE(static_cast<bool>(proxy));
        // Written past the proxy on purpose: its bool conversion reads the variable each time and
        // keeps no copy of its own.
        variable = reinterpret_cast<dll_helper::symbol::generic_function>(&call);
        EXPECT_TRUE(static_cast<bool>(proxy));
    }
    // The proxy's destructor nulls the variable again, so the address doesn't outlast the scope.
    EXPECT_EQ(variable, nullptr);
}

}  // namespace
