// Deep copy and release of the authenticity check records: the element record is chosen by
// the check type, elements of other types are left alone, and every owned block of a copy is
// its own. The leak checker proves that both sides release everything.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/raw_image.h"
#include "common/container/records_authenticity_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnImage;
using paravon::test::heapArray;
using paravon::test::heapImage;
using paravon::test::value;

// Expects two records to hold the same bytes once `setAside` has cleared, in copies of both,
// the members that own blocks (those are checked block by block).
template <class T, class SetAside>
void expectSameNumbers(T const& copy, T const& source, SetAside setAside) {
    // The comparison works on raw byte copies, so clearing the owning members here leaves the real
    // records and their blocks untouched. The cleared pointers are not freed, because the records
    // passed in still own them. memcmp covers the full record size, which means a member that
    // setAside forgets to clear shows up as a mismatch as soon as its pointer differs between copy
    // and source.
    T left;
    T right;
    std::memcpy(static_cast<void*>(&left), &copy, sizeof(T));
    std::memcpy(static_cast<void*>(&right), &source, sizeof(T));
    setAside(left);
    setAside(right);
    EXPECT_EQ(std::memcmp(&left, &right, sizeof(T)), 0);
}

// Count is the length of both List and Points. With seed 4 the rectangles are {4, 5, 24, 25} and
// {-4, 0, 5, 6}, and the first point list is {4, 1}, {2, 4}. The second point list claims 3 points
// but has no array, so a copy has to keep a count whose pointer is null. The caller owns the
// result and all its blocks.
TAreaArray* makeAreas(int seed) {
    auto* areas = new TAreaArray();
    areas->Count = 2;
    areas->List = heapArray({tagRECT{seed, seed + 1, seed + 20, seed + 21}, tagRECT{-seed, 0, 5, 6}});
    areas->Points = heapArray(
        {TPointArraySDK{2, heapArray({tagPOINT{seed, 1}, tagPOINT{2, seed}})}, TPointArraySDK{3, nullptr}});
    return areas;
}

// A null source must give a null copy. The ASSERT lines return from this helper alone and not from
// the test that called it, so the caller goes on after a failure here.
void expectAreasCopy(TAreaArray const* copy, TAreaArray const* source) {
    if (source == nullptr) {
        EXPECT_EQ(copy, nullptr);
        return;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    // The loop below indexes the copy's arrays by the source's count, so a different count has to
    // stop the helper first.
    ASSERT_EQ(copy->Count, source->Count);
    auto const count = static_cast<size_t>(source->Count);
    if (source->List == nullptr) {
        EXPECT_EQ(value(copy->List), nullptr);
    } else {
        expectOwnFlatArray<tagRECT>(copy->List, source->List, count);
    }
    TPointArraySDK const* const points = source->Points;
    if (points == nullptr) {
        EXPECT_EQ(value(copy->Points), nullptr);
        return;
    }
    ASSERT_NE(value(copy->Points), nullptr);
    EXPECT_NE(value(copy->Points), points);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        TPointArraySDK const& copied = copy->Points[i];
        EXPECT_EQ(copied.PointCount, points[i].PointCount);
        // PointCount has been compared already, so this branch accepts a list whose count is kept
        // while its pointer stays null, like the second entry from makeAreas.
        if (points[i].PointsList == nullptr) {
            EXPECT_EQ(value(copied.PointsList), nullptr);
        } else {
            expectOwnFlatArray<tagPOINT>(copied.PointsList, points[i].PointsList,
                                         static_cast<size_t>(points[i].PointCount));
        }
    }
}

// Element fixtures, one per element record, made and checked through untyped pointers as the
// check result holds them. The seed makes elements of one array tell apart.

