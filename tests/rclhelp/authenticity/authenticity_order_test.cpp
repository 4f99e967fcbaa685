// The display order of authenticity checks and sorting into it, the first check of a result list,
// a holder with one check, and a document's pattern files read from a resource archive through the
// resource lookup.
#include "rclhelp/authenticity/authenticity_order.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/log/log_test_support.h"
#include "common/log/logger.h"
#include "common/log/provider.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/resource_lookup.h"
#include "common/system/quorvex_config.h"
#include "rclhelp/authenticity/authenticity_test_support.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using namespace authenticity_test;
using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;
namespace authenticity = rclhelp::authenticity;

// Pins the whole table, so adding, dropping or moving a type fails here and shows up as a change
// of the display order. The values are compared as uint32_t because 0x80000000 does not fit a
// 32-bit signed integer. Type 0x0 is the last entry, so it has a place of its own ahead of types
// the table does not list.
TEST(AuthenticityOrder, TheTable) {
    std::vector<uint32_t> values;
    for (eZAVO_Authenticity const type : authenticity::sortSequence()) {
        values.push_back(static_cast<uint32_t>(type));
    }
    EXPECT_EQ(values,
              (std::vector<uint32_t>{0x2,       0x1000,   0x2000,   0x4000,   0x40000, 0x40,       0x10000,
                                     0x1,       0x20,     0x10,     0x8,      0x4,     0x200,      0x80,
                                     0x1000000, 0x800000, 0x400000, 0x100,    0x400,   0x800,      0x20000,
                                     0x80000,   0x8000,   0x100000, 0x200000, 0x15,    0x80000000, 0x0}));
    // Equal addresses show that both calls hand out the same table and not one built per call.
    EXPECT_EQ(&authenticity::sortSequence(), &authenticity::sortSequence());
}

TEST(AuthenticityOrder, BuiltOnceUnderConcurrentFirstCalls) {
    // Run first in this process only when the test is run alone; under ThreadSanitizer any race in
    // the table's construction is reported either way.
    std::vector<std::vector<eZAVO_Authenticity> const*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes to its own element and seen keeps its size, so the test adds no race
        // of its own. The index is captured by value because the loop goes on changing it while
        // the threads run.
        threads.emplace_back([&seen, i] { seen[i] = &authenticity::sortSequence(); });
    }
    // Joining makes the threads' writes visible here, so seen must not be read before this loop
    // has ended.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // One shared address means that no thread was given a second table. 28 is the number of values
    // listed in TheTable, so the two tests have to change together.
    for (auto const* table : seen) {
        EXPECT_EQ(table, seen[0]);
        EXPECT_EQ(table->size(), 28u);
    }
}

