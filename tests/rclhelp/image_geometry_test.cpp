// Page-image size, resolution and device type of result lists. Images are real raw images whose
// header the test rewrites: the functions read headers only.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/bitmap_info.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device.h"
#include "rclhelp/image_geometry.h"
#include "support/result_records.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;

// A raw image whose header claims the given size and resolution.
RawImagePtr image(int width, int height, int resolution) {
    // Only one pixel is allocated; the header is then overwritten with the claimed size. Code that
    // walked the pixels by this header would run past the buffer, so these images suit header
    // readers only.
    RawImagePtr ric = common::container::createRic(1, 1, 1);
    ric->bmi->bmiHeader.biWidth = width;
    ric->bmi->bmiHeader.biHeight = height;
    // Both axes get the same resolution; a test that needs them to differ changes one afterwards.
    ric->bmi->bmiHeader.biXPelsPerMeter = resolution;
    ric->bmi->bmiHeader.biYPelsPerMeter = resolution;
    return ric;
}

// The pointers refer to the vector's own elements, so they hold only until records grows or goes
// away. The callers use the result at once.
std::vector<TResultContainer*> pointersTo(std::vector<TResultContainer>& records) {
    std::vector<TResultContainer*> pointers;
    for (TResultContainer& rc : records) {
        pointers.push_back(&rc);
    }
    return pointers;
}

TEST(ImageGeometry, FirstImageScanSkipsEmptyImages) {
    RawImagePtr empty = image(0, 0, 5000);
    RawImagePtr page = image(1000, 700, 11811);
    // The scan has to pass a record of another type and an image of size 0 by 0 before it reaches
    // the page. The empty image carries 5000, so a scan that stopped there would show up in the
    // resolution as well as in the size.
    std::vector<TResultContainer> records{resultRecord(64), resultRecord(1, empty.get()),
                                          resultRecord(1, page.get())};
    TResultContainerList const list = listOf(records);
    EXPECT_EQ(rclhelp::imageResolution(list), 11811);
    tagSIZE const size = rclhelp::imageSize(list);
    EXPECT_EQ(size.cx, 1000);
    EXPECT_EQ(size.cy, 700);
    EXPECT_EQ(rclhelp::imageResolution(pointersTo(records)), 11811);

    // Starting from -1 shows that both outputs are really written.
    int resolution = -1;
    tagSIZE out{-1, -1};
    rclhelp::imageParameters(list, resolution, out);
    EXPECT_EQ(resolution, 11811);
    EXPECT_EQ(out.cx, 1000);
    EXPECT_EQ(out.cy, 700);
}

TEST(ImageGeometry, LastImageStandsWhenNoneHasASize) {
    RawImagePtr noWidth = image(0, 500, 11811);
    // With a width of 0 no image qualifies, and the list scan falls back on the last one it saw,
    // so its resolution and its height of 500 still come out.
    std::vector<TResultContainer> records{resultRecord(1, noWidth.get())};
    TResultContainerList const list = listOf(records);
    EXPECT_EQ(rclhelp::imageResolution(list), 11811);
    EXPECT_EQ(rclhelp::imageSize(list).cy, 500);
    // The vector form only takes images with both sides.
    EXPECT_EQ(rclhelp::imageResolution(pointersTo(records)), 0);

    // An image without a header after it resets what the scan found.
    TRawImageContainer headerless{};
    records.push_back(resultRecord(1, &headerless));
    // The list is built again because push_back changes the number of records and may move them in
    // memory.
    TResultContainerList const withHeaderless = listOf(records);
    EXPECT_EQ(rclhelp::imageResolution(withHeaderless), 0);
    EXPECT_EQ(rclhelp::imageSize(withHeaderless).cy, 0);
}

