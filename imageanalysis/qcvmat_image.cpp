// Image-level routines of the matrix toolbox: guarded blurs, CLAHE, borders and drawing, Canny
// with a threshold taken from the image, evening out illumination, grey conversion that flattens
// coloured and bright background, the histogram middle, the grey-scale test, template search and
// resizing by resolution.
#include <cmath>
#include <cstdint>
#include <limits>

#include "imageanalysis/qcv_rect.h"
#include "imageanalysis/qcvmat.h"

namespace qcvmat {

namespace {

// Tolerance of about 2.2e-16: only a share of practically zero, or a resize ratio of practically
// one, falls below it.
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// Pixels whose channels are all equal; `img` has three channels of any depth.
int equalChannelCount(cv::Mat const& img) {
    std::vector<cv::Mat> planes;
    cv::split(img, planes);
    cv::Mat same01;
    cv::Mat same12;
    // Equality carries over, so two comparisons cover all three channels. Each compare writes 255
    // where the values match and 0 elsewhere, which is what countNonZero relies on.
    cv::compare(planes[0], planes[1], same01, cv::CMP_EQ);
    cv::compare(planes[1], planes[2], same12, cv::CMP_EQ);
    cv::bitwise_and(same01, same12, same01);
    return cv::countNonZero(same01);
}

// The count must be strictly above the share: for 100 x 100 pixels and a share of 0.5, 5000 equal
// pixels give false and 5001 give true.
bool grayShare(cv::Mat const& area, float share) {
    if (area.empty() || area.channels() != 3) {
        return false;
    }
    const float pixels = static_cast<float>(area.rows) * static_cast<float>(area.cols);
    return static_cast<float>(equalChannelCount(area)) > pixels * share;
}

}  // namespace

// With an empty source dst stays as it was. A kernel side must be odd and positive, or 0 to have
// OpenCV derive it from a non-zero sigma.
int QCVMat::gaussianBlur(cv::Mat& src, cv::Mat& dst, cv::Size ksize, double sigmaX, double sigmaY) {
    if (src.empty()) {
        return -1;
    }
    cv::GaussianBlur(src, dst, ksize, sigmaX, sigmaY, cv::BORDER_DEFAULT);
    return 0;
}

int QCVMat::medianBlur(cv::Mat const& src, cv::Mat& dst, int ksize) {
    if (src.empty()) {
        return -1;
    }
    cv::medianBlur(src, dst, ksize);
    return 0;
}

// The by-value src copies only the matrix header, not the pixels. OpenCV's CLAHE takes
// single-channel images of 8 or 16 bits.
int QCVMat::clahe(cv::Mat src, cv::Mat& dst, double clipLimit, cv::Size tileGridSize) {
    if (src.empty()) {
        return -1;
    }
    cv::createCLAHE(clipLimit, tileGridSize)->apply(src, dst);
    return 0;
}

// Empty points or an empty matrix leave dst unchanged and still give 0, so the return value does
// not tell whether anything was transformed. For 2D points m has to be 3 x 3.
int QCVMat::perspectiveTransform(std::vector<cv::Point2f> const& src, std::vector<cv::Point2f>& dst,
                                 cv::Mat const& m) {
    if (!src.empty() && !m.empty()) {
        cv::perspectiveTransform(src, dst, m);
    }
    return 0;
}

int QCVMat::copyMakeBorder(cv::Mat& src, cv::Mat& dst, int top, int bottom, int left, int right) {
    if (!src.empty()) {
        cv::copyMakeBorder(src, dst, top, bottom, left, right, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }
    return 0;
}

// Although img is passed by value, its header shares the caller's pixels, so the circle appears in
// the caller's image. A negative thickness fills it.
int QCVMat::circle(cv::Mat img, cv::Point center, int radius, cv::Scalar color, int thickness) {
    if (img.empty()) {
        return -1;
    }
    cv::circle(img, center, radius, color, thickness, cv::LINE_8, 0);
    return 0;
}

int QCVMat::rectangle(cv::Mat& img, cv::Point const& p1, cv::Point const& p2, cv::Scalar const& color,
                      int thickness, int lineType) {
    if (img.empty()) {
        return -1;
    }
    cv::rectangle(img, p1, p2, color, thickness, lineType, 0);
    return 0;
}

// The far corner is exclusive here: Rect(0, 0, 10, 10) is outlined through pixel (9, 9), whereas
// the two-point overload draws through both corners it is given.
int QCVMat::rectangle(cv::Mat& img, cv::Rect const& r, cv::Scalar const& color, int thickness, int lineType) {
    if (img.empty()) {
        return -1;
    }
    cv::rectangle(img, r, color, thickness, lineType, 0);
    return 0;
}

int QCVMat::canny(cv::Mat& src, cv::Mat& dst, double threshold1, double threshold2, int apertureSize,
                  bool L2gradient) {
    if (src.empty() || src.channels() > 1) {
        return -1;
    }
    // One zero threshold is enough to replace both, so a non-zero partner passed with it is
    // discarded.
    if (threshold1 == 0.0 || threshold2 == 0.0) {
        int t = 0;
        findThresholdBinary(src, t, 0, 256);
        // A threshold still at 0 counts as not found; dst is then left untouched.
        if (t == 0) {
            return -1;
        }
        // The weak edge limit is half the strong one: t = 120 gives 60 and 120.
        threshold1 = 0.5 * t;
        threshold2 = t;
    }
    cv::Canny(src, dst, threshold1, threshold2, apertureSize, L2gradient);
    return 0;
}

// Estimates slow brightness changes on a small blurred copy, then subtracts them from img in
// place. img and mean change only when 0 is returned; -1 means no columns, -2 that no small copy
// could be made.
int QCVMat::align_Light_Unevenness(cv::Mat& img, int width, float& mean) {
    if (img.cols <= 0) {
        return -1;
    }
    // Keeps the aspect ratio: 2000 rows by 3000 columns with width 99 gives a height of 66.
    const int smallHeight = static_cast<int>(static_cast<double>(img.rows) * width / img.cols);
    cv::Mat small;
    // A side of 0 would leave the small copy empty (the resize itself refuses such a size).
    if (width > 0 && smallHeight > 0) {
        cv::resize(img, small, cv::Size(width, smallHeight), 0, 0, cv::INTER_AREA);
    }
    if (small.empty()) {
        return -2;
    }
    // With sigma 0 OpenCV needs an odd, positive kernel side, so width has to be chosen with width
    // / 3 odd; 99 gives 33.
    const int k = width / 3;
    cv::Mat blurred;
    cv::GaussianBlur(small, blurred, cv::Size(k, k), 0, 0, cv::BORDER_REFLECT);
    if (blurred.empty()) {
        return -2;
    }
    // For 8-bit pixels the subtraction below stops at 0: with a mean of 150 a blurred 180 becomes
    // 30 and a blurred 120 becomes 0, so darker areas are not lightened later.
    const double m = cv::mean(blurred)[0];
    // Only the part brighter than the mean is illumination to take away.
    blurred = blurred - m;
    cv::Mat illumination;
    cv::resize(blurred, illumination, img.size(), 0, 0, cv::INTER_LINEAR);
    cv::subtract(img, illumination, img);
    mean = static_cast<float>(m);
    return 0;
}

// Builds a mask of coloured and bright background from the HSV value plane, paints it with one
// level in a copy of src and converts that to grey. Anything but a non-empty three-channel image
// leaves dst as it was.
void QCVMat::toGrayColorRemove(cv::Mat const& src, cv::Mat& dst) {
    if (src.channels() != 3 || src.empty()) {
        return;
    }
    cv::Mat hsv;
    cv::cvtColor(src, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    cv::Mat value = planes[2].clone();

    cv::Mat light;
    cv::GaussianBlur(value, light, cv::Size(25, 25), 0, 0, cv::BORDER_DEFAULT);
    // On 8-bit data this keeps only the excess over the mean, the same evening out as in
    // align_Light_Unevenness but at full size.
    light = light - cv::mean(light)[0];
    cv::Mat evened;
    cv::subtract(value, light, evened);
    cv::blur(evened, value, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_DEFAULT);

    unsigned char upperMean = 0;
    unsigned char middle = 0;
    // Skips about 0.1% of the pixels at the dark end and 1% at the bright end, so a few outliers
    // do not move the middle.
    calcHistogramMiddle(value, upperMean, middle, 0.001f, 0.01f);

    cv::Mat coloured;
    // Hue is unrestricted, as 8-bit hue stays below 180. The test reads the original value plane
    // in hsv, not the evened one, and colour darker than middle, such as dark coloured strokes, is
    // left out.
    cv::inRange(hsv, cv::Scalar(0, 30, middle), cv::Scalar(255, 255, 255), coloured);
    // upperMean averages the levels from middle upwards, so coloured pixels normally pass the
    // brightness test that follows and join the background mask.
    value.setTo(cv::Scalar::all(upperMean), coloured);

    cv::Mat bright;
    cv::inRange(value, cv::Scalar::all(middle), cv::Scalar::all(255), bright);
    // An empty kernel means 3 x 3, so the mask shrinks by one pixel and the pixels bordering dark
    // strokes keep their own values.
    cv::erode(bright, bright, cv::Mat());

    cv::Mat flattened = src.clone();
    // Three equal channels turn into that same grey level, so the background ends up at upperMean.
    flattened.setTo(cv::Scalar(upperMean, upperMean, upperMean), bright);
    cv::cvtColor(flattened, dst, cv::COLOR_BGR2GRAY);
}

void QCVMat::calcHistogramMiddle(cv::Mat const& img, unsigned char& upperMean, unsigned char& middle,
                                 float lowShare, float highShare) {
    std::vector<int> hist;
    calcHist(img, hist, 256, 0, 256);
    const float pixels = static_cast<float>(img.total());
    if (hist.empty()) {
        upperMean = 0;
        middle = 0;
        return;
    }
    const int n = static_cast<int>(hist.size());
    // With 1,000,000 pixels and a low share of 0.001, low becomes the first level at which the
    // running count exceeds 1000.
    const int64_t lowCount = static_cast<int64_t>(pixels * lowShare);
    const int64_t highCount = static_cast<int64_t>(pixels * highShare);
    int low = 0;
    if (n >= 2) {
        low = n - 1;
        int64_t sum = 0;
        for (int i = 0; i <= n - 2; ++i) {
            sum += hist[i];
            if (sum > lowCount) {
                low = i;
                break;
            }
        }
    }
    // Stays -1 when no running count exceeds highCount; middle then falls back to 0.
    int high = -1;
    int64_t sum = 0;
    for (int i = n - 1; i >= 0; --i) {
        sum += hist[i];
        if (sum > highCount) {
            high = i;
            break;
        }
    }
    // For low 40 and high 240 the middle is 140; crossed limits give 0.
    const int mid = high >= low ? low + (high - low) / 2 : 0;
    middle = static_cast<unsigned char>(mid);
    // The loop below reads 256 bins, so a shorter histogram yields a middle but no upper mean.
    if (n < 256) {
        upperMean = 0;
        return;
    }
    // 64-bit sums: a page of 255s overflows 32 bits beyond about 8.4 million pixels.
    int64_t count = 0;
    int64_t weighted = 0;
    for (int i = mid; i < 256; ++i) {
        count += hist[i];
        weighted += static_cast<int64_t>(i) * hist[i];
    }
    // No pixels from middle up gives 255 instead of a division by zero. The fraction is cut: equal
    // counts at 200 and 251 average 225.5 and give 225.
    upperMean = count == 0 ? 255
                           : static_cast<unsigned char>(
                                 static_cast<int>(static_cast<float>(weighted) / static_cast<float>(count)));
}

bool QCVMat::isGrayScale(cv::Mat const& img, cv::Rect const& roi, float share) {
    // A zero share is refused, since otherwise a single pixel with equal channels would make the
    // image count as grey.
    if (std::fabs(share) < epsilon || img.channels() != 3) {
        return false;
    }
    const cv::Rect part = QCVRect::crossing(roi, img.size());
    if (part.width == 0 || part.height == 0) {
        return false;
    }
    return grayShare(img(part), share);
}

bool QCVMat::isGrayScale(cv::Mat const& img, float share) {
    if (std::fabs(share) < epsilon || img.channels() != 3 || img.empty()) {
        return false;
    }
    return grayShare(img, share);
}

int QCVMat::find(cv::Mat const& image, cv::Mat const& templ, float& x, float& y, float& score,
                 cvTypeSearchigImage type, int method) {
    if (image.empty() || templ.empty()) {
        return -1;
    }
    score = 0.0f;
    // The score map has one cell per position where the template fits entirely, 901 x 751 for a
    // 100 x 50 template in a 1000 x 800 image, so a larger template has none.
    if (templ.cols > image.cols || templ.rows > image.rows) {
        return -1;
    }
    cv::Mat map;
    cv::matchTemplate(image, templ, map, method);
    if (map.empty()) {
        return 0;
    }
    double lowest = 0.0;
    double highest = 0.0;
    cv::Point lowAt;
    cv::Point highAt;
    cv::minMaxLoc(map, &lowest, &highest, &lowAt, &highAt);
    cv::Point at(0, 0);
    // The type must suit the method: squared-difference methods have their best match at the
    // minimum, correlation methods at the maximum.
    switch (type) {
        case searchMinimum:
            score = static_cast<float>(std::fabs(lowest));
            at = lowAt;
            break;
        case searchMaximum:
            score = static_cast<float>(std::fabs(highest));
            at = highAt;
            break;
        case searchLargestMagnitude:
            // With extremes of -0.9 and 0.6 the negative one wins and the score is 0.9; the sign
            // is lost.
            if (std::fabs(lowest) > highest) {
                score = static_cast<float>(std::fabs(lowest));
                at = lowAt;
            } else {
                score = static_cast<float>(std::fabs(highest));
                at = highAt;
            }
            break;
        // An unlisted type reports score 0 at (0, 0) and still returns 0.
        default:
            break;
    }
    x = static_cast<float>(at.x);
    y = static_cast<float>(at.y);
    return 0;
}

int QCVMat::resizeByResolution(cv::Mat& img, int fromResolution, int toResolution) {
    if (fromResolution == 0 || toResolution == 0 || img.empty()) {
        return -1;
    }
    const double k = static_cast<double>(toResolution) / static_cast<double>(fromResolution);
    if (std::fabs(k - 1.0) < epsilon) {
        return 0;
    }
    // Sizes are cut, not rounded: going from 300 to 200, 2480 x 3508 becomes 1653 x 2338.
    const int w = static_cast<int>(img.cols * k);
    const int h = static_cast<int>(img.rows * k);
    cv::Mat resized;
    if (w != 0 && h != 0) {
        cv::resize(img, resized, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    }
    // If a side was cut to 0, resized is still empty and img becomes empty too, with 0 returned.
    img = resized;
    return 0;
}

}  // namespace qcvmat