void* makeSecurityFeature(unsigned char seed) {
    // The parentheses zero the whole record, so members not set here still compare equal byte by
    // byte. An odd seed gets an area list and an even seed gets none; making elements with seeds 1
    // and 2 therefore covers both forms. The negative ElementType, -1 for seed 1, shows that the
    // sign survives the copy.
    auto* check = new TSecurityFeatureCheck();
    check->ElementResult = 1;
    check->ElementDiagnose = seed;
    check->ElementType = -seed;
    check->ElementRect = tagRECT{seed, 2, 30, 40};
    check->Visibility = 3;
    check->CriticalFlag = 1;
    check->AreaList = seed % 2 != 0 ? makeAreas(seed) : nullptr;
    check->Reserved2 = 0xABCD0000u + seed;
    return check;
}

void expectSecurityFeatureCopy(void const* copyElement, void const* sourceElement) {
    auto const& copy = *static_cast<TSecurityFeatureCheck const*>(copyElement);
    auto const& source = *static_cast<TSecurityFeatureCheck const*>(sourceElement);
    // AreaList is the one member that differs between a correct copy and its source, so it is
    // cleared for the byte comparison and then followed separately.
    expectSameNumbers(copy, source, [](TSecurityFeatureCheck& check) { check.AreaList = nullptr; });
    expectAreasCopy(copy.AreaList, source.AreaList);
}

// The two images are made with different dimensions and different seeds, so a copy that swapped
// Image and EtalonImage would not pass. An area list is present for every seed, unlike in the
// security feature fixture.
void* makeIdent(unsigned char seed) {
    auto* result = new TIdentResult();
    result->ElementResult = 2;
    result->ElementDiagnose = seed;
    result->LightIndex = 6;
    result->Area = tagRECT{seed, 5, 60, 70};
    result->Image = heapImage(3, 2, seed);
    result->EtalonImage = heapImage(5, 1, static_cast<unsigned char>(seed + 50));
    result->PercentValue = 87;
    result->AreaList = makeAreas(seed);
    result->ElementType = 9;
    result->ElementID = seed;
    return result;
}

void expectIdentCopy(void const* copyElement, void const* sourceElement) {
    auto const& copy = *static_cast<TIdentResult const*>(copyElement);
    auto const& source = *static_cast<TIdentResult const*>(sourceElement);
    // Both image containers are reset as a whole, numbers included, because expectOwnImage looks
    // at them afterwards. The area list is likewise left to expectAreasCopy.
    expectSameNumbers(copy, source, [](TIdentResult& result) {
        result.Image = TRawImageContainer();
        result.EtalonImage = TRawImageContainer();
        result.AreaList = nullptr;
    });
    expectOwnImage(copy.Image, source.Image);
    expectOwnImage(copy.EtalonImage, source.EtalonImage);
    expectAreasCopy(copy.AreaList, source.AreaList);
}

// RectCount is the length of all four arrays, so each of them must hold two entries. The element
// type of the number arrays is spelled out because a list mixing the unsigned char seed with an
// int gives no single type to deduce.
void* makeFibers(unsigned char seed) {
    auto* fibers = new TFibersType();
    fibers->ElementResult = 1;
    fibers->ElementDiagnose = seed;
    fibers->RectCount = 2;
    fibers->RectArray = heapArray({tagRECT{1, 2, 3, 4}, tagRECT{seed, 6, 7, 8}});
    fibers->Width = heapArray<uint32_t>({seed, 11});
    fibers->Length = heapArray<uint32_t>({20, seed});
    fibers->Area = heapArray<uint32_t>({30, 31});
    fibers->ColorValues[0] = 0xFF;
    fibers->ColorValues[1] = seed;
    fibers->ColorValues[2] = 0x10;
    fibers->ExpectedCount = 4;
    return fibers;
}

