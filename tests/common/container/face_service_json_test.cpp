// The face-service binary form: byte vectors against an independent Python writer of the layout,
// round trips, and truncated or garbage input (run under AddressSanitizer).
#include "common/container/json/images/face_service_json.h"
#include "common/container/jsoncpp_convert.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using common::container::ServiceDataSerialization;
using Entry = ServiceDataSerialization::ImageEntry;
using Bytes = std::vector<unsigned char>;

// Face types appear in these tests as plain numbers, the same numbers the JSON requests carry in
// "type". The cast checks no range, so a mistyped number goes straight into the entry.
eInputFaceType face(int value) {
    return static_cast<eInputFaceType>(value);
}

// The image pointer stays null because the binary tests work on encoded bytes alone. The data
// comes by value and is then moved, so a caller can pass a braced list or a named vector such as
// forty, which keeps its content.
Entry entry(int type, Bytes data, bool flip, int age = 0) {
    return Entry(face(type), nullptr, std::move(data), flip, age);
}

// Gives two lower-case digits per byte, high half first: 0xd8 becomes 'd' (13) and then '8'. The
// vectors are compared as text, so case and order have to match what the Python writer prints.
std::string hex(Bytes const& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Runs the Python writer with the default salt as its argument and turns its output into a map
// from vector name to hex text. The serializer must use the same salt when the results are
// compared, which SetUp arranges.
std::map<std::string, std::string> pythonVectors() {
    std::string const command = "/usr/bin/python3 '" PARAVON_SOURCE_DIR
                                "/tests/common/container/face_service_vectors.py' " +
                                std::string(common::container::kDefaultSalt);
    std::map<std::string, std::string> vectors;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty map is enough to report the failure, because the caller asserts the number of
    // vectors before it looks one up.
    if (pipe == nullptr) return vectors;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
    // The pipe is read to its end before pclose waits for the script, so the script cannot block
    // on a full pipe. A non-zero exit status fails the test even if some lines were printed.
    EXPECT_EQ(pclose(pipe), 0) << command;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts: its end becomes the text size, and start
        // then lands one past it, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t space = line.find(' ');
        // The name ends at the first space and the rest is the hex text. Lines without a space are
        // skipped, and a repeated name would keep its last value.
        if (space != std::string::npos) vectors[line.substr(0, space)] = line.substr(space + 1);
        start = end + 1;
    }
    return vectors;
}

class FaceServiceBinary : public ::testing::Test {
protected:
    // The salt is a global that both writing and reading use. It is reset before each test of this
    // fixture because UsesTheConfiguredKey leaves another one behind, which would change the bytes
    // in whichever test ran next.
    void SetUp() override {
        common::container::salt = common::container::kDefaultSalt;
    }
};

TEST_F(FaceServiceBinary, MatchesIndependentVectors) {
    auto const vectors = pythonVectors();
    // Has to stop the test here, since vectors.at() below throws for a name that is not in the
    // map.
    ASSERT_EQ(vectors.size(), 4u);

    std::vector<Entry> docOnly{entry(1, {0xff, 0xd8, 1, 2, 3}, true, 7)};
    Json::Value meta(Json::objectValue);
    meta["ageAtIssue"] = 33;
    meta["age"] = 41;
    EXPECT_EQ(hex(ServiceDataSerialization::serialize(docOnly, meta)), vectors.at("doc_only"));

    Bytes forty;
    for (int i = 0; i < 40; ++i) forty.push_back(static_cast<unsigned char>(i));
    // The entries come out of type order, one has no bytes, and one has type 4, which the round
    // trip test shows is not read back. The same call also covers null metadata, where the other
    // two calls pass an object.
    std::vector<Entry> mixed{entry(7, forty, false), entry(3, {}, true), entry(2, {0x10, 0x20}, false),
                             entry(5, {0xaa}, true), entry(4, {9, 9, 9}, true)};
    Json::Value none;
    EXPECT_EQ(hex(ServiceDataSerialization::serialize(mixed, none)), vectors.at("mixed_null_metadata"));

    std::vector<Entry> all{entry(1, {'A'}, false),        entry(2, {'B', 'B'}, true),
                           entry(3, {'C', 'C', 'C'}, false), entry(5, Bytes(4, 'D'), true),
                           entry(6, Bytes(5, 'E'), false), entry(7, Bytes(6, 'F'), true)};
    Json::Value sex(Json::objectValue);
    sex["sex"] = "F";
    EXPECT_EQ(hex(ServiceDataSerialization::serialize(all, sex)), vectors.at("all_faces"));
}

