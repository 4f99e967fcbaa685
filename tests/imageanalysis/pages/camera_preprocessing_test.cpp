// Device-specific corrections: the camera family's decision table over the configured codes and
// codes outside them, the calibration flag and its log line captured through the logger, the red-spot
// size limit, the luminance and infrared updates with their saved copies and reverts (infrared
// pages of one, three and four channels under AddressSanitizer), and the other maker's UV chain.
#include "imageanalysis/pages/camera_preprocessing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/container/records_device.h"
#include "imageanalysis/pages/camera_family_devices.h"
#include "imageanalysis/pages/log_capture.h"
#include "imageanalysis/pages/page_holder.h"
#include "imageanalysis/pages/uv_analysis.h"
#include "imageanalysis/qcvmat.h"

namespace {

using common::container::RclHolder;
using imagemanipulation::forCameraFamilyA::familyADeviceTypes;
using paravon_test::addPage;
using paravon_test::pageOf;
using paravon_test::sameBytes;

// A holder with an optional device record (kept by the fixture) and one small page image.
class Device {
public:
    // The page's pixels play no part in the family tests. It carries the resolution in pixels per
    // metre, which is consulted when neither a device record nor a "deviceId" settles the
    // question.
    explicit Device(int ppm) {
        addPage(holder, cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(90)), ZAVO_Light_White_Full, ppm);
    }
    // The container stored in the holder points at the member device, so a Device must stay where
    // it is once this has run. Moving or copying it would leave the record pointing at the old
    // object.
    void record(int type, unsigned char calibrated) {
        device.devType = static_cast<uint32_t>(type);
        // The flag is written as a raw byte so that a value such as 2 arrives unchanged. Assigning
        // 2 to a bool would store 1 and lose the case.
        std::memcpy(reinterpret_cast<unsigned char*>(&device) + offsetof(TDeviceType, colorCalibrated),
                    &calibrated, 1);
        TResultContainer record{};
        record.result_type = ZAVO_ResultType_Internal_DeviceType;
        record.buf_length = sizeof(TDeviceType);
        record.buffer = &device;
        holder.addNoCopy(record);
    }
    // Declared before the holder and therefore destroyed after it, so the record's buffer outlives
    // the holder that refers to it.
    TDeviceType device;
    RclHolder holder;
};

// The family's codes are configuration (the real ones belong to the readers a build is made for),
// so what holds for any configuration is checked: eleven distinct codes, none of them 0 (a
// "deviceId" of 0 names no device) or the other maker's reader; each of them, read from a device
// record or from "deviceId", is in the family, and codes outside the table are not.
TEST(CameraFamily, TheConfiguredCodesAndNoOthersAreTheFamily) {
    // The set drops duplicates, so a size of 11 below also proves that the configured codes are
    // distinct.
    const std::set<int32_t> family(familyADeviceTypes.begin(), familyADeviceTypes.end());
    EXPECT_EQ(family.size(), 11u);
    EXPECT_EQ(family.count(0), 0u);
    EXPECT_EQ(family.count(0x10000002), 0u);
    std::set<int32_t> codes = family;
    for (int32_t code : family) {
        // The direct neighbours and the bitwise complement catch a range test or a masked
        // comparison standing in for an exact lookup. A neighbour may itself be a family code, so
        // the expected answer is looked up again for each code below.
        codes.insert({code - 1, code + 1, ~code});
    }
    codes.insert({0, 0x10000002, -1});
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        const bool member = family.count(code) != 0;
        EXPECT_EQ(imagemanipulation::forCameraFamilyA::isFamilyADeviceType(code), member);
        // The record decides alone, even where the resolution alone would say "family".
        Device d(19000);
        d.record(code, 0);
        EXPECT_EQ(imagemanipulation::forCameraFamilyA::isFamilyADevice(d.holder, nullptr), member);
        // A "deviceId" of 0 names no device and passes the decision on to the resolution, so it
        // can't be checked as a code here.
        if (code != 0) {
            // 18000 lies outside the resolution window, which DecisionTable pins at 18301 to
            // 19684, so a positive answer here can come from the id alone.
            Device byId(18000);
            const std::string params = R"({"processParam": {"deviceId": )" + std::to_string(code) + "}}";
            EXPECT_EQ(imagemanipulation::forCameraFamilyA::isFamilyADevice(byId.holder, params.c_str()), member);
        }
    }
}

