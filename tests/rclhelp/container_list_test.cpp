// Result-list core: single records, lookups by type and page, pages and list indexes, exposure,
// positions and page holders.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "rclhelp/container_list.h"
#include "support/result_records.h"

namespace {

using namespace rclhelp;

using paravon_test::listOf;

// Page comes before list index here and the buffer is last, while resultRecord takes the buffer
// second, so the arguments are reordered. A record made without a buffer carries a null pointer.
TResultContainer record(int type, int page, int listIdx = 0, void* buffer = nullptr) {
    return paravon_test::resultRecord(type, buffer, page, listIdx);
}

TEST(Container, MakesARecordOverTheCallersData) {
    int data = 0;
    // 0x100000005 is 2^32 + 5, so a length cut to its low word reads 5.
    TResultContainer const plain = container(64, &data, 0x100000005ul);
    EXPECT_EQ(plain.result_type, 64);
    void* const buffer = plain.buffer;  // packed members are read by value
    EXPECT_EQ(buffer, &data);
    EXPECT_EQ(plain.buf_length, 5u) << "the low 32 bits of the length";
    EXPECT_EQ(plain.light, 0u);
    EXPECT_EQ(plain.XML_length, 0u);
    EXPECT_EQ(plain.XML_buffer, nullptr);
    EXPECT_EQ(plain.list_idx, 0);
    EXPECT_EQ(plain.page_idx, 0) << "page 0, not the no-page value";
    EXPECT_EQ(container(1, &data, 4, 3u).page_idx, 3);

    // Both records leave the page out. They must land on page 0, because a default of 255 would be
    // dropped by getPages and give an empty vector.
    std::vector<TResultContainer> records{container(64, &data, 1), container(64, &data, 2)};
    EXPECT_EQ(getPages(listOf(records)), std::vector<int>{0});
}

TEST(Exposure, LivesInTheXmlLengthWord) {
    TResultContainer rc{};
    // The exposure is signed but its word is not: -40 is stored as 2^32 - 40, which is 0xFFFFFFD8,
    // and must be read back as signed.
    setExposure(rc, -40);
    EXPECT_EQ(rc.XML_length, 0xFFFFFFD8u);
    EXPECT_EQ(getExposure(rc), -40);
}

TEST(FindContainer, ByTypeAndPageInListOrder) {
    int a = 0;
    int b = 0;
    // Type 6 stands at positions 0, 2, 3 and 4. The first has no buffer and the one on page 255
    // has, so the lookups below can tell the first record from the first usable one.
    std::vector<TResultContainer> records{record(6, 0, 0, nullptr), record(1, 0), record(6, 1, 0, &a),
                                          record(6, 255, 0, &b), record(6, 1)};
    // The list points into the vector's own array, which is why results can be compared with
    // addresses of its elements. Growing the vector after this would leave the list dangling.
    TResultContainerList const list = listOf(records);

    EXPECT_EQ(findFirstContainer(list, 6), &records[0]);
    EXPECT_EQ(findFirstContainer(&list, 1), &records[1]);
    EXPECT_EQ(findFirstContainer(list, 9), nullptr);
    EXPECT_EQ(findFirstContainer(static_cast<TResultContainerList const*>(nullptr), 6), nullptr);
    EXPECT_EQ(getContainerContent(&list, 6), nullptr) << "stops at the first record even without a buffer";
    EXPECT_EQ(getContainerContent(nullptr, 6), nullptr);
    EXPECT_EQ(findContainer(list, 6),
              (std::vector<TResultContainer*>{&records[0], &records[2], &records[3], &records[4]}));
    EXPECT_EQ(findContainer(list, 6, 1), (std::vector<TResultContainer*>{&records[2], &records[4]}));
    // Page 255 can be asked for like any other page, although getPages leaves it out.
    EXPECT_EQ(findContainer(list, 6, 255), std::vector<TResultContainer*>{&records[3]});
    EXPECT_EQ(getContainers(list).size(), 5u);

    std::vector<TResultContainer> later{record(6, 0, 0, &a)};
    TResultContainerList const laterList = listOf(later);
    EXPECT_EQ(getContainerContent(&laterList, 6), &a);

    // Null entries are skipped, and the result follows the order of the pointers, not of the
    // records: records[2] comes before records[0].
    TResultContainer* pointers[]{nullptr, &records[1], &records[2], nullptr, &records[0]};
    TResultContainerPointersList const pointerList{5, pointers};
    EXPECT_EQ(findContainer(pointerList, 6), (std::vector<TResultContainer*>{&records[2], &records[0]}));
    // A count of 3 over a null array is treated as empty.
    EXPECT_TRUE(findContainer(TResultContainerPointersList{3, nullptr}, 6).empty());
}

TEST(FindContainer, EmptyListsAndListsWithoutArray) {
    TResultContainerList const none{};
    // The count says 4 but there is no array, so a loop guarded by the count alone would read
    // through null.
    TResultContainerList const countOnly{4, nullptr};
    for (TResultContainerList const* list : {&none, &countOnly}) {
        EXPECT_EQ(findFirstContainer(*list, 1), nullptr);
        EXPECT_EQ(getContainerContent(list, 1), nullptr);
        EXPECT_TRUE(findContainer(*list, 1).empty());
        EXPECT_TRUE(getContainers(*list).empty());
        EXPECT_TRUE(getPages(*list).empty());
        EXPECT_EQ(indexOf(*list, TResultContainer{}), -1);
    }
}

TEST(Pages, DistinctSortedAndWithoutTheNoPageValue) {
    struct Case {
        char const* name;
        std::vector<int> pages;
        std::vector<int> distinct;
        int page;
        int largest;
    };
    // In the first row the duplicate 3 and the 255 drop out, leaving 0, 1, 3. In the last row the
    // sort is signed, so -1 leads, while the maximum compares unsigned, where -1 is 4294967295.
    Case const cases[] = {
        {"mixed", {3, 1, 3, 255, 0}, {0, 1, 3}, 0, 3},
        {"only no page", {255, 255}, {}, 0, 0},
        {"none", {}, {}, 0, 0},
        {"-1 sorts first and is the largest unsigned", {2, -1}, {-1, 2}, -1, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TResultContainer> records;
        for (int const page : c.pages) {
            records.push_back(record(1, page));
        }
        TResultContainerList const list = listOf(records);
        EXPECT_EQ(getPages(list), c.distinct);
        EXPECT_EQ(getPage(list), c.page);
        EXPECT_EQ(getPageIndxMax(list), c.largest);
    }
}

TEST(Pages, SmallestBelowTheNoPageValue) {
    EXPECT_EQ(getPageIndxMin({record(1, 7), record(1, 255)}), 7);
    // With no page below 255 the answer is 0, which a caller cannot tell from a real page 0.
    EXPECT_EQ(getPageIndxMin({record(1, 255)}), 0);
    EXPECT_EQ(getPageIndxMin({}), 0);
    EXPECT_EQ(getPageIndxMin({record(1, -1), record(1, 4), record(1, 2)}), 2)
        << "-1 is not below 255 unsigned";
}

TEST(Indexes, DistinctAndSorted) {
    // The record on page 255 still contributes its list index 0, since pages play no part here.
    // The sort is signed, so -2 comes first.
    std::vector<TResultContainer> records{record(1, 0, 4), record(1, 0, -2), record(1, 0, 4),
                                          record(1, 255, 0)};
    EXPECT_EQ(getIndexes(getContainers(listOf(records))), (std::vector<int>{-2, 0, 4}));
}

TEST(IndexOf, ComparesAllEightFields) {
    int data = 0;
    std::vector<TResultContainer> records{record(1, 0), record(1, 0, 0, &data), record(1, 0, 0, &data)};
    TResultContainerList const list = listOf(records);
    // The last two records have equal fields, so searching for the third finds position 1: records
    // are compared by value, not by address. The first differs from them in its buffer alone.
    EXPECT_EQ(indexOf(list, records[2]), 1);
    TResultContainer exposed = records[1];
    setExposure(exposed, 5);
    EXPECT_EQ(indexOf(list, exposed), -1);
}

TEST(ConvertToContainers, CopiesTheRecordsShallowly) {
    int data = 0;
    std::vector<TResultContainer> records{record(1, 0, 0, &data), record(2, 1)};
    // The copies follow the order of the pointers given, so type 2 comes first, and the buffer
    // pointer is carried over without copying what it points to.
    std::vector<TResultContainer> const copies = convertToContainers({&records[1], &records[0]});
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].result_type, 2);
    void* const buffer = copies[1].buffer;
    EXPECT_EQ(buffer, &data);
}