TEST_F(FaceServiceBinary, UsesTheConfiguredKey) {
    std::vector<Entry> entries{entry(1, {1, 2, 3}, false)};
    Json::Value none;
    Bytes const withDefault = ServiceDataSerialization::serialize(entries, none);
    // Five characters are refused and the salt in force stays as it was; the eight characters
    // below are accepted. Eight is also the period with which the key repeats over the data.
    EXPECT_FALSE(common::container::setSalt("short"));
    EXPECT_EQ(common::container::salt, common::container::kDefaultSalt);
    ASSERT_TRUE(common::container::setSalt("ABCDEFGH"));
    Bytes const withOther = ServiceDataSerialization::serialize(entries, none);
    // The key is combined with the bytes by exclusive or, so another key changes the values but
    // not the length.
    ASSERT_EQ(withOther.size(), withDefault.size());
    EXPECT_NE(withOther, withDefault);
    // The last written byte is the first plain byte (L's low byte, 3) under the key's first character.
    EXPECT_EQ(withOther.back(), 3 ^ 'A');
    // Reading takes the key from the same global, so this works while "ABCDEFGH" is still set;
    // with the default restored, the length field would decode to something else.
    ServiceDataSerialization read(const_cast<Bytes&>(withOther));
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(std::get<2>(read.images[0]), (Bytes{1, 2, 3}));
}

TEST_F(FaceServiceBinary, NoEntriesGivesEmptyAndEmptyReadsFalse) {
    // Metadata alone does not make a binary form: without entries the result is empty and the age
    // is not carried over.
    ServiceDataSerialization object;
    object.metadata["age"] = 20;
    Bytes bytes = object.Serialize();
    EXPECT_TRUE(bytes.empty());
    ServiceDataSerialization other;
    // Non-default values are put in first, so the checks after the failed read show that
    // Deserialize resets the depth data, the scale (to 0.001) and the metadata even when it
    // returns false.
    other.depthData = "abc";
    other.depthScale = 2.0;
    other.metadata["x"] = 1;
    EXPECT_FALSE(other.Deserialize(bytes));
    EXPECT_TRUE(other.depthData.empty());
    EXPECT_DOUBLE_EQ(other.depthScale, 0.001);
    EXPECT_TRUE(other.metadata.isNull());
}

TEST_F(FaceServiceBinary, RoundTripKeepsEntriesAndTakesAgesFromMetadata) {
    ServiceDataSerialization object;
    // Type 4 comes last on purpose for the loop below: it is dropped on writing or reading, and
    // because the other six are in ascending order, index i means the same entry in read.images
    // and object.images.
    object.images = {entry(1, {'A'}, true, 99), entry(2, {'B', 'B'}, false), entry(3, {'C'}, true),
                     entry(5, {'D'}, true, 5),  entry(6, {'E'}, false),      entry(7, {'F', 'G'}, true),
                     entry(4, {'X'}, true)};
    object.metadata["age"] = 40;
    object.metadata["ageAtIssue"] = 30;
    object.metadata["sex"] = "M";
    Bytes bytes = object.Serialize();

    ServiceDataSerialization read(bytes);
    ASSERT_EQ(read.images.size(), 6u);
    int const types[] = {1, 2, 3, 5, 6, 7};
    // The entries' own ages, such as 99 for type 1, are not restored. Types 1 and 2 take
    // ageAtIssue (30), type 3 takes age (40), and types 5, 6 and 7 get 0, even though type 5 went
    // in with 5.
    int const ages[] = {30, 30, 40, 0, 0, 0};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(std::get<0>(read.images[i]), types[i]);
        EXPECT_EQ(std::get<1>(read.images[i]), nullptr);
        EXPECT_EQ(std::get<2>(read.images[i]), std::get<2>(object.images[i]));
        EXPECT_EQ(std::get<3>(read.images[i]), std::get<3>(object.images[i]));
        EXPECT_EQ(std::get<4>(read.images[i]), ages[i]);
    }
    EXPECT_EQ(read.metadata, object.metadata);
}

TEST_F(FaceServiceBinary, AgeLookupsAddNullMembers) {
    std::vector<Entry> entries{entry(1, {'A'}, false), entry(3, {'B'}, false)};
    Json::Value meta(Json::objectValue);
    meta["sex"] = "F";
    Bytes bytes = ServiceDataSerialization::serialize(entries, meta);
    std::vector<Entry> out;
    Json::Value back;
    ASSERT_TRUE(ServiceDataSerialization::deserialize(out, back, bytes));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<4>(out[0]), 0);
    // The membership checks must precede back["age"], because operator[] on a non-const
    // Json::Value inserts a null member itself and would make them pass regardless of what
    // deserialize did.
    ASSERT_TRUE(back.isMember("age"));
    ASSERT_TRUE(back.isMember("ageAtIssue"));
    EXPECT_TRUE(back["age"].isNull());
    EXPECT_EQ(back["sex"].asString(), "F");
}

