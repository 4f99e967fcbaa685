// Codes of the recognition library's interface: the result types, light bits and page orientations
// that the result records carry, the output forms in which results are asked for, and the field
// types and languages of fields. They are plain 32-bit values on the wire; the records keep them in
// fixed-width integers and these enumerations name the known values.
#pragma once

#include <cstdint>

// What the buffer of a result container holds. The catalogue with the payload kind of every
// code is in result_types.h; codes 4, 11-14, 49, 50, 106-108, 110 and 112 have no name.
enum eZAVO_ResultType : int32_t {
    ZAVO_ResultType_Empty = 0,
    ZAVO_ResultType_RawImage = 1,
    ZAVO_ResultType_FileImage = 2,
    ZAVO_ResultType_MRZ_OCR_Extended = 3,
    ZAVO_ResultType_BarCodes = 5,
    ZAVO_ResultType_Graphics = 6,
    ZAVO_ResultType_MRZ_TestQuality = 7,
    ZAVO_ResultType_DocumentTypesCandidates = 8,
    ZAVO_ResultType_ChosenDocumentTypeCandidate = 9,
    ZAVO_ResultType_DocumentsInfoList = 10,
    ZAVO_ResultType_OCRLexicalAnalyze = 15,
    ZAVO_ResultType_RawUncroppedImage = 16,
    ZAVO_ResultType_Visual_OCR_Extended = 17,
    ZAVO_ResultType_BarCodes_TextData = 18,
    ZAVO_ResultType_BarCodes_ImageData = 19,
    ZAVO_ResultType_Authenticity = 20,
    ZAVO_ResultType_ExpertAnalyze = 21,
    ZAVO_ResultType_OCRLexicalAnalyzeEx = 22,
    ZAVO_ResultType_EOSImage = 23,
    ZAVO_ResultType_Bayer = 24,
    ZAVO_ResultType_MagneticStripe = 25,
    ZAVO_ResultType_MagneticStripe_TextData = 26,
    ZAVO_ResultType_FieldFileImage = 27,
    ZAVO_ResultType_DatabaseCheck = 28,
    ZAVO_ResultType_FingerprintTemplateISO = 29,
    ZAVO_ResultType_InputImageQuality = 30,
    ZAVO_ResultType_DeviceInfo = 31,
    ZAVO_ResultType_LivePortrait = 32,
    ZAVO_ResultType_Status = 33,
    ZAVO_ResultType_Portrait_Comparison = 34,
    ZAVO_ResultType_ExtPortrait = 35,
    ZAVO_ResultType_Text = 36,
    ZAVO_ResultType_Images = 37,
    ZAVO_ResultType_FingerPrints = 38,
    ZAVO_ResultType_FingerPrint_Comparison = 39,
    ZAVO_ResultType_FaceDatabaseCheck = 40,
    ZAVO_ResultType_FingerprintDatabaseCheck = 41,
    ZAVO_ResultType_Internal_DocLivenessBinaryData = 42,
    ZAVO_ResultType_Internal_RclHolder = 43,
    ZAVO_ResultType_Internal_ReprocPackage = 44,
    ZAVO_ResultType_Internal_JsonValue = 45,
    ZAVO_ResultType_Internal_PDFImagesTextJson = 46,
    ZAVO_ResultType_Internal_ProcessParamsString = 47,
    ZAVO_ResultType_Internal_RFID_Session = 48,
    ZAVO_ResultType_Internal_ProcessParams = 51,
    ZAVO_ResultType_Internal_FieldsSplitInfo = 52,
    ZAVO_ResultType_Internal_TextColor = 53,
    ZAVO_ResultType_Internal_RectF = 54,
    ZAVO_ResultType_Internal_TransformPoint = 55,
    ZAVO_ResultType_Internal_IsPageProcessed = 56,
    ZAVO_ResultType_Internal_LetterScreenMRZ = 57,
    ZAVO_ResultType_Internal_LetterScreenResult = 58,
    ZAVO_ResultType_Internal_LetterScreenParams = 59,
    ZAVO_ResultType_Internal_Point = 60,
    ZAVO_ResultType_Internal_MrzPosition = 61,
    ZAVO_ResultType_BarcodePosition = 62,
    ZAVO_ResultType_Internal_DocumentJSON = 63,
    ZAVO_ResultType_Internal_ByteArray = 64,
    ZAVO_ResultType_Internal_RawCalibrateImages = 65,
    ZAVO_ResultType_Internal_MrzImage = 66,
    ZAVO_ResultType_Internal_Bind_LayersListDesc = 67,
    ZAVO_ResultType_Internal_DocumentJsonDesc = 68,
    ZAVO_ResultType_Internal_SaveDebugInfo = 69,
    ZAVO_ResultType_Internal_BindResult = 70,
    ZAVO_ResultType_Internal_SamplePath = 71,
    ZAVO_ResultType_Internal_CandidateInfo = 72,
    ZAVO_ResultType_BSI_XML_v2 = 73,
    ZAVO_ResultType_Internal_BoundsLocationParams = 74,
    ZAVO_ResultType_Internal_OriginalResolutionPPM = 75,
    ZAVO_ResultType_Internal_LexAnalysisDepth = 76,
    ZAVO_ResultType_Internal_RequiredOcrFields = 77,
    ZAVO_ResultType_Internal_SourceImagesInfo = 78,
    ZAVO_ResultType_Internal_BarcodeDocInfo = 79,
    ZAVO_ResultType_Internal_GraphicsDocInfo = 80,
    ZAVO_ResultType_Internal_TextDocInfo = 81,
    ZAVO_ResultType_Internal_DeviceType = 82,
    ZAVO_ResultType_Internal_PreOrientation = 83,
    ZAVO_ResultType_Internal_Orientation = 84,
    ZAVO_ResultType_DocumentPosition = 85,
    ZAVO_ResultType_Internal_DocumentPositionVD = 86,
    ZAVO_ResultType_Internal_MrzDetector = 87,
    ZAVO_ResultType_Internal_VisaBounds = 88,
    ZAVO_ResultType_Internal_DocsList = 89,
    ZAVO_ResultType_Internal_DistCalibrationInfo = 90,
    ZAVO_ResultType_Internal_ColorCalibrationInfo = 91,
    ZAVO_ResultType_BSI_XML = 92,
    ZAVO_ResultType_Internal_DocPreOrientationFace = 93,
    ZAVO_ResultType_Internal_DocFormatRotated = 94,
    ZAVO_ResultType_Internal_DocFormat = 95,
    ZAVO_ResultType_Internal_L1StyleResults = 96,
    ZAVO_ResultType_Internal_FaceDetection = 97,
    ZAVO_ResultType_Internal_MainDocumentInfo = 98,
    ZAVO_ResultType_Internal_PhotoPosition = 99,
    ZAVO_ResultType_Custom = 100,
    RFID_ResultType_RFID_RawData = 101,
    RFID_ResultType_RFID_TextData = 102,
    RFID_ResultType_RFID_ImageData = 103,
    RFID_ResultType_RFID_BinaryData = 104,
    RFID_ResultType_RFID_OriginalGraphics = 105,
    RFID_ResultType_RFID_DTC_VC = 109,
    ZAVO_ResultType_Internal_ImageInputParam = 111,
    ZAVO_ResultType_Internal_InputImageMetaData = 113,
};

