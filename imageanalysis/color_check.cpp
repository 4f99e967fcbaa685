// Colour-or-grey decisions over HLS planes and the object-colour check over HSV. The thresholds
// are the tuned figures of the decision rules; every step goes through the matrix toolbox so the
// same thresholds, histograms and openings apply as elsewhere in the image analysis.
#include "imageanalysis/color_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/imgproc.hpp>

namespace imagemanipulation {

using qcvmat::QCVMat;

namespace {

// Decides whether an image is coloured and which colour its main object has, and reduces colour
// images to one channel. checkImageColor blanks saturation outside a lightness band, then passes
// histogram figures, a saturated mask and the hue spread through an ordered chain of rules.
// checkObjectColor masks the object, takes one centre value per channel and classifies that single
// colour in HSV. Many steps overwrite their matrices, and copied matrix headers share pixels, so
// histograms and clones have to be taken before the step that destroys their source.
constexpr int confirmed = 1;
constexpr int blueMissing = 130;
constexpr int greenMissing = 131;
constexpr int redMissing = 132;
constexpr int greyButColoured = 133;

struct ShapeFigures {
    double areaShare = -1.0;
    // Without saturated pixels the ratio is 0 / 0: undefined, so that every comparison with it
    // fails, and the rules that weigh it do not fire on either side.
    double ratio = std::numeric_limits<double>::quiet_NaN();
};

// How much of the saturated mask survives a 3 x 3 opening, and the share of its largest blob.
ShapeFigures shapeFigures(cv::Mat& sbin) {
    ShapeFigures f;
    const int nzS = QCVMat::countNonZero(sbin);
    const double totS = static_cast<double>(sbin.total());
    cv::Mat opened;
    QCVMat::open(sbin, opened, cv::Size(3, 3));
    const int nzO = QCVMat::countNonZero(opened);
    const double totO = static_cast<double>(opened.total());
    std::vector<std::vector<cv::Point>> contours;
    QCVMat::findContours(opened, contours);
    // Starting below zero lets a contour of zero area count as the largest; with no contour at all
    // areaShare stays -1 and fails every minimum.
    double largest = -1.0;
    for (auto const& contour : contours) {
        const double area = cv::contourArea(contour, false);
        if (area > largest) {
            largest = area;
        }
    }
    if (!contours.empty() && totO > 0) {
        f.areaShare = largest * 100.0 / totO;
    }
    if (nzS > 0 && totO > 0) {
        // With 1000 pixels, 100 saturated before the opening and 70 after it, this is 7 / 10 =
        // 0.7.
        f.ratio = (nzO * 100.0 / totO) / (nzS * 100.0 / totS);
    }
    return f;
}

int channelCentre(cv::Mat const& mask, cv::Mat channel, float& centre) {
    // The header is passed by value but the pixels are shared, so the caller's plane is masked
    // too.
    QCVMat::and__(const_cast<cv::Mat&>(mask), channel);
    std::vector<int> hist;
    QCVMat::calcHist(channel, hist, 256, 0, 256);
    if (!hist.empty()) {
        // Masked-out pixels now sit in bin 0 and would pull the centre down; true zeros inside the
        // object are dropped with them.
        hist[0] = 0;
    }
    centre = -1.0f;
    return QCVMat::histCenter(hist, centre, 0, 256);
}

}  // namespace

void correctImgSatByImgLigth(cv::Mat& lightness, cv::Mat& saturation, std::vector<int>& lightnessHist,
                             int& threshold, int upper, bool capped) {
    const int tail = static_cast<int>(0.01 * static_cast<double>(saturation.total()));
    int low = 0;
    int high = 0;
    int range = 0;
    QCVMat::dynamicRange(lightnessHist, tail, tail, low, high, range);
    // The edge lies 15 % of the range above its low end, but at most 25 levels: low 20 and range
    // 200 give 20 + 25 = 45. Low 50 and range 100 give 65, which the cap lowers to 60.
    int t = static_cast<int>(low + std::min(0.15 * range, 25.0));
    if (capped && t > 60) {
        t = 60;
    }
    // Pixels above the upper limit must be cleared before the binarisation, which would otherwise
    // turn them into 255 and let their saturation through.
    QCVMat::thresholdLTValGTVal(lightness, t, 0, upper, 0);
    QCVMat::threshold(lightness, t, 255, cv::THRESH_BINARY);
    // Lightness is a 0 or 255 mask by now, so its original values are lost to the caller.
    QCVMat::and__(lightness, saturation);
    threshold = t;
}

bool checkRangeHue(cv::Mat mask, cv::Mat hue) {
    QCVMat::and__(mask, hue);
    std::vector<int> hist;
    QCVMat::calcHist(hue, hist, 256, 0, 256);
    if (hist.empty()) {
        return false;
    }
    // Bin 0 holds the masked-out pixels as well as hue 0, so neither counts towards the spread.
    hist[0] = 0;
    // The limit scales with the mask: 45000 mask pixels give 4.5, so a bin needs at least 5
    // pixels.
    const double least = 0.0001 * QCVMat::countNonZero(mask);
    const auto spread = std::count_if(hist.begin(), hist.end(), [&](int c) { return c > least; });
    return spread > 21;
}

void calculateAver(std::vector<int> const& hist, unsigned long& mean, unsigned long& count,
                   unsigned long& last) {
    int64_t total = 0;
    for (int c : hist) {
        total += c;
    }
    const int64_t share = static_cast<int64_t>(0.01 * static_cast<double>(total));
    int peak = 0;
    int peakAt = 0;
    QCVMat::maxInd(hist, peak, peakAt, 1);
    // The lower limit wins: a total of 10000 and a peak of 1010 give min(100, 60) = 60, so a bin
    // needs 61 entries to count.
    const int64_t least = std::min<int64_t>(share, static_cast<int64_t>(0.06 * peak));
    uint64_t sum = 0;
    for (size_t i = 0; i < hist.size(); ++i) {
        if (hist[i] > least) {
            count += 1;
            // Until the division after the loop, mean holds the weighted sum of the bin indices.
            mean = static_cast<unsigned long>(static_cast<float>(hist[i]) * static_cast<float>(i) +
                                              static_cast<float>(mean));
            last = i;
            sum += static_cast<uint64_t>(hist[i]);
        }
    }
    // Without a significant bin the division is skipped and all three outputs keep the caller's
    // values. Otherwise it truncates: 100 entries in bin 10 and 300 in bin 20 give 7000 / 400 =
    // 17.
    if (sum != 0) {
        mean = mean / sum;
    }
}

int checkImageColor(cv::Mat const& image, tFullColors_cv& result, bool wholeImage) {
    if (image.empty() || image.channels() != 3) {
        return -1;
    }
    cv::Mat region = image;
    if (!wholeImage) {
        // Each figure is truncated separately: a width of 1010 starts at 30 and spans 949, leaving
        // 31 columns on the right.
        const cv::Rect inner(static_cast<int>(0.03 * image.cols), static_cast<int>(0.03 * image.rows),
                             static_cast<int>(0.94 * image.cols), static_cast<int>(0.94 * image.rows));
        region = image(inner);
    }
    cv::Mat hue;
    cv::Mat lightness;
    cv::Mat saturation;
    QCVMat::BGRToHLS(region, hue, lightness, saturation);

    std::vector<int> histL;
    // Taken before the correction below, which turns lightness into a mask; the rule on bright
    // pixels still needs the original distribution.
    QCVMat::calcHist(lightness, histL, 256, 0, 256);
    const double pixelsL = static_cast<double>(lightness.total());

    int t = 0;
    correctImgSatByImgLigth(lightness, saturation, histL, t, 235, wholeImage);

    std::vector<int> histS;
    QCVMat::calcHist(saturation, histS, 256, 0, 256);
    const int tail3 = static_cast<int>(0.03 * static_cast<double>(saturation.total()));
    int satLow = 0;
    int satHigh = 0;
    int satRange = 0;
    QCVMat::dynamicRange(histS, 0, tail3, satLow, satHigh, satRange);

    // An alias, not a copy: the threshold below replaces the saturation values, so histS has to
    // exist already.
    cv::Mat& sbin = saturation;
    QCVMat::threshold(sbin, satHigh, 255, cv::THRESH_BINARY);

    unsigned long meanX = 0;
    unsigned long countY = 0;
    unsigned long lastZ = 0;
    // The histogram dates from after the lightness correction, so blanked pixels are counted in
    // its bin 0.
    calculateAver(histS, meanX, countY, lastZ);
    const int64_t X = static_cast<int64_t>(meanX);
    const int64_t Y = static_cast<int64_t>(countY);
    const int64_t Z = static_cast<int64_t>(lastZ);

    // The first matching rule decides, so each later rule can rely on the earlier ones having
    // failed.
    const auto decide = [&]() -> tFullColors_cv {
        if (satHigh >= 181) {
            return fcColor;
        }
        // Medium saturation is not enough alone; the hue must also spread over many bins.
        if (satHigh >= 101 && checkRangeHue(sbin, hue)) {
            return fcColor;
        }
        int64_t bright = 0;
        for (int i = 235; i < 256 && i < static_cast<int>(histL.size()); ++i) {
            bright += histL[i];
        }
        // Mostly very light images count as grey: 460000 of 1000000 pixels at 235 or above make 46
        // %.
        if (pixelsL > 0 && static_cast<double>(bright) * 100.0 / pixelsL > 45.0) {
            return fcGray;
        }
        const ShapeFigures f = shapeFigures(sbin);
        if (f.areaShare >= 1.0 && satHigh > 50) {
            return fcColor;
        }
        // Blobs of 1 % and more also arrive here when satHigh is 50 or less.
        if (f.areaShare >= 0.15 && !wholeImage) {
            if (t >= 35 && checkRangeHue(sbin, hue)) {
                return (X < 8 && Y < 25) ? fcGray : fcColor;
            }
            return fcGray;
        }
        // A long tail can replace a wide histogram: X = 20 and Z = 50 differ by 30, which suffices
        // even when Y is only 10.
        const bool strong = X >= 14 && (Y > 32 || Z - X > 29);
        if (!wholeImage && (X > 99 || strong)) {
            return checkRangeHue(sbin, hue) ? fcColor : fcGray;
        }
        // Whole images end here; the remaining rules see only crops with a blob share below 0.15.
        if (wholeImage) {
            const bool colour = (X > 29 && Y > 29) || (X >= 24 && Y > 34) || (X >= 20 && Z - X > 39) ||
                                (X > 19 && satHigh > 67) || (X > 19 && Y > 29 && f.ratio >= 0.85);
            return colour ? fcColor : fcGray;
        }
        if ((f.areaShare > 0.04 && f.areaShare < 0.15 && X >= 11 && Y > 27) ||
            (f.ratio >= 0.3 && (X > 13 || Y > 32))) {
            return fcColor;
        }
        // With a ratio of 0.8, X = 12 and Y = 20 give colour, while X = 8 and Y = 20 give grey.
        return ((X < 10 && Y < 28) || f.ratio < 0.7) ? fcGray : fcColor;
    };
    result = decide();
    return 0;
}

int checkObjectColor(cv::Mat const& image, tFullColors_cv expected, eCheckDiagnose& diagnose,
                     tFullColors_cv& found, bool brightObject) {
    if (image.empty() || image.channels() != 3) {
        return -1;
    }
    std::vector<cv::Mat> bgr;
    cv::split(image, bgr);
    cv::Mat& blue = bgr[0];
    cv::Mat& green = bgr[1];
    cv::Mat& red = bgr[2];

    // Each case clones its plane because thresholding and inverting overwrite it, while the
    // originals are still needed for the channel centres. A dark object is sought in a channel
    // where its expected colour is weak, such as green for red.
    cv::Mat working;
    switch (expected) {
        case fcRed:
            working = (brightObject ? red : green).clone();
            break;
        case fcGreen:
            working = (brightObject ? green : red).clone();
            break;
        case fcBlue:
            working = (brightObject ? blue : red).clone();
            break;
        default:
            working = green.clone();
            break;
    }
    QCVMat::threshold(working, 0, 255, cv::THRESH_BINARY);
    if (!brightObject) {
        // Inverting makes the dark object the nonzero part, as the mask requires.
        QCVMat::not__(working);
    }
    cv::Mat mask;
    QCVMat::open(working, mask, cv::Size(3, 3));
    // A mask this large does not single out an object: above 8000 pixels of a 100 x 100 image the
    // check ends with diagnosis 0 and found unwritten.
    if (QCVMat::countNonZero(mask) > 0.8 * image.rows * image.cols) {
        diagnose = static_cast<eCheckDiagnose>(0);
        return 0;
    }

    float cB = -1.0f;
    float cG = -1.0f;
    float cR = -1.0f;
    channelCentre(mask, blue, cB);
    channelCentre(mask, green, cG);
    channelCentre(mask, red, cR);
    // A centre still at -1 saturates to 0 instead of wrapping to a bright value.
    cv::Mat pixel(
        1, 1, CV_8UC3,
        cv::Scalar(cv::saturate_cast<uchar>(cB), cv::saturate_cast<uchar>(cG), cv::saturate_cast<uchar>(cR)));
    cv::Mat hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_BGR2HSV);
    const cv::Vec3b v3 = hsv.at<cv::Vec3b>(0, 0);
    // OpenCV stores 8-bit hue in steps of two degrees, 0 to 179, so doubling restores degrees.
    const int h2 = 2 * v3[0];
    const int S = v3[1];
    const int V = v3[2];
    const int sv = S + V;

