// The catalogue of result types: for every code 0..113 the library's symbolic name and the
// kind of payload the container's buffer word holds. Deep copy and release of containers
// branch on it, and the result-type name table reads its names, so it is one constexpr table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace common::container {

// How a container's buffer word and buf_length are to be treated.
enum class PayloadKind : uint8_t {
    // Differs from `unlisted` in that the code is a named one, yet its buffer word must be neither
    // followed nor released through the container. Codes 0 and 100 are of this kind.
    none,         // nothing that belongs to the container
    // The word is the value, so copying the word copies the whole payload; dereferencing or
    // deleting it would treat a number as an address. Codes 75, 83 and 104 are examples.
    word,         // a bare value kept in the pointer word itself
    // Needs array delete on release. The size comes from buf_length alone, because the data may
    // hold zero bytes anywhere. Codes 2 and 27 use it.
    bytes,        // buf_length bytes, array new
    // The extra byte lets a copy be read as a C string: a payload with buf_length 5 needs an
    // allocation of 6 bytes, with the zero at index 5.
    textBytes,    // as bytes; copies get one more byte, a terminating zero
    // The size of a copy is the string length plus one, found by scanning for the zero, so an
    // unterminated buffer would be read past its end. Codes 73 and 92 use it.
    cString,      // a zero-terminated string, array new; buf_length not consulted
    // An object with heap state of its own: it has to be copied by its copy constructor and
    // released by plain delete on a Json::Value pointer. A byte copy would leave two objects
    // owning the same memory.
    jsonValue,    // one Json::Value, plain new
    // The container's `buffer` is a void pointer, so the row's `record` value decides which type
    // to cast to before copying or deleting. Deleting through the void pointer itself would be
    // undefined behaviour.
    record,       // one record (see PayloadRecord), plain new
    // No element count is stored; it is buf_length divided by the record's size, so 300 bytes of
    // 100-byte records would be 3 elements. Code 89 is the one row of this kind.
    recordArray,  // buf_length bytes of consecutive records (see PayloadRecord)
    // Also what payloadKind gives for codes outside the table. Test the kind and not the name:
    // codes 43 and 44 have names but are unlisted, while code 110 has no name and is textBytes.
    unlisted,     // nothing the library understands
};

// The payload record of the `record` and `recordArray` kinds, named after its type.
enum class PayloadRecord : uint8_t {
    // In the table a row has this value exactly when its kind is neither `record` nor
    // `recordArray`. A new row should keep that pairing, since a record kind without a type cannot
    // be copied or released.
    none,
    CRectCandidats,
    GetPointPosRequest,
    POSITIONDOCUMENT,
    TAuthenticityCheckList,
    TBindingResultsList,
    TBoundsResult,
    TCandidatesListContainer,
    TDatabaseCheck,
    TDeviceType,
    TDocBarCodeInfo,
    TDocBinaryInfo,
    TDocGraphicsInfo,
    TDocInfo,
    TDocMRZTestQuality,
    TDocVisualExtendedInfo,
    TDocumentInfo,
    TDwordArray,
    TFieldPosCorrectorResult,
    TIdentResult,
    TImageQualityCheckList,
    TImagesResult,
    TLetterScreenParams,
    TListDocsInfo,
    TListVerifiedFields,
    // Appears in two shapes: one record under codes 9 and 72, consecutive records under code 89.
    // The record value alone therefore does not tell how the buffer was allocated; the kind must
    // be read with it.
    TOneCandidate,
    TOriginalRFIDGraphicsInfo,
    TQuorvexDeviceProperties,
    // Owns its header block and its pixel rows, so its rows are not flat. A copy must duplicate
    // both blocks, and a release must free both with array delete before the record itself goes.
    TRawImageContainer,
    TResultMRZDetector,
    TSecurityTextFieldList,
    TSourceImagesInfo,
    TStatus,
    TTextResult,
    _TRawCalibrateImages,
    // Like the two rectangle records after it, this one is flat in the table: copying its bytes is
    // a complete copy, and nothing inside needs releasing.
    tagPOINT,
    tagRECT,
    tagRECTF,
};

// The table fills rows by position, so moving or inserting a member changes the meaning of the
// existing rows. Members are plain values and a view of a literal, which lets the table be built
// at compile time.
struct ResultTypeInfo {
    int32_t code;
    // GetResultTypeName tests for the empty view and then generates a name instead, as for codes 4
    // and 110. The view points into a string literal, so it stays valid for the whole run.
    std::string_view name;  // empty where the library gives the code no name
    PayloadKind kind;
    PayloadRecord record;
    // True for codes 54, 55, 59, 60, 78, 86, 87, 88 and 99. Setting it for a record with owned
    // pointers would make copy and original share them and release them twice. False does not
    // imply owned memory: rows of kind `word` are false too, because the flag speaks of records.
    bool flat;  // a record copied whole, byte for byte, that owns nothing
};

