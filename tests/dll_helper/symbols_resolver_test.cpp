// Symbol bindings against the test library: required and optional entries with and without
// stopping at the first failure, and the variables being cleared by every way a binding ends.
#include "dll_helper/symbols_resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dll_helper/loader_test_support.h"

namespace {

using dll_helper::DynamicLibrary;
using dll_helper::LibrarySymbol;
using dll_helper::SymbolsResolver;
using paravon_test::TempDir;

using AlphaFn = int (*)();

// Records the reported names in the order they arrive, so a test can check the visiting order as
// well as the outcome. The listeners capture `this`, so the object has to stay at its address for
// as long as the resolver may report.
struct Names {
    std::vector<std::string> resolved;
    std::vector<std::string> failed;

    void attach(SymbolsResolver& resolver) {
        resolver.onResolved.addListener([this](const std::string& n) { resolved.push_back(n); }, 1, false);
        resolver.onFailed.addListener([this](const std::string& n) { failed.push_back(n); }, 1, false);
    }
};

// Gives a non-null value that no symbol of the test library has, so a variable still holding it
// was neither bound nor cleared. It is there to be compared, not called.
AlphaFn marker() {
    return reinterpret_cast<AlphaFn>(reinterpret_cast<void*>(&marker));
}

class SymbolsResolverTest : public ::testing::Test {
protected:
    // Only sets the path. Loading is left to the first entry that gets resolved, which the empty
    // resolver's test relies on.
    void SetUp() override {
        paravon_test::copyAs(paravon_test::realAlpha(), dir_.file("libalpha.so"));
        library_.setLibraryPath(dir_.file("libalpha.so"));
    }

    // Declared before `library_` so that it is destroyed after it; the library's file lives in
    // this directory.
    TempDir dir_;
    DynamicLibrary library_;
};

// The two answers differ for an empty list: `resolveAll` returns false because nothing was bound,
// while `isAllResolved` is true because no entry is unresolved. With no entry to visit, the
// library isn't loaded either.
TEST_F(SymbolsResolverTest, EmptyResolverResolvesNothingYetCountsAsAllResolved) {
    SymbolsResolver resolver;
    EXPECT_FALSE(resolver.resolveAll(library_, true));
    EXPECT_FALSE(resolver.resolveAll(library_, false));
    EXPECT_TRUE(resolver.isAllResolved());
    EXPECT_FALSE(library_.isLoaded());
}

TEST_F(SymbolsResolverTest, RequiredAndOptionalMissingSymbolsWithAndWithoutStopping) {
    struct Case {
        const char* title;
        bool missingRequired;
        bool stopOnFailure;
        bool result;
        bool lastBound;  // whether the entry after the missing one was visited
    };
    // Stopping matters only for a required entry. A missing optional one neither ends the pass nor
    // turns the result false, and a missing required one makes the result false even when the pass
    // goes on and binds the last entry.
    const Case cases[] = {
        {"optional missing, stop", false, true, true, true},
        {"optional missing, go on", false, false, true, true},
        {"required missing, stop", true, true, false, false},
        {"required missing, go on", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        AlphaFn first = nullptr;
        AlphaFn missing = nullptr;
        AlphaFn last = nullptr;
        SymbolsResolver resolver;
        Names names;
        names.attach(resolver);
        resolver.addSymbol(first, "alpha_value");
        if (c.missingRequired) {
            resolver.addSymbol<AlphaFn, true>(missing, "alpha_missing");
        } else {
            resolver.addSymbol<AlphaFn, false>(missing, "alpha_missing");
        }
        resolver.addSymbol(last, "alpha_extra");
        // Has to come after `addSymbol`, which clears the variable it binds. In the "required
        // missing, stop" case the marker survives; in the other three it is replaced by the
        // address of `alpha_extra`, whose call gives 2.
        last = marker();  // shows whether the last entry was visited

        EXPECT_EQ(resolver.resolveAll(library_, c.stopOnFailure), c.result);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first(), 1);
        EXPECT_EQ(missing, nullptr);
        // A missing optional symbol is reported as failed too, although it doesn't affect the
        // result.
        EXPECT_EQ(names.failed, std::vector<std::string>{"alpha_missing"});
        if (c.lastBound) {
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last(), 2);
            EXPECT_EQ(names.resolved, (std::vector<std::string>{"alpha_value", "alpha_extra"}));
            EXPECT_TRUE(resolver.entry(2).first.isResolved());
        } else {
            EXPECT_EQ(last, marker()) << "an entry after the stop keeps its variable";
            EXPECT_EQ(names.resolved, std::vector<std::string>{"alpha_value"});
            EXPECT_FALSE(resolver.entry(2).first.isResolved());
        }
        // Stricter than the result of `resolveAll`: a missing optional entry returns true there
        // but still counts as unresolved here.
        EXPECT_FALSE(resolver.isAllResolved());
    }
}

