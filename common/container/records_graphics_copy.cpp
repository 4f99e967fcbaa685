// Deep copy and release of the graphic field and image records.
#include "common/container/records_graphics_copy.h"

#include <cstring>
#include <iterator>

#include "common/container/copy_conventions.h"
#include "common/container/raw_image.h"

namespace common::container {

namespace {

// Gives the image copy the two-reference form that the array and record helpers take as a
// callback. The image is reached through a reference, so the source pointer passed on is never
// null.
void copyImage(TRawImageContainer const& src, TRawImageContainer& dst) {
    Duplicate(&src, dst);
}

// Clears the image rather than deleting it: the images handled here sit inside a field, an array
// or a calibration record, and their own memory goes with that owner.
void releaseImage(TRawImageContainer& image) {
    Clear(image);
}

void copyGraphicField(TDocGraphicField const& src, TDocGraphicField& dst) {
    std::memcpy(dst.FieldName, src.FieldName, sizeof(dst.FieldName));
    dst.FieldType = src.FieldType;
    dst.FieldRect = src.FieldRect;
    // A plain assignment would share the header and pixel blocks with the source, and releasing
    // one field would then break the other.
    copyImage(src.image, dst.image);
}

// Resets member by member, because the image must reach releaseImage with its block pointers
// intact. Zeroing the whole record first would lose those blocks.
void releaseGraphicField(TDocGraphicField& field) {
    field.FieldType = 0;
    field.FieldRect = tagRECT();
    std::memset(field.FieldName, 0, sizeof(field.FieldName));
    releaseImage(field.image);
}

void copyGraphicsInfo(TDocGraphicsInfo const& src, TDocGraphicsInfo& dst) {
    // Every field, with or without an image: a field without one still names a type and a place.
    TDocGraphicField const* const fields = src.pArrayFields;
    // The same count sizes the new array and is stored in the copy, so nFields and the array agree
    // there whatever nFields the source states.
    size_t const count = walkCount(src.nFields, fields);
    dst.nFields = static_cast<uint32_t>(count);
    // Without a source array pArrayFields is not written at all, so the target must come in with a
    // null pointer. The call is skipped because copyToNewArray would make an array even then.
    if (fields != nullptr) {
        dst.pArrayFields = copyToNewArray(fields, count, copyGraphicField, releaseGraphicField);
    }
}

void releaseGraphicsInfo(TDocGraphicsInfo& info) {
    // nFields must still be the array's length here, since each field owns an image; it is set to
    // 0 only afterwards. The result is stored because no reset of the whole record follows.
    info.pArrayFields = deleteArray(info.pArrayFields, info.nFields, releaseGraphicField);
    info.nFields = 0;
}

// The three strings are the only owned parts and get copies of their own; the rest is assigned by
// value. Old strings in the target are not freed, so it must hold none.
void copyImageValue(TImageFieldValue const& src, TImageFieldValue& dst) {
    dst.value = Duplicate(src.value);
    dst.originalValue = Duplicate(src.originalValue);
    dst.source = Duplicate(src.source);
    dst.containerType = src.containerType;
    dst.pageIndex = src.pageIndex;
    dst.lightIndex = src.lightIndex;
    dst.fieldRect = src.fieldRect;
    dst.rfidOrigin = src.rfidOrigin;
    dst.originalPageIndex = src.originalPageIndex;
}

// Only the contents go. The value itself is an entry of its field's valueList and is freed with
// that array.
void releaseImageValue(TImageFieldValue& value) {
    value.value = Delete(value.value);
    value.originalValue = Delete(value.originalValue);
    value.source = Delete(value.source);
    value.containerType = 0;
    value.pageIndex = 0;
    value.lightIndex = 0;
    value.fieldRect = tagRECT();
    value.rfidOrigin = TRfidOrigin();
    value.originalPageIndex = 0;
}

void copyImageField(TImageField const& src, TImageField& dst) {
    dst.fieldType = src.fieldType;
    dst.fieldName = Duplicate(src.fieldName);
    dst.valueCount = src.valueCount;
    // Makes an array even when the source has none: valueCount 2 with a null valueList gives two
    // zero entries. A reader of the copy can thus walk valueCount entries without testing the
    // pointer.
    dst.valueList = copyToNewArray(src.valueList, src.valueCount, copyImageValue, releaseImageValue);
}

void releaseImageField(TImageField& field) {
    field.fieldType = 0;
    field.fieldName = Delete(field.fieldName);
    // Releases the strings of each value before the array goes, which takes the old valueCount;
    // hence the count is cleared last.
    field.valueList = deleteArray(field.valueList, field.valueCount, releaseImageValue);
    field.valueCount = 0;
}

void copyImageSource(TImageSource const& src, TImageSource& dst) {
    dst.source = Duplicate(src.source);
    dst.containerType = src.containerType;
}

void releaseImageSource(TImageSource& source) {
    source.source = Delete(source.source);
    source.containerType = 0;
}

// Both lists get an array, an empty one for a count of 0, whose entries stay zero when the
// source has none.
void copyImagesResult(TImagesResult const& src, TImagesResult& dst) {
    dst.fieldCount = src.fieldCount;
    // Copies the whole tree, as copyImageField in turn copies each field's values and their
    // strings. A fieldCount of 2 with a null fieldList gives two zero fields, each with no name
    // and no values.
    dst.fieldList = copyToNewArray(src.fieldList, src.fieldCount, copyImageField, releaseImageField);
    dst.availableSourceCount = src.availableSourceCount;
    dst.availableSourceList = copyToNewArray(src.availableSourceList, src.availableSourceCount,
                                             copyImageSource, releaseImageSource);
}

// The two lists are independent, each with its own count, and each count is cleared only after its
// list has been released.
void releaseImagesResult(TImagesResult& result) {
    result.fieldList = deleteArray(result.fieldList, result.fieldCount, releaseImageField);
    result.fieldCount = 0;
    result.availableSourceList =
        deleteArray(result.availableSourceList, result.availableSourceCount, releaseImageSource);
    result.availableSourceCount = 0;
}

void copyRfidGraphics(TOriginalRFIDGraphics const& src, TOriginalRFIDGraphics& dst) {
    dst.FieldType = src.FieldType;
    dst.GraphicsType = src.GraphicsType;
    dst.RFID_OriginDG = src.RFID_OriginDG;
    dst.RFID_OriginDGTag = src.RFID_OriginDGTag;
    dst.RFID_OriginTagEntry = src.RFID_OriginTagEntry;
    dst.RFID_OriginEntryView = src.RFID_OriginEntryView;
    dst.Buf_Length = src.Buf_Length;
    // The buffer is made to Buf_Length even when the source has none: a length of 5 with a null
    // Buffer copies as five zero bytes.
    dst.Buffer = copyFlatToNewArray(src.Buffer, src.Buf_Length);
}

void releaseRfidGraphics(TOriginalRFIDGraphics& graphics) {
    delete[] graphics.Buffer;
    // Buffer is the only owned part and is already freed, so the whole record can be reset at
    // once, which also removes the freed pointer.
    graphics = TOriginalRFIDGraphics();
}

// The array is made even when the source has none; its entries then stay zero.
void copyRfidGraphicsInfo(TOriginalRFIDGraphicsInfo const& src, TOriginalRFIDGraphicsInfo& dst) {
    dst.nFields = src.nFields;
    // Differs from copyGraphicsInfo, which leaves the pointer alone when the source has no array:
    // here nFields 3 without an array gives three zero entries, each with length 0 and no buffer.
    dst.pArrayFields = copyToNewArray(src.pArrayFields, src.nFields, copyRfidGraphics, releaseRfidGraphics);
}

void releaseRfidGraphicsInfo(TOriginalRFIDGraphicsInfo& info) {
    info.pArrayFields = deleteArray(info.pArrayFields, info.nFields, releaseRfidGraphics);
    info.nFields = 0;
}

void copyImageList(TRawImageContainerList const& src, TRawImageContainerList& dst) {
    dst.Count = src.Count;
    // A Count of 0 or less is carried over as it stands, but no array is made and Images is not
    // written, so the target must come in with a null pointer.
    if (src.Count > 0) {
        // Here a missing source array stays missing: the copy keeps Count and has a null Images,
        // so readers must test the pointer too.
        dst.Images = duplicateArray(src.Images, src.Count, copyImage, releaseImage);
    }
}

void releaseImageList(TRawImageContainerList& list) {
    // Each image owns blocks of its own, so Count must still be right when the array is walked.
    list.Images = deleteArray(list.Images, list.Count, releaseImage);
    list.Count = 0;
}

void copyCalibrateImages(_TRawCalibrateImages const& src, _TRawCalibrateImages& dst) {
    dst.Reserved = src.Reserved;
    // The images are part of the record itself, so no array is allocated. The bound comes from the
    // array type, 3 here, and follows a change of its size.
    for (size_t i = 0; i < std::size(src.Images); ++i) {
        copyImage(src.Images[i], dst.Images[i]);
    }
}

// Reserved owns nothing and keeps its value here; a later copy into the record overwrites it.
void releaseCalibrateImages(_TRawCalibrateImages& images) {
    for (TRawImageContainer& image : images.Images) {
        releaseImage(image);
    }
}

}  // namespace

TDocGraphicsInfo* Duplicate(TDocGraphicsInfo const* src, TDocGraphicsInfo& dst) {
    return duplicateInto(src, dst, copyGraphicsInfo, releaseGraphicsInfo);
}

TDocGraphicsInfo* Duplicate(TDocGraphicsInfo const* src, TDocGraphicsInfo* dst) {
    return duplicateTopLevel(src, dst, copyGraphicsInfo, releaseGraphicsInfo);
}

// Frees the images of the fields, the field array and then the record itself, so the caller's
// pointer is no longer valid.
TDocGraphicsInfo* Delete(TDocGraphicsInfo* info) {
    return deleteTopLevel(info, releaseGraphicsInfo);
}

TDocGraphicField* Duplicate(TDocGraphicField const* src, TDocGraphicField& dst) {
    return duplicateInto(src, dst, copyGraphicField, releaseGraphicField);
}

TDocGraphicField* Duplicate(TDocGraphicField const* src, TDocGraphicField* dst) {
    return duplicateElement(src, dst, copyGraphicField, releaseGraphicField);
}

TDocGraphicField* Delete(TDocGraphicField& field) {
    return releaseInPlace(&field, releaseGraphicField);
}

// The field stays allocated and zeroed, because it normally lies in the array of a
// TDocGraphicsInfo, where freeing a single entry would be wrong.
TDocGraphicField* Delete(TDocGraphicField* field) {
    return releaseInPlace(field, releaseGraphicField);
}

TImagesResult* Duplicate(TImagesResult const* src, TImagesResult& dst) {
    return duplicateInto(src, dst, copyImagesResult, releaseImagesResult);
}

TImagesResult* Duplicate(TImagesResult const* src, TImagesResult* dst) {
    return duplicateTopLevel(src, dst, copyImagesResult, releaseImagesResult);
}

// Releases from the inside out: value strings, value arrays, field names, the field array and the
// source list, then the record itself.
TImagesResult* Delete(TImagesResult* result) {
    return deleteTopLevel(result, releaseImagesResult);
}

TImageField* Duplicate(TImageField const* src, TImageField& dst) {
    return duplicateInto(src, dst, copyImageField, releaseImageField);
}

TImageField* Duplicate(TImageField const* src, TImageField* dst) {
    return duplicateElement(src, dst, copyImageField, releaseImageField);
}

// Taken by reference, as a field is an entry of a list: its name and values are freed, its own
// memory is not.
TImageField* Delete(TImageField& field) {
    return releaseInPlace(&field, releaseImageField);
}

TImageFieldValue* Duplicate(TImageFieldValue const* src, TImageFieldValue& dst) {
    return duplicateInto(src, dst, copyImageValue, releaseImageValue);
}

TImageFieldValue* Duplicate(TImageFieldValue const* src, TImageFieldValue* dst) {
    return duplicateElement(src, dst, copyImageValue, releaseImageValue);
}

TImageFieldValue* Delete(TImageFieldValue& value) {
    return releaseInPlace(&value, releaseImageValue);
}

TImageSource* Duplicate(TImageSource const* src, TImageSource& dst) {
    return duplicateInto(src, dst, copyImageSource, releaseImageSource);
}

TImageSource* Duplicate(TImageSource const* src, TImageSource* dst) {
    return duplicateElement(src, dst, copyImageSource, releaseImageSource);
}

TImageSource* Delete(TImageSource& source) {
    return releaseInPlace(&source, releaseImageSource);
}

TOriginalRFIDGraphicsInfo* Duplicate(TOriginalRFIDGraphicsInfo const* src, TOriginalRFIDGraphicsInfo& dst) {
    return duplicateInto(src, dst, copyRfidGraphicsInfo, releaseRfidGraphicsInfo);
}

TOriginalRFIDGraphicsInfo* Duplicate(TOriginalRFIDGraphicsInfo const* src, TOriginalRFIDGraphicsInfo* dst) {
    return duplicateTopLevel(src, dst, copyRfidGraphicsInfo, releaseRfidGraphicsInfo);
}

TOriginalRFIDGraphicsInfo* Delete(TOriginalRFIDGraphicsInfo* info) {
    return deleteTopLevel(info, releaseRfidGraphicsInfo);
}

TOriginalRFIDGraphics* Duplicate(TOriginalRFIDGraphics const* src, TOriginalRFIDGraphics& dst) {
    return duplicateInto(src, dst, copyRfidGraphics, releaseRfidGraphics);
}

TOriginalRFIDGraphics* Duplicate(TOriginalRFIDGraphics const* src, TOriginalRFIDGraphics* dst) {
    return duplicateElement(src, dst, copyRfidGraphics, releaseRfidGraphics);
}

TOriginalRFIDGraphics* Delete(TOriginalRFIDGraphics& graphics) {
    return releaseInPlace(&graphics, releaseRfidGraphics);
}

// Frees the encoded bytes and zeroes the entry but does not free the entry, even though it is
// passed by pointer.
TOriginalRFIDGraphics* Delete(TOriginalRFIDGraphics* graphics) {
    return releaseInPlace(graphics, releaseRfidGraphics);
}

TRawImageContainerList* Duplicate(TRawImageContainerList const* src, TRawImageContainerList& dst) {
    return duplicateInto(src, dst, copyImageList, releaseImageList);
}

TRawImageContainerList* Duplicate(TRawImageContainerList const* src, TRawImageContainerList* dst) {
    return duplicateTopLevel(src, dst, copyImageList, releaseImageList);
}

// Frees the list record as well as its images, so it must not be used on a list that is a local
// variable or a member; Clear below serves those.
TRawImageContainerList* Delete(TRawImageContainerList* list) {
    return deleteTopLevel(list, releaseImageList);
}

// Releases the images and their array but keeps the list record, which can then be filled again.
TRawImageContainerList* Clear(TRawImageContainerList* list) {
    return releaseInPlace(list, releaseImageList);
}

_TRawCalibrateImages* Duplicate(_TRawCalibrateImages const* src, _TRawCalibrateImages& dst) {
    return duplicateInto(src, dst, copyCalibrateImages, releaseCalibrateImages);
}

_TRawCalibrateImages* Duplicate(_TRawCalibrateImages const* src, _TRawCalibrateImages* dst) {
    return duplicateTopLevel(src, dst, copyCalibrateImages, releaseCalibrateImages);
}

_TRawCalibrateImages* Delete(_TRawCalibrateImages* images) {
    return deleteTopLevel(images, releaseCalibrateImages);
}

// The record is plain data, so it is overwritten whole and nothing has to be released first.
TSourceImagesInfo* Duplicate(TSourceImagesInfo const* src, TSourceImagesInfo& dst) {
    return duplicateOver(src, &dst, copyWhole<TSourceImagesInfo>);
}

TSourceImagesInfo* Duplicate(TSourceImagesInfo const* src, TSourceImagesInfo* dst) {
    // There is no owned memory, so zeroing the record takes the place of a release function.
    return duplicateTopLevel(src, dst, copyWhole<TSourceImagesInfo>, zeroWhole<TSourceImagesInfo>);
}

TSourceImagesInfo* Delete(TSourceImagesInfo* info) {
    return deleteTopLevel(info, zeroWhole<TSourceImagesInfo>);
}

}  // namespace common::container
