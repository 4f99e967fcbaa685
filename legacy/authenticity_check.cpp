// Security-feature elements, area and point arrays, checks and the check list. Pointer members
// of the packed records are read into locals before use: they sit at offsets a reference may not
// take. Releases of area arrays go through the container model.
#include "legacy/authenticity_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "common/container/records_authenticity_copy.h"

namespace {

// Pixels, compared separately on each axis.
constexpr int nearDistance = 20;
// The result value that a reset element or check carries until something is determined.
constexpr int32_t notDetermined = 2;
constexpr int32_t typeSummaryFirst = 0x10000;

// Whether the intervals [a0, a1] and [b0, b1] are apart: no overlap and every edge of one at
// least 20 from every edge of the other.
bool apart(int a0, int a1, int b0, int b1) {
    // Distance between edges is not enough: [0, 100] and [40, 60] have all edges at least 40
    // apart, yet one contains the other. For [0, 10] and [30, 40] the smallest gap is 20, so they
    // are apart; [0, 10] and [25, 40] have a gap of 15 and are not.
    const bool separate = b1 < a0 || b0 > a1;
    const int gaps[] = {a0 - b0, a0 - b1, a1 - b0, a1 - b1};
    return separate &&
           std::all_of(std::begin(gaps), std::end(gaps), [](int d) { return std::abs(d) >= nearDistance; });
}

int checkLocations(tagRECT& a, tagRECT& b) {
    // Both axes must be close. Rectangles in the same rows but far apart horizontally stay
    // separate. When they are near, only `a` changes, growing to the bounding box of the two.
    const bool near = !apart(a.left, a.right, b.left, b.right) && !apart(a.top, a.bottom, b.top, b.bottom);
    if (near) {
        a = tagRECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
        return 1;
    }
    const bool inside = b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom;
    return inside ? 1 : 0;
}

bool validArea(tagRECT const& r) {
    // The comparisons are strict, so a rectangle of zero width or height is refused, as is one
    // with a negative coordinate.
    return r.left >= 0 && r.top >= 0 && r.right >= 0 && r.bottom >= 0 && r.left < r.right && r.top < r.bottom;
}

// The element result: the first 16 bits of the element record.
int elementResult(void const* element) {
    uint16_t result = 0;
    // Elements are held as void pointers, and this reads just the two leading bytes without
    // assuming a record type or an alignment.
    std::memcpy(&result, element, sizeof(result));
    return result;
}

template <class T>
T* grownByOne(T const* old, int count) {
    // The trailing () zeroes the new array, so the extra slot starts empty. With a null `old` and
    // count 2 the result is three zeroed entries. The old array is not freed: the caller deletes
    // it once the new one is complete.
    auto* fresh = new T[static_cast<size_t>(count) + 1]();
    if (old != nullptr && count > 0) {
        std::copy(old, old + count, fresh);
    }
    return fresh;
}

}  // namespace

int _CheckRectsLocations(tagRECT& a, tagRECT& b) {
    return checkLocations(a, b);
}

int CheckRectsLocations(tagRECT& a, tagRECT& b) {
    return checkLocations(a, b);
}

// ---- CPointArray --------------------------------------------------------------------------------

CPointArray::CPointArray() : TPointArraySDK() {}

CPointArray::CPointArray(CPointArray const& src) : TPointArraySDK() {
    *this = src;
}

CPointArray::~CPointArray() {
    free();
}

CPointArray& CPointArray::operator=(CPointArray const& src) {
    if (&src != this) {
        common::container::Duplicate(static_cast<TPointArraySDK const*>(&src),
                                     static_cast<TPointArraySDK&>(*this));
    }
    return *this;
}

int CPointArray::free() {
    delete[] PointsList;
    // Clearing the pointer and count lets free() be called again, as the destructor does after an
    // explicit call.
    PointsList = nullptr;
    PointCount = 0;
    return 0;
}

