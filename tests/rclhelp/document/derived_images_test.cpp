// Derived page images. The holders own their images, so an image released twice or left behind
// shows under the address sanitizer; grey values are checked against the ITU-R BT.601 weights.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "common/container/bitmap_info.h"
#include "common/container/cv/raw_image_mat.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_graphics.h"
#include "rclhelp/document/derived_images.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;

// Light values as the records store them, in a plain uint32_t. The holder's queries and the
// helpers take eZAVO_Lights, which is why the tests cast them there.
constexpr uint32_t kWhiteFull = 6;
constexpr uint32_t kIRFull = 24;
constexpr uint32_t kWhiteGray = 0x2000000;

// The defaults describe an 8 x 6 colour page image, so a test names just what it changes.
// Designated initializers must follow declaration order, so moving a field here breaks the calls
// that use it.
struct ImageRecipe {
    int type = 1;
    uint32_t light = kWhiteFull;
    int page = 0;
    int listIdx = 0;
    int width = 8;
    int height = 6;
    int channels = 3;
    // Pixels per metre, as in a bitmap header: 300 dpi / 0.0254 m gives 11811.
    int resolution = 11811;
    int exposure = 0;
    // In BGR order. A one-channel image takes the first component alone, so such recipes pass a
    // one-value scalar.
    cv::Scalar colour{10, 200, 100};
};

// Adds an owned image of one colour; returns nothing because additions move the records.
void addImage(RclHolder& holder, ImageRecipe const& recipe) {
    RawImagePtr image = common::container::createRic(recipe.width, recipe.height, recipe.channels);
    image->bmi->bmiHeader.biXPelsPerMeter = recipe.resolution;
    // One more than the horizontal value, so that a helper which swaps the axes or copies one of
    // them twice is noticed: 9000 must arrive with 9001.
    image->bmi->bmiHeader.biYPelsPerMeter = recipe.resolution + 1;
    common::container::wrapByMat(*image).setTo(recipe.colour);
    // After release() the bare pointer in the record is all that refers to the image until
    // addWithOwnership() below hands it to the holder. Nothing that can return early belongs
    // between the two.
    TResultContainer record = resultRecord(recipe.type, image.release(), recipe.page, recipe.listIdx);
    record.light = recipe.light;
    // A short length marks the buffer as a raw image; a length above 16 would make the helpers
    // treat it as the bytes of an image file and pass over it.
    record.buf_length = 8;
    // The exposure travels in XML_length, where the tests look for it on derived records.
    record.XML_length = static_cast<uint32_t>(recipe.exposure);
    holder.addWithOwnership(record);
}

// Casts without a check, so the record must be non-null and hold a raw image. For a record that
// carries file bytes the result must not be dereferenced.
TRawImageContainer const* imageOf(TResultContainer const* record) {
    return static_cast<TRawImageContainer const*>(record->buffer);
}

// BT.601 luma of a BGR colour, rounded.
int luma(cv::Scalar const& bgr) {
    // For the default colour: 0.114 * 10 + 0.587 * 200 + 0.299 * 100 = 148.44, so 148. The tests
    // allow a difference of 1 because a converter may round its weights differently.
    return static_cast<int>(std::lround(0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2]));
}

