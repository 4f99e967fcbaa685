// The result-container wrappers over the library's records: single-container moves and setters,
// the searches with light priority, the growth and reallocation of the owning list, and the
// questions asked of a list (pages, image sizes, resolution, sample path, appends by reference).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "legacy/core/result_container.h"
#include "support/result_records.h"

namespace {

using paravon_test::listOf;
using paravon_test::resultRecord;

// Looks at raw bytes, padding included, so it also covers members that no accessor reaches. A
// length of 0 gives true without reading p.
bool allZero(void const* p, size_t n) {
    auto const* bytes = static_cast<unsigned char const*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Assigning through the base part makes the view point at the vector's own storage; no container
// is copied. The vector must outlive the view and must not reallocate while the view is in use.
CResultContainerListR viewOf(std::vector<TResultContainer>& records) {
    CResultContainerListR view;
    static_cast<TResultContainerList&>(view) = listOf(records);
    return view;
}

// Stores the light word as given, flag bits included, so that the searches have to do the masking
// themselves. The record has no payload.
TResultContainer lit(int type, uint32_t light, int page = 0) {
    TResultContainer record = resultRecord(type, nullptr, page);
    record.light = light;
    return record;
}

// A raw image that only has a header; the wrappers read nothing else.
struct RawImage {
    tagBITMAPINFO header{};
    TRawImageContainer container{};

    RawImage(int width, int height, int pelsPerMeter = 0) {
        header.bmiHeader.biSize = 40;
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = height;
        header.bmiHeader.biXPelsPerMeter = pelsPerMeter;
        // The container points at the header inside the same object. A copied RawImage would still
        // point at the header of the original, so the tests keep named objects and pass the
        // address of their container.
        container.bmi = &header;
    }
};

// Distinct payload addresses that the wrappers only pass along.
void* tag(uintptr_t n) {
    // tag(0) is 0x1000 and so differs from null, and neighbours lie 16 bytes apart. Nothing may be
    // read through these addresses.
    return reinterpret_cast<void*>(0x1000 + n * 0x10);
}

TEST(CResultContainer, StartsAllZeroAndMasksTheLightFlags) {
    CResultContainer c;
    EXPECT_TRUE(allZero(&c, sizeof(c)));

    struct Case {
        // The getter clears the top four bits: 0xF0000006 gives 6, and 0x10000000, which is
        // nothing but a flag, gives 0. The stored word keeps them, so code that reads the member
        // directly must mask it.
        uint32_t word;
        uint32_t light;
    } const cases[] = {{0xF0000006u, 6u}, {6u, 6u}, {0x10000000u, 0u}, {0x0FFFFFFFu, 0x0FFFFFFFu}, {0u, 0u}};
    for (Case const& k : cases) {
        SCOPED_TRACE(k.word);
        EXPECT_EQ(c.setLight(static_cast<eZAVO_Lights>(k.word)), 0);
        EXPECT_EQ(c.TResultContainer::light, k.word) << "the whole word is stored";
        EXPECT_EQ(static_cast<uint32_t>(c.light()), k.light);
    }
}

TEST(CResultContainer, SettersStoreTheirFields) {
    CResultContainer c;
    // Without a length argument the setter writes a buf_length of 8, and without a page argument
    // it writes page 0.
    EXPECT_EQ(c.setInternalPointer(tag(1), ZAVO_ResultType_RawImage), 0);
    EXPECT_EQ(c.internalPointer(), tag(1));
    EXPECT_EQ(c.buf_length, 8u);
    EXPECT_EQ(c.type(), ZAVO_ResultType_RawImage);
    EXPECT_EQ(c.page(), 0);

    EXPECT_EQ(c.setInternalPointer(tag(2), ZAVO_ResultType_Graphics, 3), 0);
    EXPECT_EQ(c.internalPointer(), tag(2));
    EXPECT_EQ(c.buf_length, 8u);
    EXPECT_EQ(c.type(), ZAVO_ResultType_Graphics);
    EXPECT_EQ(c.page(), 3);

    // Here the second argument is the length and not the type. Page 3 from the call before
    // survives, so the order of these calls matters to the check.
    EXPECT_EQ(c.setInternalPointer(tag(3), 123, ZAVO_ResultType_FileImage), 0);
    EXPECT_EQ(c.internalPointer(), tag(3));
    EXPECT_EQ(c.buf_length, 123u);
    EXPECT_EQ(c.type(), ZAVO_ResultType_FileImage);
    EXPECT_EQ(c.page(), 3) << "the length form keeps the page";

    EXPECT_EQ(c.setType(ZAVO_ResultType_BarCodes), 0);
    EXPECT_EQ(c.type(), ZAVO_ResultType_BarCodes);
    EXPECT_EQ(c.setListIndx(7), 0);
    EXPECT_EQ(c.list_idx, 7);
}

TEST(CResultContainer, MoveLeavesTheSourceWithoutPayload) {
    CResultContainer src;
    src.setInternalPointer(tag(5), ZAVO_ResultType_RawImage, 2);
    src.setLight(static_cast<eZAVO_Lights>(0x80000018u));
    src.XML_length = 17;
    src.XML_buffer = static_cast<char*>(tag(6));
    src.setListIndx(4);
    // A snapshot of the base record, taken before the move because moving changes the source.
    TResultContainer const before = src;

    CResultContainer dst;
    dst.moveFrom(src);
    EXPECT_EQ(std::memcmp(static_cast<TResultContainer*>(&dst), &before, sizeof(before)), 0);

    // Only the result type, the length and the payload pointer are reset, to 100, 8 and null. The
    // light word, the indexes and the XML fields stay, so after the move both containers hold the
    // same XML address.
    EXPECT_EQ(src.result_type, 100);
    EXPECT_EQ(src.buf_length, 8u);
    EXPECT_EQ(src.internalPointer(), nullptr);
    EXPECT_EQ(src.TResultContainer::light, 0x80000018u);
    EXPECT_EQ(src.XML_length, 17u);
    EXPECT_EQ(static_cast<void*>(src.XML_buffer), tag(6));
    EXPECT_EQ(src.list_idx, 4);
    EXPECT_EQ(src.page_idx, 2);
}

TEST(CResultContainer, MovingIntoItselfKeepsThePayload) {
    // Emptying the source after copying onto itself would lose the only pointer to the payload.
    CResultContainer c;
    c.setInternalPointer(tag(8), ZAVO_ResultType_RawImage);
    c.moveFrom(c);
    EXPECT_EQ(c.internalPointer(), tag(8));
    EXPECT_EQ(c.type(), ZAVO_ResultType_RawImage);
}

TEST(CResultContainer, ByRefCopySharesPayloadAndText) {
    CResultContainer src;
    src.setInternalPointer(tag(9), ZAVO_ResultType_Graphics, 1);
    src.XML_buffer = static_cast<char*>(tag(10));
    CResultContainer dst;
    dst.dublicateByRefFrom(src);
    // The copy is equal byte for byte, payload and XML pointers included. Two containers now name
    // one payload, and a change made through either is seen by both.
    EXPECT_EQ(std::memcmp(&dst, &src, sizeof(src)), 0);
    EXPECT_EQ(src.internalPointer(), tag(9)) << "the source keeps its payload";
}

TEST(CResultContainerListR, ElementAccessStopsAtTheCount) {
    std::vector<TResultContainer> records{lit(1, 6), lit(2, 6)};
    CResultContainerListR view = viewOf(records);
    EXPECT_EQ(view.count(), 2);
    EXPECT_EQ(static_cast<void*>(view.list()), static_cast<void*>(records.data()));
    EXPECT_EQ(static_cast<void*>(view.container(1)), static_cast<void*>(&records[1]));
    EXPECT_EQ(static_cast<void*>(view[0]), static_cast<void*>(&records[0]));
    EXPECT_EQ(view.container(2), nullptr);
    // As size_t, -1 is the largest value, so one unsigned comparison with the count rejects
    // negative and too large indexes alike.
    EXPECT_EQ(view[static_cast<size_t>(-1)], nullptr) << "compared unsigned";

    CResultContainerListR empty;
    // An empty view gives null for index 0 too, so callers can test the result without asking for
    // the count first.
    EXPECT_EQ(empty.container(0), nullptr);
}

// Ten containers: a type-1 light-24 container at 2, a type-1 container with light 6 and flag bits
// at 9, other types elsewhere.
std::vector<TResultContainer> priorityList() {
    // The filler containers have light 6 as well but type 2, so a search that forgot to compare
    // the type would stop at position 0.
    std::vector<TResultContainer> records(10, lit(2, 6));
    records[2] = lit(1, 24);
    records[5] = lit(1, 128);
    // The one type-1 container whose masked light is 6. It stands last, so that a match on it
    // shows the order of the lights winning over the order of the containers.
    records[9] = lit(1, 0xF0000006u);
    return records;
}

// The lights are tried in turn, each over the whole list from the start position, before the next
// one is considered. For {6, any} the pass for 6 reaches position 9 and ends the search, although
// position 2 would satisfy "any". For {24, 6} the first pass already ends at 2.
TEST(CResultContainerListR, LightListIsAPriorityOrder) {
    std::vector<TResultContainer> records = priorityList();
    CResultContainerListR view = viewOf(records);
    // The value -1 stands for any light. An empty list of lights does not mean the same: it
    // matches nothing.
    auto const light = [](int64_t v) { return static_cast<eZAVO_Lights>(v); };

    struct Case {
        char const* name;
        std::vector<eZAVO_Lights> lights;
        int start;
        int expected;  // position, or -1 for null
    } const cases[] = {
        {"light 6 beats an earlier container under any light", {light(6), light(-1)}, 0, 9},
        {"first light with a match wins", {light(24), light(6)}, 0, 2},
        {"any light takes the first", {light(-1)}, 0, 2},
        {"flag bits are masked off", {light(6)}, 0, 9},
        {"start skips earlier ones", {light(-1)}, 3, 5},
        {"no light matches", {light(8), light(16)}, 0, -1},
        {"empty light list", {}, 0, -1},
        {"start at the count", {light(-1)}, 10, -1},
        {"negative start", {light(-1)}, -1, -1},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // A start equal to the count or below 0 gives null, so a caller can continue from the last
        // position plus one without a check of its own.
        CResultContainer* found = view.find(ZAVO_ResultType_RawImage, k.lights, k.start);
        if (k.expected < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Comparing addresses shows that the search returns the caller's own record and not a
            // copy.
            EXPECT_EQ(static_cast<void*>(found),
                      static_cast<void*>(&records[static_cast<size_t>(k.expected)]));
        }
    }
}

TEST(CResultContainerListR, SingleLightSearchReportsThePosition) {
    // With light 6 and page 1, position 0 fails on the page, position 1 on both, and position 2
    // matches because 0x40000006 masks to 6. Position 3 has the right light and page but another
    // type.
    std::vector<TResultContainer> records{lit(1, 6, 0), lit(1, 24, 0), lit(1, 0x40000006u, 1), lit(5, 6, 1)};
    CResultContainerListR view = viewOf(records);
    auto const light = [](int64_t v) { return static_cast<eZAVO_Lights>(v); };

    struct Case {
        char const* name;
        eZAVO_ResultType type;
        int64_t light;
        int start;
        // Page -1 accepts all pages; any other value must equal the container's page.
        int page;
        int expected;
    } const cases[] = {
        {"first of the light", ZAVO_ResultType_RawImage, 6, 0, -1, 0},
        {"masked light on page 1", ZAVO_ResultType_RawImage, 6, 0, 1, 2},
        {"from a later start", ZAVO_ResultType_RawImage, 6, 1, -1, 2},
        {"any light, any page", ZAVO_ResultType_RawImage, -1, 1, -1, 1},
        {"other type", ZAVO_ResultType_BarCodes, -1, 0, 1, 3},
        {"no page 2", ZAVO_ResultType_RawImage, -1, 0, 2, -1},
        {"no such light", ZAVO_ResultType_RawImage, 128, 0, -1, -1},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // 99 is no valid position here, so the check can tell an index that was written from one
        // left alone.
        int index = 99;
        CResultContainer* found = view.find(k.type, light(k.light), k.start, &index, k.page);
        // A search that runs and finds nothing writes -1.
        EXPECT_EQ(index, k.expected);
        if (k.expected < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(static_cast<void*>(found),
                      static_cast<void*>(&records[static_cast<size_t>(k.expected)]));
        }
        EXPECT_EQ(view.find(k.type, light(k.light), k.start, nullptr, k.page), found) << "index is optional";
    }

    int index = 99;
    EXPECT_EQ(view.find(ZAVO_ResultType_RawImage, light(-1), 4, &index, -1), nullptr);
    // With a start outside the list the search does not begin, so the index is not set to -1
    // either. A caller that relies on the index must initialise it or look at the returned
    // pointer.
    EXPECT_EQ(index, 99) << "a start at the count leaves the index alone";
    EXPECT_EQ(view.find(ZAVO_ResultType_RawImage, light(-1), -2, &index, -1), nullptr);
    EXPECT_EQ(index, 99);
}

TEST(CResultContainerListR, InternalTypeSearchHasNoPageCondition) {
    // The two containers of type 71 lie on pages 3 and 5, and both are found although no page is
    // given.
    std::vector<TResultContainer> records{lit(1, 0, 0), lit(71, 0, 3), lit(71, 6, 5)};
    CResultContainerListR view = viewOf(records);
    int index = -5;
    auto const sample = static_cast<eZAVO_ResultType_Internal>(71);
    EXPECT_EQ(static_cast<void*>(view.find(sample, static_cast<eZAVO_Lights>(-1), 0, &index)),
              static_cast<void*>(&records[1]));
    EXPECT_EQ(index, 1);
    // Position 1 has the right type but light 0, so asking for this light passes over it to
    // position 2.
    EXPECT_EQ(static_cast<void*>(view.find(sample, ZAVO_Light_White_Full, 0, &index)),
              static_cast<void*>(&records[2]));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(view.find(sample, ZAVO_Light_UV, 0, &index), nullptr);
    // The 2 left by the search before is overwritten with -1.
    EXPECT_EQ(index, -1);
}

TEST(CResultContainerList, CapacityDoublesAndKeepsContents) {
    CResultContainerList list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.list(), nullptr);

    // Capacity after each addition. It doubles when the array is full: 1, 2, 4, then 8 with the
    // fifth container and 16 with the ninth.
    int const capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        CResultContainer* slot = list.addContainer();
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(allZero(slot, sizeof(*slot))) << "a new slot is zero";
        EXPECT_EQ(list.count(), i + 1);
        EXPECT_EQ(list.capacity(), capacities[i]);
        // The returned pointer names the slot inside the array. A later addition that grows the
        // array moves the containers, so such a pointer must not be kept across calls to
        // addContainer.
        EXPECT_EQ(slot, list.container(static_cast<size_t>(i)));
        slot->setInternalPointer(tag(static_cast<uintptr_t>(i)), ZAVO_ResultType_RawImage, i);
        slot->setListIndx(100 + i);
        // Every earlier container is checked again after each addition, because a growth may have
        // moved them all. Distinct payloads, pages and list indexes would reveal a lost or
        // exchanged slot.
        for (int j = 0; j <= i; ++j) {
            CResultContainer const* earlier = list.container(static_cast<size_t>(j));
            EXPECT_EQ(earlier->internalPointer(), tag(static_cast<uintptr_t>(j)));
            EXPECT_EQ(earlier->type(), ZAVO_ResultType_RawImage);
            EXPECT_EQ(earlier->page(), j);
            EXPECT_EQ(earlier->list_idx, 100 + j);
        }
        // After the ninth addition this covers the 7 free slots of 16. New slots are expected to
        // be zero, so leftovers from a reallocation would surface in a later container.
        EXPECT_TRUE(
            allZero(list.list() + list.count(), sizeof(CResultContainer) * (list.capacity() - list.count())))
            << "slots past the count stay zero";
    }
}

