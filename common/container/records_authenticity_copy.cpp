// Deep copy and release of the authenticity check records. Each record has one copy into a
// zero-filled record and one release; the public forms follow copy_conventions.h. Element
// records of a check result are reached through an untyped pointer array, so they are copied
// and freed through the operations of the record their check type names.
#include "common/container/records_authenticity_copy.h"

#include <cstring>

#include "common/container/copy_conventions.h"
#include "common/container/raw_image.h"
#include "common/container/records_graphics_copy.h"

namespace common::container {

namespace {

// PointCount is taken over as it stands, even when PointsList is null, so a reader of the copy has
// to test the pointer and not only the count.
void copyPointArray(TPointArraySDK const& src, TPointArraySDK& dst) {
    dst.PointCount = src.PointCount;
    dst.PointsList = duplicateFlatArray(src.PointsList, src.PointCount);
}

// The points are plain values, so one delete[] frees them all. Pointer and count are reset
// together, which makes a second release harmless.
void releasePointArray(TPointArraySDK& points) {
    delete[] points.PointsList;
    points.PointsList = nullptr;
    points.PointCount = 0;
}

// List and Points run in parallel, both sized by Count. The rectangles are flat, while each Points
// entry owns an array of its own. That is why Points is copied entry by entry, with a release to
// match.
void copyAreas(TAreaArray const& src, TAreaArray& dst) {
    dst.Count = src.Count;
    dst.List = duplicateFlatArray(src.List, src.Count);
    dst.Points = duplicateArray(src.Points, src.Count, copyPointArray, releasePointArray);
}

void releaseAreas(TAreaArray& areas) {
    // Points has to go while Count still holds its value, because the count tells deleteArray how
    // many entries own a point array. Zeroing Count first would leak those arrays.
    areas.Points = deleteArray(areas.Points, areas.Count, releasePointArray);
    delete[] areas.List;
    areas.List = nullptr;
    areas.Count = 0;
}

// An owned area list: a new copy, or null for none.
TAreaArray* copyAreaList(TAreaArray const* areas) {
    return areas != nullptr ? newCopy(*areas, copyAreas, releaseAreas) : nullptr;
}

// Counterpart of copyAreaList: frees the area record itself as well as its arrays. Callers store
// the result back in their AreaList member, so no pointer to the freed record stays behind.
TAreaArray* deleteAreaList(TAreaArray* areas) {
    return deleteTopLevel(areas, releaseAreas);
}

// Gives the image Duplicate the source and destination reference form that duplicateArray is
// handed in copyPhotoIdent. releaseImage does the same for Clear.
void copyImage(TRawImageContainer const& src, TRawImageContainer& dst) {
    Duplicate(&src, dst);
}

void releaseImage(TRawImageContainer& image) {
    Clear(image);
}

void copySecurityFeature(TSecurityFeatureCheck const& src, TSecurityFeatureCheck& dst) {
    dst.Result = src.Result;
    dst.ElementType = src.ElementType;
    dst.ElementRect = src.ElementRect;
    dst.Visibility = src.Visibility;
    dst.CriticalFlag = src.CriticalFlag;
    dst.Reserved2 = src.Reserved2;
    // The only member that allocates comes last. If it throws, dst holds nothing but plain values.
    dst.AreaList = copyAreaList(src.AreaList);
}

// ElementRect is not reset, so a record released in place still shows its old rectangle. Clearing
// Result also clears ElementResult and ElementDiagnose, which share its four bytes.
void releaseSecurityFeature(TSecurityFeatureCheck& check) {
    check.Result = 0;
    check.ElementType = 0;
    check.Visibility = 0;
    check.CriticalFlag = 0;
    check.AreaList = deleteAreaList(check.AreaList);
    check.Reserved2 = 0;
}

// Up to three members own memory here: two images and the area list. dst must start zero-filled,
// so that a release after a copy that stopped halfway finds empty members where the copy had not
// arrived yet.
void copyIdent(TIdentResult const& src, TIdentResult& dst) {
    dst.Result = src.Result;
    dst.LightIndex = src.LightIndex;
    dst.Area = src.Area;
    copyImage(src.Image, dst.Image);
    copyImage(src.EtalonImage, dst.EtalonImage);
    dst.PercentValue = src.PercentValue;
    dst.ElementType = src.ElementType;
    dst.ElementID = src.ElementID;
    dst.AreaList = copyAreaList(src.AreaList);
}

// Frees both images and the area list and zeroes the scalar members. Area keeps its old value, as
// ElementRect does in releaseSecurityFeature.
void releaseIdent(TIdentResult& result) {
    result.Result = 0;
    result.LightIndex = 0;
    releaseImage(result.Image);
    releaseImage(result.EtalonImage);
    result.PercentValue = 0;
    result.AreaList = deleteAreaList(result.AreaList);
    result.ElementType = 0;
    result.ElementID = 0;
}

void copyFibers(TFibersType const& src, TFibersType& dst) {
    dst.ErrorCode = src.ErrorCode;
    // RectCount sizes all four arrays below. They are copied independently, since each of them may
    // be null on its own.
    dst.RectCount = src.RectCount;
    dst.RectArray = duplicateFlatArray(src.RectArray, src.RectCount);
    dst.Width = duplicateFlatArray(src.Width, src.RectCount);
    dst.Length = duplicateFlatArray(src.Length, src.RectCount);
    dst.Area = duplicateFlatArray(src.Area, src.RectCount);
    // Copies three bytes, at offsets 40 to 42. The padding byte at offset 43 is not taken from the
    // source, which matters to code that compares records byte by byte.
    std::memcpy(dst.ColorValues, src.ColorValues, sizeof(dst.ColorValues));
    dst.ExpectedCount = src.ExpectedCount;
}

void releaseFibers(TFibersType& fibers) {
    delete[] fibers.RectArray;
    delete[] fibers.Width;
    delete[] fibers.Length;
    delete[] fibers.Area;
    // Resets the whole record, colours and counts included. This must follow the four deletes, as
    // it overwrites the pointers they need.
    fibers = TFibersType();
}

void copyPhotoIdent(TPhotoIdentResult const& src, TPhotoIdentResult& dst) {
    dst.Result = src.Result;
    dst.LightIndex = src.LightIndex;
    dst.Area = src.Area;
    copyImage(src.SourceImage, dst.SourceImage);
    dst.ResultImages.Count = src.ResultImages.Count;
    // Each image owns its own data, so the array is copied through copyImage, while the field
    // types below are plain integers and are copied flat.
    dst.ResultImages.Images =
        duplicateArray(src.ResultImages.Images, src.ResultImages.Count, copyImage, releaseImage);
    dst.FieldTypesCount = src.FieldTypesCount;
    dst.FieldTypesList = duplicateFlatArray(src.FieldTypesList, src.FieldTypesCount);
    dst.Step = src.Step;
    dst.Angle = src.Angle;
    dst.Reserved3 = src.Reserved3;
}

void releasePhotoIdent(TPhotoIdentResult& result) {
    result.Result = 0;
    result.LightIndex = 0;
    releaseImage(result.SourceImage);
    // Frees the image array that copyPhotoIdent got from duplicateArray. The two must keep
    // agreeing on how that array is allocated.
    Clear(&result.ResultImages);
    result.FieldTypesCount = 0;
    delete[] result.FieldTypesList;
    result.FieldTypesList = nullptr;
    result.Step = 0;
    result.Angle = 0;
    result.Reserved3 = 0;
}

// Owns nothing, so there is no memory to free: the record is zeroed, texts included, and only its
// two rectangles are carried across the reset.
void releaseSecurityText(TOCRSecurityTextResult& result) {
    tagRECT const field = result.FieldRect;
    tagRECT const etalon = result.EtalonFieldRect;
    result = TOCRSecurityTextResult();
    result.FieldRect = field;
    result.EtalonFieldRect = etalon;
}

// Copy and release-and-free of one element record behind an untyped pointer.
struct ElementOperations {
    void* (*copy)(void const* element);
    // The result is written back into the slot the element came from, so the slot does not keep
    // the old pointer.
    void* (*destroy)(void* element);
};

// The two functions are template arguments and not captures, so the lambdas convert to plain
// function pointers. Each instance is a constant with static lifetime, which lets
// elementOperationsOf return its address. T must be the real type of the element: the casts from
// void pointers are unchecked.
template <class T, void (*copyMembers)(T const&, T&), void (*release)(T&)>
constexpr ElementOperations elementOperations{
    [](void const* element) -> void* {
        return newCopy(*static_cast<T const*>(element), copyMembers, release);
    },
    [](void* element) -> void* { return deleteTopLevel(static_cast<T*>(element), release); },
};

// The operations on the elements of a check type; null where they are opaque.
ElementOperations const* elementOperationsOf(int32_t type) {
    // Type 4, for example, maps to ident and so to the TIdentResult operations, while type 3 is no
    // single known bit, counts as opaque and yields null. The switch has no default, so a compiler
    // can warn when a new AuthenticityElement value is not handled.
    switch (authenticityElementOf(type)) {
        case AuthenticityElement::securityFeature:
            return &elementOperations<TSecurityFeatureCheck, copySecurityFeature, releaseSecurityFeature>;
        case AuthenticityElement::ident:
            return &elementOperations<TIdentResult, copyIdent, releaseIdent>;
        case AuthenticityElement::fibers:
            return &elementOperations<TFibersType, copyFibers, releaseFibers>;
        case AuthenticityElement::ocrSecurityText:
            return &elementOperations<TOCRSecurityTextResult, copyWhole<TOCRSecurityTextResult>,
                                      releaseSecurityText>;
        case AuthenticityElement::photoIdent:
            return &elementOperations<TPhotoIdentResult, copyPhotoIdent, releasePhotoIdent>;
        case AuthenticityElement::opaque:
            break;
    }
    return nullptr;
}

void copyCheckResult(TAuthenticityCheckResult const& src, TAuthenticityCheckResult& dst) {
    dst.Type = src.Type;
    dst.Result = src.Result;
    dst.Count = src.Count;
    ElementOperations const* const operations = elementOperationsOf(src.Type);
    // For an opaque type the copy keeps Type, Result and Count but gets no List. With type 3 and
    // Count 5, a zero-filled dst ends with Count 5 and a null List, so readers must test List
    // before walking it.
    if (operations == nullptr) {
        return;
    }
    auto copyEntry = [operations](void* const& from, void*& to) {
        // Entries may be null, and the copy operation dereferences its argument, so null ones are
        // skipped and their slots stay as duplicateArray set them up.
        if (from != nullptr) {
            to = operations->copy(from);
        }
    };
    auto destroyEntry = [operations](void*& entry) { entry = operations->destroy(entry); };
    dst.List = duplicateArray(src.List, src.Count, copyEntry, destroyEntry);
}

// Type selects how the elements are freed, so it must not change between filling List and this
// call. Another type would delete the elements as the wrong record.
void releaseCheckResult(TAuthenticityCheckResult& result) {
    if (ElementOperations const* const operations = elementOperationsOf(result.Type)) {
        deleteArray(result.List, result.Count,
                    [operations](void*& entry) { entry = operations->destroy(entry); });
    } else {
        // Only the pointer array is freed here. The elements of an opaque type are left alone,
        // because their real type and size are not known.
        delete[] result.List;
    }
    // Comes last, since Type, Count and List are all needed above. It also clears the pointer to
    // the freed array.
    result = TAuthenticityCheckResult();
}

void copyCheckList(TAuthenticityCheckList const& src, TAuthenticityCheckList& dst) {
    dst.Count = src.Count;
    // Two levels are owned: the pointer array and each check result behind it. copyCheckResult
    // then adds the third, the elements.
    dst.List = duplicatePointerArray(src.List, src.Count, copyCheckResult, releaseCheckResult);
}

void releaseCheckList(TAuthenticityCheckList& list) {
    list.List = deletePointerArray(list.List, list.Count, releaseCheckResult);
    list.Count = 0;
}

}  // namespace

TAuthenticityCheckList* Duplicate(TAuthenticityCheckList const* src, TAuthenticityCheckList& dst) {
    return duplicateInto(src, dst, copyCheckList, releaseCheckList);
}

TAuthenticityCheckList* Duplicate(TAuthenticityCheckList const* src, TAuthenticityCheckList* dst) {
    return duplicateTopLevel(src, dst, copyCheckList, releaseCheckList);
}

// Frees the list record itself along with its contents, through the same helper as the area lists
// and elements, so the list must have been allocated on its own with plain new.
TAuthenticityCheckList* Delete(TAuthenticityCheckList* list) {
    return deleteTopLevel(list, releaseCheckList);
}

TAuthenticityCheckResult* Duplicate(TAuthenticityCheckResult const* src, TAuthenticityCheckResult& dst) {
    return duplicateInto(src, dst, copyCheckResult, releaseCheckResult);
}

TAuthenticityCheckResult* Duplicate(TAuthenticityCheckResult const* src, TAuthenticityCheckResult* dst) {
    return duplicateElement(src, dst, copyCheckResult, releaseCheckResult);
}

// Works in place, unlike Delete for a check list. The element records below follow the same
// pattern.
TAuthenticityCheckResult* Delete(TAuthenticityCheckResult* result) {
    return releaseInPlace(result, releaseCheckResult);
}

// The copy and release functions passed together must belong to the same record, as the release
// undoes what the copy allocated. This holds for each pair below too.
TSecurityFeatureCheck* Duplicate(TSecurityFeatureCheck const* src, TSecurityFeatureCheck& dst) {
    return duplicateInto(src, dst, copySecurityFeature, releaseSecurityFeature);
}

TSecurityFeatureCheck* Duplicate(TSecurityFeatureCheck const* src, TSecurityFeatureCheck* dst) {
    return duplicateElement(src, dst, copySecurityFeature, releaseSecurityFeature);
}

TSecurityFeatureCheck* Delete(TSecurityFeatureCheck* check) {
    return releaseInPlace(check, releaseSecurityFeature);
}

TIdentResult* Duplicate(TIdentResult const* src, TIdentResult& dst) {
    return duplicateInto(src, dst, copyIdent, releaseIdent);
}

TIdentResult* Duplicate(TIdentResult const* src, TIdentResult* dst) {
    return duplicateElement(src, dst, copyIdent, releaseIdent);
}

TIdentResult* Delete(TIdentResult* result) {
    return releaseInPlace(result, releaseIdent);
}

TFibersType* Duplicate(TFibersType const* src, TFibersType& dst) {
    return duplicateInto(src, dst, copyFibers, releaseFibers);
}

TFibersType* Duplicate(TFibersType const* src, TFibersType* dst) {
    return duplicateElement(src, dst, copyFibers, releaseFibers);
}

TFibersType* Delete(TFibersType* fibers) {
    return releaseInPlace(fibers, releaseFibers);
}

TPhotoIdentResult* Duplicate(TPhotoIdentResult const* src, TPhotoIdentResult& dst) {
    return duplicateInto(src, dst, copyPhotoIdent, releasePhotoIdent);
}

TPhotoIdentResult* Duplicate(TPhotoIdentResult const* src, TPhotoIdentResult* dst) {
    return duplicateElement(src, dst, copyPhotoIdent, releasePhotoIdent);
}

TPhotoIdentResult* Delete(TPhotoIdentResult* result) {
    return releaseInPlace(result, releasePhotoIdent);
}

// The record is flat, so no release function is passed: overwriting dst cannot lose memory. Both
// forms take the same path.
TOCRSecurityTextResult* Duplicate(TOCRSecurityTextResult const* src, TOCRSecurityTextResult& dst) {
    return duplicateOver(src, &dst, copyWhole<TOCRSecurityTextResult>);
}

TOCRSecurityTextResult* Duplicate(TOCRSecurityTextResult const* src, TOCRSecurityTextResult* dst) {
    return duplicateOver(src, dst, copyWhole<TOCRSecurityTextResult>);
}

// Nothing is freed, but the texts and codes are zeroed. The two rectangles survive, as
// releaseSecurityText puts them back.
TOCRSecurityTextResult* Delete(TOCRSecurityTextResult* result) {
    return releaseInPlace(result, releaseSecurityText);
}

TAreaArray* Duplicate(TAreaArray const* src, TAreaArray& dst) {
    return duplicateInto(src, dst, copyAreas, releaseAreas);
}

TAreaArray* Duplicate(TAreaArray const* src, TAreaArray* dst) {
    return duplicateElement(src, dst, copyAreas, releaseAreas);
}

// The reference form passes the address on, so it behaves exactly as the pointer form below. An
// area record held by an AreaList member is freed through deleteAreaList instead.
TAreaArray* Delete(TAreaArray& areas) {
    return releaseInPlace(&areas, releaseAreas);
}

TAreaArray* Delete(TAreaArray* areas) {
    return releaseInPlace(areas, releaseAreas);
}

TPointArraySDK* Duplicate(TPointArraySDK const* src, TPointArraySDK& dst) {
    return duplicateInto(src, dst, copyPointArray, releasePointArray);
}

TPointArraySDK* Duplicate(TPointArraySDK const* src, TPointArraySDK* dst) {
    return duplicateElement(src, dst, copyPointArray, releasePointArray);
}

// Drops the point array and zeroes the count. Entries inside a TAreaArray need no call of their
// own, since releaseAreas covers them.
TPointArraySDK* Delete(TPointArraySDK& points) {
    return releaseInPlace(&points, releasePointArray);
}

TPointArraySDK* Delete(TPointArraySDK* points) {
    return releaseInPlace(points, releasePointArray);
}

}  // namespace common::container
