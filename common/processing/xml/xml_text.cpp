// Recognised text in the XML result format: the field lists of the zones, barcodes and magnetic
// stripe (with their strings, symbols and candidates), the cross-source field comparison, and the
// text and image summaries.
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "common/container/records_graphics.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/log/logger.h"
#include "common/processing/xml/xml_document.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/strings/string_utils.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The candidates a symbol record has room for.
constexpr uint32_t kSymbolCandidates = 4;

// The text takes the logger's format position with no arguments behind it, so the messages passed
// here contain no braces.
void logDebug(fmt::string_view text) {
    common::log::logger::instance()->log_internal("MakeXML", common::log::level::Debug, text);
}

// Keeps the bits and changes the type, so that unsigned fields can go to the signed element and
// attribute writers. Values above 2147483647 come out negative: 0xFFFFFFFF is written as -1.
int asSigned(uint32_t value) {
    return static_cast<int>(value);
}

// Writes one symbol of a recognised line: its rectangle, its two base lines and its candidate
// list. addTextField calls it once per symbol, with the line's element as parent.
void addSymbol(XMLDocument* doc, TSymbolResult const& symbol, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "OneSymbol", parent);
    AddRectChildren(doc, "SymbolRect", symbol.SymbolRect, element);
    AddElement(doc, "BaseLineTop", static_cast<int>(symbol.BaseLineTop), element);
    AddElement(doc, "BaseLineBottom", static_cast<int>(symbol.BaseLineBottom), element);
    XMLElement* candidates = AddElement(doc, "Candidates", element);
    // The attribute carries the stored count, before the limit below is applied. A stored count of
    // 6 gives Count 6 with four OneCandidate children, so a reader must not take the attribute as
    // the number of children.
    AddAttributeToElement("Count", static_cast<long>(asSigned(symbol.CandidatesCount)), candidates);
    // The stored count may exceed the record's room; only the entries it holds are read.
    uint32_t const count = std::min(symbol.CandidatesCount, kSymbolCandidates);
    // The candidates keep their stored order. With a count of 0 the Candidates element stays, with
    // no children.
    for (uint32_t i = 0; i < count; ++i) {
        XMLElement* candidate = AddElement(doc, "OneCandidate", candidates);
        AddElement(doc, "SymbolCode", asSigned(symbol.ListOfCandidates[i].SymbolCode), candidate);
        AddElement(doc, "SymbolProbability", asSigned(symbol.ListOfCandidates[i].SymbolProbability),
                   candidate);
    }
}

// Writes one field as a flat run of elements followed by the nested Strings list. The calls append
// in the order they are made, so moving a line here moves the element in the output.
void addTextField(XMLDocument* doc, TDocVisualExtendedField const& field, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "Document_Text_Data_Field", parent);
    AddElement(doc, "FieldType", static_cast<int>(field.wFieldType), element);
    AddRectChildren(doc, "FieldRect", field.FieldRect, element);
    // The pointer is taken and used within a single statement, which keeps a string returned by
    // value alive for the call. Storing the pointer first and using it later would leave it
    // dangling.
    AddElement(doc, "FieldName", common::xml::inlineText(field.FieldName).c_str(), element);
    AddElement(doc, "Buf_Text", field.Buf_Text, element);
    AddElement(doc, "Buf_Length", static_cast<int>(field.Buf_Length), element);
    AddElement(doc, "FieldMask", field.FieldMask, element);
    AddElement(doc, "LCID", static_cast<int>(field.wLCID), element);
    AddElement(doc, "Validity", static_cast<int>(field.Validity), element);
    AddElement(doc, "InComparison", static_cast<int>(field.InComparison), element);
    AddElement(doc, "Reserved2", asSigned(field.Reserved2), element);
    AddElement(doc, "Reserved3", asSigned(field.Reserved3), element);
    XMLElement* strings = AddElement(doc, "Strings", element);
    // The attribute is set before the array is looked at, so a field without its array still shows
    // its stored count on an empty Strings element.
    AddAttributeToElement("Count", static_cast<long>(field.StringsCount), strings);
    // A count without its array has nothing to read.
    if (field.StringsResult == nullptr) {
        return;
    }
    // StringsResult must hold at least StringsCount lines, because the count is the sole bound of
    // this loop.
    for (uint32_t s = 0; s < static_cast<uint32_t>(field.StringsCount); ++s) {
        TStringResultSDK const& line = field.StringsResult[s];
        XMLElement* string = AddElement(doc, "OneString", strings);
        AddAttributeToElement("SymbolsCount", static_cast<long>(asSigned(line.SymbolsCount)), string);
        // A line without a symbol array keeps its OneString element and its SymbolsCount, and the
        // loop goes on. Returning here would drop the lines after it.
        if (line.StringResult == nullptr) {
            continue;
        }
        // Unlike the candidates, which sit inside their record, the symbols are reached through a
        // pointer. There is no fixed room to limit the count by, so the array must really hold
        // SymbolsCount entries.
        for (uint32_t k = 0; k < line.SymbolsCount; ++k) {
            addSymbol(doc, line.StringResult[k], string);
        }
    }
}

