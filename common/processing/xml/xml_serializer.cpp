// The core of the XML result writer: documents, printing into the caller's buffer, the dispatch
// from result type to payload writer, the information block and failure handling. The payload
// writers live in files of their own, one per family of result types.
#include "common/processing/xml/xml_serializer.h"

#include <tinyxml2.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <utility>

#include "common/container/vendor_enums.h"
#include "common/log/logger.h"
#include "common/processing/xml/xml_document.h"
#include "common/processing/xml/xml_elements.h"
#include "common/strings/base64.h"
#include "common/system/environment.h"

namespace common::xml {

// Takes over the text, so a large base64 payload is not copied again into the document. The string
// is moved into kept_ before its address is taken, because moving a short string can change where
// its characters live. keptSize_ grows by the same amount and later tells makeXML how much room to
// reserve for printing.
void ResultDocument::addKeptCData(std::string&& text, tinyxml2::XMLNode* parent) {
    kept_.push_back(std::move(text));
    keptSize_ += kept_.back().size();
    tinyxml2::XMLText* node = NewText("");
    // The node points at the kept text, which lives as long as this document.
    node->SetValue(kept_.back().c_str(), true);
    // CDATA is printed as it stands, without entity escaping, so the text passed in must not
    // contain the sequence "]]>". Base64 text cannot.
    node->SetCData(true);
    parent->InsertEndChild(node);
}

// Returns padded base64 text. Each started group of three bytes takes four characters: 1 byte
// gives (1+2)/3*4 = 4, 3 bytes give 4 and 4 bytes give 8. The string has its full length up front
// because the encoder writes directly into its storage. With size 0 the encoder is not run, and
// the result is empty.
std::string toBase64(unsigned char const* data, std::size_t size) {
    std::string text((size + 2) / 3 * 4, '\0');
    if (size != 0) {
        common::base64::Encoder encoder;
        encoder.setOptions(common::Base64Rfc4648::Standard);
        encoder.sequenceEncode(data, size, text.data());
    }
    return text;
}

// Appends the bytes to the parent as one base64 CDATA node. A null pointer counts as empty data
// whatever the size says.
void addBase64CData(tinyxml2::XMLDocument* doc, unsigned char const* data, std::size_t size,
                    tinyxml2::XMLNode* parent) {
    std::string text = data == nullptr ? std::string() : toBase64(data, size);
    // A document built by makeXML is a ResultDocument and can own the encoded text.
    // SerializeBuffer is public and accepts a plain XMLDocument as well, which has no such store
    // and takes the other branch.
    if (auto* kept = dynamic_cast<ResultDocument*>(doc)) {
        kept->addKeptCData(std::move(text), parent);
    } else {
        AddCDataToElement(doc, text.c_str(), parent);
    }
}

// Gives the root element name for a result type. The types listed here are the same ones that
// SerializeBuffer dispatches, so a new type needs a case in both switches; with one only there,
// its root would get the empty name of the default case. The result is never null.
char const* rootElementName(int resultType) {
    switch (resultType) {
        case ZAVO_ResultType_RawImage:
            return "DOC_RAW_IMAGE_DATA";
        case ZAVO_ResultType_FileImage:
        case ZAVO_ResultType_EOSImage:
            return "DOC_FILE_IMAGE_DATA";
        case ZAVO_ResultType_MRZ_OCR_Extended:
            return "DOC_MRZ_OCR_DATA";
        case ZAVO_ResultType_BarCodes:
            return "DOC_BARCODE_DATA";
        case ZAVO_ResultType_Graphics:
            return "DOC_VISUAL_GRAPH_DATA";
        case ZAVO_ResultType_MRZ_TestQuality:
            return "DOC_MRZ_QUALITY_DATA";
        // These two types share a root name although SerializeBuffer sends them to different
        // writers (8 and 9), so the name alone does not tell a reader which type was written.
        case ZAVO_ResultType_DocumentTypesCandidates:
        case ZAVO_ResultType_ChosenDocumentTypeCandidate:
            return "DOC_DOCUMENT_TYPE_DATA";
        case ZAVO_ResultType_DocumentsInfoList:
            return "DOC_DOCUMENT_INFO_LIST_DATA";
        case ZAVO_ResultType_OCRLexicalAnalyze:
        case ZAVO_ResultType_OCRLexicalAnalyzeEx:
            return "DOC_OCR_LEXICAL_ANALYSIS_DATA";
        case ZAVO_ResultType_Visual_OCR_Extended:
            return "DOC_VISUAL_OCR_DATA";
        case ZAVO_ResultType_BarCodes_TextData:
            return "DOC_BARCODE_TEXT_DATA";
        case ZAVO_ResultType_BarCodes_ImageData:
            return "DOC_BARCODE_GRAPH_DATA";
        case ZAVO_ResultType_Authenticity:
        case ZAVO_ResultType_Portrait_Comparison:
        case ZAVO_ResultType_FingerPrint_Comparison:
            return "DOC_AUTHENTICITY_DATA";
        case ZAVO_ResultType_MagneticStripe:
            return "DOC_MAGSTRIPE_DATA";
        case ZAVO_ResultType_MagneticStripe_TextData:
            return "DOC_MAGSTRIPE_TEXT_DATA";
        case ZAVO_ResultType_DatabaseCheck:
            return "DATABASE_CHECK_DATA";
        case ZAVO_ResultType_FingerprintTemplateISO:
            return "DOC_FINGERPRINTTEMPLATEISO_DATA";
        case ZAVO_ResultType_InputImageQuality:
            return "DOC_IMAGE_QUALITY";
        case ZAVO_ResultType_DeviceInfo:
            return "DEVICE_INFO";
        case ZAVO_ResultType_LivePortrait:
            return "DOC_LIVE_PORTRAIT_GRAPH_DATA";
        case ZAVO_ResultType_Status:
            return "DOC_STATUS_DATA";
        case ZAVO_ResultType_ExtPortrait:
            return "DOC_EXT_PORTRAIT_GRAPH_DATA";
        case ZAVO_ResultType_Text:
            return "TTextResult";
        case ZAVO_ResultType_Images:
            return "TImagesResult";
        case ZAVO_ResultType_FingerPrints:
            return "DOC_FINGERPRINTS_GRAPH_DATA";
        case ZAVO_ResultType_FaceDatabaseCheck:
            return "FACE_DATABASE_CHECK_DATA";
        case ZAVO_ResultType_FingerprintDatabaseCheck:
            return "FINGERPRINT_DATABASE_CHECK_DATA";
        case ZAVO_ResultType_DocumentPosition:
            return "DOC_POSITION";
        case ZAVO_ResultType_Internal_DocsList:
            return "DOCS_LIST";
        case ZAVO_ResultType_Internal_MainDocumentInfo:
            return "DOC_MAIN_INFO";
        default:
            return "";
    }
}

}  // namespace common::xml