void expectFibersCopy(void const* copyElement, void const* sourceElement) {
    auto const& copy = *static_cast<TFibersType const*>(copyElement);
    auto const& source = *static_cast<TFibersType const*>(sourceElement);
    expectSameNumbers(copy, source, [](TFibersType& fibers) {
        fibers.RectArray = nullptr;
        fibers.Width = nullptr;
        fibers.Length = nullptr;
        fibers.Area = nullptr;
    });
    // The lambda is generic because the rectangles and the three number arrays have different
    // element types. A null source array demands a null copy even though RectCount is not zero;
    // other arrays are compared over RectCount entries.
    auto expectArray = [&](auto const* copied, auto const* original) {
        if (original == nullptr) {
            EXPECT_EQ(copied, nullptr);
        } else {
            expectOwnFlatArray(copied, original, source.RectCount);
        }
    };
    expectArray(value(copy.RectArray), value(source.RectArray));
    expectArray(value(copy.Width), value(source.Width));
    expectArray(value(copy.Length), value(source.Length));
    expectArray(value(copy.Area), value(source.Area));
}

// Both texts fill all 256 bytes, with no terminating zero.
void* makeSecurityText(unsigned char seed) {
    // The seed shifts the first text alone: with seed 1 it starts at 'B' and the second text still
    // starts at 'a'. Elements of one array thus differ in their text, and so do the two texts
    // within an element. The loop takes its bound from the first array and fills both, which
    // relies on their equal length.
    auto* text = new TOCRSecurityTextResult();
    text->ElementResult = 2;
    text->ElementDiagnose = seed;
    text->CriticalFlag = 1;
    text->LightType = 128;
    text->FieldRect = tagRECT{seed, 1, 2, 3};
    text->EtalonResultType = 3;
    text->EtalonFieldType = 25;
    text->EtalonLightType = 6;
    text->EtalonFieldRect = tagRECT{4, 5, 6, seed};
    for (size_t i = 0; i < sizeof(text->SecurityTextResultOCR); ++i) {
        text->SecurityTextResultOCR[i] = static_cast<char>('A' + (i + seed) % 26);
        text->EtalonResultOCR[i] = static_cast<char>('a' + i % 26);
    }
    text->Reserved1 = 7;
    text->Reserved2 = 8;
    return text;
}

void expectSecurityTextCopy(void const* copyElement, void const* sourceElement) {
    // This record owns no blocks, so nothing has to be set aside and all bytes must match. As the
    // texts have no terminating zero, a copy that treated them as C strings would not pass.
    EXPECT_EQ(std::memcmp(copyElement, sourceElement, sizeof(TOCRSecurityTextResult)), 0);
}

// This fixture nests ownership: ResultImages owns an array of containers and each container owns
// its own image. The two counts, 2 and 3, differ so that mixing them up would be noticed, and the
// negative LightIndex, Angle and field type check signed values.
void* makePhotoIdent(unsigned char seed) {
    auto* photo = new TPhotoIdentResult();
    photo->ElementResult = 1;
    photo->ElementDiagnose = seed;
    photo->LightIndex = -1;
    photo->Area = tagRECT{seed, 9, 99, 999};
    photo->SourceImage = heapImage(4, 4, seed);
    photo->ResultImages.Count = 2;
    photo->ResultImages.Images = heapArray({heapImage(2, 2, 1), heapImage(3, 1, seed)});
    photo->FieldTypesCount = 3;
    photo->FieldTypesList = heapArray<int32_t>({201, -1, seed});
    photo->Step = 2;
    photo->Angle = -90;
    photo->Reserved3 = 0x55;
    return photo;
}