// A text with every caret replaced by a space; no text for a null pointer.
void addCaretFreeText(XMLDocument* doc, char const* name, char const* value, XMLElement* parent) {
    // The null case has to be split off, because a std::string cannot be built from a null
    // pointer. The cast gives the null a text pointer type, so that the text form of AddElement is
    // chosen.
    if (value == nullptr) {
        AddElement(doc, name, static_cast<char const*>(nullptr), parent);
        return;
    }
    // Neighbouring carets are not merged: "A^^B" becomes "A  B" with two spaces, so the text keeps
    // its length.
    AddElement(doc, name, common::StringUtils::Replace(value, std::string("^"), std::string(" ")).c_str(),
               parent);
}

// A rectangle of four zeros stands for no position, and the callers then leave out its element.
// One edge is enough to count as set: {0, 0, 0, 5} is written.
bool anyNonZero(tagRECT const& rect) {
    return rect.left != 0 || rect.top != 0 || rect.right != 0 || rect.bottom != 0;
}

// The same convention as for rectangles: an origin whose four numbers are zero is treated as not
// given.
bool anyNonZero(TRfidOrigin const& origin) {
    return origin.dg != 0 || origin.dgTag != 0 || origin.tagEntry != 0 || origin.entryView != 0;
}

// Makes no test of its own; the callers ask anyNonZero first. Once the element is written its zero
// members are written too, so an origin with dg 1 and the rest zero still has four children.
void addRfidOrigin(XMLDocument* doc, TRfidOrigin const& origin, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "rfidOrigin", parent);
    AddElement(doc, "dg", static_cast<int>(origin.dg), element);
    AddElement(doc, "dgTag", static_cast<int>(origin.dgTag), element);
    AddElement(doc, "tagEntry", static_cast<int>(origin.tagEntry), element);
    AddElement(doc, "entryView", static_cast<int>(origin.entryView), element);
}