// Page 0 has a white image and no grey one, page 1 has both, and page 2 has no white source. One
// grey image may therefore be added, for page 0.
TEST(DerivedImages, WhiteGrayForPagesThatLackIt) {
    RclHolder holder;
    addImage(holder, {.light = kIRFull, .page = 0, .listIdx = 4});
    // Differs from the infrared image before it in list index and resolution, so the checks can
    // tell which of the two each value of the derived record came from.
    addImage(holder, {.light = kWhiteFull, .page = 0, .listIdx = 5, .resolution = 9000});
    addImage(holder, {.light = kWhiteFull, .page = 1, .listIdx = 6});
    addImage(holder, {.light = kWhiteGray, .page = 1, .channels = 1});
    // No white image on page 2.
    addImage(holder, {.light = kIRFull, .page = 2});

    EXPECT_EQ(rclhelp::generateWhiteGray(holder), 0);
    std::vector<TResultContainer*> const greys = holder.getRcList(1, static_cast<eZAVO_Lights>(kWhiteGray));
    // The grey image supplied for page 1 and the one derived for page 0.
    ASSERT_EQ(greys.size(), 2u);
    TResultContainer const* added = greys.back();
    // Derived records go to the end of the holder's list, behind the ones they were made from.
    EXPECT_EQ(added, holder.getRcList().back());
    EXPECT_EQ(added->page_idx, 0);
    EXPECT_EQ(added->light, kWhiteGray);
    // The list index of the page's first page image.
    EXPECT_EQ(added->list_idx, 4);
    EXPECT_EQ(added->XML_length, 0u);
    tagBITMAPINFOHEADER const& header = imageOf(added)->bmi->bmiHeader;
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biWidth, 8);
    EXPECT_EQ(header.biHeight, 6);
    // The resolution of the white image, not the 11811 of the infrared one: pixels and header come
    // from the white source, while the list index comes from the page's first image.
    EXPECT_EQ(header.biXPelsPerMeter, 9000);
    EXPECT_EQ(header.biYPelsPerMeter, 9001);
    cv::Mat const grey = common::container::wrapByMat(*added);
    ASSERT_EQ(grey.channels(), 1);
    EXPECT_NEAR(grey.at<uint8_t>(0, 0), luma({10, 200, 100}), 1);
    // The last row and last column of the 8 x 6 image, so the conversion must have covered the
    // whole picture.
    EXPECT_NEAR(grey.at<uint8_t>(5, 7), luma({10, 200, 100}), 1);

    // A second run finds every page served.
    rclhelp::generateWhiteGray(holder);
    EXPECT_EQ(holder.getRcList(1, static_cast<eZAVO_Lights>(kWhiteGray)).size(), 2u);
}

// A white source that already has one channel needs no weighting, so its value 77 must come
// through exactly, with no tolerance.
TEST(DerivedImages, WhiteGrayFromAGreyWhiteImage) {
    RclHolder holder;
    addImage(holder, {.light = kWhiteFull, .channels = 1, .colour = cv::Scalar(77)});
    rclhelp::generateWhiteGray(holder);
    std::vector<TResultContainer*> const greys = holder.getRcList(1, static_cast<eZAVO_Lights>(kWhiteGray));
    ASSERT_EQ(greys.size(), 1u);
    EXPECT_EQ(common::container::wrapByMat(*greys.front()).at<uint8_t>(2, 2), 77);
}

TEST(DerivedImages, ImagesFromHighResolutionImages) {
    RclHolder holder;
    // The existing page image. Its 40 x 30 size is the one the first call asks for, so that call
    // has nothing to add.
    addImage(holder, {.light = kWhiteFull, .width = 40, .height = 30});
    addImage(holder, {.type = 23, .light = 0x800000, .page = 1, .listIdx = 3, .width = 400, .height = 300});
    addImage(holder, {.type = 23,
                      .light = kWhiteFull,
                      .page = 0,
                      .listIdx = 2,
                      .width = 400,
                      .height = 300,
                      .resolution = 40000});
    // The infrared source must yield nothing for the white light requested below: with the
    // existing page image and two derived ones, the expected count of three leaves no room for it.
    addImage(holder, {.type = 23, .light = kIRFull, .width = 400, .height = 300});

    // The page image of the group already has the size.
    rclhelp::generateImageFromHiResolutionImage(tagSIZE{40, 30}, static_cast<eZAVO_Lights>(2), holder);
    EXPECT_EQ(holder.getRcList(1).size(), 1u);

    rclhelp::generateImageFromHiResolutionImage(tagSIZE{100, 75}, static_cast<eZAVO_Lights>(kWhiteFull),
                                                holder);
    std::vector<TResultContainer*> const pages = holder.getRcList(1);
    ASSERT_EQ(pages.size(), 3u);
    struct Expected {
        uint32_t light;
        int page;
        int listIdx;
        int resolution;
    };
    // In the order of the high-resolution records. Light, page, list index and resolution are
    // those of each source; 40000 stays 40000 although the picture shrinks from 400 to 100 pixels.
    Expected const expected[] = {{0x800000, 1, 3, 11811}, {kWhiteFull, 0, 2, 40000}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Index 0 is the 40 x 30 page image that was there before, so the derived ones start at 1.
        TResultContainer const* record = pages[static_cast<size_t>(i) + 1];
        EXPECT_EQ(record->light, expected[i].light);
        EXPECT_EQ(record->page_idx, expected[i].page);
        EXPECT_EQ(record->list_idx, expected[i].listIdx);
        EXPECT_EQ(record->buf_length, 8u);
        tagBITMAPINFOHEADER const& header = imageOf(record)->bmi->bmiHeader;
        EXPECT_EQ(header.biWidth, 100);
        EXPECT_EQ(header.biHeight, 75);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biXPelsPerMeter, expected[i].resolution);
        cv::Mat const mat = common::container::wrapByMat(*record);
        // A picture of one colour keeps that colour under scaling, so this exact check doesn't
        // depend on the interpolation used.
        EXPECT_EQ(mat.at<cv::Vec3b>(10, 10), cv::Vec3b(10, 200, 100));
    }
}