namespace {

constexpr char kTag[] = "MakeXML";
constexpr char kComment[] = "Quorvex Reader result file";
constexpr char kSystemInfoVariable[] = "QUORVEX_RETURN_SYSTEMINFO";

// Prints straight into a vector, so a large document is not held twice while it is handed back.
class VectorPrinter : public tinyxml2::XMLPrinter {
public:
    // The null file keeps the base class from printing to a stream, and the overrides below send
    // its output to the vector instead of its own buffer, so CStr() of this printer stays empty.
    // The flag true selects compact output, without line breaks and indentation.
    explicit VectorPrinter(std::vector<char>& out) : tinyxml2::XMLPrinter(nullptr, true), out_(out) {}

protected:
    void Write(const char* data, size_t size) override { out_.insert(out_.end(), data, data + size); }
    void Putc(char ch) override { out_.push_back(ch); }
    // Formats in two passes: the first only measures, the second writes. The first pass uses up
    // args, so the second needs its own copy, made beforehand.
    void Print(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        int const length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        // A negative length is a formatting error and 0 means no output; both leave the vector as
        // it was.
        if (length > 0) {
            size_t const start = out_.size();
            // vsnprintf also writes a terminating zero, so one extra byte is made and then
            // dropped. With 10 bytes held and a length of 5, the vector grows to 16, the zero
            // lands at index 15, and pop_back leaves 15 bytes of text.
            out_.resize(start + static_cast<size_t>(length) + 1);
            std::vsnprintf(out_.data() + start, static_cast<size_t>(length) + 1, format, again);
            out_.pop_back();
        }
        va_end(again);
    }

private:
    std::vector<char>& out_;
};

// Formats the time in UTC, with no zone suffix. The clock's epoch gives "1970-01-01T00:00:00.000".
std::string dateTimeText(std::chrono::system_clock::time_point now) {
    std::time_t const seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The time has been cut
    // to whole seconds, so the fraction is a constant 000.
    std::snprintf(text, sizeof text, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, 0);
    return text;
}

// Puts each message under kTag at debug level; makeXML reports its caught exceptions through it.
template <class... Args>
void logDebug(fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(kTag, common::log::level::Debug, format,
                                                  std::forward<Args>(args)...);
}

// Runs the core for a container and stores its text in the two slots.
template <class Text>
bool attachText(XmlSerializerInternal& serializer, TResultContainer const& container, Text** buffer,
                unsigned int* length, unsigned int pageIndex) {
    if (buffer == nullptr || length == nullptr) {
        return false;
    }
    std::vector<char> text;
    common::type::span<unsigned char const> const data(static_cast<unsigned char const*>(container.buffer),
                                                       container.buf_length);
    bool const written = serializer.makeXML(data, container.result_type, pageIndex, text);
    // The slots are touched only after the core has succeeded, so a refused or failed container
    // keeps its earlier text.
    if (written && !text.empty()) {
        // The slot must hold null or an array made with new[] of the same element type, because it
        // is released here.
        delete[] * buffer;
        // The vector cannot give up its storage, so the text is copied into an array that the
        // owner of the slot must release with delete[]. The array includes the terminating zero
        // while the length leaves it out: for "<a/>" the vector holds 5 bytes, the array has 5 and
        // the length is 4.
        Text* copy = new Text[text.size()]();
        std::memcpy(copy, text.data(), text.size());
        *buffer = copy;
        *length = static_cast<unsigned int>(text.size() - 1);
    }
    return written;
}

}  // namespace

