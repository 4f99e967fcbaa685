// The XML and JSON text converters. Every text is checked for its nesting depth before a parser
// sees it, since RapidXML, Boost's readers and writers and RapidJSON's writer all recurse once per
// level; a refused text throws the same error type as a malformed one.
#include "common/processing/convert/xml_json_convert.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

// Boost's JSON reader still includes the old bind header, which asks for this to stay quiet.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>
#include <rapidxml/rapidxml.hpp>

#include "common/processing/convert/nesting_depth.h"
#include "common/strings/string_utils.h"
#include "common/strings/xml_text.h"

namespace jsonxmlconvert {

namespace {

// XML 1.0 (fifth edition) NameStartChar and NameChar, less ":" which namespace-aware readers take
// for a prefix, and less the characters beyond U+FFFF, which readers of the older editions
// (expat among them) refuse in names.
bool isNameStartChar(char32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

bool isNameChar(char32_t c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void appendEscape(std::string& out, char32_t c) {
    char digits[8];
    int n = 0;
    for (std::uint32_t v = c; v != 0 || n < 4; v >>= 4) {
        digits[n++] = "0123456789ABCDEF"[v & 0xF];
    }
    out += "_x";
    while (n > 0) {
        out.push_back(digits[--n]);
    }
    out.push_back('_');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string xmlNameOfKey(std::string_view key) {
    std::string name;
    name.reserve(key.size());
    for (std::size_t at = 0; at < key.size();) {
        char32_t c = 0;
        std::size_t length = common::xmltext::decodeUtf8(key, at, c);
        if (length == 0) {
            c = static_cast<unsigned char>(key[at]);
            length = 1;
            if (c >= 0x80) {
                c = common::xmltext::kReplacement;  // a broken sequence, as in texts
            }
        }
        bool const escapeMark = c == '_' && at + 1 < key.size() && key[at + 1] == 'x';
        if (!escapeMark && (at == 0 ? isNameStartChar(c) : isNameChar(c))) {
            common::xmltext::appendUtf8(name, c);
        } else {
            appendEscape(name, c);
        }
        at += length;
    }
    return name;
}

std::string keyOfXmlName(std::string_view name) {
    if (name.find("_x") == std::string_view::npos) {
        return std::string(name);
    }
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        if (name[at] == '_' && at + 1 < name.size() && name[at + 1] == 'x') {
            std::uint32_t value = 0;
            std::size_t digits = 0;
            while (digits < 6 && at + 2 + digits < name.size() && hexValue(name[at + 2 + digits]) >= 0) {
                value = value * 16 + static_cast<std::uint32_t>(hexValue(name[at + 2 + digits]));
                ++digits;
            }
            std::size_t const end = at + 2 + digits;
            if (digits >= 4 && end < name.size() && name[end] == '_' && value <= 0x10FFFF &&
                (value < 0xD800 || value > 0xDFFF)) {
                common::xmltext::appendUtf8(key, value);
                at = end + 1;
                continue;
            }
        }
        key.push_back(name[at]);
        ++at;
    }
    return key;
}

}  // namespace jsonxmlconvert

namespace xmljson {

char const* const xml2json_text_additional_name = "#text";
char const* const xml2json_attribute_name_prefix = "@";

using Allocator = rapidjson::Document::AllocatorType;

void xml2json_add_attributes(rapidxml::xml_node<>* node, rapidjson::Value& object, Allocator& allocator) {
    std::string key;
    for (rapidxml::xml_attribute<>* attribute = node->first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
        key.assign(xml2json_attribute_name_prefix);
        key.append(jsonxmlconvert::keyOfXmlName({attribute->name(), attribute->name_size()}));
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
        rapidjson::Value value(attribute->value(), static_cast<rapidjson::SizeType>(attribute->value_size()),
                               allocator);
        object.AddMember(name, value, allocator);
    }
}

namespace {

rapidjson::Value textValue(rapidxml::xml_base<>* node, Allocator& allocator) {
    return rapidjson::Value(node->value(), static_cast<rapidjson::SizeType>(node->value_size()), allocator);
}

std::string childKey(rapidxml::xml_node<>* child) {
    if (child->type() == rapidxml::node_element) {
        return jsonxmlconvert::keyOfXmlName({child->name(), child->name_size()});
    }
    return xml2json_text_additional_name;
}

}  // namespace

void xml2json_traverse_node(rapidxml::xml_node<>* node, rapidjson::Value& out, Allocator& allocator) {
    switch (node->type()) {
        case rapidxml::node_data:
        case rapidxml::node_cdata:
            out = textValue(node, allocator);
            return;
        case rapidxml::node_element:
            break;
        default:
            std::cerr << "err data!!" << std::endl;
            out.SetObject();
            return;
    }
    rapidxml::xml_node<>* const first = node->first_node();
    bool const hasAttributes = node->first_attribute() != nullptr;
    if (first == nullptr && !hasAttributes) {
        out.SetNull();
        return;
    }
    if (first != nullptr && first->next_sibling() == nullptr && first->type() == rapidxml::node_data) {
        if (!hasAttributes) {
            out = textValue(first, allocator);
            return;
        }
        out.SetObject();
        rapidjson::Value text = textValue(first, allocator);
        out.AddMember(rapidjson::StringRef(xml2json_text_additional_name), text, allocator);
        xml2json_add_attributes(node, out, allocator);
        return;
    }

    out.SetObject();
    xml2json_add_attributes(node, out, allocator);
    // Where each child key's member stands: attributes come before and never take part in the
    // merging of repeated names. An index rather than a search keeps many siblings linear.
    std::unordered_map<std::string, rapidjson::SizeType> memberOf;
    for (rapidxml::xml_node<>* child = first; child != nullptr; child = child->next_sibling()) {
        std::string key = childKey(child);
        rapidjson::Value value;
        xml2json_traverse_node(child, value, allocator);
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
        auto const known = memberOf.find(key);
        if (known == memberOf.end()) {
            memberOf.emplace(std::move(key), out.MemberCount());
            out.AddMember(name, value, allocator);
            continue;
        }
        // A repeated name: its member leaves its place (the last member moves into it, as
        // RapidJSON's removal does) and comes back last as an array.
        rapidjson::SizeType const place = known->second;
        rapidjson::SizeType const last = out.MemberCount() - 1;
        auto const earlier = out.MemberBegin() + place;
        if (place != last) {
            auto const moved = out.MemberBegin() + last;
            memberOf[std::string(moved->name.GetString(), moved->name.GetStringLength())] = place;
        }
        known->second = last;
        rapidjson::Value merged;
        merged.Swap(earlier->value);
        out.RemoveMember(earlier);
        if (!merged.IsArray()) {
            rapidjson::Value single;
            single.Swap(merged);
            merged.SetArray();
            merged.PushBack(single, allocator);
        }
        merged.PushBack(value, allocator);
        out.AddMember(name, merged, allocator);
    }
}

namespace {

// RapidJSON's writer appends straight to the result text: no second buffer and no final copy.
class StringOutput {
public:
    using Ch = char;
    explicit StringOutput(std::string& text) : text_(text) {}
    void Put(char c) { text_.push_back(c); }
    void Flush() {}

private:
    std::string& text_;
};

// The JSON document of the text. The parsed XML and its private copy are gone when it returns, so
// they never stay alongside the written JSON text.
rapidjson::Document readDocument(char const* xml, std::string_view text) {
    // RapidXML parses in place; the caller's text stays as it was.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    rapidxml::xml_document<> document;
    try {
        // Closing tags are checked against their elements: "<a></b>" is malformed, not "<a></a>".
        document.parse<rapidxml::parse_validate_closing_tags>(copy.data());
    } catch (rapidxml::parse_error const& error) {
        // Point the error into the caller's text: the copy goes away with this call.
        std::ptrdiff_t const offset = error.where<char>() - copy.data();
        throw rapidxml::parse_error(error.what(), const_cast<char*>(xml + offset));
    }

    rapidjson::Document json;
    json.SetObject();
    Allocator& allocator = json.GetAllocator();
    for (rapidxml::xml_node<>* node = document.first_node(); node != nullptr; node = node->next_sibling()) {
        std::string const key = jsonxmlconvert::keyOfXmlName({node->name(), node->name_size()});
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
        rapidjson::Value value;
        xml2json_traverse_node(node, value, allocator);
        json.AddMember(name, value, allocator);
    }
    return json;
}

}  // namespace

std::string xml2json(char const* xml) {
    std::string_view const text = xml != nullptr ? std::string_view(xml) : std::string_view();
    std::size_t const deep = jsonxmlconvert::xmlNestingBeyond(text, jsonxmlconvert::maxNesting);
    if (deep != std::string_view::npos) {
        throw rapidxml::parse_error("elements nested too deeply", const_cast<char*>(xml + deep));
    }
    rapidjson::Document const json = readDocument(xml, text);
    std::string result;
    // JSON of an XML text is about as long as the text; one reservation usually serves.
    result.reserve(text.size() + text.size() / 8 + 16);
    StringOutput output(result);
    rapidjson::Writer<StringOutput> writer(output);
    json.Accept(writer);
    return result;
}

}  // namespace xmljson

namespace jsonxmlconvert {

namespace {

namespace pt = ::boost::property_tree;

unsigned long lineAt(std::string const& text, std::size_t offset) {
    return static_cast<unsigned long>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) +
           1;
}

pt::ptree readXml(std::string const& xml) {
    std::size_t const deep = xmlNestingBeyond(xml, maxNesting);
    if (deep != std::string_view::npos) {
        throw pt::xml_parser_error("elements nested too deeply", "", lineAt(xml, deep));
    }
    pt::ptree tree;
    std::istringstream in(xml);
    pt::read_xml(in, tree, pt::xml_parser::trim_whitespace);
    return tree;
}

std::string writeXml(pt::ptree const& tree) {
    std::ostringstream out;
    pt::write_xml(out, tree, pt::xml_writer_make_settings<std::string>('\0', 0, "utf-8"));
    return out.str();
}

constexpr char kAttributes[] = "<xmlattr>";
constexpr char kComment[] = "<xmlcomment>";
constexpr char kText[] = "<xmltext>";

bool isBoostMarker(std::string const& key) {
    return key == kAttributes || key == kComment || key == kText;
}

// A comment may hold neither "--" nor a last "-".
std::string commentText(std::string const& text) {
    std::string out = common::xmltext::fromUtf8(text);
    for (std::size_t at = out.find("--"); at != std::string::npos; at = out.find("--", at)) {
        out.insert(at + 1, " ");
    }
    if (!out.empty() && out.back() == '-') {
        out.push_back(' ');
    }
    return out;
}

// The tree as the XML writer needs it: keys as names (array elements, which have empty names in
// a property tree, as "item", so that an empty one is written <item/> rather than "</>", which the
// textual renaming would turn into a stray closing tag) and texts XML can carry. Below the top,
// Boost's markers keep their meaning; an attribute named twice comes out as a child element, as
// an element cannot carry it twice.
pt::ptree writableTree(pt::ptree const& tree, bool top) {
    pt::ptree out;
    out.data() = common::xmltext::fromUtf8(tree.data());
    std::vector<std::pair<std::string, pt::ptree>> repeated;
    for (auto const& child : tree) {
        std::string const& key = child.first;
        if (!top && key == kAttributes) {
            pt::ptree attributes;
            std::vector<std::string> names;
            for (auto const& attribute : child.second) {
                std::string name = attribute.first.empty() ? "item" : xmlNameOfKey(attribute.first);
                if (std::find(names.begin(), names.end(), name) != names.end()) {
                    repeated.emplace_back(name, writableTree(attribute.second, false));
                    continue;
                }
                names.push_back(name);
                attributes.push_back(pt::ptree::value_type(
                    name, pt::ptree(common::xmltext::fromUtf8(attribute.second.data()))));
            }
            out.push_back(pt::ptree::value_type(key, std::move(attributes)));
        } else if (!top && key == kComment) {
            out.push_back(pt::ptree::value_type(key, pt::ptree(commentText(child.second.data()))));
        } else if (!top && key == kText) {
            out.push_back(
                pt::ptree::value_type(key, pt::ptree(common::xmltext::fromUtf8(child.second.data()))));
        } else {
            out.push_back(pt::ptree::value_type(key.empty() ? "item" : xmlNameOfKey(key),
                                                writableTree(child.second, false)));
        }
    }
    for (auto& [name, value] : repeated) {
        out.push_back(pt::ptree::value_type(name, std::move(value)));
    }
    return out;
}

// The tree with every escaped name read back into its key; Boost's markers stay as they are.
void readBackNames(pt::ptree& tree) {
    bool escaped = false;
    for (auto& child : tree) {
        readBackNames(child.second);
        escaped = escaped || child.first.find("_x") != std::string::npos;
    }
    if (!escaped) {
        return;
    }
    pt::ptree renamed;
    renamed.data().swap(tree.data());
    for (auto& child : tree) {
        std::string const key = isBoostMarker(child.first) ? child.first : keyOfXmlName(child.first);
        renamed.push_back(pt::ptree::value_type(key, pt::ptree()))->second.swap(child.second);
    }
    tree.swap(renamed);
}

}  // namespace

namespace boost {

std::string jsonToXML(std::string const& json, bool) {
    if (json.empty()) {
        return {};
    }
    std::size_t const deep = jsonNestingBeyond(json, maxNesting);
    if (deep != std::string_view::npos) {
        throw pt::json_parser_error("objects and arrays nested too deeply", "", lineAt(json, deep));
    }
    pt::ptree tree;
    std::istringstream in(json);
    pt::read_json(in, tree);
    std::string const xml = writeXml(writableTree(tree, true));
    return common::StringUtils::Replace(common::StringUtils::Replace(xml, "<>", "<item>"), "</>", "</item>");
}

std::string xmlToJSON(std::string const& xml) {
    pt::ptree tree = readXml(xml);
    readBackNames(tree);
    std::ostringstream out;
    pt::write_json(out, tree, false);
    return out.str();
}

std::string xmlToXmlOneLine(std::string const& xml) {
    return writeXml(readXml(xml));
}

}  // namespace boost

namespace xmljson {

std::string xmlToJSON(std::string const& xml) {
    std::string const oneLine = boost::xmlToXmlOneLine(xml);
    return ::xmljson::xml2json(oneLine.c_str());
}

}  // namespace xmljson

}  // namespace jsonxmlconvert