// Infrared images are brought to one channel and one-channel white images to three. Images that
// already suit their light stay as they are, and so does a white image with four channels.
TEST(DerivedImages, ChannelsFollowTheLight) {
    RclHolder holder;
    addImage(holder, {.light = kIRFull, .page = 0, .listIdx = 2, .channels = 3, .exposure = 40});
    addImage(holder, {.light = kWhiteFull,
                      .page = 1,
                      .listIdx = 3,
                      .channels = 1,
                      .exposure = 7,
                      .colour = cv::Scalar(90)});
    addImage(holder, {.light = kWhiteFull, .page = 2, .listIdx = 4, .channels = 3});
    addImage(holder, {.light = kIRFull, .page = 3, .channels = 1});
    addImage(holder, {.light = kWhiteFull, .page = 4, .channels = 4});

    rclhelp::image::normalizeImages(holder);
    std::vector<TResultContainer*> const records = holder.getRcList();
    ASSERT_EQ(records.size(), 5u);
    struct Expected {
        int page;
        int channels;
        int listIdx;
        uint32_t exposure;
    };
    // Untouched images first, then the converted ones in their order.
    Expected const expected[] = {{2, 3, 4, 0}, {3, 1, 0, 0}, {4, 4, 0, 0}, {0, 1, 2, 40}, {1, 3, 3, 7}};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->page_idx, expected[i].page);
        EXPECT_EQ(common::container::wrapByMat(*records[i]).channels(), expected[i].channels);
        EXPECT_EQ(records[i]->list_idx, expected[i].listIdx);
        EXPECT_EQ(records[i]->XML_length, expected[i].exposure);
        EXPECT_EQ(imageOf(records[i])->bmi->bmiHeader.biXPelsPerMeter, 11811);
    }
    // Record 3 is page 0, reduced from colour to luma 148; record 4 is page 1, whose grey 90 is
    // repeated in all three channels.
    EXPECT_NEAR(common::container::wrapByMat(*records[3]).at<uint8_t>(1, 1), luma({10, 200, 100}), 1);
    EXPECT_EQ(common::container::wrapByMat(*records[4]).at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
}

TEST(DerivedImages, OriginalImageIsTurnedUpright) {
    RclHolder holder;
    // Filled beforehand to show that a holder without an original image leaves the output alone
    // instead of clearing it.
    cv::Mat out(1, 1, CV_8UC1, cv::Scalar(5));
    rclhelp::image::getOriginalImage(holder, out);
    EXPECT_EQ(out.rows, 1);

    addImage(holder, {.type = 16, .width = 3, .height = 2, .channels = 1, .colour = cv::Scalar(0)});
    // The matrix shares its pixels with the held image, so the row values set through it are what
    // getOriginalImage() reads.
    cv::Mat stored = common::container::wrapByMat(*holder.getRcList(16).front());
    // Stored bottom-up: the first stored row is the bottom of the picture.
    stored.row(0).setTo(cv::Scalar(11));
    stored.row(1).setTo(cv::Scalar(22));
    rclhelp::image::getOriginalImage(holder, out);
    ASSERT_EQ(out.rows, 2);
    ASSERT_EQ(out.cols, 3);
    // Stored row 1 becomes the top row and stored row 0 the bottom one, so 22 comes before 11.
    EXPECT_EQ(out.at<uint8_t>(0, 0), 22);
    EXPECT_EQ(out.at<uint8_t>(1, 2), 11);
    // A copy: changing the stored image leaves it.
    stored.setTo(cv::Scalar(0));
    EXPECT_EQ(out.at<uint8_t>(0, 0), 22);
}