TEST(ImageGeometry, NoPageImageLeavesOutputsUntouched) {
    RawImagePtr uncropped = image(800, 600, 10000);
    // Neither record is a page image with content: the first has a size but type 16, the second
    // has type 1 but no payload. The output form then writes nothing, while the returning form
    // below gives 0.
    std::vector<TResultContainer> records{resultRecord(16, uncropped.get()), resultRecord(1, nullptr)};
    TResultContainerList const list = listOf(records);
    int resolution = 42;
    tagSIZE size{7, 8};
    rclhelp::imageParameters(list, resolution, size);
    EXPECT_EQ(resolution, 42);
    EXPECT_EQ(size.cx, 7);
    EXPECT_EQ(size.cy, 8);
    EXPECT_EQ(rclhelp::imageResolution(list), 0);

    // A list without an array takes the same way out and keeps the 42 from above.
    TResultContainerList const empty{0, nullptr};
    rclhelp::imageParameters(empty, resolution, size);
    EXPECT_EQ(resolution, 42);
}

TEST(ImageGeometry, RecordForm) {
    RawImagePtr picture = image(640, 480, 3937);
    TResultContainer record = resultRecord(23, picture.get());
    tagSIZE size{-1, -1};
    int resolution = -1;
    // The record form looks at the one record it is given and reads a type 23 image as well; it
    // does not insist on type 1.
    rclhelp::imageParameters(&record, size, &resolution);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);
    EXPECT_EQ(resolution, 3937);
    // The resolution output is optional here; a null pointer means that only the size is wanted.
    rclhelp::imageParameters(&record, size, nullptr);
    EXPECT_EQ(size.cx, 640);

    TResultContainer empty = resultRecord(1, nullptr);
    // Without a payload this form writes zeros, unlike the list form, which leaves its outputs as
    // they were.
    rclhelp::imageParameters(&empty, size, &resolution);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    EXPECT_EQ(resolution, 0);
}

TEST(ImageGeometry, OriginalAndSetResolution) {
    RawImagePtr first = image(100, 100, 1);
    RawImagePtr second = image(100, 100, 2);
    TRawImageContainer headerless{};
    // A type 75 record carries its number in the buffer pointer itself, so that pointer must never
    // be dereferenced. A null buffer means no value and is passed over, and the first value found
    // wins: 11811, not 300.
    std::vector<TResultContainer> records{resultRecord(75, nullptr),
                                          resultRecord(75, reinterpret_cast<void*>(11811)),
                                          resultRecord(75, reinterpret_cast<void*>(300)),
                                          resultRecord(1, first.get()),
                                          resultRecord(1, &headerless),
                                          resultRecord(16, second.get())};
    TResultContainerList const list = listOf(records);
    EXPECT_EQ(rclhelp::originalResolution(list), 11811);
    EXPECT_EQ(rclhelp::originalResolution(pointersTo(records)), 11811);
    std::vector<TResultContainer> none{resultRecord(75, nullptr)};
    EXPECT_EQ(rclhelp::originalResolution(listOf(none)), 0);

    // The call writes through the list into the image headers on both axes. The type 1 image
    // without a header lies in its path and has to be skipped, not dereferenced.
    rclhelp::setResolution(list, 7874);
    EXPECT_EQ(first->bmi->bmiHeader.biXPelsPerMeter, 7874);
    EXPECT_EQ(first->bmi->bmiHeader.biYPelsPerMeter, 7874);
    // Only page images.
    EXPECT_EQ(second->bmi->bmiHeader.biXPelsPerMeter, 2);
}

