// Deep copy and release of the document candidate and document list records, with the
// candidate probability kept bit for bit and counts that come without their arrays.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/raw_image.h"
#include "common/container/records_candidates_copy.h"

namespace {

using namespace common::container;
using paravon::test::expectBlockBytes;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnImage;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapImage;
using paravon::test::heapText;
using paravon::test::value;

// Comparing bits is stricter than comparing doubles: a NaN never equals itself, and -0.0 equals
// 0.0 although their bits differ. The memcpy reads the bytes without breaking the aliasing rules.
uint64_t bitsOf(double number) {
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof(bits));
    return bits;
}

// The caller owns the list and everything in it. Each part is allocated separately, so Delete can
// free it and a leak or a double free can be noticed.
TFDSIDList* makeFdsidList() {
    auto* list = new TFDSIDList();
    // Four bytes take the three letters together with the terminator.
    std::memcpy(list->ICAOCode, "UTO", 4);
    list->Count = 3;
    list->List = heapArray<uint32_t>({101, 202, 303});
    list->dType = 12;
    list->dFormat = 1;
    list->dMRZ = true;
    list->dDescription = heapText("Passport");
    list->dYear = heapText("2019");
    list->dCountryName = heapText("Utopia");
    // A null text here and an empty one on the next line make sure that both kinds pass through
    // the copy.
    list->dStateCode = nullptr;
    list->dStateName = heapText("");
    list->isDeprecated = true;
    return list;
}

// The array is compared over source.Count elements, so this check fits only sources whose count
// matches their array. The tests with mismatched counts make their own comparisons.
void expectFdsidCopy(TFDSIDList const& copy, TFDSIDList const& source) {
    EXPECT_EQ(std::memcmp(copy.ICAOCode, source.ICAOCode, 4), 0);
    EXPECT_EQ(copy.Count, source.Count);
    expectOwnFlatArray<uint32_t>(copy.List, source.List, source.Count);
    EXPECT_EQ(copy.dType, source.dType);
    EXPECT_EQ(copy.dFormat, source.dFormat);
    EXPECT_EQ(copy.dMRZ, source.dMRZ);
    EXPECT_EQ(copy.isDeprecated, source.isDeprecated);
    expectOwnString(copy.dDescription, source.dDescription);
    expectOwnString(copy.dYear, source.dYear);
    expectOwnString(copy.dCountryName, source.dCountryName);
    expectOwnString(copy.dStateCode, source.dStateCode);
    expectOwnString(copy.dStateName, source.dStateName);
}

// The candidate is returned by value with raw pointers inside, so whoever receives it must release
// its parts exactly once. Without parts, preview and FDSIDList stay null from the initialisation.
TOneCandidate makeCandidate(char const* name, double probability, bool withParts) {
    TOneCandidate candidate{};
    candidate.DocumentName = heapText(name);
    candidate.ID = -12345;
    candidate.P = probability;
    candidate.Rotated180 = 1;
    candidate.RotationAngle = 90;
    candidate.NecessaryLights = 6;
    candidate.RFID_Presence = 1;
    candidate.CheckAuthenticity = 0x3F;
    candidate.UVExp = 300;
    candidate.OVIExp = 5;
    candidate.AuthenticityNecessaryLights = 0x80;
    if (withParts) {
        candidate.preview = new TRawImageContainer(heapImage(4, 3, 17));
        candidate.FDSIDList = makeFdsidList();
    }
    return candidate;
}

// Checks equal contents in separate memory. A shared pointer would pass a comparison of contents
// but be freed twice once both sides are released.
void expectCandidateCopy(TOneCandidate const& copy, TOneCandidate const& source) {
    expectOwnString(copy.DocumentName, source.DocumentName);
    EXPECT_EQ(copy.ID, source.ID);
    // Compared as bits because the NaN row of the probability test would fail an ordinary
    // comparison even for a perfect copy.
    EXPECT_EQ(bitsOf(copy.P), bitsOf(source.P));
    EXPECT_EQ(copy.Rotated180, source.Rotated180);
    EXPECT_EQ(copy.RotationAngle, source.RotationAngle);
    EXPECT_EQ(copy.NecessaryLights, source.NecessaryLights);
    EXPECT_EQ(copy.RFID_Presence, source.RFID_Presence);
    EXPECT_EQ(copy.CheckAuthenticity, source.CheckAuthenticity);
    EXPECT_EQ(copy.UVExp, source.UVExp);
    EXPECT_EQ(copy.OVIExp, source.OVIExp);
    EXPECT_EQ(copy.AuthenticityNecessaryLights, source.AuthenticityNecessaryLights);
    TRawImageContainer const* const preview = source.preview;
    if (preview == nullptr) {
        EXPECT_EQ(value(copy.preview), nullptr);
    } else {
        // The assertion leaves this helper before a null preview could be dereferenced; it does
        // not end the calling test.
        ASSERT_NE(value(copy.preview), nullptr);
        EXPECT_NE(value(copy.preview), preview);
        expectOwnImage(*copy.preview, *preview);
    }
    TFDSIDList const* const list = source.FDSIDList;
    if (list == nullptr) {
        EXPECT_EQ(value(copy.FDSIDList), nullptr);
    } else {
        ASSERT_NE(value(copy.FDSIDList), nullptr);
        EXPECT_NE(value(copy.FDSIDList), list);
        expectFdsidCopy(*copy.FDSIDList, *list);
    }
}