// The sources are asked in a fixed order: the device record, then a non-zero "deviceId", then the
// resolution. The first one that names a device ends the search even when its answer is no, which
// is why several negative rows carry a resolution or an id that would say yes.
TEST(CameraFamily, DecisionTable) {
    const std::string familyId = std::to_string(familyADeviceTypes[5]);
    struct Case {
        char const* name;
        int recordType;  // 0: no device record
        std::string params;
        bool nullParams;
        int ppm;
        bool expected;
    };
    // The resolution rows stand on both sides of each limit: 18300 is out and 18301 in, 19684 is
    // in and 19685 out. Rows that must be decided earlier use 0 when they expect true and 19000
    // when they expect false, so the resolution would give the opposite answer.
    const Case cases[] = {
        {"record in the family", familyADeviceTypes[0], "", true, 0, true},
        {"record outside decides alone", 0x10000002, R"({"processParam": {"deviceId": )" + familyId + "}}",
         false, 19000, false},
        {"deviceId in the family", 0, R"({"processParam": {"deviceId": )" + familyId + "}}", false, 0, true},
        {"deviceId outside", 0, R"({"processParam": {"deviceId": 7}})", false, 19000, false},
        {"deviceId 0 falls through: 19684", 0, R"({"processParam": {"deviceId": 0}})", false, 19684, true},
        {"deviceId 0 falls through: 19685", 0, R"({"processParam": {"deviceId": 0}})", false, 19685, false},
        {"no deviceId falls through", 0, R"({"processParam": {}})", false, 18301, true},
        {"not JSON falls through", 0, "deviceId", false, 18301, true},
        {"deviceId of another type falls through", 0, R"({"processParam": {"deviceId": "1281"}})", false,
         18300, false},
        {"no parameters: 18300", 0, "", true, 18300, false},
        {"no parameters: 18301", 0, "", true, 18301, true},
        {"no parameters: 19684", 0, "", true, 19684, true},
        {"no parameters: 19685", 0, "", true, 19685, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Device d(c.ppm);
        if (c.recordType != 0) {
            d.record(c.recordType, 0);
        }
        // Null parameters and text without a usable id are separate inputs, and both must reach
        // the resolution rule.
        EXPECT_EQ(imagemanipulation::forCameraFamilyA::isFamilyADevice(
                      d.holder, c.nullParams ? nullptr : c.params.c_str()),
                  c.expected);
    }
}

// Preprocessing is needed when the device is in the family and its flag is not exactly 1. The line
// is logged for a family device that has a record. A family found by resolution has no flag to
// report, so it logs nothing and still needs the correction.
TEST(CameraFamily, CalibrationFlagDecidesAndIsLogged) {
    struct Case {
        char const* name;
        int type;
        bool record;
        unsigned char flag;
        int ppm;
        bool expected;
        // The texts expected in order; an empty list means that the call must not log at all.
        std::vector<std::string> lines;
    };
    // The row with flag 2 separates two readings of the same byte: the log shows any non-zero
    // value as true, while the decision compares with 1. The line therefore says "true" and
    // preprocessing is still needed.
    const Case cases[] = {
        {"calibrated", familyADeviceTypes[1], true, 1, 0, false, {"colorCalibrated flag: true"}},
        {"not calibrated", familyADeviceTypes[1], true, 0, 0, true, {"colorCalibrated flag: false"}},
        {"a flag byte of 2 is not 1",
         familyADeviceTypes[1],
         true,
         2,
         0,
         true,
         {"colorCalibrated flag: true"}},
        {"family by resolution, no record", 0, false, 0, 19000, true, {}},
        {"not the family", 0x10000002, true, 0, 19000, false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Device d(c.ppm);
        if (c.record) {
            d.record(c.type, c.flag);
        }
        // Started after the holder is filled, so that the lines compared are those of the call
        // under test.
        paravon_test::LogCapture capture;
        EXPECT_EQ(imagemanipulation::forCameraFamilyA::isNeedPreprocessing(d.holder, nullptr), c.expected);
        std::vector<std::string> texts;
        for (auto const& line : capture.lines()) {
            EXPECT_EQ(line.tag, "Orlith40::isNeedPreprocessing");
            EXPECT_EQ(line.level, common::log::level::Info);
            // Stripping the elapsed time must change the text, which proves that the line carried
            // one. What remains can then be compared exactly.
            EXPECT_NE(paravon_test::withoutElapsed(line.text), line.text);
            texts.push_back(paravon_test::withoutElapsed(line.text));
        }
        EXPECT_EQ(texts, c.lines);
    }
}

// A grey page with a red spot inside the middle patch (x 50 %, y 42 %, side 4 % of the width).
cv::Mat spotPage(int spotPixels, int red = 255) {
    cv::Mat page(500, 500, CV_8UC3, cv::Scalar(100, 110, 120));
    for (int k = 0; k < spotPixels; ++k) {
        // Ten pixels go in each row, so 85 pixels fill rows 212 to 219 and half of row 220, and
        // the 86th extends that last row. Colours are in BGR order, so the third value is red.
        page.at<cv::Vec3b>(212 + k / 10, 252 + k % 10) = cv::Vec3b(0, 0, static_cast<uchar>(red));
    }
    return page;
}

// Inside the spot grown by one pixel, mean colour AND pixel; elsewhere the page.
cv::Mat spotRemoved(cv::Mat const& page, int spotPixels) {
    cv::Mat spot(page.size(), CV_8UC1, cv::Scalar(0));
    for (int k = 0; k < spotPixels; ++k) {
        spot.at<uchar>(212 + k / 10, 252 + k % 10) = 255;
    }
    cv::dilate(spot, spot, cv::Mat::ones(3, 3, CV_8U));
    // The mean is taken over the whole page, spot included, and before any pixel changes.
    const cv::Scalar mean = cv::mean(page);
    cv::Mat out = page.clone();
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            if (spot.at<uchar>(y, x) != 0) {
                cv::Vec3b& p = out.at<cv::Vec3b>(y, x);
                for (int c = 0; c < 3; ++c) {
                    // saturate_cast rounds to the nearest integer, where a plain cast would cut
                    // 99.97 down to 99 and give other bits for the AND.
                    p[c] = static_cast<uchar>(cv::saturate_cast<uchar>(mean[c]) & p[c]);
                }
            }
        }
    }
    return out;
}

