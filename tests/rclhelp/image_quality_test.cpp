// Image quality results: the fold of check results into one verdict, lookups over lists and
// holders, the focus/glare/moire answers, merging checks into a holder (deep copies, ASan
// watches ownership) and the handwriting check over the real module bus.
#include "rclhelp/image_quality.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_checks_copy.h"
#include "common/modularity/module_orchestrator.h"
#include "common/modularity/recording_module.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;
using namespace rclhelp::qa;

constexpr int kQuality = ZAVO_ResultType_InputImageQuality;

// Fields other than type and result are zeroed, so a check has no areas unless a test attaches
// them.
TImageQualityCheck check(uint32_t type, uint32_t result) {
    TImageQualityCheck c{};
    c.type = type;
    c.result = result;
    return c;
}

// A quality list over checks the object keeps; its address must stay put, hence no copies.
struct Checks {
    // The pointers are taken only after records has its final content, since a later reallocation
    // would leave them dangling. The stored list result defaults to 2, so a fold that returned it
    // instead of looking at the checks would fail most of the table below.
    explicit Checks(std::vector<TImageQualityCheck> all, uint32_t listResult = 2) : records(std::move(all)) {
        for (TImageQualityCheck& c : records) {
            pointers.push_back(&c);
        }
        list = {static_cast<uint32_t>(pointers.size()), listResult, pointers.data()};
    }
    Checks(Checks const&) = delete;
    Checks& operator=(Checks const&) = delete;

    std::vector<TImageQualityCheck> records;
    std::vector<TImageQualityCheck*> pointers;
    TImageQualityCheckList list{};
};

// Flattens a list into pairs so that order, types and results are compared in one go. A null list
// gives no pairs, but the entries of a list must not be null here.
std::vector<std::pair<uint32_t, uint32_t>> typesAndResults(TImageQualityCheckList const* list) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; list != nullptr && i < list->Count; ++i) {
        out.emplace_back(list->List[i]->type, list->List[i]->result);
    }
    return out;
}

// The cast does not look at the record type, so pass only quality records. The pointer is the
// stored payload, not a copy.
TImageQualityCheckList* qualityList(TResultContainer const* rc) {
    return static_cast<TImageQualityCheckList*>(rc->buffer);
}