// Writes one value of a text field, as read from one source. The rectangle, the origin and the
// symbol list are optional, and a reader must accept their absence; the other elements are always
// requested.
void addTextFieldValue(XMLDocument* doc, TTextFieldValue const& value, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "TTextFieldValue", parent);
    AddElement(doc, "value", value.value, element);
    AddElement(doc, "originalValue", value.originalValue, element);
    AddElement(doc, "originalValidity", value.originalValidity, element);
    AddElement(doc, "source", value.source, element);
    AddElement(doc, "containerType", value.containerType, element);
    AddElement(doc, "pageIndex", value.pageIndex, element);
    if (anyNonZero(value.fieldRect)) {
        AddElement(doc, "fieldRect", value.fieldRect, element);
    }
    if (anyNonZero(value.rfidOrigin)) {
        addRfidOrigin(doc, value.rfidOrigin, element);
    }
    AddElement(doc, "probability", value.probability, element);
    // The symbols are the last part of the value, which is why leaving here loses nothing. An
    // element added to this function later belongs above this test, or it would vanish for values
    // without symbols.
    if (value.originalSymbols == nullptr) {
        return;
    }
    XMLElement* symbols = AddElement(doc, "originalSymbols", element);
    // Written from the stored count, which is also the loop's bound, so here the attribute and the
    // number of TTextSymbol children agree. A list that is present but has count 0 gives an empty
    // originalSymbols element.
    AddAttributeToElement("originalSymbolsCount", static_cast<long>(asSigned(value.originalSymbolsCount)),
                          symbols);
    for (uint32_t i = 0; i < value.originalSymbolsCount; ++i) {
        TTextSymbol const& symbol = value.originalSymbols[i];
        XMLElement* entry = AddElement(doc, "TTextSymbol", symbols);
        AddElement(doc, "code", symbol.code, entry);
        AddElement(doc, "rect", symbol.rect, entry);
        AddElement(doc, "probability", symbol.probability, entry);
    }
}

// Writes one field of the text result with its three lists: the values, the validity per source
// and the comparison of source pairs. The pointers are tested separately, so a missing list drops
// its own element and leaves the others in place.
void addTextResultField(XMLDocument* doc, TTextField const& field, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "TTextField", parent);
    AddElement(doc, "fieldType", static_cast<int>(field.fieldType), element);
    AddElement(doc, "fieldName", field.fieldName, element);
    AddElement(doc, "lcid", static_cast<int>(field.lcid), element);
    AddElement(doc, "lcidName", field.lcidName, element);
    AddElement(doc, "status", field.status, element);
    AddElement(doc, "value", field.value, element);
    // The pointer decides whether the element exists and the count decides how many children it
    // has. An array with valueCount 0 therefore gives an empty valueList, while a null pointer
    // gives none.
    if (field.valueList != nullptr) {
        XMLElement* values = AddElement(doc, "valueList", element);
        AddAttributeToElement("valueCount", static_cast<long>(field.valueCount), values);
        for (uint32_t i = 0; i < field.valueCount; ++i) {
            addTextFieldValue(doc, field.valueList[i], values);
        }
    }
    // The overall validity is written even when the list below is missing, so a reader can rely on
    // it without the details per source.
    AddElement(doc, "validityStatus", field.validityStatus, element);
    if (field.validityList != nullptr) {
        XMLElement* validities = AddElement(doc, "validityList", element);
        AddAttributeToElement("validityCount", static_cast<long>(asSigned(field.validityCount)), validities);
        for (uint32_t i = 0; i < field.validityCount; ++i) {
            XMLElement* entry = AddElement(doc, "TTextValidity", validities);
            AddElement(doc, "source", field.validityList[i].source, entry);
            AddElement(doc, "status", field.validityList[i].status, entry);
        }
    }
    AddElement(doc, "comparisonStatus", field.comparisonStatus, element);
    if (field.comparisonList != nullptr) {
        XMLElement* comparisons = AddElement(doc, "comparisonList", element);
        AddAttributeToElement("comparisonCount", static_cast<long>(asSigned(field.comparisonCount)),
                              comparisons);
        // An entry names two sources and the outcome for that pair. Left and right are written as
        // stored, with no sorting or removal of repeated pairs.
        for (uint32_t i = 0; i < field.comparisonCount; ++i) {
            XMLElement* entry = AddElement(doc, "TTextComparison", comparisons);
            AddElement(doc, "sourceLeft", field.comparisonList[i].sourceLeft, entry);
            AddElement(doc, "sourceRight", field.comparisonList[i].sourceRight, entry);
            AddElement(doc, "status", field.comparisonList[i].status, entry);
        }
    }
}