TEST(SetLight, ChangesPageImagesOnly) {
    std::vector<TResultContainer> records{record(1, 0), record(16, 0), record(1, 1)};
    // The change goes through the list into the vector's records, on both pages. Type 16 keeps its
    // 0.
    setLight(listOf(records), 24);
    EXPECT_EQ(records[0].light, 24u);
    EXPECT_EQ(records[1].light, 0u);
    EXPECT_EQ(records[2].light, 24u);
}

TEST(GetRclForPage, BorrowsTheRecordsOfThePage) {
    int first = 0;
    int second = 0;
    std::vector<TResultContainer> records{record(1, 0, 0, &first), record(6, 1), record(3, 0, 0, &second)};
    TResultContainerList const list = listOf(records);
    common::container::RclHolder holder;
    // The holder starts with a record of its own, so appending instead of replacing would leave
    // three records below, not two.
    holder.addWithOwnership(container(64, new unsigned char[1](), 1));
    // Records 0 and 2 are on page 0. Their buffers are local variables, so the holder must refer
    // to them without freeing them.
    GetRclForPage(&list, 0, holder);
    std::vector<TResultContainer*> const held = holder.getRcList();
    ASSERT_EQ(held.size(), 2u) << "the old records are gone";
    void* const firstBuffer = held[0]->buffer;
    void* const secondBuffer = held[1]->buffer;
    EXPECT_EQ(firstBuffer, &first);
    EXPECT_EQ(secondBuffer, &second);
    EXPECT_NE(held[0], &records[0]) << "the holder keeps records of its own";

    // A null list still empties the holder.
    GetRclForPage(nullptr, 0, holder);
    EXPECT_TRUE(holder.getRcList().empty());
}

}  // namespace
