// The authenticity switches of a request settled into the "processAuth" mask. Objects are compared
// by their compact text, which lists members by name and writes signed and unsigned numbers alike.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "common/processing/authenticity_params.h"

namespace {

using processparams::authParamsToProcessAuth;

// A malformed text is reported but does not end the test, so the caller goes on with whatever was
// read. The builder's default settings accept a root that is neither an object nor an array, which
// the "null" and "5" inputs need.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// An empty indentation puts the whole value on one line. Comparing the Json::Value objects
// directly would be too strict: jsoncpp looks at the stored type first, so a signed 5 from the
// parser differs from an unsigned 5 set by code.
std::string text(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

TEST(AuthParamsToProcessAuth, Cases) {
    // An empty `out` marks a case that is checked by its two members instead of by its text.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The default mask 32744191 is 0x1F3A2FF. Turning checkLiveness off clears 0x200000 and
    // turning checkStatusOnly on sets 0x80000000, which gives 0x81D3A2FF, or 2178130687. In the
    // same way checkKinegram 0 clears 0x20000 and checkLetterScreen 1 sets 0x40000, hence
    // 32875263. Once authParams is present, even as null, the result starts from the default and
    // the given mask is dropped.
    const Case cases[] = {
        {"nothing given: every default", "{}", R"({"processAuth": 32744191, "checkAuth": true})"},
        {"checks off", R"({"checkAuth": false, "processAuth": 7})",
         R"({"checkAuth": false, "processAuth": 0})"},
        {"a mask alone stays", R"({"processAuth": 5})", R"({"processAuth": 5, "checkAuth": true})"},
        {"an empty mask", R"({"processAuth": 0})", R"({"processAuth": 0, "checkAuth": false})"},
        {"switches override the mask", R"({"processAuth": 5, "authParams": {}})",
         R"({"processAuth": 32744191, "authParams": {}, "checkAuth": true})"},
        {"a null authParams counts", R"({"processAuth": 5, "authParams": null})",
         R"({"processAuth": 32744191, "authParams": null, "checkAuth": true})"},
        {"switches off and on", R"({"authParams": {"checkLiveness": false, "checkStatusOnly": true}})",
         R"({"authParams": {"checkLiveness": false, "checkStatusOnly": true}, "processAuth": 2178130687,
             "checkAuth": true})"},
        {"a number counts as a boolean", R"({"authParams": {"checkKinegram": 0, "checkLetterScreen": 1}})",
         R"({"authParams": {"checkKinegram": 0, "checkLetterScreen": 1}, "processAuth": 32875263,
             "checkAuth": true})"},
        {"every switch off", R"({"authParams": {"checkLiveness": false, "checkUVLuminiscence": false,
             "checkIRB900": false, "checkImagePatterns": false, "checkFibers": false, "checkExtMRZ": false,
             "checkExtOCR": false, "checkSecurityText": false, "checkAxial": false, "checkBarcodeFormat": false,
             "checkIRVisibility": false, "checkIPI": false, "checkPhotoEmbedding": false,
             "checkPhotoComparison": false, "checkPhotoArea": false, "checkKinegram": false,
             "checkFingerprintComparison": false, "checkEncryptedIPI": false}})",
         ""},
        {"full authenticity with a number", R"({"scenario": "FullAuth", "checkAuth": 0, "processAuth": 3})",
         R"({"scenario": "FullAuth", "checkAuth": false, "processAuth": 0})"},
        {"full authenticity without checkAuth", R"({"scenario": "FullAuth", "processAuth": 3})",
         R"({"scenario": "FullAuth", "checkAuth": true, "processAuth": 3})"},
        {"the scenario name is case-sensitive", R"({"scenario": "fullauth", "checkAuth": 0})",
         R"({"scenario": "fullauth", "checkAuth": 0, "processAuth": 0})"},
        {"lower-case scenario otherwise like {}", R"({"scenario": "fullauth"})",
         R"({"scenario": "fullauth", "processAuth": 32744191, "checkAuth": true})"},
        {"a null object becomes one", "null", R"({"processAuth": 32744191, "checkAuth": true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value value = parse(c.in);
        // The value is changed in place, so a null root has to come back as an object.
        authParamsToProcessAuth(value);
        if (c.out.empty()) {
            EXPECT_EQ(value["processAuth"].asUInt64(), 0u);
            EXPECT_FALSE(value["checkAuth"].asBool()) << "a mask of 0 gives checkAuth false";
            continue;
        }
        // The expected text takes the same way through parser and writer, so its line breaks,
        // spaces and member order do not matter.
        EXPECT_EQ(text(value), text(parse(c.out)));
    }
}

// The status-only switch is the top bit of a 32-bit word: 0x01F3A2FF becomes 0x81F3A2FF. Kept in a
// signed int the mask would be negative, and isUInt64 would be false.
TEST(AuthParamsToProcessAuth, TheStatusOnlyBitStaysPositive) {
    Json::Value value = parse(R"({"authParams": {"checkStatusOnly": true}})");
    authParamsToProcessAuth(value);
    EXPECT_TRUE(value["processAuth"].isUInt64());
    EXPECT_EQ(value["processAuth"].asUInt64(), 0x81F3A2FFu);
}

TEST(AuthParamsToProcessAuth, WrongTypesRaiseJsoncppErrors) {
    // A null root is accepted by the cases above, but an array or a plain number is not. Numbers
    // pass as booleans while texts do not, and a negative mask has no unsigned value.
    const char* const texts[] = {
        R"({"authParams": [true]})",
        R"({"authParams": "checkKinegram"})",
        R"({"authParams": {"checkKinegram": "yes"}})",
        R"({"checkAuth": "yes"})",
        R"({"processAuth": -1})",
        R"({"processAuth": "5"})",
        R"({"scenario": ["FullAuth"]})",
        "[]",
        "5",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Parsing stays outside the expectation, so that an exception from it cannot pass for one
        // from the conversion.
        Json::Value value = parse(text);
        EXPECT_THROW(authParamsToProcessAuth(value), Json::LogicError);
    }
}

}  // namespace