void expectPhotoIdentCopy(void const* copyElement, void const* sourceElement) {
    auto const& copy = *static_cast<TPhotoIdentResult const*>(copyElement);
    auto const& source = *static_cast<TPhotoIdentResult const*>(sourceElement);
    // Clearing ResultImages.Images and FieldTypesList leaves the counts beside them in the byte
    // comparison. SourceImage is reset completely, since it is checked on its own below.
    expectSameNumbers(copy, source, [](TPhotoIdentResult& photo) {
        photo.SourceImage = TRawImageContainer();
        photo.ResultImages.Images = nullptr;
        photo.FieldTypesList = nullptr;
    });
    expectOwnImage(copy.SourceImage, source.SourceImage);
    TRawImageContainer const* const images = source.ResultImages.Images;
    // Without this stop the loop would index a null array. The array itself must be a new block,
    // and then each container in it must own its image too.
    ASSERT_NE(value(copy.ResultImages.Images), nullptr);
    EXPECT_NE(value(copy.ResultImages.Images), images);
    for (int32_t i = 0; i < source.ResultImages.Count; ++i) {
        expectOwnImage(copy.ResultImages.Images[i], images[i]);
    }
    expectOwnFlatArray<int32_t>(copy.FieldTypesList, source.FieldTypesList, source.FieldTypesCount);
}

// Ties a check type to the element record expected for it and to the functions that build and
// compare such an element. The function pointers take void pointers so that one table can serve
// unrelated record types; make and expectCopy in a row must therefore agree on the same record.
struct ElementCase {
    char const* name;
    int32_t type;
    AuthenticityElement kind;
    void* (*make)(unsigned char seed);
    void (*expectCopy)(void const* copy, void const* source);
};

// One check type of each element record.
ElementCase const elementCases[] = {
    {"security feature", static_cast<int32_t>(0x80000000u), AuthenticityElement::securityFeature,
     makeSecurityFeature, expectSecurityFeatureCopy},
    {"ident", 0x20000, AuthenticityElement::ident, makeIdent, expectIdentCopy},
    {"fibres", 0x4000, AuthenticityElement::fibers, makeFibers, expectFibersCopy},
    {"security text", 0x40, AuthenticityElement::ocrSecurityText, makeSecurityText, expectSecurityTextCopy},
    {"photo ident", 0x100, AuthenticityElement::photoIdent, makePhotoIdent, expectPhotoIdentCopy},
};

// A bit of the check mask that names no element record.
constexpr int32_t opaqueType = 0x2000000;

// The elements array must come from new[], because releasing the result deletes that array.
// Whether the elements in it are released as well depends on the type given here. The result word
// is fixed at 1 so that the tests can look for it in the copy.
TAuthenticityCheckResult* makeResult(int32_t type, int32_t count, void** elements) {
    return new TAuthenticityCheckResult{type, 1, count, elements};
}