// The time source is a replaceable function, so setClock can make "DateTime" predictable. The
// other settings start from their initializers in the class.
XmlSerializerInternal::XmlSerializerInternal() : clock_([] { return std::chrono::system_clock::now(); }) {}

// Goes straight to the core, so a raw image gets its text here too. The return value is 0 even
// when no text was made; the vector then keeps its former contents.
int XmlSerializerInternal::serialize(TResultContainer& container, std::vector<char>& buffer) {
    common::type::span<unsigned char const> const data(static_cast<unsigned char const*>(container.buffer),
                                                       container.buf_length);
    makeXML(data, container.result_type, static_cast<unsigned int>(container.page_idx), buffer);
    return 0;
}

// Returns 0 also when makeXML attached nothing, for instance for a raw image.
int XmlSerializerInternal::serialize(TResultContainer& container) {
    makeXML(container);
    return 0;
}

bool XmlSerializerInternal::makeXML(TResultContainer& container) {
    // This must be tested before attachText, which would overwrite XML_length.
    if (container.result_type == ZAVO_ResultType_RawImage ||
        container.result_type == ZAVO_ResultType_RawUncroppedImage) {
        return false;
    }
    return attachText(*this, container, &container.XML_buffer, &container.XML_length,
                      static_cast<unsigned int>(container.page_idx));
}

// The page number comes from the argument, not from the container's page_idx. Raw images are not
// turned away here, since the text goes to the caller's slots and the container stays unchanged.
bool XmlSerializerInternal::makeXML(TResultContainer const& container, unsigned char** xmlBuffer,
                                    unsigned int* xmlLength, unsigned int pageIndex) {
    return attachText(*this, container, xmlBuffer, xmlLength, pageIndex);
}

