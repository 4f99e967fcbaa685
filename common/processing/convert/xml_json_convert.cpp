// The XML and JSON text converters. Every text is checked for its nesting depth before a parser
// sees it, since RapidXML, Boost's readers and writers and RapidJSON's writer all recurse once per
// level; a refused text throws the same error type as a malformed one.
#include "common/processing/convert/xml_json_convert.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string_view>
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

namespace xmljson {

char const* const xml2json_text_additional_name = "#text";
char const* const xml2json_attribute_name_prefix = "@";

using Allocator = rapidjson::Document::AllocatorType;

void xml2json_add_attributes(rapidxml::xml_node<>* node, rapidjson::Value& object, Allocator& allocator) {
    std::string key;
    for (rapidxml::xml_attribute<>* attribute = node->first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
        key.assign(xml2json_attribute_name_prefix);
        key.append(attribute->name(), attribute->name_size());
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

std::string_view childKey(rapidxml::xml_node<>* child) {
    if (child->type() == rapidxml::node_element) {
        return {child->name(), child->name_size()};
    }
    return xml2json_text_additional_name;
}

// The member of a child key among the members from `first` on: attributes come before and never
// take part in the merging of repeated names.
rapidjson::Value::MemberIterator findChildMember(rapidjson::Value& object, rapidjson::SizeType first,
                                                 std::string_view key) {
    for (auto it = object.MemberBegin() + first; it != object.MemberEnd(); ++it) {
        if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == key) {
            return it;
        }
    }
    return object.MemberEnd();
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
    rapidjson::SizeType const firstChildMember = out.MemberCount();
    for (rapidxml::xml_node<>* child = first; child != nullptr; child = child->next_sibling()) {
        std::string_view const key = childKey(child);
        rapidjson::Value value;
        xml2json_traverse_node(child, value, allocator);
        rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
        auto const earlier = findChildMember(out, firstChildMember, key);
        if (earlier == out.MemberEnd()) {
            out.AddMember(name, value, allocator);
            continue;
        }
        // A repeated name: its member leaves its place (the last member moves into it, as
        // RapidJSON's removal does) and comes back last as an array.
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
        document.parse<0>(copy.data());
    } catch (rapidxml::parse_error const& error) {
        // Point the error into the caller's text: the copy goes away with this call.
        std::ptrdiff_t const offset = error.where<char>() - copy.data();
        throw rapidxml::parse_error(error.what(), const_cast<char*>(xml + offset));
    }

    rapidjson::Document json;
    json.SetObject();
    Allocator& allocator = json.GetAllocator();
    for (rapidxml::xml_node<>* node = document.first_node(); node != nullptr; node = node->next_sibling()) {
        rapidjson::Value name(node->name(), static_cast<rapidjson::SizeType>(node->name_size()), allocator);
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

// Array elements have empty names in a property tree. They are named "item" in the tree itself,
// so that an empty element is written as <item/>: written nameless it would come out as "</>",
// which the textual renaming would turn into a stray closing tag.
void nameArrayElements(pt::ptree& tree) {
    bool nameless = false;
    for (auto& child : tree) {
        nameArrayElements(child.second);
        nameless = nameless || child.first.empty();
    }
    if (!nameless) {
        return;
    }
    pt::ptree renamed;
    renamed.data().swap(tree.data());
    for (auto& child : tree) {
        pt::ptree& slot =
            renamed.push_back(pt::ptree::value_type(child.first.empty() ? "item" : child.first, pt::ptree()))
                ->second;
        slot.swap(child.second);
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
    nameArrayElements(tree);
    std::string const xml = writeXml(tree);
    return common::StringUtils::Replace(common::StringUtils::Replace(xml, "<>", "<item>"), "</>", "</item>");
}

std::string xmlToJSON(std::string const& xml) {
    pt::ptree const tree = readXml(xml);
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
