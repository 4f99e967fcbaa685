// Merging authenticity and graphics results into a holder: new pages and types are added, check
// lists are merged with the incoming checks first, image-comparison and barcode-format checks gain
// the elements they lack, the merged list keeps its record and loses its XML, and graphics fields
// found twice are kept once in a merged container placed last.
#include "rclhelp/authenticity/authenticity_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_graphics.h"
#include "rclhelp/authenticity/authenticity_test_support.h"
#include "support/result_records.h"

namespace {

using namespace authenticity_test;
using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;

// Fills an RclHolder with hand-built containers, merges incoming ones into it and checks which
// containers, checks, elements and fields remain, in which order and at which addresses. Addresses
// matter as much as values, since they show whether the merge copied a payload, reused it or
// changed it in place. The authenticity tests go from whole containers down to check lists and
// single elements, and the graphics tests compare fields by type and rectangle. Lists under test
// are either released to the holder or kept by a ListPtr, never both, so that each is freed once.
constexpr uint32_t kIrB900 = 0x2;
constexpr uint32_t kImagePattern = 0x4;
constexpr uint32_t kBarcodeFormat = 0x10000;
constexpr uint32_t kFingerprint = 0x100000;
constexpr uint32_t kLiveness = 0x200000;

// A type-20 container over a heap list, as the library makes it; the holder it is added to with
// ownership frees it.
TResultContainer authRecord(TAuthenticityCheckList* list, int page = 0, int type = 20) {
    // The record only points at the list. Callers pass release() when the holder is to own it
    // through addWithOwnership, and get() when the test's ListPtr keeps it. Mixing the two would
    // free the list twice or not at all.
    TResultContainer record = resultRecord(type, list, page);
    record.buf_length = 8;
    return record;
}

// Packed record members are read by value before gtest binds a reference to them.
template <class T>
T value(T member) {
    return member;
}

char* heapXml(char const* text) {
    // The extra byte is for the terminator. The buffer comes from new[], so whoever owns it must
    // free it with delete[], as the graphics test does with its own.
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

TAuthenticityCheckList* payloadOf(TResultContainer const* record) {
    return static_cast<TAuthenticityCheckList*>(record->buffer);
}

// Lists an image-comparison check's elements as (type, id) pairs in list order. The elements are
// untyped pointers and the cast is unchecked, so it must not be given a barcode-format check,
// whose elements are of another kind.
std::vector<std::pair<uint16_t, uint16_t>> identsOf(TAuthenticityCheckResult const& check) {
    std::vector<std::pair<uint16_t, uint16_t>> ids;
    for (int32_t i = 0; i < check.Count; ++i) {
        auto const* const element = static_cast<TIdentResult const*>(check.List[i]);
        ids.emplace_back(element->ElementType, element->ElementID);
    }
    return ids;
}

TEST(AuthenticityMerge, NullInputsChangeNothing) {
    RclHolder holder;
    // The holder starts with one check, so that an added container, a lost one or a changed list
    // would all show after the four calls.
    holder.addWithOwnership(authRecord(checkList({check(kIrB900, 1)}).release()));
    rclhelp::mergeCorrespondingAuthResults(holder, nullptr);
    rclhelp::mergeAuthenticityResults(holder, nullptr);
    rclhelp::mergeCorrespondingGraphicResults(holder, nullptr);
    rclhelp::mergeGraphicResults(holder, nullptr, 6);
    ASSERT_EQ(holder.getRcList().size(), 1u);
    EXPECT_EQ(typesOf(*payloadOf(holder.getRcList()[0])), (std::vector<uint32_t>{kIrB900}));
}

TEST(AuthenticityMerge, AnotherPageIsAdded) {
    RclHolder holder;
    TAuthenticityCheckList* const pageZero = checkList({check(kIrB900, 1)}).release();
    holder.addWithOwnership(authRecord(pageZero, 0));
    // The incoming list has the same container type but page 1, so it finds no partner on page 0.
    // It is freed with this test's ListPtr, which is why the holder needs a copy of its own.
    ListPtr incoming = checkList({check(kImagePattern, 0)});
    std::vector<TResultContainer> records = {authRecord(incoming.get(), 1)};
    // The cast gives an lvalue whose address can be passed on. The list has to last only for this
    // call, as the holder keeps copies and not the list itself.
    rclhelp::mergeCorrespondingAuthResults(holder,
                                           &static_cast<TResultContainerList const&>(listOf(records)));

    std::vector<TResultContainer*> const held = holder.getRcList(20);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(value(held[0]->buffer), pageZero);
    EXPECT_EQ(typesOf(*pageZero), (std::vector<uint32_t>{kIrB900}));
    EXPECT_EQ(held[1]->page_idx, 1);
    EXPECT_NE(value(held[1]->buffer), incoming.get());  // a copy
    EXPECT_EQ(typesOf(*payloadOf(held[1])), (std::vector<uint32_t>{kImagePattern}));
    EXPECT_TRUE(holder.owns(held[1]));
}

TEST(AuthenticityMerge, IncomingChecksFirstAndTheRecordKept) {
    RclHolder holder;
    // The existing pattern check has result 0 and the incoming one 1, so the surviving result
    // tells which was kept. The expected list is the incoming pattern check followed by the
    // existing kIrB900 check, which has no twin.
    TAuthenticityCheckList* const existing =
        checkList({check(kIrB900, 1), check(kImagePattern, 0)}).release();
    TResultContainer record = authRecord(existing);
    record.XML_buffer = heapXml("<old/>");
    record.XML_length = 6;
    record.light = 6;
    record.list_idx = 3;
    holder.addWithOwnership(record);
    ListPtr incoming = checkList({check(kImagePattern, 1)});
    std::vector<TResultContainer> records = {authRecord(incoming.get())};
    records[0].list_idx = 3;
    rclhelp::mergeAuthenticityResults(holder, &records[0]);

    std::vector<TResultContainer*> const held = holder.getRcList();
    ASSERT_EQ(held.size(), 1u);
    // The list object keeps its address while its contents are exchanged, so pointers to it held
    // elsewhere stay valid. Pointers to the checks inside do not: the replaced pattern check is
    // gone.
    EXPECT_EQ(value(held[0]->buffer), existing);  // the same record, new contents
    EXPECT_EQ(typesOf(*existing), (std::vector<uint32_t>{kImagePattern, kIrB900}));
    EXPECT_EQ(existing->List[0]->Result, 1);  // the incoming check replaced the existing one
    EXPECT_EQ(existing->List[1]->Result, 1);
    EXPECT_EQ(value(held[0]->XML_buffer), nullptr);
    EXPECT_EQ(held[0]->XML_length, 0u);
    EXPECT_EQ(held[0]->light, 6u);
    EXPECT_EQ(held[0]->list_idx, 3);
    EXPECT_EQ(held[0]->buf_length, 8u);
    // The incoming list is the caller's and unchanged.
    EXPECT_EQ(typesOf(*incoming), (std::vector<uint32_t>{kImagePattern}));
}

TEST(AuthenticityMerge, BorrowedRecordLosesItsXmlWithoutFreeingIt) {
    // The text is an array on the stack, so freeing it would be an error. The holder does not own
    // this record and may only clear its own pointer and length.
    char xml[] = "<kept/>";
    ListPtr existing = checkList({check(kIrB900, 1)});
    std::vector<TResultContainer> own = {authRecord(existing.get())};
    own[0].XML_buffer = xml;
    own[0].XML_length = 7;
    RclHolder holder;
    // The holder gets its own container record, which is why own[0] still has its XML afterwards.
    // The payload is shared, so the merged checks appear in the test's own list as well.
    holder.addNoCopy(own);
    ListPtr incoming = checkList({check(kImagePattern, 1)});
    TResultContainer const record = authRecord(incoming.get());
    rclhelp::mergeAuthenticityResults(holder, &record);
    TResultContainer const* const held = holder.getRcList()[0];
    EXPECT_EQ(value(held->XML_buffer), nullptr);
    EXPECT_EQ(held->XML_length, 0u);
    EXPECT_EQ(value(own[0].XML_buffer), xml);
    EXPECT_EQ(typesOf(*existing), (std::vector<uint32_t>{kImagePattern, kIrB900}));
}

TEST(AuthenticityMerge, NullPayloads) {
    // An existing container without payload is replaced by a copy of the incoming one.
    RclHolder holder;
    TResultContainer empty = resultRecord(20, nullptr);
    // The payload-less container has to be removed as well as replaced, otherwise two containers
    // of type 20 would be found. The type-1 container next to it is not part of the merge.
    holder.addWithOwnership(empty);
    holder.addWithOwnership(resultRecord(1, nullptr));
    ListPtr incoming = checkList({check(kImagePattern, 1)});
    TResultContainer const record = authRecord(incoming.get());
    rclhelp::mergeAuthenticityResults(holder, &record);
    std::vector<TResultContainer*> held = holder.getRcList(20);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_NE(value(held[0]->buffer), nullptr);
    EXPECT_NE(value(held[0]->buffer), incoming.get());
    EXPECT_EQ(typesOf(*payloadOf(held[0])), (std::vector<uint32_t>{kImagePattern}));

    // An incoming container without payload leaves the existing one.
    TResultContainer const nothing = resultRecord(20, nullptr);
    // The address is remembered to show that the held list is neither freed nor copied again when
    // nothing comes in.
    TAuthenticityCheckList* const before = payloadOf(held[0]);
    rclhelp::mergeAuthenticityResults(holder, &nothing);
    held = holder.getRcList(20);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(value(held[0]->buffer), before);
    EXPECT_EQ(typesOf(*before), (std::vector<uint32_t>{kImagePattern}));
}

TEST(AuthenticityMerge, ImageComparisonElementsAreJoined) {
    struct Case {
        char const* name;
        uint32_t type;
        std::vector<std::pair<uint16_t, uint16_t>> existing;  // (type, id), results 0
        std::vector<std::pair<uint16_t, uint16_t>> expected;
        int expectedResult;
    };
    // In each case the incoming check has one element (1, 1) with result 1 and a check result of
    // 7, a marker. An appended element, always of result 0 here, makes the result be worked out
    // anew as 0; without one the 7 stays. In the third case (1, 1) is a twin and is skipped, so
    // (2, 1) and (1, 3) follow the incoming element.
    Case const cases[] = {
        {"liveness gains (1, 2)", kLiveness, {{1, 1}, {1, 2}}, {{1, 1}, {1, 2}}, 0},
        {"liveness already has (1, 1)", kLiveness, {{1, 1}}, {{1, 1}}, 7},
        {"fingerprints gain two", kFingerprint, {{2, 1}, {1, 1}, {1, 3}}, {{1, 1}, {2, 1}, {1, 3}}, 0},
        {"same id of another element type is new", kLiveness, {{2, 1}}, {{1, 1}, {2, 1}}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> existingElements;
        for (auto const& [type, id] : c.existing) {
            existingElements.push_back(ident(type, id, 0));
        }
        ListPtr existing = checkList({check(c.type, 0, existingElements)});
        TAuthenticityCheckResult* const incomingCheck = check(c.type, 7, {ident(1, 1, 1)});
        ListPtr incoming = checkList({incomingCheck});
        std::vector<TAuthenticityCheckResult*> const merged =
            rclhelp::mergeAuthCheckLists(*existing, *incoming);
        ASSERT_EQ(merged.size(), 1u);
        // The returned vector points at the checks themselves, not at copies: the incoming check
        // was extended in place and stands for both.
        EXPECT_EQ(merged[0], incomingCheck);
        EXPECT_EQ(identsOf(*incomingCheck), c.expected);
        EXPECT_EQ(incomingCheck->Result, c.expectedResult);
        // The appended elements are the incoming check's own copies.
        for (int32_t i = 1; i < incomingCheck->Count; ++i) {
            for (int32_t j = 0; j < existing->List[0]->Count; ++j) {
                EXPECT_NE(incomingCheck->List[i], existing->List[0]->List[j]);
            }
        }
    }
}

TEST(AuthenticityMerge, ImageComparisonResultAfterGrowing) {
    struct Case {
        char const* name;
        uint16_t incomingResult;
        std::vector<uint16_t> existingResults;  // elements (1, 2), (1, 3), ...
        int expected;
    };
    // A single 0 makes the result 0. Without one, any 1 makes it 1, and only elements that are all
    // 2 leave it at 2. For example, 1 joined by 2, 0 and 1 gives 0, while 2 joined by 1 gives 1.
    Case const cases[] = {
        {"all passed", 1, {1}, 1},
        {"one failed", 1, {2, 0, 1}, 0},
        {"none done", 2, {2}, 2},
        {"passed and not done", 2, {1}, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> elements;
        for (std::size_t i = 0; i < c.existingResults.size(); ++i) {
            // The ids start at 2 so that none equals the target's element (1, 1). Every element is
            // therefore appended, and the starting result 5 is replaced in each case.
            elements.push_back(ident(1, static_cast<uint16_t>(2 + i), c.existingResults[i]));
        }
        TAuthenticityCheckResult* const target = check(kLiveness, 5, {ident(1, 1, c.incomingResult)});
        ListPtr targets = checkList({target});
        ListPtr sources = checkList({check(kLiveness, 5, elements)});
        mergeIdentResultAuthResults(target, sources->List[0]);
        EXPECT_EQ(target->Result, c.expected);
    }
}

TEST(AuthenticityMerge, BarcodeFormatResultAfterGrowing) {
    struct Case {
        char const* name;
        uint16_t incoming;
        uint16_t existing;
        int existingType;
        int expected;
    };
    // Unlike in the image comparison, order counts here: a 0 in either place gives 0, otherwise
    // the first element's value holds, so [2, 1] gives 2 and not 1. The incoming element comes
    // first. In the last case both elements have type 5, so nothing is appended and the marker 9
    // stays even though the existing element is 0.
    Case const cases[] = {
        {"[2, 1] gives 2", 2, 1, 6, 2},
        {"[1, 2] gives 1", 1, 2, 6, 1},
        {"[1, 0] gives 0", 1, 0, 6, 0},
        {"[0, 1] gives 0", 0, 1, 6, 0},
        {"a twin element adds nothing", 1, 0, 5, 9},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TAuthenticityCheckResult* const incomingCheck = check(kBarcodeFormat, 9, {feature(5, c.incoming)});
        ListPtr incoming = checkList({incomingCheck});
        ListPtr existing = checkList({check(kBarcodeFormat, 0, {feature(c.existingType, c.existing)})});
        rclhelp::mergeAuthCheckLists(*existing, *incoming);
        EXPECT_EQ(incomingCheck->Result, c.expected);
        EXPECT_EQ(incomingCheck->Count, c.existingType == 5 ? 1 : 2);
    }
}

TEST(AuthenticityMerge, CheckListOrder) {
    // Existing checks without an incoming twin follow the incoming checks in their order; a repeated
    // existing type joins the first existing check of that type already appended.
    ListPtr existing = checkList({check(kIrB900, 1), nullptr, check(kLiveness, 0, {ident(1, 2, 0)}),
                                  check(0x8, 1), check(kLiveness, 0, {ident(1, 3, 1)})});
    TAuthenticityCheckResult* const pattern = check(kImagePattern, 1);
    ListPtr incoming = checkList({pattern, nullptr});
    std::vector<TAuthenticityCheckResult*> const merged = rclhelp::mergeAuthCheckLists(*existing, *incoming);
    // Five entries remain of seven: the incoming null keeps its place, the existing null is
    // dropped, and the second liveness check is absorbed by the first. Code that walks the merged
    // vector must therefore expect null entries.
    ASSERT_EQ(merged.size(), 5u);
    EXPECT_EQ(merged[0], pattern);
    EXPECT_EQ(merged[1], nullptr);
    EXPECT_EQ(merged[2], existing->List[0]);
    EXPECT_EQ(merged[3], existing->List[2]);
    EXPECT_EQ(merged[4], existing->List[3]);
    EXPECT_EQ(identsOf(*existing->List[2]), (std::vector<std::pair<uint16_t, uint16_t>>{{1, 2}, {1, 3}}));
}

TEST(AuthenticityMerge, OneCheckAndEveryAuthenticityType) {
    RclHolder holder;
    ListPtr keep = checkList({check(kIrB900, 1)});
    // This overload takes a single check with a container type and page. The holder is empty, so a
    // new container is made around a copy of the check, with light and buf_length left at 0.
    rclhelp::mergeAuthenticityResults(holder, *keep->List[0], 34, 2);
    std::vector<TResultContainer*> held = holder.getRcList();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->result_type, 34);
    EXPECT_EQ(held[0]->page_idx, 2);
    EXPECT_EQ(held[0]->light, 0u);
    EXPECT_EQ(held[0]->buf_length, 0u);
    ASSERT_EQ(payloadOf(held[0])->Count, 1);
    EXPECT_NE(payloadOf(held[0])->List[0], keep->List[0]);

    ListPtr authenticity = checkList({check(kImagePattern, 1)});
    ListPtr fingerprints = checkList({check(kFingerprint, 1)});
    ListPtr graphicsLike = checkList({check(kIrB900, 1)});
    // The records are listed as 39, 58, 20, so the expected order comes from the merge and not
    // from the list. Type 58 is not merged although it carries a check list, which leaves the
    // earlier 34 plus two new containers.
    std::vector<TResultContainer> records = {authRecord(fingerprints.get(), 0, 39),
                                             authRecord(graphicsLike.get(), 0, 58),
                                             authRecord(authenticity.get(), 0, 20)};
    rclhelp::mergeCorrespondingAuthResults(holder,
                                           &static_cast<TResultContainerList const&>(listOf(records)));
    held = holder.getRcList();
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[1]->result_type, 20);  // types merged in the order 20, 34, 39
    EXPECT_EQ(held[2]->result_type, 39);
}

// A graphics payload over fields kept by the test, each with a small image (a copy of the payload
// keeps only fields that have one).
struct Graphics {
    explicit Graphics(std::vector<std::pair<int, tagRECT>> const& fields) {
        for (auto const& [type, rect] : fields) {
            images.push_back(common::container::createRic(4, 4, 1));
            TDocGraphicField field{};
            field.FieldType = type;
            field.FieldRect = rect;
            // This copies the image's header only. The pixels stay with the pointer in images,
            // which must live as long as the field does.
            field.image = *images.back();
            values.push_back(field);
        }
        info.nFields = static_cast<uint32_t>(values.size());
        // The address is taken after the loop because push_back may move the array while it grows.
        info.pArrayFields = values.data();
    }
    // A copied object's info would still point at the first object's fields, and records made
    // earlier point at this very info, so copying is ruled out.
    Graphics(Graphics const&) = delete;
    TResultContainer record(int type = 6, unsigned light = 6, int page = 0, int list = 0) {
        TResultContainer made = resultRecord(type, &info, page, list);
        made.light = light;
        made.buf_length = 8;
        return made;
    }

    std::vector<common::container::RawImagePtr> images;
    std::vector<TDocGraphicField> values;
    TDocGraphicsInfo info{};
};

// The type and left edge are enough to tell two fields of the same type apart, such as the two 205
// fields at 0 and 60. The payload must not be null.
std::vector<std::pair<int, int>> fieldsOf(TResultContainer const* record) {
    std::vector<std::pair<int, int>> fields;
    auto const* const info = static_cast<TDocGraphicsInfo const*>(record->buffer);
    for (uint32_t i = 0; i < info->nFields; ++i) {
        fields.emplace_back(info->pArrayFields[i].FieldType, info->pArrayFields[i].FieldRect.left);
    }
    return fields;
}

TEST(GraphicsMerge, OverlappingFieldsKeptOnceAndTheMergedContainerLast) {
    Graphics existing({{201, {0, 0, 100, 100}}, {203, {300, 0, 400, 100}}, {205, {0, 200, 100, 300}}});
    // The 201 rectangles share 90 x 90 = 8100 of 10000 units, the 205 ones only 40 x 100 = 4000.
    // The incoming fields come first in the result, followed by the existing ones that were not
    // dropped: 203 and the old 205.
    Graphics incoming({{201, {10, 10, 110, 110}}, {205, {60, 200, 160, 300}}, {207, {500, 0, 600, 100}}});
    RclHolder holder;
    TResultContainer existingRecord = existing.record();
    existingRecord.XML_buffer = heapXml("<graphics/>");
    existingRecord.XML_length = 11;
    holder.addCopy(existingRecord);
    // addCopy has duplicated the XML, so the test frees its own buffer at once. The holder must
    // not refer to it after this line.
    delete[] existingRecord.XML_buffer;
    // This container is added after the graphics one, so the merged container can end up last only
    // if it is really moved there and not updated in place.
    holder.addWithOwnership(resultRecord(1, nullptr));
    TResultContainer const incomingRecord = incoming.record();
    rclhelp::mergeGraphicResults(holder, &incomingRecord, 6);

    std::vector<TResultContainer*> const held = holder.getRcList();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]->result_type, 1);
    TResultContainer const* const merged = held[1];
    EXPECT_EQ(merged->result_type, 6);
    EXPECT_EQ(merged->light, 6u);
    EXPECT_EQ(merged->buf_length, 8u);
    EXPECT_EQ(value(merged->XML_buffer), nullptr);
    EXPECT_TRUE(holder.owns(merged));
    // 201 overlaps by 81 %: the incoming one stays. 205 overlaps by 40 %: both stay.
    EXPECT_EQ(fieldsOf(merged),
              (std::vector<std::pair<int, int>>{{201, 10}, {205, 60}, {207, 500}, {203, 300}, {205, 0}}));
    EXPECT_EQ(existing.info.nFields, 3u);  // the caller's records are untouched
    EXPECT_EQ(incoming.info.nFields, 3u);
}

