// The document the XML result writer builds for one call, which also keeps the large base64 texts
// (image data) that its nodes point at, so that they are neither copied into the document nor
// copied again when it is printed. Internal to the writer's folder.
#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>

namespace common::xml {

class ResultDocument : public tinyxml2::XMLDocument {
public:
    ResultDocument() : tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE) {}

    // Appends the text as a CDATA section of the parent; the document keeps the text.
    void addKeptCData(std::string&& text, tinyxml2::XMLNode* parent);

    // The bytes of the kept texts, a lower bound of the printed size.
    std::size_t keptSize() const { return keptSize_; }

private:
    std::deque<std::string> kept_;
    std::size_t keptSize_ = 0;
};

// Standard base64 (RFC 4648 alphabet, padded, no line breaks).
std::string toBase64(unsigned char const* data, std::size_t size);

// Appends the text as a CDATA section without copying it when the document is a ResultDocument.
void addBase64CData(tinyxml2::XMLDocument* doc, unsigned char const* data, std::size_t size,
                    tinyxml2::XMLNode* parent);

// The root element of a result type's document; an empty text for types without a layout.
char const* rootElementName(int resultType);

// The text of a fixed-size character field, up to its first zero byte.
template <std::size_t N>
std::string inlineText(char const (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace common::xml