TEST(CResultContainerList, ReserveKeepsWhatFits) {
    struct Case {
        char const* name;
        int before;
        int n;
        int count;
    } const cases[] = {
        {"shrinks five to two", 5, 2, 2},
        {"grows three to eight", 3, 8, 3},
        {"same size", 4, 4, 4},
        {"zero empties", 3, 0, 0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        CResultContainerList list;
        // Adding five containers gives a capacity of 8 and three give 4, so reserve has a real
        // change to make in those cases.
        for (int i = 0; i < k.before; ++i) {
            list.addContainer()->setInternalPointer(tag(static_cast<uintptr_t>(i)), ZAVO_ResultType_Graphics,
                                                    i);
        }
        EXPECT_EQ(list.reserve(k.n), 0);
        EXPECT_EQ(list.count(), k.count);
        // The capacity becomes exactly n, with no rounding to a power of two, and the count
        // becomes the smaller of the old count and n. Five containers with n = 2 keep the first
        // two; three with n = 8 stay three.
        EXPECT_EQ(list.capacity(), k.n);
        for (int i = 0; i < k.count; ++i) {
            EXPECT_EQ(list.container(static_cast<size_t>(i))->internalPointer(),
                      tag(static_cast<uintptr_t>(i)));
            EXPECT_EQ(list.container(static_cast<size_t>(i))->type(), ZAVO_ResultType_Graphics);
        }
        // With n = 0 the length is 0 and nothing is read, whatever list() returns.
        EXPECT_TRUE(allZero(list.list() + k.count, sizeof(CResultContainer) * (k.n - k.count)));
    }
}

TEST(CResultContainerList, NegativeReserveFailsAndChangesNothing) {
    CResultContainerList list;
    list.addContainer()->setInternalPointer(tag(1), ZAVO_ResultType_RawImage);
    CResultContainer* const array = list.list();
    // The exception must come before the old array is touched. The checks below need the same
    // array address, count, capacity and payload as before the call.
    EXPECT_THROW(list.reserve(-1), std::bad_alloc);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.capacity(), 1);
    EXPECT_EQ(list.list(), array);
    EXPECT_EQ(list.container(0)->internalPointer(), tag(1));
}

