// Turning result records into the upright frame of their page: every page image and every
// coordinate that a payload carries is turned by the quarter, half or three-quarter turn of an
// orientation code, on a page whose size is given as it was before the turn. Also the scaling of
// bounds and machine-readable-zone detector records and the shifting of rectangles and points.
#pragma once

#include <cstdint>
#include <vector>

#include "common/container/geometry.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_barcode.h"
#include "common/container/records_checks.h"
#include "common/container/records_graphics.h"
#include "common/container/records_mrz.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

#pragma pack(push, 4)

// An infrared visibility element; only its leading rectangle is known to this library.
struct TIRVisibilityElement {
    tagRECT ElementRect;
};

// A video-detection notification: its frame and the document bounds found in it.
struct TVideodetectionNotification {
    uint32_t Reserved;  // not read here
    TRawImageContainer* image;
    TBoundsResult* bounds;
};

#pragma pack(pop)

namespace common::container {

// Turns the payload of every container whose result type is not in `excluded`, in list order.
void RotateRcl(TResultContainerList& list, eZAVO_Orientation orientation, tagSIZE size,
               const std::vector<int>& excluded);
// Turns one container's payload by its result type; a null container or code 1 does nothing.
void RotateResultContainer(TResultContainer* container, eZAVO_Orientation orientation, tagSIZE size);
void RotateResultContainerPointersList(TResultContainerPointersList* list, eZAVO_Orientation orientation,
                                       tagSIZE size);

// One operation per record; each does nothing for a null pointer. Coordinates stay unchanged
// unless the code is 2, 4 or 8 and both sides of the page are positive; images turn whatever
// the page size (by an unchanged copy for codes other than 2, 4 and 8).
void RotateTDocVisualExtendedInfo(TDocVisualExtendedInfo* info, eZAVO_Orientation orientation, tagSIZE size);
void RotateTDocVisualExtendedField(TDocVisualExtendedField* field, eZAVO_Orientation orientation,
                                   tagSIZE size);
void RotateTStringResultSDK(TStringResultSDK* line, eZAVO_Orientation orientation, tagSIZE size);
void RotateTSymbolResult(TSymbolResult* symbol, eZAVO_Orientation orientation, tagSIZE size);
void RotateTDocMRZTestQuality(TDocMRZTestQuality* quality, eZAVO_Orientation orientation, tagSIZE size);
void RotateTStrEstimation(TStrEstimation* line, eZAVO_Orientation orientation, tagSIZE size);
void RotateTSymbolEstimation(TSymbolEstimation* symbol, eZAVO_Orientation orientation, tagSIZE size);
void RotateTResultMRZDetector(TResultMRZDetector* detector, eZAVO_Orientation orientation, tagSIZE size);
void RotateTDocGraphicsInfo(TDocGraphicsInfo* info, eZAVO_Orientation orientation, tagSIZE size);
void RotateTDocGraphicField(TDocGraphicField* field, eZAVO_Orientation orientation, tagSIZE size);
void RotateTDocBarCodeInfo(TDocBarCodeInfo* info, eZAVO_Orientation orientation, tagSIZE size);
void RotateTDocBarCodeField(TDocBarCodeField* field, eZAVO_Orientation orientation, tagSIZE size);
void RotateTAuthenticityCheckList(TAuthenticityCheckList* list, eZAVO_Orientation orientation, tagSIZE size);
// Elements are turned by the kind that the check type gives them in the copy and release rules,
// so every element that is copied as a record with coordinates is also turned.
void RotateTAuthenticityCheckResult(TAuthenticityCheckResult* check, eZAVO_Orientation orientation,
                                    tagSIZE size);
void RotateTSecurityFeatureCheck(TSecurityFeatureCheck* element, eZAVO_Orientation orientation, tagSIZE size);
void RotateTIdentResult(TIdentResult* element, eZAVO_Orientation orientation, tagSIZE size);
void RotateTFibersType(TFibersType* element, eZAVO_Orientation orientation, tagSIZE size);
void RotateTPhotoIdentResult(TPhotoIdentResult* element, eZAVO_Orientation orientation, tagSIZE size);
void RotateTOCRSecurityTextResult(TOCRSecurityTextResult* element, eZAVO_Orientation orientation,
                                  tagSIZE size);
void RotateTAreaArray(TAreaArray* areas, eZAVO_Orientation orientation, tagSIZE size);
void RotateTPointArraySDK(TPointArraySDK* points, eZAVO_Orientation orientation, tagSIZE size);
void RotateTImageQualityCheckList(TImageQualityCheckList* list, eZAVO_Orientation orientation, tagSIZE size);
void RotateTImageQualityCheck(TImageQualityCheck* check, eZAVO_Orientation orientation, tagSIZE size);
void RotateTTextResult(TTextResult* result, eZAVO_Orientation orientation, tagSIZE size);
void RotateTTextField(TTextField* field, eZAVO_Orientation orientation, tagSIZE size);
void RotateTTextFieldValue(TTextFieldValue* value, eZAVO_Orientation orientation, tagSIZE size);
void RotateTTextSymbol(TTextSymbol* symbol, eZAVO_Orientation orientation, tagSIZE size);
void RotateTImagesResult(TImagesResult* result, eZAVO_Orientation orientation, tagSIZE size);
void RotateTImageField(TImageField* field, eZAVO_Orientation orientation, tagSIZE size);
void RotateTImageFieldValue(TImageFieldValue* value, eZAVO_Orientation orientation, tagSIZE size);
// The face rectangle, the five landmarks and the orientation of each candidate; FieldRect stays.
void RotateCRectCandidats(CRectCandidats* candidates, eZAVO_Orientation orientation, tagSIZE size);
// A half turn exchanges the corner roles (left-top with right-bottom, left-bottom with
// right-top) without new values; other codes change nothing.
void RotateTBoundsResult(TBoundsResult* bounds, eZAVO_Orientation orientation, tagSIZE size);
void RotatePOSITIONDOCUMENT(POSITIONDOCUMENT* position, eZAVO_Orientation orientation, tagSIZE size);
void RotateTFieldPosCorrectorResult(TFieldPosCorrectorResult* result, eZAVO_Orientation orientation,
                                    tagSIZE size);
void RotateTIRVisibilityElement(TIRVisibilityElement* element, eZAVO_Orientation orientation, tagSIZE size);
void RotateTVideodetectionNotification(TVideodetectionNotification* notification,
                                       eZAVO_Orientation orientation, tagSIZE size);
void RotateTRawImageContainer(TRawImageContainer* image, eZAVO_Orientation orientation, tagSIZE size);
void RotateRawImageContainerList(TRawImageContainerList* images, eZAVO_Orientation orientation, tagSIZE size);
// A rectangle of four zeros stands for no rectangle and stays.
void RotateRect(tagRECT* rect, eZAVO_Orientation orientation, tagSIZE size);
void RotatePoint(tagPOINT* point, eZAVO_Orientation orientation, tagSIZE size);
void RotatePoint(_POINTFLOAT* point, eZAVO_Orientation orientation, tagSIZE size);
void RotateTSingleRect(TSingleRect* rect, eZAVO_Orientation orientation, tagSIZE size);
// Four entries of x, y and a value that travels with the point; the entries change places so
// that each position keeps its corner role in the turned frame.
void RotateTriQuad(int (*quad)[3], eZAVO_Orientation orientation, tagSIZE size);
// The stored code becomes the code of its degrees plus the turn's; other stored values stay.
void RotateOrientation(eZAVO_Orientation* stored, eZAVO_Orientation orientation, tagSIZE size);

// Scaling by k in single precision; k within 1e-6 of 1 counts as 1.
void ScaleContainer(TResultContainer* container, float k);
// Width and height are always scaled; the centre and corners only when k is not 1.
void ScaleTBoundsResult(TBoundsResult* bounds, float k);
void ScaleTResultMRZDetector(TResultMRZDetector* detector, float k);
void ScalePoint(tagPOINT* point, float k);
void ScalePoint(_POINTFLOAT* point, float k);

// Moves by (dx, dy); the last argument is accepted and not used.
void ShiftRect(tagRECT* rect, int dx, int dy, float unused);
void ShiftRect(TSingleRect* rect, float dx, float dy, float unused);
void ShiftRotatePoint(_POINTFLOAT* point, float dx, float dy, float unused);

}  // namespace common::container