TEST(QualityFold, ListResultTable) {
    struct Case {
        const char* name;
        std::vector<TImageQualityCheck> checks;
        bool allTypes;
        eCheckResult expected;
    };
    // One failure decides at once, whatever its position. Otherwise one pass is enough, and
    // without either the verdict is not done. Results such as 7 or 3 count as neither pass nor
    // failure. Type 0, glare, takes part only when allTypes is set, so the same two checks give a
    // pass in one row and a failure in the next.
    const Case cases[] = {
        {"pass and not done", {check(1, 1), check(6, 2)}, false, checkPassed},
        {"not done twice", {check(1, 2), check(6, 2)}, false, checkNotDone},
        {"any fail", {check(1, 1), check(6, 0), check(2, 2)}, false, checkFailed},
        {"fail first", {check(1, 0), check(6, 1)}, false, checkFailed},
        {"other results count as neither", {check(1, 7), check(6, 3)}, false, checkNotDone},
        {"other result beside a pass", {check(1, 7), check(6, 1)}, false, checkPassed},
        {"failing glare left out", {check(0, 0), check(1, 1)}, false, checkPassed},
        {"failing glare counted with all types", {check(0, 0), check(1, 1)}, true, checkFailed},
        {"only glare left out", {check(0, 1)}, false, checkNotDone},
        {"only glare counted", {check(0, 1)}, true, checkPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Checks checks(c.checks);
        EXPECT_EQ(getQACheck(&checks.list, c.allTypes), c.expected);
    }
}

TEST(QualityFold, EmptyAndNullLists) {
    EXPECT_EQ(getQACheck(static_cast<TImageQualityCheckList*>(nullptr), true), checkNotDone);
    Checks checks({check(1, 0)});
    // The count claims one entry but there is no array, so the count alone must not be relied on.
    TImageQualityCheckList noArray{1, 0, nullptr};
    EXPECT_EQ(getQACheck(&noArray, true), checkNotDone);
    // The reverse: the array holds a failing check, but a count of 0 means that it must not be
    // read.
    TImageQualityCheckList none{0, 0, checks.pointers.data()};
    EXPECT_EQ(getQACheck(&none, true), checkNotDone);
    // A null entry holds no check.
    TImageQualityCheck* withNull[] = {nullptr, &checks.records[0]};
    // The fold steps over the null at index 0 and goes on to the failure at index 1 instead of
    // stopping.
    TImageQualityCheckList holes{2, 0, withNull};
    EXPECT_EQ(getQACheck(&holes, false), checkFailed);
}

TEST(QualityLookup, FirstCheckOfAType) {
    // Type 1 occurs twice, first passing and then failing, so the returned address shows which one
    // the lookup picks. Type 4 does not occur.
    Checks checks({check(1, 1), check(0, 0), check(1, 0), check(6, 2)});
    EXPECT_EQ(getImageQualityCheck(&checks.list, IQC_ImageFocus), &checks.records[0]);
    EXPECT_EQ(getImageQualityCheck(&checks.list, IQC_ImageGlares), &checks.records[1]);
    EXPECT_EQ(getImageQualityCheck(&checks.list, static_cast<eImageQualityCheckType>(4)), nullptr);
    EXPECT_EQ(getImageQualityCheck(nullptr, IQC_ImageFocus), nullptr);
    TImageQualityCheckList noArray{4, 0, nullptr};
    EXPECT_EQ(getImageQualityCheck(&noArray, IQC_ImageFocus), nullptr);

    // The typed verdict is the result of the first check of that type alone. The failing focus
    // check at index 2 does not count here, whereas the fold over a list would let it decide. A
    // type that is absent gives not done.
    EXPECT_EQ(getQACheck(&checks.list, IQC_ImageFocus), checkPassed);
    EXPECT_EQ(getQACheck(&checks.list, IQC_ImageGlares), checkFailed);
    EXPECT_EQ(getQACheck(&checks.list, IQC_ImageMoire), checkNotDone);
    EXPECT_EQ(getQACheck(&checks.list, static_cast<eImageQualityCheckType>(4)), checkNotDone);
    EXPECT_EQ(getQACheck(static_cast<TImageQualityCheckList*>(nullptr), IQC_ImageFocus), checkNotDone);
}

TEST(QualityLookup, ContainerContentUsesTheFirstQualityRecord) {
    Checks first({check(1, 0), check(6, 1)});
    Checks second({check(0, 0)});
    // The record of another type in front has to be passed over before the first quality record is
    // found.
    std::vector<TResultContainer> records{paravon_test::resultRecord(9, nullptr),
                                          paravon_test::resultRecord(kQuality, &first.list),
                                          paravon_test::resultRecord(kQuality, &second.list)};
    TResultContainerList list = paravon_test::listOf(records);
    EXPECT_EQ(getContainerContent(&list, IQC_ImageMoire), &first.records[1]);
    EXPECT_EQ(getContainerContent(&list, IQC_ImageGlares), nullptr);  // only in the second
    EXPECT_EQ(getContainerContent(nullptr, IQC_ImageFocus), nullptr);

    TResultContainerList empty{};
    EXPECT_EQ(getContainerContent(&empty, IQC_ImageFocus), nullptr);
    // The list refers to these records, so the change is visible through it without building it
    // again.
    records[1].buffer = nullptr;
    EXPECT_EQ(getContainerContent(&list, IQC_ImageMoire), nullptr);
    TImageQualityCheckList noArray{2, 0, nullptr};
    records[1].buffer = &noArray;
    EXPECT_EQ(getContainerContent(&list, IQC_ImageMoire), nullptr);
}

TEST(QualityHolder, OverallResultOverRecords) {
    struct Case {
        const char* name;
        std::vector<std::vector<TImageQualityCheck>> records;  // one list per record
        // The holder form returns -1 when there is no quality record at all, which is distinct
        // from 2, a record that holds no verdict.
        int expected;
    };
    // The ranking inside one list also applies across records: a failure beats a pass and a pass
    // beats not done, in either order. Thus 1 followed by 2 gives 1, and so does 2 followed by 1.
    const Case cases[] = {
        {"no quality record", {}, -1},
        {"pass then fail", {{check(1, 1)}, {check(1, 0)}}, 0},
        {"fail then pass", {{check(1, 0)}, {check(1, 1)}}, 0},
        {"pass then not done", {{check(1, 1)}, {check(6, 2)}}, 1},
        {"not done then pass", {{check(6, 2)}, {check(1, 1)}}, 1},
        {"not done only", {{check(6, 2)}, {}}, 2},
        {"glare fails are left out", {{check(0, 0), check(1, 1)}}, 1},
        {"an empty list", {{}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each list sits on the heap because the holder keeps its address while this vector grows.
        // It is declared before the holder, so the lists outlive it.
        std::vector<std::unique_ptr<Checks>> lists;
        RclHolder holder;
        TOneCandidate candidate{};
        // Keeps the holder from being empty, so -1 in the first row really means no quality record
        // rather than no records.
        holder.addNoCopy(paravon_test::resultRecord(9, &candidate));
        for (const auto& checks : c.records) {
            lists.push_back(std::make_unique<Checks>(checks));
            holder.addNoCopy(paravon_test::resultRecord(kQuality, &lists.back()->list));
        }
        EXPECT_EQ(getQACheck(holder), c.expected);
    }
}

TEST(QualityHolder, NullPayloadCountsAsNotDone) {
    Checks passing({check(1, 1)});
    RclHolder holder;
    // A quality record without a payload gives 2, not -1, because the record itself exists. The
    // pass added next then lifts the verdict to 1.
    holder.addNoCopy(paravon_test::resultRecord(kQuality, nullptr));
    EXPECT_EQ(getQACheck(holder), 2);
    holder.addNoCopy(paravon_test::resultRecord(kQuality, &passing.list));
    EXPECT_EQ(getQACheck(holder), 1);
}

TEST(QualityHolder, TypedResultOfTheFirstRecord) {
    Checks first({check(1, 1)});
    Checks second({check(1, 0), check(6, 0)});
    RclHolder holder;
    // For a typed question an empty holder answers not done; the -1 belongs to the overall form
    // only.
    EXPECT_EQ(getQACheck(holder, IQC_ImageFocus), checkNotDone);
    holder.addNoCopy(paravon_test::resultRecord(kQuality, &first.list));
    holder.addNoCopy(paravon_test::resultRecord(kQuality, &second.list));
    // Only the first quality record is asked. The second fails both focus and moire, yet focus
    // stays passed and moire, which the first record lacks, is not done.
    EXPECT_EQ(getQACheck(holder, IQC_ImageFocus), checkPassed);
    EXPECT_EQ(getQACheck(holder, IQC_ImageMoire), checkNotDone);

    RclHolder nullFirst;
    nullFirst.addNoCopy(paravon_test::resultRecord(kQuality, nullptr));
    nullFirst.addNoCopy(paravon_test::resultRecord(kQuality, &second.list));
    // The search stops at the first quality record even when it has no payload; it does not go on
    // to the failing focus check in the second.
    EXPECT_EQ(getQACheck(nullFirst, IQC_ImageFocus), checkNotDone);
}

TEST(QualityAnswers, GlareAndMoireReadOnlyTheFirstRecord) {
    Checks clean({check(0, 1), check(6, 1), check(1, 0)});
    // The first glare check is not done and only the second fails, so looking at just the first
    // check of the type would miss it. The failing focus check in the clean list must have no
    // effect on either answer.
    Checks dirty({check(0, 2), check(0, 0), check(6, 0)});
    struct Case {
        const char* name;
        std::vector<TImageQualityCheckList*> lists;
        bool noGlares;
        bool noMoire;
    };
    // Without a readable first record both answers are true: no evidence of glare or moire counts
    // as none. The failing list behind the null payload is not consulted.
    const Case cases[] = {
        {"none", {}, true, true},
        {"clean first", {&clean.list, &dirty.list}, true, true},
        {"dirty first", {&dirty.list, &clean.list}, false, false},
        {"null payload first", {nullptr, &dirty.list}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        for (TImageQualityCheckList* list : c.lists) {
            holder.addNoCopy(paravon_test::resultRecord(kQuality, list));
        }
        // Both values of the flag must give the same answer for these records.
        for (const bool flag : {false, true}) {
            EXPECT_EQ(hasNoGlares(holder, flag), c.noGlares);
            EXPECT_EQ(hasNoMoire(holder, flag), c.noMoire);
        }
    }
}

TEST(QualityAnswers, ValidateLooksAtEveryCheckOfTheType) {
    // Any failing check of the type makes the answer false, even behind a passing one. Not done is
    // no failure, so focus with result 2 validates, and so does a null list.
    Checks checks({check(0, 1), check(0, 0), check(1, 2)});
    EXPECT_FALSE(validateQACheck(&checks.list, IQC_ImageGlares, false));
    EXPECT_FALSE(validateQACheck(&checks.list, IQC_ImageGlares, true));
    EXPECT_TRUE(validateQACheck(&checks.list, IQC_ImageFocus, true));
    EXPECT_TRUE(validateQACheck(nullptr, IQC_ImageGlares, true));
}

TEST(QualityAnswers, InFocusWithAndWithoutAllPages) {
    Checks failing({check(1, 0)});
    Checks passing({check(1, 1)});
    Checks other({check(6, 0)});
    TImageQualityCheckList empty{0, 0, nullptr};
    struct Case {
        const char* name;
        std::vector<TImageQualityCheckList*> lists;
        bool onePage;
        bool allPages;
    };
    // With allPages off, one record without a failing focus check is enough; with it on, one
    // failing record spoils the answer. A list that is empty or has no focus check counts as a
    // good page, while a null payload is no page at all: between two nulls the failing list still
    // decides alone. With no pages left the answer is true.
    const Case cases[] = {
        {"none", {}, true, true},
        {"fail then pass", {&failing.list, &passing.list}, true, false},
        {"pass then fail", {&passing.list, &failing.list}, true, false},
        {"fail only", {&failing.list, &failing.list}, false, false},
        {"no focus check passes", {&other.list}, true, true},
        {"empty list then fail", {&empty, &failing.list}, true, false},
        {"null payloads are skipped", {nullptr, &failing.list, nullptr}, false, false},
        {"only null payloads", {nullptr}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        for (TImageQualityCheckList* list : c.lists) {
            holder.addNoCopy(paravon_test::resultRecord(kQuality, list));
        }
        EXPECT_EQ(isInFocus(holder, false), c.onePage);
        EXPECT_EQ(isInFocus(holder, true), c.allPages);
    }
}

TEST(QualityCheckLists, CollectedRecordByRecord) {
    Checks first({check(1, 1), check(0, 0)});
    Checks second({check(6, 2)});
    TImageQualityCheck lone = check(1, 0);
    // The null entry in front tests that collecting skips holes inside a list, not just records
    // without a payload.
    TImageQualityCheck* withNull[] = {nullptr, &lone};
    TImageQualityCheckList holes{2, 0, withNull};
    RclHolder holder;
    holder.addNoCopy(paravon_test::resultRecord(kQuality, &first.list, 0));
    holder.addNoCopy(paravon_test::resultRecord(kQuality, nullptr, 0));
    holder.addNoCopy(paravon_test::resultRecord(kQuality, &second.list, 1));
    holder.addNoCopy(paravon_test::resultRecord(kQuality, &holes, 1));

    // Checks come in the order of the records and, within a record, of its list. The result holds
    // the original addresses, not copies, so it is valid only as long as the lists behind it.
    EXPECT_EQ(getQACheckList(holder), (std::vector<TImageQualityCheck*>{&first.records[0], &first.records[1],
                                                                        &second.records[0], &lone}));
    // The second argument keeps only the records of that page. On page 0 the record without a
    // payload adds nothing, and page 2 has no records, so its result is empty.
    EXPECT_EQ(getQACheckList(holder, 0),
              (std::vector<TImageQualityCheck*>{&first.records[0], &first.records[1]}));
    EXPECT_EQ(getQACheckList(holder, 1), (std::vector<TImageQualityCheck*>{&second.records[0], &lone}));
    EXPECT_TRUE(getQACheckList(holder, 2).empty());
    EXPECT_TRUE(fillRclWithQAResult({}).empty());
}

TEST(QualityMerge, EmptyVectorLeavesTheHolder) {
    RclHolder holder;
    // Merging takes either pointers or the checks themselves; this test gives both forms an empty
    // vector. With nothing to add, not even an empty quality record may appear.
    std::vector<TImageQualityCheck*> none;
    addToRcl(none, holder, 3);
    EXPECT_EQ(static_cast<TResultContainerList const&>(holder).Count, 0u);

    Checks held({check(1, 1)}, 1);
    holder.addCopy(paravon_test::resultRecord(kQuality, &held.list));
    // The address is kept to show that the list is neither rebuilt nor replaced when there is
    // nothing to merge.
    TImageQualityCheckList* const before = qualityList(holder.getRcList(kQuality)[0]);
    std::vector<TImageQualityCheck> noRecords;
    addToRcl(noRecords, holder, 3);
    ASSERT_EQ(holder.getRcList(kQuality).size(), 1u);
    EXPECT_EQ(qualityList(holder.getRcList(kQuality)[0]), before);
    EXPECT_EQ(before->Count, 1u);
    EXPECT_EQ(before->result, 1u);
}

TEST(QualityMerge, IntoAHolderWithoutQualityResults) {
    RclHolder holder;
    TOneCandidate candidate{};
    holder.addNoCopy(paravon_test::resultRecord(9, &candidate));
    std::vector<TImageQualityCheck> fresh{check(1, 1), check(0, 0), check(6, 2)};
    addToRcl(fresh, holder, 2);

    std::vector<TResultContainer*> const quality = holder.getRcList(kQuality);
    ASSERT_EQ(quality.size(), 1u);
    // With no quality record to grow, a new one is made. It takes the page given to the call, and
    // its light and list index are 0.
    EXPECT_EQ(quality[0]->page_idx, 2);
    EXPECT_EQ(quality[0]->light, 0u);
    EXPECT_EQ(quality[0]->list_idx, 0);
    // The record of the other type is still there beside the new one.
    EXPECT_EQ(holder.getRcList().size(), 2u);
    TImageQualityCheckList* const list = qualityList(quality[0]);
    EXPECT_EQ(typesAndResults(list), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {0, 0}, {6, 2}}));
    EXPECT_EQ(list->result, 1u);  // the failing glare check does not count
    for (uint32_t i = 0; i < list->Count; ++i) {
        EXPECT_NE(list->List[i], &fresh[i]) << "the holder keeps copies";
    }
    // A change to the source after the merge must not reach the holder.
    fresh[0].result = 0;
    EXPECT_EQ(list->List[0]->result, 1u);
}

TEST(QualityMerge, IntoAFilledHolderGrowsTheFirstRecord) {
    Checks first({check(1, 1)}, 1);
    Checks second({check(6, 2)}, 2);
    RclHolder holder;
    holder.addCopy(paravon_test::resultRecord(kQuality, &first.list, 4));
    holder.addCopy(paravon_test::resultRecord(kQuality, &second.list, 5));

    // This check points at an area array on the stack. The holder has to copy that array along
    // with the check, or it would be left with a pointer to memory it does not own.
    TImageQualityCheck areaOwner = check(0, 0);
    tagRECT spot{1, 2, 3, 4};
    TAreaArray areas{1, &spot, nullptr};
    areaOwner.areas = &areas;
    TImageQualityCheck failingMoire = check(6, 0);
    std::vector<TImageQualityCheck*> added{&areaOwner, &failingMoire};
    // Page 9 is not used, because a quality record already exists and takes the new checks.
    addToRcl(added, holder, 9);

    std::vector<TResultContainer*> const quality = holder.getRcList(kQuality);
    ASSERT_EQ(quality.size(), 2u);
    EXPECT_EQ(quality[0]->page_idx, 4) << "the first record keeps its page";
    TImageQualityCheckList* const merged = qualityList(quality[0]);
    // The first record receives the checks of both quality records, followed by the new ones.
    // Since the second keeps its list, its check {6, 2} is now in the holder twice, and code that
    // counts checks over all records will see both.
    EXPECT_EQ(typesAndResults(merged),
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {6, 2}, {0, 0}, {6, 0}}));
    EXPECT_EQ(merged->result, 0u) << "recomputed from the merged checks";
    TAreaArray const* const copiedAreas = merged->List[2]->areas;  // packed member: read it out
    ASSERT_NE(copiedAreas, nullptr);
    // A different address with the same content shows that the areas were copied in depth, not
    // just the pointer to them.
    EXPECT_NE(copiedAreas, &areas);
    ASSERT_EQ(copiedAreas->Count, 1);
    EXPECT_EQ(copiedAreas->List[0].right, 3);
    // The second record keeps its own list.
    EXPECT_EQ(typesAndResults(qualityList(quality[1])), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 2}}));
    EXPECT_EQ(qualityList(quality[1])->result, 2u);

    // Merging again grows it further; only glare would fail, so the result is a pass.
    RclHolder glareOnly;
    // The two failing glare checks are both kept in the list, which makes three entries, but are
    // left out of the verdict, so the one pass decides.
    Checks passing({check(1, 1), check(0, 0)}, 1);
    glareOnly.addCopy(paravon_test::resultRecord(kQuality, &passing.list, 0));
    std::vector<TImageQualityCheck> more{check(0, 0)};
    addToRcl(more, glareOnly, 0);
    EXPECT_EQ(qualityList(glareOnly.getRcList(kQuality)[0])->Count, 3u);
    EXPECT_EQ(qualityList(glareOnly.getRcList(kQuality)[0])->result, 1u);
}

