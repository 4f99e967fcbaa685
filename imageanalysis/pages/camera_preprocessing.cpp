// Device-specific page corrections. Every write into a container goes through the layout check
// of page_pixels, and an infrared page of several channels gets the stretched grey in its own
// channel count, so a page never receives more bytes than it holds.
#include "imageanalysis/pages/camera_preprocessing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <json/value.h>
#include <opencv2/imgproc.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/records_device.h"
#include "common/log/provider.h"
#include "imageanalysis/pages/camera_family_devices.h"
#include "imageanalysis/pages/page_pixels.h"
#include "imageanalysis/pages/uv_analysis.h"
#include "imageanalysis/qcv_rect.h"
#include "imageanalysis/qcvmat.h"
#include "rclhelp/container_list.h"
#include "rclhelp/image_geometry.h"

namespace imagemanipulation {

namespace {

// Corrects UV and infrared page images in place for particular capture devices. The family updates
// first ask isNeedPreprocessing, which identifies the device and reads its calibration flag, then
// take the first page of their light, keep a clone in `saved` and rewrite the pixels. To undo an
// update, the caller passes that clone and the same light to revertSourceForFamilyA. The
// correction for the other maker's device is separate and keeps no copy.
constexpr auto uvLight = ZAVO_Light_UV;
constexpr auto irLight = ZAVO_Light_IR_Full;
constexpr int otherMakersUvDevice = 0x10000002;

TDeviceType const* deviceRecord(common::container::RclHolder const& holder) {
    return static_cast<TDeviceType const*>(rclhelp::getContainerContent(
        &static_cast<TResultContainerList const&>(holder), ZAVO_ResultType_Internal_DeviceType));
}

// Gives null when no raw image has this light. With several pages, the updates and the revert
// agree on the first one, so a saved copy returns to the page it came from.
TResultContainer* firstPageImage(common::container::RclHolder const& holder, eZAVO_Lights light) {
    const auto found = holder.getRcList(ZAVO_ResultType_RawImage, light);
    return found.empty() ? nullptr : found.front();
}

// The flag is read as the byte it is in the record: any value other than 1 counts as "not
// calibrated", and reading it through bool would assume 0 or 1.
unsigned char colorCalibratedByte(TDeviceType const* device) {
    unsigned char flag = 0;
    std::memcpy(&flag,
                reinterpret_cast<unsigned char const*>(device) + offsetof(TDeviceType, colorCalibrated), 1);
    return flag;
}

// A result of 0 stands for "no id". The object checks come before each member access because
// jsoncpp raises an error when a non-object value such as an array is indexed by name; an id given
// as a string also yields 0.
int deviceIdFromParams(char const* processParams) {
    const Json::Value params = common::container::jsoncpp::convert(processParams);
    if (!params.isObject()) {
        return 0;
    }
    Json::Value const& processParam = params["processParam"];
    if (!processParam.isObject()) {
        return 0;
    }
    Json::Value const& id = processParam["deviceId"];
    if (!id.isInt()) {
        return 0;
    }
    return id.asInt();
}

}  // namespace

void thirdPartyDeviceImageCorrection(common::container::RclHolder& holder, eZAVO_DeviceTypes device) {
    // The paper test runs only for the matching device, as the first condition short-circuits.
    if (device != otherMakersUvDevice || isUVDullPaper(holder)) {
        return;
    }
    meanColorCorrection(holder, uvLight, 0.0);
    uvLampsGlaresClearThirdParty(holder);
}

}  // namespace imagemanipulation