TEST(AuthenticityCopy, ElementRecordFollowsTheCheckType) {
    // Elements of an opaque type are not the library's to free: these live on the stack, so a
    // release that touched them would fail under the address checker.
    int opaqueElements[2] = {};
    // Five table rows make kinds 5 and the list 7 entries long: indexes 0 to 4 for the element
    // records, 5 for the opaque type and 6 for a null entry.
    constexpr size_t kinds = std::size(elementCases);
    auto* source = new TAuthenticityCheckList();
    source->Count = kinds + 2;
    // The empty parentheses zero the pointers, which is what makes the last entry null without an
    // assignment.
    source->List = new TAuthenticityCheckResult*[kinds + 2]();
    for (size_t i = 0; i < kinds; ++i) {
        ElementCase const& c = elementCases[i];
        EXPECT_EQ(authenticityElementOf(c.type), c.kind) << c.name;
        // The null in the middle shows that a copy keeps positions. Closing the gap would move the
        // second element to index 1 and fail the checks below. Seeds 1 and 2 make the two elements
        // different, so exchanging them is noticed as well.
        source->List[i] = makeResult(c.type, 3, heapArray<void*>({c.make(1), nullptr, c.make(2)}));
    }
    EXPECT_EQ(authenticityElementOf(opaqueType), AuthenticityElement::opaque);
    source->List[kinds] =
        makeResult(opaqueType, 2, heapArray<void*>({&opaqueElements[0], &opaqueElements[1]}));
    // source->List[kinds + 1] stays null.

    TAuthenticityCheckList* copy = Duplicate(source, static_cast<TAuthenticityCheckList*>(nullptr));
    // The loops below index the copied list up to the source's count, so count and array are
    // settled before that.
    ASSERT_EQ(copy->Count, source->Count);
    ASSERT_NE(value(copy->List), nullptr);
    EXPECT_NE(value(copy->List), value(source->List));
    for (size_t i = 0; i < kinds; ++i) {
        ElementCase const& c = elementCases[i];
        SCOPED_TRACE(c.name);
        TAuthenticityCheckResult const* const copied = copy->List[i];
        TAuthenticityCheckResult const* const original = source->List[i];
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, original);
        EXPECT_EQ(copied->Type, c.type);
        EXPECT_EQ(copied->Result, 1);
        ASSERT_EQ(copied->Count, 3);
        void** const elements = copied->List;
        ASSERT_NE(elements, nullptr);
        EXPECT_NE(elements, value(original->List));
        EXPECT_EQ(elements[1], nullptr);
        // Index 1 is the null slot, already checked above, so just the two filled slots go to the
        // comparison function of their record.
        for (size_t e : {0, 2}) {
            SCOPED_TRACE(e);
            ASSERT_NE(elements[e], nullptr);
            EXPECT_NE(elements[e], original->List[e]);
            c.expectCopy(elements[e], original->List[e]);
        }
    }
    // The opaque type keeps its count and gets no elements; the null entry stays null.
    EXPECT_EQ(copy->List[kinds]->Type, opaqueType);
    EXPECT_EQ(copy->List[kinds]->Count, 2);
    EXPECT_EQ(value(copy->List[kinds]->List), nullptr);
    EXPECT_EQ(copy->List[kinds + 1], nullptr);

    // Into a target that holds results: they are released first.
    TAuthenticityCheckList held{
        1, heapArray<TAuthenticityCheckResult*>({makeResult(0x4000, 1, heapArray<void*>({makeFibers(9)}))})};
    // The source here is the earlier copy, so this also shows that a copy can be copied in turn.
    // The fibre element that held started with has to be released by the call, or the leak checker
    // reports it.
    EXPECT_EQ(Duplicate(copy, held), &held);
    EXPECT_EQ(held.Count, source->Count);
    // Delete on a list frees the list record too, which a stack object cannot allow. A shallow
    // heap copy takes over the pointers instead, and held must not be used or released after this
    // line.
    Delete(new TAuthenticityCheckList(held));

    // The list form returns null because the record is gone, while the element records below are
    // emptied and handed back for the caller to delete.
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TAuthenticityCheckList*>(nullptr)), nullptr);
}

// A count of 2 without an array must be copied as it is, with no array made up for the missing
// entries. The source owns nothing and sits on the stack, so the copy alone is released.
TEST(AuthenticityCopy, ListWithoutArray) {
    TAuthenticityCheckList const source{2, nullptr};
    TAuthenticityCheckList* copy = Duplicate(&source, static_cast<TAuthenticityCheckList*>(nullptr));
    EXPECT_EQ(copy->Count, 2);
    EXPECT_EQ(value(copy->List), nullptr);
    EXPECT_EQ(Delete(copy), nullptr);
}

// Releases an element record in place and expects its kept rectangles unchanged and every
// other byte zero.
template <class T>
void expectReleaseKeeps(void* element, std::initializer_list<tagRECT T::*> kept) {
    // T must be the type the element was created with, as the void pointer carries no type
    // information. The rectangles are saved first because Delete works on the same memory.
    auto* record = static_cast<T*>(element);
    std::vector<tagRECT> before;
    for (tagRECT T::*member : kept) {
        before.push_back(record->*member);
        // A rectangle of zeros would look the same whether it was kept or cleared, so the fixture
        // must supply one with content for the check to mean anything.
        EXPECT_FALSE(allZero(before.back()));
    }
    EXPECT_EQ(Delete(record), record);
    size_t i = 0;
    for (tagRECT T::*member : kept) {
        // The saved rectangles are in the order of kept, and i walks them in step. Each one is
        // zeroed after its check, so the test of the whole record below can demand zero everywhere
        // without exceptions.
        EXPECT_EQ(std::memcmp(&(record->*member), &before[i++], sizeof(tagRECT)), 0);
        record->*member = tagRECT();
    }
    EXPECT_TRUE(allZero(*record));
    // Delete has released the owned blocks but not the record, so the record itself is freed here.
    delete record;
}