// Checks the result both by type and by pointer. The sorted list follows the table with one check
// per table entry; what is left over, such as a second check of the same type or a type the table
// lacks, comes behind in its input order.
TEST(AuthenticityOrder, SortingACheckList) {
    struct Case {
        char const* name;
        std::vector<uint32_t> types;
        std::vector<uint32_t> expected;
        std::vector<int> expectedOrigin;  // original position of each sorted check
    };
    // In the third case 0x4 stands before 0x80000000 and 0x0 in the table, so input positions 3, 2
    // and 1 come first; 0x3 and 0x6 are not in the table and follow as positions 0 and 4. That
    // gives {3, 2, 1, 0, 4}. In the repeated case the second 0x2 stays behind 0x4 although its
    // twin leads the list.
    Case const cases[] = {
        {"table order", {0x4, 0x2, 0x1000}, {0x2, 0x1000, 0x4}, {1, 2, 0}},
        {"a repeated type goes last", {0x2, 0x4, 0x2}, {0x2, 0x4, 0x2}, {0, 1, 2}},
        {"unknown types and 0 last",
         {0x3, 0x0, 0x80000000, 0x4, 0x6},
         {0x4, 0x80000000, 0x0, 0x3, 0x6},
         {3, 2, 1, 0, 4}},
        {"one check", {0x200000}, {0x200000}, {0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept to compare identities after the sort. The list takes over the checks, so these
        // pointers are good until it is released at the end of the iteration.
        std::vector<TAuthenticityCheckResult*> checks;
        for (uint32_t const type : c.types) {
            checks.push_back(check(type, 1));
        }
        ListPtr list = checkList(checks);
        authenticity::sortAuthCheckList(*list);
        EXPECT_EQ(typesOf(*list), c.expected);
        // Stops the test on a wrong count, because the loop below indexes the list by the expected
        // positions.
        ASSERT_EQ(list->Count, static_cast<int32_t>(c.expectedOrigin.size()));
        for (std::size_t i = 0; i < c.expectedOrigin.size(); ++i) {
            // Comparing pointers tells the two checks of type 0x2 apart and shows that entries are
            // moved, not replaced by copies.
            EXPECT_EQ(list->List[i], checks[c.expectedOrigin[i]]);
        }
    }
    // A null entry is kept and goes behind the typed checks, so the count stays at 3.
    ListPtr withNull = checkList({check(0x4, 1), nullptr, check(0x2, 1)});
    authenticity::sortAuthCheckList(*withNull);
    EXPECT_EQ(typesOf(*withNull), (std::vector<uint32_t>{0x2, 0x4, 0xFFFFFFFFu}));
    // An empty check list has no array allocated for it, so the sort has to manage with a count of
    // 0 and no entries.
    ListPtr empty = checkList({});
    authenticity::sortAuthCheckList(*empty);
    EXPECT_EQ(empty->Count, 0);
}

// Two lists with the same content go in under types 20 and 34, and the one under 34 has to keep
// its order. The other two type 20 records, one with an empty list and one without a payload, must
// be passed over without a failure.
TEST(AuthenticityOrder, SortingAHolderSortsTypeTwentyOnly) {
    ListPtr authenticity = checkList({check(0x4, 1), check(0x2, 1)});
    ListPtr portraits = checkList({check(0x4, 1), check(0x2, 1)});
    ListPtr empty = checkList({});
    std::vector<TResultContainer> records = {resultRecord(20, authenticity.get()),
                                             resultRecord(34, portraits.get()), resultRecord(20, empty.get()),
                                             resultRecord(20, nullptr)};
    RclHolder holder;
    // The holder borrows the records, so the effect of the sort is seen through the test's own
    // lists. They are declared before the holder and therefore outlive it.
    holder.addNoCopy(records);
    authenticity::sortAuthenticity(holder);
    EXPECT_EQ(typesOf(*authenticity), (std::vector<uint32_t>{0x2, 0x4}));
    EXPECT_EQ(typesOf(*portraits), (std::vector<uint32_t>{0x4, 0x2}));
}

// The search goes by record type and not by position: type 20 first, then 34, then 39. For type 20
// the first record decides, and if it has no list or an empty one the search moves on to the next
// type.
TEST(AuthenticityOrder, FirstResult) {
    ListPtr empty = checkList({});
    ListPtr authenticity = checkList({check(0x4, 1), check(0x2, 1)});
    ListPtr portraits = checkList({check(0x8000, 1)});
    ListPtr fingerprints = checkList({check(0x100000, 1)});
    ListPtr nullFirst = checkList({nullptr, check(0x2, 1)});
    struct Case {
        char const* name;
        std::vector<TResultContainer> records;
        // Compared by address, so the result has to be the list's own entry, which the caller
        // borrows.
        TAuthenticityCheckResult const* expected;
    };
    // In the first case the type 34 record stands in front, yet the type 20 record wins. Its list
    // is taken as it is: the result is the check of type 0x4 at position 0, although 0x2 comes
    // earlier in the display order.
    Case cases[] = {
        {"type 20",
         {resultRecord(34, portraits.get()), resultRecord(20, authenticity.get())},
         authenticity->List[0]},
        {"an empty type 20 falls to type 34, never to a second type 20",
         {resultRecord(20, empty.get()), resultRecord(20, authenticity.get()),
          resultRecord(34, portraits.get())},
         portraits->List[0]},
        {"a type 20 without payload falls to type 39",
         {resultRecord(20, nullptr), resultRecord(39, fingerprints.get())},
         fingerprints->List[0]},
        {"the first entry even when null",
         {resultRecord(20, nullptr), resultRecord(34, nullFirst.get())},
         nullptr},
        {"no authenticity record", {resultRecord(1), resultRecord(6)}, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TResultContainerList list = listOf(c.records);
        EXPECT_EQ(authenticity::GetFirstResult(&list), c.expected);
    }
    EXPECT_EQ(authenticity::GetFirstResult(nullptr), nullptr);
    TResultContainerList none{0, nullptr};
    EXPECT_EQ(authenticity::GetFirstResult(&none), nullptr);
}

// The call empties the holder before it adds anything, so the record put in here has to be gone
// after the first call, and repeated calls do not pile up records.
TEST(AuthenticityOrder, HolderWithOneCheck) {
    RclHolder holder;
    holder.addWithOwnership(resultRecord(1, nullptr));
    // An address that tells an untouched out from one set to null or to the holder. It is compared
    // and not dereferenced.
    void* sentinel = &holder + 1;
    void* out = sentinel;
    // Without a check the holder is still emptied, but out keeps its old value, so a caller cannot
    // rely on it being set.
    authenticity::addAuthenticityResultToRcl(nullptr, holder, &out);
    EXPECT_TRUE(holder.getRcList().empty());
    EXPECT_EQ(out, sentinel);

    ListPtr keep = checkList({check(0x200000, 1, {ident(1, 1, 1)})});
    authenticity::addAuthenticityResultToRcl(keep->List[0], holder, &out);
    EXPECT_EQ(out, &holder);
    std::vector<TResultContainer*> const held = holder.getRcList();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->result_type, 20);
    EXPECT_EQ(held[0]->page_idx, 0);
    EXPECT_EQ(held[0]->buf_length, 8u);
    EXPECT_TRUE(holder.owns(held[0]));
    auto const* const list = static_cast<TAuthenticityCheckList const*>(held[0]->buffer);
    ASSERT_EQ(list->Count, 1);
    // The holder has a copy of the check. Both sides release what they own, so a shared pointer
    // would be freed twice.
    EXPECT_NE(list->List[0], keep->List[0]);
    EXPECT_EQ(list->List[0]->Type, 0x200000);
    EXPECT_EQ(list->List[0]->Count, 1);
    // The out argument is optional, and the second call replaces the record of the first.
    authenticity::addAuthenticityResultToRcl(keep->List[0], holder, nullptr);
    EXPECT_EQ(holder.getRcList().size(), 1u);
}

// Pattern files in a resource archive of the test program's data folder (a folder of this run's
// own, see support/data_folder_environment.cpp), descriptions in the holder (type 68).
class PatternFiles : public ::testing::Test {
protected:
    // The logger and the writer are both set to Debug so that the provider's lines are recorded.
    // The lookup's memories are cleared last, once the archive exists, so that an earlier miss
    // cannot hide it.
    void SetUp() override {
        writer_->lvl(common::log::level::Debug);
        logger_->enable(true);
        logger_->lvl(common::log::level::Debug);
        logger_->addWriter(writer_);
        ASSERT_FALSE(staging_.path().empty());
        for (auto const& [name, content] : {std::pair<char const*, char const*>{"auth/1234.uv", "uv of 1234"},
                                            {"auth/1234.au", "au of 1234"},
                                            {"auth/1234.ext", "ext of 1234"},
                                            {"auth/77.uv", "uv of 77"},
                                            {"auth/77.au", "au of 77"},
                                            {"auth/77.ext", "ext of 77"},
                                            {"auth/-5.uv", "uv of -5"}}) {
            std::string const path = staging_.file(name);
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            paravon_test::writeFile(path, std::string(content));
        }
        // Python's zipfile makes the archive the lookup searches.
        paravon_test::CommandResult const zipped = paravon_test::runTool(
            "cd '" + staging_.path() + "' && /usr/bin/python3 -m zipfile -c '" + archive_ + "' auth");
        ASSERT_TRUE(zipped.ok) << "python3 -m zipfile did not write " << archive_;
        forgetArchives();
    }
    // The logger is one instance for the whole process, so the writer is taken out and logging is
    // switched off for later tests. The archive is removed before the memories are cleared, so
    // that nothing of it is found afterwards.
    void TearDown() override {
        logger_->removeWriter(writer_);
        logger_->lvl(common::log::level::Info);
        logger_->enable(false);
        std::filesystem::remove(archive_);
        forgetArchives();
    }

    // The lookup's memories of archives and of files it missed, as at the program's start.
    static void forgetArchives() {
        common::resources::resetResources();
        common::resources::dropZipCache();
    }

    // The provider's lines without their elapsed time.
    std::vector<std::string> lines(std::string const& tag) const {
        std::vector<std::string> texts;
        for (auto const& line : writer_->lines) {
            if (line.tag == tag) {
                // Cuts at the last " (", so earlier brackets in the text stay. A text without that
                // mark stays whole, because rfind then gives npos.
                texts.push_back(line.text.substr(0, line.text.rfind(" (")));
            }
        }
        return texts;
    }

    std::shared_ptr<common::log::logger> logger_ = common::log::logger::instance();
    std::shared_ptr<paravon_test::RecordingWriter> writer_ =
        std::make_shared<paravon_test::RecordingWriter>();
    paravon_test::TempDir staging_;
    std::string archive_ =
        (std::filesystem::path(common::QuorvexConfig::GetDataPath()) / "resource.dat").string();
};

// The document number picks the file names, as in auth/1234.uv. AuthSourceType redirects to
// AuthSourceDocumentID by bits: value 1 moves the uv and ext files, value 2 the au file, and 3
// therefore moves all three.
TEST_F(PatternFiles, NamesFromTheDescription) {
    struct Case {
        char const* name;
        char const* description;
        int expectedResult;
        std::vector<std::string> expected;  // uv, other light, extended
    };
    // Three outcomes are kept apart. A missing file gives an empty text and result 0. A document
    // without a numeric number gives -1 and leaves the texts alone, even when AuthSourceDocumentID
    // is present. A description without a document gives 0 and also leaves them alone.
    Case const cases[] = {
        {"own files", R"({"document": {"number": 1234}})", 0, {"uv of 1234", "au of 1234", "ext of 1234"}},
        {"other light from another document",
         R"({"document": {"number": 1234, "AuthSourceType": 2, "AuthSourceDocumentID": 77}})",
         0,
         {"uv of 1234", "au of 77", "ext of 1234"}},
        {"UV and extended from another document",
         R"({"document": {"number": 1234, "AuthSourceType": 1, "AuthSourceDocumentID": 77}})",
         0,
         {"uv of 77", "au of 1234", "ext of 77"}},
        {"all from another document",
         R"({"document": {"number": 1234, "AuthSourceType": 3, "AuthSourceDocumentID": 77}})",
         0,
         {"uv of 77", "au of 77", "ext of 77"}},
        {"missing files are empty", R"({"document": {"number": 9}})", 0, {"", "", ""}},
        {"a negative id", R"({"document": {"number": -5}})", 0, {"uv of -5", "", ""}},
        {"no number",
         R"({"document": {"AuthSourceType": 1, "AuthSourceDocumentID": 77}})",
         -1,
         {"old", "old", "old"}},
        {"number of another kind", R"({"document": {"number": "1234"}})", -1, {"old", "old", "old"}},
        {"no document", R"({"number": 1234})", 0, {"old", "old", "old"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer lives through the whole test, so lines of the case before would be counted
        // again.
        writer_->lines.clear();
        std::string text = c.description;
        std::vector<TResultContainer> records = {resultRecord(68, text.data())};
        records[0].buf_length = static_cast<uint32_t>(text.size());
        RclHolder holder;
        holder.addNoCopy(records);
        std::vector<std::string> out = {"old", "old", "old"};
        {
            // The provider's block closes before the lines are compared, so that what it writes on
            // destruction is recorded too.
            common::log::provider log("patterns");
            EXPECT_EQ(authenticity::getPatternsDescription(holder, out[0], out[1], out[2], log),
                      c.expectedResult);
        }
        EXPECT_EQ(out, c.expected);
        std::vector<std::string> expectedLines = {"begin"};
        if (c.expectedResult == -1) {
            expectedLines.push_back("Document ID not found. Exit");
        }
        expectedLines.push_back("end");
        EXPECT_EQ(lines("patterns"), expectedLines);
    }
    // No description at all.
    RclHolder empty;
    std::string uv = "old";
    std::string other = "old";
    std::string extended = "old";
    common::log::provider log("patterns");
    // A holder without a description behaves like a description without a document: result 0 and
    // untouched texts.
    EXPECT_EQ(authenticity::getPatternsDescription(empty, uv, other, extended, log), 0);
    EXPECT_EQ(uv + other + extended, "oldoldold");
}

}  // namespace
