#!/usr/bin/env python3
"""Independent layout of the graphic, barcode, text-list, verification and authenticity wrappers.

Each record is declared with ctypes, packed to 4 bytes, from the record tables; lists that add a
capacity behind the library's record are declared with natural alignment around the packed
record. One line per record ("<Record> <size>") and per member ("<Record>.<member> <offset>").
"""
import ctypes as C


class Rect(C.Structure):
    _pack_ = 4
    _fields_ = [("left", C.c_int32), ("top", C.c_int32), ("right", C.c_int32), ("bottom", C.c_int32)]


class RawImage(C.Structure):
    _pack_ = 4
    _fields_ = [("bmi", C.c_void_p), ("bits", C.c_void_p)]


def packed(name, fields):
    return type(name, (C.Structure,), {"_pack_": 4, "_fields_": fields})


GraphicField = packed("CDocGraphicField", [
    ("FieldType", C.c_int32), ("FieldRect", Rect), ("FieldName", C.c_char * 256), ("image", RawImage)])
GraphicsInfo = packed("TDocGraphicsInfo", [("nFields", C.c_uint32), ("pArrayFields", C.c_void_p)])
GraphicInfo = type("CDocGraphicInfo", (C.Structure,), {"_fields_": [
    ("record", GraphicsInfo), ("capacity", C.c_int32)]})
BarCodeField = packed("CDocBarCodeField", [
    ("bcCodeResult", C.c_int32), ("bcType_DETECT", C.c_int32), ("bcROI_DETECT", Rect),
    ("bcAngle_DETECT", C.c_float), ("bcType_DECODE", C.c_int32), ("bcCountModule", C.c_int32),
    ("bcDataModule", C.c_void_p), ("bcPDF417INFO", C.c_byte * 24), ("bcTextFieldType", C.c_int32),
    ("bcTextDecoderTypes", C.c_int32), ("bcFieldMask", C.c_void_p)])
BarCodeInfoRecord = packed("TDocBarCodeInfo", [("nFields", C.c_uint32), ("pArrayFields", C.c_void_p)])
BarCodeInfo = type("CDocBarCodeInfo", (C.Structure,), {"_fields_": [
    ("record", BarCodeInfoRecord), ("capacity", C.c_uint64)]})
TextInfo = packed("TDocVisualExtendedInfo", [("nFields", C.c_uint32), ("pArrayFields", C.c_void_p)])
TextDoc = type("CRecognizedTextDoc", (C.Structure,), {"_fields_": [("record", TextInfo), ("capacity", C.c_int32)]})
VerifiedMap = packed("VerifiedFieldMap", [
    ("FieldType", C.c_int32), ("Field_MRZ", C.c_void_p), ("Field_RFID", C.c_void_p),
    ("Field_Visual", C.c_void_p), ("Field_Barcode", C.c_void_p), ("Matrix", C.c_uint8 * 10),
    ("trailing", C.c_uint8 * 2)])
SecurityFeature = packed("SecurityFeatureCheck", [
    ("Result", C.c_int32), ("ElementType", C.c_int32), ("ElementRect", Rect), ("Visibility", C.c_int32),
    ("CriticalFlag", C.c_int32), ("AreaList", C.c_void_p), ("Reserved2", C.c_int32)])
AreaArray = packed("CAreaArray", [("Count", C.c_int32), ("List", C.c_void_p), ("Points", C.c_void_p)])
PointArray = packed("CPointArray", [("PointCount", C.c_int32), ("PointsList", C.c_void_p)])
CheckList = packed("AuthenticityCheckList", [("Count", C.c_int32), ("List", C.c_void_p)])
CheckResult = packed("AuthenticityCheckResult", [
    ("Type", C.c_int32), ("Result", C.c_int32), ("Count", C.c_int32), ("List", C.c_void_p)])
Ident = packed("CIdentResult", [
    ("Result", C.c_int32), ("LightIndex", C.c_int32), ("Area", Rect), ("Image", RawImage),
    ("EtalonImage", RawImage), ("PercentValue", C.c_int32), ("AreaList", C.c_void_p),
    ("ElementType", C.c_uint16), ("ElementID", C.c_uint16)])
PhotoIdent = packed("CPhotoIdentResult", [
    ("Result", C.c_int32), ("LightIndex", C.c_int32), ("Area", Rect), ("SourceImage", RawImage),
    ("ResultImagesCount", C.c_int32), ("ResultImages", C.c_void_p), ("FieldTypesCount", C.c_uint32),
    ("FieldTypesList", C.c_void_p), ("Step", C.c_int32), ("Angle", C.c_int32), ("Reserved3", C.c_int32)])

for record in (GraphicField, GraphicInfo, BarCodeField, BarCodeInfo, TextDoc, VerifiedMap, SecurityFeature,
               AreaArray, PointArray, CheckList, CheckResult, Ident, PhotoIdent):
    print(record.__name__, C.sizeof(record))
    for name, *_ in record._fields_:
        print(f"{record.__name__}.{name}", getattr(record, name).offset)
