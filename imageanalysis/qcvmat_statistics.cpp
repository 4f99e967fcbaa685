// Statistics of the matrix toolbox: dynamic ranges of 256-bin histograms and the stretch built on
// them, look-up tables, histogram centres and range means, means and deviations, extremes with a
// moving window, counts, distances, channel merging and filling, and the float-to-byte spread.
// Histogram sums are taken in 64 bits: a 300-dpi page has more than 2^31 / 255 pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "imageanalysis/qcvmat.h"

namespace qcvmat {

namespace {

// Serves as practically zero, in the test for an empty count and in the test for a flat image.
constexpr double epsilon = std::numeric_limits<double>::epsilon();

// `lo` and `hi` are both occupied ends, and `range` is their distance, not the number of bins. A
// value of 0 or less means that no usable range was found.
struct Range {
    int lo = 0;
    int hi = 0;
    int range = 0;
};

// The first bin from below whose running count exceeds `lowCount` (n - 1 when none up to n - 2
// does) and the first from above whose running count exceeds `highCount` (-1 when none does).
Range plainRange(std::vector<int> const& h, int lowCount, int highCount) {
    const int n = static_cast<int>(h.size());
    Range r;
    if (n < 2) {
        r.lo = 0;
    } else {
        r.lo = n - 1;
        int64_t sum = 0;
        for (int i = 0; i <= n - 2; ++i) {
            sum += h[i];
            // The comparison is strict, so up to `lowCount` pixels are passed over as outliers.
            // With counts 2, 0, 5 and a lowCount of 2, the running sums 2, 2, 7 make bin 2 the
            // lower end.
            if (sum > lowCount) {
                r.lo = i;
                break;
            }
        }
    }
    r.hi = -1;
    int64_t sum = 0;
    for (int i = n - 1; i >= 0; --i) {
        sum += h[i];
        if (sum > highCount) {
            r.hi = i;
            break;
        }
    }
    // A single occupied level gets width 1 so that report accepts it, except at bin 0, where the
    // width is 0 and a wholly black image is refused. When no upper end was found, hi = -1 makes
    // the width negative.
    r.range = (r.lo == r.hi && r.lo != 0) ? 1 : r.hi - r.lo;
    return r;
}

// Turns an unusable range into three zeros and -1, so callers do not see the -1 marker that
// plainRange leaves in `hi`.
int report(Range const& r, int& lo, int& hi, int& range) {
    if (r.range <= 0) {
        lo = hi = range = 0;
        return -1;
    }
    lo = r.lo;
    hi = r.hi;
    range = r.range;
    return 0;
}

template <typename T>
cv::Mat columnOf(std::vector<T>& v, int type) {
    // Wraps the vector's own memory without copying, so the vector must outlive the Mat and must
    // not be resized meanwhile.
    return cv::Mat(static_cast<int>(v.size()), 1, type, v.data());
}

}  // namespace

// An empty histogram returns -1 with the outputs untouched, while a histogram without a usable
// range returns -1 with the outputs set to zero.
int QCVMat::dynamicRange(std::vector<int>& hist, int lowCount, int highCount, int& lo, int& hi, int& range) {
    if (hist.empty()) {
        return -1;
    }
    return report(plainRange(hist, lowCount, highCount), lo, hi, range);
}

int QCVMat::dynamicRange(cv::Mat const& src, int lowCount, int highCount, int& lo, int& hi, int& range) {
    std::vector<int> hist;
    calcHist(src, hist, 256, 0, 256);
    // calcHist leaves the fresh vector empty when it refuses an empty or multi-channel image,
    // which is how refusal shows here.
    if (hist.empty()) {
        return -1;
    }
    return dynamicRange(hist, lowCount, highCount, lo, hi, range);
}

// Like dynamicRange, but with both ends moved outwards by one bin where the table allows. If only
// bin 100 is occupied and both counts are 0, the result is lo 99, hi 101 and range 2.
int QCVMat::dynamicRangeExt(std::vector<int>& hist, int lowCount, int highCount, int& lo, int& hi,
                            int& range) {
    if (hist.empty()) {
        return -1;
    }
    const int n = static_cast<int>(hist.size());
    Range r;
    if (n <= 1) {
        r.lo = 0;
    } else {
        // Stays in force when the running count does not pass `lowCount`; with `hi` left at 0 the
        // width is then usually negative and report refuses it.
        r.lo = n - 2;
        int64_t sum = 0;
        for (int i = 0; i <= n - 2; ++i) {
            sum += hist[i];
            if (sum > lowCount) {
                r.lo = std::max(i - 1, 0);
                break;
            }
        }
    }
    r.hi = 0;
    int64_t sum = 0;
    for (int i = n - 1; i >= 0; --i) {
        sum += hist[i];
        if (sum > highCount) {
            r.hi = std::min(i + 1, n - 1);
            break;
        }
    }
    r.range = r.lo == r.hi ? 1 : r.hi - r.lo;
    return report(r, lo, hi, range);
}

// Returns the width itself instead of a status: -1 for an empty image, 0 when no usable range
// exists.
int QCVMat::dynamicRange(cv::Mat const& src, int lowCount, int highCount) {
    if (src.empty()) {
        return -1;
    }
    std::vector<int> hist;
    calcHist(src, hist, 256, 0, 256);
    return dynamicRange(hist, lowCount, highCount);
}

int QCVMat::dynamicRange(std::vector<int>& hist, int lowCount, int highCount) {
    if (hist.empty()) {
        return 0;
    }
    return std::max(plainRange(hist, lowCount, highCount).range, 0);
}

// Stretches the grey range left after ignoring a share of the darkest and brightest pixels.
// Returns 0 when done and also for an empty source, 1 when the range is not wider than `minRange`,
// and -1 when there is none. dst is written only when the stretch takes place.
int QCVMat::normalize(cv::Mat const& src, cv::Mat& dst, float lowShare, float highShare, float minRange) {
    if (src.empty()) {
        return 0;
    }
    std::vector<int> hist;
    const int made = calcHist(src, hist, 256, 0, 256);
    if (made != 0) {
        return made;
    }
    if (hist.empty()) {
        return -1;
    }
    const float pixels = static_cast<float>(src.rows) * static_cast<float>(src.cols);
    // Shares are fractions of the page: 0.01 of 1000 x 1000 pixels lets 10000 of them be ignored
    // at that end.
    const int lowCount = static_cast<int>(pixels * lowShare);
    const int highCount = static_cast<int>(pixels * highShare);
    const Range r = plainRange(hist, lowCount, highCount);
    if (r.range <= 0) {
        return -1;
    }
    if (static_cast<float>(r.range) <= minRange) {
        return 1;
    }
    src.copyTo(dst);
    // Clears the tails first: pixels at or below `lo` go to 0 and those above `hi` to 255, values
    // that the table in the next step leaves at the ends of the scale or close to them.
    thresholdLTValGTVal(dst, r.lo, 0, r.hi, 255);
    // `end` is exclusive, hence hi + 1. With lo 50 and hi 149 the ramp spans 100 steps: 100
    // becomes 127 and 149 becomes 252.
    lut(dst, dst, r.lo, r.hi + 1, 0, 255);
    return 0;
}

// Builds a ramp from `lowVal` at `start` towards `highVal`, which is reached at `end`, with
// constant values on either side. If `highVal` is below `lowVal` the ramp falls. If `end` is not
// above `start`, a plain step at `start` results.
int QCVMat::lut(cv::Mat const& src, cv::Mat& dst, int start, int end, int lowVal, int highVal) {
    if (src.empty()) {
        return 0;
    }
    // Bounds outside the table would index past it.
    start = std::clamp(start, 0, 256);
    end = std::clamp(end, 0, 256);
    lowVal = std::clamp(lowVal, 0, 255);
    highVal = std::clamp(highVal, 0, 255);
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
        uchar out;
        if (v < start) {
            out = static_cast<uchar>(lowVal);
        } else if (v < end) {
            // This branch has start <= v < end, so the divisor is at least 1. The step is cut
            // towards zero, not rounded.
            const float step = static_cast<float>(v - start) * static_cast<float>(highVal - lowVal) /
                               static_cast<float>(end - start);
            out = static_cast<uchar>(lowVal + static_cast<int>(step));
        } else {
            out = static_cast<uchar>(highVal);
        }
        table.at<uchar>(v) = out;
    }
    // The separate result lets src and dst be the same image, as normalize uses it, and copyTo
    // keeps dst's buffer if it fits.
    cv::Mat result;
    cv::LUT(src, table, result);
    result.copyTo(dst);
    return 0;
}