TEST(GraphicsMerge, WhichContainerJoins) {
    struct Case {
        char const* name;
        unsigned light;
        int page;
        int list;
        std::size_t expectedContainers;
    };
    // Each case after the first differs from the existing container in exactly one property, so a
    // second container can be put down to that property alone. The fields have different types and
    // cannot be dropped as duplicates.
    Case const cases[] = {
        {"same light, page and list", 6, 0, 0, 1},
        {"another light", 128, 0, 0, 2},
        {"another page", 6, 1, 0, 2},
        {"another list index", 6, 0, 1, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics existing({{201, {0, 0, 100, 100}}});
        Graphics incoming({{203, {0, 0, 100, 100}}});
        RclHolder holder;
        holder.addCopy(existing.record());
        TResultContainer const record = incoming.record(6, c.light, c.page, c.list);
        rclhelp::mergeGraphicResults(holder, &record, 6);
        EXPECT_EQ(holder.getRcList(6).size(), c.expectedContainers);
    }
}

TEST(GraphicsMerge, NullPayloadsAndEveryGraphicsType) {
    Graphics incoming({{201, {0, 0, 100, 100}}});
    RclHolder holder;
    TResultContainer empty = resultRecord(6, nullptr);
    // The light must equal that of the incoming record, which is 6 by default. With another one
    // the empty container would not be matched and would stay beside the new one.
    empty.light = 6;
    holder.addWithOwnership(empty);
    TResultContainer const record = incoming.record();
    rclhelp::mergeGraphicResults(holder, &record, 6);
    std::vector<TResultContainer*> held = holder.getRcList(6);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_NE(value(held[0]->buffer), nullptr);
    EXPECT_NE(value(held[0]->buffer), &incoming.info);
    TResultContainer const nothing = resultRecord(6, nullptr);
    rclhelp::mergeGraphicResults(holder, &nothing, 6);
    EXPECT_EQ(holder.getRcList(6).size(), 1u);

    Graphics portrait({{207, {0, 0, 10, 10}}});
    // The same payload stands behind all records, which works because the holder copies it for
    // each container. The list order differs from the expected 6, 38, 32, 35, 19, so the merge
    // follows its own order of types.
    std::vector<TResultContainer> records = {portrait.record(19), portrait.record(32), portrait.record(20),
                                             portrait.record(35), portrait.record(38), portrait.record(6)};
    // The payload is graphics data, not a check list, so under type 20 it must not be read as one.
    // The type is also missing from the expected result.
    records[2].buffer = nullptr;  // an authenticity type: not a graphics merge
    RclHolder all;
    rclhelp::mergeCorrespondingGraphicResults(all,
                                              &static_cast<TResultContainerList const&>(listOf(records)));
    std::vector<int> types;
    for (TResultContainer const* const container : all.getRcList()) {
        types.push_back(container->result_type);
    }
    EXPECT_EQ(types, (std::vector<int>{6, 38, 32, 35, 19}));
}

}  // namespace
