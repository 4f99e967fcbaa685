// Authenticity records: the overall result of a check derived from its elements (with the
// reordering), the rectangle merge rule of security-feature areas, area removal, point and area
// arrays, the setter codes and the check list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/container/records_authenticity_copy.h"
#include "legacy/authenticity_check.h"

namespace {

// The tests build authenticity records by hand and check what the legacy classes derive from them
// or do to them. A check holds an array of pointers to element records, from which
// generateCommonResult works out one result and, for some types, changes the pointer order. A
// security feature holds areas that may merge as they are added, while the plain area and point
// arrays keep every entry. Much of the rest concerns ownership: which arrays an object frees,
// which it only borrows, and what a copy shares.
auto result(int r) {
    return static_cast<eCheckResult>(r);
}
auto diagnose(int d) {
    return static_cast<eCheckDiagnose>(d);
}

// Compares raw bytes, so a single differing coordinate makes two rectangles unequal.
bool sameRect(tagRECT a, tagRECT b) {
    return std::memcmp(&a, &b, sizeof(tagRECT)) == 0;
}

// Security-feature elements with the given element results, and a check of `type` over them.
struct Check {
    std::vector<TSecurityFeatureCheck> elements;
    AuthenticityCheckResult check;

    // The vector gets its final size before any address is taken, so the pointers put into List
    // stay valid. It is declared ahead of the check and therefore outlives it.
    Check(int type, std::vector<int> const& results) : elements(results.size()) {
        check.Type = type;
        check.resize(static_cast<int>(results.size()));
        for (size_t i = 0; i < results.size(); ++i) {
            elements[i] = TSecurityFeatureCheck{};
            elements[i].ElementResult = static_cast<uint16_t>(results[i]);
            elements[i].ElementType = static_cast<int32_t>(i);  // remembers the original position
            check.List[i] = &elements[i];
        }
    }
    // Original positions in list order.
    std::vector<int> order() const {
        // Reads each slot without a null test, so call it only on lists with no empty slots.
        std::vector<int> out;
        for (int i = 0; i < check.Count; ++i) {
            out.push_back(static_cast<TSecurityFeatureCheck*>(check.List[i])->ElementType);
        }
        return out;
    }
};

TEST(AuthenticityCheck, OverallResultTable) {
    struct Case {
        int type;
        std::vector<int> results;
        // For type 16 a 0 outweighs a 2, and a 2 outweighs a 1. For 0x10000 the first element
        // decides, so {2, 1} gives 2 and {1, 2} gives 1, unless a 0 is present. No elements, or
        // only values such as 7 and 9, give -1.
        int expected;
        // Expected original positions after the call. Types 32 and 1 bring the failing element to
        // the front, so {1, 1, 0} ends as 2, 1, 0; type 64 gives the same result but leaves the
        // order alone.
        std::vector<int> order;
    } const cases[] = {
        {16, {1, 2, 1}, 2, {0, 1, 2}}, {16, {1, 0, 2}, 0, {0, 1, 2}}, {16, {}, -1, {}},
        {0x10000, {2, 1}, 2, {0, 1}},  {0x10000, {1, 2}, 1, {0, 1}},  {0x10000, {1, 0}, 0, {0, 1}},
        {32, {1, 1, 0}, 0, {2, 1, 0}}, {1, {1, 1, 0}, 0, {2, 1, 0}},  {64, {1, 1, 0}, 0, {0, 1, 2}},
        {128, {1, 2}, 2, {0, 1}},      {32, {1, 1, 1}, 1, {0, 1, 2}}, {32, {7, 9}, -1, {0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.results.size() << " elements");
        Check check(c.type, c.results);
        // The return value only says that the call ran; it is 0 even in the rows where Result
        // becomes -1.
        EXPECT_EQ(check.check.generateCommonResult(), 0);
        EXPECT_EQ(check.check.Result, c.expected);
        EXPECT_EQ(check.order(), c.order);
    }
}

TEST(AuthenticityCheck, NullElementsAreSkipped) {
    Check check(16, {1, 2});
    check.check.resize(3);  // a third slot without a record
    // Moves the empty slot to the middle, giving element 0, null, element 1, so the scan must go
    // past a null to reach the 2.
    std::swap(check.check.List[1], check.check.List[2]);
    EXPECT_EQ(check.check.generateCommonResult(), 0);
    EXPECT_EQ(check.check.Result, 2);
    // Feature type 1 belongs to the second element, which now sits in slot 2; the answer is a slot
    // index, not a count of real elements.
    EXPECT_EQ(check.check.findFeature(1), 2);
    EXPECT_EQ(check.check.findFeature(9), -1);
    // Repeats the case with a reordering type, where the empty slot must not be followed while the
    // 0 is moved.
    Check reordered(32, {1, 0});
    reordered.check.resize(3);
    EXPECT_EQ(reordered.check.generateCommonResult(), 0);
    EXPECT_EQ(reordered.check.Result, 0);
}

TEST(AuthenticityCheck, ElementPointerList) {
    Check check(16, {1, 1, 1});
    EXPECT_EQ(check.check.removeElement(3), -1);
    EXPECT_EQ(check.check.removeElement(-1), -1);
    EXPECT_EQ(check.check.exchangePointers(0, 2), 0);
    EXPECT_EQ(check.order(), (std::vector<int>{2, 1, 0}));
    // An index outside the list is ignored but still reported as 0, unlike removeElement, which
    // returns -1.
    EXPECT_EQ(check.check.exchangePointers(0, 5), 0);
    EXPECT_EQ(check.order(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(check.check.removeElement(1), 0);
    EXPECT_EQ(check.order(), (std::vector<int>{2, 0}));
    EXPECT_EQ(check.check.removeElement(0), 0);
    EXPECT_EQ(check.check.removeElement(0), 0);
    EXPECT_EQ(check.check.Count, 0);
    // generateCommonResult was never called here, so this is the value an unevaluated check
    // carries; reset restores the same one.
    EXPECT_EQ(check.check.Result, 2);
    void** const list = check.check.List;  // the packed record's pointer is not 8-aligned
    // Removing the last element also gives up the pointer array, so the reserve below starts from
    // nothing.
    EXPECT_EQ(list, nullptr);
    // Reserving makes room without changing Count; setCount then exposes the slots and returns the
    // new count.
    check.check.reserve(4);
    EXPECT_EQ(check.check.Count, 0);
    EXPECT_EQ(check.check.setCount(2), 2);
    EXPECT_EQ(check.check.List[1], nullptr) << "zeroed pointers";
}

TEST(AuthenticityCheck, AreasMergeWhenNear) {
    SecurityFeatureCheck feature;
    ASSERT_EQ(feature.addArea(tagRECT{0, 0, 90, 140}), 0);
    EXPECT_EQ(feature.addArea(tagRECT{100, 100, 200, 150}), 0);
    // This pointer is reused through the adds and removals below, but must not be read once the
    // last area is gone, as the list then no longer exists.
    TAreaArray* areas = feature.getAreaList();
    ASSERT_NE(areas, nullptr);
    ASSERT_EQ(areas->Count, 1) << "a gap of 10 merges";
    tagRECT* const list = areas->List;
    // The merged area is the bounding box of both: smallest left and top, largest right and
    // bottom.
    EXPECT_TRUE(sameRect(list[0], tagRECT{0, 0, 200, 150}));
    EXPECT_EQ(feature.addArea(tagRECT{300, 300, 400, 400}), 0);
    EXPECT_EQ(areas->Count, 2) << "a far rectangle is appended";
    EXPECT_EQ(feature.addArea(tagRECT{10, 10, 20, 20}), 0);
    EXPECT_EQ(areas->Count, 2) << "inside an area";
    // Its left edge, 220, is 20 from the right edge of the merged area at 200. A gap of 10 merged,
    // so the limit itself already counts as apart.
    EXPECT_EQ(feature.addArea(tagRECT{220, 0, 280, 10}), 0);
    EXPECT_EQ(areas->Count, 3) << "exactly 20 apart is apart";

    struct Invalid {
        tagRECT r;
    } const invalid[] = {{{5, 5, 5, 10}}, {{-1, 0, 10, 10}}, {{0, 10, 10, 10}}, {{0, 0, 10, -3}}};
    // In turn: zero width, negative left, zero height, and a bottom above the top. Each is refused
    // and the count stays at 3.
    for (Invalid const& c : invalid) {
        EXPECT_EQ(feature.addArea(c.r), -1);
    }
    EXPECT_EQ(areas->Count, 3);

    EXPECT_EQ(feature.removeArea(3), -1);
    EXPECT_EQ(feature.removeArea(0), 0);
    tagRECT* const rest = areas->List;
    EXPECT_EQ(areas->Count, 2);
    EXPECT_TRUE(sameRect(rest[0], tagRECT{300, 300, 400, 400})) << "areas 1 and 2 keep their order";
    EXPECT_TRUE(sameRect(rest[1], tagRECT{220, 0, 280, 10}));
    EXPECT_EQ(feature.removeArea(1), 0);
    EXPECT_EQ(feature.removeArea(0), 0);
    EXPECT_EQ(feature.getAreaList(), nullptr) << "the only area removed: no list";
    // With no list left, removal reports 0, whereas an index outside an existing list gives -1.
    EXPECT_EQ(feature.removeArea(0), 0);
}

TEST(AuthenticityCheck, MergeRuleOnItsOwn) {
    tagRECT a{0, 0, 90, 140};
    tagRECT b{100, 100, 200, 150};
    // The union is written into the first rectangle, which is how an existing area grows in place.
    EXPECT_EQ(_CheckRectsLocations(a, b), 1);
    EXPECT_TRUE(sameRect(a, tagRECT{0, 0, 200, 150}));
    tagRECT c{0, 0, 10, 10};
    tagRECT d{0, 40, 10, 50};  // apart vertically
    // The vertical gap is 40 - 10 = 30, too wide to merge although the horizontal ranges are the
    // same, and the first rectangle must stay untouched.
    EXPECT_EQ(CheckRectsLocations(c, d), 0);
    EXPECT_TRUE(sameRect(c, tagRECT{0, 0, 10, 10}));
}

TEST(AuthenticityCheck, SetterCodesAndCopies) {
    SecurityFeatureCheck feature(7, tagRECT{1, 2, 3, 4}, result(1), diagnose(130), 55, 1);
    EXPECT_EQ(feature.featureType(), 7);
    EXPECT_EQ(feature.getElementResult(), 1);
    EXPECT_EQ(feature.getElementDiagnose(), 130);
    // The diagnose sits in the upper 16 bits and the result in the lower ones: 130 * 65536 + 1 =
    // 8519681.
    EXPECT_EQ(feature.getResult(), (130 << 16) | 1);
    EXPECT_EQ(feature.visibility(), 55);
    EXPECT_EQ(feature.criticalityFlag(), 1);
    // Values above 2 are refused and the earlier result is kept.
    EXPECT_EQ(feature.setResult(result(3)), -1);
    EXPECT_EQ(feature.setResult(result(-1)), -1) << "negative values are large unsigned";
    EXPECT_EQ(feature.getElementResult(), 1);
    EXPECT_EQ(feature.setResult(result(2)), 0);
    EXPECT_EQ(feature.getResult(), 2) << "the diagnose becomes 0";
    EXPECT_EQ(feature.setArea(9), 9);
    EXPECT_EQ(feature.area(), 9);
    // The setter takes any number, which leaves the source with a flag that set must refuse to
    // copy below.
    EXPECT_EQ(feature.setCriticalityFlag(5), 5);

    SecurityFeatureCheck copy;
    // Gives the target a valid flag and an area of its own, so that anything set overwrites or
    // drops would show.
    copy.setCriticalityFlag(1);
    copy.addArea(tagRECT{0, 0, 5, 5});
    copy.set(feature);
    EXPECT_EQ(copy.featureType(), 7);
    EXPECT_EQ(copy.area(), 9);
    EXPECT_EQ(copy.criticalityFlag(), 1) << "a flag other than 0 or 1 is not copied";
    EXPECT_NE(copy.getAreaList(), nullptr) << "the areas are not copied";

    copy.reset();
    EXPECT_EQ(copy.getResult(), 2);
    EXPECT_EQ(copy.featureType(), 0);
    EXPECT_EQ(copy.getAreaList(), nullptr);
}

TEST(AuthenticityCheck, PointAndAreaArrays) {
    CPointArray points;
    for (int i = 0; i < 3; ++i) {
        // Gives (0, 0), (1, 10) and (2, 20), so either coordinate tells which point survived a
        // removal.
        points.addPoint(tagPOINT{i, 10 * i});
    }
    CPointArray copy(points);
    tagPOINT* const own = copy.PointsList;
    tagPOINT* const theirs = points.PointsList;
    // The copy has its own array, which is why it still counts three points after the removal from
    // the source.
    EXPECT_NE(own, theirs);
    EXPECT_EQ(points.removePoint(1), 0);
    EXPECT_EQ(points.PointCount, 2);
    EXPECT_EQ(points.getPoint(1).x, 2) << "points 0 and 2 remain";
    EXPECT_EQ(points.getPoint(0).y, 0);
    EXPECT_EQ(points.getPoint(7).x, 0) << "outside: point 0";
    EXPECT_EQ(points.removePoint(2), -1);
    EXPECT_EQ(points.removePoint(-1), -1);
    EXPECT_EQ(copy.PointCount, 3);

    CAreaArray areas;
    // An empty array has no area to fall back on and returns null; once filled, an index outside
    // it gives area 0.
    EXPECT_EQ(areas.getRect(0), nullptr);
    areas.add(tagRECT{0, 0, 1, 1}, copy);
    areas.add(tagRECT{5, 5, 6, 6}, points);
    ASSERT_EQ(areas.Count, 2);
    EXPECT_EQ(areas.getPointArray(1)->PointCount, 2);
    EXPECT_EQ(areas.getPointArray(0)->PointCount, 3) << "moved with the growth";
    EXPECT_EQ(areas.getRect(1)->left, 5);
    EXPECT_EQ(areas.getRect(9)->left, 0);
    CAreaArray plain;
    plain.add(tagRECT{1, 1, 2, 2});
    EXPECT_EQ(plain.Count, 1);
    // If no area was added with points, there are no point arrays at all, rather than empty ones.
    EXPECT_EQ(plain.getPointArray(0), nullptr);
}

// The pointer array is the object's own: reset frees it as free does, and a wrapper that borrowed
// another record's array lets go of it with release, which frees nothing.
TEST(AuthenticityCheck, ResetFreesTheArrayAndReleaseLetsGo) {
    AuthenticityCheckResult owner;
    owner.Type = 16;
    owner.Result = 1;
    ASSERT_EQ(owner.resize(3), 0);
    // Read into a local first, because the pointer inside the packed record may not be aligned for
    // the reference the macro binds.
    void** const held = owner.List;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(owner.reset(), 0);
    void** const afterReset = owner.List;
    EXPECT_EQ(afterReset, nullptr);
    EXPECT_EQ(owner.Count, 0);
    EXPECT_EQ(owner.Type, 0);
    EXPECT_EQ(owner.Result, 2);
    // Used again after reset, its new array is freed with the object.
    ASSERT_EQ(owner.resize(2), 0);

    std::vector<void*> elements(2, nullptr);
    TAuthenticityCheckResult borrowed{};
    borrowed.Type = 16;
    borrowed.Count = 2;
    borrowed.List = elements.data();
    AuthenticityCheckResult wrapper;
    // Assigning through the base copies only the plain fields, so both records now point at the
    // vector's memory.
    static_cast<TAuthenticityCheckResult&>(wrapper) = borrowed;
    // Must run before the wrapper is destroyed or reset, since either would free an array that
    // belongs to the vector.
    EXPECT_EQ(wrapper.release(), 0);
    void** const afterRelease = wrapper.List;
    EXPECT_EQ(afterRelease, nullptr);
    EXPECT_EQ(wrapper.Count, 0);
    EXPECT_EQ(wrapper.Result, 2);
    void** const stillBorrowed = borrowed.List;
    EXPECT_EQ(stillBorrowed, elements.data()) << "the array stays the other record's";
}

TEST(AuthenticityCheck, AreasOfBothAddFormsKeepTheirPointsInCopies) {
    CPointArray points;
    points.addPoint(tagPOINT{7, 8});
    points.addPoint(tagPOINT{9, 10});
    struct Case {
        char const* name;
        std::vector<bool> withPoints;  // per rectangle, in add order
    } const cases[] = {
        {"plain first", {false, true}},
        {"points first", {true, false}},
        {"mixed", {false, true, false, true, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaArray areas;
        for (size_t i = 0; i < c.withPoints.size(); ++i) {
            // The index in left identifies each area. From i = 1 on, the width is zero or
            // negative, yet the area is kept, as this array neither checks nor merges.
            tagRECT const rect{static_cast<int32_t>(i), 0, 1, 1};
            if (c.withPoints[i]) {
                areas.add(rect, points);
            } else {
                areas.add(rect);
            }
        }
        ASSERT_EQ(areas.Count, static_cast<int32_t>(c.withPoints.size()));
        TAreaArray copy{};
        // The casts to the base record select the plain container copy, which must bring along the
        // rectangles and every point array.
        common::container::Duplicate(static_cast<TAreaArray const*>(&areas), copy);
        for (TAreaArray const* list :
             {static_cast<TAreaArray const*>(&areas), static_cast<TAreaArray const*>(&copy)}) {
            // The record is packed: read its pointers into aligned locals before comparing.
            tagRECT const* const rects = list->List;
            TPointArraySDK const* const lists = list->Points;
            ASSERT_NE(lists, nullptr);
            for (size_t i = 0; i < c.withPoints.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(rects[i].left, static_cast<int32_t>(i));
                TPointArraySDK const& own = lists[i];
                // A plain area in a mixed list has an entry with zero points, so the two arrays
                // stay in step by index.
                ASSERT_EQ(own.PointCount, c.withPoints[i] ? 2 : 0);
                if (c.withPoints[i]) {
                    EXPECT_EQ(own.PointsList[1].x, 9);
                    EXPECT_EQ(own.PointsList[1].y, 10);
                }
            }
        }
        // Frees only the duplicate's arrays; the original still owns its own and releases them
        // itself.
        common::container::Delete(copy);
    }
}

TEST(AuthenticityCheck, CheckList) {
    AuthenticityCheckResult first;
    AuthenticityCheckResult second;
    AuthenticityCheckList list;
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.add(nullptr), -1);
    // The list stores the addresses of these local objects, so they must outlive its use of them.
    EXPECT_EQ(list.add(&first), 0);
    EXPECT_EQ(list.add(&second), 0);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list[1], &second);
    EXPECT_EQ(list[2], &first) << "outside: check 0";
    EXPECT_EQ(list.getAuthCheckList()->Count, 2);
    // Empties the list; the two checks remain the test's own and are destroyed at the end of its
    // scope.
    EXPECT_EQ(list.free(), 0);
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
