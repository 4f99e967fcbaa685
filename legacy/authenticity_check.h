// Wrappers that are the recognition library's authenticity records byte for byte: security-feature
// elements with their areas, area and point arrays, a check with its element pointers and the
// derivation of its overall result, and the list of checks. Lists grow by one slot per addition.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/container/records_authenticity.h"
#include "common/container/vendor_enums.h"

// Merges `b` into the area `a` when the two lie within 20 pixels of each other on both axes
// (then 1); else 1 when `b` lies within `a`, 0 when it does not.
int _CheckRectsLocations(tagRECT& a, tagRECT& b);
// The same rule for identification areas.
int CheckRectsLocations(tagRECT& a, tagRECT& b);

// A list of points; copies carry their own points.
class CPointArray : public TPointArraySDK {
public:
    CPointArray();
    CPointArray(CPointArray const& src);
    ~CPointArray();
    CPointArray& operator=(CPointArray const& src);

    int free();
    int addPoint(tagPOINT point);
    // Point i for 0 < i < PointCount, else point 0.
    tagPOINT* operator[](int i) const;
    tagPOINT getPoint(int i) const;
    // -1 without such a point; else the point goes and the others keep their order.
    int removePoint(int i);
};

static_assert(sizeof(CPointArray) == 12);

// Rectangles, optionally each with a point list.
class CAreaArray : public TAreaArray {
public:
    CAreaArray();
    ~CAreaArray();
    CAreaArray(CAreaArray const&) = delete;
    CAreaArray& operator=(CAreaArray const&) = delete;

    int free();
    int add(tagRECT rect);
    // The rectangle with a copy of `points`.
    int add(tagRECT rect, CPointArray const& points);
    // Entry i for 0 < i < Count, else entry 0.
    tagRECT* getRect(int i) const;
    TPointArraySDK* getPointArray(int i) const;
};

static_assert(sizeof(CAreaArray) == 20);

class SecurityFeatureCheck : public TSecurityFeatureCheck {
public:
    SecurityFeatureCheck();
    SecurityFeatureCheck(int type, tagRECT rect, eCheckResult result, eCheckDiagnose diagnose, int visibility,
                         int critical);
    ~SecurityFeatureCheck();
    SecurityFeatureCheck(SecurityFeatureCheck const&) = delete;
    SecurityFeatureCheck& operator=(SecurityFeatureCheck const&) = delete;

    // Frees the areas, zeroes the rest and sets the result word to 2.
    int reset();
    int setFeatureType(int type);
    int setVisibility(int visibility);
    int setCriticalityFlag(int flag);
    int setArea(int area);
    int setRect(tagRECT rect);
    int setElementResult(eCheckResult result);
    int setElementDiagnose(eCheckDiagnose diagnose);
    int setElementResultAndDiagnose(eCheckResult result, eCheckDiagnose diagnose);
    // The whole result word (diagnose 0); -1 and nothing stored above 2.
    int setResult(eCheckResult result);

    int featureType() const { return ElementType; }
    tagRECT* getRect() { return &ElementRect; }
    int visibility() const { return static_cast<int>(Visibility); }
    int area() const { return static_cast<int>(Visibility); }
    int criticalityFlag() const { return static_cast<int>(CriticalFlag); }
    int getResult() const { return static_cast<int>(Result); }
    int getElementResult() const { return ElementResult; }
    int getElementDiagnose() const { return ElementDiagnose; }
    TAreaArray* getAreaList() const { return AreaList; }

    // Rectangle, type, visibility, result and diagnose; the critical flag only when it is 0 or 1.
    int set(SecurityFeatureCheck const& src);
    // -1 for an invalid rectangle; merges it into a near area, or appends it.
    int addArea(tagRECT rect);
    int removeArea(int i);
    int removeAllAreas();
};

static_assert(std::is_standard_layout_v<SecurityFeatureCheck>);
static_assert(sizeof(SecurityFeatureCheck) == 44);

// One check: its type, overall result and element pointers (the elements are not owned).
class AuthenticityCheckResult : public TAuthenticityCheckResult {
public:
    AuthenticityCheckResult();
    ~AuthenticityCheckResult();
    AuthenticityCheckResult(AuthenticityCheckResult const&) = delete;
    AuthenticityCheckResult& operator=(AuthenticityCheckResult const&) = delete;

    // Frees the pointer array; type 0, result 2, no elements.
    int free();
    // The same: an array the object holds is its own and is freed.
    int reset();
    // Type 0, result 2, no elements, without freeing the array: for a wrapper whose array (copied in
    // from another record) stays that record's.
    int release();
    int reserve(int n);
    int resize(int n);
    int setCount(int n);
    int removeElement(int i);
    int exchangePointers(int i, int j);
    // Position of the first element, read as a security-feature record, of that type; -1.
    int findFeature(uint32_t type) const;
    // Derives the overall result from the elements and, for most types, moves the elements that
    // are not 1 ahead of those that are.
    int generateCommonResult();
};

static_assert(sizeof(AuthenticityCheckResult) == 20);

// The checks of a document; the list owns only its pointer array.
class AuthenticityCheckList : public TAuthenticityCheckList {
public:
    AuthenticityCheckList();
    ~AuthenticityCheckList();
    AuthenticityCheckList(AuthenticityCheckList const&) = delete;
    AuthenticityCheckList& operator=(AuthenticityCheckList const&) = delete;

    int free();
    int count() const { return Count; }
    // -1 for null; else appended.
    int add(TAuthenticityCheckResult* check);
    // Check i for 0 <= i < Count, else check 0.
    TAuthenticityCheckResult* operator[](int i) const { return at(i); }
    TAuthenticityCheckResult* at(int i) const;
    TAuthenticityCheckList const* getAuthCheckList() const { return this; }
};

static_assert(sizeof(AuthenticityCheckList) == 12);
