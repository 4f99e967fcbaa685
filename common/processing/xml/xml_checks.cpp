// Quality, database checks and the overall status in the XML result format: the print-quality test
// of the machine-readable zone (bounded by the record's inline arrays), the input-image quality
// checks, the three database-check results and the status record.
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/container/records_authenticity.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/container/records_mrz.h"
#include "common/processing/xml/xml_document.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/strings/xml_text.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Unsigned fields are written as signed numbers, so 0xFFFFFFFF comes out as -1 and values up to
// 0x7FFFFFFF are unchanged.
int asSigned(uint32_t value) {
    return static_cast<int>(value);
}

// How many entries of an inline array of `capacity` a signed count covers.
int entriesOf(int32_t count, int capacity) {
    // With a capacity of 10, a count of -1 gives 0, 7 stays 7 and 12 gives 10, so a loop up to
    // this value cannot leave the array.
    return std::clamp<int32_t>(count, 0, capacity);
}

// Writes one character of a line with its bounds and its test results. The unsigned results go
// through asSigned, while the SizeError values are passed in their own type.
void addSymbolEstimation(XMLDocument* doc, TSymbolEstimation const& symbol, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "OneSymbol", parent);
    // The byte is a character of its own (Latin-1), not a piece of a UTF-8 sequence.
    std::string text;
    // A zero byte means there is no character. The text then stays empty, but the CharSymbol
    // element is still written.
    if (symbol.CharSymbol != 0) {
        // Plain char may be signed, so without the cast a byte such as 0xE9 could turn negative.
        // With it the byte is passed as 233, whose UTF-8 form is the two bytes C3 A9.
        common::xmltext::appendUtf8(text, static_cast<unsigned char>(symbol.CharSymbol));
    }
    AddElement(doc, "CharSymbol", text.c_str(), element);
    AddRectChildren(doc, "Bounds", symbol.SymbolBounds, element);
    AddElement(doc, "SYMBOL_PARAM", asSigned(symbol.SYMBOL_PARAM), element);
    AddElement(doc, "EMPTINESS", asSigned(symbol.EMPTINESS), element);
    AddElement(doc, "EDGE", asSigned(symbol.EDGE), element);
    AddElement(doc, "STAIN", asSigned(symbol.STAIN), element);
    AddElement(doc, "CONTRAST_PRINT", asSigned(symbol.CONTRAST_PRINT), element);
    AddElement(doc, "CONTRAST_SYMBOL", asSigned(symbol.CONTRAST_SYMBOL), element);
    AddElement(doc, "ALIGNMENT_NEAREST_SYMBOLS", asSigned(symbol.ALIGNMENT_NEAREST_SYMBOLS), element);
    AddElement(doc, "SizeErrorAlignWithPrev", symbol.SizeErrorAlignWithPrev, element);
    AddElement(doc, "SizeErrorAlignWithNext", symbol.SizeErrorAlignWithNext, element);
    AddElement(doc, "SYMBOLS_INTERVAL", asSigned(symbol.SYMBOLS_INTERVAL), element);
    AddElement(doc, "SizeErrorIntervWithPrev", symbol.SizeErrorIntervWithPrev, element);
    AddElement(doc, "SizeErrorIntervWithNext", symbol.SizeErrorIntervWithNext, element);
    AddElement(doc, "SYMBOL_SIZE", asSigned(symbol.SYMBOL_SIZE), element);
    AddElement(doc, "SizeErrorSymbolHeight", symbol.SizeErrorSymbolHeight, element);
    AddElement(doc, "SizeErrorSymbolWidth", symbol.SizeErrorSymbolWidth, element);
}

