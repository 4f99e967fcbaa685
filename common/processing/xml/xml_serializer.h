// XmlSerializerInternal, the writer of the XML result format: one document per result container
// (declaration, comment, a root element named after the result type, the page index, the optional
// information block and the payload). Holders attach its texts through ISerialize::serialize.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/container/records_authenticity.h"
#include "common/container/records_candidates.h"
#include "common/container/result_container.h"
#include "common/container/serialize.h"
#include "common/type/span.h"
#include "imaging/dib.h"

namespace cv {
template <typename T>
class Rect_;
template <typename T>
class Size_;
}  // namespace cv

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

// True when the pointer, the header pointer and the pixel pointer are set and both sides are not 0.
bool ImageIsValid(TRawImageContainer const* image);

// The raw form of an image: element headerName with the base64 of the header block (its size by
// the bit count: 48, 104, 1064 or 40 bytes) and element dataName with the base64 of the
// biSizeImage pixel bytes, each as CDATA with a "Length" attribute of the byte count.
void AddDibElement(tinyxml2::XMLDocument* doc, TRawImageContainer const* image, char const* headerName,
                   char const* dataName, tinyxml2::XMLNode* parent);

class XmlSerializerInternal final : public common::container::ISerialize {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Information block on, images raw, the default format table, the system clock.
    XmlSerializerInternal();

    // The text of the container, with its terminating zero, replaces the vector's contents.
    int serialize(TResultContainer& container, std::vector<char>& buffer) override;
    // Attaches the text to the container (see makeXML(TResultContainer&)).
    int serialize(TResultContainer& container) override;

    // Replaces the container's XML_buffer and XML_length with its text. Raw and uncropped page
    // images keep their exposure in XML_length, so nothing is attached to them: false, and the
    // container is left as it is (their text is still available through the vector form).
    bool makeXML(TResultContainer& container);
    // The text of the container written for the given page into a new array (array new, zero
    // terminated) stored in *xmlBuffer, which frees the array held there before; *xmlLength is the
    // text's length. False, with both slots unchanged, when a slot is null or nothing was written.
    bool makeXML(TResultContainer const& container, unsigned char** xmlBuffer, unsigned int* xmlLength,
                 unsigned int pageIndex);
    // The core: false (and `out` unchanged) for an empty payload of a type that needs one, or when
    // building or printing failed; otherwise `out` holds the text and its terminating zero.
    bool makeXML(common::type::span<unsigned char const> data, int resultType, unsigned int pageIndex,
                 std::vector<char>& out);

    // Appends the root element and payload of the result type; unknown types append nothing.
    void SerializeBuffer(tinyxml2::XMLDocument* doc, common::type::span<unsigned char const> data,
                         int resultType, unsigned int pageIndex);
    // One payload writer per handled result type.
    template <int Type>
    void SerializeContainerOfType(tinyxml2::XMLDocument* doc, common::type::span<unsigned char const> data,
                                  int resultType, unsigned int pageIndex);

    // Appends "PageIndex" and, when writeInfo is set, the "Info" block to the root element.
    void CreateInfoElement(tinyxml2::XMLDocument* doc, tinyxml2::XMLNode* root, unsigned int pageIndex);
    // Appends the root element of the result type to the document, with its info elements; returns
    // the root.
    tinyxml2::XMLElement* CreateRootElement(tinyxml2::XMLDocument* doc, int resultType,
                                            unsigned int pageIndex);

    // Writes a valid image in file form (element fileName) when compressImages is set, otherwise
    // in raw form (headerName and dataName); an image that is not valid writes nothing.
    void SaveXMLImage(tinyxml2::XMLDocument* doc, TRawImageContainer* image, char const* fileName,
                      char const* headerName, char const* dataName, tinyxml2::XMLNode* parent);

    // Writes the rectangles found on the image as text objects into an annotation file beside it:
    // <folder of the image>/<image name without extension>.xml. An image path that names a folder
    // stands for "WHITE.JPG" in it. Nothing is reported when the file cannot be written.
    static void makeXML(std::vector<cv::Rect_<int>> const& rects, cv::Size_<int> const& size,
                        std::string const& imagePath, int depth);

    // True for the result types whose payload lives in the buffer word itself (75, 94, 95).
    static bool IsNullBufferForType(unsigned int resultType);

    // The clock that "DateTime" reads.
    void setClock(Clock clock);

    TDocumentInfo* mainDocumentInfo = nullptr;
    TGraphicFormats imageFormats;
    std::string transactionId;
    std::wstring sdkVersion;
    std::wstring deviceType;
    std::string deviceNumber;
    std::string deviceLabelSerialNumber;
    bool writeInfo = true;
    bool writeImages = true;
    bool compressImages = false;
    uint32_t maxImageHeight = 0;

private:
    // The element images of an image comparison, when images are written.
    void addIdentImages(tinyxml2::XMLDocument* doc, TIdentResult& element, tinyxml2::XMLElement* parent);
    // One element result of an authenticity check in the layout its check type chooses.
    void addAuthenticityElement(tinyxml2::XMLDocument* doc, int layout, void* record,
                                tinyxml2::XMLElement* parent);

    // The file extension of the current format, or an empty text when the table has no such row.
    std::string currentExtension() const;

    Clock clock_;
};

template <>
void XmlSerializerInternal::SerializeContainerOfType<1>(tinyxml2::XMLDocument*,
                                                        common::type::span<unsigned char const>, int,
                                                        unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<23>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<25>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<29>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<19>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<5>(tinyxml2::XMLDocument*,
                                                        common::type::span<unsigned char const>, int,
                                                        unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<3>(tinyxml2::XMLDocument*,
                                                        common::type::span<unsigned char const>, int,
                                                        unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<15>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<36>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<37>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<8>(tinyxml2::XMLDocument*,
                                                        common::type::span<unsigned char const>, int,
                                                        unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<89>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<9>(tinyxml2::XMLDocument*,
                                                        common::type::span<unsigned char const>, int,
                                                        unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<98>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<10>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<85>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<31>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<7>(tinyxml2::XMLDocument*,
                                                        common::type::span<unsigned char const>, int,
                                                        unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<30>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<28>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<33>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
template <>
void XmlSerializerInternal::SerializeContainerOfType<34>(tinyxml2::XMLDocument*,
                                                         common::type::span<unsigned char const>, int,
                                                         unsigned int);
