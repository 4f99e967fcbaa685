// Document identification and devices in the XML result format: the document-type candidates (with
// their forensic descriptions and previews), the chosen candidate and its child documents, the
// main-document record, the list of document descriptions, the document position and the device.
#include <tinyxml2.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/container/records_candidates.h"
#include "common/container/records_device.h"
#include "common/container/records_position.h"
#include "common/processing/xml/xml_document.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/system/guid.h"

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Reads records out of payload bytes and writes their fields as child elements, with one
// specialisation of SerializeContainerOfType per container type. Each makes its root element
// before it looks at the payload, so a null payload still leaves a root in the document. Types 8,
// 89 and 9 share addCandidate, which calls addDescription, while types 9 and 98 share
// addChildDocuments. The serializer's writeImages and mainDocumentInfo decide whether previews and
// child documents are added. Elements are appended, so the order of calls is the order of the
// output. Values passed through asSigned print as signed numbers: 4294967295 becomes -1.
int asSigned(uint32_t value) {
    return static_cast<int>(value);
}

// P is written as an integer cut toward zero; values outside the 32-bit range have no such integer.
int truncatedProbability(double value) {
    // The open bounds admit exactly the values whose cut form fits an int: -2147483648.5 passes
    // and becomes -2147483648, while 2147483648.0 does not. The test is negated so that NaN, which
    // fails both comparisons, also ends at 0 instead of reaching a cast with no defined result.
    // Inside the range 99.9 gives 99 and 0.87 gives 0.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return 0;
    }
    return static_cast<int>(value);
}

// Writes the identifiers twice, first as flat "ID" elements and then inside a counted "List". With
// the identifiers 10 and 20 the output holds ID 10, ID 20 and a List with Count 2 around list 10
// and list 20. With a null array both forms are left out, and the fields after them are still
// written.
void addDescription(XMLDocument* doc, TFDSIDList const& list, XMLElement* parent) {
    XMLElement* fid = AddElement(doc, "FID", parent);
    // The length is bounded by the array, so a field filled to its last character, with no zero
    // byte, is still read correctly.
    AddElement(doc, "ICAOCode", common::xml::inlineText(list.ICAOCode).c_str(), fid);
    // The identifiers are read only where the array is.
    if (list.List != nullptr) {
        for (uint32_t i = 0; i < list.Count; ++i) {
            AddElement(doc, "ID", asSigned(list.List[i]), fid);
        }
        XMLElement* ids = AddElement(doc, "List", fid);
        // The sign conversion happens at 32 bits and only then widens to long, so the attribute
        // reads the same as an element written through asSigned, whatever the width of long.
        AddAttributeToElement("Count", static_cast<long>(asSigned(list.Count)), ids);
        for (uint32_t i = 0; i < list.Count; ++i) {
            AddElement(doc, "list", asSigned(list.List[i]), ids);
        }
    }
    AddElement(doc, "Type", asSigned(list.dType), fid);
    AddElement(doc, "Format", asSigned(list.dFormat), fid);
    AddElement(doc, "MRZ", static_cast<int>(list.dMRZ), fid);
    AddElement(doc, "Deprecated", static_cast<int>(list.isDeprecated), fid);
    // The overload follows the type of the field. A text that is a null pointer still gets its
    // element, with no characters in it.
    AddElement(doc, "Description", list.dDescription, fid);
    AddElement(doc, "Year", list.dYear, fid);
    AddElement(doc, "CountryName", list.dCountryName, fid);
    AddElement(doc, "StateCode", list.dStateCode, fid);
    AddElement(doc, "StateName", list.dStateName, fid);
}

// Used for the payload of type 98 and for the serializer's mainDocumentInfo in type 9. The count
// is written before the array is looked at, so ChildCount can be above zero with no ChildDocInfo
// after it when the array is null.
void addChildDocuments(XMLDocument* doc, TDocumentInfo const& info, XMLElement* parent) {
    AddElement(doc, "ChildCount", asSigned(info.ChildCount), parent);
    if (info.ChildDocumentsList == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info.ChildCount; ++i) {
        XMLElement* child = AddElement(doc, "ChildDocInfo", parent);
        AddElement(doc, "ChildID", asSigned(info.ChildDocumentsList[i].ID), child);
        AddElement(doc, "ChildProcessed", asSigned(info.ChildDocumentsList[i].Processed), child);
    }
}

// Goes to the tagPOINT overload, which nests the coordinates: the point (12, 34) becomes the named
// element with x 12 and y 34 inside.
void addPoint(XMLDocument* doc, char const* name, tagPOINT point, XMLElement* parent) {
    AddElement(doc, name, point, parent);
}