// The image counterpart of addTextFieldValue, with the same rule for leaving out an unset
// rectangle or origin. It adds the light and original page indexes and has no probability or
// symbols.
void addImageFieldValue(XMLDocument* doc, TImageFieldValue const& value, XMLElement* parent) {
    XMLElement* element = AddElement(doc, "TImageFieldValue", parent);
    AddElement(doc, "value", value.value, element);
    AddElement(doc, "originalValue", value.originalValue, element);
    AddElement(doc, "source", value.source, element);
    AddElement(doc, "containerType", value.containerType, element);
    AddElement(doc, "pageIndex", value.pageIndex, element);
    AddElement(doc, "lightIndex", value.lightIndex, element);
    if (anyNonZero(value.fieldRect)) {
        AddElement(doc, "fieldRect", value.fieldRect, element);
    }
    if (anyNonZero(value.rfidOrigin)) {
        addRfidOrigin(doc, value.rfidOrigin, element);
    }
    AddElement(doc, "originalPageIndex", value.originalPageIndex, element);
}

}  // namespace

// Handles containers of type 3, whose fields go directly under the root with no list element or
// count around them. The bytes are viewed in place as the record, so the span must hold a complete
// one and the arrays it points to must still be alive.
template <>
void XmlSerializerInternal::SerializeContainerOfType<3>(tinyxml2::XMLDocument* doc,
                                                        common::type::span<unsigned char const> data,
                                                        int resultType, unsigned int pageIndex) {
    logDebug("MakeXML(): starting for TDocVisualExtendedInfo...");
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* info = reinterpret_cast<TDocVisualExtendedInfo const*>(data.data());
    // The root already exists at this point, so an empty container still gives a root element, and
    // both log messages are still written.
    if (info != nullptr && info->pArrayFields != nullptr) {
        for (uint32_t i = 0; i < info->nFields; ++i) {
            addTextField(doc, info->pArrayFields[i], root);
        }
    }
    logDebug("MakeXML(): done for TDocVisualExtendedInfo.");
}

// Handles containers of type 15, the comparison of a field across sources. The root is made before
// any test, so missing data leaves an empty root, and a missing map array can still leave a
// DateFormat.
template <>
void XmlSerializerInternal::SerializeContainerOfType<15>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* list = reinterpret_cast<TListVerifiedFields const*>(data.data());
    if (list == nullptr) {
        return;
    }
    if (list->pDateFormat != nullptr) {
        AddElement(doc, "DateFormat", list->pDateFormat, root);
    }
    if (list->pFieldMaps == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        TVerifiedFieldMap const& map = list->pFieldMaps[i];
        XMLElement* element = AddElement(doc, "Document_Field_Analysis_Info", root);
        // FieldType packs two numbers, and the output has the packed value as well as both halves.
        // For 0x04090005 this line writes 67698693, the low 16 bits give Type 5 and the high 16
        // bits give LCID 1033.
        AddElement(doc, "FieldType", asSigned(map.FieldType), element);
        AddElement(doc, "Type", static_cast<int>(map.FieldType & 0xFFFF), element);
        AddElement(doc, "LCID", static_cast<int>(map.FieldType >> 16), element);
        addCaretFreeText(doc, "Field_MRZ", map.Field_MRZ, element);
        addCaretFreeText(doc, "Field_RFID", map.Field_RFID, element);
        addCaretFreeText(doc, "Field_Barcode", map.Field_Barcode, element);
        // The visual text is passed on as stored, carets included, unlike the three texts above
        // it.
        AddElement(doc, "Field_Visual", map.Field_Visual, element);
        // The array index starts at 0 and the element names at 1, so Matrix[0] is written as
        // Matrix1 and Matrix[9] as Matrix10. The bound is fixed at ten, so the record's array must
        // have at least that many entries.
        for (int m = 0; m < 10; ++m) {
            AddElement(doc, ("Matrix" + std::to_string(m + 1)).c_str(), static_cast<int>(map.Matrix[m]),
                       element);
        }
    }
}

