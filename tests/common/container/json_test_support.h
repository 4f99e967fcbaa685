// Helpers for tests of the records' JSON forms: parse a text, write a value compactly, write a
// record, read a record from a text, and read a packed member by value. Include this after the
// JSON headers of the records under test, so that `written` and `readText` see their overloads.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace paravon::test::json {

using namespace common::container::json;

inline rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text.substr(0, 200);
    return document;
}

inline std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// A packed record's pointer member by value: gtest's macros would bind it to a reference.
template <class T>
T valueOf(T value) {
    return value;
}

template <class Record>
std::string written(const Record& record) {
    rapidjson::Document document;
    return compact(ToJson(record, document.GetAllocator()));
}

template <class Record>
bool readText(const std::string& text, Record& record) {
    rapidjson::Document document = parse(text);
    return FromJson(document, record);
}

}  // namespace paravon::test::json
