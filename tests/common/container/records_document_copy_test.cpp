// Deep copy and release of the document description records: large fixed blocks whose only
// owned parts are the field array and each field's photo parameters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_document_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::value;

TVisualField makeVisualField(uint16_t type, bool photo) {
    TVisualField field{};
    // Every byte set, so a byte-for-byte copy is seen to be one.
    std::memset(&field, static_cast<int>(type), sizeof(field));
    field.wFieldType = type;
    field.wLCID = 1033;
    std::strcpy(field.m_pName, "Portrait");
    field.m_ProcParams.mirror = 1;
    field.m_ParamsFieldPhoto = photo ? new TPhotoParams{1, 20, 30, 4, 5, 6} : nullptr;
    return field;
}

TDocInfo* makeDocInfo() {
    auto* info = new TDocInfo();
    std::strcpy(info->m_pDocName, "Utopia - Passport (2019)");
    info->m_DocID = 77;
    std::strcpy(info->m_DocTxtID, "UTO-P-2019");
    info->m_DocFormat = 3;
    info->m_DocType = 12;
    info->m_NeccessaryLights = 6;
    info->m_RFID_Presence = 1;
    info->m_CheckAuthenticity = 0x3F;
    info->m_UVExp = 300;
    info->m_AuthLights = 0x80;
    info->m_Reserved2 = 0xABCD;
    info->m_nFields = 2;
    info->m_pFields = new TVisualField[2]{makeVisualField(5, false), makeVisualField(201, true)};
    return info;
}

// A field copy: every byte but the photo pointer equal, the photo parameters in a record of
// their own.
void expectVisualFieldCopy(TVisualField const& copy, TVisualField const& source) {
    size_t const photo = offsetof(TVisualField, m_ParamsFieldPhoto);
    EXPECT_EQ(std::memcmp(&copy, &source, photo), 0);
    EXPECT_EQ(copy.docID, source.docID);
    TPhotoParams const* const params = source.m_ParamsFieldPhoto;
    if (params == nullptr) {
        EXPECT_EQ(value(copy.m_ParamsFieldPhoto), nullptr);
        return;
    }
    ASSERT_NE(value(copy.m_ParamsFieldPhoto), nullptr);
    EXPECT_NE(value(copy.m_ParamsFieldPhoto), params);
    EXPECT_EQ(std::memcmp(copy.m_ParamsFieldPhoto, params, sizeof(TPhotoParams)), 0);
}

void expectDocInfoCopy(TDocInfo const& copy, TDocInfo const& source) {
    size_t const fields = offsetof(TDocInfo, m_pFields);
    EXPECT_EQ(std::memcmp(&copy, &source, fields), 0);
    ASSERT_NE(value(copy.m_pFields), nullptr);
    EXPECT_NE(value(copy.m_pFields), value(source.m_pFields));
    for (int32_t i = 0; i < source.m_nFields; ++i) {
        SCOPED_TRACE(i);
        expectVisualFieldCopy(copy.m_pFields[i], source.m_pFields[i]);
    }
}

// The release keeps the record (the container release frees it), so each record here is freed
// by the test after its Delete.
TEST(DocInfoCopy, CopiesDeeplyAndBothSidesRelease) {
    TDocInfo* source = makeDocInfo();
    TDocInfo* copy = Duplicate(source, static_cast<TDocInfo*>(nullptr));
    expectDocInfoCopy(*copy, *source);
    // The second field has a photo record of its own; the first has none.
    EXPECT_EQ(value(copy->m_pFields[0].m_ParamsFieldPhoto), nullptr);

    TDocInfo* target = makeDocInfo();
    EXPECT_EQ(Duplicate(copy, target), target);  // copies over the given record
    expectDocInfoCopy(*target, *source);

    for (TDocInfo* info : {source, copy, target}) {
        EXPECT_EQ(Delete(info), info);
        EXPECT_TRUE(allZero(*info));
        delete info;
    }
    EXPECT_EQ(Delete(static_cast<TDocInfo*>(nullptr)), nullptr);
}

TEST(DocInfoCopy, NamesAreCopiedAsTextOfAtMost256Bytes) {
    TDocInfo source{};
    std::memset(source.m_pDocName, 'N', sizeof(source.m_pDocName));  // no terminator
    std::strcpy(source.m_DocTxtID, "ID");
    source.m_DocTxtID[5] = 'x';  // after the terminator: not part of the text
    TDocInfo copy{};
    std::memset(&copy, 0x5A, sizeof(copy));  // a target with leftovers
    copy.m_pFields = nullptr;
    copy.m_nFields = 0;
    Duplicate(&source, copy);
    EXPECT_EQ(std::memcmp(copy.m_pDocName, source.m_pDocName, 256), 0);
    EXPECT_STREQ(copy.m_DocTxtID, "ID");
    EXPECT_EQ(copy.m_DocTxtID[5], 0);
    EXPECT_EQ(copy.m_DocTxtID[255], 0);
}

