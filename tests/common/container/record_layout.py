#!/usr/bin/env python3
"""Independent layout of the records shared with the recognition library.

Every record is mirrored with ctypes, packed to 4 bytes as the library declares them, and
the script prints one line per record ("<Record> <size>") and one per member
("<Record>.<member> <offset> <size> <kind>"). The container layout test compares these lines
with what the C++ compiler makes of common/container/*.h.

  record_layout.py              print the layout
  record_layout.py --cxx-table  print the member list the C++ test walks (layout_fields.inc)

Kinds: i signed integer, u unsigned integer, f floating point, p pointer, c char, b bool,
a array, record or union.
"""
import ctypes as C
import sys

P = C.c_void_p  # every pointer is 8 bytes; the pointee does not change the layout
i8, u8 = C.c_int8, C.c_uint8
i16, u16 = C.c_int16, C.c_uint16
i32, u32 = C.c_int32, C.c_uint32
u64 = C.c_uint64
f32, f64 = C.c_float, C.c_double
char = C.c_char
boolean = C.c_bool

RECORDS = []


def record(fields, anonymous=(), pack=4, kind=C.Structure, listed=True):
    """Builds a ctypes record type; the name is set by the caller through the decorator."""

    def make(cls):
        attrs = {"_fields_": fields}
        if pack:
            attrs["_pack_"] = pack
        if anonymous:
            attrs["_anonymous_"] = anonymous
        t = type(cls.__name__, (kind,), attrs)
        if listed:
            RECORDS.append(t)
        return t

    return make


def S(*fields, anonymous=()):
    """An unlisted helper structure (the halves of a union)."""
    return type("anon", (C.Structure,), {"_fields_": list(fields), "_pack_": 4})


def U(*fields, anonymous=()):
    attrs = {"_fields_": list(fields), "_pack_": 4}
    if anonymous:
        attrs["_anonymous_"] = anonymous
    return type("anon", (C.Union,), attrs)


# --- Geometry and Windows-form records ---------------------------------------------------

@record([("left", i32), ("top", i32), ("right", i32), ("bottom", i32)])
class tagRECT: pass

@record([("left", f32), ("top", f32), ("right", f32), ("bottom", f32)])
class tagRECTF: pass

@record([("x", i32), ("y", i32)])
class tagPOINT: pass

@record([("x", f32), ("y", f32)])
class _POINTFLOAT: pass

@record([("cx", i32), ("cy", i32)])
class tagSIZE: pass

@record([("Data1", u32), ("Data2", u16), ("Data3", u16), ("Data4", u8 * 8)])
class _GUID: pass

@record([("biSize", u32), ("biWidth", i32), ("biHeight", i32), ("biPlanes", u16),
         ("biBitCount", u16), ("biCompression", u32), ("biSizeImage", u32),
         ("biXPelsPerMeter", i32), ("biYPelsPerMeter", i32), ("biClrUsed", u32),
         ("biClrImportant", u32)], pack=None)
class tagBITMAPINFOHEADER: pass

@record([("rgbBlue", u8), ("rgbGreen", u8), ("rgbRed", u8), ("rgbReserved", u8)], pack=None)
class tagRGBQUAD: pass

@record([("bmiHeader", tagBITMAPINFOHEADER), ("bmiColors", tagRGBQUAD * 256)], pack=None)
class tagBITMAPINFO: pass

# --- Containers ---------------------------------------------------------------------------

@record([("result_type", i32), ("light", u32), ("buf_length", u32), ("buffer", P),
         ("XML_length", u32), ("XML_buffer", P), ("list_idx", i32), ("page_idx", i32)])
class TResultContainer: pass

@record([("Count", u32), ("List", P)])
class TResultContainerList: pass

@record([("Count", u32), ("List", P)])
class TResultContainerPointersList: pass

# Natural layout: two pointers, no padding either way.
@record([("bmi", P), ("bits", P)], pack=None)
class TRawImageContainer: pass

# --- Text fields --------------------------------------------------------------------------

FieldTypeWord = U(("FieldType", i32), ("_w", S(("wFieldType", u16), ("wLCID", u16))),
                  anonymous=("_w",))
FieldTypeWordU = U(("m_type", u32), ("_w", S(("wFieldType", u16), ("wLCID", u16))),
                   anonymous=("_w",))
