// Container lists and processing requests as JSON: list texts with null entries and the
// "ContainerList" fallback, page numbering of plain image lists, the merge of two objects, the
// images list, the request reader on images made by ImageMagick (light and page defaults, unique
// pages, sizes agreed per page, portraits behind "useVizora", chip data, the input digest against
// openssl), and the holder's text and file forms through the real codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/value.h>
#include <rapidjson/document.h>

#include "common/container/container_copy.h"
#include "common/container/json/images/container_json.h"
#include "common/container/json/images/container_list_json.h"
#include "common/container/json/images/request_json.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records.h"
#include "common/strings/base64.h"
#include "common/strings/filesystem_utils.h"
#include "support/tools.h"

namespace {

using namespace common::container::json;
using common::container::RclHolder;

std::string base64(const std::string& bytes) {
    return common::base64::Encoder(bytes, common::Base64Rfc4648::Standard).toString();
}

// An image file made by ImageMagick, as base64 text.
std::string magickImage(const paravon_test::TempDir& folder, const std::string& recipe,
                        const std::string& name) {
    // The recipe goes into the command as it stands, so it can carry several ImageMagick options.
    // The extension in the name picks the output format, which is how the fixture gets a JPEG, a
    // PNG and a BMP from one helper.
    const std::string path = folder.file(name);
    const auto made = paravon_test::runTool("/usr/bin/convert " + recipe + " " + path);
    // The function returns a value, so gtest's ASSERT macros cannot be used here. A failed
    // conversion is recorded and the code still runs on to the read below.
    EXPECT_TRUE(made.ok) << recipe;
    std::string bytes;
    EXPECT_EQ(common::filesystemutils::readFile(path, bytes), 0);
    return base64(bytes);
}

// Hands out the untyped payload. The caller must cast it to the record that belongs to the
// container's result_type, since nothing here checks the match.
void* payloadOf(const TResultContainer& container) {
    return container.buffer;
}

struct Size {
    int width;
    int height;
};

// Reads the size from the bitmap header of a raw image payload, so the container must be of a raw
// image type such as 1. An absent image or header gives 0 by 0, which makes a size check fail
// instead of reading through a null pointer.
Size imageSize(const TResultContainer& container) {
    const auto* image = static_cast<const TRawImageContainer*>(payloadOf(container));
    if (image == nullptr || image->bmi == nullptr) {
        return {0, 0};
    }
    return {image->bmi->bmiHeader.biWidth, image->bmi->bmiHeader.biHeight};
}

// The images are made once for the suite and shared as static base64 texts, because each one costs
// a run of an outside tool. The tests only read them, so their order does not matter. The folder
// has to outlive the tests, as some of them read white.jpg again or write their own files into it.
class RequestJson : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The skip macro returns from this function, so without the tool folder_ stays null and
        // the three texts stay empty.
        if (!paravon_test::haveTool("/usr/bin/convert")) {
            GTEST_SKIP() << "ImageMagick is not installed";
        }
        folder_ = new paravon_test::TempDir();
        // The sizes differ on purpose: 1000x700 for white, 500x350 for uv and 40x30 for small. The
        // tests tell the images apart by these numbers, so a change here must be carried into
        // their expectations.
        white_ = magickImage(*folder_, "-size 1000x700 xc:white", "white.jpg");
        uv_ = magickImage(*folder_, "-size 500x350 gradient:blue-black", "uv.png");
        small_ = magickImage(*folder_, "-size 40x30 plasma:fractal -seed 3", "small.bmp");
    }
    static void TearDownTestSuite() {
        // After a skipped set-up the pointer is still null, and deleting null does nothing.
        delete folder_;
        folder_ = nullptr;
    }
    static paravon_test::TempDir* folder_;
    static std::string white_;
    static std::string uv_;
    static std::string small_;
};

paravon_test::TempDir* RequestJson::folder_ = nullptr;
std::string RequestJson::white_;
std::string RequestJson::uv_;
std::string RequestJson::small_;

