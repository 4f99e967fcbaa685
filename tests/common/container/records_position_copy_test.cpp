// Copy, release and coordinate scaling of the position records: flat records copied whole and
// zero-filled in place, the face list with its own array, and which numbers scaling touches.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_position_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::expectOwnFlatArray;
using paravon::test::heapArray;
using paravon::test::value;

// The raw bytes are compared, so reserved members count too, and floats must match bit for bit. It
// suits flat records only: two records that own equal arrays would differ in their pointers.
template <class T>
bool sameBytes(T const& left, T const& right) {
    return std::memcmp(&left, &right, sizeof(T)) == 0;
}

// Odd and negative coordinates bring out the rounding, and the members that are no coordinates are
// mostly non-zero, so scaling one of them by mistake would change the bytes.
TBoundsResult makeBounds() {
    TBoundsResult bounds{};
    bounds.docFormat = 3;
    bounds.Width = 1000;
    bounds.Height = 701;
    bounds.Center = tagPOINT{500, 351};
    bounds.Angle = 12.5f;
    bounds.LeftTop = tagPOINT{0, -1};
    bounds.LeftBottom = tagPOINT{1, 701};
    bounds.RightTop = tagPOINT{999, 3};
    bounds.RightBottom = tagPOINT{-7, 700};
    bounds.Inverse = 1;
    bounds.PerspectiveTr = 1;
    bounds.ResultStatus = 2;
    bounds.reserved1[0] = 0xAA;
    bounds.ObjArea = 100;
    bounds.ObjIntAngleDev = 4;
    bounds.reserved2[1] = 0xBB;
    bounds.Dpi = 300;
    bounds.PpmOriginal = 11811;
    return bounds;
}

TEST(PositionCopy, BoundsScalingTouchesOnlyCoordinates) {
    TBoundsResult bounds = makeBounds();
    UpdateCoordinates(&bounds, 0.5f);

    TBoundsResult expected = makeBounds();
    // The fraction is cut off, not rounded: 701 * 0.5 is 350.5 and gives 350, 999 gives 499, and
    // -7 gives -3.5 and then -3.
    expected.Width = 500;
    expected.Height = 350;
    expected.Center = tagPOINT{250, 175};
    expected.LeftTop = tagPOINT{0, 0};  // -0.5 truncates toward zero
    expected.LeftBottom = tagPOINT{0, 350};
    expected.RightTop = tagPOINT{499, 1};
    expected.RightBottom = tagPOINT{-3, 350};
    // Dpi shrinks with the picture although it is no coordinate, from 300 to 150. PpmOriginal and
    // the object numbers keep their values.
    expected.Dpi = 150;
    EXPECT_TRUE(sameBytes(bounds, expected));
    EXPECT_EQ(bounds.Angle, 12.5f);
    // The cast picks the overload, since a bare nullptr could match several pointer types. The
    // call has to return without touching anything.
    UpdateCoordinates(static_cast<TBoundsResult*>(nullptr), 0.5f);
}