VerifiedTypeWord = U(("FieldType", u32), ("_w", S(("wFieldType", u16), ("wLCID", u16))),
                     anonymous=("_w",))
ChipOriginRect = U(("FieldRect", tagRECT),
                   ("_o", S(("OriginDG", i32), ("OriginDGTag", i32), ("OriginTagEntry", i32),
                            ("OriginEntryView", i32))),
                   anonymous=("_o",))


def result_word(name):
    return U((name, u32), ("_r", S(("ElementResult", u16), ("ElementDiagnose", u16))),
             anonymous=("_r",))


@record([("nFields", u32), ("pArrayFields", P)])
class TDocVisualExtendedInfo: pass

@record([("_t", FieldTypeWord), ("_r", ChipOriginRect), ("FieldName", char * 256),
         ("StringsCount", i32), ("StringsResult", P), ("Buf_Length", i32), ("Buf_Text", P),
         ("FieldMask", P), ("Validity", i32), ("InComparison", i32), ("Reserved2", u32),
         ("Reserved3", u32)], anonymous=("_t", "_r"))
class TDocVisualExtendedField: pass

@record([("SymbolsCount", u32), ("Reserved", u32), ("StringResult", P)])
class TStringResultSDK: pass

@record([("SymbolCode", u32), ("SymbolProbability", u32), ("SubClass", u16), ("Class", u16)])
class TSymbolCandidate: pass

@record([("SymbolRect", tagRECT), ("CandidatesCount", u32),
         ("ListOfCandidates", TSymbolCandidate * 4),
         ("_b", U(("Reserved", u32), ("_h", S(("BaseLineBottom", u16), ("BaseLineTop", u16))),
                  anonymous=("_h",)))], anonymous=("_b",))
class TSymbolResult: pass

# --- MRZ quality and detector -------------------------------------------------------------

@record([("Left", f32), ("Top", f32), ("Right", f32), ("Bottom", f32)])
class TSingleRect: pass

@record([("TEST_RESULT", u32), ("FieldType", u32), ("FieldPos", u16), ("FieldLength", u16),
         ("ValidCheckSum", u16), ("reserved", u16)])
class TTestTextField: pass

@record([("CharSymbol", char), ("SymbolBounds", tagRECT), ("SYMBOL_PARAM", u32),
         ("EMPTINESS", u32), ("EDGE", u32), ("STAIN", u32), ("CONTRAST_PRINT", u32),
         ("CONTRAST_SYMBOL", u32), ("ALIGNMENT_NEAREST_SYMBOLS", u32),
         ("SizeErrorAlignWithPrev", f32), ("SizeErrorAlignWithNext", f32),
         ("SYMBOLS_INTERVAL", u32), ("SizeErrorIntervWithPrev", f32),
         ("SizeErrorIntervWithNext", f32), ("SYMBOL_SIZE", u32),
         ("SizeErrorSymbolHeight", f32), ("SizeErrorSymbolWidth", f32)])
class TSymbolEstimation: pass

@record([("SymbolsCount", i32), ("StringAngle", f32), ("StringBorders", tagRECT),
         ("STRING_POSITION", i32), ("ErrorPOSITION", TSingleRect), ("STRINGS_DISTANCE", i32),
         ("SizeError_DISTANCE", f32), ("STRINGS_INTERVAL", i32), ("SizeError_INTERVAL", f32),
         ("ALIGNMENT_SYMBOLS_IN_STRING", i32), ("SizeError_ALIGNMENT", f32),
         ("SYMBOLS_PARAM", i32), ("STRING_FILLING", i32), ("CHECK_SUMS", i32),
         ("FieldCount", i32), ("Fields", TTestTextField * 12),
         ("SymbolsEstimations", TSymbolEstimation * 44)])
class TStrEstimation: pass

@record([("DOC_FORMAT", i32), ("MRZ_FORMAT", i32), ("TEXTUAL_FILLING", i32), ("CHECK_SUMS", i32),
         ("CONTRAST_PRINT", i32), ("STAIN_MRZ", i32), ("PRINT_POSITION", i32),
         ("SYMBOLS_PARAM", i32), ("StrCount", i32), ("Strings", TStrEstimation * 3)])
class TDocMRZTestQuality: pass

@record([("boundingRect", f32 * 8)])
class Symbol: pass

@record([("length", i32), ("symbols", Symbol * 88)])
class SymbolRow: pass

