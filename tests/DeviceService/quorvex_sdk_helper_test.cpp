// The result-list lookups over hand-built pointer lists: null entries, the page filter, the last
// match of text fields and the sources of a verified field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DeviceService/quorvex_sdk_helper.h"

namespace {

// Value-initialization zeroes the members not set here. The container only borrows `payload`, so
// the object behind it must outlive every lookup, and its real type has to fit `type`, since
// `buffer` is untyped.
TResultContainer container(int32_t type, int32_t page, void* payload) {
    TResultContainer c{};
    c.result_type = type;
    c.page_idx = page;
    c.buffer = payload;
    return c;
}

TEST(QuorvexSdkHelper, SingleResultLookups) {
    TDocMRZTestQuality quality{};
    TOneCandidate candidate{};
    TCandidatesListContainer candidates{};
    TResultContainer q0 = container(7, 0, &quality);
    TResultContainer c1 = container(9, 1, &candidate);
    TResultContainer l0 = container(8, 0, &candidates);
    // The nulls stand before and between real entries, so a lookup that stopped at the first null
    // would miss all three containers. The count of 5 includes them.
    TResultContainer* entries[] = {nullptr, &q0, nullptr, &c1, &l0};
    const TResultContainerPointersList list{5, entries};

    // Page -1 accepts a container of any page, so type 7 finds `q0` on page 0. Page -2 is not a
    // second wildcard: it is compared like a page number and finds nothing.
    struct Case {
        const char* name;
        unsigned long type;
        int page;
        const TResultContainer* expected;
    } cases[] = {
        {"null entry skipped", 7, -1, &q0}, {"exact page", 9, 1, &c1},
        {"other page", 9, 0, nullptr},      {"page -2 matches nothing", 7, -2, nullptr},
        {"absent type", 3, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuorvexSdkHelper::GetContainerFromList(&list, c.type, c.page), c.expected);
    }
    // The typed getters return the payload pointer itself, not the container, so identity with the
    // local objects is checked.
    EXPECT_EQ(QuorvexSdkHelper::GetMRZTestQualityFromContainer(&list, 0), &quality);
    EXPECT_EQ(QuorvexSdkHelper::GetDocumentTypeCandidateFromContainer(&list, 1), &candidate);
    EXPECT_EQ(QuorvexSdkHelper::GetDocumentTypeCandidateFromContainer(&list, 0), nullptr);
    EXPECT_EQ(QuorvexSdkHelper::GetDocumentTypeCandidates(&list, -1), &candidates);
    EXPECT_EQ(QuorvexSdkHelper::GetDocumentTypeCandidates(&list, -2), nullptr);
    EXPECT_EQ(QuorvexSdkHelper::GetContainerFromList(nullptr, 7, -1), nullptr);
    // The array still holds a type 7 entry, so only respect for the count of 0 gives null here.
    const TResultContainerPointersList empty{0, entries};
    EXPECT_EQ(QuorvexSdkHelper::GetContainerFromList(&empty, 7, -1), nullptr);
    const TResultContainerPointersList noArray{3, nullptr};
    EXPECT_EQ(QuorvexSdkHelper::GetContainerFromList(&noArray, 7, -1), nullptr);
}

TEST(QuorvexSdkHelper, TextFieldLastMatchWins) {
    TDocVisualExtendedField page0Fields[2]{};
    page0Fields[0].FieldType = 51;
    page0Fields[1].FieldType = 8;
    TDocVisualExtendedField page1Fields[2]{};
    page1Fields[0].FieldType = 51;
    // The upper half holds 1033 and the lower half 51, which makes the value 67698739. A search
    // for plain 51 must not match it.
    page1Fields[1].FieldType = 51 | (1033 << 16);
    TDocVisualExtendedInfo page0{2, page0Fields};
    TDocVisualExtendedInfo page1{2, page1Fields};
    TDocVisualExtendedInfo none{0, nullptr};
    TResultContainer r0 = container(3, 0, &page0);
    TResultContainer r1 = container(3, 1, &page1);
    // It stands after `r1` on the same page: a container without fields must leave an earlier
    // match in place.
    TResultContainer empty = container(3, 1, &none);
    TResultContainer visual = container(17, 0, &page0);
    TResultContainer* entries[] = {&r0, nullptr, &r1, &empty, &visual};
    const TResultContainerPointersList list{5, entries};

    // With any page allowed, `page0Fields[0]` matches first and `page1Fields[0]` then replaces it.
    // Limiting the search to page 0 brings the first one back.
    EXPECT_EQ(QuorvexSdkHelper::GetTextFieldFromContainerList(&list, 51, 3, 0, -1), &page1Fields[0]);
    EXPECT_EQ(QuorvexSdkHelper::GetTextFieldFromContainerList(&list, 51, 3, 0, 0), &page0Fields[0]);
    // The language lives in the type's upper half; the separate code is not compared.
    EXPECT_EQ(QuorvexSdkHelper::GetTextFieldFromContainerList(&list, 51 | (1033 << 16), 3, 7, -1),
              &page1Fields[1]);
    // Result type 17 selects `visual`, which shares `page0` with `r0`.
    EXPECT_EQ(QuorvexSdkHelper::GetTextFieldFromContainerList(&list, 8, 17, 0, -1), &page0Fields[1]);
    EXPECT_EQ(QuorvexSdkHelper::GetTextFieldFromContainerList(&list, 8, 3, 0, 1), nullptr);
    EXPECT_EQ(QuorvexSdkHelper::GetTextFieldFromContainerList(&list, 51, 3, 0, -2), nullptr);
}

TEST(QuorvexSdkHelper, VerifiedFieldSources) {
    char mrz[] = "mrz", chip[] = "chip", visual[] = "visual", barcode[] = "barcode";
    TVerifiedFieldMap all{};
    all.Field_MRZ = mrz;
    all.Field_RFID = chip;
    all.Field_Visual = visual;
    all.Field_Barcode = barcode;
    // The copy shares the text pointers with `all`; clearing two of them leaves `all` unchanged.
    TVerifiedFieldMap noZone = all;
    noZone.Field_MRZ = nullptr;
    noZone.Field_RFID = nullptr;
    TVerifiedFieldMap nothing{};
    // Source 0 means no particular source: the MRZ text wins when present, and without MRZ and
    // chip the barcode comes before the visual text. A named source has no fallback, so an unset
    // field, an unknown source such as 19 or a null entry gives an empty text.
    struct Case {
        const TVerifiedFieldMap* entry;
        long source;
        const char* expected;
    } cases[] = {
        {&all, 0, "mrz"},     {&noZone, 0, "barcode"}, {&all, 3, "mrz"},    {&all, 26, "mrz"},
        {&all, 17, "visual"}, {&all, 18, "barcode"},   {&all, 102, "chip"}, {&all, 19, ""},
        {&nothing, 0, ""},    {&nothing, 17, ""},      {nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(QuorvexSdkHelper::GetValueFromVerifiedField(c.entry, c.source), c.expected);
    }
}

}  // namespace
