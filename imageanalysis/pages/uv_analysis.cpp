// UV page corrections work on views of the containers' pixels, so a correction writes each pixel
// once instead of copying the page out and back; the bytes that reach the container are those
// of the copy-and-write-back form. Object rectangles of the colour evaluation are clipped to the
// page before they are cut out.
#include "imageanalysis/pages/uv_analysis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "common/container/cv/jsoncpp_cv_convert.h"
#include "common/container/cv/raw_image_mat.h"
#include "common/log/provider.h"
#include "imageanalysis/pages/page_geometry.h"
#include "imageanalysis/pages/page_pixels.h"
#include "imageanalysis/qcv_rect.h"
#include "imageanalysis/qcvmat.h"

namespace imagemanipulation {

namespace {

using qcvmat::QCVMat;

constexpr auto uvLight = ZAVO_Light_UV;

// The central 80 % of the page, so the edges do not influence the mean: 1000 x 600 gives x 100, y
// 60, 800 x 480.
cv::Rect innerRect(cv::Mat const& image) {
    return {static_cast<int>(0.1 * image.cols), static_cast<int>(0.1 * image.rows),
            static_cast<int>(0.8 * image.cols), static_cast<int>(0.8 * image.rows)};
}

cv::Scalar innerMean(cv::Mat const& image) {
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(image(innerRect(image)), mean, deviation);
    return mean;
}

// Member and element reads that never insert and never throw on a value of another type.
Json::Value const& member(Json::Value const& value, char const* key) {
    // The function returns a reference, so the null answer must outlive the call; a local value
    // would dangle.
    static Json::Value const none;
    if (!value.isObject()) {
        return none;
    }
    Json::Value const* const found = value.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr ? *found : none;
}

// An index past the end gives null, so objects beyond the reference's list are measured without a
// comparison.
Json::Value const& element(Json::Value const& value, Json::ArrayIndex index) {
    static Json::Value const none;
    if (!value.isArray() || index >= value.size()) {
        return none;
    }
    return value[index];
}

float readFloat(Json::Value const& value) {
    return value.isNumeric() ? value.asFloat() : 0.0f;
}

int readInt(Json::Value const& value) {
    if (value.isBool()) {
        return value.asBool() ? 1 : 0;
    }
    if (!value.isNumeric()) {
        return 0;
    }
    const double number = value.asDouble();
    // The lower limit is one below the smallest int because the cast truncates: -2147483648.5
    // still fits. Written as a negated range, the test also sends NaN to 0.
    if (!(number > -2147483649.0 && number < 2147483648.0)) {
        return 0;
    }
    return static_cast<int>(number);
}

// The masked plane's histogram with bin 0 cleared and its centre.
float maskedCentre(cv::Mat& plane, cv::Mat const& mask) {
    // The mask holds 0 or 255, so the AND keeps a value or clears it. It works in place: the plane
    // is changed after the call.
    cv::bitwise_and(plane, mask, plane);
    std::vector<int> hist;
    QCVMat::calcHist(plane, hist, 256, 0, 256);
    // Masked-out pixels all land in bin 0 and would pull the centre down. Pixels inside the mask
    // whose value is 0 are dropped with them.
    hist[0] = 0;
    float centre = -1.0f;
    QCVMat::histCenter(hist, centre, 0, 256);
    return centre;
}

// The difference as a percentage of 256 levels, since 0.00390625 is 1/256: 140 measured against
// 120 gives 7.8, rounded to 8. A missing reference value counts as 0.
int percentDifference(float measured, Json::Value const& reference) {
    return static_cast<int>(std::roundf((measured - readFloat(reference)) * 100.0f * 0.00390625f));
}

// The dominant hue in half degrees after the circular three-bin smoothing; -1 when bin 0 wins.
int dominantHue(cv::Mat& hue, cv::Mat const& mask) {
    // OpenCV's 8-bit hue runs from 0 to 179, so real pixels of hue 0 would be lost among the
    // masked ones. Adding 1 before the mask moves hues to bins 1 to 180 and leaves bin 0 to the
    // masked pixels.
    cv::add(hue, cv::Scalar(1), hue);
    cv::bitwise_and(hue, mask, hue);
    std::vector<int> h;
    QCVMat::calcHist(hue, h, 256, 0, 256);
    // Overwrites the count of masked pixels with the average around bin 180, whose neighbours on
    // the hue circle are 179 and 1. Bin 0 thus becomes the left neighbour of bin 1 for the loop.
    h[0] = (h[179] + h[180] + h[1]) / 3;
    h[179] = (h[179] + h[180] + h[0]) / 3;
    // Runs in place, so the left neighbour is already smoothed and the right one is not. A lone
    // count of 90 in bin 30 gives 30, 40 and 13 in bins 29, 30 and 31, and the peak stays at 30.
    for (int k = 1; k <= 179; ++k) {
        h[k] = (h[k - 1] + h[k] + h[k + 1]) / 3;
    }
    const int m = static_cast<int>(std::max_element(h.begin(), h.end()) - h.begin());
    // Takes back the shift by 1: bin 31 is hue 30, which is 60 degrees. On a tie the lowest bin
    // wins, so an empty histogram gives bin 0 and the answer -1.
    return (m - 1) % 180;
}

}  // namespace

int enhancementContrastUV(cv::Mat& image) {
    if (image.empty()) {
        return -1;
    }
    const double exponent = static_cast<double>(0.6f);
    cv::Mat table(1, 256, CV_8U);
    // A power curve with an exponent below 1 lifts dark values most and keeps both ends: 0 stays
    // 0, 64 becomes 111 and 255 stays 255.
    for (int i = 0; i < 256; ++i) {
        const double value = std::nearbyint(std::pow(i / 255.0, exponent) * 255.0);
        table.at<uchar>(i) = cv::saturate_cast<uchar>(value);
    }
    cv::Mat lifted;
    cv::LUT(image, table, lifted);
    // The blur writes back into `image`. Size and type have not changed, so OpenCV reuses its
    // buffer, and a view of a container's pixels is corrected in place. Changing the type on the
    // way would move the result to a new buffer and leave the container as it was.
    cv::GaussianBlur(lifted, image, cv::Size(9, 9), 0.0, 0.0, cv::BORDER_REFLECT_101);
    return 0;
}

// Takes the first ZAVO_ResultType_EOSImage record and falls back to the first page image when
// there is none or it has no payload. `image` is left as a view of that record's pixels, so it
// must not be used after the container's image is freed.
int enhancementContrastUV(TResultContainerList* list, cv::Mat& image) {
    if (list == nullptr) {
        return -1;
    }
    const common::container::RclHolder holder(list, true);
    TRawImageContainer* raw = nullptr;
    const auto eos = holder.getRcList(ZAVO_ResultType_EOSImage, uvLight);
    if (!eos.empty()) {
        raw = pages::rawImageOf(eos.front());
    }
    if (raw == nullptr) {
        const auto pagesFound = holder.getRcList(ZAVO_ResultType_RawImage, uvLight);
        if (!pagesFound.empty()) {
            raw = pages::rawImageOf(pagesFound.front());
        }
    }
    if (raw == nullptr) {
        return -1;
    }
    image = common::container::wrapByMat(*raw);
    return enhancementContrastUV(image);
}

// One image with strong blue and green is enough for true. An image that is empty or does not have
// three planes ends the search with false, even if others follow.
bool isUVDullPaper(common::container::RclHolder& holder) {
    for (TResultContainer* container : holder.getRcList(ZAVO_ResultType_RawImage, uvLight)) {
        const cv::Mat image = common::container::wrapByMat(*container);
        if (image.empty()) {
            return false;
        }
        std::vector<cv::Mat> planes;
        cv::split(image, planes);
        if (planes.size() != 3) {
            return false;
        }
        // A fifth of the pixels, as a count, is the tail given for both ends of the histogram:
        // 200000 for a million pixels.
        const int tail = static_cast<int>(0.2 * static_cast<double>(planes[0].total()));
        int highB = 0;
        int highG = 0;
        int low = 0;
        int range = 0;
        std::vector<int> hist;
        QCVMat::calcHist(planes[0], hist, 256, 0, 256);
        QCVMat::dynamicRange(hist, tail, tail, low, highB, range);
        QCVMat::calcHist(planes[1], hist, 256, 0, 256);
        QCVMat::dynamicRange(hist, tail, tail, low, highG, range);
        // Both limits are exclusive, and both channels must pass in the same image.
        if (highB > 245 && highG > 220) {
            return true;
        }
    }
    return false;
}

// Evens out broad bright areas. The page is shrunk 25 times, the mean of its centre is taken off,
// the rest is smoothed, enlarged and subtracted from the page. The last parameter is not used.
void meanColorCorrection(common::container::RclHolder& holder, eZAVO_Lights light, double) {
    for (TResultContainer* container : holder.getRcList(ZAVO_ResultType_RawImage, light)) {
        cv::Mat image = common::container::wrapByMat(*container);
        if (image.empty()) {
            return;
        }
        const cv::Size smallSize(image.cols / 25, image.rows / 25);
        if (smallSize.width < 1 || smallSize.height < 1) {
            // Too small to have a low-frequency part: left as it is.
            continue;
        }
        const cv::Scalar mean = innerMean(image);
        cv::Mat small;
        cv::resize(image, small, smallSize, 0, 0, cv::INTER_LINEAR);
        // On 8-bit pixels the subtraction stops at 0, so only areas brighter than the mean are
        // corrected. With a mean of 100, a broad area of 130 has a deviation of 30 and returns to
        // 100, while one of 80 has 0 and stays.
        cv::subtract(small, mean, small);
        // Seven pixels here span about 175 on the page, so small details hardly enter the
        // deviation and survive the correction.
        QCVMat::filterBox(small, small, cv::Size(7, 7), cv::Point(-1, -1));
        cv::Mat deviation;
        cv::resize(small, deviation, image.size(), 0, 0, cv::INTER_LINEAR);
        cv::subtract(image, deviation, image);
    }
}

void uvLampsGlaresClearThirdParty(common::container::RclHolder& holder) {
    for (TResultContainer* container : holder.getRcList(ZAVO_ResultType_RawImage, uvLight)) {
        cv::Mat image = common::container::wrapByMat(*container);
        if (image.empty()) {
            return;
        }
        const cv::Scalar mean = innerMean(image);
        // Pixels per millimetre; when the header gives none, 15.748 stands in, which is 400 dpi.
        double p = pages::horizontalResolution(container) / 1000.0;
        if (std::fabs(p) < static_cast<double>(FLT_EPSILON)) {
            p = 15.748;
        }
        const double heightMm = image.rows / p;
        if (heightMm < 79.2) {
            return;
        }
        // Pages up to 96.8 mm high get a strip from 87 % to 95 % of the height, higher ones from
        // 87.5 % to 97.5 %. With 1400 rows at 15.748 the page is about 88.9 mm high and the strip
        // covers rows 1218 to 1329.
        const cv::Rect band = heightMm <= 88.0 * 1.1
                                  ? cv::Rect(0, static_cast<int>(0.87 * image.rows), image.cols,
                                             static_cast<int>(0.08 * image.rows))
                                  : cv::Rect(0, static_cast<int>(0.875 * image.rows), image.cols,
                                             static_cast<int>(0.1 * image.rows));
        cv::Mat strip = image(band);
        cv::Mat work;
        // Keeps only what exceeds the page mean, because 8-bit results stop at 0; darker pixels
        // pass through unchanged. `work` is separate, so leaving at the plane check below has not
        // altered the page.
        cv::subtract(strip, mean, work);
        std::vector<cv::Mat> planes;
        cv::split(work, planes);
        if (planes.size() != 3) {
            continue;
        }
        // Blue and green lose 70 % of their excess, red all of it. With a mean of 60, a value of
        // 160 ends at 90 in blue or green and at 60 in red.
        planes[0].convertTo(planes[0], -1, 0.7);
        planes[1].convertTo(planes[1], -1, 0.7);
        cv::merge(planes, work);
        cv::subtract(strip, work, strip);
    }
}

// Measures each test square and appends one entry to result["areas"], with differences where the
// reference has an entry of the same index. A -1 from inside the loop leaves the entries already
// appended in `result` and `drawing` untouched.
int evaluateColorsUV(common::container::RclHolder& holder, Json::Value const& reference, Json::Value& result,
                     cv::Mat& drawing) {
    common::log::provider scope("imagemanipulation::evaluateColorsUV");
    const auto found = holder.getRcList(ZAVO_ResultType_RawImage, uvLight);
    TRawImageContainer* const raw = found.empty() ? nullptr : pages::rawImageOf(found.front());
    if (raw == nullptr) {
        scope("uv image not found");
        return -1;
    }
    const int ppm = raw->bmi != nullptr ? raw->bmi->bmiHeader.biXPelsPerMeter : 0;
    const cv::Mat image = common::container::wrapByMat(*raw);
    if (image.empty()) {
        scope("loading uv image error");
        return -1;
    }
    cv::Rect overall;
    std::vector<cv::Rect> objects;
    getTestObjectPosition(image, ppm, overall, objects);
    if (objects.empty()) {
        return -1;
    }
    // Whole pixels per millimetre, used to enlarge each square before measuring: 15 at 15748
    // pixels per metre.
    const int k = ppm / 1000;
    Json::Value const& maxDifference = member(reference, "maxDifference");
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Json::Value const& ref = reference.empty()
                                     ? Json::Value::nullSingleton()
                                     : element(member(reference, "areas"), static_cast<Json::ArrayIndex>(i));
        const bool withRef = !ref.empty();
        // Limits apply only to the last three of every six squares, that is indices 3 to 5, 9 to
        // 11 and so on, which is why the row order matters.
        const bool limited = i % 6 >= 3;
        Json::Value entry(Json::objectValue);
        common::jsoncpp::convert(objects[i], entry["rect"]);
        const auto limitCheck = [&](char const* name, int difference) {
            if (maxDifference.isNull()) {
                return;
            }
            // A missing or zero limit switches the check off for that channel. The comparison is
            // strict: with a limit of 5, a difference of -5 passes and -6 adds the name and a
            // space to the list.
            const int limit = readInt(member(maxDifference, name));
            if (limit != 0 && std::abs(difference) > limit) {
                entry["bad channels"] = entry.get("bad channels", "").asString() + name + " ";
            }
        };

        const cv::Rect roi = qcvmat::QCVRect::crossing(
            qcvmat::QCVRect::increaseForCenter(objects[i], cv::Size(k, k)), image.size());
        // A square wholly outside the page gets no entry, so "areas" may be shorter than
        // `objects`; the reference is still looked up by the object's own index.
        if (roi.width < 1 || roi.height < 1) {
            continue;
        }
        const cv::Mat sub = image(roi);
        std::vector<cv::Mat> planes;
        cv::split(sub, planes);
        if (planes.size() != 3) {
            return -1;
        }
        cv::Mat hue;
        cv::Mat lightness;
        cv::Mat saturation;
        QCVMat::BGRToHLS(sub, hue, lightness, saturation);
        if (hue.empty() || lightness.empty() || saturation.empty()) {
            scope("color convertion error");
            return -1;
        }
        // Pixels with any lightness are measured, black ones are not. The mask must be a copy,
        // made first, because maskedCentre later changes the lightness plane.
        cv::Mat mask = lightness.clone();
        QCVMat::threshold(mask, 0.0, 255.0, cv::THRESH_BINARY);

        static char const* const channelNames[3] = {"blue", "green", "red"};
        for (int c = 0; c < 3; ++c) {
            const float centre = maskedCentre(planes[c], mask);
            entry[channelNames[c]] = static_cast<double>(centre);
            if (withRef) {
                const int difference = percentDifference(centre, member(ref, channelNames[c]));
                entry[std::string(channelNames[c]) + "Difference"] = difference;
                if (limited) {
                    limitCheck(channelNames[c], difference);
                }
            }
        }
        const float light = maskedCentre(lightness, mask);
        entry["lightness"] = static_cast<double>(light);
        if (withRef) {
            const int difference = percentDifference(light, member(ref, "lightness"));
            entry["lightDifference"] = difference;
            if (limited) {
                limitCheck("light", difference);
            }
        }
        const float saturated = maskedCentre(saturation, mask);
        entry["saturation"] = static_cast<double>(saturated);
        if (withRef) {
            // The key must keep this spelling: drawValues reads the same one. Saturation has no
            // limit check.
            entry["suturationDifference"] = percentDifference(saturated, member(ref, "saturation"));
        }
        const int dominant = dominantHue(hue, mask);
        entry["hue"] = dominant;
        if (withRef) {
            const int d = dominant - readInt(member(ref, "hue"));
            const int a = std::abs(d);
            // The distance goes the shorter way round the 180-step circle, and 90 steps, the
            // opposite colour, make 100 %. Hue 10 against 170 gives d -160, distance 20 and the
            // result -22; the sign follows the plain difference, not the shorter way.
            const int difference = (d > 0 ? 100 : -100) * std::min(a, 180 - a) / 90;
            entry["hueDifference"] = difference;
            if (limited) {
                limitCheck("hue", difference);
            }
        }
        result["areas"].append(entry);
    }
    drawValues(image, result, drawing);
    return 0;
}

}  // namespace imagemanipulation