@record([("MRZFormat", u32), ("boundingQuadrangle", f32 * 8), ("MRZRowsNum", i32),
         ("MRZRows", SymbolRow * 3)])
class TResultMRZDetector: pass

# --- Text result and verified fields ------------------------------------------------------

@record([("dg", i32), ("dgTag", i32), ("tagEntry", i32), ("entryView", i32)])
class TRfidOrigin: pass

@record([("code", u32), ("rect", tagRECT), ("probability", u32)])
class TTextSymbol: pass

@record([("source", P), ("status", u32)])
class TTextValidity: pass

@record([("sourceLeft", P), ("sourceRight", P), ("status", u32)])
class TTextComparison: pass

@record([("source", P), ("containerType", u32), ("validityStatus", u32)])
class TTextSource: pass

@record([("value", P), ("originalValue", P), ("originalValidity", u32), ("source", P),
         ("containerType", u32), ("pageIndex", u32), ("fieldRect", tagRECT),
         ("rfidOrigin", TRfidOrigin), ("probability", u32), ("originalSymbolsCount", u32),
         ("originalSymbols", P)])
class TTextFieldValue: pass

@record([("fieldType", u16), ("fieldName", P), ("lcid", u16), ("lcidName", P), ("status", u32),
         ("value", P), ("valueCount", u32), ("valueList", P), ("validityStatus", u32),
         ("validityCount", u32), ("validityList", P), ("comparisonStatus", u32),
         ("comparisonCount", u32), ("comparisonList", P)])
class TTextField: pass

@record([("status", u32), ("validityStatus", u32), ("comparisonStatus", u32), ("dateFormat", P),
         ("fieldCount", u32), ("fieldList", P), ("availableSourceCount", u32),
         ("availableSourceList", P)])
class TTextResult: pass

@record([("_t", VerifiedTypeWord), ("Field_MRZ", P), ("Field_RFID", P), ("Field_Visual", P),
         ("Field_Barcode", P), ("Matrix", u8 * 10)], anonymous=("_t",))
class TVerifiedFieldMap: pass

@record([("Count", u32), ("pFieldMaps", P), ("pDateFormat", P)])
class TListVerifiedFields: pass

# --- Graphic fields and images ------------------------------------------------------------

@record([("nFields", u32), ("pArrayFields", P)])
class TDocGraphicsInfo: pass

@record([("FieldType", i32), ("FieldRect", tagRECT), ("FieldName", char * 256),
         ("image", TRawImageContainer)])
class TDocGraphicField: pass

@record([("fieldCount", u32), ("fieldList", P), ("availableSourceCount", u32),
         ("availableSourceList", P)])
class TImagesResult: pass

@record([("fieldType", u32), ("fieldName", P), ("valueCount", u32), ("valueList", P)])
class TImageField: pass

@record([("value", P), ("originalValue", P), ("source", P), ("containerType", u32),
         ("pageIndex", u32), ("lightIndex", u32), ("fieldRect", tagRECT),
         ("rfidOrigin", TRfidOrigin), ("originalPageIndex", u32)])
class TImageFieldValue: pass

@record([("source", P), ("containerType", u32)])
class TImageSource: pass

@record([("nFields", u32), ("pArrayFields", P)])
class TOriginalRFIDGraphicsInfo: pass

@record([("FieldType", i32), ("GraphicsType", i32), ("RFID_OriginDG", i32),
         ("RFID_OriginDGTag", i32), ("RFID_OriginTagEntry", i32), ("RFID_OriginEntryView", i32),
         ("Buf_Length", u32), ("Buffer", P)])
class TOriginalRFIDGraphics: pass

@record([("Count", i32), ("Images", P)])
class TRawImageContainerList: pass

@record([("Reserved", u32), ("Images", TRawImageContainer * 3)])
class _TRawCalibrateImages: pass

@record([("data", u32 * 2)])
class TSourceImagesInfo: pass

# --- Document candidates and lists --------------------------------------------------------

@record([("RecResult", u32), ("Count", u32), ("Candidates", P)])
class TCandidatesListContainer: pass

@record([("DocumentName", P), ("ID", i32), ("P", f64), ("Rotated180", u16),
         ("RotationAngle", u16), ("NecessaryLights", u32), ("preview", P),
         ("RFID_Presence", u32), ("CheckAuthenticity", u32), ("UVExp", u16), ("OVIExp", u16),
         ("AuthenticityNecessaryLights", u32), ("FDSIDList", P)])
