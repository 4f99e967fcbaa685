// The turning formulas work on the page size before the turn (W x H, edges between pixels, so a
// rectangle mirrors to W minus its edges). Sums are formed in 64 bits and kept modulo 2^32, so
// coordinates of any value turn without overflow.
#include "common/container/rotation/records_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/container/coordinate_scaling.h"
#include "common/container/copy_conventions.h"
#include "common/container/rotation/orientation.h"
#include "imaging/dib_geometry.h"

namespace common::container {

namespace {

// Gate for the coordinate turns. The formulas subtract from the page sides, so a zero or negative
// side would give meaningless positions. Callers that find it false leave their values as they
// are, which also covers unknown codes.
bool turnsCoordinates(eZAVO_Orientation orientation, const tagSIZE& size) {
    const bool known = orientation == ZAVO_Orientation_180 || orientation == ZAVO_Orientation_270 ||
                       orientation == ZAVO_Orientation_90;
    return known && size.cx > 0 && size.cy > 0;
}

// Narrows a 64-bit result by keeping its low 32 bits. For a side of 100 and a coordinate of
// -2147483648 the difference is 2147483748, which comes out as -2147483548 instead of overflowing
// a 32-bit subtraction.
int32_t wrap(int64_t value) {
    return static_cast<int32_t>(value);
}

// Tenths of a degree counter-clockwise on the displayed bitmap, which is the same turn as the
// clockwise turn of the coordinates.
long dibAngle(eZAVO_Orientation orientation) {
    switch (orientation) {
        case ZAVO_Orientation_180:
            return 1800;
        // The two angles run in opposite directions, so each is 360 degrees minus the other: 360 -
        // 270 = 90 degrees, or 900 tenths. The half turn is the same both ways.
        case ZAVO_Orientation_270:
            return 900;
        case ZAVO_Orientation_90:
            return 2700;
        default:
            return 0;
    }
}

void turnImage(TRawImageContainer& image, eZAVO_Orientation orientation) {
    // The pixel pointer sits at a 4-aligned offset of packed records: turn a copy of it.
    uint8_t* bits = image.bits;
    // RotateDib gets the address of the local pointer and can exchange the buffer behind it, so
    // the pointer must be written back to the record afterwards. Without that the record would
    // still refer to the old buffer.
    RotateDib(image.bmi, &bits, dibAngle(orientation));
    image.bits = bits;
}

// The degrees of a stored code plus the turn's, as a code; values that are no code stay.
int32_t composed(int32_t stored, eZAVO_Orientation orientation) {
    // Letting only the four known codes through keeps the cast to the enumeration and the
    // conversion to degrees away from arbitrary stored numbers.
    switch (stored) {
        case ZAVO_Orientation_0:
        case ZAVO_Orientation_180:
        case ZAVO_Orientation_270:
        case ZAVO_Orientation_90: {
            // The remainder brings the sum back into one full circle before it is converted to a
            // code: a stored 270 degrees turned by 180 gives 450, which becomes 90.
            const int degrees =
                (rotate::convert(static_cast<eZAVO_Orientation>(stored)) + rotate::convert(orientation)) %
                360;
            return rotate::convert(degrees);
        }
        default:
            return stored;
    }
}

// Turns one point in place. On a page of 100 x 50 the point (10, 20) goes to (90, 30) for the half
// turn, to (20, 90) for 270 and to (30, 10) for 90. It does not test the page size, so callers
// must have passed turnsCoordinates first.
void turnPointValues(int32_t& x, int32_t& y, eZAVO_Orientation orientation, const tagSIZE& size) {
    // Both old values are needed after x has been overwritten, since a quarter turn makes the new
    // y from the old x. The 64-bit copies also make the subtractions below 64-bit.
    const int64_t ox = x;
    const int64_t oy = y;
    switch (orientation) {
        case ZAVO_Orientation_180:
            x = wrap(size.cx - ox);
            y = wrap(size.cy - oy);
            break;
        case ZAVO_Orientation_270:
            x = wrap(oy);
            y = wrap(size.cx - ox);
            break;
        case ZAVO_Orientation_90:
            x = wrap(size.cy - oy);
            y = wrap(ox);
            break;
        default:
            break;
    }
}

// Single-precision counterpart of turnPointValues with the same formulas and the same precondition
// on the page size. Fractions are kept and nothing wraps.
void turnFloatPoint(float& x, float& y, eZAVO_Orientation orientation, const tagSIZE& size) {
    const float w = static_cast<float>(size.cx);
    const float h = static_cast<float>(size.cy);
    const float ox = x;
    const float oy = y;
    switch (orientation) {
        case ZAVO_Orientation_180:
            x = w - ox;
            y = h - oy;
            break;
        case ZAVO_Orientation_270:
            x = oy;
            y = w - ox;
            break;
        case ZAVO_Orientation_90:
            x = h - oy;
            y = ox;
            break;
        default:
            break;
    }
}

// The four corners of eight floats as x, y pairs; they keep their places.
void turnFloatCorners(float* values, eZAVO_Orientation orientation, const tagSIZE& size) {
    // One test covers all four corners, so a box is turned either completely or not at all.
    if (!turnsCoordinates(orientation, size)) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Pair i lies at indexes 2i and 2i + 1. Only the values change: after a half turn the
        // first pair still describes the same corner of the object, which now lies on the opposite
        // side. RotateTriQuad, in contrast, also reorders its entries.
        turnFloatPoint(values[2 * i], values[2 * i + 1], orientation, size);
    }
}

// Turns each of `count` records of an array, or of an array of record pointers (null entries are
// skipped by the record operations).
template <class Count, class T>
void rotateEach(T* array, Count count, void (*turn)(T*, eZAVO_Orientation, tagSIZE),
                eZAVO_Orientation orientation, const tagSIZE& size) {
    // The number of entries is fixed before the first call. The record operation receives the
    // address of the entry inside the array, so the turn happens in place.
    for (size_t i = 0, n = walkCount(count, array); i < n; ++i) {
        turn(&array[i], orientation, size);
    }
}
// Variant for arrays of pointers. The compiler picks between the two by the record operation
// passed in: it must take a pointer to the record, so an array of record pointers fits only here
// and an array of records only above.
template <class Count, class T>
void rotateEach(T** array, Count count, void (*turn)(T*, eZAVO_Orientation, tagSIZE),
                eZAVO_Orientation orientation, const tagSIZE& size) {
    for (size_t i = 0, n = walkCount(count, array); i < n; ++i) {
        turn(array[i], orientation, size);
    }
}

// Calls visit(corners) with the eight floats of every symbol box of a detector record. The counts
// come with the record: never past the rows and symbols it has room for.
template <class Visit>
void forEachSymbolBox(TResultMRZDetector& detector, Visit visit) {
    // Turning and scaling both walk the symbol boxes through this function, so they reach exactly
    // the same boxes under the same limits. The row and symbol counts are each capped before they
    // are used as array bounds.
    for (size_t i = 0, n = cappedCount(detector.MRZRowsNum, mrzDetectorMaxRows); i < n; ++i) {
        SymbolRow& row = detector.MRZRows[i];
        for (size_t j = 0, m = cappedCount(row.length, mrzDetectorMaxSymbols); j < m; ++j) {
            visit(row.symbols[j].boundingRect);
        }
    }
}

// The tolerance absorbs the rounding of a computed factor: 1.000001 counts as one, 1.000002 does
// not. A factor that is NaN fails the comparison and is therefore treated as a real scaling.
bool nearOne(float k) {
    return std::fabs(k - 1.0f) <= 1e-6f;
}

// A single-precision value truncated toward zero; beyond the int32 range the nearest limit, NaN 0.
int32_t truncated(float value) {
    // NaN has to be caught first because both range comparisons below are false for it, and
    // converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // 2147483648 is one above the largest int32 value, and that largest value itself has no exact
    // float, so the test uses >= against the next power of two.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    // The lower limit is exact in single precision and converts without loss, hence the strict
    // comparison here.
    if (value < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void RotateRcl(TResultContainerList& list, eZAVO_Orientation orientation, tagSIZE size,
               const std::vector<int>& excluded) {
    for (size_t i = 0, n = walkCount(list.Count, list.List); i < n; ++i) {
        TResultContainer& container = list.List[i];
        // An excluded type is skipped as a whole, its images as well as its coordinates. The
        // search is linear for each container, which suits a short list; an empty list excludes
        // nothing.
        if (std::find(excluded.begin(), excluded.end(), container.result_type) == excluded.end()) {
            RotateResultContainer(&container, orientation, size);
        }
    }
}

// The result type alone decides how the untyped buffer is cast, so it must match the record that
// is really stored there. Nothing marks a payload as turned: a second call turns it again, and a
// new result type with coordinates needs its own case here to be turned.
void RotateResultContainer(TResultContainer* container, eZAVO_Orientation orientation, tagSIZE size) {
    // Code 0 degrees ends here, before any image reaches RotateDib. An unknown code does go on:
    // coordinates then stay, while images are still handed over with angle 0.
    if (container == nullptr || orientation == ZAVO_Orientation_0 || container->buffer == nullptr) {
        return;
    }
    void* const payload = container->buffer;
    switch (container->result_type) {
        case 1:
        case 16:
        case 23:
        case 24:
            RotateTRawImageContainer(static_cast<TRawImageContainer*>(payload), orientation, size);
            break;
        case 3:
        case 17:
        case 18:
        case 26:
            RotateTDocVisualExtendedInfo(static_cast<TDocVisualExtendedInfo*>(payload), orientation, size);
            break;
        case 5:
            RotateTDocBarCodeInfo(static_cast<TDocBarCodeInfo*>(payload), orientation, size);
            break;
        case 6:
        case 19:
        case 32:
        case 35:
        case 103:
            RotateTDocGraphicsInfo(static_cast<TDocGraphicsInfo*>(payload), orientation, size);
            break;
        case 7:
            RotateTDocMRZTestQuality(static_cast<TDocMRZTestQuality*>(payload), orientation, size);
            break;
        case 20:
        case 34:
        case 39:
            RotateTAuthenticityCheckList(static_cast<TAuthenticityCheckList*>(payload), orientation, size);
            break;
        case 30:
            RotateTImageQualityCheckList(static_cast<TImageQualityCheckList*>(payload), orientation, size);
            break;
        case 36:
            RotateTTextResult(static_cast<TTextResult*>(payload), orientation, size);
            break;
        case 37:
            RotateTImagesResult(static_cast<TImagesResult*>(payload), orientation, size);
            break;
        case 85:
            RotateTBoundsResult(static_cast<TBoundsResult*>(payload), orientation, size);
            break;
        case 87:
            RotateTResultMRZDetector(static_cast<TResultMRZDetector*>(payload), orientation, size);
            break;
        // Here the payload is a bare rectangle without an enclosing record, so it goes straight to
        // the rectangle operation.
        case 88:
            RotateRect(static_cast<tagRECT*>(payload), orientation, size);
            break;
        case 97:
            RotateCRectCandidats(static_cast<CRectCandidats*>(payload), orientation, size);
            break;
        // Payloads of other types are left untouched.
        default:
            break;
    }
}

void RotateResultContainerPointersList(TResultContainerPointersList* list, eZAVO_Orientation orientation,
                                       tagSIZE size) {
    if (list == nullptr) {
        return;
    }
    // There is no exclusion list on this path, so every container in the list is offered for
    // turning.
    rotateEach(list->List, list->Count, RotateResultContainer, orientation, size);
}

void RotateTDocVisualExtendedInfo(TDocVisualExtendedInfo* info, eZAVO_Orientation orientation, tagSIZE size) {
    if (info == nullptr) {
        return;
    }
    rotateEach(info->pArrayFields, info->nFields, RotateTDocVisualExtendedField, orientation, size);
}

void RotateTDocVisualExtendedField(TDocVisualExtendedField* field, eZAVO_Orientation orientation,
                                   tagSIZE size) {
    if (field == nullptr) {
        return;
    }
    // Field and symbol rectangles are all measured from the page's origin, not from each other.
    // Each is therefore turned on its own with the same page size, and the order of the two steps
    // does not matter.
    RotateRect(&field->FieldRect, orientation, size);
    rotateEach(field->StringsResult, field->StringsCount, RotateTStringResultSDK, orientation, size);
}

void RotateTStringResultSDK(TStringResultSDK* line, eZAVO_Orientation orientation, tagSIZE size) {
    if (line == nullptr) {
        return;
    }
    // Only the symbols of a line are turned; no rectangle of the line itself is handled here.
    rotateEach(line->StringResult, line->SymbolsCount, RotateTSymbolResult, orientation, size);
}

void RotateTSymbolResult(TSymbolResult* symbol, eZAVO_Orientation orientation, tagSIZE size) {
    if (symbol != nullptr) {
        RotateRect(&symbol->SymbolRect, orientation, size);
    }
}

void RotateTDocMRZTestQuality(TDocMRZTestQuality* quality, eZAVO_Orientation orientation, tagSIZE size) {
    if (quality == nullptr) {
        return;
    }
    // Every line is turned, whatever StrCount says.
    for (TStrEstimation& line : quality->Strings) {
        RotateTStrEstimation(&line, orientation, size);
    }
}

void RotateTStrEstimation(TStrEstimation* line, eZAVO_Orientation orientation, tagSIZE size) {
    if (line == nullptr) {
        return;
    }
    // The borders are an integer rectangle and the error position a floating-point one, so they
    // take different operations. Only the integer one leaves four zeros in place.
    RotateRect(&line->StringBorders, orientation, size);
    RotateTSingleRect(&line->ErrorPOSITION, orientation, size);
    // The walk covers the whole fixed array without consulting a symbol count. Unused entries with
    // four zeros stay as they are through the rule in RotateRect.
    for (TSymbolEstimation& symbol : line->SymbolsEstimations) {
        RotateTSymbolEstimation(&symbol, orientation, size);
    }
}

void RotateTSymbolEstimation(TSymbolEstimation* symbol, eZAVO_Orientation orientation, tagSIZE size) {
    if (symbol != nullptr) {
        RotateRect(&symbol->SymbolBounds, orientation, size);
    }
}

void RotateTResultMRZDetector(TResultMRZDetector* detector, eZAVO_Orientation orientation, tagSIZE size) {
    if (detector == nullptr) {
        return;
    }
    // The outer quadrangle and the symbol boxes use the same layout of four x, y pairs and the
    // same page frame, so one helper turns both.
    turnFloatCorners(detector->boundingQuadrangle, orientation, size);
    forEachSymbolBox(*detector, [&](float* corners) { turnFloatCorners(corners, orientation, size); });
}

void RotateTDocGraphicsInfo(TDocGraphicsInfo* info, eZAVO_Orientation orientation, tagSIZE size) {
    if (info == nullptr) {
        return;
    }
    rotateEach(info->pArrayFields, info->nFields, RotateTDocGraphicField, orientation, size);
}

void RotateTDocGraphicField(TDocGraphicField* field, eZAVO_Orientation orientation, tagSIZE size) {
    if (field != nullptr) {
        RotateRect(&field->FieldRect, orientation, size);
    }
}

void RotateTDocBarCodeInfo(TDocBarCodeInfo* info, eZAVO_Orientation orientation, tagSIZE size) {
    if (info == nullptr) {
        return;
    }
    rotateEach(info->pArrayFields, info->nFields, RotateTDocBarCodeField, orientation, size);
}

void RotateTDocBarCodeField(TDocBarCodeField* field, eZAVO_Orientation orientation, tagSIZE size) {
    if (field != nullptr) {
        RotateRect(&field->bcROI_DETECT, orientation, size);
    }
}

void RotateTAuthenticityCheckList(TAuthenticityCheckList* list, eZAVO_Orientation orientation, tagSIZE size) {
    if (list == nullptr) {
        return;
    }
    rotateEach(list->List, list->Count, RotateTAuthenticityCheckResult, orientation, size);
}

void RotateTAuthenticityCheckResult(TAuthenticityCheckResult* check, eZAVO_Orientation orientation,
                                    tagSIZE size) {
    if (check == nullptr) {
        return;
    }
    // The kind depends on the check and not on the single element, so it is worked out once and
    // holds for the whole list. It decides the cast below, which has no further type test.
    const AuthenticityElement kind = authenticityElementOf(check->Type);
    for (size_t i = 0, n = walkCount(check->Count, check->List); i < n; ++i) {
        void* const element = check->List[i];
        switch (kind) {
            case AuthenticityElement::securityFeature:
                RotateTSecurityFeatureCheck(static_cast<TSecurityFeatureCheck*>(element), orientation, size);
                break;
            case AuthenticityElement::ident:
                RotateTIdentResult(static_cast<TIdentResult*>(element), orientation, size);
                break;
            case AuthenticityElement::fibers:
                RotateTFibersType(static_cast<TFibersType*>(element), orientation, size);
                break;
            case AuthenticityElement::ocrSecurityText:
                RotateTOCRSecurityTextResult(static_cast<TOCRSecurityTextResult*>(element), orientation,
                                             size);
                break;
            case AuthenticityElement::photoIdent:
                RotateTPhotoIdentResult(static_cast<TPhotoIdentResult*>(element), orientation, size);
                break;
            // Elements of this kind have no known layout here, so they are neither read nor
            // changed.
            case AuthenticityElement::opaque:
                break;
        }
    }
}

void RotateTSecurityFeatureCheck(TSecurityFeatureCheck* element, eZAVO_Orientation orientation,
                                 tagSIZE size) {
    if (element == nullptr) {
        return;
    }
    RotateRect(&element->ElementRect, orientation, size);
    // The area list may be null: RotateTAreaArray returns at once in that case, so no test is
    // needed here.
    RotateTAreaArray(element->AreaList, orientation, size);
}

void RotateTIdentResult(TIdentResult* element, eZAVO_Orientation orientation, tagSIZE size) {
    if (element == nullptr) {
        return;
    }
    RotateRect(&element->Area, orientation, size);
    RotateTAreaArray(element->AreaList, orientation, size);
    // The two images follow the orientation code alone, while the rectangle and areas above also
    // need a positive page size. With a size of zero the images would turn and the coordinates
    // would stay, so callers must pass the real page size to keep them in step.
    RotateTRawImageContainer(&element->Image, orientation, size);
    RotateTRawImageContainer(&element->EtalonImage, orientation, size);
}

void RotateTFibersType(TFibersType* element, eZAVO_Orientation orientation, tagSIZE size) {
    if (element == nullptr) {
        return;
    }
    rotateEach(element->RectArray, element->RectCount, RotateRect, orientation, size);
}

void RotateTPhotoIdentResult(TPhotoIdentResult* element, eZAVO_Orientation orientation, tagSIZE size) {
    if (element != nullptr) {
        RotateRect(&element->Area, orientation, size);
    }
}

void RotateTOCRSecurityTextResult(TOCRSecurityTextResult* element, eZAVO_Orientation orientation,
                                  tagSIZE size) {
    if (element == nullptr) {
        return;
    }
    RotateRect(&element->FieldRect, orientation, size);
    RotateRect(&element->EtalonFieldRect, orientation, size);
}

void RotateTAreaArray(TAreaArray* areas, eZAVO_Orientation orientation, tagSIZE size) {
    if (areas == nullptr) {
        return;
    }
    // One count governs both parallel arrays: the rectangles and the point lists have the same
    // number of entries.
    rotateEach(areas->List, areas->Count, RotateRect, orientation, size);
    rotateEach(areas->Points, areas->Count, RotateTPointArraySDK, orientation, size);
}

void RotateTPointArraySDK(TPointArraySDK* points, eZAVO_Orientation orientation, tagSIZE size) {
    if (points == nullptr) {
        return;
    }
    // RotatePoint is overloaded for integer and floating-point points; the element type of
    // PointsList selects the version.
    rotateEach(points->PointsList, points->PointCount, RotatePoint, orientation, size);
}

void RotateTImageQualityCheckList(TImageQualityCheckList* list, eZAVO_Orientation orientation, tagSIZE size) {
    if (list == nullptr) {
        return;
    }
    rotateEach(list->List, list->Count, RotateTImageQualityCheck, orientation, size);
}

void RotateTImageQualityCheck(TImageQualityCheck* check, eZAVO_Orientation orientation, tagSIZE size) {
    if (check != nullptr) {
        RotateTAreaArray(check->areas, orientation, size);
    }
}

void RotateTTextResult(TTextResult* result, eZAVO_Orientation orientation, tagSIZE size) {
    if (result == nullptr) {
        return;
    }
    // Text results are nested as fields, values and symbols. The result and its fields only lead
    // the walk down; the rectangles turned are those of the values and of their original symbols.
    rotateEach(result->fieldList, result->fieldCount, RotateTTextField, orientation, size);
}

void RotateTTextField(TTextField* field, eZAVO_Orientation orientation, tagSIZE size) {
    if (field == nullptr) {
        return;
    }
    rotateEach(field->valueList, field->valueCount, RotateTTextFieldValue, orientation, size);
}

void RotateTTextFieldValue(TTextFieldValue* value, eZAVO_Orientation orientation, tagSIZE size) {
    if (value == nullptr) {
        return;
    }
    RotateRect(&value->fieldRect, orientation, size);
    rotateEach(value->originalSymbols, value->originalSymbolsCount, RotateTTextSymbol, orientation, size);
}

void RotateTTextSymbol(TTextSymbol* symbol, eZAVO_Orientation orientation, tagSIZE size) {
    if (symbol != nullptr) {
        RotateRect(&symbol->rect, orientation, size);
    }
}

void RotateTImagesResult(TImagesResult* result, eZAVO_Orientation orientation, tagSIZE size) {
    if (result == nullptr) {
        return;
    }
    // Follows the same path from fields to values as the text result, but ends at the rectangle of
    // each value. Nothing else in a value is changed.
    rotateEach(result->fieldList, result->fieldCount, RotateTImageField, orientation, size);
}

void RotateTImageField(TImageField* field, eZAVO_Orientation orientation, tagSIZE size) {
    if (field == nullptr) {
        return;
    }
    rotateEach(field->valueList, field->valueCount, RotateTImageFieldValue, orientation, size);
}

void RotateTImageFieldValue(TImageFieldValue* value, eZAVO_Orientation orientation, tagSIZE size) {
    if (value != nullptr) {
        RotateRect(&value->fieldRect, orientation, size);
    }
}

void RotateCRectCandidats(CRectCandidats* candidates, eZAVO_Orientation orientation, tagSIZE size) {
    if (candidates == nullptr) {
        return;
    }
    // The gate is worked out once for all candidates. It ties the orientation code to the
    // coordinates: when the rectangle and landmarks cannot be turned, the code must stay too, or
    // it would describe a turn that did not happen.
    const bool turns = turnsCoordinates(orientation, size);
    for (size_t i = 0, n = walkCount(candidates->Count, candidates->Res); i < n; ++i) {
        ResultList& face = candidates->Res[i];
        RotateRect(&face.FaceRect, orientation, size);
        for (tagPOINT& landmark : face.Landmarks) {
            // Points have no counterpart to the four-zeros rule of RotateRect, so a landmark at
            // (0, 0) moves to (W, H) on a half turn.
            RotatePoint(&landmark, orientation, size);
        }
        if (turns) {
            // The face's own orientation adds up with the page turn: 90 degrees stored and a turn
            // of 270 give 360, hence 0. A stored number that is no code survives unchanged.
            face.Orientation = composed(face.Orientation, orientation);
        }
    }
}

void RotateTBoundsResult(TBoundsResult* bounds, eZAVO_Orientation orientation, tagSIZE) {
    if (bounds == nullptr || orientation != ZAVO_Orientation_180) {
        return;
    }
    // The two diagonal pairs trade places and the point values stay as stored, so a second half
    // turn restores the record. Centre, width and height are not touched, and the page size plays
    // no part.
    std::swap(bounds->LeftTop, bounds->RightBottom);
    std::swap(bounds->LeftBottom, bounds->RightTop);
}

void RotatePOSITIONDOCUMENT(POSITIONDOCUMENT*, eZAVO_Orientation, tagSIZE) {}

void RotateTFieldPosCorrectorResult(TFieldPosCorrectorResult* result, eZAVO_Orientation orientation,
                                    tagSIZE size) {
    if (result == nullptr) {
        return;
    }
    // Both members are turned as page rectangles under the same rules, so either one stays when it
    // holds four zeros.
    RotateRect(&result->FieldRect, orientation, size);
    RotateRect(&result->Side_status, orientation, size);
}

void RotateTIRVisibilityElement(TIRVisibilityElement* element, eZAVO_Orientation orientation, tagSIZE size) {
    if (element != nullptr) {
        RotateRect(&element->ElementRect, orientation, size);
    }
}

void RotateTVideodetectionNotification(TVideodetectionNotification* notification,
                                       eZAVO_Orientation orientation, tagSIZE size) {
    if (notification == nullptr) {
        return;
    }
    // Either pointer may be null, as both operations test for it. The bounds change only for a
    // half turn, following RotateTBoundsResult, while the image turns for all three codes.
    RotateTRawImageContainer(notification->image, orientation, size);
    RotateTBoundsResult(notification->bounds, orientation, size);
}

void RotateTRawImageContainer(TRawImageContainer* image, eZAVO_Orientation orientation, tagSIZE) {
    if (image != nullptr) {
        turnImage(*image, orientation);
    }
}

void RotateRawImageContainerList(TRawImageContainerList* images, eZAVO_Orientation orientation,
                                 tagSIZE size) {
    if (images == nullptr) {
        return;
    }
    rotateEach(images->Images, images->Count, RotateTRawImageContainer, orientation, size);
}

void RotateRect(tagRECT* rect, eZAVO_Orientation orientation, tagSIZE size) {
    if (rect == nullptr || !turnsCoordinates(orientation, size)) {
        return;
    }
    // Without this exception the empty marker would become a position: on a page of 100 x 50 a
    // half turn would make it (100, 50, 100, 50), which no longer reads as no rectangle.
    if (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0) {
        return;
    }
    const int64_t left = rect->left;
    const int64_t top = rect->top;
    const int64_t right = rect->right;
    const int64_t bottom = rect->bottom;
    const int64_t w = size.cx;
    const int64_t h = size.cy;
    // New left and top edges are built from whichever old edges end up nearest the origin, so an
    // ordered rectangle stays ordered. On a page of 100 x 50, (10, 5, 30, 20) becomes (70, 30, 90,
    // 45) for the half turn, (5, 70, 20, 90) for 270 and (30, 10, 45, 30) for 90.
    switch (orientation) {
        case ZAVO_Orientation_180:
            *rect = {wrap(w - right), wrap(h - bottom), wrap(w - left), wrap(h - top)};
            break;
        case ZAVO_Orientation_270:
            *rect = {wrap(top), wrap(w - right), wrap(bottom), wrap(w - left)};
            break;
        case ZAVO_Orientation_90:
            *rect = {wrap(h - bottom), wrap(left), wrap(h - top), wrap(right)};
            break;
        default:
            break;
    }
}

// Every point is turned, including (0, 0), which is a valid corner of the page and not a marker
// for a missing value.
void RotatePoint(tagPOINT* point, eZAVO_Orientation orientation, tagSIZE size) {
    if (point != nullptr && turnsCoordinates(orientation, size)) {
        turnPointValues(point->x, point->y, orientation, size);
    }
}

void RotatePoint(_POINTFLOAT* point, eZAVO_Orientation orientation, tagSIZE size) {
    if (point != nullptr && turnsCoordinates(orientation, size)) {
        turnFloatPoint(point->x, point->y, orientation, size);
    }
}

// Uses the same edge mapping as RotateRect in single precision, without wrapping and without the
// exception for four zeros.
void RotateTSingleRect(TSingleRect* rect, eZAVO_Orientation orientation, tagSIZE size) {
    if (rect == nullptr || !turnsCoordinates(orientation, size)) {
        return;
    }
    const float w = static_cast<float>(size.cx);
    const float h = static_cast<float>(size.cy);
    const TSingleRect r = *rect;
    switch (orientation) {
        case ZAVO_Orientation_180:
            *rect = {w - r.Right, h - r.Bottom, w - r.Left, h - r.Top};
            break;
        case ZAVO_Orientation_270:
            *rect = {r.Top, w - r.Right, r.Bottom, w - r.Left};
            break;
        case ZAVO_Orientation_90:
            *rect = {h - r.Bottom, r.Left, h - r.Top, r.Right};
            break;
        default:
            break;
    }
}

void RotateTriQuad(int (*quad)[3], eZAVO_Orientation orientation, tagSIZE size) {
    if (quad == nullptr || !turnsCoordinates(orientation, size)) {
        return;
    }
    // All four points are turned into a separate array first, because the reordering below reads
    // entries that an in-place exchange would already have overwritten.
    int turned[4][3];
    for (int k = 0; k < 4; ++k) {
        turned[k][0] = quad[k][0];
        turned[k][1] = quad[k][1];
        turned[k][2] = quad[k][2];
        turnPointValues(turned[k][0], turned[k][1], orientation, size);
    }
    // New entry k is the turned old entry (k + shift) mod 4.
    const int shift = orientation == ZAVO_Orientation_180 ? 2 : orientation == ZAVO_Orientation_270 ? 1 : 3;
    for (int k = 0; k < 4; ++k) {
        const int from = (k + shift) % 4;
        quad[k][0] = turned[from][0];
        quad[k][1] = turned[from][1];
        // The third value is copied with its point and is never computed with.
        quad[k][2] = turned[from][2];
    }
}

void RotateOrientation(eZAVO_Orientation* stored, eZAVO_Orientation orientation, tagSIZE size) {
    // The page size does not enter the result. It is tested so that a stored code changes under
    // the same conditions as the coordinates that belong to it.
    if (stored != nullptr && turnsCoordinates(orientation, size)) {
        *stored = static_cast<eZAVO_Orientation>(composed(*stored, orientation));
    }
}

// Handles just the bounds and the detector record; other payloads keep their values. A null buffer
// is passed on, since both scaling operations test for it. A factor near one returns here, so on
// this path even the width and height of the bounds are not rescaled.
void ScaleContainer(TResultContainer* container, float k) {
    if (container == nullptr || nearOne(k)) {
        return;
    }
    if (container->result_type == 85) {
        ScaleTBoundsResult(static_cast<TBoundsResult*>(container->buffer), k);
    } else if (container->result_type == 87) {
        ScaleTResultMRZDetector(static_cast<TResultMRZDetector*>(container->buffer), k);
    }
}

void ScaleTBoundsResult(TBoundsResult* bounds, float k) {
    if (bounds == nullptr) {
        return;
    }
    bounds->Width = scaleCoordinate(bounds->Width, k);
    bounds->Height = scaleCoordinate(bounds->Height, k);
    if (nearOne(k)) {
        return;
    }
    for (tagPOINT* point :
         {&bounds->Center, &bounds->LeftTop, &bounds->LeftBottom, &bounds->RightTop, &bounds->RightBottom}) {
        ScalePoint(point, k);
    }
}

void ScaleTResultMRZDetector(TResultMRZDetector* detector, float k) {
    if (detector == nullptr || nearOne(k)) {
        return;
    }
    // The 8 is the number of floats in one box, four x, y pairs. Boxes and quadrangle must be
    // scaled by the same factor to stay aligned.
    forEachSymbolBox(*detector, [&](float* corners) { scaleCoordinates(corners, 8, k); });
    scaleCoordinates(detector->boundingQuadrangle, 8, k);
}

void ScalePoint(tagPOINT* point, float k) {
    if (point != nullptr && !nearOne(k)) {
        UpdateCoordinates(point, k);
    }
}

// Scales away from the origin of the page: (10, 20) with a factor of 0.5 becomes (5, 10).
void ScalePoint(_POINTFLOAT* point, float k) {
    if (point != nullptr && !nearOne(k)) {
        point->x *= k;
        point->y *= k;
    }
}

void ShiftRect(tagRECT* rect, int dx, int dy, float) {
    if (rect == nullptr) {
        return;
    }
    // The rectangle is moved through its centre and rebuilt from its size. For (10, 5, 30, 20)
    // moved by (3, -2) the centre is (23, 10.5) and the size 20 x 15, which gives (13, 3, 33, 18).
    // A float carries 24 significant bits, so coordinates beyond 16777216 can be rounded on the
    // way. Four zeros are moved like any other rectangle.
    const float centreX = (static_cast<float>(rect->left) + static_cast<float>(rect->right)) / 2.0f + dx;
    const float centreY = (static_cast<float>(rect->top) + static_cast<float>(rect->bottom)) / 2.0f + dy;
    const float width = static_cast<float>(rect->right) - static_cast<float>(rect->left);
    const float height = static_cast<float>(rect->bottom) - static_cast<float>(rect->top);
    *rect = {truncated(centreX - width / 2.0f), truncated(centreY - height / 2.0f),
             truncated(centreX + width / 2.0f), truncated(centreY + height / 2.0f)};
}

void ShiftRect(TSingleRect* rect, float dx, float dy, float) {
    if (rect == nullptr) {
        return;
    }
    // Same method as the integer version, but the edges keep their fractions and are not limited
    // to a range.
    const float centreX = (rect->Left + rect->Right) / 2.0f + dx;
    const float centreY = (rect->Top + rect->Bottom) / 2.0f + dy;
    const float width = rect->Right - rect->Left;
    const float height = rect->Bottom - rect->Top;
    *rect = {centreX - width / 2.0f, centreY - height / 2.0f, centreX + width / 2.0f,
             centreY + height / 2.0f};
}

// Only the shift is applied; no turn takes place here.
void ShiftRotatePoint(_POINTFLOAT* point, float dx, float dy, float) {
    if (point != nullptr) {
        point->x += dx;
        point->y += dy;
    }
}

}  // namespace common::container