int CPointArray::addPoint(tagPOINT point) {
    tagPOINT* fresh = grownByOne(PointsList, PointCount);
    fresh[PointCount] = point;
    delete[] PointsList;
    // The array is replaced on each addition, so pointers obtained earlier from operator[] are no
    // longer valid.
    PointsList = fresh;
    ++PointCount;
    return 0;
}

tagPOINT* CPointArray::operator[](int i) const {
    if (PointsList == nullptr) {
        return nullptr;
    }
    return (i > 0 && i < PointCount) ? &PointsList[i] : &PointsList[0];
}

tagPOINT CPointArray::getPoint(int i) const {
    tagPOINT const* point = (*this)[i];
    // An empty list gives the point (0, 0), which a caller cannot tell from a stored point with
    // those values.
    return point == nullptr ? tagPOINT{} : *point;
}

int CPointArray::removePoint(int i) {
    if (i < 0 || PointsList == nullptr || i >= PointCount) {
        return -1;
    }
    // Removing the last remaining point leaves a null list, which is how operator[] recognises an
    // empty array. Both copies below are then empty ranges.
    tagPOINT* fresh = PointCount > 1 ? new tagPOINT[static_cast<size_t>(PointCount) - 1] : nullptr;
    std::copy(PointsList, PointsList + i, fresh);
    std::copy(PointsList + i + 1, PointsList + PointCount, fresh + i);
    delete[] PointsList;
    PointsList = fresh;
    --PointCount;
    return 0;
}

// ---- CAreaArray ---------------------------------------------------------------------------------

CAreaArray::CAreaArray() : TAreaArray() {}

CAreaArray::~CAreaArray() {
    free();
}

int CAreaArray::free() {
    // This releases what the entries hold. The members are then cleared here, so that the
    // destructor finds nothing left after an explicit free().
    common::container::Delete(static_cast<TAreaArray&>(*this));
    Count = 0;
    List = nullptr;
    Points = nullptr;
    return 0;
}

int CAreaArray::add(tagRECT rect) {
    tagRECT* fresh = grownByOne(List, Count);
    fresh[Count] = rect;
    // Once there are point lists there is one per rectangle: this one gets an empty list.
    if (Points != nullptr) {
        TPointArraySDK* lists = grownByOne(Points, Count);
        // Only the old array goes. The points themselves now belong to the copied entries, so they
        // must not be released here.
        delete[] Points;
        Points = lists;
    }
    delete[] List;
    List = fresh;
    ++Count;
    return 0;
}

int CAreaArray::add(tagRECT rect, CPointArray const& points) {
    tagRECT* rects = grownByOne(List, Count);
    // Existing point lists move by byte copy; rectangles added by the other form before the first
    // list was made get empty lists.
    TPointArraySDK* lists = grownByOne(Points, Count);
    rects[Count] = rect;
    // The new slot was zeroed by grownByOne, so the copy starts from an empty record. The array
    // then owns points of its own, independent of the caller's.
    common::container::Duplicate(static_cast<TPointArraySDK const*>(&points), lists[Count]);
    delete[] List;
    delete[] Points;
    List = rects;
    Points = lists;
    ++Count;
    return 0;
}

tagRECT* CAreaArray::getRect(int i) const {
    if (List == nullptr) {
        return nullptr;
    }
    return (i > 0 && i < Count) ? &List[i] : &List[0];
}

TPointArraySDK* CAreaArray::getPointArray(int i) const {
    if (Points == nullptr) {
        return nullptr;
    }
    // Null means that no rectangle was ever added with points. Otherwise the index falls back to
    // entry 0 as in getRect, and the pointer is valid until the next add.
    return (i > 0 && i < Count) ? &Points[i] : &Points[0];
}

// ---- SecurityFeatureCheck -----------------------------------------------------------------------

SecurityFeatureCheck::SecurityFeatureCheck() : TSecurityFeatureCheck() {}