// Each lambda fixes the record type and names the rectangles that survive a release. The fibre
// record keeps none, so all its bytes must be zero; the security text record keeps two. Without
// captures the lambdas convert to the plain function pointers of the table.
TEST(AuthenticityCopy, ElementReleaseKeepsOnlyTheRectangles) {
    struct Case {
        char const* name;
        void* (*make)(unsigned char seed);
        void (*releaseAndCheck)(void* element);
    } const cases[] = {
        {"security feature", makeSecurityFeature,
         [](void* e) {
             expectReleaseKeeps<TSecurityFeatureCheck>(e, {&TSecurityFeatureCheck::ElementRect});
         }},
        {"ident", makeIdent, [](void* e) { expectReleaseKeeps<TIdentResult>(e, {&TIdentResult::Area}); }},
        {"fibres", makeFibers, [](void* e) { expectReleaseKeeps<TFibersType>(e, {}); }},
        {"security text", makeSecurityText,
         [](void* e) {
             expectReleaseKeeps<TOCRSecurityTextResult>(
                 e, {&TOCRSecurityTextResult::FieldRect, &TOCRSecurityTextResult::EtalonFieldRect});
         }},
        {"photo ident", makePhotoIdent,
         [](void* e) { expectReleaseKeeps<TPhotoIdentResult>(e, {&TPhotoIdentResult::Area}); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Seed 1 is odd, so the security feature element arrives with an area list and its release
        // has a block to free.
        c.releaseAndCheck(c.make(1));
    }
}

// RectCount stays 2 while one of its four arrays is missing, so the copy must decide about each
// array separately. The inner Delete frees the arrays and returns the record, which the outer
// delete then frees.
TEST(AuthenticityCopy, FibresWithoutAWidthArray) {
    auto* source = static_cast<TFibersType*>(makeFibers(3));
    delete[] source->Width;
    source->Width = nullptr;
    TFibersType* copy = Duplicate(source, static_cast<TFibersType*>(nullptr));
    EXPECT_EQ(value(copy->Width), nullptr);
    expectFibersCopy(copy, source);
    delete Delete(copy);
    delete Delete(source);
}

TEST(AuthenticityCopy, CheckResultElementForms) {
    TAuthenticityCheckResult source{0x4000, 2, 1, heapArray<void*>({makeFibers(4)})};
    // A given target is released in place (its security features go) and reused.
    TAuthenticityCheckResult target{1, 0, 2,
                                    heapArray<void*>({makeSecurityFeature(1), makeSecurityFeature(3)})};
    EXPECT_EQ(Duplicate(&source, &target), &target);
    EXPECT_EQ(target.Type, 0x4000);
    ASSERT_EQ(target.Count, 1);
    expectFibersCopy(target.List[0], source.List[0]);

    // A failed copy (a negative count with elements) leaves the target as it was.
    void** const before = target.List;
    // The array has one null slot, but the count is -1. The test expects std::bad_alloc before the
    // target is touched: the same List pointer and the same type must be there afterwards.
    TAuthenticityCheckResult negative{1, 0, -1, heapArray<void*>({nullptr})};
    EXPECT_THROW(Duplicate(&negative, target), std::bad_alloc);
    EXPECT_EQ(value(target.List), before);
    EXPECT_EQ(target.Type, 0x4000);
    // The array is freed by hand; its single slot is null, so there is no element to release.
    delete[] negative.List;

    // An opaque type with elements copies as its count alone.
    int opaque = 0;
    TAuthenticityCheckResult opaqueSource{opaqueType, 5, 1, heapArray<void*>({&opaque})};
    // The target still holds the fibre element from the first copy, which must be released
    // although the new type has no element record.
    Duplicate(&opaqueSource, target);
    EXPECT_EQ(target.Type, opaqueType);
    EXPECT_EQ(target.Count, 1);
    EXPECT_EQ(value(target.List), nullptr);

    // A check result is emptied in place and returned, so stack objects can be passed, unlike with
    // the list form.
    EXPECT_EQ(Delete(&source), &source);
    EXPECT_TRUE(allZero(source));
    EXPECT_EQ(Delete(&opaqueSource), &opaqueSource);  // deletes the pointer array only
    EXPECT_TRUE(allZero(opaqueSource));
    Delete(&target);
    EXPECT_EQ(Delete(static_cast<TAuthenticityCheckResult*>(nullptr)), nullptr);
    EXPECT_EQ(Duplicate(static_cast<TAuthenticityCheckResult*>(nullptr), &target), &target);
}

// Result type 58 carries a lone TIdentResult: the pointer copy makes it, Delete empties it and
// the container frees it.
TEST(AuthenticityCopy, IdentResultAsPayload) {
    auto* source = static_cast<TIdentResult*>(makeIdent(5));
    TIdentResult* copy = Duplicate(source, static_cast<TIdentResult*>(nullptr));
    ASSERT_NE(copy, nullptr);
    expectIdentCopy(copy, source);

    // The target starts with an image of its own, which the copy has to release before it
    // overwrites the container. As held is on the stack, Delete empties it and no delete follows.
    TIdentResult held{};
    held.Image = heapImage(2, 2, 0);
    EXPECT_EQ(Duplicate(copy, held), &held);
    expectIdentCopy(&held, source);
    Delete(&held);

    delete Delete(copy);
    delete Delete(source);
    EXPECT_EQ(Delete(static_cast<TIdentResult*>(nullptr)), nullptr);
}

TEST(AuthenticityCopy, AreaArrays) {
    struct Case {
        char const* name;
        bool rects;
        bool points;
    } const cases[] = {
        {"rectangles and point lists", true, true},
        {"point lists only", false, true},
        {"rectangles only", true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a complete area record and takes away the array it should lack,
        // using the same release steps an owner would need.
        TAreaArray* source = makeAreas(4);
        if (!c.rects) {
            delete[] source->List;
            source->List = nullptr;
        }
        if (!c.points) {
            // The first point list owns a block, so it has to go before the array that holds its
            // pointer. The second has a null pointer and needs nothing.
            Delete(source->Points[0]);
            delete[] source->Points;
            source->Points = nullptr;
        }
        TAreaArray* copy = Duplicate(source, static_cast<TAreaArray*>(nullptr));
        expectAreasCopy(copy, source);

        // The target has both arrays, so where the source lacks one, the old array must be
        // released and its pointer must end up null instead of keeping the previous data.
        TAreaArray* reused = makeAreas(8);
        EXPECT_EQ(Duplicate(source, reused), reused);
        expectAreasCopy(reused, source);

        for (TAreaArray* areas : {source, copy, reused}) {
            EXPECT_EQ(Delete(*areas), areas);
            EXPECT_TRUE(allZero(*areas));
            delete areas;
        }
    }

    // The target claims 4 points but its array holds one, so the release must not walk the points
    // by that count. Copying a source with a count and no array leaves count 3 and a null pointer,
    // so points owns nothing afterwards.
    TPointArraySDK points{4, heapArray({tagPOINT{1, 2}})};
    TPointArraySDK const countOnly{3, nullptr};
    EXPECT_EQ(Duplicate(&countOnly, points), &points);
    EXPECT_EQ(points.PointCount, 3);
    EXPECT_EQ(value(points.PointsList), nullptr);
    EXPECT_EQ(Delete(static_cast<TAreaArray*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TPointArraySDK*>(nullptr)), nullptr);
}

}  // namespace