TEST(CResultContainerList, ResetZeroesUsedSlotsAndKeepsTheArray) {
    CResultContainerList list;
    for (int i = 0; i < 3; ++i) {
        list.addContainer()->setInternalPointer(tag(static_cast<uintptr_t>(i)), ZAVO_ResultType_RawImage, i);
    }
    CResultContainer* const array = list.list();
    // Only the count falls back to 0. The capacity of 4, reached by three additions, and the array
    // itself stay, so refilling needs no new allocation.
    EXPECT_EQ(list.reset(), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(list.list(), array);
    // Covers the whole array, so the next addContainer finds its slot already zero.
    EXPECT_TRUE(allZero(array, sizeof(CResultContainer) * 4));
    EXPECT_EQ(list.addContainer(), array) << "the first slot is used again";
    EXPECT_EQ(list.capacity(), 4);
}

TEST(ResultContainerListNS, NumberOfPageCountsPagesInRisingOrder) {
    struct Case {
        char const* name;
        // The order of the containers matters. Pages 0 1 2 give 3, but the same pages as 0 2 1
        // give 2, because 1 comes after a higher page. A repeated page adds nothing: 0 0 1 3 2
        // gives 3.
        std::vector<int> pages;
        int expected;
    } const cases[] = {
        {"0 0 1 3 2", {0, 0, 1, 3, 2}, 3}, {"1 0", {1, 0}, 1},      {"empty", {}, 0},
        {"0 1 2", {0, 1, 2}, 3},           {"0 2 1", {0, 2, 1}, 2}, {"255 only", {255}, 0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<TResultContainer> records;
        for (int page : k.pages) {
            records.push_back(lit(1, 6, page));
        }
        CResultContainerListR view = viewOf(records);
        // The free function and the one in the namespace must agree, as both are open to callers.
        EXPECT_EQ(numberOfPage(view), k.expected);
        EXPECT_EQ(ResultContainerListNS::numberOfPage(view), k.expected);
    }
}

TEST(ResultContainerListNS, CheckImagesSizeComparesRawImages) {
    RawImage a(800, 600), b(800, 600), c(800, 601), d(799, 600);
    RawImage noHeader(0, 0);
    // This payload exists but has no header, which is a different case from a container whose
    // payload is null. The size check skips the null payload, yet counts a missing header as a
    // different size once a reference is set.
    noHeader.container.bmi = nullptr;

    // The first raw image with a header supplies the reference size, and the later ones are
    // compared with it: 800x600 against 800x601 is false. With fewer than two sizes to compare the
    // answer is true, so true does not prove that the list holds an image.
    struct Case {
        char const* name;
        std::vector<TResultContainer> records;
        bool expected;
    } const cases[] = {
        {"800x601 differs",
         {resultRecord(1, &a.container), resultRecord(1, &b.container), resultRecord(1, &c.container)},
         false},
        {"width differs", {resultRecord(1, &a.container), resultRecord(1, &d.container)}, false},
        {"same size", {resultRecord(1, &a.container), resultRecord(1, &b.container)}, true},
        {"no raw image", {resultRecord(2, &c.container), resultRecord(6, nullptr)}, true},
        {"empty list", {}, true},
        {"other types are skipped", {resultRecord(1, &a.container), resultRecord(2, &c.container)}, true},
        {"images without payload are skipped",
         {resultRecord(1, &a.container), resultRecord(1, nullptr)},
         true},
        {"a headerless first image sets no reference",
         {resultRecord(1, &noHeader.container), resultRecord(1, &a.container), resultRecord(1, &c.container)},
         false},
        {"a headerless image after the reference differs",
         {resultRecord(1, &a.container), resultRecord(1, &noHeader.container)},
         false},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // viewOf needs a vector it may modify, so the const case is copied. The copied records
        // still point at the images declared at the top of the test.
        std::vector<TResultContainer> records = k.records;
        CResultContainerListR view = viewOf(records);
        EXPECT_EQ(checkImagesSize(view), k.expected);
    }
}

TEST(ResultContainerListNS, ResolutionAndSizeOfTheFirstRawImage) {
    // The three images have resolutions 0, 11811 and 3780 and different sizes, so each result
    // tells which image it came from.
    RawImage unresolved(640, 480, 0), resolved(800, 600, 11811), later(100, 100, 3780);
    RawImage noHeader(0, 0);
    noHeader.container.bmi = nullptr;

    std::vector<TResultContainer> records{
        resultRecord(2, &later.container), resultRecord(1, nullptr), resultRecord(1, &unresolved.container),
        resultRecord(1, &resolved.container), resultRecord(1, &later.container)};
    CResultContainerListR view = viewOf(records);
    // The type-2 container, the null payload and the image with resolution 0 are passed over, and
    // the search ends at 11811 before it gets to 3780.
    EXPECT_EQ(ResultContainerListNS::imageResolution(view), 11811);
    // The size comes from the first raw image with a payload, 640x480, although its resolution is
    // 0. Size and resolution can therefore belong to different images of one list.
    tagSIZE size = ResultContainerListNS::imageSize(view);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);

    std::vector<TResultContainer> headerless{resultRecord(1, &noHeader.container),
                                             resultRecord(1, &resolved.container)};
    CResultContainerListR headerlessView = viewOf(headerless);
    size = ResultContainerListNS::imageSize(headerlessView);
    EXPECT_EQ(size.cx, 0) << "the first image with a payload decides, even without a header";
    EXPECT_EQ(size.cy, 0);
    // The missing header ends the search for the size but not the one for the resolution, which
    // goes on to the next image.
    EXPECT_EQ(ResultContainerListNS::imageResolution(headerlessView), 11811);

    std::vector<TResultContainer> none{resultRecord(2, &resolved.container),
                                       resultRecord(1, &unresolved.container)};
    CResultContainerListR noneView = viewOf(none);
    // 0 means that no raw image states a resolution. The 11811 in this list belongs to a container
    // of type 2 and does not count.
    EXPECT_EQ(ResultContainerListNS::imageResolution(noneView), 0);
    CResultContainerListR empty;
    size = ResultContainerListNS::imageSize(empty);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
}

TEST(resultcontainerlist, SamplePathIsTheFirstSamplePathText) {
    // The literal is split after \x9f because a hexadecimal escape takes in all hex digits that
    // follow, and the "e" of the path is one of them.
    std::string first =
        "/srv/samples/stra\xc3\x9f"
        "e/\xe6\x97\xa5\xe6\x9c\xac.json";
    std::string second = "/other";
    // The byte 0xff occurs nowhere in valid UTF-8. It turns into one replacement character and the
    // call still returns 0, so success does not mean the path was well formed.
    std::string broken = "/bad\xff/x";

    // The first container of type 71 decides. When its payload is null the result is 1, even
    // though a later one has a text.
    struct Case {
        char const* name;
        std::vector<TResultContainer> records;
        int result;
        std::wstring path;
    } const cases[] = {
        {"UTF-8 text",
         {resultRecord(1), resultRecord(71, first.data()), resultRecord(71, second.data())},
         0,
         L"/srv/samples/stra\u00dfe/\u65e5\u672c.json"},
        {"invalid bytes become U+FFFD", {resultRecord(71, broken.data())}, 0, L"/bad\ufffd/x"},
        {"no sample path", {resultRecord(1), resultRecord(2)}, 1, L""},
        {"empty list", {}, 1, L""},
        {"null payload", {resultRecord(71, nullptr), resultRecord(71, second.data())}, 1, L""},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<TResultContainer> records = k.records;
        CResultContainerListR view = viewOf(records);
        // The old content must be gone in every case: a call that returns 1 leaves an empty path,
        // not the previous one.
        std::wstring path = L"left over";
        EXPECT_EQ(resultcontainerlist::samplePath(view, path), k.result);
        EXPECT_EQ(path, k.path);
    }
}

TEST(resultcontainerlist, DublicateByRefReallocatesThenAppends) {
    CResultContainerList dst;
    // Three containers in a capacity of 4, so the target has one more than the source's two and
    // one has to give way.
    for (int i = 0; i < 3; ++i) {
        dst.addContainer()->setInternalPointer(tag(static_cast<uintptr_t>(i)), ZAVO_ResultType_RawImage, i);
    }
    std::vector<TResultContainer> src{resultRecord(6, tag(10), 0, 1), resultRecord(5, tag(11), 1, 2)};
    TResultContainerList srcList = listOf(src);

    // The target is first reallocated to the source's count of 2, which drops the payload of
    // tag(2), and the source is appended afterwards. The count is then 2 + 2 = 4, and the appends
    // double the capacity from 2 to 4. The source comes first in this call, whereas addByRef takes
    // the target first.
    EXPECT_EQ(resultcontainerlist::dublicateByRef(srcList, dst), 0);
    ASSERT_EQ(dst.count(), 4) << "two of the target's containers fit, then two appended";
    EXPECT_EQ(dst.capacity(), 4);
    void* const expected[] = {tag(0), tag(1), tag(10), tag(11)};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dst.container(i)->internalPointer(), expected[i]) << i;
    }
    // The light word, page and list index travel with the pointers; none of them is renumbered for
    // the new position.
    EXPECT_EQ(std::memcmp(dst.container(2), &src[0], sizeof(TResultContainer)), 0) << "a byte copy";
    EXPECT_EQ(std::memcmp(dst.container(3), &src[1], sizeof(TResultContainer)), 0);
    // Both lists name the same payloads from here on.
    EXPECT_EQ(static_cast<void*>(src[0].buffer), tag(10)) << "the source keeps its payloads";
}