// Centre of gravity of [from, to). If `to` exceeds the table, 1 is returned and `center` keeps its
// old value; if the interval holds no pixels, 1 is returned and `center` is -1.
int QCVMat::histCenter(std::vector<int>& hist, float& center, int from, int to) {
    if (static_cast<int64_t>(hist.size()) < to) {
        return 1;
    }
    center = -1.0f;
    from = std::max(from, 0);
    if (from >= to) {
        return 1;
    }
    int64_t weighted = 0;
    int64_t count = 0;
    for (int i = from; i < to; ++i) {
        weighted += static_cast<int64_t>(i) * hist[i];
        count += hist[i];
    }
    if (count == 0) {
        return 1;
    }
    center = static_cast<float>(weighted) / static_cast<float>(count);
    return 0;
}

// Both ends are included, unlike in histCenter and meanInRange. An interval outside the table
// counts 0.
int QCVMat::numberPointInRange(std::vector<int>& hist, int from, int to, int& count) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(hist.size()) - 1);
    int64_t sum = 0;
    for (int i = from; i <= to; ++i) {
        sum += hist[i];
    }
    count = static_cast<int>(sum);
    return 0;
}

// Mean of [from, to), cut to an integer: one pixel at 10 and two at 11 give 32 / 3 = 10.67 and so
// 10. The IncludeRange variant rounds, and would give 11 for the same pixels.
int QCVMat::meanInRange(std::vector<int> hist, int from, int to, int& mean) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(hist.size()));
    if (to < from || hist.empty()) {
        mean = 0;
        return 1;
    }
    double weighted = 0.0;
    int64_t count = 0;
    for (int i = from; i < to; ++i) {
        weighted += static_cast<double>(i) * hist[i];
        count += hist[i];
    }
    if (count == 0) {
        mean = 0;
        return 1;
    }
    mean = static_cast<int>(weighted / static_cast<double>(count));
    return 0;
}