// Illumination under which a result was produced: one bit (or a fixed combination) per
// light of the reader. The top four bits of a container's light word are flags.
enum eZAVO_Lights : uint32_t {
    ZAVO_Light_OFF = 0,
    ZAVO_Light_White_Top = 2,
    ZAVO_Light_White_Side = 4,
    ZAVO_Light_White_Full = 6,
    ZAVO_Light_IR_Top = 8,
    ZAVO_Light_IR_Side = 16,
    ZAVO_Light_IR_Full = 24,
    ZAVO_Light_Transmitted = 32,
    ZAVO_Light_Transmitted_IR = 64,
    ZAVO_Light_UV = 128,
    ZAVO_Light_IR_Luminescence = 256,
    ZAVO_Light_AXIAL_White_Full = 0xC00,
    ZAVO_Light_AntiStokes = 0x10000,
    ZAVO_Light_UVC = 0x80000,
    ZAVO_Light_UVB = 0x100000,
    ZAVO_Light_White_Obl = 0x200000,
    ZAVO_Light_White_Special = 0x400000,
    ZAVO_Light_White_Front = 0x800000,
    ZAVO_Light_IR_Front = 0x1000000,
    ZAVO_Light_White_Gray = 0x2000000,
    ZAVO_Light_OVD = 0x4000000,
    ZAVO_Light_White_Holo = 0x4000006,
    ZAVO_Light_IR_870_Obl = 0x10000000,
};