TEST(QualityMerge, IntoABorrowedRecordHandsItTheCopies) {
    // The holder only borrows the record: the merged copies go to the record's owner, who
    // releases them with its own list; the checks it had are released with the merge.
    Checks original({check(1, 1)}, 1);
    // A heap copy is needed because the merge releases the checks the list had; those of the
    // Checks object live in its vector and must not be released that way.
    TImageQualityCheckList* owned =
        common::container::Duplicate(&original.list, static_cast<TImageQualityCheckList*>(nullptr));
    {
        RclHolder holder;
        // The holder goes out of scope before the list is read again, which shows that the merged
        // checks do not die with it.
        holder.addNoCopy(paravon_test::resultRecord(kQuality, owned, 0));
        std::vector<TImageQualityCheck> fresh{check(1, 0)};
        addToRcl(fresh, holder, 0);
    }
    EXPECT_EQ(typesAndResults(owned), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 0}}));
    EXPECT_EQ(owned->result, 0u);
    // Releases the list together with the copies merged into it. This must come after the holder
    // is gone, since the holder still refers to the list until then.
    common::container::Delete(owned);
}

TEST(QualityMerge, RecordWithoutAPayloadLosesNoCheck) {
    RclHolder holder;
    holder.addNoCopy(paravon_test::resultRecord(kQuality, nullptr, 1));
    std::vector<TImageQualityCheck> fresh{check(1, 0)};
    addToRcl(fresh, holder, 6);
    std::vector<TResultContainer*> const quality = holder.getRcList(kQuality);
    // A record without a payload has no list to grow, so the checks go into a second record, which
    // takes page 6 from the call. The first record stays as it was.
    ASSERT_EQ(quality.size(), 2u);
    void const* const firstPayload = quality[0]->buffer;  // packed member: read it out
    EXPECT_EQ(firstPayload, nullptr);
    EXPECT_EQ(quality[1]->page_idx, 6);
    EXPECT_EQ(typesAndResults(qualityList(quality[1])), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    EXPECT_EQ(qualityList(quality[1])->result, 0u);
}

// A module on the real module bus that answers the handwriting check with a quality list.
class HandwritingModule {
public:
    // The answer is fully built before the module is registered, so the module never sits on the
    // bus without one.
    HandwritingModule()
        : module_(std::make_shared<paravon_test::RecordingModule>(
              std::vector<eProcessGlCommands>{ePC_ImageQuality_HandwritingCheck})),
          answer_({check(7, 0), check(1, 1)}) {
        records_.push_back(paravon_test::resultRecord(9, nullptr));
        records_.push_back(paravon_test::resultRecord(kQuality, &answer_.list, 0));
        // The list is taken only after both records are in place, because adding another could
        // move them.
        answerList_ = paravon_test::listOf(records_);
        module_->outList = &answerList_;
        EXPECT_TRUE(
            common::modularity::getOrchestrator().internalAddModule(module_, kId, "HandwritingModule", {}));
    }
    // The module leaves the bus before the members holding its answer are destroyed, and other
    // tests do not meet it. The number must be the one it was registered with.
    ~HandwritingModule() { common::modularity::getOrchestrator().dropModule(kId); }
    HandwritingModule(HandwritingModule const&) = delete;
    HandwritingModule& operator=(HandwritingModule const&) = delete;

    paravon_test::RecordingModule& module() { return *module_; }
    Checks& answer() { return answer_; }

private:
    static constexpr unsigned long kId = 10901;
    std::shared_ptr<paravon_test::RecordingModule> module_;
    Checks answer_;
    std::vector<TResultContainer> records_;
    TResultContainerList answerList_{};
};

TEST(HandwritingCheck, WithoutAModuleNothingIsAdded) {
    RclHolder input;
    RclHolder target;
    char text[] = "{}";
    // No one answers the command, so the call returns without adding even an empty quality record
    // to the target.
    addHandwrittenCheckResultToIQ(input, text, target, 1);
    EXPECT_EQ(static_cast<TResultContainerList const&>(target).Count, 0u);
    EXPECT_EQ(static_cast<TResultContainerList const&>(input).Count, 0u);
}

TEST(HandwritingCheck, TheModuleAnswerIsMerged) {
    HandwritingModule handwriting;
    RclHolder input;
    RclHolder target;
    char text[] = R"({"mode": 1})";
    addHandwrittenCheckResultToIQ(input, text, target, 3);

    // The command reaches the module exactly once; 109 is the number of the handwriting check
    // command. The input holder and the text are passed on as given, and the module gets places
    // for its output.
    ASSERT_EQ(handwriting.module().commandsCalled(), (std::vector<int>{109}));
    paravon_test::Call const& call = handwriting.module().calls[0];
    EXPECT_EQ(call.params, static_cast<void*>(&input));
    EXPECT_EQ(call.data, text);
    EXPECT_NE(call.out, nullptr);
    EXPECT_NE(call.outData, nullptr);

    std::vector<TResultContainer*> const quality = target.getRcList(kQuality);
    ASSERT_EQ(quality.size(), 1u);
    EXPECT_EQ(quality[0]->page_idx, 3);
    TImageQualityCheckList* const list = qualityList(quality[0]);
    // The checks keep the order of the module's answer. Type 7 is not left out of the verdict as
    // glare is, so its failure outweighs the passing focus check and the stored result is 0.
    EXPECT_EQ(typesAndResults(list), (std::vector<std::pair<uint32_t, uint32_t>>{{7, 0}, {1, 1}}));
    EXPECT_EQ(list->result, 0u);
    EXPECT_NE(list->List[0], &handwriting.answer().records[0]) << "the module keeps its answer";
    EXPECT_EQ(target.getRcList(9).size(), 0u) << "only quality checks are merged";
}

TEST(HandwritingCheck, AnAnswerOtherThanDoneAddsNothing) {
    HandwritingModule handwriting;
    // The module still offers its list, but the return value 3 has to keep the caller from using
    // it.
    handwriting.module().answers[ePC_ImageQuality_HandwritingCheck] = 3;
    RclHolder input;
    RclHolder target;
    addHandwrittenCheckResultToIQ(input, nullptr, target, 0);
    EXPECT_EQ(handwriting.module().commandsCalled(), (std::vector<int>{109}));
    EXPECT_EQ(static_cast<TResultContainerList const&>(target).Count, 0u);

    // With the answers cleared the module reports success again, as in the test before, but now
    // without a list. That also has to add nothing rather than dereference a null pointer.
    handwriting.module().answers.clear();
    handwriting.module().outList = nullptr;
    addHandwrittenCheckResultToIQ(input, nullptr, target, 0);
    EXPECT_EQ(static_cast<TResultContainerList const&>(target).Count, 0u);
}

}  // namespace