// A failed lookup doesn't write to the variable. The marker is set after the binding is made, so a
// null here could only come from `resolve`.
TEST_F(SymbolsResolverTest, MissingSymbolLeavesItsVariableAsItWas) {
    AlphaFn variable = nullptr;
    LibrarySymbol symbol(variable, "alpha_missing");
    variable = marker();
    EXPECT_FALSE(symbol.resolve(library_));
    EXPECT_EQ(variable, marker());
    EXPECT_FALSE(symbol.isResolved());
}

// Names are not unique keys. Each entry keeps its own variable and is reported separately, so one
// name gives two reports and two equal addresses.
TEST_F(SymbolsResolverTest, SameNameTwiceGivesTwoBoundEntries) {
    AlphaFn a = nullptr;
    AlphaFn b = nullptr;
    SymbolsResolver resolver;
    Names names;
    names.attach(resolver);
    resolver.addSymbol(a, "alpha_value").addSymbol(b, "alpha_value");
    EXPECT_TRUE(resolver.resolveAll(library_, true));
    EXPECT_EQ(names.resolved, (std::vector<std::string>{"alpha_value", "alpha_value"}));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(resolver.isAllResolved());
}

TEST_F(SymbolsResolverTest, UnresolveRemoveAndDestructionClearTheVariables) {
    AlphaFn a = nullptr;
    AlphaFn b = nullptr;
    AlphaFn c = nullptr;
    {
        SymbolsResolver resolver;
        resolver.addSymbol<AlphaFn, true>(a, "alpha_value")
            .addSymbol<AlphaFn, false>(b, "alpha_extra")
            .addSymbol<AlphaFn, true>(c, "alpha_value");
        ASSERT_TRUE(resolver.resolveAll(library_, true));

        // An unknown name is ignored and all three entries stay.
        resolver.removeSymbol("not_listed");
        EXPECT_EQ(resolver.size(), 3u);

        // Clears the variables but keeps the entries, which is why the next `resolveAll` can bind
        // them again without adding anything.
        resolver.unresolveAll();
        EXPECT_FALSE(resolver.isAllResolved());
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(c, nullptr);

        ASSERT_TRUE(resolver.resolveAll(library_, true));
        // Removing the first of three leaves the other two bound, in order, with their flags.
        resolver.removeSymbol("alpha_value");
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(c, nullptr);
        // Removal is by name and takes each match: `a` and `c` were both bound to "alpha_value",
        // so three entries become one.
        ASSERT_EQ(resolver.size(), 1u);
        EXPECT_EQ(resolver.entry(0).first.name(), "alpha_extra");
        // The flag in the pair is the inverse of the template argument: an entry added with
        // `false` (not required) holds true here.
        EXPECT_TRUE(resolver.entry(0).second) << "still optional";
        EXPECT_NE(b, nullptr);
    }
    EXPECT_EQ(b, nullptr) << "destroying the resolver clears what it still bound";
}

// The two remaining entries move down one index. Their variables must survive that shift, so it
// may not clear them the way ending a binding does; `b` and `c` share a symbol name but differ in
// their flags, which shows that the order is kept.
TEST_F(SymbolsResolverTest, RemovingTheFirstOfThreeKeepsTheOthersInOrder) {
    AlphaFn a = nullptr;
    AlphaFn b = nullptr;
    AlphaFn c = nullptr;
    SymbolsResolver resolver;
    resolver.addSymbol<AlphaFn, true>(a, "alpha_value")
        .addSymbol<AlphaFn, false>(b, "alpha_extra")
        .addSymbol<AlphaFn, true>(c, "alpha_extra");
    ASSERT_TRUE(resolver.resolveAll(library_, true));
    resolver.removeSymbol("alpha_value");
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(resolver.size(), 2u);
    EXPECT_TRUE(resolver.entry(0).second);
    EXPECT_FALSE(resolver.entry(1).second);
    EXPECT_TRUE(resolver.entry(0).first.isResolved());
    EXPECT_TRUE(resolver.entry(1).first.isResolved());
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(b(), 2);
    EXPECT_EQ(c(), 2);
    resolver.clear();
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
}