    // The brighter the colour, the less saturation it needs: V = 120 passes with S = 95, whereas V
    // = 95 needs at least 150 unless the sum exceeds 250.
    const bool saturated = sv > 250 || (V >= 100 && S > 109) || (V > 114 && S > 89) || (V > 134 && S > 64) ||
                           (V >= 90 && V < 100 && S > 149);
    const bool grey = V < 70 || (V >= 70 && V < 100 && S < 80) || (V >= 100 && S < 40);
    const bool yellowish = h2 >= 40 && h2 <= 70 && sv > 149;
    const bool blueBand = h2 >= 190 && h2 <= 290;
    // Red lies around the zero point of the hue circle, hence two open ends joined by or.
    const bool redBand = h2 < 40 || h2 > 300;
    const bool greenBand = (h2 >= 60 && h2 <= 160 && sv > 129) || yellowish;
    // Yellowish hues only have to be non-grey; others must be saturated, or lie in the blue band
    // with a sum above 179.
    const bool coloured = yellowish ? (saturated || !grey) : (saturated || (!grey && sv > 179 && blueBand));

    // Zero remains for an expected value without a case, and when grey was expected but the colour
    // is neither grey nor clearly coloured.
    diagnose = static_cast<eCheckDiagnose>(0);
    switch (expected) {
        case fcGray:
            if (grey) {
                diagnose = static_cast<eCheckDiagnose>(confirmed);
                found = fcGray;
                return 0;
            }
            if (!coloured) {
                found = fcColor;
                return 0;
            }
            diagnose = static_cast<eCheckDiagnose>(greyButColoured);
            break;
        case fcRed:
            if (redBand && !grey) {
                diagnose = static_cast<eCheckDiagnose>(confirmed);
                found = fcRed;
                return 0;
            }
            diagnose = static_cast<eCheckDiagnose>(redMissing);
            break;
        case fcGreen:
            // Narrower than greenBand: a yellowish hue of 50 does not confirm green.
            if (h2 >= 60 && h2 <= 160 && sv >= 130 && !grey) {
                diagnose = static_cast<eCheckDiagnose>(confirmed);
                found = fcGreen;
                return 0;
            }
            diagnose = static_cast<eCheckDiagnose>(greenMissing);
            break;
        case fcBlue:
            if (blueBand && !grey) {
                diagnose = static_cast<eCheckDiagnose>(confirmed);
                found = fcBlue;
                return 0;
            }
            diagnose = static_cast<eCheckDiagnose>(blueMissing);
            break;
        default:
            break;
    }
    // Reached when the expectation was not confirmed, to name what was seen instead. A coloured
    // hue outside the bands, such as 174, leaves found as the caller set it.
    if (grey) {
        found = fcGray;
    } else if (!coloured) {
        found = fcColor;
    } else if (greenBand) {
        found = fcGreen;
    } else if (redBand) {
        found = fcRed;
    } else if (blueBand) {
        found = fcBlue;
    }
    return 0;
}