// At 19685 pixels per metre the limit is (19 * 9) / 2 = 85 pixels.
TEST(RedPoint, SizeLimitTable) {
    struct Case {
        char const* name;
        int pixels;
        int red;
        bool removed;
    };
    // The brightness rows use 40 pixels, well under the size limit, so the red value alone decides
    // them. A red of 171 combined with the mean of 120 leaves 40.
    const Case cases[] = {
        {"80 pixels", 80, 255, true},     {"85 pixels, the limit", 85, 255, true},
        {"86 pixels", 86, 255, false},    {"red at 170 is not bright", 40, 170, false},
        {"red at 171 is", 40, 171, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat page = spotPage(c.pixels, c.red);
        cv::Mat image = page.clone();
        imagemanipulation::forCameraFamilyA::removeRedPoint(image, 19685);
        // When a spot is refused the image must stay identical byte for byte, not merely similar.
        EXPECT_TRUE(sameBytes(image, c.removed ? spotRemoved(page, c.pixels) : page));
    }
}

// Four percent of 2000 columns is a side of 80, and the patch starts at row 8 of 20, so most of it
// would lie below the page. Without clipping, taking that region would make OpenCV throw.
TEST(RedPoint, PatchOutsideAShortWidePageIsClipped) {
    cv::Mat page(20, 2000, CV_8UC3, cv::Scalar(10, 10, 10));
    page.at<cv::Vec3b>(10, 1010) = cv::Vec3b(0, 0, 255);
    cv::Mat image = page.clone();
    ASSERT_NO_THROW(imagemanipulation::forCameraFamilyA::removeRedPoint(image, 19685));
    EXPECT_NE(image.at<cv::Vec3b>(10, 1010), cv::Vec3b(0, 0, 255));
}

TEST(RedPoint, WholePlaneFormMasksTheOutput) {
    cv::Mat page(100, 100, CV_8UC3, cv::Scalar(50, 50, 50));
    // The block covers columns 40 to 42, outside the patch of a 100-pixel page, which would start
    // at column 50. Its 9 pixels are far below the limit of 85.
    cv::rectangle(page, cv::Rect(40, 40, 3, 3), cv::Scalar(0, 0, 255), cv::FILLED);
    cv::Mat out(100, 100, CV_8UC1, cv::Scalar(200));
    out.at<uchar>(0, 0) = 0;
    const cv::Scalar outMean = cv::mean(out);
    imagemanipulation::forCameraFamilyA::removeRedPoint(page, 19685, false, out);
    const uchar masked = static_cast<uchar>(cv::saturate_cast<uchar>(outMean[0]) & 200);
    EXPECT_EQ(out.at<uchar>(41, 41), masked);
    EXPECT_EQ(out.at<uchar>(39, 39), masked);  // grown by one pixel
    EXPECT_EQ(out.at<uchar>(38, 38), 200);
    EXPECT_EQ(out.at<uchar>(0, 0), 0);
    // An output whose size differs from the page's can't take the mask. It must be left as it was,
    // without an exception.
    cv::Mat wrong(10, 10, CV_8UC1, cv::Scalar(200));
    ASSERT_NO_THROW(imagemanipulation::forCameraFamilyA::removeRedPoint(page, 19685, false, wrong));
    EXPECT_EQ(cv::countNonZero(wrong != 200), 0);
}

// Gives each test its own holder with an uncalibrated family record, so the corrections apply and
// pages added by one test don't reach another.
class FamilyPages : public ::testing::Test {
protected:
    FamilyPages() { family.record(familyADeviceTypes[2], 0); }
    Device family{0};
};

// The same luminance steps written out with OpenCV.
cv::Mat lumUpdated(cv::Mat const& page) {
    // The outer tenth on each side is left out of the statistics, but the update below covers the
    // whole page. For 100 columns the inner part starts at 10 and is 80 wide.
    const cv::Rect inner(page.cols / 10, page.rows / 10, page.cols - 2 * (page.cols / 10),
                         page.rows - 2 * (page.rows / 10));
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(page(inner), m, s);
    // A channel whose deviation exceeds its mean, with a sum above 30, gets the lower gain: 0.75
    // for blue and green, 1.0 for red. Otherwise the gains are 1.5 and 2.0.
    cv::Scalar gain(s[0] > m[0] && m[0] + s[0] > 30 ? 0.75 : 1.5,
                    s[1] > m[1] && m[1] + s[1] > 30 ? 0.75 : 1.5, s[2] > m[2] && m[2] + s[2] > 30 ? 1.0 : 2.0,
                    0.0);
    cv::Mat d;
    // Blue and green are measured from mean plus deviation, red from ten below its mean. With mean
    // 50 and deviation 20, a red of 90 becomes (90 - 40) * 2 = 100, while a blue of 90 becomes (90
    // - 70) * 1.5 = 30. Values under the offset saturate to 0.
    cv::subtract(page, cv::Scalar(m[0] + s[0], m[1] + s[1], m[2] - 10, 0), d);
    cv::multiply(d, gain, d);
    cv::Mat out;
    // Taking the larger value means that the update can brighten a channel but never darken it: in
    // the example red rises to 100 and blue stays at 90.
    cv::max(page, d, out);
    return out;
}

TEST_F(FamilyPages, LuminanceUpdateSavesAndReverts) {
    const cv::Mat page = paravon_test::noisePage(120, 100, CV_8UC3, 11, 20, 90);
    TRawImageContainer* const uv = addPage(family.holder, page, ZAVO_Light_UV, 19000);
    // Starts with another size and type to show that the call replaces whatever the caller's
    // matrix held.
    cv::Mat saved(2, 2, CV_8UC1);
    imagemanipulation::forCameraFamilyA::uvLumUpdateForFamilyA(family.holder, nullptr, saved);
    EXPECT_TRUE(sameBytes(saved, page));
    const cv::Mat expected = lumUpdated(page);
    // Guards the next check: if the update changed nothing, a call that did nothing would pass as
    // well.
    EXPECT_FALSE(sameBytes(expected, page));
    EXPECT_TRUE(sameBytes(pageOf(uv), expected));
    imagemanipulation::forCameraFamilyA::revertSourceForFamilyA(family.holder, saved, ZAVO_Light_UV);
    EXPECT_TRUE(sameBytes(pageOf(uv), page));
}

TEST_F(FamilyPages, LuminanceUpdateSkipsRedNoisyPagesAndOtherDevices) {
    cv::Mat page = paravon_test::noisePage(120, 100, CV_8UC3, 12, 20, 90);
    std::vector<cv::Mat> planes;
    cv::split(page, planes);
    // Only the red plane is replaced, so blue and green stay as quiet as in the accepted page and
    // red alone causes the refusal.
    cv::randu(planes[2], 0, 256);  // red standard deviation about 74
    cv::merge(planes, page);
    TRawImageContainer* const uv = addPage(family.holder, page, ZAVO_Light_UV, 19000);
    // Begins non-empty, so finding it empty afterwards proves that the refusal clears it. An empty
    // copy tells the caller that there is nothing to revert.
    cv::Mat saved(2, 2, CV_8UC1);
    imagemanipulation::forCameraFamilyA::uvLumUpdateForFamilyA(family.holder, nullptr, saved);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(sameBytes(pageOf(uv), page));

    // The resolution of 19000 alone would say "family", so the record is what stops this update.
    // The page is a quiet one, which rules out the noise limit as the reason.
    Device other(19000);
    other.record(0x10000002, 0);
    const cv::Mat quiet = paravon_test::noisePage(120, 100, CV_8UC3, 13, 20, 90);
    TRawImageContainer* const otherUv = addPage(other.holder, quiet, ZAVO_Light_UV, 19000);
    imagemanipulation::forCameraFamilyA::uvLumUpdateForFamilyA(other.holder, nullptr, saved);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(sameBytes(pageOf(otherUv), quiet));
}

// A page wider than 120 mm loses its red spot before the copy is saved.
TEST_F(FamilyPages, WidePagesLoseTheRedSpotFirst) {
    // At 19685 pixels per metre, 2400 columns are about 121.9 mm, just over the limit. The
    // 25-pixel spot is below the size limit of 85 and lies in the patch that starts near x 1200, y
    // 84.
    cv::Mat page(200, 2400, CV_8UC3, cv::Scalar(40, 40, 40));
    cv::rectangle(page, cv::Rect(1210, 90, 5, 5), cv::Scalar(0, 0, 255), cv::FILLED);
    TRawImageContainer* const uv = addPage(family.holder, page, ZAVO_Light_UV, 19685);
    cv::Mat saved;
    imagemanipulation::forCameraFamilyA::uvLumUpdateForFamilyA(family.holder, nullptr, saved);
    ASSERT_FALSE(saved.empty());
    // The saved copy already lacks the spot, so a later revert won't bring it back.
    EXPECT_NE(saved.at<cv::Vec3b>(92, 1212), cv::Vec3b(0, 0, 255));
    EXPECT_NE(pageOf(uv).at<cv::Vec3b>(92, 1212), cv::Vec3b(0, 0, 255));
}

// An infrared page whose green channel runs from 40 to 239 across the columns.
cv::Mat irPage(int channels) {
    cv::Mat grey(60, 200, CV_8UC1);
    for (int x = 0; x < 200; ++x) {
        grey.col(x).setTo(40 + x);
    }
    if (channels == 1) {
        return grey;
    }
    // The other channels hold half the green values, so levels read from the wrong channel would
    // give a different stretch. The vector's elements share one matrix; the next line redirects
    // the second header and leaves those shared pixels alone.
    std::vector<cv::Mat> planes(static_cast<std::size_t>(channels), grey / 2);
    planes[1] = grey;
    cv::Mat page;
    cv::merge(planes, page);
    return page;
}

TEST_F(FamilyPages, InfraredStretchInThePagesOwnChannelCount) {
    for (int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        // A new holder for each channel count, so that there is one infrared page to find.
        Device d(0);
        d.record(familyADeviceTypes[2], 0);
        const cv::Mat page = irPage(channels);
        TRawImageContainer* const ir = addPage(d.holder, page, ZAVO_Light_IR_Full, 19000);
        cv::Mat saved;
        imagemanipulation::forCameraFamilyA::irContrastUpdateForFamilyA(d.holder, nullptr, saved);
        EXPECT_TRUE(sameBytes(saved, page));
        // Inner columns 4..195 hold 44..235 once each per row: 0.1 % of 10944 is 10 pixels, so the
        // dark level is 44 and the top 235.
        cv::Mat grey = channels == 1 ? page : cv::Mat();
        if (channels > 1) {
            cv::extractChannel(page, grey, 1);
        }
        cv::Mat stretched;
        // Maps 44 to 235 onto 10 to 235. Column 0 holds 40, below the dark level, and is therefore
        // held at 10, which the check on the first pixel confirms.
        qcvmat::QCVMat::lut(grey, stretched, 44, 235, 10, 235);
        cv::Mat expected = stretched;
        if (channels == 3) {
            cv::cvtColor(stretched, expected, cv::COLOR_GRAY2BGR);
        } else if (channels == 4) {
            // OpenCV fills the fourth channel with 255 in this conversion, so the page's own
            // fourth channel is not kept. The saved copy is the way back to it.
            cv::cvtColor(stretched, expected, cv::COLOR_GRAY2BGRA);
        }
        EXPECT_TRUE(sameBytes(pageOf(ir), expected));
        EXPECT_EQ(pageOf(ir).at<uchar>(0, 0), 10);
        imagemanipulation::forCameraFamilyA::revertSourceForFamilyA(d.holder, saved, ZAVO_Light_IR_Full);
        EXPECT_TRUE(sameBytes(pageOf(ir), page));
    }
}

TEST_F(FamilyPages, InfraredStretchNeedsADarkLevelAndRange) {
    struct Case {
        char const* name;
        int low;
        int high;
    };
    // Each row breaks one condition and meets the other: 20 to 220 has range enough but starts too
    // dark, and 100 to 180 starts bright enough but spans about 80 levels.
    const Case cases[] = {{"dark level below 31", 20, 220}, {"range below 101", 100, 180}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Device d(0);
        d.record(familyADeviceTypes[2], 0);
        cv::Mat page(60, 200, CV_8UC1);
        for (int x = 0; x < 200; ++x) {
            // Multiplying before dividing keeps the integer ramp even and makes it end exactly at
            // the high value: for 20 to 220, column 100 gives 20 + 20000 / 199 = 120.
            page.col(x).setTo(c.low + (c.high - c.low) * x / 199);
        }
        TRawImageContainer* const ir = addPage(d.holder, page, ZAVO_Light_IR_Full, 19000);
        cv::Mat saved;
        imagemanipulation::forCameraFamilyA::irContrastUpdateForFamilyA(d.holder, nullptr, saved);
        EXPECT_TRUE(saved.empty());
        EXPECT_TRUE(sameBytes(pageOf(ir), page));
    }
    Device other(0);
    other.record(0x10000002, 0);
    addPage(other.holder, irPage(1), ZAVO_Light_IR_Full, 19000);
    // For a device outside the family the caller's matrix keeps its size; it isn't cleared or
    // replaced.
    cv::Mat kept(3, 3, CV_8UC1, cv::Scalar(5));
    imagemanipulation::forCameraFamilyA::irContrastUpdateForFamilyA(other.holder, nullptr, kept);
    EXPECT_EQ(kept.size(), cv::Size(3, 3));
}

// A saved matrix of another layout is never written: no bytes past either buffer.
TEST_F(FamilyPages, RevertNeedsTheSameLayout) {
    const cv::Mat page = irPage(3);
    TRawImageContainer* const ir = addPage(family.holder, page, ZAVO_Light_IR_Full, 19000);
    // The matrices differ from the page in channel count, size or depth. Copying by the page's
    // size would read past the smaller ones, and copying by the saved size would write past the
    // page for the larger ones.
    const cv::Mat wrong[] = {irPage(1), irPage(4), cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(1)),
                             cv::Mat(60, 200, CV_16UC3, cv::Scalar::all(1))};
    for (cv::Mat const& saved : wrong) {
        imagemanipulation::forCameraFamilyA::revertSourceForFamilyA(family.holder, saved, ZAVO_Light_IR_Full);
        EXPECT_TRUE(sameBytes(pageOf(ir), page));
    }
    // The layout fits here, but the holder has no ultraviolet page. The revert must then do
    // nothing, and must not fall back to the infrared one.
    imagemanipulation::forCameraFamilyA::revertSourceForFamilyA(family.holder, page, ZAVO_Light_UV);
    EXPECT_TRUE(sameBytes(pageOf(ir), page));
}