// Puts one element at a time into an imagesList and checks what the holder keeps. An element that
// cannot be used is dropped without failing the request, so fromJson is expected to return true in
// the rows with count 0 as well.
TEST_F(RequestJson, ImageDefaultsAndSkippedElements) {
    struct Case {
        std::string element;
        size_t count;
        uint32_t light;
        int32_t page;
    };
    // The light and page columns count only where one container is expected. A missing light or
    // page reads as 6 and 0. A light of the wrong type (the text "2") or a negative one also falls
    // back to 6, and a page of -1 falls back to 0. The second row shows that a data URL prefix is
    // accepted in front of the base64 text.
    const Case cases[] = {
        {"{\"data\":\"" + small_ + "\"}", 1, 6, 0},
        {"{\"data\":\"data:image/bmp;base64," + small_ + "\",\"light\":128,\"pageIdx\":3}", 1, 128, 3},
        {"{\"data\":\"" + small_ + "\",\"light\":\"2\"}", 1, 6, 0},
        {"{\"data\":\"" + small_ + "\",\"light\":-1,\"pageIdx\":-1}", 1, 6, 0},
        {"{\"data\":\"not an image\"}", 0, 0, 0},
        {"{\"data\":\"" + base64("plain text, not an image") + "\"}", 0, 0, 0},
        {"7", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The element holds a whole image as base64, so only its first 60 characters go into the
        // failure trace.
        SCOPED_TRACE(c.element.substr(0, 60));
        RclHolder holder;
        EXPECT_TRUE(holder.fromJson("{\"imagesList\":[" + c.element + "]}"));
        const std::vector<TResultContainer*> held = holder.getRcList();
        // A fatal check, because held[0] is read below whenever one container is expected.
        ASSERT_EQ(held.size(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(held[0]->result_type, 1);
            EXPECT_EQ(held[0]->light, c.light);
            EXPECT_EQ(held[0]->page_idx, c.page);
            EXPECT_EQ(held[0]->buf_length, 8u);
            EXPECT_EQ(imageSize(*held[0]).width, 40);
            EXPECT_EQ(imageSize(*held[0]).height, 30);
        }
    }
    RclHolder holder;
    // The top level must be an object. An array is refused even though its element would be a
    // valid image, and neither failed read leaves a container behind.
    EXPECT_FALSE(holder.fromJson("[{\"data\":\"" + small_ + "\"}]"));
    EXPECT_FALSE(holder.fromJson("not json"));
    EXPECT_TRUE(holder.getRcList().empty());
}

TEST_F(RequestJson, DuplicatePagesAreRenumbered) {
    struct Case {
        std::vector<int> pages;
        std::vector<int> expected;
    };
    // The first image on a page keeps its number, and a later one with the same number takes the
    // lowest number still free. For {2, 2} the second image gets 0, not 3. For {0, 1, 1, 0} the
    // first two stay, the third becomes 2 and the fourth becomes 3. No light is given, so all the
    // images share the default one.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{2, 2}, {2, 0}},
        {{0, 1, 1, 0}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::string images;
        for (const int page : c.pages) {
            images += std::string(images.empty() ? "" : ",") + "{\"data\":\"" + small_ +
                      "\",\"pageIdx\":" + std::to_string(page) + "}";
        }
        RclHolder holder;
        // This request uses the key "images" where the other tests use "imagesList"; the reader
        // has to accept both.
        ASSERT_TRUE(holder.fromJson("{\"images\":[" + images + "]}"));
        std::vector<int> pages;
        for (const TResultContainer* container : holder.getRcList()) {
            pages.push_back(container->page_idx);
        }
        EXPECT_EQ(pages, c.expected);
    }
}

// Both images fall on page 0 by default but have different lights, so they are not duplicates and
// are not renumbered. The light 6 image sets the page size to 1000x700, and the 500x350 image of
// light 128 does not agree with it and is dropped.
TEST_F(RequestJson, OnePageKeepsTheWhiteImageSize) {
    RclHolder holder;
    ASSERT_TRUE(holder.fromJson("{\"imagesList\":[{\"data\":\"" + white_ + "\",\"light\":6},{\"data\":\"" +
                                uv_ + "\",\"light\":128}]}"));
    const std::vector<TResultContainer*> held = holder.getRcList();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->light, 6u);
    EXPECT_EQ(imageSize(*held[0]).width, 1000);
    EXPECT_EQ(imageSize(*held[0]).height, 700);

    // Without a white image of known size the page is left as it is.
    RclHolder noWhite;
    // Lights 128 and 16 give no white image to compare with, so both stay although 40x30 and
    // 500x350 differ.
    ASSERT_TRUE(noWhite.fromJson("{\"imagesList\":[{\"data\":\"" + small_ + "\",\"light\":128},{\"data\":\"" +
                                 uv_ + "\",\"light\":16}]}"));
    EXPECT_EQ(noWhite.getRcList().size(), 2u);
}

TEST_F(RequestJson, PortraitsOnlyWithVizoraAndChipData) {
    const std::string portrait = "\"livePortrait\":\"" + small_ + "\",\"extPortrait\":\"" + small_ + "\"";
    struct Case {
        std::string switches;
        size_t portraits;
    };
    // Only the JSON value true switches the portraits on; the number 1 and the text "true" do not.
    // With it on, the expected 2 is one container of type 32 for livePortrait and one of type 35
    // for extPortrait.
    const Case cases[] = {
        {"", 0},
        {",\"processParam\":{\"useVizora\":1}", 0},
        {",\"processParam\":{\"useVizora\":\"true\"}", 0},
        {",\"processParam\":{\"useVizora\":true}", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        RclHolder holder;
        ASSERT_TRUE(holder.fromJson("{" + portrait + c.switches + "}"));
        EXPECT_EQ(holder.getRcList(32).size() + holder.getRcList(35).size(), c.portraits);
        for (const TResultContainer* container : holder.getRcList(32)) {
            const auto* graphics = static_cast<const TDocGraphicsInfo*>(payloadOf(*container));
            ASSERT_NE(graphics, nullptr);
            EXPECT_EQ(graphics->nFields, 1u);
            const TDocGraphicField* fields = graphics->pArrayFields;
            EXPECT_EQ(fields[0].FieldType, 201);
        }
    }
    // A new live portrait replaces the one read before it.
    RclHolder holder;
    // The List entry supplies a type 32 container with no fields, and livePortrait in the same
    // request supplies another with one field. One container with nFields 1 must remain, which
    // shows that the old one was replaced, not kept beside the new one or preferred to it.
    ASSERT_TRUE(holder.fromJson("{\"List\":[{\"result_type\":32,\"DocGraphicsInfo\":{\"nFields\":0}}]," +
                                portrait + ",\"processParam\":{\"useVizora\":true}}"));
    ASSERT_EQ(holder.getRcList(32).size(), 1u);
    EXPECT_EQ(static_cast<const TDocGraphicsInfo*>(payloadOf(*holder.getRcList(32)[0]))->nFields, 1u);

    RclHolder chip;
    ASSERT_TRUE(chip.fromJson("{\"dtc\":\"" + base64("certificate") + "\"}"));
    ASSERT_EQ(chip.getRcList(109).size(), 1u);
    // The word "certificate" has 11 bytes while its base64 text has 16 characters, so a length of
    // 11 shows that the payload was decoded.
    EXPECT_EQ(chip.getRcList(109)[0]->buf_length, 11u);
    RclHolder emptyChip;
    ASSERT_TRUE(emptyChip.fromJson("{\"dtc\":\"\"}"));
    EXPECT_TRUE(emptyChip.getRcList().empty());
}

TEST_F(RequestJson, InputDigestGoesToTheParameters) {
    const std::string path = folder_->file("white.jpg");
    // The digest is taken over the file's raw bytes, so the reader must hash the decoded image and
    // not its base64 text. The option -w0 keeps the base64 output on one line; a wrapped SHA-512
    // value would not compare equal.
    const auto digest = paravon_test::runTool("openssl dgst -sha512 -binary " + path + " | base64 -w0");
    ASSERT_TRUE(digest.ok);
    RclHolder holder;
    // The holder takes ownership through addWithOwnership below. The raw pointer is kept only to
    // look at the value later and is valid as long as the holder keeps that container.
    auto* parameters = new Json::Value(Json::objectValue);
    TResultContainer container{};
    container.result_type = 51;
    container.buffer = parameters;
    container.buf_length = 1;  // the container model frees a JSON value only with a length
    holder.addWithOwnership(container);
    // The type 51 container has to be in the holder before this call, because the reader writes
    // the hash into that existing JSON value.
    ASSERT_TRUE(FromJson(std::string("{\"imagesList\":[{\"data\":\"" + white_ + "\"}]}"),
                         static_cast<RclHolder&>(holder)));
    const Json::Value& hashes = (*parameters)["inputHash"];
    ASSERT_TRUE(hashes.isArray());
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].asString(), digest.output);
}

