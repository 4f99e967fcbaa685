// The element-writing helpers of the XML result writer and the text form of the values they
// write. Every element of a result document is made through them, so the number formats
// ("%d", "%u", "%llu", "%.8g" in the C locale) are fixed in one place.
#pragma once

#include <cstdint>
#include <string>

#include "common/container/geometry.h"
#include "common/container/records_authenticity.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

namespace common::xml {

// The text forms of the numbers that result documents hold.
std::string formatInt(int value);
std::string formatUnsigned(unsigned int value);
std::string formatUnsignedLong(unsigned long long value);
// "%.8g" whatever the process locale says: a decimal point, never a comma.
std::string formatFloat(float value);

}  // namespace common::xml

void AddDeclaration(tinyxml2::XMLDocument* doc, char const* text);
void AddComment(tinyxml2::XMLDocument* doc, char const* text);

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, tinyxml2::XMLNode* parent);
// A null value leaves the element without text; an empty one gives it an empty text.
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, char const* value,
                                 tinyxml2::XMLNode* parent);
// The value in UTF-8; a null value gives an empty text.
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, wchar_t const* value,
                                 tinyxml2::XMLNode* parent);
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, int value,
                                 tinyxml2::XMLNode* parent);
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, unsigned int value,
                                 tinyxml2::XMLNode* parent);
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, unsigned long value,
                                 tinyxml2::XMLNode* parent);
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, float value,
                                 tinyxml2::XMLNode* parent);
// Children "x" and "y".
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, tagPOINT value,
                                 tinyxml2::XMLNode* parent);
// Children "left", "top", "right", "bottom".
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, tagRECT const& value,
                                 tinyxml2::XMLNode* parent);
// No element of its own: children "<prefix>Left", "<prefix>Right", "<prefix>Top" and
// "<prefix>Bottom" appended to the parent.
void AddRectChildren(tinyxml2::XMLDocument* doc, char const* prefix, tagRECT const& rect,
                     tinyxml2::XMLNode* parent);
// "PointCount", then one "Point" with "x" and "y" per point when there is a point array.
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, TPointArraySDK value,
                                 tinyxml2::XMLNode* parent);
// "Count", then per entry a "Rect" (when there is a rectangle array) and a point list named
// "Point" (when there is a point-list array).
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, TAreaArray const& value,
                                 tinyxml2::XMLNode* parent);

// Appends the text as a CDATA section. A null text appends nothing.
void AddCDataToElement(tinyxml2::XMLDocument* doc, char const* text, tinyxml2::XMLNode* parent);

// Sets a text attribute on a present element; a null value or an empty name sets nothing.
void AddAttributeToElement(char const* name, char const* value, tinyxml2::XMLElement* element, bool force);
// The UTF-8 form of the value; empty for a null value.
void AddAttributeToElement(char const* name, wchar_t const* value, tinyxml2::XMLElement* element);
// A signed 64-bit decimal.
void AddAttributeToElement(char const* name, long value, tinyxml2::XMLElement* element);