void convertImage24to8ByFieldDesc(cv::Mat& src, cv::Mat& dst, int colour) {
    if (src.channels() == 1) {
        src.copyTo(dst);
        return;
    }
    // The range test relies on the selectors from fcRed to fcGrayNoRed having consecutive values.
    if (colour >= fcRed && colour <= fcGrayNoRed) {
        if (src.channels() < 3) {
            return;  // no red plane to take
        }
        std::vector<cv::Mat> planes;
        cv::split(src, planes);
        cv::Mat const& b = planes[0];
        cv::Mat const& g = planes[1];
        cv::Mat const& r = planes[2];
        switch (colour) {
            case fcRed:
                r.copyTo(dst);
                break;
            case fcGreen:
                g.copyTo(dst);
                break;
            case fcBlue:
                b.copyTo(dst);
                break;
            case fcGrayNoBlue:
                // The weights are the usual grey weights of the two planes rescaled to a sum of 1:
                // 0.587 / 0.886 = 0.663 for green and 0.299 / 0.886 = 0.337 for red. The other
                // pairs follow the same way.
                cv::addWeighted(g, 0.663, r, 0.337, 0.0, dst);
                break;
            case fcGrayNoGreen:
                cv::addWeighted(b, 0.276, r, 0.724, 0.0, dst);
                break;
            default:
                cv::addWeighted(b, 0.163, g, 0.837, 0.0, dst);
                break;
        }
        return;
    }
    // Any other selector means plain grey, for three channels only; with another channel count dst
    // is left untouched.
    if (src.channels() == 3) {
        cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
    }
}

}  // namespace imagemanipulation