SecurityFeatureCheck::SecurityFeatureCheck(int type, tagRECT rect, eCheckResult result,
                                           eCheckDiagnose diagnose, int visibility, int critical)
    : TSecurityFeatureCheck() {
    ElementType = type;
    ElementRect = rect;
    ElementResult = static_cast<uint16_t>(result);
    ElementDiagnose = static_cast<uint16_t>(diagnose);
    Visibility = static_cast<uint32_t>(visibility);
    CriticalFlag = static_cast<uint32_t>(critical);
}

SecurityFeatureCheck::~SecurityFeatureCheck() {
    // The areas must go before the record is zeroed, since the memset would erase the only pointer
    // to them.
    removeAllAreas();
    std::memset(static_cast<TSecurityFeatureCheck*>(this), 0, sizeof(TSecurityFeatureCheck));
}

int SecurityFeatureCheck::reset() {
    removeAllAreas();
    const TSecurityFeatureCheck zero{};
    ElementType = zero.ElementType;
    ElementRect = zero.ElementRect;
    Visibility = 0;
    CriticalFlag = 0;
    Reserved2 = 0;
    // The whole word is written, which covers the element result and its diagnose together.
    Result = notDetermined;
    return 0;
}

int SecurityFeatureCheck::setFeatureType(int type) {
    ElementType = type;
    return type;
}

int SecurityFeatureCheck::setVisibility(int visibility) {
    Visibility = static_cast<uint32_t>(visibility);
    return visibility;
}

int SecurityFeatureCheck::setCriticalityFlag(int flag) {
    CriticalFlag = static_cast<uint32_t>(flag);
    return flag;
}

int SecurityFeatureCheck::setArea(int area) {
    // Area and visibility share one field, so the later of setArea and setVisibility wins, and
    // area() and visibility() return the same number.
    Visibility = static_cast<uint32_t>(area);
    return area;
}

int SecurityFeatureCheck::setRect(tagRECT rect) {
    ElementRect = rect;
    return 0;
}

int SecurityFeatureCheck::setElementResult(eCheckResult result) {
    ElementResult = static_cast<uint16_t>(result);
    return 0;
}

int SecurityFeatureCheck::setElementDiagnose(eCheckDiagnose diagnose) {
    ElementDiagnose = static_cast<uint16_t>(diagnose);
    return 0;
}

int SecurityFeatureCheck::setElementResultAndDiagnose(eCheckResult result, eCheckDiagnose diagnose) {
    setElementResult(result);
    setElementDiagnose(diagnose);
    return 0;
}

int SecurityFeatureCheck::setResult(eCheckResult result) {
    // The unsigned comparison also refuses negative values, which turn into large numbers.
    if (static_cast<uint32_t>(result) > 2) {
        return -1;
    }
    Result = static_cast<uint32_t>(result);
    return 0;
}

int SecurityFeatureCheck::set(SecurityFeatureCheck const& src) {
    // The area list is not copied, and the areas this object already has stay untouched.
    ElementRect = src.ElementRect;
    ElementType = src.ElementType;
    Visibility = src.Visibility;
    ElementResult = src.ElementResult;
    ElementDiagnose = src.ElementDiagnose;
    if (src.CriticalFlag == 0 || src.CriticalFlag == 1) {
        CriticalFlag = src.CriticalFlag;
    }
    return 0;
}

int SecurityFeatureCheck::addArea(tagRECT rect) {
    if (!validArea(rect)) {
        return -1;
    }
    TAreaArray* areas = AreaList;
    if (areas == nullptr) {
        areas = new TAreaArray{};
        AreaList = areas;
    }
    bool merged = false;
    tagRECT* rects = areas->List;
    for (int32_t i = 0; i < areas->Count && rects != nullptr; ++i) {
        // The loop goes on after a hit, so one rectangle can widen several areas. Those areas are
        // not then merged with each other. With an area (0, 0, 10, 10), adding (15, 15, 30, 30)
        // turns it into (0, 0, 30, 30) and the count stays 1.
        if (_CheckRectsLocations(rects[i], rect) == 1) {
            merged = true;
        }
    }
    if (merged) {
        return 0;
    }
    tagRECT* fresh = grownByOne(rects, areas->Count);
    fresh[areas->Count] = rect;
    delete[] rects;
    areas->List = fresh;
    areas->Count = areas->Count + 1;
    return 0;
}

