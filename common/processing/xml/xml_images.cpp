// Images and raw bytes in the XML result format: the raw form (header block and pixels) and the
// file form (an encoded image file) of an image, and the payload writers of page images, image
// files, magnetic-stripe and fingerprint-template bytes, graphic fields and barcodes.
#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/container/raw_image.h"
#include "common/container/records_barcode.h"
#include "common/container/records_graphics.h"
#include "common/container/vendor_enums.h"
#include "common/log/logger.h"
#include "common/processing/xml/xml_document.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/type/final_action.h"
#include "imaging/dib.h"
#include "imaging/dib_encoding.h"
#include "imaging/dib_geometry.h"

namespace {

// Writes bitmaps and byte blocks as base64 under named elements. SaveXMLImage serves the optional
// images and chooses by compressImages: AddDibElement writes the header and pixels as they are,
// while the other path builds a TDib, limits its height to maxImageHeight, encodes it with
// SaveImage and writes the resulting bytes. The payload of type 1 goes to AddDibElement directly,
// and the payload of type 23 is written unchanged. Image data becomes CDATA through
// addBase64CData, and smaller byte fields become plain text through addBase64Element. "Length"
// attributes give byte counts before encoding, not the length of the base64 text.
constexpr char kTag[] = "MakeXML";

template <class... Args>
void logDebug(fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(kTag, common::log::level::Debug, format,
                                                  std::forward<Args>(args)...);
}

// An element with the base64 of the bytes as plain text.
void addBase64Element(tinyxml2::XMLDocument* doc, char const* name, unsigned char const* data, size_t size,
                      tinyxml2::XMLNode* parent) {
    // Null or empty data gives an empty text without calling toBase64, so the element is present
    // either way.
    std::string const text = data == nullptr || size == 0 ? std::string() : common::xml::toBase64(data, size);
    AddElement(doc, name, text.c_str(), parent);
}

// The rows of the source image onto the new bitmap, by the copy rules of the file form; the new
// bitmap keeps its zero pixels when no rule applies.
void copyPixels(TRawImageContainer const& source, TDib& dib, uint32_t dibSize) {
    BITMAPINFOHEADER const& header = source.bmi->bmiHeader;
    uint32_t const sourceSize = header.biSizeImage;
    // Equal sizes mean that the source rows are padded like the new bitmap's, so one copy is
    // enough.
    if (sourceSize == dibSize) {
        std::memcpy(dib.bits, source.bits, dibSize);
        return;
    }
    // The length of a row without padding, computed in 64 bits so that the product cannot
    // overflow. An image 5 pixels wide at 24 bits has rows of 15 bytes.
    long long const rowLength = static_cast<long long>(header.biWidth) * header.biBitCount / 8;
    long long const height = header.biHeight;
    // The row copy is right only if the source is exactly height rows of that length; with any
    // other size the place of each row is unknown, so nothing is copied.
    if (rowLength <= 0 || height <= 0 || rowLength * height != static_cast<long long>(sourceSize)) {
        return;
    }
    // The new bitmap holds height padded rows, so the division gives its stride: 160 bytes over 10
    // rows are 16 each.
    long long const stride = dibSize / height;
    // A row longer than the stride would run into the next one, and the last row would pass the
    // end of the buffer.
    if (rowLength > stride) {
        return;
    }
    for (long long row = 0; row < height; ++row) {
        // Source and target advance by different steps: with rows of 15 bytes and a stride of 16,
        // row 2 goes from offset 30 to offset 32, and the padding byte after each row is left
        // alone.
        std::memcpy(dib.bits + row * stride, source.bits + row * rowLength, static_cast<size_t>(rowLength));
    }
}

// The size of the padded rows of a bitmap of the header's sides and depth, as a new bitmap gets
// them; none when such a bitmap cannot be made.
std::optional<uint32_t> paddedSize(BITMAPINFOHEADER const& header) {
    // A negative height, which marks a top-down bitmap, is refused here together with zero sides
    // and a zero depth.
    if (header.biWidth < 1 || header.biHeight < 1 || header.biBitCount < 1) {
        return std::nullopt;
    }
    // Rounds the row's bits up to whole groups of 32: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 is 4, and 4 * 4 is 16 bytes.
    int64_t const stride = (static_cast<int64_t>(header.biBitCount) * header.biWidth + 31) / 32 * 4;
    int64_t const size = stride * header.biHeight;
    // The 64-bit stride is checked against TDib's own result, so a width for which the two
    // disagree counts as having no padded size, as does a total beyond 32 bits.
    if (stride != TDib::CalculateStride(header.biWidth, header.biBitCount) || size > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(size);
}

}  // namespace

// The pointers are tested before the header is read through them. Only zero sides are refused, so
// a negative height passes and can still be written in the raw form.
bool ImageIsValid(TRawImageContainer const* image) {
    return image != nullptr && image->bmi != nullptr && image->bits != nullptr &&
           image->bmi->bmiHeader.biWidth != 0 && image->bmi->bmiHeader.biHeight != 0;
}

// Both elements are written even for a null image or header, each with a length of 0. Otherwise
// bmi must be readable for as many bytes as GetHeaderSize returns for the depth.
void AddDibElement(tinyxml2::XMLDocument* doc, TRawImageContainer const* image, char const* headerName,
                   char const* dataName, tinyxml2::XMLNode* parent) {
    tagBITMAPINFO const* const bmi = image == nullptr ? nullptr : image->bmi;
    unsigned const headerSize = bmi == nullptr ? 0 : TDib::GetHeaderSize(bmi->bmiHeader.biBitCount);
    tinyxml2::XMLElement* header = AddElement(doc, headerName, parent);
    common::xml::addBase64CData(doc, reinterpret_cast<unsigned char const*>(bmi), headerSize, header);
    // Counts the bytes before encoding: a block of 40 bytes has the length 40, although its base64
    // text has 56 characters.
    AddAttributeToElement("Length", static_cast<long>(headerSize), header);

    // As many pixel bytes as the header says, the rows' worth when it says 0, never past the rows.
    auto const sizeImage =
        static_cast<uint32_t>(bmi == nullptr ? 0 : common::container::dibPixelBytes(bmi->bmiHeader));
    unsigned char const* const bits = image == nullptr ? nullptr : image->bits;
    tinyxml2::XMLElement* data = AddElement(doc, dataName, parent);
    // Null bits are never read. The section is then made from zero bytes, while the attribute
    // still shows the size that the header calls for.
    common::xml::addBase64CData(doc, bits, bits == nullptr ? 0 : sizeImage, data);
    AddAttributeToElement("Length", static_cast<long>(sizeImage), data);
}

void XmlSerializerInternal::SaveXMLImage(tinyxml2::XMLDocument* doc, TRawImageContainer* image,
                                         char const* fileName, char const* headerName, char const* dataName,
                                         tinyxml2::XMLNode* parent) {
    // An unusable image adds no element and reports nothing, which lets callers pass a preview
    // pointer without testing it.
    if (!ImageIsValid(image)) {
        return;
    }
    // The raw form ignores maxImageHeight: the image is written at its full size.
    if (!compressImages) {
        logDebug("SaveXMLImage: saving image as DIB...");
        AddDibElement(doc, image, headerName, dataName, parent);
        logDebug("SaveXMLImage: saving image as DIB done.");
        return;
    }
    BITMAPINFOHEADER const& source = image->bmi->bmiHeader;
    logDebug("SaveXMLImage: making DIB {}x{} {}bpp...", source.biWidth, source.biHeight, source.biBitCount);
    uint32_t const sourceSize = source.biSizeImage;
    // A padded source that will not be scaled would be copied byte for byte into a bitmap that
    // nothing changes before it is encoded: the bitmap reads the source's rows in place instead,
    // which spares a page image's worth of allocation and copying.
    bool const inPlace = paddedSize(source) == std::optional<uint32_t>(sourceSize) &&
                         (maxImageHeight == 0 || static_cast<uint32_t>(source.biHeight) <= maxImageHeight);
    TDib dib;
    uint8_t* ownBits = nullptr;
    // Declared after dib and therefore run before dib is destroyed, on every way out. It gives dib
    // its own buffer back, so that the borrowed pixels of the source are not treated as dib's
    // property.
    auto const restore = common::type::final_action([&dib, &ownBits, inPlace] {
        if (inPlace) {
            dib.bits = ownBits;
        }
    });
    // In place, a bitmap of one pixel is enough: only its header and bookkeeping are wanted, at
    // the right depth, and the real sides and pixels are put in below.
    long const made = inPlace ? dib.MakeDib(1, 1, source.biBitCount)
                              : dib.MakeDib(source.biWidth, source.biHeight, source.biBitCount);
    if (made != DIB_S_OK || dib.bits == nullptr) {
        // A side or depth no bitmap can have (a top-down height, say): there is nothing to encode.
        return;
    }
    // Has to happen before dib.bits is pointed at the source, or the bitmap's own buffer would be
    // lost.
    if (inPlace) {
        ownBits = dib.bits;
    }
    logDebug("SaveXMLImage: making DIB done. Copying BITMAPINFOHEADER...");
    // Read before the header is overwritten, because the next step replaces biSizeImage with the
    // source's value.
    uint32_t const dibSize = inPlace ? sourceSize : dib.header->bmiHeader.biSizeImage;
    dib.header->bmiHeader = source;
    // The pixel buffer is the new bitmap's own; an unpadded source's size must not describe it.
    dib.header->bmiHeader.biSizeImage = dibSize;
    logDebug("SaveXMLImage: Copying BITMAPINFOHEADER done. Copying image array of size {} (original size {})",
             dibSize, sourceSize);
    if (inPlace) {
        dib.bits = image->bits;
        // The stride still belongs to the bitmap of one pixel. For an image 5 pixels wide at 24
        // bits it must go from 4 to 16, or the rows would be read from the wrong places.
        dib.stride = TDib::CalculateStride(source.biWidth, source.biBitCount);
    } else {
        copyPixels(*image, dib, dibSize);
    }
    // Zero means that there is no limit on the height.
    if (maxImageHeight != 0) {
        logDebug("SaveXMLImage: resizing image...");
        // The limit is unsigned but the parameter is an int, so a limit of 3000000000 is cut to
        // 2147483647 instead of turning negative. A bitmap used in place is already within the
        // limit, and the code relies on it not being changed here, since its pixels are the
        // caller's.
        ResizeImage(&dib, static_cast<int>(std::min<uint32_t>(maxImageHeight, INT_MAX)));
        logDebug("SaveXMLImage: resizing image done");
    }
    logDebug("SaveXMLImage: saving image...");
    uint8_t* encoded = nullptr;
    uint32_t encodedLength = 0;
    uint32_t const saved = SaveImage(&dib, L"", imageFormats, &encoded, &encodedLength, DibFileTime{});
    // Takes over the encoded buffer before the result is looked at, so it is released after a
    // failure as well.
    std::unique_ptr<uint8_t[]> const owned(encoded);
    // Zero means success. After any other result the element is left out, so a reader finds no
    // empty file.
    if (saved == 0) {
        logDebug("SaveXMLImage: saving image done");
        tinyxml2::XMLElement* file = AddElement(doc, fileName, parent);
        common::xml::addBase64CData(doc, encoded, encodedLength, file);
        AddAttributeToElement("Length", static_cast<long>(encodedLength), file);
        AddAttributeToElement("Format", currentExtension().c_str(), file, false);
    }
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<1>(tinyxml2::XMLDocument* doc,
                                                        common::type::span<unsigned char const> data,
                                                        int resultType, unsigned int pageIndex) {
    tinyxml2::XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    // Made before the payload is checked, so "Document_Raw_Image" is present, though empty, when
    // there is nothing to write.
    tinyxml2::XMLElement* element = AddElement(doc, "Document_Raw_Image", root);
    // A payload longer than the record holds the bytes of an image file, not a bitmap: there is
    // no raw form to write for it.
    if (data.data() == nullptr || data.size() > sizeof(TRawImageContainer)) {
        return;
    }
    auto const* image = reinterpret_cast<TRawImageContainer const*>(data.data());
    if (image->bmi == nullptr) {
        return;
    }
    // Bypasses SaveXMLImage, so neither compressImages nor maxImageHeight affects this type, and
    // null bits do not stop the header from being written.
    AddDibElement(doc, image, "ImageHeader", "ImageData", element);
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<23>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    tinyxml2::XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    tinyxml2::XMLElement* file = AddElement(doc, "Document_File_Image", root);
    tinyxml2::XMLElement* image = AddElement(doc, "Image", file);
    // The bytes are already an encoded file, so they are neither decoded nor scaled. A null
    // payload still gives the element, with its attributes.
    common::xml::addBase64CData(doc, data.data(), data.data() == nullptr ? 0 : data.size(), image);
    AddAttributeToElement("Length", static_cast<long>(data.size()), image);
    AddAttributeToElement("Format", currentExtension().c_str(), image, false);
}

namespace {

// The shared layout of types 25 and 29. A payload of 5 bytes gives a "Length" of 5 and a "Data"
// text of 8 characters; an empty one keeps both, with 0 and an empty text.
void writeBytesPayload(tinyxml2::XMLDocument* doc, char const* name,
                       common::type::span<unsigned char const> data, tinyxml2::XMLNode* root) {
    tinyxml2::XMLElement* element = AddElement(doc, name, root);
    AddAttributeToElement("Length", static_cast<long>(data.size()), element);
    addBase64Element(doc, "Data", data.data(), data.size(), element);
}

}  // namespace

template <>
void XmlSerializerInternal::SerializeContainerOfType<25>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    tinyxml2::XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    writeBytesPayload(doc, "Document_MagneticStripe", data, root);
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<29>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    tinyxml2::XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    writeBytesPayload(doc, "Document_FingerprintTemplateISO", data, root);
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<19>(tinyxml2::XMLDocument* doc,
                                                         common::type::span<unsigned char const> data,
                                                         int resultType, unsigned int pageIndex) {
    tinyxml2::XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* info = reinterpret_cast<TDocGraphicsInfo const*>(data.data());
    // A count without an array has no fields to read.
    if (info == nullptr || info->pArrayFields == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info->nFields; ++i) {
        // The reference is not const because SaveXMLImage takes a pointer to a modifiable image.
        TDocGraphicField& field = info->pArrayFields[i];
        tinyxml2::XMLElement* element = AddElement(doc, "Document_Image", root);
        AddElement(doc, "FieldType", static_cast<int>(field.FieldType), element);
        AddRectChildren(doc, "FieldRect", field.FieldRect, element);
        AddElement(doc, "FieldName", common::xml::inlineText(field.FieldName).c_str(), element);
        // This call does not depend on writeImages, unlike the candidate previews. If the field
        // has no valid image, its "Document_Image" keeps only the type, rectangle and name.
        SaveXMLImage(doc, &field.image, "File_Image", "ImageHeader", "ImageData", element);
    }
}

template <>
void XmlSerializerInternal::SerializeContainerOfType<5>(tinyxml2::XMLDocument* doc,
                                                        common::type::span<unsigned char const> data,
                                                        int resultType, unsigned int pageIndex) {
    tinyxml2::XMLElement* root = CreateRootElement(doc, resultType, pageIndex);
    auto const* info = reinterpret_cast<TDocBarCodeInfo const*>(data.data());
    if (info == nullptr || info->pArrayFields == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info->nFields; ++i) {
        TDocBarCodeField const& field = info->pArrayFields[i];
        tinyxml2::XMLElement* element = AddElement(doc, "Document_Barcode", root);
        AddElement(doc, "bcCodeResult", static_cast<int>(field.bcCodeResult), element);
        AddElement(doc, "bcType_DETECT", static_cast<int>(field.bcType_DETECT), element);
        // The detected region uses the same "FieldRect" names as the graphic fields of type 19.
        AddRectChildren(doc, "FieldRect", field.bcROI_DETECT, element);
        AddElement(doc, "bcAngle_DETECT", field.bcAngle_DETECT, element);
        AddElement(doc, "PDF417_INFO_bcColumn", static_cast<int>(field.bcPDF417INFO.bcColumn), element);
        AddElement(doc, "PDF417_INFO_bcRow", static_cast<int>(field.bcPDF417INFO.bcRow), element);
        AddElement(doc, "PDF417_INFO_bcErrorLevel", static_cast<int>(field.bcPDF417INFO.bcErrorLevel),
                   element);
        AddElement(doc, "PDF417_INFO_minX", field.bcPDF417INFO.minX, element);
        AddElement(doc, "PDF417_INFO_minY", field.bcPDF417INFO.minY, element);
        AddElement(doc, "PDF417_INFO_Angle", field.bcPDF417INFO.Angle, element);
        AddElement(doc, "bcTextFieldType", static_cast<int>(field.bcTextFieldType), element);
        AddElement(doc, "bcTextDecoderTypes", static_cast<int>(field.bcTextDecoderTypes), element);
        AddElement(doc, "bcType_DECODE", static_cast<int>(field.bcType_DECODE), element);
        // A missing mask leaves the element out, rather than writing an empty one.
        if (field.bcFieldMask != nullptr) {
            AddElement(doc, "bcFieldMask", field.bcFieldMask, element);
        }
        tinyxml2::XMLElement* modules = AddElement(doc, "Modules", element);
        // The count is written before the modules are checked, so a barcode without any still has
        // a "Modules" element.
        AddAttributeToElement("Count", static_cast<long>(field.bcCountModule), modules);
        if (field.bcDataModule == nullptr || field.bcCountModule <= 0) {
            // Moves on to the next barcode; a return here would drop the barcodes after one that
            // has no modules.
            continue;
        }
        for (int32_t m = 0; m < field.bcCountModule; ++m) {
            TIP_DECODE_MODULE const& module = field.bcDataModule[m];
            tinyxml2::XMLElement* moduleElement = AddElement(doc, "Module", modules);
            AddAttributeToElement("Length", static_cast<long>(module.mLength), moduleElement);
            AddElement(doc, "mType", static_cast<int>(module.mType), moduleElement);
            // A negative length is turned into 0 first, because converting it to size_t would make
            // it huge. The "Length" attribute above still shows the stored value.
            addBase64Element(doc, "Data", module.mData,
                             module.mLength > 0 ? static_cast<size_t>(module.mLength) : 0, moduleElement);
        }
    }
}