TEST(DerivedImages, AddAndWrap) {
    RclHolder holder;
    // cv::Mat takes rows before columns while cv::Size takes width before height, so this 4 x 5
    // matrix is compared with Size(5, 4) below.
    cv::Mat picture(4, 5, CV_8UC3, cv::Scalar(1, 2, 3));
    TResultContainer* stored = rclhelp::image::add(holder, picture);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored, holder.getRcList().front());
    EXPECT_EQ(stored->result_type, 1);
    EXPECT_EQ(stored->light, 0u);
    EXPECT_EQ(stored->page_idx, 0);
    EXPECT_EQ(stored->list_idx, 0);
    EXPECT_EQ(imageOf(stored)->bmi->bmiHeader.biXPelsPerMeter, 0);

    cv::Mat view;
    rclhelp::image::getByRef(holder, view);
    ASSERT_EQ(view.size(), cv::Size(5, 4));
    EXPECT_EQ(view.at<cv::Vec3b>(3, 4), cv::Vec3b(1, 2, 3));
    // A view: writing through it changes the held image.
    view.at<cv::Vec3b>(0, 0) = cv::Vec3b(9, 9, 9);
    // The first byte of the pixel data is the blue value of pixel (0, 0), so the view also starts
    // at the first stored row, without turning the picture.
    EXPECT_EQ(imageOf(holder.getRcList().front())->bits[0], 9);

    // An empty matrix is refused with a null result, and the list must not grow by a record
    // without pixels.
    EXPECT_EQ(rclhelp::image::add(holder, cv::Mat()), nullptr);
    EXPECT_EQ(holder.getRcList().size(), 1u);
    RclHolder empty;
    // The view still refers to the first holder's image here. With no page image to show,
    // getByRef() must reset it, unlike getOriginalImage(), which leaves its output untouched.
    rclhelp::image::getByRef(empty, view);
    EXPECT_TRUE(view.empty());
}

// The flag asks for pixels: with true, an image that has a header but no pixel pointer counts as
// none; with false, the header is enough. A null buffer or null record gives null.
TEST(DerivedImages, ConvertPointer) {
    RawImagePtr full = common::container::createRic(2, 2, 1);
    RawImagePtr headerOnly = common::container::createRic(2, 2, 1);
    // Kept so that the pixel pointer can be put back at the end of the test.
    unsigned char* const bits = headerOnly->bits;
    headerOnly->bits = nullptr;
    // The records borrow the images through get(); full and headerOnly stay the owners.
    TResultContainer withPixels = resultRecord(1, full.get());
    TResultContainer withoutPixels = resultRecord(1, headerOnly.get());
    TResultContainer empty = resultRecord(1, nullptr);
    EXPECT_EQ(rclhelp::convertPointerToRawImage(&withPixels, true), full.get());
    EXPECT_EQ(rclhelp::convertPointerToRawImage(&withoutPixels, true), nullptr);
    EXPECT_EQ(rclhelp::convertPointerToRawImage(&withoutPixels, false), headerOnly.get());
    EXPECT_EQ(rclhelp::convertPointerToRawImage(&empty, false), nullptr);
    EXPECT_EQ(rclhelp::convertPointerToRawImage(nullptr, false), nullptr);
    // Restored before headerOnly goes out of scope, so that its owner releases the image as it was
    // created, pixels included.
    headerOnly->bits = bits;
}

// A page-image record may carry the bytes of an image file instead of a raw image (a buffer longer
// than the 16-byte record). Those bytes are no bitmap header and pixel pointers: the helpers pass
// over such a record as if it had no image.
TEST(DerivedImages, ImageFileRecordsAreNoRawImages) {
    // Bytes that, read as a raw image, would be pointers to nowhere.
    std::vector<unsigned char> file(64, 0xAB);
    file[0] = 0xFF;
    file[1] = 0xD8;
    // Both kinds matter because getOriginalImage() reads type 16, while the other helpers work on
    // page images of type 1.
    for (int const type : {1, 16}) {
        SCOPED_TRACE(type);
        TResultContainer record = resultRecord(type, file.data());
        record.light = kWhiteFull;
        // 64 bytes, above the 16-byte limit that separates file contents from a raw image.
        record.buf_length = static_cast<uint32_t>(file.size());
        EXPECT_EQ(rclhelp::convertPointerToRawImage(&record, false), nullptr);
        EXPECT_EQ(rclhelp::convertPointerToRawImage(&record, true), nullptr);

        RclHolder holder;
        // The holder refers to the vector's bytes without owning them, so file is declared outside
        // the loop and outlives each holder.
        holder.addNoCopy(record);
        EXPECT_EQ(rclhelp::generateWhiteGray(holder), 0);
        rclhelp::image::normalizeImages(holder);
        EXPECT_EQ(rclhelp::generateImageFromHiResolutionImage(tagSIZE{8, 6},
                                                              static_cast<eZAVO_Lights>(kWhiteFull), holder),
                  0);
        cv::Mat original;
        rclhelp::image::getOriginalImage(holder, original);
        EXPECT_TRUE(original.empty());
        cv::Mat page;
        rclhelp::image::getByRef(holder, page);
        EXPECT_TRUE(page.empty());
        ASSERT_EQ(holder.getRcList().size(), 1u) << "nothing was derived from the file's bytes";
        void* const payload = holder.getRcList().front()->buffer;
        // The same pointer as before: the helpers neither replaced nor copied the payload.
        EXPECT_EQ(payload, file.data());
    }
}