TEST(ImageGeometry, SameSizeOfAllImages) {
    struct Case {
        char const* name;
        std::vector<std::pair<int, int>> sizes;
        bool expected;
    };
    // The first image with a size sets the measure and each later one must match it. That is why
    // an empty image is ignored at the front but counts as a difference behind a real one. The
    // turned image has the same area, 480000 pixels, so sides must be compared one by one.
    Case const cases[] = {
        {"no images", {}, true},
        {"leading empty image is passed over", {{0, 0}, {800, 600}, {800, 600}}, true},
        {"turned image differs", {{800, 600}, {600, 800}}, false},
        {"later empty image differs", {{800, 600}, {0, 0}}, false},
        {"one image", {{800, 600}}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Owns the images while the records hold bare pointers to them. Growing this vector moves
        // the owning handles, not the images, so pointers taken earlier stay good.
        std::vector<RawImagePtr> images;
        std::vector<TResultContainer> records;
        for (auto const& [width, height] : c.sizes) {
            images.push_back(image(width, height, 10000));
            records.push_back(resultRecord(1, images.back().get()));
        }
        EXPECT_EQ(rclhelp::checkImagesSize(listOf(records)), c.expected);
        // The holder overload has to agree with the list overload on the same records.
        RclHolder holder(listOf(records), true);
        EXPECT_EQ(rclhelp::checkImagesSize(holder), c.expected);
    }
}

TEST(ImageGeometry, ImagesWithoutPixelsDoNotCountForTheSameSize) {
    RawImagePtr page = image(800, 600, 10000);
    RawImagePtr turned = image(600, 800, 10000);
    // The pixels are released by hand, and the pointer is cleared right after so that nothing sees
    // freed memory.
    delete[] turned->bits;
    turned->bits = nullptr;
    // By its header the turned image would differ from the page, 600 by 800 against 800 by 600.
    // The check still succeeds, so an image needs pixels to take part in it.
    std::vector<TResultContainer> records{resultRecord(1, page.get()), resultRecord(1, turned.get()),
                                          resultRecord(16, turned.get())};
    EXPECT_TRUE(rclhelp::checkImagesSize(listOf(records)));
}

TEST(ImageGeometry, SizeInMillimetres) {
    // At 10000 pixels per metre, 856 pixels are 0.0856 m or 85.6 mm, and 540 pixels are 54 mm.
    RawImagePtr card = image(856, 540, 10000);
    std::vector<TResultContainer> records{resultRecord(1, card.get())};
    float width = -1.0f;
    float height = -1.0f;
    EXPECT_EQ(rclhelp::imageSizeMM(listOf(records), width, height), 0);
    EXPECT_FLOAT_EQ(width, 85.6f);
    EXPECT_FLOAT_EQ(height, 54.0f);

    // Only the horizontal resolution is cleared, yet both sides come out as 0 and the return value
    // turns to 1. Half a result is not given.
    card->bmi->bmiHeader.biXPelsPerMeter = 0;
    EXPECT_EQ(rclhelp::imageSizeMM(listOf(records), width, height), 1);
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
}

TEST(ImageGeometry, MaxResolution) {
    RawImagePtr low = image(10, 10, -5);
    RawImagePtr high = image(10, 10, 11811);
    RawImagePtr other = image(10, 10, 50000);
    // The highest number, 50000, belongs to a type 23 record and must not win, because only type 1
    // images are compared. The type 1 record without a payload is passed over.
    std::vector<TResultContainer> records{resultRecord(1, low.get()), resultRecord(1, high.get()),
                                          resultRecord(23, other.get()), resultRecord(1, nullptr)};
    RclHolder holder(listOf(records), true);
    EXPECT_EQ(rclhelp::image::maxResolutionInImages(holder), 11811);
    // With only a negative resolution the answer is 0, not -5: the maximum never falls below zero.
    std::vector<TResultContainer> negative{resultRecord(1, low.get())};
    RclHolder negativeHolder(listOf(negative), true);
    EXPECT_EQ(rclhelp::image::maxResolutionInImages(negativeHolder), 0);
}

TEST(DeviceType, WithoutDeviceRecord) {
    // A device record without a payload counts as no device record. The two type functions report
    // that differently, -1 and 0, so callers cannot swap one for the other.
    std::vector<TResultContainer> records{resultRecord(1), resultRecord(82, nullptr)};
    TResultContainerList const list = listOf(records);
    EXPECT_EQ(rclhelp::deviceType(list), -1);
    EXPECT_EQ(rclhelp::deviceTypeReal(list), 0);
    EXPECT_FALSE(rclhelp::isThirdPartyDevice(list));
    EXPECT_FALSE(rclhelp::isAuthSafeModeDevice(list));
    RclHolder holder(list, true);
    EXPECT_FALSE(rclhelp::hasRealDeviceInfo(holder));
    EXPECT_EQ(rclhelp::deviceId(holder), 0u);
}

TEST(DeviceType, OtherMakers) {
    // This is a set with a gap, not a range: 0x10000003 is missing here and is expected to fail
    // below, together with the neighbours just outside, 0x10000000 and 0x1000000D.
    std::vector<int> const inSet{0x10000001, 0x10000002, 0x10000004, 0x10000005, 0x10000006, 0x10000007,
                                 0x10000008, 0x10000009, 0x1000000A, 0x1000000B, 0x1000000C};
    for (int const type : inSet) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(rclhelp::isThirdPartyDevice(type));
    }
    for (int const type : {0x10000003, 0x10000000, 0x1000000D, 0, -1, 7}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(rclhelp::isThirdPartyDevice(type));
    }
}