TEST(resultcontainerlist, AddByRefOnlyAppends) {
    CResultContainerList dst;
    dst.addContainer()->setInternalPointer(tag(0), ZAVO_ResultType_RawImage);
    std::vector<TResultContainer> src{resultRecord(6, tag(1)), resultRecord(6, tag(2)),
                                      resultRecord(6, tag(3))};
    TResultContainerList srcList = listOf(src);
    // The target is not cut down first, so its own container stays in front. Three appends take
    // the count from 1 to 4 and the capacity through 2 to 4.
    EXPECT_EQ(resultcontainerlist::addByRef(dst, srcList), 0);
    ASSERT_EQ(dst.count(), 4);
    EXPECT_EQ(dst.capacity(), 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dst.container(i)->internalPointer(), tag(i)) << i;
    }

    // A zeroed list has a null array and a count of 0. It is accepted as a source, returns 0 and
    // changes nothing.
    TResultContainerList emptyList{};
    EXPECT_EQ(resultcontainerlist::addByRef(dst, emptyList), 0);
    EXPECT_EQ(dst.count(), 4);
}

TEST(resultcontainerlist, AppendingAListToItselfDoublesIt) {
    // The target grows (and frees its old array) while the source is read: each container is
    // taken before the growth, and the count is taken once.
    CResultContainerList list;
    for (int i = 0; i < 4; ++i) {
        list.addContainer()->setInternalPointer(tag(static_cast<uintptr_t>(i)), ZAVO_ResultType_RawImage);
    }
    // The list is full at 4, so the first append already replaces the array that is being read.
    EXPECT_EQ(resultcontainerlist::addByRef(list, list), 0);
    ASSERT_EQ(list.count(), 8);
    for (size_t i = 0; i < 8; ++i) {
        // Positions 4 to 7 repeat 0 to 3 in order, hence i % 4.
        EXPECT_EQ(list.container(i)->internalPointer(), tag(i % 4)) << i;
    }
    // The source's count equals the target's, so reallocating to 8 drops nothing and the eight
    // containers are appended once more. Position 15 then holds the payload of 15 % 4 = 3.
    EXPECT_EQ(resultcontainerlist::dublicateByRef(list, list), 0);
    EXPECT_EQ(list.count(), 16);
    EXPECT_EQ(list.container(15)->internalPointer(), tag(3));
}

}  // namespace