// The table holds one row more than this, 114, because codes start at 0. Raising it without adding
// rows would leave zero-filled rows at the end, whose code 0 fails the order check below.
inline constexpr int32_t maxResultType = 113;

// One row per code, in code order.
inline constexpr std::array<ResultTypeInfo, maxResultType + 1> resultTypeCatalogue{{
    {0, "ZAVO_ResultType_Empty", PayloadKind::none, PayloadRecord::none, false},
    {1, "ZAVO_ResultType_RawImage", PayloadKind::record, PayloadRecord::TRawImageContainer, false},
    {2, "ZAVO_ResultType_FileImage", PayloadKind::bytes, PayloadRecord::none, false},
    {3, "ZAVO_ResultType_MRZ_OCR_Extended", PayloadKind::record, PayloadRecord::TDocVisualExtendedInfo,
     false},
    {4, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {5, "ZAVO_ResultType_BarCodes", PayloadKind::record, PayloadRecord::TDocBarCodeInfo, false},
    {6, "ZAVO_ResultType_Graphics", PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false},
    {7, "ZAVO_ResultType_MRZ_TestQuality", PayloadKind::record, PayloadRecord::TDocMRZTestQuality, false},
    {8, "ZAVO_ResultType_DocumentTypesCandidates", PayloadKind::record,
     PayloadRecord::TCandidatesListContainer, false},
    {9, "ZAVO_ResultType_ChosenDocumentTypeCandidate", PayloadKind::record, PayloadRecord::TOneCandidate,
     false},
    {10, "ZAVO_ResultType_DocumentsInfoList", PayloadKind::record, PayloadRecord::TListDocsInfo, false},
    {11, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {12, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {13, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {14, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {15, "ZAVO_ResultType_OCRLexicalAnalyze", PayloadKind::record, PayloadRecord::TListVerifiedFields, false},
    {16, "ZAVO_ResultType_RawUncroppedImage", PayloadKind::record, PayloadRecord::TRawImageContainer, false},
    {17, "ZAVO_ResultType_Visual_OCR_Extended", PayloadKind::record, PayloadRecord::TDocVisualExtendedInfo,
     false},
    {18, "ZAVO_ResultType_BarCodes_TextData", PayloadKind::record, PayloadRecord::TDocVisualExtendedInfo,
     false},
    {19, "ZAVO_ResultType_BarCodes_ImageData", PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false},
    {20, "ZAVO_ResultType_Authenticity", PayloadKind::record, PayloadRecord::TAuthenticityCheckList, false},
    {21, "ZAVO_ResultType_ExpertAnalyze", PayloadKind::none, PayloadRecord::none, false},
    {22, "ZAVO_ResultType_OCRLexicalAnalyzeEx", PayloadKind::record, PayloadRecord::TListVerifiedFields,
     false},
    {23, "ZAVO_ResultType_EOSImage", PayloadKind::record, PayloadRecord::TRawImageContainer, false},
    {24, "ZAVO_ResultType_Bayer", PayloadKind::record, PayloadRecord::TRawImageContainer, false},
    {25, "ZAVO_ResultType_MagneticStripe", PayloadKind::textBytes, PayloadRecord::none, false},
    {26, "ZAVO_ResultType_MagneticStripe_TextData", PayloadKind::record,
     PayloadRecord::TDocVisualExtendedInfo, false},
    {27, "ZAVO_ResultType_FieldFileImage", PayloadKind::bytes, PayloadRecord::none, false},
    {28, "ZAVO_ResultType_DatabaseCheck", PayloadKind::record, PayloadRecord::TDatabaseCheck, false},
    {29, "ZAVO_ResultType_FingerprintTemplateISO", PayloadKind::textBytes, PayloadRecord::none, false},
    {30, "ZAVO_ResultType_InputImageQuality", PayloadKind::record, PayloadRecord::TImageQualityCheckList,
     false},
    {31, "ZAVO_ResultType_DeviceInfo", PayloadKind::record, PayloadRecord::TQuorvexDeviceProperties, false},
    {32, "ZAVO_ResultType_LivePortrait", PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false},
    {33, "ZAVO_ResultType_Status", PayloadKind::record, PayloadRecord::TStatus, false},
    {34, "ZAVO_ResultType_Portrait_Comparison", PayloadKind::record, PayloadRecord::TAuthenticityCheckList,
     false},
    {35, "ZAVO_ResultType_ExtPortrait", PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false},
    {36, "ZAVO_ResultType_Text", PayloadKind::record, PayloadRecord::TTextResult, false},
    {37, "ZAVO_ResultType_Images", PayloadKind::record, PayloadRecord::TImagesResult, false},
    {38, "ZAVO_ResultType_FingerPrints", PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false},
    {39, "ZAVO_ResultType_FingerPrint_Comparison", PayloadKind::record, PayloadRecord::TAuthenticityCheckList,
     false},
    {40, "ZAVO_ResultType_FaceDatabaseCheck", PayloadKind::record, PayloadRecord::TDatabaseCheck, false},
    {41, "ZAVO_ResultType_FingerprintDatabaseCheck", PayloadKind::record, PayloadRecord::TDatabaseCheck,
     false},
    {42, "ZAVO_ResultType_Internal_DocLivenessBinaryData", PayloadKind::textBytes, PayloadRecord::none,
     false},
    {43, "ZAVO_ResultType_Internal_RclHolder", PayloadKind::unlisted, PayloadRecord::none, false},
    {44, "ZAVO_ResultType_Internal_ReprocPackage", PayloadKind::unlisted, PayloadRecord::none, false},
    {45, "ZAVO_ResultType_Internal_JsonValue", PayloadKind::jsonValue, PayloadRecord::none, false},
    {46, "ZAVO_ResultType_Internal_PDFImagesTextJson", PayloadKind::textBytes, PayloadRecord::none, false},
    {47, "ZAVO_ResultType_Internal_ProcessParamsString", PayloadKind::textBytes, PayloadRecord::none, false},
    {48, "ZAVO_ResultType_Internal_RFID_Session", PayloadKind::textBytes, PayloadRecord::none, false},
    {49, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {50, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {51, "ZAVO_ResultType_Internal_ProcessParams", PayloadKind::jsonValue, PayloadRecord::none, false},
    {52, "ZAVO_ResultType_Internal_FieldsSplitInfo", PayloadKind::textBytes, PayloadRecord::none, false},
    {53, "ZAVO_ResultType_Internal_TextColor", PayloadKind::textBytes, PayloadRecord::none, false},
    {54, "ZAVO_ResultType_Internal_RectF", PayloadKind::record, PayloadRecord::tagRECTF, true},
    {55, "ZAVO_ResultType_Internal_TransformPoint", PayloadKind::record, PayloadRecord::GetPointPosRequest,
     true},
    {56, "ZAVO_ResultType_Internal_IsPageProcessed", PayloadKind::none, PayloadRecord::none, false},
    {57, "ZAVO_ResultType_Internal_LetterScreenMRZ", PayloadKind::textBytes, PayloadRecord::none, false},
    {58, "ZAVO_ResultType_Internal_LetterScreenResult", PayloadKind::record, PayloadRecord::TIdentResult,
     false},
    {59, "ZAVO_ResultType_Internal_LetterScreenParams", PayloadKind::record,
     PayloadRecord::TLetterScreenParams, true},
    {60, "ZAVO_ResultType_Internal_Point", PayloadKind::record, PayloadRecord::tagPOINT, true},
    {61, "ZAVO_ResultType_Internal_MrzPosition", PayloadKind::record, PayloadRecord::TBoundsResult, false},
    {62, "ZAVO_ResultType_BarcodePosition", PayloadKind::record, PayloadRecord::TBoundsResult, false},
    {63, "ZAVO_ResultType_Internal_DocumentJSON", PayloadKind::jsonValue, PayloadRecord::none, false},
    {64, "ZAVO_ResultType_Internal_ByteArray", PayloadKind::textBytes, PayloadRecord::none, false},
    {65, "ZAVO_ResultType_Internal_RawCalibrateImages", PayloadKind::record,
     PayloadRecord::_TRawCalibrateImages, false},
    {66, "ZAVO_ResultType_Internal_MrzImage", PayloadKind::record, PayloadRecord::TRawImageContainer, false},
    {67, "ZAVO_ResultType_Internal_Bind_LayersListDesc", PayloadKind::none, PayloadRecord::none, false},
    {68, "ZAVO_ResultType_Internal_DocumentJsonDesc", PayloadKind::textBytes, PayloadRecord::none, false},
    {69, "ZAVO_ResultType_Internal_SaveDebugInfo", PayloadKind::textBytes, PayloadRecord::none, false},
    {70, "ZAVO_ResultType_Internal_BindResult", PayloadKind::record, PayloadRecord::TBindingResultsList,
     false},
    {71, "ZAVO_ResultType_Internal_SamplePath", PayloadKind::textBytes, PayloadRecord::none, false},
    {72, "ZAVO_ResultType_Internal_CandidateInfo", PayloadKind::record, PayloadRecord::TOneCandidate, false},
    {73, "ZAVO_ResultType_BSI_XML_v2", PayloadKind::cString, PayloadRecord::none, false},
    {74, "ZAVO_ResultType_Internal_BoundsLocationParams", PayloadKind::none, PayloadRecord::none, false},
    {75, "ZAVO_ResultType_Internal_OriginalResolutionPPM", PayloadKind::word, PayloadRecord::none, false},
    {76, "ZAVO_ResultType_Internal_LexAnalysisDepth", PayloadKind::word, PayloadRecord::none, false},
    {77, "ZAVO_ResultType_Internal_RequiredOcrFields", PayloadKind::record, PayloadRecord::TDwordArray,
     false},
    {78, "ZAVO_ResultType_Internal_SourceImagesInfo", PayloadKind::record, PayloadRecord::TSourceImagesInfo,
     true},
    {79, "ZAVO_ResultType_Internal_BarcodeDocInfo", PayloadKind::none, PayloadRecord::none, false},
    {80, "ZAVO_ResultType_Internal_GraphicsDocInfo", PayloadKind::none, PayloadRecord::none, false},
    {81, "ZAVO_ResultType_Internal_TextDocInfo", PayloadKind::record, PayloadRecord::TDocInfo, false},
    {82, "ZAVO_ResultType_Internal_DeviceType", PayloadKind::record, PayloadRecord::TDeviceType, false},
    {83, "ZAVO_ResultType_Internal_PreOrientation", PayloadKind::word, PayloadRecord::none, false},
    {84, "ZAVO_ResultType_Internal_Orientation", PayloadKind::word, PayloadRecord::none, false},
    {85, "ZAVO_ResultType_DocumentPosition", PayloadKind::record, PayloadRecord::TBoundsResult, false},
    {86, "ZAVO_ResultType_Internal_DocumentPositionVD", PayloadKind::record, PayloadRecord::POSITIONDOCUMENT,
     true},
    {87, "ZAVO_ResultType_Internal_MrzDetector", PayloadKind::record, PayloadRecord::TResultMRZDetector,
     true},
    {88, "ZAVO_ResultType_Internal_VisaBounds", PayloadKind::record, PayloadRecord::tagRECT, true},
    {89, "ZAVO_ResultType_Internal_DocsList", PayloadKind::recordArray, PayloadRecord::TOneCandidate, false},
    {90, "ZAVO_ResultType_Internal_DistCalibrationInfo", PayloadKind::textBytes, PayloadRecord::none, false},
    {91, "ZAVO_ResultType_Internal_ColorCalibrationInfo", PayloadKind::textBytes, PayloadRecord::none, false},
    {92, "ZAVO_ResultType_BSI_XML", PayloadKind::cString, PayloadRecord::none, false},
    {93, "ZAVO_ResultType_Internal_DocPreOrientationFace", PayloadKind::word, PayloadRecord::none, false},
    {94, "ZAVO_ResultType_Internal_DocFormatRotated", PayloadKind::word, PayloadRecord::none, false},
    {95, "ZAVO_ResultType_Internal_DocFormat", PayloadKind::word, PayloadRecord::none, false},
    {96, "ZAVO_ResultType_Internal_L1StyleResults", PayloadKind::none, PayloadRecord::none, false},
    {97, "ZAVO_ResultType_Internal_FaceDetection", PayloadKind::record, PayloadRecord::CRectCandidats, false},
    {98, "ZAVO_ResultType_Internal_MainDocumentInfo", PayloadKind::record, PayloadRecord::TDocumentInfo,
     false},
    {99, "ZAVO_ResultType_Internal_PhotoPosition", PayloadKind::record,
     PayloadRecord::TFieldPosCorrectorResult, true},
    {100, "ZAVO_ResultType_Custom", PayloadKind::none, PayloadRecord::none, false},
    {101, "RFID_ResultType_RFID_RawData", PayloadKind::record, PayloadRecord::TDocBinaryInfo, false},
    {102, "RFID_ResultType_RFID_TextData", PayloadKind::record, PayloadRecord::TDocVisualExtendedInfo, false},
    {103, "RFID_ResultType_RFID_ImageData", PayloadKind::record, PayloadRecord::TDocGraphicsInfo, false},
    {104, "RFID_ResultType_RFID_BinaryData", PayloadKind::word, PayloadRecord::none, false},
    {105, "RFID_ResultType_RFID_OriginalGraphics", PayloadKind::record,
     PayloadRecord::TOriginalRFIDGraphicsInfo, false},
    {106, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {107, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {108, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {109, "RFID_ResultType_RFID_DTC_VC", PayloadKind::textBytes, PayloadRecord::none, false},
    {110, {}, PayloadKind::textBytes, PayloadRecord::none, false},
    {111, "ZAVO_ResultType_Internal_ImageInputParam", PayloadKind::textBytes, PayloadRecord::none, false},
    {112, {}, PayloadKind::unlisted, PayloadRecord::none, false},
    {113, "ZAVO_ResultType_Internal_InputImageMetaData", PayloadKind::jsonValue, PayloadRecord::none, false},
}};

// The row of a code, or null for a code outside 0..113.
constexpr ResultTypeInfo const* findResultType(long long code) {
    // The wide parameter keeps a large code from being narrowed before the test: 4294967297 cut to
    // 32 bits would become 1 and pass as a raw image. The negative test has to precede the cast to
    // size_t, which would turn -1 into a huge index.
    if (code < 0 || code > maxResultType) {
        return nullptr;
    }
    // No search is made: the code is the index, which holds because the order check below is
    // enforced at build time. The pointer refers to the constant table, so callers may keep it and
    // must not free it.
    return &resultTypeCatalogue[static_cast<size_t>(code)];
}

// The payload kind of a code; codes outside 0..113 are unlisted.
constexpr PayloadKind payloadKind(long long code) {
    // A missing row becomes `unlisted`, so callers need no null check: 113 gives jsonValue, while
    // -1 and 114 give unlisted. A caller that must tell an unlisted row from a code out of range
    // has to use findResultType.
    ResultTypeInfo const* info = findResultType(code);
    return info ? info->kind : PayloadKind::unlisted;
}

// Groups of result types that other components treat alike.
inline constexpr std::array<int32_t, 5> rawImageResultTypes{1, 16, 23, 24, 66};
// These are exactly the rows whose record is TDocVisualExtendedInfo, so a member's buffer can be
// cast to that type. Code 25 stays out although its name is close to that of 26: it holds plain
// bytes.
inline constexpr std::array<int32_t, 5> textFieldResultTypes{3, 17, 18, 26, 102};
// Exactly the TDocGraphicsInfo rows. Code 105 is not among them because its record is
// TOriginalRFIDGraphicsInfo; adding it would make code that casts by group read the wrong layout.
inline constexpr std::array<int32_t, 6> graphicResultTypes{6, 19, 32, 35, 38, 103};
// Exactly the TAuthenticityCheckList rows: the two comparison results, 34 and 39, carry the same
// record as 20. A new row with this record needs its code added here by hand to be treated alike.
inline constexpr std::array<int32_t, 3> authenticityResultTypes{20, 34, 39};
// Exactly the TDatabaseCheck rows, so one branch can serve the three codes.
inline constexpr std::array<int32_t, 3> databaseCheckResultTypes{28, 40, 41};
// Exactly the TBoundsResult rows, which are not flat. Codes 86, 88 and 99 also have position or
// bounds in their names but hold other, flat records, so they do not belong here.
inline constexpr std::array<int32_t, 3> boundsResultTypes{61, 62, 85};

namespace detail {
// Compares the code written in a row with the row's index and stops at the first difference. If
// rows 4 and 5 were swapped, index 4 would hold code 5 and the result would be false.
constexpr bool catalogueInCodeOrder() {
    for (size_t i = 0; i < resultTypeCatalogue.size(); ++i) {
        // The index is cast to the signed type of `code` so that the comparison does not mix
        // signedness; it is at most 113, so nothing is lost.
        if (resultTypeCatalogue[i].code != static_cast<int32_t>(i)) {
            return false;
        }
    }
    return true;
}
}  // namespace detail
// A misplaced, repeated or omitted row stops the build here, where otherwise a lookup would return
// another code's payload kind and lead to the wrong release. It checks order alone, not whether a
// row's name, kind and record fit together.
static_assert(detail::catalogueInCodeOrder(), "findResultType indexes the catalogue by code");

}  // namespace common::container