namespace imagemanipulation::forCameraFamilyA {

bool isFamilyADeviceType(int type) {
    return std::find(familyADeviceTypes.begin(), familyADeviceTypes.end(), type) != familyADeviceTypes.end();
}

// The first source that answers decides, even when the answer is no. A deviceId of 1281 (0x501)
// gives true, while 1292 (0x50C) gives false without a look at the resolution.
bool isFamilyADevice(common::container::RclHolder const& holder, char const* processParams) {
    if (TDeviceType const* const device = deviceRecord(holder)) {
        return isFamilyADeviceType(static_cast<int>(device->devType));
    }
    if (processParams != nullptr) {
        const int deviceId = deviceIdFromParams(processParams);
        if (deviceId != 0) {
            return isFamilyADeviceType(deviceId);
        }
    }
    const int ppm = rclhelp::imageResolution(static_cast<TResultContainerList const&>(holder));
    return ppm >= 18301 && ppm <= 19684;
}

bool isNeedPreprocessing(common::container::RclHolder const& holder, char const* processParams) {
    if (!isFamilyADevice(holder, processParams)) {
        return false;
    }
    TDeviceType const* const device = deviceRecord(holder);
    if (device == nullptr) {
        // A device recognised by its parameters or by resolution has no calibration flag to read,
        // so it counts as uncalibrated.
        return true;
    }
    const unsigned char flag = colorCalibratedByte(device);
    common::log::quiet_provider scope("Orlith40::isNeedPreprocessing");
    scope("colorCalibrated flag: {}", flag != 0);
    return flag != 1;
}

void removeRedPoint(cv::Mat const& image, int ppm) {
    cv::Mat scratch;
    // The local mode paints into the image itself, so the scratch output stays unused.
    removeRedPoint(image, ppm, true, scratch);
}

void removeRedPoint(cv::Mat const& image, int ppm, bool local, cv::Mat& out) {
    if (image.empty()) {
        return;
    }
    cv::Mat red;
    cv::Mat patch;
    double threshold = 250.0;
    if (local) {
        if (image.channels() != 3) {
            return;
        }
        // The patch starts at the given point and is not centred on it: a 1000 x 700 page gives a
        // 40 x 40 square at x 500, y 294. The side follows the width, so on a very wide page the
        // square can pass the bottom edge and is cut to the image.
        const int side = static_cast<int>(0.04 * image.cols);
        const cv::Rect area = qcvmat::QCVRect::crossing(
            cv::Rect(static_cast<int>(0.5 * image.cols), static_cast<int>(0.42 * image.rows), side, side),
            image.size());
        if (area.width < 1 || area.height < 1) {
            return;
        }
        // The patch shares the page's pixels, which is how the final bitwise_and reaches the page.
        patch = image(area);
        qcvmat::QCVMat::load(patch, red, fcRed);
        threshold = 170.0;
    } else {
        qcvmat::QCVMat::load(image, red, fcRed);
    }
    if (red.empty()) {
        return;
    }
    cv::Mat notRed;
    cv::threshold(red, notRed, threshold, 255.0, cv::THRESH_BINARY_INV);
    // The inverted threshold sets pixels above the limit to 0, so the zeros are the spot.
    const int spot = notRed.rows * notRed.cols - cv::countNonZero(notRed);
    // Integer division at each step: at 19000 pixels per metre this is 19 * 9 / 2 = 85 pixels. A
    // larger red area is taken as page content and left alone; below 2000 pixels per metre the
    // limit is 0 and nothing is changed.
    const int limit = ((ppm / 1000) * (ppm / 2000)) / 2;
    if (spot == 0 || spot > limit) {
        return;
    }
    // Eroding the mask widens its zero area, so the rim of the spot is covered too. It follows the
    // count, which must see the spot at its own size.
    qcvmat::QCVMat::erode(notRed, notRed, cv::Size(3, 3));
    if (local) {
        const cv::Scalar mean = cv::mean(image);
        cv::Mat spread;
        qcvmat::QCVMat::compose(spread, notRed, notRed, notRed);
        // The mask stays 255 outside the spot, where the AND then changes nothing; inside it
        // becomes the mean, so the AND leaves no value above the mean.
        cv::max(spread, mean, spread);
        cv::bitwise_and(spread, patch, patch);
        return;
    }
    if (out.empty() || out.size() != image.size() || out.type() != CV_8UC1) {
        return;
    }
    const cv::Scalar mean = cv::mean(out);
    cv::max(notRed, mean[0], notRed);
    cv::bitwise_and(notRed, out, out);
}

void uvLumUpdateForFamilyA(common::container::RclHolder const& holder, char const* processParams,
                           cv::Mat& saved) {
    // Cleared before any check, so an early return leaves it empty and a later revert does
    // nothing.
    saved.release();
    if (!isNeedPreprocessing(holder, processParams)) {
        return;
    }
    TResultContainer* const container = firstPageImage(holder, uvLight);
    TRawImageContainer* const raw = pages::rawImageOf(container);
    if (raw == nullptr) {
        return;
    }
    cv::Mat image = common::container::wrapByMat(*raw);
    const int ppm = pages::horizontalResolution(container);
    if (image.empty() || ppm == 0) {
        return;
    }
    // The page width in whole millimetres: 2400 pixels at 19000 per metre give 126. The product is
    // taken in 64 bits.
    if (static_cast<long long>(image.cols) * 1000 / ppm >= 121) {
        removeRedPoint(image, ppm);
    }
    // The clone is taken after the spot removal, so a revert does not bring the red spot back.
    saved = image.clone();
    // The statistics skip a tenth of the page on each side: of 1000 columns, 800 are measured.
    const cv::Rect inner(image.cols / 10, image.rows / 10, image.cols - 2 * (image.cols / 10),
                         image.rows - 2 * (image.rows / 10));
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(image(inner), m, s);
    // A red channel that varies this much ends the update, and the emptied copy tells the caller
    // there is nothing to revert.
    if (s[2] > 30.0) {
        saved.release();
        return;
    }
    cv::Scalar gain(1.5, 1.5, 2.0, 0.0);
    // A channel whose deviation exceeds its mean gets half the gain, unless it is nearly dark:
    // mean 12 and deviation 20 give 0.75, while 5 and 8 stay at 1.5.
    if (s[0] > m[0] && m[0] + s[0] > 30.0) {
        gain[0] = 0.75;
    }
    if (s[1] > m[1] && m[1] + s[1] > 30.0) {
        gain[1] = 0.75;
    }
    if (s[2] > m[2] && m[2] + s[2] > 30.0) {
        gain[2] = 1.0;
    }
    // The subtraction stops at 0, and the final maximum keeps pixels that the gain did not raise.
    // For blue with mean 20 and deviation 5 the offset is 25: at gain 1.5 a pixel of 105 becomes
    // 120, while 65 would give 60 and stays 65.
    const cv::Scalar offset(m[0] + s[0], m[1] + s[1], m[2] - 10.0, m[3] + s[3]);
    cv::Mat lifted;
    cv::subtract(image, offset, lifted);
    cv::multiply(lifted, gain, lifted);
    // The view is the container's pixels: the maximum lands in the page directly.
    cv::max(image, lifted, image);
}

void irContrastUpdateForFamilyA(common::container::RclHolder const& holder, char const* processParams,
                                cv::Mat& saved) {
    if (!isNeedPreprocessing(holder, processParams)) {
        return;
    }
    TRawImageContainer* const raw = pages::rawImageOf(firstPageImage(holder, irLight));
    if (raw == nullptr) {
        return;
    }
    const cv::Mat image = common::container::wrapByMat(*raw);
    saved = image.clone();
    if (image.empty()) {
        return;
    }
    cv::Mat grey;
    if (image.channels() > 1) {
        cv::extractChannel(image, grey, 1);
    } else {
        grey = image.clone();
    }
    // A fiftieth of the page is left out on each side, so the edges do not affect the histogram.
    const int mx = grey.cols / 50;
    const int my = grey.rows / 50;
    const cv::Mat inner = grey(cv::Rect(mx, my, grey.cols - 2 * mx, grey.rows - 2 * my));
    std::vector<int> hist;
    qcvmat::QCVMat::calcHist(inner, hist, 256, 0, 256);
    int low = 0;
    int high = 0;
    int range = 0;
    qcvmat::QCVMat::dynamicRange(hist, inner.rows * inner.cols / 1000, 0, low, high, range);
    // A page with dark levels below 31 or a range under 101 is not stretched, and dropping the
    // copy marks it as unchanged.
    if (low < 31 || range < 101) {
        saved.release();
        return;
    }
    cv::Mat out;
    // Only the lower end moves, from `low` (at least 31 here) to 10; `high` is passed as both the
    // old and the new upper end.
    qcvmat::QCVMat::lut(grey, out, low, high, 10, high);
    if (out.empty()) {
        return;
    }
    // The grey result is spread to the page's channel count, since writeBack checks the layout.
    if (image.channels() == 3) {
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    } else if (image.channels() == 4) {
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGRA);
    }
    pages::writeBack(raw, out);
}

void revertSourceForFamilyA(common::container::RclHolder const& holder, cv::Mat const& saved,
                            eZAVO_Lights light) {
    TRawImageContainer* const raw = pages::rawImageOf(firstPageImage(holder, light));
    // An empty copy means no update took place, so callers may call this without checking first.
    if (raw == nullptr || saved.empty()) {
        return;
    }
    pages::writeBack(raw, saved);
}

}  // namespace imagemanipulation::forCameraFamilyA
