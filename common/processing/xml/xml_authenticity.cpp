// Authenticity results in the XML result format: each check type has its own element name, list
// name and element layout (security features, image comparisons, photo identification, OCR of
// security text, fibres, infrared B900 elements), with optional element images.
#include <tinyxml2.h>

#include <cstdint>
#include <string>

#include "common/container/records_authenticity.h"
#include "common/processing/authenticity_names.h"
#include "common/processing/xml/xml_document.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// The unsigned record fields are written as signed numbers, so a value above 0x7FFFFFFF comes out
// negative: 0xFFFFFFFF is written as -1.
int asSigned(uint32_t value) {
    return static_cast<int>(value);
}

// Selects both the child elements and the struct that a record pointer is cast to. A, O, X, E and
// R read TSecurityFeatureCheck, P and V read TIdentResult, B reads TPhotoIdentResult, T reads
// TOCRSecurityTextResult and F reads TFibersType; ResultOnly and None read no record. A new
// enumerator needs a case in addAuthenticityElement.
enum class Layout { A, P, V, B, O, T, X, F, E, ResultOnly, R, None };

// Describes how one check type is written: the layout of its records, the element around the
// check, and the names of the list and its entries. The list and entry defaults hold unless kindOf
// overrides them, as it does for the OCR text and the fibres.
struct CheckKind {
    Layout layout = Layout::None;
    std::string element;
    char const* list = "Elements";
    char const* entry = "OneElement";
};

// Compares the whole value, not single bits, so a combination such as 3 (1 and 2 together) matches
// no case and is treated as unknown.
CheckKind kindOf(uint32_t type) {
    // Looked up before the switch because several groups use it as their element name; the
    // remaining kinds carry a fixed name instead.
    std::string const name = to_string(static_cast<eZAVO_Authenticity>(type));
    switch (type) {
        case 1:
        case 4096:
        case 8192:
        case 0x10000:
        // This is the top bit of the value. It can match because the parameter is unsigned; the
        // same bits in a signed int would be a negative number.
        case 0x80000000u:
            return {Layout::A, name};
        case 4:
            // Shares the layout of the group below but has a fixed element name, which is why it
            // needs a case of its own.
            return {Layout::P, "ImagePattern"};
        case 1024:
        case 2048:
        case 0x8000:
        case 0x20000:
        case 0x100000:
        case 0x200000:
            return {Layout::P, name};
        case 32:
        case 0x40000:
        case 0x80000:
            return {Layout::V, name};
        case 128:
        case 256:
            return {Layout::B, name};
        case 0x400000:
        case 0x800000:
            return {Layout::O, name};
        case 64:
        case 0x1000000:
            return {Layout::T, "OCRSecurityText", "ResultList", "OneResult"};
        case 8:
            return {Layout::X, "AxialProtection"};
        case 16:
            return {Layout::F, "UV_Fibers", "Fibers", "OneFiber"};
        case 512:
            return {Layout::E, "PHOTO_EMBED_TYPE"};
        case 0x4000:
            return {Layout::ResultOnly, "UV_Background"};
        case 2:
            // The element name stays empty because the serializer writes these records without an
            // element around the check.
            return {Layout::R, ""};
        default:
            // An empty CheckKind has Layout::None, which makes the serializer skip the check
            // altogether, its result included.
            return {};
    }
}

// Writes the element result under the name CheckResult and the rectangle with the prefix Field_,
// where layoutO and layoutR write the same two fields as Result and Area_.
void layoutA(XMLDocument* doc, TSecurityFeatureCheck const& e, XMLElement* element) {
    AddElement(doc, "Visibility", asSigned(e.Visibility), element);
    AddElement(doc, "CheckResult", static_cast<int>(e.ElementResult), element);
    AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
    AddElement(doc, "ElementType", static_cast<int>(e.ElementType), element);
    AddRectChildren(doc, "Field_", e.ElementRect, element);
    AddElement(doc, "CriticalFlag", asSigned(e.CriticalFlag), element);
}

// Writes the same children as layoutR and adds the area list when the record has one.
void layoutO(XMLDocument* doc, TSecurityFeatureCheck const& e, XMLElement* element) {
    AddElement(doc, "Result", static_cast<int>(e.ElementResult), element);
    AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
    AddRectChildren(doc, "Area_", e.ElementRect, element);
    AddElement(doc, "CriticalFlag", asSigned(e.CriticalFlag), element);
    // The list is held by pointer and passed on by reference, so it must be tested before it is
    // dereferenced.
    if (e.AreaList != nullptr) {
        AddElement(doc, "AreaList", *e.AreaList, element);
    }
}