TEST_F(FaceServiceBinary, LivePortraitWithoutBytesIsWrittenButNotRead) {
    std::vector<Entry> entries{entry(3, {}, true)};
    Json::Value none;
    Bytes bytes = ServiceDataSerialization::serialize(entries, none);
    // An entry without image bytes still takes space, and so do null metadata: 34 bytes are
    // written. Reading them succeeds, yet gives no entry and leaves the metadata null.
    ASSERT_EQ(bytes.size(), 15u + 4u + 15u);
    std::vector<Entry> out;
    Json::Value back;
    EXPECT_TRUE(ServiceDataSerialization::deserialize(out, back, bytes));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(back.isNull());
}

TEST_F(FaceServiceBinary, ShortInputGivesTrueWithNothing) {
    // One to three bytes cannot hold the four-byte length of a first record. Unlike empty input,
    // this returns true; the output list is cleared, but metadata the caller already had is left
    // alone.
    for (size_t n = 1; n < 4; ++n) {
        Bytes bytes(n, 0x55);
        std::vector<Entry> out{entry(1, {1}, false)};
        Json::Value back(Json::objectValue);
        back["keep"] = 1;
        EXPECT_TRUE(ServiceDataSerialization::deserialize(out, back, bytes));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(back["keep"].asInt(), 1);
    }
}

TEST_F(FaceServiceBinary, TruncationsReadOnlyWhatIsWhole) {
    std::vector<Entry> entries{entry(1, Bytes(30, 0x11), true), entry(5, Bytes(20, 0x22), false)};
    Json::Value meta(Json::objectValue);
    meta["ageAtIssue"] = 12;
    Bytes const full = ServiceDataSerialization::serialize(entries, meta);
    // The written form is reversed, so a prefix of the plain form is a suffix of the written one.
    for (size_t keep = 1; keep <= full.size(); ++keep) {
        // Taking the tail of the written bytes keeps the key in step, because the key position
        // counts from the plain form's first byte, which is the last one written.
        Bytes part(full.end() - static_cast<std::ptrdiff_t>(keep), full.end());
        std::vector<Entry> out;
        Json::Value back;
        ASSERT_TRUE(ServiceDataSerialization::deserialize(out, back, part));
        for (auto const& e : out) {
            int const type = std::get<0>(e);
            EXPECT_TRUE(type == 1 || type == 5);
            // An entry is given whole or not at all, so a cut inside the 20 bytes of type 5 must
            // not produce a shorter image.
            EXPECT_EQ(std::get<2>(e).size(), type == 1 ? 30u : 20u);
        }
        if (keep == full.size()) {
            EXPECT_EQ(out.size(), 2u);
            EXPECT_EQ(std::get<4>(out[0]), 12);
        }
        // The first record needs 4 bytes of length, 1 more byte and 30 bytes of data, 35 in all.
        // With 34 or fewer, nothing can be complete.
        if (keep < 35) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(FaceServiceBinary, GarbageNeverReadsOutsideTheData) {
    // The fixed seed repeats the same 3000 inputs in each run, so a failing round can be
    // reproduced. Sizes run from 1 to 64, as empty input has its own result.
    std::mt19937 random(44);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(random() % 64 + 1);
        for (auto& b : bytes) b = static_cast<unsigned char>(random());
        // Small declared lengths now and then, so records and metadata are actually taken.
        if (round % 3 == 0 && bytes.size() > 4) {
            for (size_t i = bytes.size() - 4; i + 1 < bytes.size(); ++i) bytes[i] = 0;
        }
        std::vector<Entry> out;
        Json::Value back;
        EXPECT_TRUE(ServiceDataSerialization::deserialize(out, back, bytes));
        size_t total = 0;
        // Each entry read must be paid for by its data plus the 5 bytes around it. If records
        // overlapped or a length ran past the end, the sum could exceed the input size.
        for (auto const& e : out) total += std::get<2>(e).size() + 5;
        EXPECT_LE(total, bytes.size());
    }
    // A declared length near 2^32 must not wrap the offset.
    Bytes plain = {0xfb, 0xff, 0xff, 0xff, 0, 'x'};
    Bytes scrambled(plain.size());
    // Applies the scrambling by hand, reversed and with the key repeating after 8 characters, so
    // that deserialize sees exactly this plain form. The length reads as 0xfffffffb; adding the
    // record's 5 bytes gives 2^32, which a 32-bit sum would turn into 0 and so accept.
    for (size_t i = 0; i < plain.size(); ++i)
        scrambled[plain.size() - 1 - i] = plain[i] ^ static_cast<unsigned char>(common::container::salt[i % 8]);
    std::vector<Entry> out;
    Json::Value back;
    EXPECT_TRUE(ServiceDataSerialization::deserialize(out, back, scrambled));
    EXPECT_TRUE(out.empty());
}

}  // namespace