// The factor 1.5 turns 7 into 10.5 and then 10, and -7 into -10.5 and then -10. Rounding down
// would give -11, so the negative points fix the direction.
TEST(PositionCopy, PointScaling) {
    struct Case {
        tagPOINT point;
        float factor;
        tagPOINT scaled;
    } const cases[] = {
        {{10, 21}, 0.5f, {5, 10}},
        {{-3, 3}, 0.5f, {-1, 1}},
        {{7, -7}, 1.5f, {10, -10}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        // Both forms change the point in place, so each one gets its own copy of the case.
        tagPOINT byReference = c.point;
        UpdateCoordinates(byReference, c.factor);
        EXPECT_TRUE(sameBytes(byReference, c.scaled));
        tagPOINT byPointer = c.point;
        UpdateCoordinates(&byPointer, c.factor);
        EXPECT_TRUE(sameBytes(byPointer, c.scaled));
    }
    UpdateCoordinates(static_cast<tagPOINT*>(nullptr), 2.0f);
}

// The seed changes several members, so two faces in one list are told apart and a swapped or
// doubled element shows. The odd 41 and 9 leave a half when scaled by 0.5.
ResultList face(int32_t seed) {
    ResultList entry{};
    entry.LightType = 6;
    entry.Probability = 90 + seed;
    entry.FaceRect = tagRECT{10 * seed, 20, 30, 41};
    for (int i = 0; i < 5; ++i) {
        entry.Landmarks[i] = tagPOINT{11 * i + seed, 13 * i + 1};
    }
    entry.CoincidenceToPhotoArea = 77;
    entry.FieldRect = tagRECT{2, 4, 6, 9};
    entry.Orientation = 1;
    entry.GraphFieldNumber = seed;
    return entry;
}

TEST(PositionCopy, FaceScalingKeepsLandmarks) {
    CRectCandidats faces{2, heapArray({face(1), face(2)}), 1, 0, 0};
    UpdateCoordinates(&faces, 0.5f);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ResultList expected = face(i + 1);
        // The left edge 10 * seed halves to 5 * seed, and 41 becomes 20. The landmarks are not
        // adjusted in the expected face, so they must come through unscaled while both rectangles
        // change.
        expected.FaceRect = tagRECT{5 * (i + 1), 10, 15, 20};
        expected.FieldRect = tagRECT{1, 2, 3, 4};
        EXPECT_TRUE(sameBytes(faces.Res[i], expected));
    }
    // A count without its array scales nothing.
    CRectCandidats arrayless{3, nullptr, 0, 0, 0};
    UpdateCoordinates(&arrayless, 0.5f);
    UpdateCoordinates(static_cast<CRectCandidats*>(nullptr), 0.5f);
    // The record is on the stack and its array came from heapArray, so this call frees just the
    // array.
    Delete(&faces);
}