// The children of a candidate element; "OVIExp" only where asked for.
void addCandidate(XMLDocument* doc, TOneCandidate const& candidate, bool withOviExposure,
                  XMLElement* element) {
    // A null pointer would make AddElement skip the text altogether; the empty string gives the
    // element an empty text instead.
    AddElement(doc, "DocumentName", candidate.DocumentName == nullptr ? "" : candidate.DocumentName, element);
    AddElement(doc, "ID", static_cast<int>(candidate.ID), element);
    AddElement(doc, "P", truncatedProbability(candidate.P), element);
    AddElement(doc, "Rotated180", static_cast<int>(candidate.Rotated180), element);
    AddElement(doc, "RotationAngle", static_cast<int>(candidate.RotationAngle), element);
    // Signed output matters for values with the top bit set: 0x80000000 is written as -2147483648.
    AddElement(doc, "NecessaryLights", asSigned(candidate.NecessaryLights), element);
    AddElement(doc, "RFID_Presence", asSigned(candidate.RFID_Presence), element);
    AddElement(doc, "CheckAuthenticity", asSigned(candidate.CheckAuthenticity), element);
    AddElement(doc, "UVExp", static_cast<int>(candidate.UVExp), element);
    // Type 89 asks for this element and types 8 and 9 do not. It has to stay between "UVExp" and
    // the description to keep its place in the output.
    if (withOviExposure) {
        AddElement(doc, "OVIExp", static_cast<int>(candidate.OVIExp), element);
    }
    // Without a description there is no "FID" element at all, rather than an empty one.
    if (candidate.FDSIDList != nullptr) {
        addDescription(doc, *candidate.FDSIDList, element);
    }
}

}  // namespace

// The payload is one list header that points at an array of candidates elsewhere. It is read in
// place, so a payload that is not null must hold a whole, suitably aligned
// TCandidatesListContainer.
template <>
void XmlSerializerInternal::SerializeContainerOfType<8>(tinyxml2::XMLDocument* doc,
                                                        common::type::span<unsigned char const> data,
                                                        int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* list = reinterpret_cast<TCandidatesListContainer const*>(data.data());
    if (list == nullptr) {
        return;
    }
    XMLElement* element = AddElement(doc, "Document_Candidates_List", root);
    AddElement(doc, "RecResult", asSigned(list->RecResult), element);
    XMLElement* candidates = AddElement(doc, "Candidates", element);
    // Written before the array is checked, so a list with a null array still shows its count, with
    // no candidates below it.
    AddAttributeToElement("Count", static_cast<long>(asSigned(list->Count)), candidates);
    if (list->Candidates == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        TOneCandidate const& candidate = list->Candidates[i];
        XMLElement* one = AddElement(doc, "OneCandidate", candidates);
        addCandidate(doc, candidate, false, one);
        // The preview comes after the candidate's own fields. SaveXMLImage adds nothing for a null
        // or empty image, so the pointer needs no check here.
        if (writeImages) {
            SaveXMLImage(doc, candidate.preview, "Preview_File_Image", "PreviewHeader", "PreviewData", one);
        }
    }
}

// Unlike type 8, the payload is the candidate records themselves, back to back, with no header and
// no stored count.
template <>
void XmlSerializerInternal::SerializeContainerOfType<89>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    // The count comes from the payload's size, and the division drops an incomplete record at the
    // end: two and a half records give 2. The attribute therefore matches the number of
    // "OneCandidate" elements.
    size_t const count = data.data() == nullptr ? 0 : data.size() / sizeof(TOneCandidate);
    XMLElement* documents = AddElement(doc, "Documents", root);
    AddAttributeToElement("Count", static_cast<long>(count), documents);
    for (size_t i = 0; i < count; ++i) {
        // The payload is a byte array; each record is copied out so that it is read aligned.
        TOneCandidate candidate;
        // Only the record's own bytes are copied. The name, description and preview pointers
        // inside still lead to the sender's data, which must stay alive during the call.
        std::memcpy(&candidate, data.data() + i * sizeof(TOneCandidate), sizeof candidate);
        XMLElement* one = AddElement(doc, "OneCandidate", documents);
        addCandidate(doc, candidate, true, one);
        if (writeImages) {
            SaveXMLImage(doc, candidate.preview, "Preview_File_Image", "PreviewHeader", "PreviewData", one);
        }
    }
}

