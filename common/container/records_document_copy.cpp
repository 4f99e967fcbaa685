// Deep copy and release of the document description records. Fields are large fixed blocks
// copied byte for byte; only their photo parameters are owned.
#include "common/container/records_document_copy.h"

#include <cstring>

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// A name of at most `size` bytes; the rest of the target stays zero.
void copyName(char const* src, char* dst, size_t size) {
    // Writes no terminator of its own, so the target must be zero-filled beforehand: "ID" copied
    // over "PASSPORT" would read "IDSSPORT". The bound keeps the read inside the block when a name
    // fills all of it; the copy then has no terminator either.
    std::memcpy(dst, src, strnlen(src, size));
}

void copyVisualField(TVisualField const& src, TVisualField& dst) {
    // The new parameters are made first, so the target never points at the source's.
    TPhotoParams* const photo =
        src.m_ParamsFieldPhoto != nullptr ? new TPhotoParams(*src.m_ParamsFieldPhoto) : nullptr;
    // The assignment brings the source's photo pointer along. The next line must replace it, or
    // both records would free the same block. Whatever pointer the target held before is
    // overwritten, not freed.
    dst = src;
    dst.m_ParamsFieldPhoto = photo;
}

void releaseVisualField(TVisualField& field) {
    // Clears the parameters but keeps their block, which is why the delete below is still needed.
    zeroRecord(field.m_ParamsFieldPhoto);
    delete field.m_ParamsFieldPhoto;
    field = TVisualField();
}

// Expects a zero-filled target: the names are copied without a terminator, and m_pFields is
// replaced without being freed.
void copyDocInfo(TDocInfo const& src, TDocInfo& dst) {
    copyName(src.m_pDocName, dst.m_pDocName, sizeof(dst.m_pDocName));
    copyName(src.m_DocTxtID, dst.m_DocTxtID, sizeof(dst.m_DocTxtID));
    dst.m_DocID = src.m_DocID;
    dst.m_DocFormat = src.m_DocFormat;
    dst.m_DocType = src.m_DocType;
    dst.m_NeccessaryLights = src.m_NeccessaryLights;
    dst.m_RFID_Presence = src.m_RFID_Presence;
    dst.m_CheckAuthenticity = src.m_CheckAuthenticity;
    dst.m_UVExp = src.m_UVExp;
    dst.m_AuthLights = src.m_AuthLights;
    dst.m_Reserved2 = src.m_Reserved2;
    dst.m_nFields = src.m_nFields;
    // Each field goes through copyVisualField and so gets its own photo parameters. Without a
    // source array m_nFields is kept and m_pFields is null.
    dst.m_pFields = duplicateArray(src.m_pFields, src.m_nFields, copyVisualField, releaseVisualField);
}

void releaseDocInfo(TDocInfo& info) {
    // m_nFields must still hold the array's length here, as each field may own photo parameters;
    // it is cleared with the rest below.
    deleteArray(info.m_pFields, info.m_nFields, releaseVisualField);
    info = TDocInfo();
}

void copySecurityTextField(TSecurityTextField const& src, TSecurityTextField& dst) {
    // Built in a local record, so a failed allocation leaves the target untouched.
    TSecurityTextField copy = src;
    // The local record still holds the source's photo pointer at this point. This works because
    // copyVisualField replaces that pointer and never frees it.
    copyVisualField(src.visualField, copy.visualField);
    dst = copy;
}

void releaseSecurityTextField(TSecurityTextField& field) {
    // Frees the photo parameters, the only memory the field owns; the reset below then clears the
    // comparison values as well.
    releaseVisualField(field.visualField);
    field = TSecurityTextField();
}

void copySecurityTextFieldList(TSecurityTextFieldList const& src, TSecurityTextFieldList& dst) {
    dst.Count = src.Count;
    dst.Fields = duplicateArray(src.Fields, src.Count, copySecurityTextField, releaseSecurityTextField);
}

void releaseSecurityTextFieldList(TSecurityTextFieldList& list) {
    deleteArray(list.Fields, list.Count, releaseSecurityTextField);
    list = TSecurityTextFieldList();
}

}  // namespace

TDocInfo* Duplicate(TDocInfo const* src, TDocInfo& dst) {
    return duplicateInto(src, dst, copyDocInfo, releaseDocInfo);
}

TDocInfo* Duplicate(TDocInfo const* src, TDocInfo* dst) {
    // Copied as an element although it is a payload, in step with Delete below, which leaves the
    // record allocated.
    return duplicateElement(src, dst, copyDocInfo, releaseDocInfo);
}

TDocInfo* Delete(TDocInfo* info) {
    return releaseInPlace(info, releaseDocInfo);
}

TVisualField* Duplicate(TVisualField const* src, TVisualField& dst) {
    return duplicateInto(src, dst, copyVisualField, releaseVisualField);
}

TVisualField* Duplicate(TVisualField const* src, TVisualField* dst) {
    return duplicateElement(src, dst, copyVisualField, releaseVisualField);
}

TVisualField* Delete(TVisualField& field) {
    return releaseInPlace(&field, releaseVisualField);
}

TVisualField* Delete(TVisualField* field) {
    return releaseInPlace(field, releaseVisualField);
}

TPhotoParams* Duplicate(TPhotoParams const* src, TPhotoParams& dst) {
    return duplicateOver(src, &dst, copyWhole<TPhotoParams>);
}

TPhotoParams* Duplicate(TPhotoParams const* src, TPhotoParams* dst) {
    return duplicateOver(src, dst, copyWhole<TPhotoParams>);
}

// The block stays allocated, so whoever owns it still has to delete it, as releaseVisualField does
// after the same call.
TPhotoParams* Delete(TPhotoParams* params) {
    return zeroRecord(params);
}

TSecurityTextField* Duplicate(TSecurityTextField const* src, TSecurityTextField& dst) {
    return duplicateInto(src, dst, copySecurityTextField, releaseSecurityTextField);
}

TSecurityTextField* Duplicate(TSecurityTextField const* src, TSecurityTextField* dst) {
    return duplicateElement(src, dst, copySecurityTextField, releaseSecurityTextField);
}

TSecurityTextField* Delete(TSecurityTextField& field) {
    return releaseInPlace(&field, releaseSecurityTextField);
}

// Keeps the field's memory, which is part of the list's array; only Delete of the whole list gives
// that array back.
TSecurityTextField* Delete(TSecurityTextField* field) {
    return releaseInPlace(field, releaseSecurityTextField);
}

TSecurityTextFieldList* Duplicate(TSecurityTextFieldList const* src, TSecurityTextFieldList& dst) {
    return duplicateInto(src, dst, copySecurityTextFieldList, releaseSecurityTextFieldList);
}

TSecurityTextFieldList* Duplicate(TSecurityTextFieldList const* src, TSecurityTextFieldList* dst) {
    return duplicateTopLevel(src, dst, copySecurityTextFieldList, releaseSecurityTextFieldList);
}

TSecurityTextFieldList* Delete(TSecurityTextFieldList* list) {
    return deleteTopLevel(list, releaseSecurityTextFieldList);
}

}  // namespace common::container