bool XmlSerializerInternal::makeXML(common::type::span<unsigned char const> data, int resultType,
                                    unsigned int pageIndex, std::vector<char>& out) {
    // The types that IsNullBufferForType accepts pass with an empty span. They have no case in
    // SerializeBuffer, so their text consists of the declaration and the comment alone.
    if (data.size() == 0 && !IsNullBufferForType(static_cast<unsigned int>(resultType))) {
        return false;
    }
    // Covers building and printing alike, so an exception from a payload writer or a failed
    // allocation ends as a log entry and false.
    try {
        common::xml::ResultDocument doc;
        // Nodes are appended in call order, and XML requires the declaration to come before
        // everything else.
        AddDeclaration(&doc, nullptr);
        AddComment(&doc, kComment);
        SerializeBuffer(&doc, data, resultType, pageIndex);
        // Printing goes to a local vector, so a failure halfway leaves `out` as it was.
        std::vector<char> text;
        // The kept base64 texts usually make up the bulk of the output; 4096 bytes are added for
        // the markup around them. This only saves reallocations, and the vector still grows when
        // the text is longer.
        text.reserve(doc.keptSize() + 4096);
        VectorPrinter printer(text);
        // The document must still be alive here, because its CDATA nodes point into the strings it
        // keeps.
        doc.Print(&printer);
        // VectorPrinter adds no terminator of its own. attachText relies on this byte when it
        // subtracts 1 for the length.
        text.push_back('\0');
        out.swap(text);
        return true;
    } catch (std::exception const& error) {
        logDebug("make_xml EXCEPTION: {}", error.what());
    } catch (...) {
        logDebug("make_xml EXCEPTION: unknown");
    }
    return false;
}

void XmlSerializerInternal::SerializeBuffer(tinyxml2::XMLDocument* doc,
                                            common::type::span<unsigned char const> data, int resultType,
                                            unsigned int pageIndex) {
    // The writer number is a template argument and must be known at compile time, so the runtime
    // type is mapped by a switch. The number is not always the result type: several types can
    // share one writer. That is why resultType is passed along as well.
    switch (resultType) {
        case ZAVO_ResultType_RawImage:
            SerializeContainerOfType<1>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_FileImage:
        case ZAVO_ResultType_EOSImage:
            SerializeContainerOfType<23>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_BarCodes:
            SerializeContainerOfType<5>(doc, data, resultType, pageIndex);
            break;
        // Five types with one payload layout; rootElementName still gives each its own root name.
        case ZAVO_ResultType_Graphics:
        case ZAVO_ResultType_BarCodes_ImageData:
        case ZAVO_ResultType_LivePortrait:
        case ZAVO_ResultType_ExtPortrait:
        case ZAVO_ResultType_FingerPrints:
            SerializeContainerOfType<19>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_MagneticStripe:
            SerializeContainerOfType<25>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_FingerprintTemplateISO:
            SerializeContainerOfType<29>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_MRZ_OCR_Extended:
        case ZAVO_ResultType_Visual_OCR_Extended:
        case ZAVO_ResultType_BarCodes_TextData:
        case ZAVO_ResultType_MagneticStripe_TextData:
            SerializeContainerOfType<3>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_OCRLexicalAnalyze:
        case ZAVO_ResultType_OCRLexicalAnalyzeEx:
            SerializeContainerOfType<15>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_Text:
            SerializeContainerOfType<36>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_Images:
            SerializeContainerOfType<37>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_DocumentTypesCandidates:
            SerializeContainerOfType<8>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_Internal_DocsList:
            SerializeContainerOfType<89>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_ChosenDocumentTypeCandidate:
            SerializeContainerOfType<9>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_Internal_MainDocumentInfo:
            SerializeContainerOfType<98>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_DocumentsInfoList:
            SerializeContainerOfType<10>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_DocumentPosition:
            SerializeContainerOfType<85>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_DeviceInfo:
            SerializeContainerOfType<31>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_MRZ_TestQuality:
            SerializeContainerOfType<7>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_InputImageQuality:
            SerializeContainerOfType<30>(doc, data, resultType, pageIndex);
            break;
        // One writer for three kinds of check, which differ in their root names.
        case ZAVO_ResultType_DatabaseCheck:
        case ZAVO_ResultType_FaceDatabaseCheck:
        case ZAVO_ResultType_FingerprintDatabaseCheck:
            SerializeContainerOfType<28>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_Status:
            SerializeContainerOfType<33>(doc, data, resultType, pageIndex);
            break;
        case ZAVO_ResultType_Authenticity:
        case ZAVO_ResultType_Portrait_Comparison:
        case ZAVO_ResultType_FingerPrint_Comparison:
            SerializeContainerOfType<34>(doc, data, resultType, pageIndex);
            break;
        // No root is appended for an unknown type and this is not an error: makeXML still returns
        // true, with a text of declaration and comment only.
        default:
            break;
    }
}