// Writes a single candidate. Its child documents do not come from the payload but from
// mainDocumentInfo, which must be set on the serializer before this call if they are to appear.
template <>
void XmlSerializerInternal::SerializeContainerOfType<9>(tinyxml2::XMLDocument* doc,
                                                        common::type::span<unsigned char const> data,
                                                        int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* candidate = reinterpret_cast<TOneCandidate const*>(data.data());
    if (candidate == nullptr) {
        return;
    }
    XMLElement* element = AddElement(doc, "Document_Candidate", root);
    addCandidate(doc, *candidate, false, element);
    // Without the main-document record the "ChildDocuments" element is left out completely; with
    // one it holds at least "ChildCount".
    if (mainDocumentInfo != nullptr) {
        XMLElement* children = AddElement(doc, "ChildDocuments", element);
        addChildDocuments(doc, *mainDocumentInfo, children);
    }
    if (writeImages) {
        // The encoded form is named "File_Image" here, where the candidate lists use
        // "Preview_File_Image"; the names of the raw form are the same.
        SaveXMLImage(doc, candidate->preview, "File_Image", "PreviewHeader", "PreviewData", element);
    }
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<98>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* info = reinterpret_cast<TDocumentInfo const*>(data.data());
    if (info == nullptr) {
        return;
    }
    // The fields go directly under the root, without an element of their own around them.
    AddElement(doc, "ID", asSigned(info->ID), root);
    addChildDocuments(doc, *info, root);
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<10>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* list = reinterpret_cast<TListDocsInfo const*>(data.data());
    // The pointer to the record is tested first because the array pointer is read through it. No
    // count is written for this type, so a null array and a count of 0 give the same bare root.
    if (list == nullptr || list->ArrayOfDocs == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        TOCRDocInfo const& info = list->ArrayOfDocs[i];
        XMLElement* element = AddElement(doc, "Document_Document_Info", root);
        // Both texts of this record are fixed-size fields, cut at their first zero byte or at the
        // end of the array.
        AddElement(doc, "DocName", common::xml::inlineText(info.DocName).c_str(), element);
        AddElement(doc, "DocID", asSigned(info.DocID), element);
        AddElement(doc, "DocTxtID", common::xml::inlineText(info.DocTxtID).c_str(), element);
        AddElement(doc, "DocFormat", asSigned(info.DocFormat), element);
        AddElement(doc, "NecessaryLights", asSigned(info.NecessaryLights), element);
        AddElement(doc, "nFields", asSigned(info.nFields), element);
        AddElement(doc, "RFID_Presence", asSigned(info.RFID_Presence), element);
    }
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<85>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* bounds = reinterpret_cast<TBoundsResult const*>(data.data());
    if (bounds == nullptr) {
        return;
    }
    // The casts select the int overload whatever integer type the fields have.
    AddElement(doc, "docFormat", static_cast<int>(bounds->docFormat), root);
    AddElement(doc, "Width", static_cast<int>(bounds->Width), root);
    AddElement(doc, "Height", static_cast<int>(bounds->Height), root);
    addPoint(doc, "Center", bounds->Center, root);
    // Passed without a cast, so the field's own type picks the overload; a cast to int like its
    // neighbours' would drop any fraction.
    AddElement(doc, "Angle", bounds->Angle, root);
    addPoint(doc, "LeftTop", bounds->LeftTop, root);
    addPoint(doc, "LeftBottom", bounds->LeftBottom, root);
    addPoint(doc, "RightTop", bounds->RightTop, root);
    addPoint(doc, "RightBottom", bounds->RightBottom, root);
    AddElement(doc, "Inverse", static_cast<int>(bounds->Inverse), root);
    AddElement(doc, "PerspectiveTr", static_cast<int>(bounds->PerspectiveTr), root);
    AddElement(doc, "ResultStatus", static_cast<int>(bounds->ResultStatus), root);
    AddElement(doc, "ObjArea", static_cast<int>(bounds->ObjArea), root);
    AddElement(doc, "ObjIntAngleDev", static_cast<int>(bounds->ObjIntAngleDev), root);
    AddElement(doc, "Dpi", static_cast<int>(bounds->Dpi), root);
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<31>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* device = reinterpret_cast<TQuorvexDeviceProperties const*>(data.data());
    if (device == nullptr) {
        return;
    }
    AddElement(doc, "DeviceType", device->DeviceType, root);
    AddElement(doc, "Lights", device->Lights, root);
    AddElement(doc, "SerialNumber", device->SerialNumber, root);
    AddElement(doc, "Features", device->Features, root);
    AddElement(doc, "DeviceCtrl", device->DeviceCtrl, root);
    AddElement(doc, "DirectShowName", device->DirectShowName, root);
    AddElement(doc, "SystemUID", device->SystemUID, root);
    AddElement(doc, "Name", device->Name, root);
    AddElement(doc, "AvailableVideoModes", device->AvailableVideoModes, root);
    // Goes through the unsigned long overload, so 3000000000 is written as it stands, where
    // asSigned would give -1294967296.
    AddElement(doc, "LabelSerialNumber", static_cast<unsigned long>(device->LabelSerialNumber), root);
    AddElement(doc, "LabelSerialNumberStr", device->LabelSerialNumberStr, root);
    AddElement(doc, "CameraSerialNumber", static_cast<unsigned long>(device->CameraSerialNumber), root);
    common::uuids::Guid const guid(device->CameraGuid);
    // A camera identifier equal to a default-constructed Guid counts as absent, and no element is
    // written for it.
    if (guid != common::uuids::Guid()) {
        AddElement(doc, "CameraGuid", common::uuids::to_string(guid).c_str(), root);
    }
}
