// Gathering the face-service data from a holder: metadata from verified fields, the device and the
// processing tag; one portrait entry per face type (encoded as JPEG, quality checked by
// ImageMagick); the depth map; and the requests written from such an object.
#include "common/container/json/images/face_service_json.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/container/records_text_result.h"
#include "common/system/quorvex_config.h"
#include "tests/support/result_records.h"
#include "tests/support/tools.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using common::container::ServiceDataSerialization;
using paravon_test::resultRecord;

// A graphic field over an image the test keeps; the record borrows it.
struct Portrait {
    // Builds a one-field graphics result in place: info points at field, and field.image shares
    // the pixel blocks that image owns. A Portrait must therefore outlive any holder or gathered
    // data that refers to it.
    explicit Portrait(int fieldType, int width = 24, int height = 16)
        : image(common::container::createRic(width, height, 3)) {
        field.FieldType = fieldType;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width * 3; ++x) {
                // Here x counts bytes, not pixels, and the row offset uses the stride because a
                // bitmap row may be padded beyond width * 3. The pattern varies along both axes: x
                // = 1, y = 2 stores 7 + 26 = 33.
                image->bits[y * common::container::getImageStride(width, 3) + x] =
                    static_cast<unsigned char>((x * 7 + y * 13) & 0xff);
            }
        }
        // Copies the record but not its blocks, so field.image and *image name the same header and
        // pixels, and image remains the one that frees them.
        field.image = *image;
        info.nFields = 1;
        info.pArrayFields = &field;
    }
    // A copied object would have info.pArrayFields still pointing at the field of its source.
    Portrait(Portrait const&) = delete;
    RawImagePtr image;
    TDocGraphicField field{};
    TDocGraphicsInfo info{};
};

// A verified field whose texts the test keeps.
struct Verified {
    // The low 16 bits hold the field type and the high 16 bits a language code, so 12 | (1033u <<
    // 16) is type 12 with language 1033 and is a different value from plain 12.
    uint32_t type;
    // In this and the next three members null means that the source gave no text. An empty string
    // is a text that was given, and the gathering treats the two differently.
    char const* rfid;
    char const* mrz;
    char const* barcode;
    char const* visual;
};

// Owns the field maps and the list record that points at them. The texts and the date format are
// borrowed, so they have to live as long as the list is read; the tests pass string literals.
struct VerifiedList {
    VerifiedList(std::vector<Verified> const& fields, char const* format) {
        for (Verified const& f : fields) {
            TVerifiedFieldMap map{};
            map.FieldType = f.type;
            // The record declares its texts as mutable, hence the casts. They point at literals
            // here, so writing through them would be undefined behaviour.
            map.Field_RFID = const_cast<char*>(f.rfid);
            map.Field_MRZ = const_cast<char*>(f.mrz);
            map.Field_Barcode = const_cast<char*>(f.barcode);
            map.Field_Visual = const_cast<char*>(f.visual);
            maps.push_back(map);
        }
        list.Count = static_cast<uint32_t>(maps.size());
        // Taken after the last push_back, because growth of the vector moves its buffer and would
        // leave an earlier pointer dangling.
        list.pFieldMaps = maps.data();
        list.pDateFormat = const_cast<char*>(format);
    }
    std::vector<TVerifiedFieldMap> maps;
    TListVerifiedFields list{};
};

// Zero fields and a null array: a graphics result that is present but holds no portrait.
TDocGraphicsInfo noFields{};

// Element 0 of an entry is its face type. The order of the entries is kept, so comparing the
// result with a list checks order and count as well as the types.
std::vector<int> typesOf(ServiceDataSerialization const& data) {
    std::vector<int> types;
    for (auto const& entry : data.images)
        types.push_back(std::get<0>(entry));
    return types;
}