TEST(PositionCopy, FaceListCopies) {
    struct Case {
        char const* name;
        int32_t count;
        bool faces;
        bool copiedFaces;
    } const cases[] = {
        {"two faces", 2, true, true},
        {"Count 0 with faces copies with no faces", 0, true, false},
        {"a count without faces", 2, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The array is made anew for each case because the release loop at the end frees it
        // through source.
        CRectCandidats source{c.count, c.faces ? heapArray({face(1), face(2)}) : nullptr, 4, 5, 6};
        CRectCandidats* copy = Duplicate(&source, static_cast<CRectCandidats*>(nullptr));
        // The count is copied as it stands, also when no faces come with it: a count of 2 over a
        // null array gives the same pair in the copy. The number of faces therefore needs a look
        // at the pointer too.
        EXPECT_EQ(copy->Count, c.count);
        EXPECT_EQ(copy->CountFalseDetection, 4);
        EXPECT_EQ(copy->Reserved1, 5);
        EXPECT_EQ(copy->Reserved2, 6);
        if (c.copiedFaces) {
            expectOwnFlatArray<ResultList>(copy->Res, source.Res, 2);
        } else {
            EXPECT_EQ(value(copy->Res), nullptr);
        }

        // A given target is released in place and reused.
        auto* target = new CRectCandidats{1, heapArray({face(9)}), 0, 0, 0};
        // The target starts with one face of its own. That array has to be freed before the copy
        // is written over it, or it would leak.
        EXPECT_EQ(Duplicate(&source, target), target);
        EXPECT_EQ(value(target->Res) != nullptr, c.copiedFaces);

        // Release frees the faces, zeroes the numbers and keeps the record.
        for (CRectCandidats* record : {copy, target, &source}) {
            // Getting the same pointer back means that the record is still there. This lets the
            // stack record source go through the same loop, and it is why copy and target need a
            // plain delete afterwards.
            EXPECT_EQ(Delete(record), record);
            EXPECT_TRUE(allZero(*record));
        }
        delete copy;
        delete target;
    }
    EXPECT_EQ(Delete(static_cast<CRectCandidats*>(nullptr)), nullptr);
}

POSITIONDOCUMENT makeCorners() {
    // The values fill the members in declaration order, so a change to the order of the record
    // would silently move them.
    return POSITIONDOCUMENT{
        {{1.5f, 2.5f}, {100.25f, 2.0f}, {100.0f, 60.0f}, {1.0f, 61.0f}}, 0.75f, 5900.0f, 3, -1.0f};
}

TFieldPosCorrectorResult makePhotoPosition() {
    TFieldPosCorrectorResult result{};
    result.FieldRect = tagRECT{10, 20, 110, 160};
    for (int i = 0; i < 12; ++i) {
        result.Quad[i] = i * 7 - 3;
    }
    result.Side_status = tagRECT{1, 0, 1, 0};
    result.Error_status = 4;
    result.Reserved2 = 5;
    result.Reserved3 = 6;
    return result;
}

// The flat payloads: copies write over a given record, release zero-fills and keeps it, and
// scaling never reaches the corners or the photo position.
template <class T>
void expectFlatForms(T const& sample) {
    // A null target asks for a new record, which the caller then owns.
    T* fresh = Duplicate(&sample, static_cast<T*>(nullptr));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(sameBytes(*fresh, sample));

    T* target = new T();
    EXPECT_EQ(Duplicate(&sample, target), target);
    EXPECT_TRUE(sameBytes(*target, sample));
    T held{};
    EXPECT_EQ(Duplicate(&sample, held), &held);
    EXPECT_TRUE(sameBytes(held, sample));
    // A null source is no error: the call hands the target back, and the target can still be used
    // and released.
    EXPECT_EQ(Duplicate(static_cast<T*>(nullptr), target), target);

    // Here Delete empties the record and returns it, so the memory still has to be given back with
    // a plain delete below.
    EXPECT_EQ(Delete(target), target);
    EXPECT_TRUE(allZero(*target));
    EXPECT_EQ(Delete(static_cast<T*>(nullptr)), nullptr);
    delete target;
    delete fresh;
}

TEST(PositionCopy, FlatRecordForms) {
    {
        SCOPED_TRACE("bounds");
        expectFlatForms(makeBounds());
    }
    {
        SCOPED_TRACE("document corners");
        expectFlatForms(makeCorners());
    }
    {
        SCOPED_TRACE("photo position");
        expectFlatForms(makePhotoPosition());
    }
}

// The point request and the float rectangle are freed by their pointer copy and Delete.
template <class T>
void expectFreeingForms(T const& sample) {
    T* fresh = Duplicate(&sample, static_cast<T*>(nullptr));
    EXPECT_TRUE(sameBytes(*fresh, sample));
    T* replaced = Duplicate(&sample, fresh);  // frees `fresh` (the leak checker sees it otherwise)
    EXPECT_TRUE(sameBytes(*replaced, sample));
    T held{};
    // The reference form fills a record that the caller holds and returns its address. Nothing is
    // allocated, so held needs no release.
    EXPECT_EQ(Duplicate(&sample, held), &held);
    EXPECT_TRUE(sameBytes(held, sample));
    // The null result says that the record itself is gone, so no plain delete may follow. This is
    // the opposite of the flat records above, where Delete returns the record.
    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(static_cast<T*>(nullptr)), nullptr);
}

TEST(PositionCopy, OpaquePayloadForms) {
    {
        SCOPED_TRACE("point request");
        expectFreeingForms(GetPointPosRequest{{1, 2, 3, 4, 5, 0xFFFFFFFFu}});
    }
    {
        SCOPED_TRACE("float rectangle");
        expectFreeingForms(tagRECTF{0.5f, -1.25f, 3.0f, 4.0f});
    }
}

}  // namespace
