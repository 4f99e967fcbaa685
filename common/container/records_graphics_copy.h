// Deep copy and release of the graphic field and image records (records_graphics.h). Images
// are copied and released with the raw-image functions of raw_image.h.
#pragma once

#include "common/container/records_graphics.h"

namespace common::container {

// The copy keeps only the fields whose image has both a header and a pixel block, in their
// order; nFields counts those.
TDocGraphicsInfo* Duplicate(TDocGraphicsInfo const* src, TDocGraphicsInfo& dst);
TDocGraphicsInfo* Duplicate(TDocGraphicsInfo const* src, TDocGraphicsInfo* dst);
TDocGraphicsInfo* Delete(TDocGraphicsInfo* info);

TDocGraphicField* Duplicate(TDocGraphicField const* src, TDocGraphicField& dst);
TDocGraphicField* Duplicate(TDocGraphicField const* src, TDocGraphicField* dst);
TDocGraphicField* Delete(TDocGraphicField& field);
TDocGraphicField* Delete(TDocGraphicField* field);

TImagesResult* Duplicate(TImagesResult const* src, TImagesResult& dst);
TImagesResult* Duplicate(TImagesResult const* src, TImagesResult* dst);
TImagesResult* Delete(TImagesResult* result);

TImageField* Duplicate(TImageField const* src, TImageField& dst);
TImageField* Duplicate(TImageField const* src, TImageField* dst);
TImageField* Delete(TImageField& field);

TImageFieldValue* Duplicate(TImageFieldValue const* src, TImageFieldValue& dst);
TImageFieldValue* Duplicate(TImageFieldValue const* src, TImageFieldValue* dst);
TImageFieldValue* Delete(TImageFieldValue& value);

TImageSource* Duplicate(TImageSource const* src, TImageSource& dst);
TImageSource* Duplicate(TImageSource const* src, TImageSource* dst);
TImageSource* Delete(TImageSource& source);

TOriginalRFIDGraphicsInfo* Duplicate(TOriginalRFIDGraphicsInfo const* src, TOriginalRFIDGraphicsInfo& dst);
TOriginalRFIDGraphicsInfo* Duplicate(TOriginalRFIDGraphicsInfo const* src, TOriginalRFIDGraphicsInfo* dst);
TOriginalRFIDGraphicsInfo* Delete(TOriginalRFIDGraphicsInfo* info);

// The copy gets exactly Buf_Length bytes of its own (zeros where the source has no buffer).
TOriginalRFIDGraphics* Duplicate(TOriginalRFIDGraphics const* src, TOriginalRFIDGraphics& dst);
TOriginalRFIDGraphics* Duplicate(TOriginalRFIDGraphics const* src, TOriginalRFIDGraphics* dst);
TOriginalRFIDGraphics* Delete(TOriginalRFIDGraphics& graphics);
TOriginalRFIDGraphics* Delete(TOriginalRFIDGraphics* graphics);

// A list with a count of 0 or less gets no array. Clear releases the images and keeps the
// record with Count 0 and no array.
TRawImageContainerList* Duplicate(TRawImageContainerList const* src, TRawImageContainerList& dst);
TRawImageContainerList* Duplicate(TRawImageContainerList const* src, TRawImageContainerList* dst);
TRawImageContainerList* Delete(TRawImageContainerList* list);
TRawImageContainerList* Clear(TRawImageContainerList* list);

_TRawCalibrateImages* Duplicate(_TRawCalibrateImages const* src, _TRawCalibrateImages& dst);
_TRawCalibrateImages* Duplicate(_TRawCalibrateImages const* src, _TRawCalibrateImages* dst);
_TRawCalibrateImages* Delete(_TRawCalibrateImages* images);

TSourceImagesInfo* Duplicate(TSourceImagesInfo const* src, TSourceImagesInfo& dst);
TSourceImagesInfo* Duplicate(TSourceImagesInfo const* src, TSourceImagesInfo* dst);
TSourceImagesInfo* Delete(TSourceImagesInfo* info);

}  // namespace common::container