int SecurityFeatureCheck::removeArea(int i) {
    TAreaArray* areas = AreaList;
    if (areas == nullptr || areas->Count == 0) {
        return 0;
    }
    if (i < 0 || i >= areas->Count) {
        return -1;
    }
    // The last area takes the whole list with it, so AreaList is null again and not a list of zero
    // entries.
    if (areas->Count == 1) {
        return removeAllAreas();
    }
    tagRECT* rects = areas->List;
    std::copy(rects + i + 1, rects + areas->Count, rects + i);
    rects[areas->Count - 1] = tagRECT{};
    TPointArraySDK* points = areas->Points;
    if (points != nullptr) {
        // The list of the removed area is released before the shift overwrites its entry.
        common::container::Delete(points[i]);
        std::copy(points + i + 1, points + areas->Count, points + i);
        // After the shift the last slot still refers to the same points as the one before it.
        // Clearing it keeps those points under a single owner.
        points[areas->Count - 1] = TPointArraySDK{};
    }
    areas->Count = areas->Count - 1;
    return 0;
}

int SecurityFeatureCheck::removeAllAreas() {
    TAreaArray* areas = AreaList;
    if (areas != nullptr) {
        common::container::Delete(areas);
        // Delete releases the contents and this releases the record itself, so AreaList must point
        // to a record made with new, as addArea does.
        delete areas;
    }
    AreaList = nullptr;
    return 0;
}

// ---- AuthenticityCheckResult --------------------------------------------------------------------

AuthenticityCheckResult::AuthenticityCheckResult() : TAuthenticityCheckResult() {}

AuthenticityCheckResult::~AuthenticityCheckResult() {
    // This deletes the pointer array. A wrapper holding another record's array must call release()
    // before it is destroyed.
    free();
}

int AuthenticityCheckResult::free() {
    // The array is deleted first because release() forgets the pointer. The elements themselves
    // are left to their owner.
    delete[] List;
    return release();
}

int AuthenticityCheckResult::reset() {
    return free();
}

int AuthenticityCheckResult::release() {
    Type = 0;
    Result = notDetermined;
    Count = 0;
    List = nullptr;
    return 0;
}

int AuthenticityCheckResult::reserve(int n) {
    // The allocated size is not stored, so the comparison is with Count, which does not change
    // here. A second reserve allocates again and copies only the first Count slots, so pointers
    // written beyond Count are lost unless setCount is called first.
    if (Count < n) {
        void** fresh = new void*[static_cast<size_t>(n)]();
        if (List != nullptr && Count > 0) {
            std::copy(List, List + Count, fresh);
        }
        delete[] List;
        List = fresh;
    }
    return 0;
}

int AuthenticityCheckResult::resize(int n) {
    n = std::max(n, 0);
    reserve(n);
    // New slots are null elements. Shrinking only lowers the count, and growing again does not
    // bring the pointers back: after sizes 5, 2, 5 the last three are null.
    Count = n;
    return 0;
}

int AuthenticityCheckResult::setCount(int n) {
    // No storage is made here, so the array must already hold n slots, for example through
    // reserve(n).
    Count = n;
    return n;
}

int AuthenticityCheckResult::removeElement(int i) {
    if (i < 0 || i >= Count) {
        return -1;
    }
    if (Count == 1) {
        // Removing the only element also sets the type to 0 and the result to 2, unlike the
        // removals below, which keep both.
        return free();
    }
    void** fresh = new void*[static_cast<size_t>(Count) - 1];
    std::copy(List, List + i, fresh);
    std::copy(List + i + 1, List + Count, fresh + i);
    delete[] List;
    List = fresh;
    --Count;
    return 0;
}