TEST(CandidatesCopy, ListCopiesDeeplyAndBothSidesRelease) {
    // One candidate has a preview and an identifier list and the other has neither, so both
    // branches of the comparison run.
    auto* source = new TCandidatesListContainer{
        1, 2, heapArray({makeCandidate("Passport", 0.97, true), makeCandidate("Card", 0.25, false)})};
    // The cast picks the overload for a pointer target; a null target asks for a newly allocated
    // list.
    TCandidatesListContainer* copy = Duplicate(source, static_cast<TCandidatesListContainer*>(nullptr));
    EXPECT_EQ(copy->RecResult, 1u);
    ASSERT_EQ(copy->Count, 2u);
    EXPECT_NE(value(copy->Candidates), value(source->Candidates));
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectCandidateCopy(copy->Candidates[i], source->Candidates[i]);
    }

    // The target already owns a candidate with its own parts, which the copy has to release before
    // it takes the new array.
    TCandidatesListContainer held{0, 1, heapArray({makeCandidate("old", 0.1, true)})};
    Duplicate(source, held);
    expectCandidateCopy(held.Candidates[0], source->Candidates[0]);
    // The pointer form of Delete also frees the list object itself, so held, a local, can't be
    // passed to it. A shallow heap copy takes over the array instead, and held must not be used
    // afterwards.
    Delete(new TCandidatesListContainer(held));
    EXPECT_EQ(Delete(Duplicate(source, copy)), nullptr);  // the given list is freed first
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TCandidatesListContainer*>(nullptr)), nullptr);
}

