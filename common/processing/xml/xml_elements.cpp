// The element-writing helpers of the XML result writer. Numbers are turned into text here rather
// than by tinyxml2, whose own conversions follow the process locale and its own float precision.
// Every text passes through common::xmltext, so a record's text never breaks the document.
#include "common/processing/xml/xml_elements.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "common/strings/string_utils.h"
#include "common/strings/xml_text.h"

namespace common::xml {

// Turns values into text and hangs them on a parent node as elements, attributes or CDATA. A typed
// AddElement overload converts its value and passes it to addTextElement, which makes the element
// through the overload without a value and sets the text. Composite values make their element
// first and then call the overloads of their parts, from TAreaArray through rectangles and point
// lists down to int. Nodes belong to the document that made them, so doc and parent must be of the
// same document. They go in at the end, so the order of calls is the order of the output.
std::string formatInt(int value) {
    return std::to_string(value);
}

std::string formatUnsigned(unsigned int value) {
    return std::to_string(value);
}

// Takes the widest unsigned type because unsigned long has 32 bits on some platforms and 64 on
// others; neither loses digits here.
std::string formatUnsignedLong(unsigned long long value) {
    return std::to_string(value);
}

std::string formatFloat(float value) {
    // to_chars in general form with a precision is printf's "%.*g" in the C locale.
    char text[64];
    // Eight significant digits, without trailing zeros: 0.1f gives "0.1", 1234567.875f gives
    // "1234567.9", and 123456792 needs a ninth digit and so becomes "1.2345679e+08". The longest
    // such text is far below 64 characters, so the conversion cannot run out of room.
    auto const result =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 8);
    // to_chars writes no closing zero byte, so the end must come from result.ptr.
    return std::string(text, result.ptr);
}

}  // namespace common::xml

namespace {

// Makes a null wide text the same as an empty one, for elements and attributes alike.
std::string utf8Of(wchar_t const* value) {
    return value == nullptr ? std::string() : common::xmltext::fromWide(value);
}

tinyxml2::XMLElement* addTextElement(tinyxml2::XMLDocument* doc, char const* name, std::string const& text,
                                     tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = AddElement(doc, name, parent);
    // tinyxml2 copies the characters, so the text may be a temporary that ends with the caller's
    // statement.
    element->SetText(text.c_str());
    return element;
}

}  // namespace

// Appends at the end of the document, so it has to be called before anything else is added: XML
// allows a declaration only at the very start.
void AddDeclaration(tinyxml2::XMLDocument* doc, char const* text) {
    doc->InsertEndChild(doc->NewDeclaration(text));
}

// The text goes in unchanged, so the caller must keep "--" out of it, which XML does not allow
// inside a comment.
void AddComment(tinyxml2::XMLDocument* doc, char const* text) {
    doc->InsertEndChild(doc->NewComment(text));
}

// The base of the other overloads. The parent must not be null, and the returned pointer stays
// usable only as long as the document keeps the element.
tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = doc->NewElement(name);
    parent->InsertEndChild(element);
    return element;
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, char const* value,
                                 tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = AddElement(doc, name, parent);
    if (value != nullptr) {
        element->SetText(common::xmltext::fromUtf8(value).c_str());
    }
    return element;
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, wchar_t const* value,
                                 tinyxml2::XMLNode* parent) {
    return addTextElement(doc, name, utf8Of(value), parent);
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, int value,
                                 tinyxml2::XMLNode* parent) {
    return addTextElement(doc, name, common::xml::formatInt(value), parent);
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, unsigned int value,
                                 tinyxml2::XMLNode* parent) {
    return addTextElement(doc, name, common::xml::formatUnsigned(value), parent);
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, unsigned long value,
                                 tinyxml2::XMLNode* parent) {
    return addTextElement(doc, name, common::xml::formatUnsignedLong(value), parent);
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, float value,
                                 tinyxml2::XMLNode* parent) {
    return addTextElement(doc, name, common::xml::formatFloat(value), parent);
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, tagPOINT value,
                                 tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = AddElement(doc, name, parent);
    // The casts name the int overload whatever integer type the coordinates have.
    AddElement(doc, "x", static_cast<int>(value.x), element);
    AddElement(doc, "y", static_cast<int>(value.y), element);
    return element;
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, tagRECT const& value,
                                 tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = AddElement(doc, name, parent);
    AddElement(doc, "left", static_cast<int>(value.left), element);
    AddElement(doc, "top", static_cast<int>(value.top), element);
    AddElement(doc, "right", static_cast<int>(value.right), element);
    AddElement(doc, "bottom", static_cast<int>(value.bottom), element);
    return element;
}