class TOneCandidate: pass

@record([("ICAOCode", char * 4), ("Count", u32), ("List", P), ("dType", u32), ("dFormat", u32),
         ("dMRZ", boolean), ("dDescription", P), ("dYear", P), ("dCountryName", P),
         ("dStateCode", P), ("dStateName", P), ("isDeprecated", boolean)])
class TFDSIDList: pass

@record([("Count", u32), ("ArrayOfDocs", P)])
class TListDocsInfo: pass

@record([("DocName", char * 256), ("DocID", u32), ("DocTxtID", char * 256), ("DocFormat", u32),
         ("NecessaryLights", u32), ("nFields", u32), ("RFID_Presence", u32),
         ("reserved1", u32), ("reserved2", u32), ("reserved3", u32)])
class TOCRDocInfo: pass

@record([("ID", u32), ("ChildCount", u32), ("ChildDocumentsList", P)])
class TDocumentInfo: pass

@record([("ID", u32), ("Processed", u32)])
class TChildDocInfo: pass

# --- Document description -----------------------------------------------------------------

@record([("m_Type", i32), ("m_HeightRel", f32), ("m_HeightAbs", i32), ("m_layer", i32),
         ("m_Incline", i32), ("m_LCID", u16), ("m_LongSpace", u16), ("m_VarHeight", u8),
         ("m_emptyFieldToResult", u8), ("m_Reserv1", u8), ("m_Reserv2", u8)])
class CFieldFont: pass

@record([("apName", u32), ("apValues", char * 256)])
class TAlphabet: pass

@record([("TypeResultColor", u32), ("Median_Execute", u32), ("Blur_Level", u32),
         ("Sharpness_Level", u32), ("brightness", u32), ("contrast", u32), ("Orientation", f32),
         ("Positive", u32), ("mirror", u32), ("Layer", u32), ("FontHeight", u16),
         ("RemoveLines", u16), ("AutoSwitchIRtoWHITE", u16), ("IRtoWHITEThreshold", u16)])
class TProcParams: pass

@record([("m_VocCount", i32), ("m_VocIDList", i32 * 16)])
class TVocList: pass

@record([("corner_type", i32), ("searching_range_X", i32), ("searching_range_Y", i32),
         ("closeX", i32), ("closeY", i32), ("light_param", i32)])
class TPhotoParams: pass

@record([("_t", FieldTypeWordU), ("m_pName", char * 256), ("m_lightType", u32),
         ("m_RelRegion", tagRECTF), ("m_Region", tagRECT), ("m_Font", CFieldFont),
         ("m_Mask", char * 256), ("m_Alphabet", TAlphabet * 4), ("m_ProcParams", TProcParams),
         ("m_VocList", TVocList), ("InComparison", i32), ("postProcessing", u16),
         ("status", u16), ("m_ParamsFieldPhoto", P), ("docID", i32)], anonymous=("_t",))
class TVisualField: pass

@record([("m_pDocName", char * 256), ("m_DocID", i32), ("m_DocTxtID", char * 256),
         ("m_DocFormat", i32), ("m_DocType", i32), ("m_NeccessaryLights", i32),
         ("m_RFID_Presence", i32), ("m_CheckAuthenticity", i32), ("m_UVExp", i32),
         ("m_AuthLights", i32), ("m_Reserved2", u32), ("m_nFields", i32), ("m_pFields", P)])
class TDocInfo: pass

# --- Barcodes -----------------------------------------------------------------------------

@record([("nFields", u32), ("pArrayFields", P)])
class TDocBarCodeInfo: pass

@record([("bcColumn", i32), ("bcRow", i32), ("bcErrorLevel", i32), ("minX", f32), ("minY", f32),
         ("Angle", f32)])
class TIP_PDF417_INFO: pass

@record([("mType", i32), ("mLength", i32), ("mData", P), ("mReserved1", i32),
         ("mReserved2", i32)])
class TIP_DECODE_MODULE: pass

@record([("bcCodeResult", i32), ("bcType_DETECT", i32), ("bcROI_DETECT", tagRECT),
         ("bcAngle_DETECT", f32), ("bcType_DECODE", i32), ("bcCountModule", i32),
         ("bcDataModule", P), ("bcPDF417INFO", TIP_PDF417_INFO), ("bcTextFieldType", i32),
         ("bcTextDecoderTypes", i32), ("bcFieldMask", P)])