TEST(FaceServiceGathering, MetadataFromVerifiedFieldsDeviceAndTag) {
    VerifiedList fields(
        {{12, nullptr, "M", "F", "F"},
         {12 | (1033u << 16), "F", nullptr, nullptr, nullptr},  // a language code: not the sex
         {26, nullptr, nullptr, nullptr, "UTO"},
         {185, "", "51", nullptr, nullptr},  // empty RFID text: the field is skipped
         {185, nullptr, "52", nullptr, nullptr},
         {522, nullptr, nullptr, "31", nullptr},
         {3, nullptr, "12.04.2031", nullptr, nullptr},
         {5, nullptr, "30.01.1974", nullptr, nullptr}},
        "dd.mm.yyyy");
    TQuorvexDeviceProperties device{};
    device.DeviceType = 5;
    device.LabelSerialNumberStr = const_cast<char*>("SN-0042");
    device.CameraGuid = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
    Json::Value parameters(Json::objectValue);
    parameters["tag"] = "order-17";
    std::vector<TResultContainer> records{resultRecord(15, &fields.list), resultRecord(31, &device),
                                          resultRecord(51, &parameters)};
    RclHolder holder(paravon_test::listOf(records), true);

    ServiceDataSerialization data(holder, false, false);

    Json::Value expected(Json::objectValue);
    expected["sex"] = "M";
    expected["nationality"] = "UTO";
    // The first 185 field has an empty RFID text, which drops that field instead of falling back
    // to its MRZ text "51"; the next 185 field then supplies 52.
    expected["age"] = 52;
    expected["ageAtIssue"] = 31;
    // Full years from the birth date (field 5) to the expiry date (field 3), both read with the
    // list's date format: 30.01.1974 to 12.04.2031 is 57, as the January birthday has already
    // passed in April.
    expected["ageAtExpiry"] = 57;
    expected["serial"] = "SN-0042";
    expected["guid"] = "00112233-4455-6677-8899-aabbccddeeff";
    // Same GUID as above but in upper case, and with the last eight bytes joined without the
    // hyphen after the first two.
    expected["container"] = "00112233-4455-6677-8899AABBCCDDEEFF";
    expected["tag"] = "order-17";
    // Read from the configuration at run time, so the expectation does not depend on the machine
    // that runs the test.
    expected["computerName"] = common::QuorvexConfig::GetCompName();
    // Comparing the converted objects as a whole also catches a member that should not be there.
    // Insertion order is irrelevant, since JsonCpp keeps object members sorted by name.
    EXPECT_EQ(common::container::jsoncpp::convert(data.metadata),
              common::container::jsoncpp::convert(expected));
    EXPECT_TRUE(data.images.empty());
    EXPECT_FALSE(data.IsWithDepth());
    EXPECT_DOUBLE_EQ(data.depthScale, 0.001);
}