TEST(DeviceType, FromTheFirstDeviceRecord) {
    TDeviceType safeMode;
    safeMode.devType = 0x10000007;
    safeMode.devId = 12;
    TDeviceType own;
    own.devType = 5;
    // The type lookup skips the record without a payload and takes the next one, 0x10000007; the
    // later record with type 5 is not reached.
    std::vector<TResultContainer> records{resultRecord(82, nullptr), resultRecord(82, &safeMode),
                                          resultRecord(82, &own)};
    TResultContainerList const list = listOf(records);
    EXPECT_EQ(rclhelp::deviceType(list), 0x10000007);
    EXPECT_EQ(rclhelp::deviceTypeReal(list), 0x10000007);
    EXPECT_TRUE(rclhelp::isThirdPartyDevice(list));
    EXPECT_TRUE(rclhelp::isAuthSafeModeDevice(list));
    RclHolder holder(list, true);
    EXPECT_TRUE(rclhelp::hasRealDeviceInfo(holder));
    // The device number is read from the first device record, which has no payload here.
    EXPECT_EQ(rclhelp::deviceId(holder), 0u);

    TDeviceType unknown;
    // All bits set reads as -1 once the type is signed, which deviceType also returns when there
    // is no record. deviceTypeReal maps it to 0.
    unknown.devType = 0xFFFFFFFFu;
    std::vector<TResultContainer> unknownRecords{resultRecord(82, &unknown)};
    EXPECT_EQ(rclhelp::deviceType(listOf(unknownRecords)), -1);
    EXPECT_EQ(rclhelp::deviceTypeReal(listOf(unknownRecords)), 0);
}

TEST(DeviceType, RealDeviceInfo) {
    struct Case {
        char const* name;
        uint32_t type;
        uint32_t id;
        bool expected;
    };
    // Types 0 and -1 say nothing about the device by themselves, so then a device number other
    // than 0 decides. Any other type is enough without a number, as in the last row.
    Case const cases[] = {
        {"type 0 with a device number", 0, 5, true},
        {"type -1 without a device number", 0xFFFFFFFFu, 0, false},
        {"type -1 with a device number", 0xFFFFFFFFu, 9, true},
        {"type 0 without a device number", 0, 0, false},
        {"a real type", 0x10000001, 0, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDeviceType device;
        device.devType = c.type;
        device.devId = c.id;
        std::vector<TResultContainer> records{resultRecord(82, &device)};
        RclHolder holder(listOf(records), true);
        EXPECT_EQ(rclhelp::hasRealDeviceInfo(holder), c.expected);
        // The number is returned as stored, whatever the type says.
        EXPECT_EQ(rclhelp::deviceId(holder), c.id);
    }
}

}  // namespace
