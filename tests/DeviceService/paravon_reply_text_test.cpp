// Tests of the reply-text writer: the escaped string content equals RapidJSON's writer byte for byte
// on every byte value, on random bytes of many lengths (around the eight-byte words and the steps in
// which the output grows) and on bytes that all need the longest escape; a JSON parser reads it back.
#include "DeviceService/paravon_reply_text.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

// RapidJSON's string content for the bytes, without the quotation marks.
std::string rapidJsonContent(const std::string& bytes) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()));
    return std::string(buffer.GetString() + 1, buffer.GetSize() - 2);
}

std::string ourContent(const std::string& bytes, const std::string& before = "") {
    std::string out = before;
    paravon::AppendJsonStringContent(out, bytes);
    return out;
}

TEST(ReplyText, EveryByteValueIsWrittenAsRapidJsonWritesIt) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        EXPECT_EQ(ourContent(one), rapidJsonContent(one));
    }
    const std::string edges("\x00\x22\x5C\x0A\x1B\x7F\x80\xFF/", 9);
    EXPECT_EQ(ourContent(edges), "\\u0000\\\"\\\\\\n\\u001B\x7F\x80\xFF/");
    // Appends behind what the text already holds.
    EXPECT_EQ(ourContent("a\"b", "x:"), "x:a\\\"b");
    EXPECT_EQ(ourContent(""), "");
}

TEST(ReplyText, RandomAndWorstCaseBytesMatchRapidJson) {
    std::mt19937 random(11);
    struct Case {
        const char* name;
        int lowest;  // byte values drawn from [lowest, highest]
        int highest;
    } cases[] = {
        {"any byte", 0, 255},
        {"mostly plain", 0x1C, 0x7F},
        {"only control bytes", 0, 0x1F},
        {"quotes and backslashes", 0x22, 0x22},
    };
    const std::vector<std::size_t> sizes = {1, 7, 8, 9, 15, 16, 17, 4095, 4096, 4097, 8191, 8200, 70000};
    for (const auto& c : cases) {
        std::uniform_int_distribution<int> byte(c.lowest, c.highest);
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
            std::string bytes(size, '\0');
            for (auto& b : bytes) {
                b = static_cast<char>(byte(random));
            }
            if (c.lowest == 0x22) {
                for (std::size_t i = 0; i < size; i += 2) {
                    bytes[i] = '\\';
                }
            }
            EXPECT_EQ(ourContent(bytes), rapidJsonContent(bytes));
        }
    }
}

TEST(ReplyText, ImageReplyReadsBackToTheBytes) {
    EXPECT_EQ(paravon::ImageReplyText({}), "{\"result\": false}");
    std::vector<unsigned char> bytes;
    for (int round = 0; round < 300; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<unsigned char>(b));
        }
    }
    const std::string reply = paravon::ImageReplyText(bytes);
    rapidjson::Document parsed;
    parsed.Parse(reply.data(), reply.size());
    ASSERT_TRUE(parsed.IsObject() && parsed.HasMember("result") && parsed["result"].IsString());
    EXPECT_EQ(std::string(parsed["result"].GetString(), parsed["result"].GetStringLength()),
              std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(reply.rfind("{\"result\":\"", 0), 0u);
}

}  // namespace