class TDocBarCodeField: pass

# --- Authenticity -------------------------------------------------------------------------

@record([("Count", i32), ("List", P)])
class TAuthenticityCheckList: pass

@record([("Type", i32), ("Result", i32), ("Count", i32), ("List", P)])
class TAuthenticityCheckResult: pass

@record([("PointCount", i32), ("PointsList", P)])
class TPointArraySDK: pass

@record([("Count", i32), ("List", P), ("Points", P)])
class TAreaArray: pass

@record([("_r", result_word("Result")), ("ElementType", i32), ("ElementRect", tagRECT),
         ("Visibility", u32), ("CriticalFlag", u32), ("AreaList", P), ("Reserved2", u32)],
        anonymous=("_r",))
class TSecurityFeatureCheck: pass

@record([("_r", result_word("Result")), ("LightIndex", u32), ("Area", tagRECT),
         ("Image", TRawImageContainer), ("EtalonImage", TRawImageContainer),
         ("PercentValue", u32), ("AreaList", P), ("ElementType", u16), ("ElementID", u16)],
        anonymous=("_r",))
class TIdentResult: pass

@record([("_r", result_word("ErrorCode")), ("RectCount", u32), ("RectArray", P), ("Width", P),
         ("Length", P), ("Area", P), ("ColorValues", u8 * 3), ("ExpectedCount", u32)],
        anonymous=("_r",))
class TFibersType: pass

@record([("_r", result_word("Result")), ("LightIndex", i32), ("Area", tagRECT),
         ("SourceImage", TRawImageContainer), ("ResultImages", TRawImageContainerList),
         ("FieldTypesCount", u32), ("FieldTypesList", P), ("Step", i32), ("Angle", i32),
         ("Reserved3", i32)], anonymous=("_r",))
class TPhotoIdentResult: pass

@record([("_r", result_word("ResultCode")), ("CriticalFlag", u32), ("LightType", u32),
         ("FieldRect", tagRECT), ("EtalonResultType", u32), ("EtalonFieldType", u32),
         ("EtalonLightType", u32), ("EtalonFieldRect", tagRECT),
         ("SecurityTextResultOCR", char * 256), ("EtalonResultOCR", char * 256),
         ("Reserved1", u32), ("Reserved2", u32)], anonymous=("_r",))
class TOCRSecurityTextResult: pass

# --- Image quality, database check, binding -----------------------------------------------

@record([("Count", u32), ("result", u32), ("List", P)])
class TImageQualityCheckList: pass

@record([("type", u32), ("result", u32), ("featureType", u32), ("areas", P), ("mean", f32),
         ("std_dev", f32), ("probability", i32)])
class TImageQualityCheck: pass

@record([("recordsCount", u32), ("recordsJson", P), ("sqlRequest", P), ("recordsXml", P)])
class TDatabaseCheck: pass

@record([("nLayers", i32), ("pArrayResults", P), ("Reserved", u32)])
class TBindingResultsList: pass

@record([("shiftX", i32), ("shiftY", i32), ("Reserved1", i32), ("Reserved2", i32),
         ("countPosition", i32), ("position", P)])
class TBindingResult: pass

@record([("shiftX", i32), ("shiftY", i32), ("probability", f32), ("rect", tagRECT)])
class TBindingPosition: pass

# --- Positions ----------------------------------------------------------------------------

@record([("docFormat", i32), ("Width", i32), ("Height", i32), ("Center", tagPOINT),
         ("Angle", f32), ("LeftTop", tagPOINT), ("LeftBottom", tagPOINT), ("RightTop", tagPOINT),
         ("RightBottom", tagPOINT), ("Inverse", i32), ("PerspectiveTr", u8),
         ("ResultStatus", u8), ("reserved1", u8 * 2), ("ObjArea", u8), ("ObjIntAngleDev", u8),
         ("reserved2", u8 * 2), ("Dpi", i32), ("PpmOriginal", i32)])
class TBoundsResult: pass

@record([("corners", _POINTFLOAT * 4), ("ugol", f32), ("area", f32), ("docType", i32),
         ("rezerv2", f32)])
class POSITIONDOCUMENT: pass

