// Tests of the reply-text writer: the escaped string content equals RapidJSON's writer byte for byte
// on every byte value, on random bytes of many lengths (around the blocks of sixteen bytes and the
// steps in which the output grows) and on bytes that all need the longest escape; a JSON parser reads
// it back; the replies are written into the room a reply has.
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
    const std::vector<std::size_t> sizes = {1,  7,  8,    9,    15,   16,   17,   31,   32,   33,   47,
                                            48, 49, 4079, 4080, 4095, 4096, 4097, 8191, 8200, 70000};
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

// The reply of a result text is the document {"result": text} as RapidJSON writes it, every byte
// value included; written over a reply that has the room, it stays in that room.
TEST(ReplyText, TextResultIsRapidJsonsDocumentAndWrittenInTheRoomThere) {
    std::string text;
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 256; ++b) {
            text.push_back(static_cast<char>(b));
        }
    }
    rapidjson::Document document(rapidjson::kObjectType);
    rapidjson::Value value;
    value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), document.GetAllocator());
    document.AddMember("result", value, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);

    std::string reply = "{\"result\": false}";
    reply.reserve(1 << 20);
    const char* room = reply.data();
    paravon::WriteTextResult(reply, text);
    EXPECT_EQ(reply, std::string(buffer.GetString(), buffer.GetSize()));
    EXPECT_EQ(reply.data(), room);

    const std::vector<unsigned char> bytes(text.begin(), text.end());
    paravon::WriteImageReply(reply, bytes.data(), bytes.size());
    EXPECT_EQ(reply, paravon::ImageReplyText(bytes));
    EXPECT_EQ(reply.data(), room);
    paravon::WriteImageReply(reply, nullptr, 0);
    EXPECT_EQ(reply, "{\"result\": false}");
}

}  // namespace