// The Visibility field is written here under the name Area. No result of the single element is
// written, so the outcome is found in the Result of the enclosing check.
void layoutX(XMLDocument* doc, TSecurityFeatureCheck const& e, XMLElement* element) {
    AddElement(doc, "Area", asSigned(e.Visibility), element);
    AddRectChildren(doc, "CurRect_", e.ElementRect, element);
    AddElement(doc, "CriticalFlag", asSigned(e.CriticalFlag), element);
}

// Writes no rectangle for this record, although the struct has one.
void layoutE(XMLDocument* doc, TSecurityFeatureCheck const& e, XMLElement* element) {
    AddElement(doc, "Result", static_cast<int>(e.ElementResult), element);
    AddElement(doc, "ElementType", static_cast<int>(e.ElementType), element);
    AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
    AddElement(doc, "CriticalFlag", asSigned(e.CriticalFlag), element);
}

// Fills one IR_B900 element, which stands directly below Document_Authenticity, so the result
// written here is the one result output for that record.
void layoutR(XMLDocument* doc, TSecurityFeatureCheck const& e, XMLElement* element) {
    AddElement(doc, "Result", static_cast<int>(e.ElementResult), element);
    AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
    AddRectChildren(doc, "Area_", e.ElementRect, element);
    AddElement(doc, "CriticalFlag", asSigned(e.CriticalFlag), element);
}

// Writes the field's own light type, rectangle and text beside their Etalon counterparts, so that
// a reader of the XML can compare the two sides. The element result goes out as ResultCode, not
// Result.
void layoutT(XMLDocument* doc, TOCRSecurityTextResult const& e, XMLElement* element) {
    AddElement(doc, "ResultCode", static_cast<int>(e.ElementResult), element);
    AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
    AddElement(doc, "CriticalFlag", asSigned(e.CriticalFlag), element);
    AddElement(doc, "LightType", asSigned(e.LightType), element);
    AddRectChildren(doc, "FieldRect_", e.FieldRect, element);
    AddElement(doc, "EtalonResultType", asSigned(e.EtalonResultType), element);
    AddElement(doc, "EtalonFieldType", asSigned(e.EtalonFieldType), element);
    AddElement(doc, "EtalonLightType", asSigned(e.EtalonLightType), element);
    AddRectChildren(doc, "EtalonFieldRect_", e.EtalonFieldRect, element);
    // Both texts go through inlineText first. The temporary it returns lives until the end of the
    // full statement, so the pointer from c_str() stays valid during the call.
    AddElement(doc, "SecurityTextResultOCR", common::xml::inlineText(e.SecurityTextResultOCR).c_str(),
               element);
    AddElement(doc, "EtalonResultOCR", common::xml::inlineText(e.EtalonResultOCR).c_str(), element);
}

// Writes the element result as ErrorCode, then the colours and the expected count, and last one
// OneArea for each rectangle found.
void layoutF(XMLDocument* doc, TFibersType const& e, XMLElement* element) {
    AddElement(doc, "ErrorCode", static_cast<int>(e.ElementResult), element);
    AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
    AddElement(doc, "ColorValues_1", static_cast<int>(e.ColorValues[0]), element);
    AddElement(doc, "ColorValues_2", static_cast<int>(e.ColorValues[1]), element);
    AddElement(doc, "ColorValues_3", static_cast<int>(e.ColorValues[2]), element);
    AddElement(doc, "ExpectedCount", asSigned(e.ExpectedCount), element);
    XMLElement* areas = AddElement(doc, "Areas", element);
    // Set before the array is tested, so a record without rectangles still gets an Areas element
    // that tells its count.
    AddAttributeToElement("Count", static_cast<long>(asSigned(e.RectCount)), areas);
    // Without the rectangles there is nothing to list.
    if (e.RectArray == nullptr) {
        return;
    }
    // The three measurements are written together or not at all: if one array is null, each area
    // has its rectangle alone. All arrays are read with the index of RectArray, so they must hold
    // RectCount entries too.
    bool const sizes = e.Width != nullptr && e.Length != nullptr && e.Area != nullptr;
    for (uint32_t i = 0; i < e.RectCount; ++i) {
        XMLElement* area = AddElement(doc, "OneArea", areas);
        AddRectChildren(doc, "Rect_", e.RectArray[i], area);
        if (sizes) {
            AddElement(doc, "Width", asSigned(e.Width[i]), area);
            AddElement(doc, "Length", asSigned(e.Length[i]), area);
            AddElement(doc, "Area", asSigned(e.Area[i]), area);
        }
    }
}

}  // namespace

