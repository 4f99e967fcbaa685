// Main-document information: the child list of a main document, the pages on which recognised
// candidates carry the children's IDs, and the children no page matched.
#include "rclhelp/main_document_info.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;
using namespace rclhelp::docinfo;

constexpr int kMainDocument = ZAVO_ResultType_Internal_MainDocumentInfo;
constexpr int kCandidate = ZAVO_ResultType_ChosenDocumentTypeCandidate;

// The result records in these tests keep only a pointer to the candidate, so the returned value
// must be stored in a local that lives as long as the holder is used.
TOneCandidate candidate(int id) {
    TOneCandidate c{};
    c.ID = id;
    return c;
}

// (ID, Processed) of each child of the holder's first main-document record, read as signed.
std::vector<std::pair<int, int>> children(RclHolder const& holder) {
    std::vector<std::pair<int, int>> out;
    // Only the first record is looked at, and its payload is read without a null test, so call
    // this helper only when that record has one.
    std::vector<TResultContainer*> const found = holder.getRcList(kMainDocument);
    if (found.empty()) {
        return out;
    }
    auto const* info = static_cast<TDocumentInfo const*>(found[0]->buffer);
    for (uint32_t i = 0; i < info->ChildCount; ++i) {
        // Both fields are stored unsigned, where -1 would read as 4294967295. The casts bring back
        // the signed values that the tests compare with.
        out.emplace_back(static_cast<int32_t>(info->ChildDocumentsList[i].ID),
                         static_cast<int32_t>(info->ChildDocumentsList[i].Processed));
    }
    return out;
}

TEST(MainDocumentInfo, ChildrenMatchedAgainstCandidates) {
    TOneCandidate onFirstPage = candidate(202);
    TOneCandidate onSecondPage = candidate(303);
    RclHolder results;
    results.addNoCopy(paravon_test::resultRecord(kCandidate, &onFirstPage, 0));
    results.addNoCopy(paravon_test::resultRecord(kCandidate, &onSecondPage, 1));

    RclHolder holder;
    // This overload adds the record and matches it against the results at once. Child 202 is found
    // on page 0; child 101 has no candidate and stays at -1; candidate 303 is no child and leaves
    // no trace.
    addMainDocumentInfo(holder, results, {101, 202});
    std::vector<TResultContainer*> const info = holder.getRcList(kMainDocument);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0]->page_idx, 0);
    EXPECT_EQ(info[0]->light, 0u);
    // The main document itself gets ID 0; the given IDs go only into the child list.
    EXPECT_EQ(static_cast<TDocumentInfo const*>(info[0]->buffer)->ID, 0u);
    EXPECT_EQ(children(holder), (std::vector<std::pair<int, int>>{{101, -1}, {202, 0}}));
    EXPECT_EQ(getUnrecognizedDocId(holder), (std::vector<int>{101}));
}

TEST(MainDocumentInfo, AddedChildrenAreNotFoundYet) {
    RclHolder holder;
    std::vector<int> const ids{7, -3, 9};
    // Without results there is nothing to match, so each child starts at -1, the mark for not
    // found. The negative ID has to come back unchanged through the unsigned field.
    addMainDocumentInfo(ids, holder);
    EXPECT_EQ(children(holder), (std::vector<std::pair<int, int>>{{7, -1}, {-3, -1}, {9, -1}}));
    EXPECT_EQ(getUnrecognizedDocId(holder), ids);
    // The holder owns a copy: the caller's vector may go.
}

TEST(MainDocumentInfo, EmptyIdListAddsNothing) {
    RclHolder holder;
    RclHolder results;
    addMainDocumentInfo(holder, results, {});
    EXPECT_FALSE(holder.hasRc(kMainDocument));
    EXPECT_TRUE(getUnrecognizedDocId(holder).empty());
    updateMainDocumentInfo(holder, results);  // nothing to update
    // The count covers records of all types, so neither call may leave even an empty record
    // behind.
    EXPECT_EQ(static_cast<TResultContainerList const&>(holder).Count, 0u);
}