// This list keeps its count when the array is missing: 3 with a null array copies as 3 with a null
// array. Users of a copy must therefore check the pointer before they walk by the count.
TEST(CandidatesCopy, ListArrays) {
    struct Case {
        char const* name;
        uint32_t count;
        bool array;
        bool copiedArray;
    } const cases[] = {
        {"count 0 with an array gives an empty array", 0, true, true},
        {"a count without an array gives no array", 3, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TCandidatesListContainer source{5, c.count, c.array ? new TOneCandidate[1]() : nullptr};
        TCandidatesListContainer* copy = Duplicate(&source, static_cast<TCandidatesListContainer*>(nullptr));
        EXPECT_EQ(copy->Count, c.count);
        EXPECT_EQ(value(copy->Candidates) != nullptr, c.copiedArray);
        Delete(copy);
        // The source is a local object, so its array is freed by hand. The elements are zeroed and
        // own nothing.
        delete[] source.Candidates;
    }
}

// The probability is copied as its 8 bytes, whatever they hold.
TEST(CandidatesCopy, ProbabilityIsBitExact) {
    // The exponent bits are all ones and the top fraction bit is clear, which makes a signaling
    // NaN, with 0xABC in the low bits. It is built by memcpy because floating-point operations may
    // turn it into a quiet NaN.
    double signalingNan = 0;
    uint64_t const payload = 0x7FF4000000000ABCull;
    std::memcpy(&signalingNan, &payload, sizeof(payload));
    struct Case {
        char const* name;
        double p;
    } const cases[] = {
        {"0.97", 0.97},
        {"negative zero", -0.0},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
        {"signaling NaN with a payload", signalingNan},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"1/3", 1.0 / 3.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TOneCandidate source = makeCandidate("Passport", c.p, false);
        TOneCandidate* copy = Duplicate(&source, static_cast<TOneCandidate*>(nullptr));
        expectCandidateCopy(*copy, source);
        EXPECT_EQ(value(copy->preview), nullptr);
        EXPECT_EQ(value(copy->FDSIDList), nullptr);
        // Also compared with the table value, in case the probability was already changed on its
        // way into the source.
        EXPECT_EQ(bitsOf(copy->P), bitsOf(c.p));
        // For a candidate, Delete frees the parts and returns the same pointer, so the object
        // itself needs its own delete. The list forms free the object and return null.
        delete Delete(copy);
        Delete(source);
    }
}

// Release sets the pointers to null but leaves the numbers alone, so a released candidate can
// still be identified by its ID and probability.
TEST(CandidatesCopy, ReleaseKeepsTheNumbers) {
    TOneCandidate candidate = makeCandidate("Passport", 0.97, true);
    EXPECT_EQ(Delete(candidate), &candidate);
    EXPECT_EQ(value(candidate.DocumentName), nullptr);
    EXPECT_EQ(value(candidate.preview), nullptr);
    EXPECT_EQ(value(candidate.FDSIDList), nullptr);
    EXPECT_EQ(candidate.ID, -12345);
    EXPECT_EQ(bitsOf(candidate.P), bitsOf(0.97));
    EXPECT_EQ(candidate.UVExp, 300);
    // The pointer form doesn't free the candidate itself, which is why it can be given a local
    // object. The second call finds only null pointers.
    EXPECT_EQ(Delete(&candidate), &candidate);  // again: harmless
    EXPECT_EQ(Delete(static_cast<TOneCandidate*>(nullptr)), nullptr);
}

TEST(CandidatesCopy, CandidateElementForms) {
    TOneCandidate source = makeCandidate("Passport", 0.5, true);
    TOneCandidate target = makeCandidate("Visa", 0.2, true);
    // The target is reused in place and its own address comes back, unlike a list target, which is
    // freed and replaced by a new object.
    EXPECT_EQ(Duplicate(&source, &target), &target);  // releases the target's parts
    expectCandidateCopy(target, source);

    // A preview without a header is not copied.
    TOneCandidate headerless = makeCandidate("Card", 0.1, false);
    // The container has a buffer but no header, so there is nothing to describe the size of the
    // image.
    headerless.preview = new TRawImageContainer{nullptr, new unsigned char[4]()};
    // The target still holds the preview copied from source, so a null pointer afterwards shows
    // that the old preview was dropped, not merely that none was copied.
    Duplicate(&headerless, target);
    EXPECT_EQ(value(target.preview), nullptr);

    // The headerless candidate keeps its own preview, as only the copy left it out, and needs
    // releasing like the others.
    for (TOneCandidate* candidate : {&source, &target, &headerless}) {
        Delete(*candidate);
    }
}

TEST(FdsidListCopy, Forms) {
    TFDSIDList* source = makeFdsidList();
    TFDSIDList* copy = Duplicate(source, static_cast<TFDSIDList*>(nullptr));
    expectFdsidCopy(*copy, *source);

    // Ownership of the new list passes to Duplicate, which frees it. Only the returned pointer may
    // be used from here on.
    TFDSIDList* replaced = Duplicate(source, makeFdsidList());  // frees the given list
    expectFdsidCopy(*replaced, *source);

    // Release in place keeps the country code.
    EXPECT_EQ(Delete(*copy), copy);
    EXPECT_STREQ(copy->ICAOCode, "UTO");
    // The byte comparison demands zero in everything but the country code: count, types, flags and
    // pointers. Releasing an identifier list in place thus resets its numbers, while releasing a
    // candidate keeps them.
    TFDSIDList expected{};
    std::memcpy(expected.ICAOCode, "UTO", 4);
    EXPECT_EQ(std::memcmp(copy, &expected, sizeof(TFDSIDList)), 0);
    // The release in place left the object itself allocated, so a plain delete finishes the job.
    delete copy;

    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TFDSIDList*>(nullptr)), nullptr);
}