// One image and four List entries of types 33, 85, 36 and 47 make the five containers. They are
// written to text, read into a second holder and written again, and then the two texts are
// compared entry by entry.
TEST_F(RequestJson, HolderOfSeveralContainersRoundTrips) {
    RclHolder source;
    ASSERT_TRUE(
        source.fromJson("{\"imagesList\":[{\"data\":\"" + small_ +
                        "\",\"pageIdx\":1}],\"List\":["
                        "{\"result_type\":33,\"light\":0,\"page_idx\":1,\"Status\":{\"overallStatus\":1,"
                        "\"optical\":1}},"
                        "{\"result_type\":85,\"page_idx\":1,\"DocumentPosition\":{\"Width\":800,\"Height\":"
                        "600,\"Angle\":1.5}},"
                        "{\"result_type\":36,\"page_idx\":1,\"Text\":{\"status\":1,\"fieldList\":[]}},"
                        "{\"result_type\":47,\"ProcessParams\":\"" +
                        base64("{\"scenario\":\"Mrz\"}") + "\"}]}"));
    ASSERT_EQ(source.getRcList().size(), 5u);
    const std::string text = source.toJson();
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document["Count"].GetUint(), 5u);

    RclHolder back;
    ASSERT_TRUE(back.fromJson(text));
    ASSERT_EQ(back.getRcList().size(), 5u);
    const std::string again = back.toJson();
    // Every container but the re-encoded JPEG image is written the same.
    rapidjson::Document one;
    one.Parse(text.c_str());
    rapidjson::Document two;
    two.Parse(again.c_str());
    // Must hold before the loop, which uses the length of the first list to index both.
    ASSERT_EQ(one["List"].Size(), two["List"].Size());
    for (rapidjson::SizeType i = 0; i < one["List"].Size(); ++i) {
        SCOPED_TRACE(i);
        rapidjson::Value& a = one["List"][i];
        rapidjson::Value& b = two["List"][i];
        EXPECT_EQ(a["result_type"].GetInt(), b["result_type"].GetInt());
        EXPECT_EQ(a["page_idx"].GetInt(), b["page_idx"].GetInt());
        if (a["result_type"].GetInt() != 1) {
            // RapidJSON compares objects member by member without regard to their order, so this
            // checks content and not layout.
            EXPECT_EQ(a, b);
        }
    }
    EXPECT_EQ(imageSize(*back.getRcList(1)[0]).width, 40);

    // The file forms write and read the same text.
    const std::string path = folder_->file("holder.json");
    ASSERT_TRUE(back.toJsonFile(path));
    RclHolder fromFile;
    ASSERT_TRUE(fromFile.fromJsonFile(path));
    EXPECT_EQ(fromFile.getRcList().size(), 5u);
    EXPECT_FALSE(fromFile.fromJsonFile(folder_->file("missing.json")));
    // The failed read of a missing file must leave the holder's earlier five containers in place.
    EXPECT_EQ(fromFile.getRcList().size(), 5u);
    EXPECT_FALSE(fromFile.toJsonFile(folder_->file("no-folder/holder.json")));
}