namespace {

using common::container::ServiceDataSerialization;

// Parsing failures are reported with the text but do not stop the test, so the caller goes on with
// whatever value the conversion left.
Json::Value parse(std::string const& text) {
    Json::Value value;
    EXPECT_EQ(common::container::jsoncpp::convert(text, value), common::container::jsoncpp::parsed) << text;
    return value;
}

ServiceDataSerialization::ImageEntry faceEntry(int type, std::vector<unsigned char> data, bool flip, int age) {
    return ServiceDataSerialization::ImageEntry(static_cast<eInputFaceType>(type), nullptr, std::move(data), flip,
                                                age);
}

TEST(FaceServiceRequests, ComparisonRequestCarriesEntriesWithBytesAndTheTag) {
    ServiceDataSerialization object;
    object.metadata["tag"] = "abc";
    object.metadata["sex"] = "F";
    // Type 3 is left out for having no bytes, and type 4 is left out although it has one. Types 1
    // and 2 remain in the order given.
    object.images = {faceEntry(1, {'M', 'a', 'n'}, true, 30), faceEntry(3, {}, false, 40),
                     faceEntry(4, {'x'}, false, 0), faceEntry(2, {'h', 'i'}, false, 31)};
    const std::string text = object.GeneratePortraitComparisonRequest();
    // Comparing the whole text also fixes the key order, which is alphabetical in jsoncpp objects.
    // "Man" encodes to TWFu and "hi" to aGk=, the flip flag is written as 1 or 0, and the tag
    // appears both at the top and inside the metadata.
    EXPECT_EQ(text,
              R"({"images":[{"age":30,"data":"TWFu","format":".JPG","type":1,"use_flip":1},)"
              R"({"age":31,"data":"aGk=","format":".JPG","type":2,"use_flip":0}],)"
              R"("metadata":{"sex":"F","tag":"abc"},"tag":"abc"})");
}

TEST(FaceServiceRequests, ReservedTagStaysInsideMetadataOnly) {
    ServiceDataSerialization object;
    // One particular tag value is held back: it is not copied to the top level as "abc" is above,
    // but the metadata still carries it.
    object.metadata["tag"] = "79d4b030-c592-4f6e-ad2e-540ebde1b3fb";
    object.images = {faceEntry(1, {1}, false, 0)};
    Json::Value request = parse(object.GeneratePortraitComparisonRequest());
    EXPECT_FALSE(request.isMember("tag"));
    EXPECT_EQ(request["metadata"]["tag"].asString(), "79d4b030-c592-4f6e-ad2e-540ebde1b3fb");
}

TEST(FaceServiceRequests, ComparisonWithoutBytesIsEmpty) {
    ServiceDataSerialization object;
    // Neither entry counts, the first for want of bytes and the second for its type, so there is
    // no request text at all rather than one with an empty image list.
    object.images = {faceEntry(3, {}, true, 0), faceEntry(4, {1, 2}, false, 0)};
    EXPECT_EQ(object.GeneratePortraitComparisonRequest(), "");
}

TEST(FaceServiceRequests, DetectRequest) {
    ServiceDataSerialization object;
    object.images = {faceEntry(1, {1}, false, 0)};
    // Detection needs an entry of type 4. Without one the text is empty, and the metadata gain no
    // "tag" member, or it would show in the request below.
    EXPECT_EQ(object.GeneratePortraitDetectRequest(), "");
    object.metadata["sex"] = "M";
    // An empty entry of type 4 does not end the search: the next one, with "Ma" (TWE=), supplies
    // the image.
    object.images.push_back(faceEntry(4, {}, false, 0));
    object.images.push_back(faceEntry(4, {'M', 'a'}, false, 0));
    EXPECT_EQ(object.GeneratePortraitDetectRequest(),
              R"({"image":"TWE=","metadata":{"sex":"M"},)"
              R"("processParam":{"onlyCentralFace":false,"outputImageParams":{"crop":{"type":1}}},"tag":null})");
    // Looking up the absent tag inserts a null member into the object's own metadata. The
    // request's copy still shows just "sex", so it was taken before that lookup.
    EXPECT_TRUE(object.metadata.isMember("tag"));
}

TEST(FaceServiceRequests, DepthRequest) {
    ServiceDataSerialization object;
    object.images = {faceEntry(3, {'M', 'a', 'n'}, false, 0)};
    // Depth data decides first: while they are empty there is no request, even with a usable type
    // 3 image.
    EXPECT_EQ(object.GenerateDepthRequest(), "");
    EXPECT_FALSE(object.IsWithDepth());
    object.depthData = "ZGVw";
    object.depthScale = 0.25;
    EXPECT_TRUE(object.IsWithDepth());
    EXPECT_EQ(object.GenerateDepthRequest(), R"({"images":[{"dataDepth":"ZGVw","dataScene":"TWFu","depthScale":0.25}]})");
    object.images = {faceEntry(1, {1}, false, 0)};
    // With depth data but no type 3 entry the result is the JSON text "null", not an empty string,
    // so a caller testing for emptiness alone would send it on.
    EXPECT_EQ(object.GenerateDepthRequest(), "null");
    EXPECT_EQ(object.ImagesCount(), 1u);
}

TEST(FaceServiceRequests, SearchChildAndComparisonKinds) {
    ServiceDataSerialization object;
    std::string search = R"({"limit":3})";
    object.setSearch(search);
    EXPECT_EQ(object.metadata["search"]["limit"].asInt(), 3);
    EXPECT_TRUE(object.metadata["returnDescriptor"].asBool());
    // Valid JSON that is no object is replaced by an empty object, and the limit from the earlier
    // search is gone.
    std::string notObject = "[1]";
    object.setSearch(notObject);
    EXPECT_TRUE(object.metadata["search"].isObject());
    EXPECT_EQ(object.metadata["search"].size(), 0u);

    object.metadata["ageAtIssue"] = 15;
    // The first limit is compared strictly with ageAtIssue: 15 is below 16 but not below 15. The
    // second limit has no effect here while ageAtExpiry is absent.
    EXPECT_FALSE(object.IsChild(0, 5));
    EXPECT_TRUE(object.IsChild(16, 0));
    EXPECT_FALSE(object.IsChild(15, 0));
    object.metadata["ageAtExpiry"] = 20;
    // The ages lie 20 - 15 = 5 apart, which is below 6 but not below 5. Afterwards "age" must
    // still be absent, so the question leaves no null member behind.
    EXPECT_TRUE(object.IsChild(15, 6));
    EXPECT_FALSE(object.IsChild(15, 5));
    EXPECT_FALSE(object.metadata.isMember("age"));

    // The nines are filler that no lookup here returns, so an unchanged 9 shows that the failed
    // lookup for 3 with 3 left the config alone.
    ServiceDataSerialization::ResultConfig config(static_cast<eInputFaceType>(9), static_cast<eInputFaceType>(9),
                                                  static_cast<eZAVO_SecurityFeatureType>(9), false);
    EXPECT_FALSE(object.getResultConfig(static_cast<eInputFaceType>(3), static_cast<eInputFaceType>(3), config));
    EXPECT_EQ(std::get<2>(config), 9);
    // Both argument orders give the same config, with the first and second face put in a fixed
    // order.
    for (auto pair : {std::pair<int, int>{3, 1}, std::pair<int, int>{1, 3}}) {
        ASSERT_TRUE(object.getResultConfig(static_cast<eInputFaceType>(pair.first),
                                           static_cast<eInputFaceType>(pair.second), config));
        EXPECT_EQ(std::get<0>(config), 1);
        EXPECT_EQ(std::get<1>(config), 3);
        EXPECT_EQ(std::get<2>(config), 19);
        EXPECT_TRUE(std::get<3>(config));
    }
    ASSERT_TRUE(object.getResultConfig(static_cast<eInputFaceType>(0), static_cast<eInputFaceType>(0), config));
    EXPECT_EQ(std::get<2>(config), 2);
    ASSERT_TRUE(object.getResultConfig(static_cast<eInputFaceType>(3), static_cast<eInputFaceType>(7), config));
    // The order is not by number: type 3 stands second beside 7 just as it does beside 1.
    EXPECT_EQ(std::get<0>(config), 7);
    EXPECT_EQ(std::get<2>(config), 49);
}

}  // namespace