// Handles containers of type 36. The overall statuses and the date format come first, then the
// fields and the sources, where a null array leaves out its list element. Without data the result
// is a bare root.
template <>
void XmlSerializerInternal::SerializeContainerOfType<36>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* result = reinterpret_cast<TTextResult const*>(data.data());
    if (result == nullptr) {
        return;
    }
    AddElement(doc, "status", result->status, root);
    AddElement(doc, "validityStatus", result->validityStatus, root);
    AddElement(doc, "comparisonStatus", result->comparisonStatus, root);
    AddElement(doc, "dateFormat", result->dateFormat, root);
    if (result->fieldList != nullptr) {
        XMLElement* fields = AddElement(doc, "fieldList", root);
        AddAttributeToElement("fieldCount", static_cast<long>(asSigned(result->fieldCount)), fields);
        for (uint32_t i = 0; i < result->fieldCount; ++i) {
            addTextResultField(doc, result->fieldList[i], fields);
        }
    }
    if (result->availableSourceList != nullptr) {
        XMLElement* sources = AddElement(doc, "availableSourceList", root);
        AddAttributeToElement("availableSourceCount",
                              static_cast<long>(asSigned(result->availableSourceCount)), sources);
        // The sources are small enough to be written here, whereas a field with its nested lists
        // goes through addTextResultField.
        for (uint32_t i = 0; i < result->availableSourceCount; ++i) {
            TTextSource const& source = result->availableSourceList[i];
            XMLElement* entry = AddElement(doc, "TTextSource", sources);
            AddElement(doc, "source", source.source, entry);
            AddElement(doc, "containerType", source.containerType, entry);
            AddElement(doc, "validityStatus", source.validityStatus, entry);
        }
    }
}

// Handles containers of type 37, with the same outline as type 36 but without overall statuses.
// The field list and the source list are independent, so either can be missing without affecting
// the other.
template <>
void XmlSerializerInternal::SerializeContainerOfType<37>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* result = reinterpret_cast<TImagesResult const*>(data.data());
    if (result == nullptr) {
        return;
    }
    if (result->fieldList != nullptr) {
        XMLElement* fields = AddElement(doc, "fieldList", root);
        AddAttributeToElement("fieldCount", static_cast<long>(asSigned(result->fieldCount)), fields);
        for (uint32_t i = 0; i < result->fieldCount; ++i) {
            TImageField const& field = result->fieldList[i];
            XMLElement* element = AddElement(doc, "TImageField", fields);
            AddElement(doc, "fieldType", field.fieldType, element);
            AddElement(doc, "fieldName", field.fieldName, element);
            // The type and name are already written, so a field without values still appears and
            // still matches fieldCount. The loop then moves on to the next field.
            if (field.valueList == nullptr) {
                continue;
            }
            XMLElement* values = AddElement(doc, "valueList", element);
            AddAttributeToElement("valueCount", static_cast<long>(asSigned(field.valueCount)), values);
            for (uint32_t v = 0; v < field.valueCount; ++v) {
                addImageFieldValue(doc, field.valueList[v], values);
            }
        }
    }
    // Reached even when there is no field list, so the sources are reported for a result without
    // images.
    if (result->availableSourceList != nullptr) {
        XMLElement* sources = AddElement(doc, "availableSourceList", root);
        AddAttributeToElement("availableSourceCount",
                              static_cast<long>(asSigned(result->availableSourceCount)), sources);
        for (uint32_t i = 0; i < result->availableSourceCount; ++i) {
            XMLElement* entry = AddElement(doc, "TImageSource", sources);
            AddElement(doc, "source", result->availableSourceList[i].source, entry);
            AddElement(doc, "containerType", result->availableSourceList[i].containerType, entry);
        }
    }
}