int AuthenticityCheckResult::exchangePointers(int i, int j) {
    // Positions out of range are ignored, and the return value is 0 either way.
    if (i >= 0 && j >= 0 && i < Count && j < Count && List != nullptr) {
        std::swap(List[i], List[j]);
    }
    return 0;
}

int AuthenticityCheckResult::findFeature(uint32_t type) const {
    for (int32_t i = 0; i < Count && List != nullptr; ++i) {
        // The cast is not checked against the check's type, so the caller must know that the
        // elements are security-feature records.
        auto const* element = static_cast<TSecurityFeatureCheck const*>(List[i]);
        if (element != nullptr && static_cast<uint32_t>(element->ElementType) == type) {
            return i;
        }
    }
    return -1;
}

int AuthenticityCheckResult::generateCommonResult() {
    // The value -1 means that no result has been seen yet. It remains if there are no elements or
    // none has a result of 0, 1 or 2.
    Result = -1;
    const int count = List == nullptr ? 0 : Count;
    // Elements without a record are skipped throughout.
    for (int i = 0; i < count; ++i) {
        if (List[i] == nullptr) {
            continue;
        }
        const int r = elementResult(List[i]);
        // For this type 0 wins over everything, while between 1 and 2 the first one seen stays: 1,
        // 2 gives 1 and 2, 1 gives 2.
        if (Type == typeSummaryFirst) {
            if (r == 0) {
                Result = 0;
            } else if (r == 1 && Result != 0 && Result != 2) {
                Result = 1;
            } else if (r == 2 && (Result == -1 || Result == 2)) {
                Result = 2;
            }
        } else {
            // For the other types the precedence is 0, then 2, then 1, whatever the order: 1, 2, 1
            // gives 2, and 1 needs every counted element to be 1.
            if (r == 0) {
                Result = 0;
            } else if (r == 2 && Result != 0) {
                Result = 2;
            } else if (r == 1 && (Result == -1 || Result == 1)) {
                Result = 1;
            }
        }
    }
    // These types keep their element order and need only the result.
    if (Type == 16 || Type == 64 || Type == 128 || Type == typeSummaryFirst) {
        return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (List[i] == nullptr || elementResult(List[i]) == 1) {
            continue;
        }
        for (int j = 0; j < i; ++j) {
            if (List[j] != nullptr && elementResult(List[j]) == 1) {
                // Each element that is not 1 swaps with the first 1 before it, so results 1, 0, 1,
                // 2 become 0, 1, 1, 2 and then 0, 2, 1, 1. The elements moved forward keep their
                // relative order, the 1s may not, and null slots stay put. Positions found earlier
                // with findFeature may no longer hold.
                std::swap(List[i], List[j]);
                break;
            }
        }
    }
    return 0;
}

// ---- AuthenticityCheckList ----------------------------------------------------------------------

AuthenticityCheckList::AuthenticityCheckList() : TAuthenticityCheckList() {}

AuthenticityCheckList::~AuthenticityCheckList() {
    free();
}

int AuthenticityCheckList::free() {
    Count = 0;
    // Only the pointer array is deleted. The checks belong to whoever added them.
    delete[] List;
    List = nullptr;
    return 0;
}

int AuthenticityCheckList::add(TAuthenticityCheckResult* check) {
    if (check == nullptr) {
        return -1;
    }
    TAuthenticityCheckResult** fresh = grownByOne(List, Count);
    // The pointer is stored as given, so the check must outlive its use through this list.
    fresh[Count] = check;
    delete[] List;
    List = fresh;
    ++Count;
    return 0;
}

TAuthenticityCheckResult* AuthenticityCheckList::at(int i) const {
    if (List == nullptr) {
        return nullptr;
    }
    // A position out of range gives the first check, not null, so loops must be bounded by
    // count().
    return (i >= 0 && i < Count) ? List[i] : List[0];
}