// The JSON-value types carry a Json::Value the service makes itself: a client's list that names
// them, with whatever header and members, gives records holding nothing (LeakSanitizer watches that
// nothing is made and lost on the way).
TEST(ContainerJson, JsonValueTypesFromAClientHoldNothing) {
    for (const char* type : {"45", "51", "63", "113"}) {
        SCOPED_TRACE(type);
        RclHolder holder;
        // The first record brings JSON members with a length of 0, the second claims a length of 8
        // with no payload at all. Both must be kept as records, so two are expected, but with a
        // null buffer.
        ASSERT_TRUE(holder.fromJson(std::string("{\"List\":[{\"result_type\":") + type +
                                    ",\"buf_length\":0,\"ProcessParams\":{\"a\":1},\"JsonValue\":\"e30=\"}," +
                                    "{\"result_type\":" + type + ",\"buf_length\":8}]}"));
        const std::vector<TResultContainer*> held = holder.getRcList(std::stoi(type));
        ASSERT_EQ(held.size(), 2u);
        for (const TResultContainer* container : held) {
            EXPECT_EQ(payloadOf(*container), nullptr);
        }
        // Copying must cope with records of these types that have no payload, and must not drop
        // them.
        RclHolder copy(holder);
        EXPECT_EQ(copy.getRcList(std::stoi(type)).size(), 2u);
    }
}