namespace {

// Sums over [from, to], both included and clamped to the histogram; false when nothing counts.
bool inclusiveMean(std::vector<int> const& hist, int from, int to, double& quotient) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(hist.size()) - 1);
    if (to < from || hist.empty()) {
        return false;
    }
    double weighted = 0.0;
    double count = 0.0;
    for (int i = from; i <= to; ++i) {
        weighted += static_cast<double>(i) * hist[i];
        count += hist[i];
    }
    // Counts are whole numbers, so this asks for at least one pixel and keeps the division below
    // defined.
    if (!(count > epsilon)) {
        return false;
    }
    quotient = weighted / count;
    return true;
}

}  // namespace

int QCVMat::meanInRangeIncludeRange(std::vector<int>& hist, int from, int to, int& mean) {
    double quotient = 0.0;
    if (!inclusiveMean(hist, from, to, quotient)) {
        mean = 0;
        return 1;
    }
    mean = static_cast<int>(std::round(quotient));
    return 0;
}

// Same interval as the integer overload but without rounding. The type of `mean` alone selects the
// overload.
int QCVMat::meanInRangeIncludeRange(std::vector<int>& hist, int from, int to, float& mean) {
    double quotient = 0.0;
    if (!inclusiveMean(hist, from, to, quotient)) {
        mean = 0.0f;
        return 1;
    }
    mean = static_cast<float>(quotient);
    return 0;
}

int QCVMat::meanStd_Dev(cv::Mat& src, cv::Vec3f& mean, cv::Vec3b& stdDev) {
    if (src.empty()) {
        return 0;
    }
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(src, m, s);
    // Channels the image does not have read as 0, so a grey image fills only the first entry.
    // Deviations lose their fraction: 12.9 is stored as 12.
    for (int i = 0; i < 3; ++i) {
        mean[i] = static_cast<float>(m[i]);
        stdDev[i] = static_cast<uchar>(static_cast<int>(s[i]));
    }
    return 0;
}