// The info elements are added before the root is returned, so they precede whatever the caller
// then appends as payload.
tinyxml2::XMLElement* XmlSerializerInternal::CreateRootElement(tinyxml2::XMLDocument* doc, int resultType,
                                                               unsigned int pageIndex) {
    tinyxml2::XMLElement* root = AddElement(doc, common::xml::rootElementName(resultType), doc);
    CreateInfoElement(doc, root, pageIndex);
    return root;
}

void XmlSerializerInternal::CreateInfoElement(tinyxml2::XMLDocument* doc, tinyxml2::XMLNode* root,
                                              unsigned int pageIndex) {
    AddElement(doc, "PageIndex", pageIndex, root);
    // The page index stands outside the "Info" block and is written even when that block is
    // switched off.
    if (!writeInfo) {
        return;
    }
    tinyxml2::XMLElement* info = AddElement(doc, "Info", root);
    // The clock is read once for each block, while the document is being built, so the time is
    // that of serialization.
    AddElement(doc, "DateTime", dateTimeText(clock_()).c_str(), info);
    if (!transactionId.empty()) {
        AddElement(doc, "TransactionID", transactionId.c_str(), info);
    }
    // Setting the variable to false drops the version and device elements that follow; "DateTime"
    // and "TransactionID" are already written and stay. Without the variable the default true
    // applies.
    if (!common::system::Environment::getVarValueAsBool(kSystemInfoVariable, true)) {
        return;
    }
    // "SDKVersion", "DeviceType" and "DeviceNumber" appear even when empty, whereas "Version" and
    // "DeviceLabelSerialNumber" are left out then. "Version" repeats the value of "SDKVersion"
    // under a second name.
    AddElement(doc, "SDKVersion", sdkVersion.c_str(), info);
    if (!sdkVersion.empty()) {
        AddElement(doc, "Version", sdkVersion.c_str(), info);
    }
    AddElement(doc, "DeviceType", deviceType.c_str(), info);
    AddElement(doc, "DeviceNumber", deviceNumber.c_str(), info);
    if (!deviceLabelSerialNumber.empty()) {
        AddElement(doc, "DeviceLabelSerialNumber", deviceLabelSerialNumber.c_str(), info);
    }
}

// makeXML asks this just for empty spans, to tell a payload that needs no buffer from one that is
// absent.
bool XmlSerializerInternal::IsNullBufferForType(unsigned int resultType) {
    return resultType == ZAVO_ResultType_Internal_OriginalResolutionPPM ||
           resultType == ZAVO_ResultType_Internal_DocFormatRotated ||
           resultType == ZAVO_ResultType_Internal_DocFormat;
}

// The function must not be empty: calling an empty std::function throws, and makeXML would then
// return false for documents with an "Info" block.
void XmlSerializerInternal::setClock(Clock clock) {
    clock_ = std::move(clock);
}

// The index is checked against the table first: with 3 rows, current = 2 gives the last extension
// and current = 3 an empty text.
std::string XmlSerializerInternal::currentExtension() const {
    return imageFormats.current < imageFormats.extensions.size()
               ? imageFormats.extensions[imageFormats.current]
               : std::string();
}