TEST_F(SymbolsResolverTest, AddingAfterAResolutionKeepsEarlierBindings) {
    AlphaFn a = nullptr;
    // Starts non-null so that the clearing done by `addSymbol` can be seen.
    AlphaFn b = marker();
    SymbolsResolver resolver;
    resolver.addSymbol(a, "alpha_value");
    ASSERT_TRUE(resolver.resolveAll(library_, true));
    resolver.addSymbol(b, "alpha_extra");
    EXPECT_EQ(b, nullptr) << "a new binding starts cleared";
    EXPECT_NE(a, nullptr);
    EXPECT_TRUE(resolver.entry(0).first.isResolved());
    EXPECT_FALSE(resolver.isAllResolved());
}

// The load is tried again for each visited entry. The first pass stops after one entry (1
// failure), the second visits both (1 + 2 = 3), and the failed names add up the same way. It also
// shows that entries added without template arguments are required, since the first one stops the
// pass.
TEST_F(SymbolsResolverTest, UnloadableLibraryFailsEveryVisitedEntry) {
    DynamicLibrary missing(dir_.file("libmissing.so"));
    int loadFailures = 0;
    missing.onLoadFailed.addListener([&loadFailures](const std::string&) { ++loadFailures; }, 1, false);
    AlphaFn a = nullptr;
    AlphaFn b = nullptr;
    SymbolsResolver resolver;
    Names names;
    names.attach(resolver);
    resolver.addSymbol(a, "alpha_value").addSymbol(b, "alpha_extra");
    EXPECT_FALSE(resolver.resolveAll(missing, true));
    EXPECT_EQ(loadFailures, 1);
    EXPECT_EQ(names.failed, std::vector<std::string>{"alpha_value"});
    EXPECT_FALSE(resolver.resolveAll(missing, false));
    EXPECT_EQ(loadFailures, 3);
    EXPECT_EQ(names.failed, (std::vector<std::string>{"alpha_value", "alpha_value", "alpha_extra"}));
}

TEST_F(SymbolsResolverTest, MovesHandOverTheVariableAndCopiesShareIt) {
    AlphaFn a = nullptr;
    {
        LibrarySymbol original(a, "alpha_value");
        ASSERT_TRUE(original.resolve(library_));
        LibrarySymbol moved(std::move(original));
        // The use after the move is deliberate: the source must be left unbound, otherwise its
        // destruction, or that of `gone` below, would clear `a` while `moved` still counts on it.
        EXPECT_FALSE(original.isBound());
        {
            LibrarySymbol gone(std::move(original));
            (void)gone;
        }
        EXPECT_NE(a, nullptr) << "a moved-from binding refers to nothing";
        EXPECT_TRUE(moved.isResolved());

        LibrarySymbol copy(moved);
        EXPECT_EQ(copy.name(), "alpha_value");
        EXPECT_TRUE(copy.isResolved());
        // Clears the shared variable, but each copy has its own resolved flag, so `moved` still
        // says resolved while `a` is null. After copying, the flag alone doesn't prove that the
        // variable is usable.
        copy.unresolve();
        EXPECT_EQ(a, nullptr) << "a copy binds the same variable";
        EXPECT_TRUE(moved.isResolved()) << "the other copy's flag is not updated";
    }
    EXPECT_EQ(a, nullptr);

    AlphaFn x = nullptr;
    SymbolsResolver first;
    first.addSymbol(x, "alpha_value");
    ASSERT_TRUE(first.resolveAll(library_, true));
    SymbolsResolver second(std::move(first));
    EXPECT_EQ(first.size(), 0u);
    EXPECT_NE(x, nullptr);
    SymbolsResolver third;
    // Copying doesn't disturb the bound variable; `second` and `third` now both refer to `x`.
    third = second;
    EXPECT_EQ(third.size(), 1u);
    EXPECT_NE(x, nullptr);
    AlphaFn y = nullptr;
    SymbolsResolver fourth;
    fourth.addSymbol(y, "alpha_extra");
    ASSERT_TRUE(fourth.resolveAll(library_, true));
    // Ends the old binding to `y`, which clears it, and takes over the one to `x` without clearing
    // it.
    fourth = std::move(third);
    EXPECT_EQ(y, nullptr) << "the bindings replaced by a move are destroyed";
    EXPECT_NE(x, nullptr);
}

}  // namespace