// Deviations are taken over n, not n - 1: the values 1 and 3 give mean 2 and deviation 1. An empty
// vector zeroes the outputs and returns 1, whereas the other vector overloads return 0 and leave
// them alone.
int QCVMat::meanStd_Dev(std::vector<int> v, float& mean, int& stdDev) {
    if (v.empty()) {
        mean = 0.0f;
        stdDev = 0;
        return 1;
    }
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(columnOf(v, CV_32S), m, s);
    mean = static_cast<float>(m[0]);
    stdDev = static_cast<int>(s[0]);
    return 0;
}

int QCVMat::meanStd_Dev(std::vector<int> v, int& mean, int& stdDev) {
    if (v.empty()) {
        return 0;
    }
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(columnOf(v, CV_32S), m, s);
    mean = static_cast<int>(m[0]);
    stdDev = static_cast<int>(s[0]);
    return 0;
}

int QCVMat::meanStd_Dev(std::vector<unsigned long> const& v, unsigned long& mean, unsigned long& stdDev) {
    if (v.empty()) {
        return 0;
    }
    std::vector<int32_t> narrowed(v.size());
    // OpenCV's 32-bit integer matrices are signed, so the low 32 bits are kept and read as signed.
    // Values up to 2^31 - 1 pass unchanged.
    std::transform(v.begin(), v.end(), narrowed.begin(),
                   [](unsigned long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); });
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(columnOf(narrowed, CV_32S), m, s);
    mean = static_cast<unsigned long>(static_cast<long>(m[0]));
    stdDev = static_cast<unsigned long>(static_cast<long>(s[0]));
    return 0;
}

int QCVMat::meanStd_Dev(std::vector<float> v, float& mean, float& stdDev) {
    if (v.empty()) {
        return 0;
    }
    cv::Scalar m;
    cv::Scalar s;
    cv::meanStdDev(columnOf(v, CV_32F), m, s);
    mean = static_cast<float>(m[0]);
    stdDev = static_cast<float>(s[0]);
    return 0;
}

int QCVMat::minMaxInd(std::vector<int> v, double& min, double& max, int& minIdx, int& maxIdx) {
    if (v.empty()) {
        return 0;
    }
    // The smallest index wins among equal minima as well, because min_element returns the first.
    const auto lowest = std::min_element(v.begin(), v.end());
    const auto highest = std::max_element(v.begin(), v.end());  // first of equal maxima
    min = *lowest;
    max = *highest;
    minIdx = static_cast<int>(lowest - v.begin());
    maxIdx = static_cast<int>(highest - v.begin());
    return 0;
}

int QCVMat::minInd(std::vector<int> v, int& min, int& idx) {
    if (v.empty()) {
        return 0;
    }
    const auto lowest = std::min_element(v.begin(), v.end());
    min = *lowest;
    idx = static_cast<int>(lowest - v.begin());
    return 0;
}

int QCVMat::minInd(std::vector<float> v, float& min, int& idx) {
    if (v.empty()) {
        return 0;
    }
    const auto lowest = std::min_element(v.begin(), v.end());
    min = *lowest;
    idx = static_cast<int>(lowest - v.begin());
    return 0;
}

int QCVMat::maxInd(std::vector<float> v, float& max, int& idx) {
    if (v.empty()) {
        return 0;
    }
    const auto highest = std::max_element(v.begin(), v.end());
    max = *highest;
    idx = static_cast<int>(highest - v.begin());
    return 0;
}

// With a window above 1 the vector is searched for the densest stretch instead of the highest
// entry: `max` is then the sum over the window and `idx` its middle.
int QCVMat::maxInd(std::vector<int> v, int& max, int& idx, int window) {
    if (v.empty()) {
        return 0;
    }
    if (window <= 1) {
        const auto highest = std::max_element(v.begin(), v.end());
        max = *highest;
        idx = static_cast<int>(highest - v.begin());
        return 0;
    }
    const int n = static_cast<int>(v.size());
    std::vector<int> sums(v.size(), 0);
    // A vector no longer than the window leaves the sums at zero, so the answer is max 0 at index
    // 0.
    if (n > window) {
        int64_t running = 0;
        for (int j = 0; j < window; ++j) {
            running += v[j];
        }
        // The last possible start, n - window, is not taken.
        for (int i = 0; i < n - window; ++i) {
            // The sum is filed under the window's middle. For 1, 5, 2, 0, 0 and window 3, the sum
            // 8 goes to index 1 and 7 to index 2, giving max 8 at index 1. Entries near the ends
            // stay 0 and would win over negative sums.
            sums[window / 2 + i] = static_cast<int>(running);
            // Slides the window by one, adding the entering value and dropping the leaving one, so
            // the cost does not grow with the window size.
            running += v[i + window] - static_cast<int64_t>(v[i]);
        }
    }
    const auto highest = std::max_element(sums.begin(), sums.end());
    max = *highest;
    idx = static_cast<int>(highest - sums.begin());
    return 0;
}