void AddRectChildren(tinyxml2::XMLDocument* doc, char const* prefix, tagRECT const& rect,
                     tinyxml2::XMLNode* parent) {
    std::string const name(prefix);
    // The prefix "FieldRect" gives FieldRectLeft, FieldRectRight, FieldRectTop and
    // FieldRectBottom. The order differs from the tagRECT overload, which writes top before right.
    AddElement(doc, (name + "Left").c_str(), static_cast<int>(rect.left), parent);
    AddElement(doc, (name + "Right").c_str(), static_cast<int>(rect.right), parent);
    AddElement(doc, (name + "Top").c_str(), static_cast<int>(rect.top), parent);
    AddElement(doc, (name + "Bottom").c_str(), static_cast<int>(rect.bottom), parent);
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, TPointArraySDK value,
                                 tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = AddElement(doc, name, parent);
    AddElement(doc, "PointCount", static_cast<int>(value.PointCount), element);
    if (value.PointsList != nullptr) {
        // The index is signed like the count, so a negative count writes no points, though
        // "PointCount" still shows it.
        for (int32_t i = 0; i < value.PointCount; ++i) {
            AddElement(doc, "Point", value.PointsList[i], element);
        }
    }
    return element;
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument* doc, char const* name, TAreaArray const& value,
                                 tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* element = AddElement(doc, name, parent);
    AddElement(doc, "Count", static_cast<int>(value.Count), element);
    // The two arrays run in parallel and their entries alternate: a count of 2 with both present
    // gives Rect, Point, Rect, Point. Each array is tested by itself because either may be
    // missing.
    for (int32_t i = 0; i < value.Count; ++i) {
        if (value.List != nullptr) {
            AddElement(doc, "Rect", value.List[i], element);
        }
        if (value.Points != nullptr) {
            // This "Point" is a whole list, with its own "PointCount" and nested "Point" elements.
            AddElement(doc, "Point", value.Points[i], element);
        }
    }
    return element;
}

void AddCDataToElement(tinyxml2::XMLDocument* doc, char const* text, tinyxml2::XMLNode* parent) {
    if (text == nullptr) {
        return;
    }
    // A section cannot hold its own end marker: "]]>" is split across two sections.
    std::string const content =
        common::StringUtils::Replace(common::xmltext::fromUtf8(text), "]]>", "]]]]><![CDATA[>");
    // One node can print as two sections: "a]]>b" comes out as <![CDATA[a]]]]><![CDATA[>b]]>,
    // which a parser reads back as "a]]" followed by ">b".
    tinyxml2::XMLText* node = doc->NewText(content.c_str());
    // Without this flag the node would print as ordinary escaped text, and the split marker would
    // show up in the content.
    node->SetCData(true);
    parent->InsertEndChild(node);
}

void AddAttributeToElement(char const* name, char const* value, tinyxml2::XMLElement* element, bool force) {
    if (element == nullptr || name == nullptr || value == nullptr) {
        return;
    }
    // An attribute without a name would leave the document unreadable, so the flag cannot force one.
    static_cast<void>(force);
    if (name[0] != '\0') {
        element->SetAttribute(name, common::xmltext::fromUtf8(value).c_str());
    }
}

void AddAttributeToElement(char const* name, wchar_t const* value, tinyxml2::XMLElement* element) {
    if (element == nullptr || name == nullptr) {
        return;
    }
    element->SetAttribute(name, utf8Of(value).c_str());
}

void AddAttributeToElement(char const* name, long value, tinyxml2::XMLElement* element) {
    if (element == nullptr || name == nullptr) {
        return;
    }
    // tinyxml2 keeps one attribute per name, so setting the same name again replaces the earlier
    // value.
    element->SetAttribute(name, std::to_string(value).c_str());
}