TEST(DerivedImages, ImageAsRecordOrInTheImagesResult) {
    TImageFieldValue values[2] = {};
    values[0].pageIndex = 3;
    values[0].lightIndex = 128;
    values[1].pageIndex = 0;
    values[1].lightIndex = kWhiteFull;
    // Both fields draw on the same array: type 201 lists the second value alone, type 207 lists
    // both. Page 3 with light 128 is thus found under 207 and nowhere else.
    TImageField fields[2] = {};
    fields[0].fieldType = 201;
    fields[0].valueCount = 1;
    fields[0].valueList = &values[1];
    fields[1].fieldType = 207;
    fields[1].valueCount = 2;
    fields[1].valueList = values;
    TImagesResult images{};
    images.fieldCount = 2;
    images.fieldList = fields;

    RclHolder holder;
    holder.addNoCopy(resultRecord(37, &images));
    // Page -1 stands for all pages, so this record answers for page 5 too. Its buffer is null: the
    // presence of the record counts, not an image in it.
    TResultContainer anyPage = resultRecord(1, nullptr, -1);
    anyPage.light = kIRFull | 0x10000000u;
    holder.addNoCopy(anyPage);
    struct Case {
        char const* name;
        int page;
        int light;
        bool expected;
    };
    // Page and light must match within a single value. Page 0 and light 128 both occur in the
    // list, but in different values, so that pair is not found.
    Case const cases[] = {
        {"listed among the document images", 0, 6, true},          {"another listed value", 3, 128, true},
        {"a record on every page, flags masked", 5, 24, true},     {"not listed", 1, 6, false},
        {"listed under another graphic type only", 0, 128, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rclhelp::image::containAsContainerOrInImages(holder, c.page, c.light), c.expected);
    }
    EXPECT_FALSE(rclhelp::image::containAsContainerOrInImages(RclHolder(), 0, 6));
}

TEST(DerivedImages, AddFromTheImagesResult) {
    // The picture is made by an outside tool, so without the Python module the test is skipped
    // rather than failed.
    if (!paravon_test::havePythonModule("PIL")) {
        GTEST_SKIP() << "python3-pil is not installed";
    }
    // A 3 x 2 PNG made by PIL, as base64 text.
    paravon_test::CommandResult const png = paravon_test::runTool(
        "/usr/bin/python3 -c 'import base64, io, sys\n"
        "from PIL import Image\n"
        "im = Image.new(\"RGB\", (3, 2), (200, 100, 50))\n"
        "b = io.BytesIO(); im.save(b, \"PNG\")\n"
        "sys.stdout.write(base64.b64encode(b.getvalue()).decode())'");
    ASSERT_TRUE(png.ok);
    // A mutable copy, because the field value points at non-const text. It must stay alive while
    // value refers to it.
    std::string text = png.output;
    TImageFieldValue value{};
    value.value = text.data();
    value.pageIndex = 2;
    value.lightIndex = kWhiteFull;
    // Differs from pageIndex so that the two can't be confused: 2 becomes the record's page index
    // and 5 its list index.
    value.originalPageIndex = 5;

    RclHolder holder;
    rclhelp::image::addToRcl(value, holder);
    std::vector<TResultContainer*> records = holder.getRcList();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->result_type, 1);
    EXPECT_EQ(records.front()->page_idx, 2);
    EXPECT_EQ(records.front()->list_idx, 5);
    EXPECT_EQ(records.front()->light, kWhiteFull);
    cv::Mat const mat = common::container::wrapByMat(*records.front());
    ASSERT_EQ(mat.size(), cv::Size(3, 2));
    ASSERT_EQ(mat.channels(), 3);
    // The RGB colour (200, 100, 50) arrives in BGR order as (50, 100, 200), read at the last pixel
    // of the 3 x 2 picture.
    EXPECT_EQ(mat.at<cv::Vec3b>(1, 2), cv::Vec3b(50, 100, 200));

    // Text that is no image adds nothing; a value without text neither.
    std::string junk = "bm90IGFuIGltYWdl";
    value.value = junk.data();
    rclhelp::image::addToRcl(value, holder);
    value.value = nullptr;
    rclhelp::image::addToRcl(value, holder);
    EXPECT_EQ(holder.getRcList().size(), 1u);
}

}  // namespace