@record([("FieldRect", tagRECT), ("Quad", i32 * 12), ("Side_status", tagRECT),
         ("Error_status", u32), ("Reserved2", u32), ("Reserved3", u32)])
class TFieldPosCorrectorResult: pass

@record([("LightType", u32), ("Probability", i32), ("FaceRect", tagRECT),
         ("Landmarks", tagPOINT * 5), ("CoincidenceToPhotoArea", i32), ("FieldRect", tagRECT),
         ("Orientation", i32), ("GraphFieldNumber", i32)])
class ResultList: pass

@record([("Count", i32), ("Res", P), ("CountFalseDetection", i32), ("Reserved1", i32),
         ("Reserved2", i32)])
class CRectCandidats: pass

@record([("data", u32 * 6)])
class GetPointPosRequest: pass

@record([("data", u32 * 4)])
class TLetterScreenParams: pass

# --- Device, status, chip data ------------------------------------------------------------

@record([("DeviceType", u32), ("Lights", u32), ("SerialNumber", u32), ("Features", u32),
         ("DeviceCtrl", u32), ("DirectShowName", P), ("SystemUID", P), ("Name", P),
         ("AvailableVideoModes", u32), ("LabelSerialNumber", u64), ("LabelSerialNumberStr", P),
         ("CameraSerialNumber", u64), ("CameraGuid", _GUID), ("Reserved", u8 * 28)])
class TQuorvexDeviceProperties: pass

@record([("devType", u32), ("cameraIndex", u32), ("bayerMatrix", u32), ("flip", u32),
         ("resultLightType", u32), ("devClass", u32), ("execLightCompensation", u32),
         ("execColorCompensation", u32), ("execContrastEnhancement", u32),
         ("execGrayFromColor", u32), ("lightOVDLevel", u32), ("reservedBlock", P),
         ("devId", u32), ("uvBackgroundCompensated", boolean), ("execGammaCorrection", u32),
         ("colorCalibrated", boolean), ("calibrationVersion", u32)])
class TDeviceType: pass

@record([("overallStatus", i32), ("mrz", i32), ("text", i32), ("docType", i32),
         ("security", i32), ("imageQA", i32), ("expiry", i32), ("pagesCount", i32),
         ("vds", i32)])
class TDetailsOptical: pass

@record([("overallStatus", i32), ("PA", i32), ("AA", i32), ("CA", i32), ("TA", i32),
         ("BAC", i32), ("PACE", i32)])
class TDetailsRFID: pass

@record([("overallStatus", i32), ("detailsOptical", TDetailsOptical), ("optical", i32),
         ("detailsRFID", TDetailsRFID), ("rfid", i32), ("portrait", i32), ("stopList", i32)])
class TStatus: pass

@record([("Count", u32), ("List", P)])
class TDwordArray: pass

@record([("nFields", i32), ("pArrayFields", P)])
class TDocBinaryInfo: pass

@record([("FieldType", i32), ("FieldName", char * 256), ("Buf_Length", i32), ("Buffer", P)])
class TBinaryData: pass


# --- Dump ---------------------------------------------------------------------------------

def kind_of(t):
    if t is boolean:
        return "b"
    if t is char:
        return "c"
    if t in (f32, f64):
        return "f"
    if t is P or (isinstance(t, type) and issubclass(t, C._Pointer)):
        return "p"
    if t in (i8, i16, i32, C.c_int64):
        return "i"
    if t in (u8, u16, u32, u64):
        return "u"
    return "a"


def members(t, base=0):
    """Yields (name, offset, size, kind) of every member, anonymous unions flattened."""
    anonymous = set(getattr(t, "_anonymous_", ()))
    for name, ftype in t._fields_:
        offset = base + getattr(t, name).offset
        if name in anonymous:
            yield from members(ftype, offset)
        else:
            yield name, offset, C.sizeof(ftype), kind_of(ftype)


def main():
    table = "--cxx-table" in sys.argv[1:]
    for t in RECORDS:
        if table:
            print(f"PARAVON_RECORD({t.__name__})")
        else:
            print(f"{t.__name__} {C.sizeof(t)}")
        for name, offset, size, kind in members(t):
            if table:
                print(f"PARAVON_MEMBER({t.__name__}, {name})")
            else:
                print(f"{t.__name__}.{name} {offset} {size} {kind}")


if __name__ == "__main__":
    main()