int QCVMat::countNonZero(cv::Mat const& m) {
    if (m.empty() || m.channels() != 1) {
        return 0;
    }
    return cv::countNonZero(m);
}

int QCVMat::countZero(cv::Mat& m) {
    if (m.empty() || m.channels() != 1) {
        return 0;
    }
    // The complement of the non-zero count. As in countNonZero, a result of 0 may also mean that
    // the image was empty or had several channels.
    return m.rows * m.cols - cv::countNonZero(m);
}

double QCVMat::normDist(cv::Mat& a, cv::Mat& b) {
    if (a.empty() || b.empty()) {
        return 0.0;
    }
    // Root of the summed squared differences: differences of 3 and 4 alone give 5. Both images
    // must agree in size and type. An empty one gives 0, the same as identical images.
    return cv::norm(a, b, cv::NORM_L2);
}

int QCVMat::compose(cv::Mat& dst, cv::Mat c0, cv::Mat c1, cv::Mat c2) {
    if (c0.empty() || c1.empty() || c2.empty()) {
        return 0;
    }
    const cv::Mat planes[] = {c0, c1, c2};
    // The planes become channels in argument order and must share size and depth.
    cv::merge(planes, 3, dst);
    return 0;
}

int QCVMat::set(cv::Mat& m, int value) {
    if (!m.empty()) {
        m.setTo(cv::Scalar::all(static_cast<double>(value)));
    }
    return 0;
}

int QCVMat::setTo(cv::Mat& m, cv::Vec3b value) {
    // Images without exactly three channels are left alone, and 0 is returned all the same; the
    // float overload behaves likewise.
    if (!m.empty() && m.channels() == 3) {
        m.setTo(cv::Scalar(value[0], value[1], value[2]));
    }
    return 0;
}

int QCVMat::setTo(cv::Mat& m, cv::Vec3f value) {
    if (!m.empty() && m.channels() == 3) {
        m.setTo(cv::Scalar(value[0], value[1], value[2]));
    }
    return 0;
}

// Maps the image's mean to `base` and scales linearly so that the value farthest from the mean
// ends up `spread` grey levels away. Returns -2 for an empty source.
int QCVMat::convertMat_32FC1_To_8UC1(cv::Mat const& src, cv::Mat& dst, uchar base, uchar spread) {
    if (src.empty()) {
        return -2;
    }
    double lowest = 0.0;
    double highest = 0.0;
    cv::minMaxLoc(src, &lowest, &highest);
    // A flat image would make the divisor below zero, so it becomes a uniform plane of `base`.
    if (std::fabs(highest - lowest) < epsilon) {
        dst = cv::Mat(src.size(), CV_8UC1, cv::Scalar::all(base));
        return 0;
    }
    const double mean = cv::mean(src)[0];
    // The larger distance from the mean sets the scale. With minimum 0, maximum 4, mean 1, base
    // 128 and spread 100, k is 100 / 3: the maximum becomes 228 and the minimum 95. `spread` is
    // capped at 127.
    const double k = std::min<int>(spread, 127) / std::max(highest - mean, mean - lowest);
    cv::Mat shifted;
    cv::subtract(src, cv::Scalar::all(mean), shifted);
    cv::Mat spreadOut;
    shifted.convertTo(spreadOut, -1, k, static_cast<double>(base));
    // Takes the absolute value, then rounds and saturates to a byte. Results below 0 are therefore
    // mirrored, not cut to 0; a `base` of at least `spread` keeps them from arising.
    cv::convertScaleAbs(spreadOut, dst);
    return dst.empty() ? -2 : 0;
}

}  // namespace qcvmat
