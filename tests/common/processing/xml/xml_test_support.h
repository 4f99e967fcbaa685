// Helpers for the XML result writer's tests: a serializer on a fixed clock, writing one container
// into a text that xmllint must accept, and reading the text back with tinyxml2.
#pragma once

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/processing/xml/xml_serializer.h"
#include "support/tools.h"

namespace xml_test {

// 2021-07-04T09:05:03.250 UTC: the milliseconds must not show.
inline std::chrono::system_clock::time_point fixedTime() {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1625389503250LL));
}

inline void useFixedClock(XmlSerializerInternal& serializer) {
    serializer.setClock([] { return fixedTime(); });
}

// Fails the test when xmllint does not accept the text as a well-formed document.
inline void expectWellFormed(const std::string& text) {
    paravon_test::TempDir dir;
    std::string const path = dir.file("result.xml");
    paravon_test::writeFile(path, text);
    EXPECT_TRUE(paravon_test::runTool("xmllint --noout '" + path + "' 2>&1").ok) << text.substr(0, 2000);
}

inline TResultContainer containerOf(int type, const void* payload, uint32_t length, int page = 0) {
    TResultContainer container{};
    container.result_type = type;
    container.buffer = const_cast<void*>(payload);
    container.buf_length = length;
    container.page_idx = page;
    return container;
}

// The text the vector form writes (without its terminating zero), checked with xmllint; empty
// when nothing was written.
inline std::string writeXml(XmlSerializerInternal& serializer, int type, const void* payload, uint32_t length,
                            int page = 0) {
    TResultContainer container = containerOf(type, payload, length, page);
    std::vector<char> out;
    serializer.serialize(container, out);
    if (out.empty()) {
        return std::string();
    }
    EXPECT_EQ(out.back(), '\0');
    std::string text(out.data(), out.size() - 1);
    // A document of declaration and comment alone has no root element, which XML requires; its
    // prolog is checked with a root put after it.
    expectWellFormed(text.find("<!--Quorvex Reader result file--><") == std::string::npos ? text + "<root/>"
                                                                                          : text);
    return text;
}

// A parsed result document.
class Parsed {
public:
    explicit Parsed(const std::string& text) {
        ok_ = doc_.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS;
    }
    bool ok() const { return ok_; }
    tinyxml2::XMLElement* root() { return doc_.RootElement(); }

private:
    tinyxml2::XMLDocument doc_;
    bool ok_ = false;
};

// The names of an element's children, in order.
inline std::vector<std::string> childNames(const tinyxml2::XMLElement* element) {
    std::vector<std::string> names;
    for (auto* child = element == nullptr ? nullptr : element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        names.emplace_back(child->Name());
    }
    return names;
}

inline bool contains(const std::string& text, const std::string& wanted) {
    return text.find(wanted) != std::string::npos;
}

inline std::string textOf(const tinyxml2::XMLElement* element) {
    return element == nullptr || element->GetText() == nullptr ? std::string() : element->GetText();
}

}  // namespace xml_test