// A clockwise turn of the page content. Every other code means "no turn".
enum eZAVO_Orientation : int32_t {
    ZAVO_Orientation_0 = 1,
    ZAVO_Orientation_180 = 2,
    ZAVO_Orientation_270 = 4,
    ZAVO_Orientation_90 = 8,
};

// The form in which the recognition library hands out a result: the record itself, its XML or
// JSON text, or the image as an image file.
enum eZAVO_OutputFormat : int32_t {
    ZAVO_OutputFormat_Record = 0,
    ZAVO_OutputFormat_XML = 0x10000,
    ZAVO_OutputFormat_ImageFile = 0x20000,
    ZAVO_OutputFormat_JSON = 0x80000,
};

// Codes whose values are plain numbers to this library: only the width is fixed here, and every
// value of the underlying type is a valid code.

// Text-field type (low 16 bits) of a text field, optionally with an LCID in the high 16 bits.
enum eVisualFieldType : int32_t {};
// Graphic-field type of an image field.
enum eGraphicFieldType : int32_t {};
// Windows language identifier.
enum eLcids : int32_t {};
// One bit of a text field's validity (TDocVisualExtendedField::Validity).
enum eTestTextField : int32_t {};
// How a text field takes part in cross-source comparison (TDocVisualExtendedField::InComparison).
enum eInComparison : int32_t {};
// Post-processing of recognised text: 1 upper case, 2 lower case, 3 capitalised words.
enum eTextPostProcessing : int32_t {};
// The kind of portrait an image holds (1 document, 2 chip, 3 live, 4 detection input,
// 5 external, 6 page field 210, 7 second document portrait).
enum eInputFaceType : int32_t {};
// The kind of input-image quality check (TImageQualityCheck::type); the library reports further
// kinds with other numbers.
enum eImageQualityCheckType : int32_t {
    IQC_ImageGlares = 0,  // its areas are the glare spots
    IQC_ImageFocus = 1,
    IQC_ImageMoire = 6,
};
// A chip data file (data group) code.
enum eRFID_DataFile_Type : uint32_t {};
// One bit of the authenticity check mask (TAuthenticityCheckResult::Type).
enum eZAVO_Authenticity : int32_t {};
// The kind of security feature an element of a security-feature check reports.
enum eZAVO_SecurityFeatureType : int32_t {};
// The outcome of one check. A status field may carry any other number; it counts as not done.
enum eCheckResult : int32_t {
    checkFailed = 0,
    checkPassed = 1,
    checkNotDone = 2,
};
// A result type named as one of the library's internal results; lookups by such a type take no
// page condition.
enum eZAVO_ResultType_Internal : int32_t {};
// Bits of what a processing request asks the recognition library for (images, text, MRZ, ...).
enum eZAVO_GetImage_Modes : uint32_t {};
// The verification status of one source's value of a text field.
enum eZAVO_FieldVerificationResult : int32_t {};
// The result of comparing two sources' values of a text field; larger values are worse.
enum eCompareStatus : int32_t {};
// Where a text field's value came from.
enum eTextFieldSourceTypes : int32_t {};
// The diagnose code a check reports with its verdict (1 confirmed, 0 none, 130 and up the reason
// for a failure).
enum eCheckDiagnose : int32_t {};
// The kind of capture device that took a result (TDeviceType::devType).
enum eZAVO_DeviceTypes : int32_t {};

namespace common::container {

// Lookups by a single light compare a container's light word with its top four flag bits
// cleared.
inline constexpr uint32_t lightValueMask = 0x0FFFFFFF;

}  // namespace common::container