// The values are taken by copy, so looking up a missing "areas" key, which inserts it, cannot
// change the caller's JSON. The picture is a clone too, so the text never reaches the page's own
// pixels.
void drawValues(cv::Mat const& image, Json::Value values, cv::Mat& out) {
    out = image.clone();
    if (values.empty() || !values.isObject() || !values["areas"].isArray() || values["areas"].empty()) {
        return;
    }
    Json::Value const& areas = values["areas"];
    // A missing or non-numeric value prints as 0, and fractions are cut off: a centre of 127.8
    // shows as 127.
    const auto read = [](Json::Value const& area, char const* key) {
        Json::Value const* const found = area.isObject() ? area.find(key, key + std::strlen(key)) : nullptr;
        if (found == nullptr || !found->isNumeric()) {
            return 0;
        }
        const double number = found->asDouble();
        return (number > -2147483649.0 && number < 2147483648.0) ? static_cast<int>(number) : 0;
    };
    const Json::Value& firstRect = areas[0].isObject() ? areas[0]["rect"] : Json::Value::nullSingleton();
    const int firstY = read(firstRect, "y");
    const int tenth = image.rows / 10;
    for (Json::ArrayIndex h = 0; h < areas.size(); ++h) {
        Json::Value const& area = areas[h];
        const int blue = read(area, "blue");
        const int green = read(area, "green");
        const int red = read(area, "red");
        std::string text;
        // evaluateColorsUV writes this key only when it had a reference, so it selects the long
        // form with percentages.
        if (area.isObject() && area.isMember("hueDifference")) {
            text =
                fmt::format("HLS: ({} ({} %), {} ({} %), {} ({} %))  RGB: ({} ({} %), {} ({} %), {} ({} %))",
                            read(area, "hue"), read(area, "hueDifference"), read(area, "lightness"),
                            read(area, "lightDifference"), read(area, "saturation"),
                            read(area, "suturationDifference"), red, read(area, "redDifference"), green,
                            read(area, "greenDifference"), blue, read(area, "blueDifference"));
        } else {
            text = fmt::format("HLS: ({},  {},  {})  RGB: ({}, {}, {})", read(area, "hue"),
                               read(area, "lightness"), read(area, "saturation"), red, green, blue);
        }
        if (area.isObject() && area.isMember("bad channels")) {
            text += "   BAD CHANNELS: " + area["bad channels"].asString();
        }
        const int step = 35 * static_cast<int>(h);
        // The text moves down when the first square lies in the top tenth of the page, to keep
        // clear of it. With 1200 rows and a first y of 50, lines start at 440, then 475; otherwise
        // at 40, then 75.
        const int y = firstY < tenth ? image.rows / 3 + 40 + step : 40 + step;
        // Each line is drawn in the colour measured for its square, in OpenCV's blue, green, red
        // order.
        cv::putText(out, text, cv::Point(20, y), cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(blue, green, red),
                    3, cv::LINE_8);
    }
}