TEST(ContainerListJson, WritersAndReaders) {
    TResultContainer first{};
    first.result_type = 21;
    TResultContainer second{};
    second.result_type = 56;
    // The null entry counts toward Count but is not written, so Count is 3 while List has 2
    // elements. A reader of this text must not use Count as the length of List.
    std::vector<TResultContainer*> vector{&first, nullptr, &second};
    const std::string text = ToJson(vector);
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_EQ(document["Count"].GetUint(), 3u);
    EXPECT_EQ(document["List"].Size(), 2u);
    EXPECT_EQ(ToJson(TResultContainerList{}), "{\"Count\":0,\"List\":[]}");

    std::vector<TResultContainer*> read;
    std::string emptyList = "{\"List\":[]}";
    EXPECT_TRUE(FromJson(emptyList, read));
    EXPECT_TRUE(read.empty());
    std::string countOnly = "{\"Count\":1}";
    // Count alone is not a list. An empty List, as above, is a valid one.
    EXPECT_FALSE(FromJson(countOnly, read));

    auto* list = new TResultContainerList{};
    // "List" is present but is not an array, so the reader has to go on to "ContainerList" instead
    // of failing.
    EXPECT_TRUE(FromJson(
        std::string("{\"List\":5,\"ContainerList\":{\"Count\":1,\"List\":[{\"result_type\":21}]}}"), *list));
    EXPECT_EQ(list->Count, 1u);
    common::container::Delete(list);

    TResultContainerPointersList pointers{};
    std::string pointerText = "{\"List\":[{\"result_type\":21},{\"result_type\":56,\"page_idx\":4}]}";
    ASSERT_TRUE(FromJson(pointerText, pointers));
    ASSERT_EQ(pointers.Count, 2u);
    EXPECT_EQ(pointers.List[1]->page_idx, 4);
    EXPECT_EQ(ToJson(pointers),
              "{\"Count\":2,\"List\":[{\"result_type\":21,\"light\":0,\"buf_length\":0,"
              "\"list_idx\":0,\"page_idx\":0},{\"result_type\":56,\"light\":0,\"buf_length\":0,"
              "\"list_idx\":0,\"page_idx\":4}]}");
    // The reader allocates the containers one by one and the pointer array separately. The
    // containers have to go first, since they are reached through the array.
    for (uint32_t i = 0; i < pointers.Count; ++i) {
        common::container::Delete(pointers.List[i]);
    }
    delete[] pointers.List;

    TResultContainer one{};
    EXPECT_TRUE(FromJson(std::string("{\"result_type\":56,\"list_idx\":2}"), one));
    EXPECT_EQ(one.list_idx, 2);
    EXPECT_FALSE(FromJson(std::string("{"), one));
}