TEST(MainDocumentInfo, CandidatePageLookup) {
    TOneCandidate first = candidate(5);
    TOneCandidate duplicate = candidate(5);
    TOneCandidate other = candidate(6);
    RclHolder results;
    results.addNoCopy(paravon_test::resultRecord(8, &other, 0));  // not a chosen candidate
    // A chosen candidate without payload must be passed over and not read.
    results.addNoCopy(paravon_test::resultRecord(kCandidate, nullptr, 2));
    // ID 5 occurs on page 3 and, later in the list, on page 1. The lookup returns 3, so the order
    // of the records decides and not the lower page number.
    results.addNoCopy(paravon_test::resultRecord(kCandidate, &first, 3));
    results.addNoCopy(paravon_test::resultRecord(kCandidate, &duplicate, 1));
    results.addNoCopy(paravon_test::resultRecord(kCandidate, &other, 0));
    struct Case {
        int id;
        int page;
    };
    // -1 means not found, as page 0 is a valid answer for ID 6. ID 0 is also not found: the record
    // without payload does not pass for a candidate with ID 0.
    const Case cases[] = {{5, 3}, {6, 0}, {7, -1}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(documentWasProcessed(results, c.id), c.page);
    }
    RclHolder none;
    EXPECT_EQ(documentWasProcessed(none, 5), -1);
}

TEST(MainDocumentInfo, OnlyTheFirstRecordIsUpdatedAndRead) {
    TOneCandidate found = candidate(11);
    RclHolder results;
    results.addNoCopy(paravon_test::resultRecord(kCandidate, &found, 0));

    RclHolder holder;
    addMainDocumentInfo({11, 12}, holder);
    addMainDocumentInfo({11, 13}, holder);
    updateMainDocumentInfo(holder, results);
    std::vector<TResultContainer*> const info = holder.getRcList(kMainDocument);
    ASSERT_EQ(info.size(), 2u);
    auto const* second = static_cast<TDocumentInfo const*>(info[1]->buffer);
    // Child 11 was matched on page 0 in the first record, but the same child in the second record
    // keeps its -1.
    EXPECT_EQ(static_cast<int32_t>(second->ChildDocumentsList[0].Processed), -1);
    EXPECT_EQ(children(holder), (std::vector<std::pair<int, int>>{{11, 0}, {12, -1}}));
    EXPECT_EQ(getUnrecognizedDocId(holder), (std::vector<int>{12}));

    // A later match marks the child; a child no longer matched goes back to -1.
    TOneCandidate late = candidate(12);
    RclHolder moreResults;
    moreResults.addNoCopy(paravon_test::resultRecord(kCandidate, &late, 4));
    // Each update works out the children afresh from the results it is given and does not merge
    // them with earlier ones. Child 12 is now on page 4, and child 11 loses its page 0.
    updateMainDocumentInfo(holder, moreResults);
    EXPECT_EQ(children(holder), (std::vector<std::pair<int, int>>{{11, -1}, {12, 4}}));
    EXPECT_EQ(getUnrecognizedDocId(holder), (std::vector<int>{11}));
}

TEST(MainDocumentInfo, RecordsWithoutChildren) {
    RclHolder holder;
    // The record exists but has no payload, so both reading and updating have to test the buffer
    // before they use it.
    holder.addNoCopy(paravon_test::resultRecord(kMainDocument, nullptr));
    EXPECT_TRUE(getUnrecognizedDocId(holder).empty());
    RclHolder results;
    updateMainDocumentInfo(holder, results);

    // A child count of 0 goes with a null list, so the list must not be touched before the count
    // is known.
    TDocumentInfo empty{1, 0, nullptr};
    RclHolder holderWithEmpty;
    holderWithEmpty.addNoCopy(paravon_test::resultRecord(kMainDocument, &empty));
    updateMainDocumentInfo(holderWithEmpty, results);
    EXPECT_TRUE(getUnrecognizedDocId(holderWithEmpty).empty());
    EXPECT_EQ(empty.ChildCount, 0u);
}

}  // namespace