TEST(OtherMakersDevice, UvChainOnlyForItsDeviceAndNotOnDullPaper) {
    cv::Mat page(1400, 300, CV_8UC3, cv::Scalar(90, 80, 70));
    cv::circle(page, cv::Point(150, 500), 80, cv::Scalar(180, 170, 160), cv::FILLED);
    // The end of rowRange is exclusive, so the bright strip covers rows 1280 to 1299 near the
    // bottom of the page.
    page.rowRange(1280, 1300).setTo(cv::Scalar(200, 200, 200));
    const cv::Mat dull(1400, 300, CV_8UC3, cv::Scalar(250, 240, 60));
    struct Case {
        char const* name;
        int device;
        cv::Mat page;
        bool changed;
    };
    // The first two rows share a page and differ in device code, and the first and third share a
    // code and differ in page, so each condition is tested by itself.
    const Case cases[] = {
        {"its device", 0x10000002, page, true},
        {"another device", 0x10000001, page, false},
        {"dull paper", 0x10000002, dull, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        TRawImageContainer* const uv = addPage(holder, c.page, ZAVO_Light_UV, 15748);
        imagemanipulation::thirdPartyDeviceImageCorrection(holder, static_cast<eZAVO_DeviceTypes>(c.device));
        cv::Mat expected = c.page.clone();
        if (c.changed) {
            RclHolder reference;
            TRawImageContainer* const copy = addPage(reference, c.page, ZAVO_Light_UV, 15748);
            // The reference runs the two steps by hand in a separate holder. Their order matters,
            // because the glare step works on the colours that the mean correction leaves.
            imagemanipulation::meanColorCorrection(reference, ZAVO_Light_UV, 0.0);
            imagemanipulation::uvLampsGlaresClearThirdParty(reference);
            expected = pageOf(copy);
            // Shows that the chain does alter this page, so the comparison below can't pass for a
            // correction that was skipped.
            EXPECT_FALSE(sameBytes(expected, c.page));
        }
        EXPECT_TRUE(sameBytes(pageOf(uv), expected));
    }
}

}  // namespace