// The container name is the reformatted GUID for device type 1, but the serial text for 0x10000004
// and 0xFFFFFFFF. With 0x10000001 and no serial text it is empty and does not fall back to the
// GUID.
TEST(FaceServiceGathering, ContainerNameFollowsTheDevice) {
    struct Case {
        char const* name;
        uint32_t deviceType;
        char const* serial;
        char const* container;
    } const cases[] = {
        {"own device", 1, "L-1", "A1B2C3D4-0001-0002-0304050607080910"},
        {"third-party device", 0x10000004, "L-2", "L-2"},
        {"no device type", 0xFFFFFFFFu, "L-3", "L-3"},
        {"no serial text", 0x10000001, nullptr, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TQuorvexDeviceProperties device{};
        device.DeviceType = c.deviceType;
        device.LabelSerialNumberStr = const_cast<char*>(c.serial);
        device.CameraGuid = {0xa1b2c3d4, 1, 2, {3, 4, 5, 6, 7, 8, 9, 0x10}};
        std::vector<TResultContainer> records{resultRecord(31, &device)};
        RclHolder holder(paravon_test::listOf(records), true);
        ServiceDataSerialization data(holder, false, false);
        EXPECT_EQ(data.metadata["guid"].asString(), "a1b2c3d4-0001-0002-0304-050607080910");
        // JsonCpp turns a null value into an empty string, so for the null serial this holds
        // whether the member is missing, null or empty.
        EXPECT_EQ(data.metadata["serial"].asString(), c.serial == nullptr ? "" : c.serial);
        EXPECT_EQ(data.metadata["container"].asString(), c.container);
    }
}

TEST(FaceServiceGathering, MissingSourcesLeaveMembersOut) {
    {
        SCOPED_TRACE("records without personal data");
        std::vector<TResultContainer> records{resultRecord(15, nullptr), resultRecord(31, nullptr),
                                              resultRecord(51, nullptr)};
        RclHolder holder(paravon_test::listOf(records), true);
        ServiceDataSerialization data(holder, false, false);
        Json::Value expected(Json::objectValue);
        expected["computerName"] = common::QuorvexConfig::GetCompName();
        // With a list present, the two ages are looked up and stored as null when nothing is
        // found. The other members are left out entirely, so these nulls must be in the expected
        // object.
        expected["age"] = Json::Value();
        expected["ageAtIssue"] = Json::Value();
        EXPECT_EQ(common::container::jsoncpp::convert(data.metadata),
                  common::container::jsoncpp::convert(expected));
    }
    {
        SCOPED_TRACE("empty holder: no list, so no age lookups");
        RclHolder holder;
        // Reads the raw list pointer through the const base to confirm the precondition of this
        // case: the holder has no list at all, unlike the one above, whose records exist but carry
        // null data.
        TResultContainer* const view = static_cast<TResultContainerList const&>(holder).List;
        ASSERT_EQ(view, nullptr);
        ServiceDataSerialization data(holder, false, false);
        EXPECT_EQ(data.metadata.getMemberNames(), std::vector<std::string>{"computerName"});
    }
    {
        SCOPED_TRACE("expiry without a date format");
        VerifiedList fields(
            {{3, nullptr, "12.04.2031", nullptr, nullptr}, {5, nullptr, "30.01.1974", nullptr, nullptr}},
            nullptr);
        std::vector<TResultContainer> records{resultRecord(15, &fields.list)};
        RclHolder holder(paravon_test::listOf(records), true);
        ServiceDataSerialization data(holder, false, false);
        // Both dates are present, but without a format they give no age. isMember is used because
        // operator[] on a mutable value would add the member it looks for.
        EXPECT_FALSE(data.metadata.isMember("ageAtExpiry"));
    }
    {
        SCOPED_TRACE("an empty tag");
        Json::Value parameters(Json::objectValue);
        parameters["tag"] = "";
        std::vector<TResultContainer> records{resultRecord(51, &parameters)};
        RclHolder holder(paravon_test::listOf(records), true);
        ServiceDataSerialization data(holder, false, false);
        EXPECT_FALSE(data.metadata.isMember("tag"));
    }
}

// Covers which portrait wins for a face type and which age goes with it. Result 32 gives face 3, 6
// gives 1, 103 gives 2, 35 gives 5, 19 gives 7, and field 210 of a page result gives 6.
TEST(FaceServiceGathering, OnePortraitPerFaceType) {
    Portrait document(201);
    Portrait chip(201);
    Portrait liveLater(201);
    Portrait external(201);
    Portrait barcode(201);
    Portrait pageField(210);
    Portrait secondDocument(201);
    // Two different ages show which one an entry receives: 40 (field 185) goes to the live
    // portrait and 22 (field 522) to the portraits from the document, while the external portrait
    // gets 0.
    VerifiedList fields({{185, nullptr, "40", nullptr, nullptr}, {522, nullptr, "22", nullptr, nullptr}},
                        nullptr);
    // The page-1 description allows the page portrait field and the barcode portrait (by 205).
    Json::Value description;
    common::container::jsoncpp::convert(
        R"({"document":{"graphicRects":[{"fieldType":210,"comparePortrait":true},)"
        R"({"fieldType":205,"comparePortrait":true}]}})",
        description);
    std::vector<TResultContainer> records{
        resultRecord(15, &fields.list),
        resultRecord(63, &description, 1),
        resultRecord(32, &noFields),  // the first live container has no portrait
        resultRecord(6, &document.info),
        resultRecord(6, &secondDocument.info),  // never replaces the first document portrait
        resultRecord(103, &chip.info),
        resultRecord(32, &liveLater.info),
        resultRecord(35, &external.info),
        resultRecord(19, &barcode.info, 1),
        resultRecord(6, &pageField.info, 1),
    };
    // A description record counts only with a non-zero length: the first holder has none.
    RclHolder holder(paravon_test::listOf(records), true);
    // Changed after holder was built and before withDescription is. The checks at the end rely on
    // holder keeping its own copy of the record's length, which stays zero.
    records[1].buf_length = 1;
    RclHolder withDescription(paravon_test::listOf(records), true);

    ServiceDataSerialization data(withDescription, true, true);
    ASSERT_EQ(typesOf(data), (std::vector<int>{3, 1, 2, 5, 7, 6}));
    // The first live container decides: it has no portrait, so the entry has neither image nor
    // bytes, and the portrait in the later live container is not used instead. The age is still
    // filled in.
    EXPECT_EQ(std::get<1>(data.images[0]), nullptr);
    EXPECT_TRUE(std::get<2>(data.images[0]).empty());
    EXPECT_EQ(std::get<4>(data.images[0]), 40);
    struct Expected {
        // Compared by address below: an entry must point at the image inside the source field, not
        // at a copy of it.
        TRawImageContainer const* image;
        int age;
    } const expected[] = {{&document.field.image, 22},
                          {&chip.field.image, 22},
                          {&external.field.image, 0},
                          {&barcode.field.image, 22},
                          {&pageField.field.image, 22}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Index 0 is the live entry checked above, so expected[0] belongs to data.images[1].
        auto const& entry = data.images[i + 1];
        EXPECT_EQ(std::get<1>(entry), expected[i].image);
        EXPECT_FALSE(std::get<2>(entry).empty());
        EXPECT_TRUE(std::get<3>(entry));
        EXPECT_EQ(std::get<4>(entry), expected[i].age);
    }

    // The live entry without bytes stays out of the comparison and goes to the depth request.
    Json::Value request;
    common::container::jsoncpp::convert(data.GeneratePortraitComparisonRequest(), request);
    ASSERT_EQ(request["images"].size(), 5u);
    for (Json::Value const& image : request["images"])
        EXPECT_NE(image["type"].asInt(), 3);
    EXPECT_EQ(request["images"][0]["use_flip"].asInt(), 1);
    EXPECT_TRUE(request["metadata"]["age"].isInt());

    // A depth map has to be set first, because without one the depth request is an empty string.
    data.depthData = "AAAA";
    Json::Value depth;
    common::container::jsoncpp::convert(data.GenerateDepthRequest(), depth);
    ASSERT_EQ(depth["images"].size(), 1u);
    EXPECT_EQ(depth["images"][0]["dataScene"].asString(), "");

    // Without a description on the page the barcode and page portraits are not taken, and
    // without the page-field flag face 6 is not looked for.
    ServiceDataSerialization bare(holder, false, true);
    EXPECT_EQ(typesOf(bare), (std::vector<int>{3, 1, 2, 5}));
    ServiceDataSerialization noPageFields(withDescription, false, false);
    EXPECT_EQ(typesOf(noPageFields), (std::vector<int>{3, 1, 2, 5, 7}));
}

// A barcode portrait is taken when a rectangle of type 205 or 201 has comparePortrait set to true.
// The type must be a number, and a graphicRects that is not an array counts as no match instead of
// failing.
TEST(FaceServiceGathering, DescriptionMustAskForTheComparison) {
    Portrait barcode(201);
    struct Case {
        char const* name;
        char const* description;
        bool taken;
    } const cases[] = {
        {"205 compared", R"({"document":{"graphicRects":[{"fieldType":205,"comparePortrait":true}]}})", true},
        {"201 compared", R"({"document":{"graphicRects":[{"fieldType":201,"comparePortrait":true}]}})", true},
        {"not compared", R"({"document":{"graphicRects":[{"fieldType":205,"comparePortrait":false}]}})",
         false},
        {"type as text", R"({"document":{"graphicRects":[{"fieldType":"205","comparePortrait":true}]}})",
         false},
        {"no rectangles", R"({"document":{"graphicRects":5}})", false},
        {"other field", R"({"document":{"graphicRects":[{"fieldType":210,"comparePortrait":true}]}})", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value description;
        common::container::jsoncpp::convert(c.description, description);
        std::vector<TResultContainer> records{resultRecord(63, &description, 2),
                                              resultRecord(19, &barcode.info, 2)};
        // Any non-zero length makes the description count; the data itself is a Json::Value
        // reached through the record's pointer, so 1 is not its size.
        records[0].buf_length = 1;
        RclHolder holder(paravon_test::listOf(records), true);
        ServiceDataSerialization data(holder, false, false);
        EXPECT_EQ(data.ImagesCount(), c.taken ? 1u : 0u);
    }
}

TEST(FaceServiceGathering, NoLiveContainerGivesNoLiveEntry) {
    Portrait document(201);
    std::vector<TResultContainer> records{resultRecord(6, &document.info)};
    RclHolder holder(paravon_test::listOf(records), true);
    ServiceDataSerialization data(holder, false, false);
    EXPECT_EQ(typesOf(data), std::vector<int>{1});
    // Two different empty results: an empty string while there is no depth map, then the text of a
    // JSON null once there is a map but no live entry to go with it.
    EXPECT_EQ(data.GenerateDepthRequest(), "");
    data.depthData = "AAAA";
    EXPECT_EQ(data.GenerateDepthRequest(), "null");
}

TEST(FaceServiceGathering, PortraitIsJpegAtQuality85) {
    if (!paravon_test::haveTool("/usr/bin/identify"))
        GTEST_SKIP() << "ImageMagick identify missing";
    Portrait document(201, 64, 48);
    std::vector<TResultContainer> records{resultRecord(6, &document.info)};
    RclHolder holder(paravon_test::listOf(records), true);
    ServiceDataSerialization data(holder, false, false);
    ASSERT_EQ(data.ImagesCount(), 1u);
    auto const& bytes = std::get<2>(data.images[0]);
    ASSERT_GT(bytes.size(), 2u);
    paravon_test::TempDir folder;
    const std::string path = folder.path() + "/portrait.jpg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // identify opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Prints format, width, height and quality. ImageMagick estimates the quality from the
    // quantisation tables in the file, so this checks the encoded result and not just a setting.
    auto const result = paravon_test::runTool("/usr/bin/identify -format '%m %w %h %Q' '" + path + "'");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.output, "JPEG 64 48 85");
}

// The map and its scale are looked for at the top level and in the first image; later images are
// ignored. The scale is independent of the map, so an image with just a scale of 3 still sets it,
// and 0.001 remains where none is given.
TEST(FaceServiceGathering, DepthMapFromTheDepthResult) {
    struct Case {
        char const* name;
        char const* text;
        char const* data;
        double scale;
    } const cases[] = {
        {"top level", R"({"dataDepth":"QUJD","depthScale":0.25})", "QUJD", 0.25},
        {"top level without scale", R"({"dataDepth":"QUJD"})", "QUJD", 0.001},
        {"first image", R"({"images":[{"dataDepth":"REVG","depthScale":2},{"dataDepth":"x"}]})", "REVG", 2},
        {"first image without map", R"({"images":[{"depthScale":3}]})", "", 3},
        {"neither", R"({"other":1})", "", 0.001},
        {"not JSON", "depth", "", 0.001},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A mutable copy, since the record takes a non-const pointer. It must outlive the holder,
        // and its length is passed without the terminating zero.
        std::string text = c.text;
        std::vector<TResultContainer> records{resultRecord(64, text.data())};
        records[0].buf_length = static_cast<uint32_t>(text.size());
        RclHolder holder(paravon_test::listOf(records), true);
        ServiceDataSerialization data(holder, false, false);
        EXPECT_EQ(data.depthData, c.data);
        EXPECT_DOUBLE_EQ(data.depthScale, c.scale);
    }
}

}  // namespace