// Serves layouts P and V, and adds nothing while writeImages is off. The two images are
// independent of each other, so a record may yield both, one or neither.
void XmlSerializerInternal::addIdentImages(tinyxml2::XMLDocument* doc, TIdentResult& e,
                                           tinyxml2::XMLElement* element) {
    if (!writeImages) {
        return;
    }
    // An image needs both its header and its pixel data. The test comes before the element is
    // created, so an incomplete image leaves no empty Image element behind.
    if (e.Image.bmi != nullptr && e.Image.bits != nullptr) {
        XMLElement* image = AddElement(doc, "Image", element);
        SaveXMLImage(doc, &e.Image, "Image", "ImageHeader", "ImageData", image);
    }
    if (e.EtalonImage.bmi != nullptr && e.EtalonImage.bits != nullptr) {
        XMLElement* image = AddElement(doc, "EtalonImage", element);
        SaveXMLImage(doc, &e.EtalonImage, "EtalonImage", "ImageHeader", "ImageData", image);
    }
}

// Fills an element the caller has already created. The layout is passed as an int because the
// Layout enum is private to this source file, and the record as an untyped pointer because its
// struct depends on the layout. The caller must pair them correctly: the cast is not checked, and
// a wrong layout would read the record as another struct.
void XmlSerializerInternal::addAuthenticityElement(tinyxml2::XMLDocument* doc, int layout, void* record,
                                                   tinyxml2::XMLElement* element) {
    switch (static_cast<Layout>(layout)) {
        case Layout::A:
            layoutA(doc, *static_cast<TSecurityFeatureCheck*>(record), element);
            break;
        case Layout::P: {
            auto& e = *static_cast<TIdentResult*>(record);
            AddElement(doc, "Result", static_cast<int>(e.ElementResult), element);
            AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
            AddElement(doc, "LightIndex", asSigned(e.LightIndex), element);
            AddRectChildren(doc, "Area_", e.Area, element);
            AddElement(doc, "PercentValue", asSigned(e.PercentValue), element);
            addIdentImages(doc, e, element);
            // The area list does not depend on writeImages; it is written whenever the record has
            // one.
            if (e.AreaList != nullptr) {
                AddElement(doc, "AreaList", *e.AreaList, element);
            }
            AddElement(doc, "ElementType", static_cast<int>(e.ElementType), element);
            AddElement(doc, "ElementID", static_cast<int>(e.ElementID), element);
            break;
        }
        case Layout::V: {
            auto& e = *static_cast<TIdentResult*>(record);
            // This layout reads the same struct as layout P, but PercentValue goes out under the
            // name Visibility and the rectangle with the prefix Field_.
            AddElement(doc, "Visibility", asSigned(e.PercentValue), element);
            AddElement(doc, "CheckResult", static_cast<int>(e.ElementResult), element);
            AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
            AddElement(doc, "ElementType", static_cast<int>(e.ElementType), element);
            AddElement(doc, "ElementID", static_cast<int>(e.ElementID), element);
            AddRectChildren(doc, "Field_", e.Area, element);
            addIdentImages(doc, e, element);
            break;
        }
        case Layout::B: {
            auto& e = *static_cast<TPhotoIdentResult*>(record);
            AddElement(doc, "Result", static_cast<int>(e.ElementResult), element);
            AddElement(doc, "ElementDiagnose", static_cast<int>(e.ElementDiagnose), element);
            AddElement(doc, "LightIndex", static_cast<int>(e.LightIndex), element);
            AddRectChildren(doc, "Area_", e.Area, element);
            AddElement(doc, "Step", static_cast<int>(e.Step), element);
            AddElement(doc, "Angle", static_cast<int>(e.Angle), element);
            XMLElement* types = AddElement(doc, "FieldTypes", element);
            // The count is written even when the list is null, so it can be greater than the
            // number of OneType children.
            AddAttributeToElement("Count", static_cast<long>(asSigned(e.FieldTypesCount)), types);
            if (e.FieldTypesList != nullptr) {
                for (uint32_t i = 0; i < e.FieldTypesCount; ++i) {
                    AddElement(doc, "OneType", static_cast<int>(e.FieldTypesList[i]), types);
                }
            }
            // With images switched off the whole ResultImages element is missing, its Count
            // included, whereas FieldTypes is written in either case.
            if (writeImages) {
                XMLElement* images = AddElement(doc, "ResultImages", element);
                AddAttributeToElement("Count", static_cast<long>(e.ResultImages.Count), images);
                if (e.ResultImages.Images != nullptr) {
                    // The counter is signed like the count, so a zero or negative count writes no
                    // image.
                    for (int32_t i = 0; i < e.ResultImages.Count; ++i) {
                        SaveXMLImage(doc, &e.ResultImages.Images[i], "File_Image", "ImageHeader", "ImageData",
                                     images);
                    }
                }
            }
            break;
        }
        case Layout::O:
            layoutO(doc, *static_cast<TSecurityFeatureCheck*>(record), element);
            break;
        case Layout::T:
            layoutT(doc, *static_cast<TOCRSecurityTextResult*>(record), element);
            break;
        case Layout::X:
            layoutX(doc, *static_cast<TSecurityFeatureCheck*>(record), element);
            break;
        case Layout::F:
            layoutF(doc, *static_cast<TFibersType*>(record), element);
            break;
        case Layout::E:
            layoutE(doc, *static_cast<TSecurityFeatureCheck*>(record), element);
            break;
        case Layout::R:
            layoutR(doc, *static_cast<TSecurityFeatureCheck*>(record), element);
            break;
        // The serializer handles both values before it gets to a record, so there is nothing to
        // fill in here.
        case Layout::ResultOnly:
        case Layout::None:
            break;
    }
}