// Here the count follows the array: 3 without a list becomes 0, where the candidate list would
// keep its count. A Count of 0 also drops an existing array, so the copy has a null List.
TEST(FdsidListCopy, IdentifierCounts) {
    struct Case {
        char const* name;
        uint32_t count;
        bool list;
        uint32_t copiedCount;
    } const cases[] = {
        {"Count 3 without a list copies no identifiers", 3, false, 0},
        {"a list with Count 0 copies no identifiers", 0, true, 0},
        {"two identifiers", 2, true, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TFDSIDList source{};
        source.Count = c.count;
        source.List = c.list ? heapArray<uint32_t>({7, 8}) : nullptr;
        TFDSIDList copy{};
        Duplicate(&source, copy);
        EXPECT_EQ(copy.Count, c.copiedCount);
        if (c.copiedCount == 0) {
            EXPECT_EQ(value(copy.List), nullptr);
        } else {
            expectOwnFlatArray<uint32_t>(copy.List, source.List, c.copiedCount);
        }
        Delete(copy);
        // The source owns two identifiers even in the row with Count 0, so the release has to go
        // by the pointer and not by the count.
        Delete(source);
    }
}

// The texts sit in fixed arrays inside the record, so it owns no memory and can be compared as
// flat bytes. Zeroing first gives the bytes behind each terminator a known value. The name must
// fit DocName with its terminator, as strcpy doesn't check.
TOCRDocInfo makeDocInfo(uint32_t id, char const* name) {
    TOCRDocInfo info{};
    std::strcpy(info.DocName, name);
    info.DocID = id;
    std::strcpy(info.DocTxtID, "UTO-P-2019");
    info.DocFormat = 3;
    info.NecessaryLights = 6;
    info.nFields = 14;
    info.RFID_Presence = 1;
    info.reserved1 = 1;
    info.reserved2 = 2;
    info.reserved3 = 3;
    return info;
}

TEST(DocsListCopy, CopiesTheEntries) {
    auto* source = new TListDocsInfo{2, heapArray({makeDocInfo(1, "Passport"), makeDocInfo(2, "Card")})};
    TListDocsInfo* copy = Duplicate(source, static_cast<TListDocsInfo*>(nullptr));
    EXPECT_EQ(copy->Count, 2u);
    expectOwnFlatArray<TOCRDocInfo>(copy->ArrayOfDocs, source->ArrayOfDocs, 2);

    // The target starts with one entry and receives two, so its old array can't simply be reused.
    TListDocsInfo held{1, heapArray({makeDocInfo(9, "old")})};
    Duplicate(source, held);
    expectOwnFlatArray<TOCRDocInfo>(held.ArrayOfDocs, source->ArrayOfDocs, 2);
    Delete(new TListDocsInfo(held));

    // A count without its array copies as the count with no array, instead of reading null.
    TListDocsInfo const arrayless{4, nullptr};
    // The earlier copy serves as the target and is freed by this call, so only replaced is valid
    // afterwards.
    TListDocsInfo* replaced = Duplicate(&arrayless, copy);
    EXPECT_EQ(replaced->Count, 4u);
    EXPECT_EQ(value(replaced->ArrayOfDocs), nullptr);
    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TListDocsInfo*>(nullptr)), nullptr);
}

// Child lists follow a third rule: the count drops to 0 without an array, as for identifiers, but
// the copy still gets a non-null, empty list.
TEST(DocumentInfoCopy, ChildLists) {
    struct Case {
        char const* name;
        uint32_t count;
        bool list;
        uint32_t copiedCount;
    } const cases[] = {
        {"two children", 2, true, 2},
        {"ChildCount 2 without a list gives no children and an empty list", 2, false, 0},
        {"no children", 0, true, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // In the row without children, the source still owns an array of two elements that its
        // count doesn't mention, and it must be freed all the same.
        auto* source = new TDocumentInfo{
            42, c.count, c.list ? heapArray({TChildDocInfo{7, 1}, TChildDocInfo{8, 0}}) : nullptr};
        TDocumentInfo* copy = Duplicate(source, static_cast<TDocumentInfo*>(nullptr));
        EXPECT_EQ(copy->ID, 42u);
        EXPECT_EQ(copy->ChildCount, c.copiedCount);
        // Checked in each row, so a null child list in a copy is a failure even when there are no
        // children.
        ASSERT_NE(value(copy->ChildDocumentsList), nullptr);
        if (c.copiedCount != 0) {
            expectOwnFlatArray<TChildDocInfo>(copy->ChildDocumentsList, source->ChildDocumentsList,
                                              c.copiedCount);
        }

        // A target that holds children always loses its old list (the leak checker sees it).
        TDocumentInfo held{1, 1, heapArray({TChildDocInfo{9, 9}})};
        Duplicate(source, held);
        EXPECT_EQ(held.ChildCount, c.copiedCount);
        // A shallow heap copy takes over the child list so that the pointer form can free both;
        // held is not used again in this pass.
        Delete(new TDocumentInfo(held));

        EXPECT_EQ(Delete(Duplicate(source, copy)), nullptr);
        EXPECT_EQ(Delete(source), nullptr);
    }
    EXPECT_EQ(Delete(static_cast<TDocumentInfo*>(nullptr)), nullptr);
}

}  // namespace