// Writes one line of the zone: its position and spacing results, then its fields, then its
// symbols. The index becomes part of the element name, so the first line is String0 and the second
// String1.
void addLineEstimation(XMLDocument* doc, int index, TStrEstimation const& line, XMLElement* parent) {
    XMLElement* element = AddElement(doc, ("String" + std::to_string(index)).c_str(), parent);
    AddElement(doc, "StringAngle", line.StringAngle, element);
    AddRectChildren(doc, "StringBorders", line.StringBorders, element);
    AddElement(doc, "STRING_POSITION", static_cast<int>(line.STRING_POSITION), element);
    // The four sides of the position error are flattened into separate elements, with the side as
    // the end of the name.
    AddElement(doc, "ErrorPOSITIONLeft", line.ErrorPOSITION.Left, element);
    AddElement(doc, "ErrorPOSITIONRight", line.ErrorPOSITION.Right, element);
    AddElement(doc, "ErrorPOSITIONTop", line.ErrorPOSITION.Top, element);
    AddElement(doc, "ErrorPOSITIONBottom", line.ErrorPOSITION.Bottom, element);
    AddElement(doc, "STRINGS_DISTANCE", static_cast<int>(line.STRINGS_DISTANCE), element);
    AddElement(doc, "SizeError_DISTANCE", line.SizeError_DISTANCE, element);
    AddElement(doc, "STRINGS_INTERVAL", static_cast<int>(line.STRINGS_INTERVAL), element);
    AddElement(doc, "SizeError_INTERVAL", line.SizeError_INTERVAL, element);
    AddElement(doc, "ALIGNMENT_SYMBOLS_IN_STRING", static_cast<int>(line.ALIGNMENT_SYMBOLS_IN_STRING),
               element);
    AddElement(doc, "SizeError_ALIGNMENT", line.SizeError_ALIGNMENT, element);
    AddElement(doc, "SYMBOLS_PARAM", static_cast<int>(line.SYMBOLS_PARAM), element);
    AddElement(doc, "STRING_FILLING", static_cast<int>(line.STRING_FILLING), element);
    AddElement(doc, "CHECK_SUMS", static_cast<int>(line.CHECK_SUMS), element);
    XMLElement* fields = AddElement(doc, "Fields", element);
    // The attribute holds the count as recorded, while the loop below uses the bounded one. If the
    // record claims more than mrzTestMaxFields, Count is therefore greater than the number of
    // OneField children.
    AddAttributeToElement("Count", static_cast<long>(line.FieldCount), fields);
    for (int i = 0; i < entriesOf(line.FieldCount, mrzTestMaxFields); ++i) {
        TTestTextField const& field = line.Fields[i];
        XMLElement* one = AddElement(doc, "OneField", fields);
        AddElement(doc, "TEST_RESULT", asSigned(field.TEST_RESULT), one);
        AddElement(doc, "FieldType", asSigned(field.FieldType), one);
        AddElement(doc, "FieldPos", static_cast<int>(field.FieldPos), one);
        AddElement(doc, "FieldLength", static_cast<int>(field.FieldLength), one);
        AddElement(doc, "ValidCheckSum", static_cast<int>(field.ValidCheckSum), one);
    }
    XMLElement* symbols = AddElement(doc, "SymbolEstimations", element);
    // As with the fields, this is the recorded count, and the loop stops at mrzTestMaxSymbols at
    // the latest.
    AddAttributeToElement("Count", static_cast<long>(line.SymbolsCount), symbols);
    for (int i = 0; i < entriesOf(line.SymbolsCount, mrzTestMaxSymbols); ++i) {
        addSymbolEstimation(doc, line.SymbolsEstimations[i], symbols);
    }
}

// Writes one quality check with its type and result, the image areas it refers to if there are
// any, and its statistics.
void addQualityCheck(XMLDocument* doc, TImageQualityCheck const& check, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "Image_Quality_Check", parent);
    AddElement(doc, "type", asSigned(check.type), element);
    AddElement(doc, "result", asSigned(check.result), element);
    AddElement(doc, "featureType", asSigned(check.featureType), element);
    // The areas are optional. Without them the check has no areas element at all, while mean,
    // std_dev and probability still follow.
    if (check.areas != nullptr) {
        TAreaArray const& areas = *check.areas;
        XMLElement* list = AddElement(doc, "areas", element);
        AddAttributeToElement("Count", static_cast<long>(areas.Count), list);
        // The Count attribute is already set at this point, so a null list gives an areas element
        // with a count but no RECT children.
        if (areas.List != nullptr) {
            for (int32_t i = 0; i < areas.Count; ++i) {
                AddElement(doc, "RECT", areas.List[i], list);
            }
        }
        // The first point list exists only when the area list has an entry.
        if (areas.Points != nullptr && areas.Count > 0) {
            // Points are taken from the first list alone: with a Count of 3, three RECT elements
            // are written but one Points element.
            TPointArraySDK const& first = areas.Points[0];
            XMLElement* points = AddElement(doc, "Points", list);
            // PointCount is written even if the list of points is null, in which case no POINT
            // follows.
            AddAttributeToElement("PointCount", static_cast<long>(first.PointCount), points);
            if (first.PointsList != nullptr) {
                for (int32_t i = 0; i < first.PointCount; ++i) {
                    AddElement(doc, "POINT", first.PointsList[i], points);
                }
            }
        }
    }
    AddElement(doc, "mean", check.mean, element);
    AddElement(doc, "std_dev", check.std_dev, element);
    AddElement(doc, "probability", static_cast<int>(check.probability), element);
}

}  // namespace

// Writes the summary results of the whole zone first and then the separate lines through
// addLineEstimation. The data is read in place, so it must hold a TDocMRZTestQuality. The root is
// created before the null test, so a missing record leaves an empty root.
template <>
void XmlSerializerInternal::SerializeContainerOfType<7>(tinyxml2::XMLDocument* doc,
                                                        common::type::span<unsigned char const> data,
                                                        int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* quality = reinterpret_cast<TDocMRZTestQuality const*>(data.data());
    if (quality == nullptr) {
        return;
    }
    XMLElement* element = AddElement(doc, "Document_MRZ_Quality", root);
    AddElement(doc, "DOC_FORMAT", static_cast<int>(quality->DOC_FORMAT), element);
    AddElement(doc, "MRZ_FORMAT", static_cast<int>(quality->MRZ_FORMAT), element);
    AddElement(doc, "TEXTUAL_FILLING", static_cast<int>(quality->TEXTUAL_FILLING), element);
    AddElement(doc, "CHECK_SUMS", static_cast<int>(quality->CHECK_SUMS), element);
    AddElement(doc, "CONTRAST_PRINT", static_cast<int>(quality->CONTRAST_PRINT), element);
    AddElement(doc, "STAIN_MRZ", static_cast<int>(quality->STAIN_MRZ), element);
    AddElement(doc, "PRINT_POSITION", static_cast<int>(quality->PRINT_POSITION), element);
    AddElement(doc, "SYMBOLS_PARAM", static_cast<int>(quality->SYMBOLS_PARAM), element);
    // The number of lines is not written as such; it shows in the String0, String1 and following
    // elements. The bound keeps the loop inside the inline Strings array when StrCount is greater
    // than mrzTestMaxLines.
    for (int i = 0; i < entriesOf(quality->StrCount, mrzTestMaxLines); ++i) {
        addLineEstimation(doc, i, quality->Strings[i], element);
    }
}