// Goes through the checks of the list, lets kindOf choose the names and layout for each, and hands
// the single records to addAuthenticityElement. The data is read in place as a
// TAuthenticityCheckList, so it must hold that struct, with its pointers still valid.
template <>
void XmlSerializerInternal::SerializeContainerOfType<34>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    // Created before the null test, so a missing record still gives a root with an empty
    // Document_Authenticity element.
    XMLElement* authenticity = AddElement(doc, "Document_Authenticity", root);
    auto const* list = reinterpret_cast<TAuthenticityCheckList const*>(data.data());
    if (list == nullptr) {
        return;
    }
    for (int32_t i = 0; i < list->Count; ++i) {
        if (list->List == nullptr) {
            break;
        }
        TAuthenticityCheckResult const* check = list->List[i];
        if (check == nullptr) {
            continue;
        }
        // The cast to unsigned lets a type with the top bit set match its case in kindOf.
        CheckKind const kind = kindOf(static_cast<uint32_t>(check->Type));
        if (kind.layout == Layout::None) {
            continue;
        }
        // These records are written flat: a check with three non-null records gives three IR_B900
        // siblings, with no enclosing element, no Count and no result of the check itself.
        if (kind.layout == Layout::R) {
            for (int32_t k = 0; check->List != nullptr && k < check->Count; ++k) {
                if (check->List[k] != nullptr) {
                    XMLElement* element = AddElement(doc, "IR_B900", authenticity);
                    addAuthenticityElement(doc, static_cast<int>(Layout::R), check->List[k], element);
                }
            }
            continue;
        }
        XMLElement* element = AddElement(doc, kind.element.c_str(), authenticity);
        AddElement(doc, "Result", static_cast<int>(check->Result), element);
        // This kind ends with the Result just written; it gets no list element, even if the check
        // has records.
        if (kind.layout == Layout::ResultOnly) {
            continue;
        }
        XMLElement* entries = AddElement(doc, kind.list, element);
        // Gives the length of the array, null entries included: with a count of 3 and one null
        // pointer, Count is 3 but two entries follow.
        AddAttributeToElement("Count", static_cast<long>(check->Count), entries);
        // A count without its array has no element results to read.
        for (int32_t k = 0; check->List != nullptr && k < check->Count; ++k) {
            if (check->List[k] != nullptr) {
                XMLElement* entry = AddElement(doc, kind.entry, entries);
                addAuthenticityElement(doc, static_cast<int>(kind.layout), check->List[k], entry);
            }
        }
    }
}