TEST(ContainerListJson, PlainImageListsAreNumbered) {
    common::container::RawImagePtr image = common::container::createRic(4, 4, 1);
    Allocator allocator;
    // The container only borrows the image, which image still owns, and it is gone once the text
    // has been made.
    const std::string imageObject = [&] {
        TResultContainer container{};
        container.result_type = 1;
        container.light = 6;
        container.buf_length = 16;
        container.buffer = image.get();
        return ToJson(container);
    }();
    struct Case {
        std::string second;
        std::vector<int> pages;
    };
    std::string otherLight = imageObject;
    // The text "light":6 with its quotes is 9 characters long. If the writer changed its spacing,
    // find would fail and replace would throw std::out_of_range.
    otherLight.replace(otherLight.find("\"light\":6"), 9, "\"light\":2");
    // Pages are numbered only when all images share one light. Three images of light 6 become 0,
    // 1, 2; with lights 6, 2, 6 all stay on page 0, although two of them are still alike.
    const Case cases[] = {{imageObject, {0, 1, 2}}, {otherLight, {0, 0, 0}}};
    for (const Case& c : cases) {
        std::vector<TResultContainer*> read;
        std::string text = "{\"List\":[" + imageObject + "," + c.second + "," + imageObject + "]}";
        ASSERT_TRUE(FromJson(text, read));
        std::vector<int> pages;
        for (TResultContainer* container : read) {
            pages.push_back(container->page_idx);
            // The vector holds plain pointers that the caller owns, so each container is freed
            // once its page has been noted.
            common::container::Delete(container);
        }
        EXPECT_EQ(pages, c.pages);
    }
}

TEST(ContainerListJson, MergeAndImagesList) {
    std::string a = "{\"a\":1,\"b\":2}";
    std::string b = "{\"b\":3,\"c\":4}";
    EXPECT_EQ(MergeJson(a, b), "{\"a\":1,\"b\":3,\"c\":4}");
    EXPECT_EQ(MergeJson("{\"a\":1}", "not json"), "{\"a\":1}");
    EXPECT_EQ(MergeJson("", "not json"), "not json");
    EXPECT_EQ(MergeJson(nullptr, "{\"x\":{\"y\":1}}"), "{\"x\":{\"y\":1}}");
    // The merge is shallow: the second object's "x" replaces the first one whole, so "z" is lost.
    EXPECT_EQ(MergeJson("{\"x\":{\"y\":1,\"z\":2}}", "{\"x\":{\"y\":5}}"), "{\"x\":{\"y\":5}}");
    // Valid JSON that is not an object cannot be merged, and the result is an empty text.
    EXPECT_EQ(MergeJson("[1,2]", "{}"), "");

    EXPECT_EQ(ToImagesJson(TResultContainerList{}, "x"), "{\"imagesList\":[]}");
    unsigned char bytes[3] = {1, 2, 3};
    TResultContainer records[3]{};
    records[0].result_type = 2;
    records[0].buffer = bytes;
    records[0].buf_length = 3;
    records[0].light = 6;
    records[0].page_idx = 1;
    records[1].result_type = 2;
    records[2].result_type = 1;
    // Of the three records, the first is a file image with bytes and becomes an object. The second
    // has type 2 but no buffer and becomes null, and the third has type 1 and is left out, so the
    // list has two elements.
    const std::string text = ToImagesJson(TResultContainerList{3, records}, "jpg");
    // The bytes are not copied into the text. "ptr" is their address as a decimal number, so the
    // text is of use only in this process and while the buffer lives.
    EXPECT_EQ(text, "{\"imagesList\":[{\"ptr\":" + std::to_string(reinterpret_cast<uintptr_t>(bytes)) +
                        ",\"size\":3,\"type\":\"jpg\",\"light\":6,\"pageIdx\":1},null]}");
}

}  // namespace
