// The result-type catalogue over all 114 codes: the library's names, the codes without a
// name, and the payload kind of every code, written here grouped by kind so that a slip in
// the catalogue's row-by-row form shows up as a disagreement.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/records.h"
#include "common/container/result_types.h"

namespace {

using common::container::findResultType;
using common::container::PayloadKind;
using common::container::PayloadRecord;
using common::container::resultTypeCatalogue;

// The index is the code, and an empty text marks a code without a name. A row left out in the
// middle shifts all later names by one, and one missing at the end silently leaves an empty entry,
// because the array size is fixed at 114. A new or renamed code has to be changed both here and in
// the catalogue.
constexpr std::array<std::string_view, 114> expectedNames{
    "ZAVO_ResultType_Empty",                           // 0
    "ZAVO_ResultType_RawImage",                        // 1
    "ZAVO_ResultType_FileImage",                       // 2
    "ZAVO_ResultType_MRZ_OCR_Extended",                // 3
    "",                                                // 4
    "ZAVO_ResultType_BarCodes",                        // 5
    "ZAVO_ResultType_Graphics",                        // 6
    "ZAVO_ResultType_MRZ_TestQuality",                 // 7
    "ZAVO_ResultType_DocumentTypesCandidates",         // 8
    "ZAVO_ResultType_ChosenDocumentTypeCandidate",     // 9
    "ZAVO_ResultType_DocumentsInfoList",               // 10
    "",                                                // 11
    "",                                                // 12
    "",                                                // 13
    "",                                                // 14
    "ZAVO_ResultType_OCRLexicalAnalyze",               // 15
    "ZAVO_ResultType_RawUncroppedImage",               // 16
    "ZAVO_ResultType_Visual_OCR_Extended",             // 17
    "ZAVO_ResultType_BarCodes_TextData",               // 18
    "ZAVO_ResultType_BarCodes_ImageData",              // 19
    "ZAVO_ResultType_Authenticity",                    // 20
    "ZAVO_ResultType_ExpertAnalyze",                   // 21
    "ZAVO_ResultType_OCRLexicalAnalyzeEx",             // 22
    "ZAVO_ResultType_EOSImage",                        // 23
    "ZAVO_ResultType_Bayer",                           // 24
    "ZAVO_ResultType_MagneticStripe",                  // 25
    "ZAVO_ResultType_MagneticStripe_TextData",         // 26
    "ZAVO_ResultType_FieldFileImage",                  // 27
    "ZAVO_ResultType_DatabaseCheck",                   // 28
    "ZAVO_ResultType_FingerprintTemplateISO",          // 29
    "ZAVO_ResultType_InputImageQuality",               // 30
    "ZAVO_ResultType_DeviceInfo",                      // 31
    "ZAVO_ResultType_LivePortrait",                    // 32
    "ZAVO_ResultType_Status",                          // 33
    "ZAVO_ResultType_Portrait_Comparison",             // 34
    "ZAVO_ResultType_ExtPortrait",                     // 35
    "ZAVO_ResultType_Text",                            // 36
    "ZAVO_ResultType_Images",                          // 37
    "ZAVO_ResultType_FingerPrints",                    // 38
    "ZAVO_ResultType_FingerPrint_Comparison",          // 39
    "ZAVO_ResultType_FaceDatabaseCheck",               // 40
    "ZAVO_ResultType_FingerprintDatabaseCheck",        // 41
    "ZAVO_ResultType_Internal_DocLivenessBinaryData",  // 42
    "ZAVO_ResultType_Internal_RclHolder",              // 43
    "ZAVO_ResultType_Internal_ReprocPackage",          // 44
    "ZAVO_ResultType_Internal_JsonValue",              // 45
    "ZAVO_ResultType_Internal_PDFImagesTextJson",      // 46
    "ZAVO_ResultType_Internal_ProcessParamsString",    // 47
    "ZAVO_ResultType_Internal_RFID_Session",           // 48
    "",                                                // 49
    "",                                                // 50
    "ZAVO_ResultType_Internal_ProcessParams",          // 51
    "ZAVO_ResultType_Internal_FieldsSplitInfo",        // 52
    "ZAVO_ResultType_Internal_TextColor",              // 53
    "ZAVO_ResultType_Internal_RectF",                  // 54
    "ZAVO_ResultType_Internal_TransformPoint",         // 55
    "ZAVO_ResultType_Internal_IsPageProcessed",        // 56
    "ZAVO_ResultType_Internal_LetterScreenMRZ",        // 57
    "ZAVO_ResultType_Internal_LetterScreenResult",     // 58
    "ZAVO_ResultType_Internal_LetterScreenParams",     // 59
    "ZAVO_ResultType_Internal_Point",                  // 60
    "ZAVO_ResultType_Internal_MrzPosition",            // 61
    "ZAVO_ResultType_BarcodePosition",                 // 62
    "ZAVO_ResultType_Internal_DocumentJSON",           // 63
    "ZAVO_ResultType_Internal_ByteArray",              // 64
    "ZAVO_ResultType_Internal_RawCalibrateImages",     // 65
    "ZAVO_ResultType_Internal_MrzImage",               // 66
    "ZAVO_ResultType_Internal_Bind_LayersListDesc",    // 67
    "ZAVO_ResultType_Internal_DocumentJsonDesc",       // 68
    "ZAVO_ResultType_Internal_SaveDebugInfo",          // 69
    "ZAVO_ResultType_Internal_BindResult",             // 70
    "ZAVO_ResultType_Internal_SamplePath",             // 71
    "ZAVO_ResultType_Internal_CandidateInfo",          // 72
    "ZAVO_ResultType_BSI_XML_v2",                      // 73
    "ZAVO_ResultType_Internal_BoundsLocationParams",   // 74
    "ZAVO_ResultType_Internal_OriginalResolutionPPM",  // 75
    "ZAVO_ResultType_Internal_LexAnalysisDepth",       // 76
    "ZAVO_ResultType_Internal_RequiredOcrFields",      // 77
    "ZAVO_ResultType_Internal_SourceImagesInfo",       // 78
    "ZAVO_ResultType_Internal_BarcodeDocInfo",         // 79
    "ZAVO_ResultType_Internal_GraphicsDocInfo",        // 80
    "ZAVO_ResultType_Internal_TextDocInfo",            // 81
    "ZAVO_ResultType_Internal_DeviceType",             // 82
    "ZAVO_ResultType_Internal_PreOrientation",         // 83
    "ZAVO_ResultType_Internal_Orientation",            // 84
    "ZAVO_ResultType_DocumentPosition",                // 85
    "ZAVO_ResultType_Internal_DocumentPositionVD",     // 86
    "ZAVO_ResultType_Internal_MrzDetector",            // 87
    "ZAVO_ResultType_Internal_VisaBounds",             // 88
    "ZAVO_ResultType_Internal_DocsList",               // 89
    "ZAVO_ResultType_Internal_DistCalibrationInfo",    // 90
    "ZAVO_ResultType_Internal_ColorCalibrationInfo",   // 91
    "ZAVO_ResultType_BSI_XML",                         // 92
    "ZAVO_ResultType_Internal_DocPreOrientationFace",  // 93
    "ZAVO_ResultType_Internal_DocFormatRotated",       // 94
    "ZAVO_ResultType_Internal_DocFormat",              // 95
    "ZAVO_ResultType_Internal_L1StyleResults",         // 96
    "ZAVO_ResultType_Internal_FaceDetection",          // 97
    "ZAVO_ResultType_Internal_MainDocumentInfo",       // 98
    "ZAVO_ResultType_Internal_PhotoPosition",          // 99
    "ZAVO_ResultType_Custom",                          // 100
    "RFID_ResultType_RFID_RawData",                    // 101
    "RFID_ResultType_RFID_TextData",                   // 102
    "RFID_ResultType_RFID_ImageData",                  // 103
    "RFID_ResultType_RFID_BinaryData",                 // 104
    "RFID_ResultType_RFID_OriginalGraphics",           // 105
    "",                                                // 106
    "",                                                // 107
    "",                                                // 108
    "RFID_ResultType_RFID_DTC_VC",                     // 109
    "",                                                // 110
    "ZAVO_ResultType_Internal_ImageInputParam",        // 111
    "",                                                // 112
    "ZAVO_ResultType_Internal_InputImageMetaData",     // 113
};

// Walks both tables by index and checks three things together: a row stands at the position of its
// own code, it has the expected name, and no name is given to two codes.
TEST(ResultTypeCatalogue, NamesOfAllCodes) {
    // A fatal check, because the loop indexes both tables with one counter and a shorter catalogue
    // would be read past its end.
    ASSERT_EQ(resultTypeCatalogue.size(), expectedNames.size());
    std::set<std::string_view> seen;
    for (size_t code = 0; code < expectedNames.size(); ++code) {
        SCOPED_TRACE(code);
        // The position must equal the code. Row 85, for example, must carry code 85; a row
        // inserted or swapped elsewhere breaks this even if its own contents are right.
        EXPECT_EQ(resultTypeCatalogue[code].code, static_cast<int32_t>(code));
        EXPECT_EQ(resultTypeCatalogue[code].name, expectedNames[code]);
        // Codes without a name share the empty text, so they must stay out of the set or the
        // second of them would be reported as a repeated name.
        if (!expectedNames[code].empty()) {
            EXPECT_TRUE(seen.insert(resultTypeCatalogue[code].name).second) << "name used twice";
        }
    }
    // 114 codes less the 12 without a name leave 102.
    EXPECT_EQ(seen.size(), 102u);
}

// Sorts the rows into unnamed codes, names with the RFID prefix and the rest, which must have the
// ZAVO prefix. It reads the catalogue alone, so it does not depend on the table of expected names
// above.
TEST(ResultTypeCatalogue, UnnamedCodesAndNamePrefixes) {
    std::vector<int32_t> unnamed;
    std::vector<int32_t> rfid;
    for (auto const& row : resultTypeCatalogue) {
        // Tested first, because an empty name has neither prefix and would otherwise fail the
        // check in the last branch.
        if (row.name.empty()) {
            unnamed.push_back(row.code);
        } else if (row.name.starts_with("RFID_ResultType_")) {
            rfid.push_back(row.code);
        } else {
            EXPECT_TRUE(row.name.starts_with("ZAVO_ResultType_")) << row.name;
        }
    }
    // The vectors are compared in order, and the codes are gathered in catalogue order, so the
    // expected lists have to be ascending.
    EXPECT_EQ(unnamed, (std::vector<int32_t>{4, 11, 12, 13, 14, 49, 50, 106, 107, 108, 110, 112}));
    // The prefix says nothing about the payload: these six codes fall into different kinds below,
    // such as a plain word for 104 and text bytes for 109.
    EXPECT_EQ(rfid, (std::vector<int32_t>{101, 102, 103, 104, 105, 109}));
}

// A set of codes that agree in kind, record and flat. Codes that differ in just one of the three
// need a group of their own.
struct KindGroup {
    PayloadKind kind;
    // Set only for the kinds record and recordArray; the groups of other kinds state
    // PayloadRecord::none.
    PayloadRecord record;
    // In the table below this is true only for groups of kind record, such as tagRECT at code 88,
    // and not for all of those.
    bool flat;
    // Kept in ascending order. The order has no effect on the check of kinds, but
    // GroupsHoldTheCodesOfTheirRecord compares these lists element by element with the shared
    // groups.
    std::vector<int32_t> codes;
};

// The groups together cover the codes 0 to 113 with no code in two of them. Having a name and
// having a payload are separate matters: 43 and 44 have names but are unlisted, while 110 has no
// name but carries text bytes. TOneCandidate stands in two groups, as an array for 89 and as a
// single record for 9 and 72. When a code is moved, it must be taken out of its old group as well.
std::vector<KindGroup> const kindGroups{
    {PayloadKind::none, PayloadRecord::none, false, {0, 21, 56, 67, 74, 79, 80, 96, 100}},
    {PayloadKind::word, PayloadRecord::none, false, {75, 76, 83, 84, 93, 94, 95, 104}},
    {PayloadKind::bytes, PayloadRecord::none, false, {2, 27}},
    {PayloadKind::textBytes,
     PayloadRecord::none,
     false,
     {25, 29, 42, 46, 47, 48, 52, 53, 57, 64, 68, 69, 71, 90, 91, 109, 110, 111}},
    {PayloadKind::cString, PayloadRecord::none, false, {73, 92}},
    {PayloadKind::jsonValue, PayloadRecord::none, false, {45, 51, 63, 113}},
    {PayloadKind::unlisted,
     PayloadRecord::none,
     false,
     {4, 11, 12, 13, 14, 43, 44, 49, 50, 106, 107, 108, 112}},
    {PayloadKind::recordArray, PayloadRecord::TOneCandidate, false, {89}},
    {PayloadKind::record, PayloadRecord::TRawImageContainer, false, {1, 16, 23, 24, 66}},
    {PayloadKind::record, PayloadRecord::TDocVisualExtendedInfo, false, {3, 17, 18, 26, 102}},
    {PayloadKind::record, PayloadRecord::TDocBarCodeInfo, false, {5}},
    {PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false, {6, 19, 32, 35, 38, 103}},
    {PayloadKind::record, PayloadRecord::TDocMRZTestQuality, false, {7}},
    {PayloadKind::record, PayloadRecord::TCandidatesListContainer, false, {8}},
    {PayloadKind::record, PayloadRecord::TOneCandidate, false, {9, 72}},
    {PayloadKind::record, PayloadRecord::TListDocsInfo, false, {10}},
    {PayloadKind::record, PayloadRecord::TListVerifiedFields, false, {15, 22}},
    {PayloadKind::record, PayloadRecord::TAuthenticityCheckList, false, {20, 34, 39}},
    {PayloadKind::record, PayloadRecord::TDatabaseCheck, false, {28, 40, 41}},
    {PayloadKind::record, PayloadRecord::TImageQualityCheckList, false, {30}},
    {PayloadKind::record, PayloadRecord::TQuorvexDeviceProperties, false, {31}},
    {PayloadKind::record, PayloadRecord::TStatus, false, {33}},
    {PayloadKind::record, PayloadRecord::TTextResult, false, {36}},
    {PayloadKind::record, PayloadRecord::TImagesResult, false, {37}},
    {PayloadKind::record, PayloadRecord::tagRECTF, true, {54}},
    {PayloadKind::record, PayloadRecord::GetPointPosRequest, true, {55}},
    {PayloadKind::record, PayloadRecord::TIdentResult, false, {58}},
    {PayloadKind::record, PayloadRecord::TLetterScreenParams, true, {59}},
    {PayloadKind::record, PayloadRecord::tagPOINT, true, {60}},
    {PayloadKind::record, PayloadRecord::TBoundsResult, false, {61, 62, 85}},
    {PayloadKind::record, PayloadRecord::_TRawCalibrateImages, false, {65}},
    {PayloadKind::record, PayloadRecord::TBindingResultsList, false, {70}},
    {PayloadKind::record, PayloadRecord::TDwordArray, false, {77}},
    {PayloadKind::record, PayloadRecord::TSourceImagesInfo, true, {78}},
    {PayloadKind::record, PayloadRecord::TDocInfo, false, {81}},
    {PayloadKind::record, PayloadRecord::TDeviceType, false, {82}},
    {PayloadKind::record, PayloadRecord::POSITIONDOCUMENT, true, {86}},
    {PayloadKind::record, PayloadRecord::TResultMRZDetector, true, {87}},
    {PayloadKind::record, PayloadRecord::tagRECT, true, {88}},
    {PayloadKind::record, PayloadRecord::CRectCandidats, false, {97}},
    {PayloadKind::record, PayloadRecord::TDocumentInfo, false, {98}},
    {PayloadKind::record, PayloadRecord::TFieldPosCorrectorResult, true, {99}},
    {PayloadKind::record, PayloadRecord::TDocBinaryInfo, false, {101}},
    {PayloadKind::record, PayloadRecord::TOriginalRFIDGraphicsInfo, false, {105}},
};

// Works in two passes. The first goes through the groups and compares each stated code with its
// catalogue row, counting the visits. The second goes through the codes and demands one visit
// each, which finds codes that the first pass could not miss by itself, since it sees only what
// the groups state.
TEST(ResultTypeCatalogue, PayloadKindOfEveryCode) {
    std::vector<int> groupsOfCode(resultTypeCatalogue.size(), 0);
    for (KindGroup const& group : kindGroups) {
        for (int32_t code : group.codes) {
            SCOPED_TRACE(code);
            auto const* row = findResultType(code);
            // Fatal for two reasons: the row is dereferenced next, and a code outside the
            // catalogue has no row, so stopping here also keeps the index into groupsOfCode in
            // range.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->kind, group.kind);
            EXPECT_EQ(row->record, group.record);
            EXPECT_EQ(row->flat, group.flat);
            ++groupsOfCode[code];
        }
    }
    for (size_t code = 0; code < groupsOfCode.size(); ++code) {
        // A count of 0 means that the code was left out of the groups, and 2 means that it stands
        // in two groups or twice in one.
        EXPECT_EQ(groupsOfCode[code], 1) << "code " << code << " must be in exactly one group";
    }
}

// Each group other components use holds exactly the codes whose payload is the group's record, as
// the kind groups above state them.
TEST(ResultTypeCatalogue, GroupsHoldTheCodesOfTheirRecord) {
    // Pairs a group from the catalogue header with the record its codes must carry. The begin and
    // end pairs copy the header's group into a vector, so that it can be compared with the codes
    // collected from the table above.
    struct Case {
        char const* name;
        std::vector<int32_t> codes;
        PayloadRecord record;
    } const cases[] = {
        {"raw images",
         {common::container::rawImageResultTypes.begin(), common::container::rawImageResultTypes.end()},
         PayloadRecord::TRawImageContainer},
        {"text fields",
         {common::container::textFieldResultTypes.begin(), common::container::textFieldResultTypes.end()},
         PayloadRecord::TDocVisualExtendedInfo},
        {"graphics",
         {common::container::graphicResultTypes.begin(), common::container::graphicResultTypes.end()},
         PayloadRecord::TDocGraphicsInfo},
        {"authenticity",
         {common::container::authenticityResultTypes.begin(),
          common::container::authenticityResultTypes.end()},
         PayloadRecord::TAuthenticityCheckList},
        {"database checks",
         {common::container::databaseCheckResultTypes.begin(),
          common::container::databaseCheckResultTypes.end()},
         PayloadRecord::TDatabaseCheck},
        {"bounds",
         {common::container::boundsResultTypes.begin(), common::container::boundsResultTypes.end()},
         PayloadRecord::TBoundsResult},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> stated;
        for (KindGroup const& group : kindGroups) {
            // Both conditions are needed to single out codes whose payload is one such record,
            // because a record can also stand under another kind, as TOneCandidate does under
            // recordArray for 89.
            if (group.kind == PayloadKind::record && group.record == c.record) {
                stated.insert(stated.end(), group.codes.begin(), group.codes.end());
            }
        }
        // Compares order as well as content. For the raw images the list collected here is 1, 16,
        // 23, 24, 66, and the header's group has to name the codes in that same order. A code
        // added to one side only fails here.
        EXPECT_EQ(c.codes, stated);
    }
}

TEST(ResultTypeCatalogue, CodesOutsideTheCatalogue) {
    // Takes the values next to both ends of the range, -1 and 114, and one further out.
    // 0x100000000 does not fit in 32 bits and its low 32 bits are 0, so a lookup that narrowed the
    // code before checking it would wrongly find row 0.
    struct Case {
        long long code;
    } const cases[] = {{-1}, {114}, {255}, {0x100000000LL}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(findResultType(c.code), nullptr);
        // An unknown code gets the same kind as a known one without a payload, such as 4. To learn
        // whether a code exists at all, a caller has to test findResultType for null.
        EXPECT_EQ(common::container::payloadKind(c.code), PayloadKind::unlisted);
    }
    // Code 110 is inside the catalogue and has a kind although its name is empty, so an empty name
    // must not be taken to mean that there is no payload.
    EXPECT_EQ(common::container::payloadKind(110), PayloadKind::textBytes);
}

// Ties the enumerators to the catalogue by looking up the row for an enumerator's numeric value
// and comparing the name there with its own spelling. ZAVO_ResultType_Internal_DocsList, for
// example, has to be 89 to reach the right row. This is a sample of seven values, so an enumerator
// added elsewhere is not covered unless it gets a row here.
TEST(ResultTypeCatalogue, EnumeratorsCarryTheirCodes) {
    struct Case {
        eZAVO_ResultType value;
        std::string_view name;
    } const cases[] = {
        {ZAVO_ResultType_Empty, "ZAVO_ResultType_Empty"},
        {ZAVO_ResultType_RawImage, "ZAVO_ResultType_RawImage"},
        {ZAVO_ResultType_Images, "ZAVO_ResultType_Images"},
        {ZAVO_ResultType_Internal_DocsList, "ZAVO_ResultType_Internal_DocsList"},
        {RFID_ResultType_RFID_RawData, "RFID_ResultType_RFID_RawData"},
        {RFID_ResultType_RFID_DTC_VC, "RFID_ResultType_RFID_DTC_VC"},
        {ZAVO_ResultType_Internal_InputImageMetaData, "ZAVO_ResultType_Internal_InputImageMetaData"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops before the next line would read the name through a null row, which is what an
        // enumerator with a value outside the catalogue would give.
        ASSERT_NE(findResultType(c.value), nullptr);
        EXPECT_EQ(findResultType(c.value)->name, c.name);
    }
}

}  // namespace