TEST(DocInfoCopy, FieldArrays) {
    // A count without an array is kept, with no array.
    TDocInfo source{};
    source.m_nFields = 3;
    TDocInfo copy{};
    Duplicate(&source, copy);
    EXPECT_EQ(copy.m_nFields, 3);
    EXPECT_EQ(value(copy.m_pFields), nullptr);
    Delete(&copy);

    // An empty array is copied as an empty array.
    source.m_nFields = 0;
    source.m_pFields = new TVisualField[1]();
    Duplicate(&source, copy);
    EXPECT_NE(value(copy.m_pFields), nullptr);
    Delete(&copy);

    // A negative count with an array cannot be allocated; the target keeps what it held.
    source.m_nFields = -1;
    TDocInfo* target = makeDocInfo();
    EXPECT_THROW(Duplicate(&source, *target), std::bad_alloc);
    EXPECT_EQ(target->m_nFields, 2);
    EXPECT_STREQ(target->m_pDocName, "Utopia - Passport (2019)");
    delete Delete(target);
    delete[] source.m_pFields;
}

TEST(VisualFieldCopy, ElementForms) {
    TVisualField source = makeVisualField(201, true);
    TVisualField target = makeVisualField(7, true);
    EXPECT_EQ(Duplicate(&source, &target), &target);  // frees the target's photo parameters
    expectVisualFieldCopy(target, source);

    TVisualField* fresh = Duplicate(&source, static_cast<TVisualField*>(nullptr));
    expectVisualFieldCopy(*fresh, source);

    TVisualField const plain = makeVisualField(5, false);
    Duplicate(&plain, target);
    expectVisualFieldCopy(target, plain);

    EXPECT_EQ(Delete(fresh), fresh);
    EXPECT_TRUE(allZero(*fresh));
    delete fresh;
    Delete(source);
    Delete(&target);
    EXPECT_TRUE(allZero(target));
    EXPECT_EQ(Delete(static_cast<TVisualField*>(nullptr)), nullptr);
}

TEST(PhotoParamsCopy, Forms) {
    TPhotoParams const source{1, 2, 3, 4, 5, 6};
    TPhotoParams* copy = Duplicate(&source, static_cast<TPhotoParams*>(nullptr));
    EXPECT_EQ(std::memcmp(copy, &source, sizeof(source)), 0);
    TPhotoParams target{};
    EXPECT_EQ(Duplicate(&source, &target), &target);
    EXPECT_EQ(std::memcmp(&target, &source, sizeof(source)), 0);
    EXPECT_EQ(Duplicate(static_cast<TPhotoParams const*>(nullptr), copy), copy);
    EXPECT_EQ(Delete(copy), copy);  // zeroes in place
    EXPECT_TRUE(allZero(*copy));
    delete copy;
}

// Security text fields own their visual field's photo parameters; a list owns its field array.
// Copies own blocks of their own, and releasing source and copies frees every block once (the leak
// checker sees the rest).
TEST(SecurityTextFieldCopy, ListsAndFields) {
    auto* source = new TSecurityTextFieldList{2, new TSecurityTextField[2]()};
    source->Fields[0].visualField = makeVisualField(201, true);
    source->Fields[0].Critical = 1;
    source->Fields[0].EtalonFieldType = 25;
    source->Fields[1].visualField = makeVisualField(5, false);
    source->Fields[1].EtalonLightType = 6;

    TSecurityTextFieldList* copy = Duplicate(source, static_cast<TSecurityTextFieldList*>(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count, 2);
    ASSERT_NE(value(copy->Fields), nullptr);
    EXPECT_NE(value(copy->Fields), value(source->Fields));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectVisualFieldCopy(copy->Fields[i].visualField, source->Fields[i].visualField);
        size_t const tail = offsetof(TSecurityTextField, Critical);
        EXPECT_EQ(std::memcmp(reinterpret_cast<char const*>(&copy->Fields[i]) + tail,
                              reinterpret_cast<char const*>(&source->Fields[i]) + tail,
                              sizeof(TSecurityTextField) - tail),
                  0);
    }

    // The reference form replaces what the target owned.
    auto* target = new TSecurityTextFieldList{1, new TSecurityTextField[1]()};
    target->Fields[0].visualField = makeVisualField(7, true);
    EXPECT_EQ(Duplicate(source, *target), target);
    ASSERT_EQ(target->Count, 2);
    expectVisualFieldCopy(target->Fields[1].visualField, source->Fields[1].visualField);

    // A count without an array is kept without one; a negative count with an array cannot be copied.
    TSecurityTextFieldList counted{3, nullptr};
    TSecurityTextFieldList* countedCopy = Duplicate(&counted, static_cast<TSecurityTextFieldList*>(nullptr));
    EXPECT_EQ(countedCopy->Count, 3);
    EXPECT_EQ(value(countedCopy->Fields), nullptr);
    TSecurityTextFieldList negative{-1, source->Fields};
    EXPECT_THROW(Duplicate(&negative, *target), std::bad_alloc);
    EXPECT_EQ(target->Count, 2) << "the target keeps what it held";

    // Element forms of one field.
    TSecurityTextField field{};
    field.visualField = makeVisualField(201, true);
    TSecurityTextField* fieldCopy = Duplicate(&field, static_cast<TSecurityTextField*>(nullptr));
    expectVisualFieldCopy(fieldCopy->visualField, field.visualField);
    EXPECT_EQ(Delete(fieldCopy), fieldCopy);
    EXPECT_TRUE(allZero(*fieldCopy));
    delete fieldCopy;
    Delete(field);

    EXPECT_EQ(Delete(countedCopy), nullptr);
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(target), nullptr);
    EXPECT_EQ(Delete(static_cast<TSecurityTextFieldList*>(nullptr)), nullptr);
}

}  // namespace
