// Base45: the RFC 9285 examples both ways, lower-case input, and every way a text can be refused
// (impossible length, a character outside the alphabet, a group too large for its bytes).
#include "common/strings/base45.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base45, RfcExamplesRoundTrip) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"AB", "BB8"},
        {"Hello!!", "%69 VD92EX0"},
        {"base-45", "UJCLQE7W581"},
        {"ietf!", "QED8WEX0"},
        {"A", "K1"},
        {std::string("\xFF\xFF", 2), "FGW"},
        {std::string("\x00\x00", 2), "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string encoded;
        ASSERT_EQ(common::base45::encode(c.bytes, encoded), 0);
        EXPECT_EQ(encoded, c.text);
        std::string decoded = "stale";
        ASSERT_EQ(common::base45::decode(c.text, decoded), 0);
        EXPECT_EQ(decoded, c.bytes);
    }
}

TEST(Base45, LowerCaseLettersReadAsCapitals) {
    std::string decoded;
    ASSERT_EQ(common::base45::decode("bb8", decoded), 0);
    EXPECT_EQ(decoded, "AB");
    ASSERT_EQ(common::base45::decode("qed8wex0", decoded), 0);
    EXPECT_EQ(decoded, "ietf!");
}

TEST(Base45, EmptyInputIsRefusedAndOutputKept) {
    std::string out = "kept";
    EXPECT_EQ(common::base45::encode("", out), -1);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(common::base45::decode("", out), -1);
    EXPECT_EQ(out, "kept");
}

TEST(Base45, RefusedTexts) {
    struct Case {
        const char* name;
        std::string text;
        bool outputKept;      // refused before decoding anything
        std::string decoded;  // what the groups before the bad one gave
    };
    const Case cases[] = {
        {"length 1", "B", true, ""},
        {"length 4", "BB8B", true, ""},
        {"length 7", "BB8BB8B", true, ""},
        {"bracket", "[B8", false, ""},
        {"brace", "B{8", false, ""},
        {"underscore", "BB_", false, ""},
        {"high byte", "BB\x80", false, ""},
        {"bad second group", "BB8!!!", false, "AB"},
        // A triplet above 65535 or a final pair above 255 encodes no bytes.
        {"triplet 65536", "GGW", false, ""},
        {"triplet 91124", ":::", false, ""},
        {"triplet after a good one", "BB8GGW", false, "AB"},
        {"pair 256", "V5", false, ""},
        {"pair 2024", "::", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "kept";
        EXPECT_EQ(common::base45::decode(c.text, out), -1);
        EXPECT_EQ(out, c.outputKept ? "kept" : c.decoded);
    }
}

TEST(Base45, LargestValuesOfEachWidthDecode) {
    std::string out;
    ASSERT_EQ(common::base45::decode("U5", out), 0);  // 30 + 5 * 45 = 255
    EXPECT_EQ(out, "\xFF");
}

}  // namespace