// Writes the combined result, the count and the checks directly below the root, with no element
// around the list.
template <>
void XmlSerializerInternal::SerializeContainerOfType<30>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* list = reinterpret_cast<TImageQualityCheckList const*>(data.data());
    if (list == nullptr) {
        return;
    }
    AddElement(doc, "result", asSigned(list->result), root);
    // Here Count is a child element, not an attribute as in the nested lists. It is written before
    // the list is tested, so it can appear without any checks.
    AddElement(doc, "Count", asSigned(list->Count), root);
    if (list->List == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        // The list holds pointers, and a null one is skipped though it is included in Count: a
        // count of 4 with one null entry gives three Image_Quality_Check elements.
        if (list->List[i] != nullptr) {
            addQualityCheck(doc, *list->List[i], root);
        }
    }
}

// Puts the number of records and the three texts directly below the root. A null record leaves the
// root empty.
template <>
void XmlSerializerInternal::SerializeContainerOfType<28>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* check = reinterpret_cast<TDatabaseCheck const*>(data.data());
    if (check == nullptr) {
        return;
    }
    AddElement(doc, "recordsCount", asSigned(check->recordsCount), root);
    AddElement(doc, "recordsJson", check->recordsJson, root);
    AddElement(doc, "sqlRequest", check->sqlRequest, root);
    AddElement(doc, "recordsXml", check->recordsXml, root);
}

// Writes the status results as numbers: 0 for failed, 1 for passed and 2 for not done. The optical
// and chip details get an element each, next to the summary value for the same part.
template <>
void XmlSerializerInternal::SerializeContainerOfType<33>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    auto const* status = reinterpret_cast<TStatus const*>(data.data());
    // Tested before the root is created, unlike in the other serializers here, so a missing status
    // adds nothing to the document.
    if (status == nullptr) {
        return;
    }
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    XMLElement* element = AddElement(doc, "Status", root);
    AddElement(doc, "overallStatus", static_cast<int>(status->overallStatus), element);
    AddElement(doc, "optical", static_cast<int>(status->optical), element);
    TDetailsOptical const& optical = status->detailsOptical;
    XMLElement* details = AddElement(doc, "detailsOptical", element);
    // The name overallStatus occurs three times in the output: in Status, in detailsOptical and in
    // detailsRFID. A reader has to tell them apart by the parent element.
    AddElement(doc, "overallStatus", static_cast<int>(optical.overallStatus), details);
    AddElement(doc, "mrz", static_cast<int>(optical.mrz), details);
    AddElement(doc, "text", static_cast<int>(optical.text), details);
    AddElement(doc, "docType", static_cast<int>(optical.docType), details);
    AddElement(doc, "security", static_cast<int>(optical.security), details);
    AddElement(doc, "imageQA", static_cast<int>(optical.imageQA), details);
    AddElement(doc, "expiry", static_cast<int>(optical.expiry), details);
    AddElement(doc, "vds", static_cast<int>(optical.vds), details);
    // pagesCount is cast to a number and written in the same way as the check results around it.
    AddElement(doc, "pagesCount", static_cast<int>(optical.pagesCount), details);
    AddElement(doc, "rfid", static_cast<int>(status->rfid), element);
    TDetailsRFID const& rfid = status->detailsRFID;
    XMLElement* chip = AddElement(doc, "detailsRFID", element);
    AddElement(doc, "overallStatus", static_cast<int>(rfid.overallStatus), chip);
    AddElement(doc, "PA", static_cast<int>(rfid.PA), chip);
    AddElement(doc, "AA", static_cast<int>(rfid.AA), chip);
    AddElement(doc, "CA", static_cast<int>(rfid.CA), chip);
    AddElement(doc, "TA", static_cast<int>(rfid.TA), chip);
    AddElement(doc, "BAC", static_cast<int>(rfid.BAC), chip);
    AddElement(doc, "PACE", static_cast<int>(rfid.PACE), chip);
    // The portrait and stop-list results have no details of their own, so they are written
    // directly into Status, not into one of the detail elements.
    AddElement(doc, "portrait", static_cast<int>(status->portrait), element);
    AddElement(doc, "stopList", static_cast<int>(status->stopList), element);
}
