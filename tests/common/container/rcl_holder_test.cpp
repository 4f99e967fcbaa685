// The holder of result containers: lookups by type, light, page and list index, borrowed,
// copied and owned records (the sanitizers see every payload freed once and only by its
// owner), removal by value, moveTo, makeXml into kept buffers, and the JSON text and file
// forms through a codec of the test's own.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/container_copy.h"
#include "common/container/copy_test_support.h"
#include "common/container/rcl_holder.h"
#include "common/container/serialize.h"

namespace {

using namespace common::container;
using paravon::test::heapImage;
using paravon::test::heapText;
using paravon::test::value;

// A holder whose owned positions the tests can read.
class ProbedHolder : public RclHolder {
public:
    using RclHolder::RclHolder;
    using RclHolderBase::owned_;
};

// A record without payload; `label` (kept in buf_length, which no lookup reads) names it.
TResultContainer record(int32_t type, uint32_t light, int32_t page, int32_t listIdx, uint32_t label = 0) {
    // Empty braces leave buffer and XML_buffer null and XML_length 0, so a test has to set only
    // the members it looks at and there is no payload to free.
    TResultContainer container{};
    container.result_type = type;
    container.light = light;
    container.page_idx = page;
    container.list_idx = listIdx;
    container.buf_length = label;
    return container;
}

// A file-image record (type 2) owning `bytes` in a block of its own.
TResultContainer fileRecord(std::string const& bytes, int32_t page = 0) {
    // Whoever calls this has to pass the record to an owning holder or call Clear on it, because
    // the block comes from new[] and nothing else frees it.
    TResultContainer container{};
    container.result_type = 2;
    container.page_idx = page;
    container.buf_length = static_cast<uint32_t>(bytes.size());
    // The block has exactly the given length and no terminating zero, so buf_length is the only
    // mark of its end and a read one byte too far shows up under the sanitizer.
    auto* block = new unsigned char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    container.buffer = block;
    return container;
}

std::string fileBytes(TResultContainer const* container) {
    // Reads by length, since the block has no terminator to stop at.
    return std::string(static_cast<char const*>(value(container->buffer)), container->buf_length);
}

// Positions of the found records in the holder.
std::vector<size_t> positions(RclHolder const& holder, std::vector<TResultContainer*> const& found) {
    // The holder converts to its list, whose List is the start of the holder's own array. The
    // subtraction below has a meaning only for pointers into that array, so a lookup that returned
    // copies would not fit here: a pointer to List + 4 gives 4.
    TResultContainerList const& list = holder;
    std::vector<size_t> result;
    for (TResultContainer const* container : found) {
        result.push_back(static_cast<size_t>(container - value(list.List)));
    }
    return result;
}

std::vector<uint32_t> labels(RclHolder const& holder) {
    std::vector<uint32_t> result;
    for (TResultContainer const& container : holder.getContainers()) {
        // For file records this is the byte count, so "sixsix" appears as 6 beside the labels
        // chosen by hand.
        result.push_back(container.buf_length);
    }
    return result;
}

// Each case is a lookup and the positions it has to return, in order. The six records differ in
// just enough members to tell exact matching from wildcards and a masked light from a whole one.
TEST(RclHolderLookup, ByTypeLightPageAndList) {
    // A single light is compared after the top four bits of the record's light are dropped:
    // 0x10000006 becomes 6 and equals full. It is an equality, not a test for shared bits, so
    // light 2 is not found by 6. The constant high has nothing but a top bit, which no masked
    // light can equal.
    constexpr auto top = ZAVO_Light_White_Top;    // 2
    constexpr auto full = ZAVO_Light_White_Full;  // 6
    constexpr auto high = ZAVO_Light_IR_870_Obl;  // 0x10000000, one of the top four bits
    TResultContainer const records[] = {
        record(1, 0x10000006, 0, 0),  // 0
        record(1, top, 3, 1),         // 1
        record(1, full, -1, 0),       // 2: on no particular page
        record(5, top, 3, 1),         // 3
        record(1, high, 1, 2),        // 4
        record(1, top, 3, 2),         // 5
    };
    // The list type wants a non-const pointer, hence the cast. It does no harm because the holder
    // only borrows, and the lookups run on a const holder.
    RclHolder holder(TResultContainerList{6, const_cast<TResultContainer*>(records)}, true);

    using Lookup = std::function<std::vector<TResultContainer*>(RclHolder const&)>;
    // One signature for all overloads, so that each table row can call a different one through its
    // own lambda.
    struct Case {
        char const* name;
        Lookup lookup;
        std::vector<size_t> expected;
    };
    // The page rows depend on the overload. Type and page alone match exactly, so page 3 leaves
    // out record 2 with its page -1. With a light added, record 2 joins page 3, and asking for
    // page -1 takes every page. With a list index as well, -1 is again an ordinary value and finds
    // record 2 but not record 0.
    Case const cases[] = {
        {"all", [](auto& h) { return h.getRcList(); }, {0, 1, 2, 3, 4, 5}},
        {"type", [](auto& h) { return h.getRcList(1); }, {0, 1, 2, 4, 5}},
        {"type wildcard", [](auto& h) { return h.getRcList(-1); }, {0, 1, 2, 3, 4, 5}},
        {"light without the top bits", [&](auto& h) { return h.getRcList(1, full); }, {0, 2}},
        {"whole light", [&](auto& h) { return h.getRcList(1, std::vector{full}); }, {2}},
        {"a top bit alone is never found by one light", [&](auto& h) { return h.getRcList(1, high); }, {}},
        {"a top bit is found in a light list",
         [&](auto& h) { return h.getRcList(1, std::vector{high}); },
         {4}},
        {"grouped by the light list",
         [&](auto& h) {
             // The result follows the order of the lights: first the match for full (2), then
             // those for top (1 and 5), although record 1 comes before 2 in the holder. Record 0
             // stays out, because a light list compares the whole value 0x10000006.
             return h.getRcList(1, std::vector{full, top});
         },
         {2, 1, 5}},
        {"a light listed twice",
         [&](auto& h) {
             // Repeats are not merged: each entry of the light list adds its matches again, so a
             // caller that needs distinct records must pass distinct lights.
             return h.getRcList(1, std::vector{top, top});
         },
         {1, 5, 1, 5}},
        {"page without wildcard", [](auto& h) { return h.getRcList(1, 3); }, {1, 5}},
        {"page of every type", [](auto& h) { return h.getRcList(-1, 3); }, {1, 3, 5}},
        {"by page", [](auto& h) { return h.getRcListByPage(3); }, {1, 3, 5}},
        {"page -1 records join every page", [&](auto& h) { return h.getRcList(1, 3, full); }, {2}},
        {"page -1 takes every page", [&](auto& h) { return h.getRcList(1, -1, full); }, {0, 2}},
        {"page and list index", [&](auto& h) { return h.getRcList(1, 3, top, 2u); }, {5}},
        {"page -1 and list index match exactly", [&](auto& h) { return h.getRcList(1, -1, full, 0u); }, {2}},
        {"type list",
         [](auto& h) {
             // No record has type 7, which adds nothing and is no error; type 5 gives record 3.
             return h.getRcList(std::vector<int>{5, 7});
         },
         {3}},
        {"type list takes no wildcard", [](auto& h) { return h.getRcList(std::vector<int>{-1}); }, {}},
        {"filtered", [](auto& h) { return h.getFilteredRcl({1}); }, {3}},
        {"by list index", [](auto& h) { return h.getRcListByList(2); }, {4, 5}},
        {"byte-equal records, in the given order",
         [&](auto& h) {
             // The holder has its own copies of these records, so the match is by content and not
             // by address. The results come in the order of the argument, 5 before 1.
             return h.getRcList(std::vector<TResultContainer>{records[5], records[1]});
         },
         {5, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(positions(holder, c.lookup(holder)), c.expected);
    }

    EXPECT_TRUE(holder.hasRc(5));
    EXPECT_FALSE(holder.hasRc(7));
    // A plain int as second argument selects the page overload and a light constant the light
    // overload. So this asks for type 5 on page 3, which is record 3, and the next line asks for
    // page 0, where type 5 has none.
    EXPECT_TRUE(holder.hasRc(5, 3));
    EXPECT_FALSE(holder.hasRc(5, 0));
    EXPECT_FALSE(holder.hasRc(1, high));
    // Record 2 has page -1 and so counts for page 3, as in the lookup with the same arguments.
    EXPECT_TRUE(holder.hasRc(1, 3, full));
    EXPECT_TRUE(holder.hasRc(1, 3, top, 2u));
    EXPECT_FALSE(holder.hasRc(1, 3, top, 0u));

    // The record key leaves out buf_length, buffer and XML_buffer but holds XML_length.
    TResultContainer key = records[3];
    // Neither the changed length nor the new text is part of the key, so record 3 still matches.
    // Only the XML_length set further down makes it a different key.
    key.buf_length = 99;
    key.XML_buffer = heapText("<x/>");
    EXPECT_TRUE(holder.hasRc(key));
    key.XML_length = 4;
    EXPECT_FALSE(holder.hasRc(key));
    // The key was never added to the holder, so its text has to be freed here.
    delete[] value(key.XML_buffer);
}

TEST(RclHolderAdd, UniqueRecordsByKey) {
    TResultContainer records[3] = {record(1, 6, 0, 0), record(1, 6, 0, 0), record(1, 6, 0, 0)};
    // Two local variables that serve only as distinct addresses. The holder borrows them and never
    // frees them.
    int a = 0;
    int b = 0;
    records[0].buffer = &a;
    records[1].buffer = &b;     // differs only in the buffer: the same key
    records[2].XML_length = 9;  // a key of its own
    TResultContainerList const list{3, records};

    RclHolder holder;
    // Of records with the same key the first one stays: records[1] is dropped and the buffer kept
    // is the address of a.
    holder.addUniqueNoCopy(list);
    ASSERT_EQ(holder.getRcList().size(), 2u);
    EXPECT_EQ(value(holder.getRcList()[0]->buffer), static_cast<void*>(&a));
    EXPECT_EQ(holder.getRcList()[1]->XML_length, 9u);
    // New records are compared with those already held as well as with each other, so adding the
    // same list again changes nothing.
    holder.addUniqueNoCopy(list);
    EXPECT_EQ(holder.getRcList().size(), 2u);
    // A count without a list adds nothing; the null pointer is not read.
    holder.addUniqueNoCopy(TResultContainerList{3, nullptr});
    EXPECT_EQ(holder.getRcList().size(), 2u);
}

// Borrowed records share the caller's payload and are never freed by the holder; copied and
// owned ones are freed by it, exactly once (the sanitizers fail the test otherwise).
TEST(RclHolderOwnership, BorrowedCopiedAndOwnedRecords) {
    // Two questions separate the three kinds: whether the holder shares the caller's blocks, and
    // whether it frees them. Borrowed shares and does not free, copied does not share and frees
    // its own blocks, owned shares and frees.
    enum class Payload { borrowed, copied, owned };
    using Holder = std::unique_ptr<ProbedHolder>;
    struct Case {
        char const* name;
        std::function<Holder(TResultContainerList&)> make;
        Payload payload;
    };
    // Turns a function that fills a holder into one that makes a holder, so add calls and
    // constructors fit the same table. The inner lambda captures fill by value because it outlives
    // this call.
    auto filled = [](auto fill) {
        return [fill](TResultContainerList& list) {
            auto holder = std::make_unique<ProbedHolder>();
            fill(*holder, list);
            return holder;
        };
    };
    Case const cases[] = {
        {"borrowed by the list constructor", [](auto& l) { return std::make_unique<ProbedHolder>(l, true); },
         Payload::borrowed},
        {"copied by the list constructor", [](auto& l) { return std::make_unique<ProbedHolder>(l, false); },
         Payload::copied},
        {"borrowed by the list pointer constructor",
         [](auto& l) { return std::make_unique<ProbedHolder>(&l, true); }, Payload::borrowed},
        {"copied by the list pointer constructor",
         [](auto& l) { return std::make_unique<ProbedHolder>(&l, false); }, Payload::copied},
        {"borrowed by the pointer vector constructor",
         [](auto& l) {
             // The null pointer in the middle is skipped: three pointers give two records, and the
             // second one moves up to position 1.
             return std::make_unique<ProbedHolder>(
                 std::vector<TResultContainer*>{&l.List[0], nullptr, &l.List[1]}, true);
         },
         Payload::borrowed},
        {"copied by the pointer vector constructor",
         [](auto& l) {
             return std::make_unique<ProbedHolder>(
                 std::vector<TResultContainer*>{&l.List[0], nullptr, &l.List[1]}, false);
         },
         Payload::copied},
        {"borrowed from a list", filled([](auto& h, auto& l) { h.addNoCopy(l); }), Payload::borrowed},
        {"borrowed from a pointer list", filled([](auto& h, auto& l) {
             // This array is gone when the lambda returns, before the holder is examined, so the
             // holder must have taken over the records and not the array of pointers.
             TResultContainer* pointers[] = {&l.List[0], nullptr, &l.List[1]};
             h.addNoCopy(TResultContainerPointersList{3, pointers});
         }),
         Payload::borrowed},
        {"borrowed from records",
         filled([](auto& h, auto& l) { h.addNoCopy(std::vector(l.List, l.List + l.Count)); }),
         Payload::borrowed},
        {"borrowed from another holder", filled([](auto& h, auto& l) {
             // The other holder is destroyed before the checks run. The payload survives because
             // that holder only borrowed it too.
             RclHolder const other(l, true);
             h.addNoCopy(other);
         }),
         Payload::borrowed},
        {"borrowed one by one", filled([](auto& h, auto& l) {
             h.addNoCopy(l.List[0]);
             h.addNoCopy(l.List[1]);
         }),
         Payload::borrowed},
        {"copied from a list", filled([](auto& h, auto& l) { h.addCopy(l); }), Payload::copied},
        {"copied from a pointer list", filled([](auto& h, auto& l) {
             TResultContainer* pointers[] = {nullptr, &l.List[0], &l.List[1]};
             h.addCopy(TResultContainerPointersList{3, pointers});
         }),
         Payload::copied},
        {"copied one by one", filled([](auto& h, auto& l) {
             h.addCopy(l.List[0]);
             h.addCopy(l.List[1]);
         }),
         Payload::copied},
        {"owned from a list", filled([](auto& h, auto& l) { h.addWithOwnership(l); }), Payload::owned},
        {"owned one by one", filled([](auto& h, auto& l) {
             h.addWithOwnership(l.List[0]);
             h.addWithOwnership(l.List[1]);
         }),
         Payload::owned},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The second record belongs to no page (255), which a deep copy keeps.
        TResultContainer records[2] = {fileRecord("front", 1), fileRecord("back", 255)};
        records[1].XML_buffer = heapText("<back/>");
        records[1].XML_length = 7;
        TResultContainerList list{2, records};

        Holder holder = c.make(list);
        std::vector<TResultContainer*> const held = holder->getRcList();
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(fileBytes(held[0]), "front");
        EXPECT_EQ(fileBytes(held[1]), "back");
        EXPECT_EQ(held[0]->page_idx, 1);
        EXPECT_EQ(held[1]->page_idx, 255);
        char const* const xml = held[1]->XML_buffer;
        EXPECT_STREQ(xml, "<back/>");
        // Taking ownership makes no copy, so owned records share the caller's blocks just as
        // borrowed ones do; what differs is who frees them.
        bool const shares = c.payload != Payload::copied;
        EXPECT_EQ(value(held[0]->buffer) == value(records[0].buffer), shares);
        EXPECT_EQ(xml == value(records[1].XML_buffer), shares);
        std::vector<size_t> const owned =
            c.payload == Payload::borrowed ? std::vector<size_t>{} : std::vector<size_t>{0, 1};
        EXPECT_EQ(holder->owned_, owned);
        EXPECT_EQ(holder->owns(held[0]), c.payload != Payload::borrowed);
        EXPECT_EQ(holder->owns(held[1]), c.payload != Payload::borrowed);
        // owns() goes by the address of the record. records[0] may have the same content, and even
        // the same payload, as an owned record, but it lies outside the holder's array.
        EXPECT_FALSE(holder->owns(&records[0]));  // not one of the holder's records
        EXPECT_FALSE(holder->owns(nullptr));

        // A shallow copy borrows everything and frees nothing.
        {
            // The copy ends with this block. Had it taken over any ownership, the payload would be
            // freed here and the read after the block would touch freed memory.
            ProbedHolder const copy(*holder);
            EXPECT_TRUE(copy.owned_.empty());
            EXPECT_EQ(std::memcmp(copy.getRcList()[0], held[0], sizeof(TResultContainer)), 0);
        }
        EXPECT_EQ(fileBytes(holder->getRcList()[1]), "back");

        // The holder goes first, so that a payload it freed wrongly is caught by the Clear calls
        // below. In the owned cases records still has the old pointers to freed blocks, and
        // clearing them would free those blocks twice.
        holder.reset();
        if (c.payload != Payload::owned) {
            Clear(&records[0]);
            Clear(&records[1]);
        }
    }
}

TEST(RclHolderOwnership, EmptyAndNullSourcesAddNothing) {
    TResultContainer one = record(1, 6, 0, 0);
    // A bare nullptr would not say which pointer type is meant; the cast selects the list
    // overload.
    RclHolder fromNull(static_cast<TResultContainerList const*>(nullptr), false);
    RclHolder fromCountWithoutList(TResultContainerList{3, nullptr}, false);
    // Here the pointer is valid but the count is 0. The view still has to show a null List, as for
    // the other two empty sources.
    RclHolder fromEmptyList(TResultContainerList{0, &one}, true);
    for (RclHolder const* holder : {&fromNull, &fromCountWithoutList, &fromEmptyList}) {
        TResultContainerList const& view = *holder;
        EXPECT_EQ(view.Count, 0u);
        EXPECT_EQ(value(view.List), nullptr);
    }
    RclHolder holder;
    holder.addNoCopy(static_cast<TResultContainerList const*>(nullptr));
    holder.addCopy(static_cast<TResultContainerList const*>(nullptr));
    holder.addWithOwnership(TResultContainerList{2, nullptr});
    holder.addNoCopy(TResultContainerPointersList{2, nullptr});
    EXPECT_TRUE(holder.getRcList().empty());
}

TEST(RclHolderOwnership, ExceptionHalfwayThroughBuildingAHolder) {
    int opaque = 0;
    // The order matters: two records that can be copied, then the one that throws, then one that
    // must not be reached.
    TResultContainer records[4] = {fileRecord("first"), fileRecord("second"), record(4, 6, 0, 0),
                                   fileRecord("never copied")};
    records[1].XML_buffer = heapText("<second/>");
    records[1].XML_length = 9;
    records[2].buffer = &opaque;  // a type without a known payload
    records[2].XML_buffer = heapText("<unknown/>");
    records[2].XML_length = 10;
    TResultContainerList const list{4, records};

    // The constructor releases the two copies it made before the exception leaves it.
    try {
        // No holder exists after a throwing constructor, so the test has nothing left through
        // which to free the copies; any that remain are reported by the leak checker.
        RclHolder holder(list, false);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "Unknown container type: 4");
    }

    // Outside a constructor the copies made so far stay owned by the holder.
    {
        ProbedHolder holder;
        // A record without payload can be copied whatever its type number. It gives the holder one
        // entry, with label 0, before the copy that fails.
        holder.addCopy(record(36, 6, 0, 0));
        EXPECT_THROW(holder.addCopy(list), std::runtime_error);
        // A list copy is not undone when it fails: the first two records stay, with the byte
        // counts of "first" (5) and "second" (6) as labels. A caller that catches the exception
        // must expect a partly filled holder.
        EXPECT_EQ(labels(holder), (std::vector<uint32_t>{0, 5, 6}));
        EXPECT_EQ(holder.owned_, (std::vector<size_t>{0, 1, 2}));
        // A single copy that fails adds nothing.
        EXPECT_THROW(holder.addCopy(records[2]), std::runtime_error);
        EXPECT_EQ(holder.getRcList().size(), 3u);
    }

    // The buffer points at a local int and not at a heap block, so it is taken out before Clear
    // frees the rest of the record.
    records[2].buffer = nullptr;
    for (TResultContainer& container : records) {
        Clear(&container);
    }
}

TEST(RclHolderRemove, ByValueReleasingOwnedRecords) {
    using Removal = std::function<void(RclHolder&)>;
    struct Case {
        char const* name;
        Removal removal;
        std::vector<uint32_t> remaining;  // labels
    };
    Case const cases[] = {
        {"type", [](auto& h) { h.remove(5); }, {1, 4, 6}},
        {"no wildcard", [](auto& h) { h.remove(-1); }, {1, 2, 3, 4, 5, 6, 7}},
        {"type list",
         [](auto& h) {
             h.remove(std::vector<int>{5, 2});
         },
         {1}},
        {"all types but", [](auto& h) { h.removeNot({5}); }, {2, 3, 5, 7}},
        {"type and light", [](auto& h) { h.remove(1, ZAVO_Light_White_Full); }, {2, 3, 4, 5, 6, 7}},
        {"type, page and light", [](auto& h) { h.remove(5, 1, ZAVO_Light_White_Top); }, {1, 4, 6, 7}},
        {"page", [](auto& h) { h.removeByPage(1); }, {1, 3, 4, 6, 7}},
        {"records by value",
         [](auto& h) { h.remove(std::vector{h.getContainers()[1]}); },
         {1, 3, 4, 5, 6, 7}},
        {"records found in the holder", [](auto& h) { h.remove(h.getRcList(5)); }, {1, 4, 6}},
        // Erasing moves the records behind the removed one; the argument is read before that.
        {"a record of the holder itself", [](auto& h) { h.remove(*h.getRcList()[0]); }, {2, 3, 4, 5, 6, 7}},
    };
    // Each removal starts from the same seven records, labelled 1 to 7 in order. Two of them own a
    // payload, so the sanitizers also check that removed and remaining ones are each freed once.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        holder.addNoCopy(record(1, 6, 0, 0, 1));
        holder.addNoCopy(record(5, 2, 1, 0, 2));
        // Page -1 sets the page removals apart: removing by type, page and light takes this record
        // along with those of page 1 (2, 3 and 5 go), while removeByPage(1) leaves it in place
        // (only 2 and 5 go).
        holder.addNoCopy(record(5, 2, -1, 1, 3));
        holder.addWithOwnership(fileRecord("four", 0));  // file bytes: the label is their length
        holder.addNoCopy(record(5, 2, 1, 1, 5));
        holder.addWithOwnership(fileRecord("sixsix", 2));
        holder.addNoCopy(record(5, 2, 2, 0, 7));
        c.removal(holder);
        EXPECT_EQ(labels(holder), c.remaining);
    }
}

TEST(RclHolderRemove, OwnedPositionsFollowTheRecords) {
    ProbedHolder holder;
    holder.addWithOwnership(fileRecord("zero"));
    holder.addNoCopy(record(1, 6, 0, 0, 1));
    holder.addWithOwnership(fileRecord("two"));
    ASSERT_EQ(holder.owned_, (std::vector<size_t>{0, 2}));

    // The owned record at 0 is released (else the leak check fails), the other moves to 1.
    holder.remove(*holder.getRcList()[0]);
    // The owned positions are indexes, so they have to move with the records: after position 0 is
    // erased, 2 becomes 1. A stale index would free a borrowed payload or leak an owned one.
    EXPECT_EQ(holder.owned_, (std::vector<size_t>{1}));
    EXPECT_EQ(fileBytes(holder.getRcList()[1]), "two");

    // Removing a borrowed record frees nothing of its payload.
    auto borrowed = fileRecord("borrowed");
    holder.addNoCopy(borrowed);
    // The argument is the caller's record, not the holder's; it is matched by its bytes, and the
    // holder's entry goes while the caller's block stays.
    holder.remove(borrowed);
    EXPECT_EQ(fileBytes(&borrowed), "borrowed");
    Clear(&borrowed);

    // Two byte-equal borrowed records leave together.
    holder.addNoCopy(record(9, 6, 0, 0, 7));
    holder.addNoCopy(record(9, 6, 0, 0, 7));
    holder.remove(*holder.getRcList(9)[1]);
    EXPECT_FALSE(holder.hasRc(9));

    // A removal that empties the holder leaves Count 0.
    holder.remove(*holder.getRcList()[0]);
    holder.remove(*holder.getRcList()[0]);
    TResultContainerList const& view = holder;
    EXPECT_EQ(view.Count, 0u);
    EXPECT_TRUE(holder.owned_.empty());
}

// Writes "<rc type="N"/>" and counts which form was called.
class TestSerializer final : public ISerialize {
public:
    int serialize(TResultContainer& container, std::vector<char>& buffer) override {
        // Counted before the early return, so a silent record counts as a call too.
        ++intoBuffer;
        if (container.result_type == silentType) {
            // The result is 0 here as after a successful write, so the untouched buffer is the
            // only sign that there is no text.
            return 0;
        }
        std::string const text = textFor(container);
        // The extra 1 copies the terminating zero as well, so that a record can point into the
        // buffer as a C string. The text for type 27 has 15 characters and fills 16 bytes, and the
        // holder must report 15 as XML_length.
        buffer.assign(text.c_str(), text.c_str() + text.size() + 1);
        return 0;
    }
    int serialize(TResultContainer& container) override {
        ++inPlace;
        std::string const text = textFor(container);
        // This form replaces a text that the record owns, so the old block is freed first;
        // delete[] accepts the null pointer of a record that has no text yet.
        delete[] value(container.XML_buffer);
        container.XML_buffer = heapText(text.c_str());
        container.XML_length = static_cast<uint32_t>(text.size());
        return 0;
    }
    static std::string textFor(TResultContainer const& container) {
        return "<rc type=\"" + std::to_string(container.result_type) + "\"/>";
    }

