// Filters, splits and reordering of result records. The split tests run over a holder that owns
// its payloads, so a split that released what it only borrows shows up as a double free or a use
// after free under the address sanitizer.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "support/result_records.h"

namespace {

using namespace rclhelp;

using common::container::RclHolder;
using paravon_test::listOf;

// The buffer stays null, so these records suit functions that look at header fields only; tests
// that read payloads set the buffer themselves.
TResultContainer record(int type, int page = 0, int listIdx = 0, uint32_t light = 0) {
    TResultContainer rc = paravon_test::resultRecord(type, nullptr, page, listIdx);
    rc.light = light;
    return rc;
}

std::vector<uint32_t> lightsOf(std::vector<TResultContainer*> const& records) {
    std::vector<uint32_t> lights;
    for (TResultContainer const* rc : records) {
        lights.push_back(rc->light);
    }
    return lights;
}

// Accepts records by value or by pointer, so one expected list can check both overloads of a
// filter.
template <class Record>
std::vector<int> typesOf(std::vector<Record> const& records) {
    std::vector<int> types;
    for (auto const& rc : records) {
        // The branch must be resolved at compile time, since the arrow would not compile for a
        // plain record.
        if constexpr (std::is_pointer_v<Record>) {
            types.push_back(rc->result_type);
        } else {
            types.push_back(rc.result_type);
        }
    }
    return types;
}

// The pointers lead into the caller's vector and hold only until it reallocates, so records must
// not be added afterwards.
std::vector<TResultContainer*> pointersTo(std::vector<TResultContainer>& records) {
    std::vector<TResultContainer*> pointers;
    for (TResultContainer& rc : records) {
        pointers.push_back(&rc);
    }
    return pointers;
}

// A holder that owns byte-array payloads (type 64): one per entry of `pages`, whose single byte is
// the entry's position, on that page and with list index `listIdx[i]` when given.
std::unique_ptr<RclHolder> owningHolder(std::vector<int> const& pages, std::vector<int> const& listIdx = {}) {
    // A non-empty `listIdx` needs at least as many entries as `pages`, because it is indexed
    // without a check.
    auto holder = std::make_unique<RclHolder>();
    for (size_t i = 0; i < pages.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(i);
        TResultContainer rc = record(64, pages[i], listIdx.empty() ? 0 : listIdx[i]);
        rc.buffer = &byte;
        rc.buf_length = 1;
        // The payload is a loop-local byte, so the holder has to copy it before the iteration
        // ends; a kept pointer would dangle.
        holder->addCopy(rc);
    }
    return holder;
}

// The first payload byte of every record of the holder, in storage order.
std::vector<int> bytesOf(RclHolder const& holder) {
    // Each record must have a payload, as the buffer is read without a null check. Because the
    // byte is the entry's position, the result tells which source records arrived and in what
    // order.
    std::vector<int> bytes;
    for (TResultContainer const* rc : holder.getRcList()) {
        void* const buffer = rc->buffer;
        bytes.push_back(*static_cast<unsigned char const*>(buffer));
    }
    return bytes;
}

TEST(Filter, ByLightComparesAllBits) {
    // The types 1 to 4 serve as labels here. Record 2 contains all bits of 6 plus a high flag, so
    // a mask test would let it through, while equality keeps only 1 and 4.
    std::vector<TResultContainer> records{record(1, 0, 0, 6), record(2, 0, 0, 6 | 0x10000000u),
                                          record(3, 0, 0, 24), record(4, 0, 0, 6)};
    auto const white = static_cast<eZAVO_Lights>(6);
    EXPECT_EQ(typesOf(filter(records, white)), (std::vector<int>{1, 4}));
    EXPECT_EQ(typesOf(filter(pointersTo(records), white)), (std::vector<int>{1, 4}));
    EXPECT_TRUE(filter(records, static_cast<eZAVO_Lights>(128)).empty());
    EXPECT_EQ(records.size(), 4u) << "the input is left alone";
}

TEST(Filter, ByTypesKeepsOrderAndEmptyListsDiffer) {
    std::vector<TResultContainer> records{record(3), record(1), record(9), record(1), record(3)};
    struct Case {
        char const* name;
        std::vector<int> types;
        std::vector<int> kept;
        std::vector<int> notKept;
    };
    // Kept records follow the input order, not the order of the type list: {1, 3} over 3, 1, 9, 1,
    // 3 gives 3, 1, 1, 3, repeats included. An empty list matches nothing, so filter drops every
    // record and filterNot keeps every one.
    Case const cases[] = {
        {"two types", {1, 3}, {3, 1, 1, 3}, {9}},
        {"absent type", {7}, {}, {3, 1, 9, 1, 3}},
        {"empty list", {}, {}, {3, 1, 9, 1, 3}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typesOf(filter(records, c.types)), c.kept);
        EXPECT_EQ(typesOf(filter(pointersTo(records), c.types)), c.kept);
        EXPECT_EQ(typesOf(filterNot(pointersTo(records), c.types)), c.notKept);
    }
    EXPECT_EQ(typesOf(filter(records, ZAVO_ResultType_RawImage)), (std::vector<int>{1, 1}));
}

TEST(Filter, ByExposurePageAndListIndex) {
    std::vector<TResultContainer> records{record(1, 0, 0), record(1, 1, 2), record(1, 1, -1),
                                          record(1, 255, 2)};
    setExposure(records[0], 0);
    setExposure(records[1], -3);
    setExposure(records[2], 0);
    // Exposure is stored in XML_length as a signed 32-bit value: 0xFFFFFFFD is 2^32 - 3, which
    // reads back as -3. This record must therefore match together with records[1], which got -3
    // through setExposure.
    records[3].XML_length = 0xFFFFFFFDu;

    EXPECT_EQ(filterByExposure(records, 0).size(), 2u);
    std::vector<TResultContainer*> const pointers = pointersTo(records);
    EXPECT_EQ(filterByExposure(pointers, -3), (std::vector<TResultContainer*>{pointers[1], pointers[3]}));
    EXPECT_EQ(filterByPage(records, 1).size(), 2u);
    // Page 255 is matched like any other number here, whereas splitByPage leaves it out when no
    // pages are given.
    EXPECT_EQ(filterByPage(records, 255).size(), 1u);
    EXPECT_EQ(filterByListId(records, 2).size(), 2u);
    // The list index is compared after conversion to unsigned, so -1 passed as 4294967295 finds
    // records[2], whose index is -1.
    std::vector<TResultContainer> const negative = filterByListId(records, static_cast<unsigned>(-1));
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(negative[0].page_idx, 1);
}

TEST(Sort, OrdersByTheGivenLights) {
    struct Case {
        char const* name;
        std::vector<uint32_t> lights;
        std::vector<eZAVO_Lights> order;
        std::vector<uint32_t> sorted;
    };
    auto const l = [](uint32_t v) { return static_cast<eZAVO_Lights>(v); };
    // Listed lights come first in list order, and the remaining records follow in their old order:
    // 6, 128, 6, 24 sorted by {6, 128} gives 6, 6, 128, 24. Listing 128 twice must not duplicate
    // or lose its records, and 6 with a flag bit counts as unlisted when only 6 is given.
    Case const cases[] = {
        {"two lights", {6, 128, 6, 24}, {l(6), l(128)}, {6, 6, 128, 24}},
        {"a light listed twice", {6, 128, 24, 128}, {l(128), l(128)}, {128, 128, 6, 24}},
        {"no order", {24, 6, 128}, {}, {24, 6, 128}},
        {"light not present", {24, 6}, {l(1)}, {24, 6}},
        {"flag bits are part of the light", {6 | 0x10000000u, 6}, {l(6)}, {6, 6 | 0x10000000u}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TResultContainer> records;
        for (size_t i = 0; i < c.lights.size(); ++i) {
            records.push_back(record(1, 0, static_cast<int>(i), c.lights[i]));
        }
        std::vector<TResultContainer*> pointers = pointersTo(records);
        sort(pointers, c.order);
        EXPECT_EQ(lightsOf(pointers), c.sorted);
    }

    // Light values alone can't show which of the two 6 records came first, so this part compares
    // addresses.
    std::vector<TResultContainer> records{record(1, 0, 0, 6), record(1, 0, 1, 128), record(1, 0, 2, 6)};
    std::vector<TResultContainer*> pointers = pointersTo(records);
    sort(pointers, {static_cast<eZAVO_Lights>(6)});
    EXPECT_EQ(pointers, (std::vector<TResultContainer*>{&records[0], &records[2], &records[1]}))
        << "records of one light keep their relative order";
}

TEST(Setters, ChangeEveryPointedRecord) {
    std::vector<TResultContainer> records{record(1, 0, 0), record(2, 3, 4), record(3, 5, 6)};
    // Record 1 is left out on purpose: its index 4 and page 3 must survive both setters.
    std::vector<TResultContainer*> const some{&records[0], &records[2]};
    setListIndex(some, 7);
    setPageIndex(some, 255);
    EXPECT_EQ(records[0].list_idx, 7);
    EXPECT_EQ(records[2].list_idx, 7);
    EXPECT_EQ(records[1].list_idx, 4);
    EXPECT_EQ(records[0].page_idx, 255);
    EXPECT_EQ(records[1].page_idx, 3);
}

TEST(UpdateContainerType, RenamesOnlyTheGivenType) {
    int payload = 0;
    std::vector<TResultContainer> records{record(3), record(17), record(3), record(-1)};
    records[0].buffer = &payload;
    // Built this way, the holder has record structs of its own but shares the payload pointer. The
    // payload is a local int, so the holder must not free it.
    RclHolder holder(listOf(records), true);
    updateContainerType(holder, 3, 18);
    EXPECT_EQ(typesOf(holder.getRcList()), (std::vector<int>{18, 17, 18, -1}));
    void* const buffer = holder.getRcList()[0]->buffer;
    EXPECT_EQ(buffer, &payload);
    EXPECT_EQ(records[0].result_type, 3) << "the holder renames its own records";

    // Only the last record has type -1. Treated as a wildcard, it would turn all four into 5.
    updateContainerType(holder, -1, 5);
    EXPECT_EQ(typesOf(holder.getRcList()), (std::vector<int>{18, 17, 18, 5}))
        << "-1 is a type, not a wildcard";
}

TEST(SplitByPage, OneHolderPerPageWithRecords) {
    std::unique_ptr<RclHolder> source = owningHolder({0, 2, 0, 255, 2});
    {
        // Holders follow the order of the requested pages, and page 5, which has no records,
        // yields no empty holder. Positions 1 and 4 lie on page 2, positions 0 and 2 on page 0.
        RclHolders const given = splitByPage(*source, {2, 0, 5});
        ASSERT_EQ(given.size(), 2u);
        EXPECT_EQ(bytesOf(*given[0]), (std::vector<int>{1, 4})) << "page 2 first, as asked";
        EXPECT_EQ(bytesOf(*given[1]), (std::vector<int>{0, 2}));
        EXPECT_NE(given[0]->getRcList()[0], source->getRcList()[1]) << "records of its own";
        void* const borrowed = given[0]->getRcList()[0]->buffer;
        void* const owned = source->getRcList()[1]->buffer;
        EXPECT_EQ(borrowed, owned) << "payloads are borrowed";

        // Without a page list the holders come in ascending page order. Page 1 is absent and gets
        // no holder, so a position in the result is not a page number.
        RclHolders const all = splitByPage(*source);
        ASSERT_EQ(all.size(), 2u) << "page 255 lands in no holder";
        EXPECT_EQ(bytesOf(*all[0]), (std::vector<int>{0, 2}));
        EXPECT_EQ(bytesOf(*all[1]), (std::vector<int>{1, 4}));
    }
    // The split holders are gone; the source still owns and reads every payload.
    EXPECT_EQ(bytesOf(*source), (std::vector<int>{0, 1, 2, 3, 4}));

    EXPECT_TRUE(splitByPage(*owningHolder({255, 255})).empty());
    EXPECT_TRUE(splitByPage(RclHolder()).empty());
}

TEST(SplitByPage, SplitsMayOutliveTheirPeersButNotTheSource) {
    std::unique_ptr<RclHolder> source = owningHolder({1, 1, 3});
    RclHolders split = splitByPage(*source);
    ASSERT_EQ(split.size(), 2u);
    // The shared pointer keeps this one holder alive when the list is cleared. Its payload still
    // belongs to the source, which is declared earlier and so destroyed later.
    std::shared_ptr<RclHolder> const kept = split[1];
    split.clear();
    EXPECT_EQ(bytesOf(*kept), std::vector<int>{2});
    EXPECT_EQ(bytesOf(*source), (std::vector<int>{0, 1, 2}));
}

TEST(SplitByIndex, OneHolderPerListIndexAscending) {
    // Indices 1, 0, 1, -2 are ordered as signed numbers: -2 holds entry 3, 0 holds entry 1, and 1
    // holds entries 0 and 2. Entry 3 is on page 255 and is still kept, unlike in a split by page
    // without a list.
    std::unique_ptr<RclHolder> source = owningHolder({0, 0, 1, 255}, {1, 0, 1, -2});
    {
        RclHolders const split = splitByIndex(*source);
        ASSERT_EQ(split.size(), 3u);
        EXPECT_EQ(bytesOf(*split[0]), std::vector<int>{3}) << "index -2 first";
        EXPECT_EQ(bytesOf(*split[1]), std::vector<int>{1});
        EXPECT_EQ(bytesOf(*split[2]), (std::vector<int>{0, 2}));
    }
    EXPECT_EQ(bytesOf(*source), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(splitByIndex(RclHolder()).empty());
}

TEST(SplitByContainerType, AlwaysTwoHolders) {
    std::unique_ptr<RclHolder> source = owningHolder({0, 1, 2});
    int text = 0;
    TResultContainer textRecord = record(3, 1);
    textRecord.buffer = &text;
    // Borrows the three type 64 records of the source and the local text record. Declared last, it
    // is destroyed before the owners of those payloads.
    RclHolder mixed;
    mixed.addNoCopy(*source);
    mixed.addNoCopy(textRecord);
    {
        // The first holder takes records of any listed type and the second takes the rest. Type 17
        // has no records, which changes nothing in the result.
        RclHolders const split = splitByContainerType(mixed, {3, 17});
        ASSERT_EQ(split.size(), 2u);
        EXPECT_EQ(typesOf(split[0]->getRcList()), std::vector<int>{3});
        EXPECT_EQ(bytesOf(*split[1]), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(mixed.getRcList().size(), 4u) << "the source is not changed";

        // With no types listed nothing matches, so all four records land in the second holder and
        // the first is present but empty.
        RclHolders const none = splitByContainerType(mixed, {});
        ASSERT_EQ(none.size(), 2u);
        EXPECT_TRUE(none[0]->getRcList().empty());
        EXPECT_EQ(none[1]->getRcList().size(), 4u);
    }
    // The payloads were borrowed twice, by the mixed holder and then by its splits; the source
    // must still read them after the splits are gone.
    EXPECT_EQ(bytesOf(*source), (std::vector<int>{0, 1, 2}));

    // Callers can index 0 and 1 without checking the size, even for an empty source. The two must
    // be distinct objects, or records added to one would show up in the other.
    RclHolders const empty = splitByContainerType(RclHolder(), {1});
    ASSERT_EQ(empty.size(), 2u);
    ASSERT_NE(empty[0], nullptr);
    ASSERT_NE(empty[1], nullptr);
    EXPECT_NE(empty[0], empty[1]);
    EXPECT_TRUE(empty[0]->getRcList().empty());
    EXPECT_TRUE(empty[1]->getRcList().empty());
}

}  // namespace