    static constexpr int32_t silentType = 0;
    int intoBuffer = 0;
    int inPlace = 0;
};

TEST(RclHolderXml, OwnedRecordsGetTextsBorrowedOnesPointIntoKeptBuffers) {
    TResultContainer borrowed = fileRecord("image", 0);
    borrowed.result_type = 27;
    borrowed.XML_buffer = heapText("<caller/>");
    borrowed.XML_length = 9;
    TResultContainer silent = record(TestSerializer::silentType, 6, 0, 0);
    silent.XML_length = 1234;  // an exposure

    TestSerializer serializer;
    // Declared outside the inner block so that it outlives the holder whose texts it receives.
    RclHolder target;
    {
        RclHolder holder;
        holder.addNoCopy(borrowed);
        TResultContainer owned = fileRecord("owned");
        owned.XML_buffer = heapText("<old/>");  // freed by the serializer
        owned.XML_length = 6;
        holder.addWithOwnership(owned);
        holder.addNoCopy(silent);
        holder.makeXml(serializer);
        // Borrowed records take the buffer form, here the image and the silent one. Only the owned
        // record is written in place, because that form frees the record's old text, which for a
        // borrowed record belongs to the caller.
        EXPECT_EQ(serializer.intoBuffer, 2);
        EXPECT_EQ(serializer.inPlace, 1);

        std::vector<TResultContainer*> const held = holder.getRcList();
        char const* const xml = held[0]->XML_buffer;
        EXPECT_STREQ(xml, "<rc type=\"27\"/>");
        EXPECT_EQ(held[0]->XML_length, std::strlen("<rc type=\"27\"/>"));
        // The holder's record now points to a different text than the caller's, whose own record
        // and text stay as they were.
        EXPECT_NE(xml, value(borrowed.XML_buffer));
        char const* const ownedXml = held[1]->XML_buffer;
        EXPECT_STREQ(ownedXml, "<rc type=\"2\"/>");
        // Nothing written: the record keeps its XML members.
        EXPECT_EQ(held[2]->XML_length, 1234u);
        EXPECT_EQ(value(held[2]->XML_buffer), nullptr);

        // The holder is destroyed right after this. The buffers behind the borrowed record's text
        // have to move along with the records, or the target would point into freed memory.
        holder.moveTo(target);
    }
    // The kept text lives on in the holder it was moved to.
    char const* const moved = target.getRcList()[0]->XML_buffer;
    EXPECT_STREQ(moved, "<rc type=\"27\"/>");
    // Clearing comes before the checks on the caller's record, so that a borrowed payload freed by
    // mistake would be noticed there.
    target.clear();

    // The caller's record and payload are untouched.
    char const* const callerXml = borrowed.XML_buffer;
    EXPECT_STREQ(callerXml, "<caller/>");
    EXPECT_EQ(borrowed.XML_length, 9u);
    EXPECT_EQ(fileBytes(&borrowed), "image");
    Clear(&borrowed);
}

TEST(RclHolderMove, RecordsAndOwnershipGoBehindTheTargetsOwn) {
    ProbedHolder source;
    source.addNoCopy(record(1, 6, 0, 0, 1));
    source.addWithOwnership(fileRecord("owned"));
    source.addNoCopy(record(1, 6, 0, 0, 3));
    ProbedHolder target;
    target.addWithOwnership(fileRecord("target"));
    target.addNoCopy(record(5, 6, 0, 0, 8));

    source.moveTo(target);
    EXPECT_EQ(labels(target), (std::vector<uint32_t>{6, 8, 1, 5, 3}));
    // The target had two records, so the source's owned position 1 becomes 1 + 2 = 3, behind the
    // target's own 0.
    EXPECT_EQ(target.owned_, (std::vector<size_t>{0, 3}));
    EXPECT_EQ(fileBytes(target.getRcList()[3]), "owned");
    TResultContainerList const& view = source;
    EXPECT_EQ(view.Count, 0u);
    EXPECT_EQ(value(view.List), nullptr);
    EXPECT_TRUE(source.owned_.empty());
    EXPECT_TRUE(source.getRcList().empty());

    // Moving to itself changes nothing.
    target.moveTo(target);
    // Appending a holder to itself and then emptying it would double or lose the records; the
    // count stays at 5.
    EXPECT_EQ(target.getRcList().size(), 5u);
}

TEST(RclHolderChanges, PagesExposuresViewAndClear) {
    RclHolder holder;
    holder.addWithOwnership(fileRecord("page", 4));
    holder.addNoCopy(record(1, 6, 255, 0));
    holder.setPageIndex(2);
    // The exposure is stored in XML_length, which is unsigned, so -1 is read back as 0xFFFFFFFF.
    // It applies to owned and borrowed records alike.
    holder.setExposure(-1);
    for (TResultContainer const& container : holder.getContainers()) {
        EXPECT_EQ(container.page_idx, 2);
        EXPECT_EQ(container.XML_length, 0xFFFFFFFFu);
    }
    // A reference to the holder's own list, not a snapshot: the checks after clear() and addCopy()
    // read the new state through it.
    TResultContainerList const& view = holder;
    EXPECT_EQ(view.Count, 2u);
    EXPECT_EQ(value(view.List), holder.getRcList()[0]);
    // The holder stands for its list by address too.
    EXPECT_EQ(reinterpret_cast<TResultContainerList const*>(&holder), &view);

    holder.clear();
    EXPECT_EQ(view.Count, 0u);
    EXPECT_EQ(value(view.List), nullptr);
    // A cleared holder can be filled again, and the view follows it.
    holder.addCopy(record(1, 6, 3, 0));
    EXPECT_EQ(view.Count, 1u);
}

}  // namespace
