// Pixel operations of the matrix toolbox: colour planes, thresholds (fixed, Otsu, iterative,
// one- and two-sided value thresholds), the 256-bin histogram, resizing and turns, bitwise and
// saturating arithmetic, box and sharpening filters, morphology with its kernel-size rule,
// equalisation, contours, projections and Sobel edges. The fixed parameters are the design.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imageanalysis/qcvmat.h"

namespace qcvmat {

namespace {

// A requested size of exactly (3, 3) means OpenCV's default 3 x 3 rectangle; any other (w, h) is
// read as a radius: (2w + 1) x (2h + 1) anchored at its centre.
cv::Mat structuringElement(int shape, cv::Size size) {
    if (size == cv::Size(3, 3)) {
        // An empty Mat makes morphologyEx build its own 3 x 3 rectangle, so `shape` has no effect
        // at this size: a cross asked for with (3, 3) still works on the full square.
        return {};
    }
    // A size of (1, 2) gives a kernel 3 wide and 5 high, (4, 4) gives 9 x 9, and (0, 0) a single
    // cell, with which erosion and dilation change nothing.
    return cv::getStructuringElement(shape, cv::Size(2 * size.width + 1, 2 * size.height + 1),
                                     cv::Point(size.width, size.height));
}

bool isGray8(cv::Mat const& m) {
    return !m.empty() && m.type() == CV_8UC1;
}

// Shared path of the erode, dilate, open, close and gradient methods. It takes 8-bit
// single-channel images only; anything else returns -1 and leaves dst as it was.
int morphology(cv::Mat const& src, cv::Mat& dst, int op, int shape, cv::Size size) {
    if (!isGray8(src)) {
        return -1;
    }
    // One pass with the anchor at the kernel's centre. With the default border value, pixels
    // outside the image do not influence the minimum or maximum, so erosion does not eat into
    // content that touches the page edge.
    cv::morphologyEx(src, dst, op, structuringElement(shape, size), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    return 0;
}

// Weighted mean of the histogram over [from, to), or `fallback` when no pixel lies there.
double intervalMean(std::vector<int> const& h, int from, int to, double fallback) {
    double weighted = 0.0;
    double count = 0.0;
    // The bounds are cut to the table, so an inverted or wholly outside interval runs no round and
    // ends in `fallback`.
    for (int i = std::max(from, 0); i < std::min(to, static_cast<int>(h.size())); ++i) {
        weighted += static_cast<double>(i) * h[i];
        count += h[i];
    }
    return count > 0.0 ? weighted / count : fallback;
}

// One bin per byte value, as cv::calcHist counts them over [0, 256), in one pass with four
// interleaved tables so equal neighbouring values do not wait on one counter.
void countBytes(cv::Mat const& src, std::vector<int>& hist) {
    int64_t tables[4][256] = {};
    const size_t width = static_cast<size_t>(src.cols);
    // Rows are fetched through ptr, so a view into a larger image, whose rows do not follow each
    // other in memory, is counted correctly.
    for (int r = 0; r < src.rows; ++r) {
        const uchar* p = src.ptr<uchar>(r);
        size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            ++tables[0][p[x]];
            ++tables[1][p[x + 1]];
            ++tables[2][p[x + 2]];
            ++tables[3][p[x + 3]];
        }
        // The last 0 to 3 pixels of the row: a width of 10 takes two rounds of four above and two
        // pixels here.
        for (; x < width; ++x) {
            ++tables[0][p[x]];
        }
    }
    hist.assign(256, 0);
    for (int v = 0; v < 256; ++v) {
        hist[static_cast<size_t>(v)] =
            static_cast<int>(tables[0][v] + tables[1][v] + tables[2][v] + tables[3][v]);
    }
}

// Writes `result` over `img`'s own pixels where the geometry allows, so views of it see it.
void writeBack(cv::Mat const& result, cv::Mat& img) {
    // copyTo keeps img's buffer when size and type already match. Otherwise it allocates a new
    // one, and other headers on the old buffer no longer follow img.
    result.copyTo(img);
}

}  // namespace

int QCVMat::resize(cv::Mat const& src, cv::Mat& dst, cv::Size size) {
    if (src.empty() || size.width == 0 || size.height == 0) {
        return -1;
    }
    cv::resize(src, dst, size, 0, 0, cv::INTER_LINEAR);
    return dst.empty() ? -1 : 0;
}

// Returns 0 even when it refuses an empty or non-three-channel source, and then leaves h, l and s
// untouched. For 8-bit input OpenCV stores hue halved, as 0 to 179, so that it fits a byte.
int QCVMat::BGRToHLS(cv::Mat const& src, cv::Mat& h, cv::Mat& l, cv::Mat& s) {
    if (src.empty() || src.channels() != 3) {
        return 0;
    }
    // Outputs of the right size and type receive the planes in their own pixels, as a copy would.
    const int planeType = CV_MAKETYPE(src.depth(), 1);
    h.create(src.size(), planeType);
    l.create(src.size(), planeType);
    s.create(src.size(), planeType);
    // Converted a band of rows at a time: the three-channel result never exists for the whole page,
    // and each band is split while it is still in the cache. The values are those of one conversion.
    constexpr int bandRows = 32;
    cv::Mat band;
    for (int top = 0; top < src.rows; top += bandRows) {
        // The last band may be shorter: 70 rows are converted as 0-32, 32-64 and 64-70, upper ends
        // excluded.
        const cv::Range rows(top, std::min(top + bandRows, src.rows));
        cv::cvtColor(src.rowRange(rows), band, cv::COLOR_BGR2HLS);
        // These headers point into the output planes. Because their size and type already fit,
        // split writes straight through them; a mismatch would make it allocate buffers that h, l
        // and s never see.
        cv::Mat parts[3] = {h.rowRange(rows), l.rowRange(rows), s.rowRange(rows)};
        cv::split(band, parts);
    }
    return 0;
}

// Runs BGRToHLS and then spreads the hue over nearly the whole byte range, leaving l and s as they
// are. The table look-up needs an 8-bit hue plane.
int QCVMat::BGRToHLS_Full(cv::Mat const& src, cv::Mat& h, cv::Mat& l, cv::Mat& s) {
    BGRToHLS(src, h, l, s);
    if (!h.empty()) {
        // 255 / 180 in single precision, rounded and saturated per value.
        constexpr float stretch = 1.4166666269302368f;
        cv::Mat table(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i) {
            // Hue 60 becomes 85, 120 becomes 170 and 179 becomes 254 (253.58 rounded); entries
            // from 181 up saturate at 255.
            table.at<uchar>(i) = cv::saturate_cast<uchar>(static_cast<float>(i) * stretch);
        }
        cv::Mat stretched;
        cv::LUT(h, table, stretched);
        writeBack(stretched, h);
    }
    return 0;
}

int QCVMat::threshold(cv::Mat& img, double thresh, double maxval, int type) {
    if (img.empty() || img.channels() != 1) {
        return 0;
    }
    // A plain binary request at level 0 is the signal for Otsu's automatic level. A caller who
    // wants each non-zero byte raised can pass 0.5, which OpenCV floors to 0 for 8-bit images.
    if (type == cv::THRESH_BINARY && thresh == 0.0) {
        type = cv::THRESH_BINARY | cv::THRESH_OTSU;
    }
    cv::threshold(img, img, thresh, maxval, type);
    return 0;
}

// Works as threshold does, but returns the level applied, cut to an integer; with Otsu this is how
// the caller learns the chosen level. A return of 0 can also mean that the image was refused.
int QCVMat::thresholdRes(cv::Mat& img, double thresh, double maxval, int type) {
    if (img.empty() || img.channels() != 1) {
        return 0;
    }
    if (type == cv::THRESH_BINARY && thresh == 0.0) {
        type = cv::THRESH_BINARY | cv::THRESH_OTSU;
    }
    return static_cast<int>(cv::threshold(img, img, thresh, maxval, type));
}

int QCVMat::calcHist(cv::Mat const& src, std::vector<int>& hist, int bins, int lo, int hi) {
    if (src.empty() || src.channels() != 1) {
        return 0;
    }
    // Cleared only after the source is accepted: a refused image returns 0 and leaves the caller's
    // earlier counts in place, so pass an empty vector if emptiness is to signal refusal.
    hist.clear();
    if (src.depth() == CV_8U && bins == 256 && lo == 0 && hi == 256) {
        countBytes(src, hist);
        return 0;
    }
    const int channels[] = {0};
    const int sizes[] = {bins};
    // `hi` is exclusive and the bins are equally wide: 64 bins over 0 to 256 hold four values
    // each, so value 7 falls into bin 1.
    const float range[] = {static_cast<float>(lo), static_cast<float>(hi)};
    const float* ranges[] = {range};
    cv::Mat counts;
    cv::calcHist(&src, 1, channels, cv::Mat(), counts, 1, sizes, ranges, true, false);
    if (counts.empty()) {
        return -1;
    }
    hist.assign(static_cast<size_t>(bins), 0);
    for (int i = 0; i < bins && i < static_cast<int>(counts.total()); ++i) {
        // cv::calcHist delivers float bins, hence the read as float and the conversion.
        hist[static_cast<size_t>(i)] = static_cast<int>(counts.at<float>(i));
    }
    return 0;
}

// Finds a level between the dark and the bright pixels of [lo, hi) by repeated averaging of the
// two class means. `thr` is written only when the range holds pixels; the return value is 0 either
// way, so callers should preset `thr`.
int QCVMat::findThresholdBinary(cv::Mat const& src, int& thr, int lo, int hi) {
    if (src.empty()) {
        return 0;
    }
    std::vector<int> h;
    calcHist(src, h, 256, 0, 256);
    lo = std::clamp(lo, 0, 256);
    hi = std::clamp(hi, 0, 256);
    double weighted = 0.0;
    double count = 0.0;
    for (int i = lo; i < hi && i < static_cast<int>(h.size()); ++i) {
        weighted += static_cast<double>(i) * h[i];
        count += h[i];
    }
    if (count <= 0.0) {
        return 0;  // no pixel in the range: nothing to split
    }
    // The search starts from the mean of the whole range. Three pixels of 10 and one of 200 give
    // 57.5; the class means are then 10 and 200, so the level moves to 105, stays there in the
    // second round, and `thr` becomes 105.
    double c = weighted / count;
    double l = c;
    // Six rounds at most; the loop ends sooner once the level moves by less than one grey step.
    for (int step = 0; step < 6; ++step) {
        // The rounded level belongs to the upper class: the lower one is [lo, k), the upper one
        // [k, hi).
        const int k = static_cast<int>(c + 0.5);
        // An empty class answers with c itself, so it does not pull the level away. With all
        // pixels at 50 the lower class is empty, both means are 50 and the result is 50.
        const double below = intervalMean(h, lo, std::min(k, hi), c);
        const double above = intervalMean(h, std::max(k, lo), hi, c);
        l = (below + above) * 0.5;
        const bool changed = std::fabs(c - l) >= 1.0;
        c = l;
        if (!changed) {
            break;
        }
    }
    thr = static_cast<int>(l + 0.5);
    return 0;
}

// Sets pixels at or below `lt` to `val` and keeps those above. The limit itself is replaced,
// because OpenCV's comparison is strictly greater. With `lt` outside 1 to 254 or `val` outside 0
// to 255 the image stays unchanged and 0 is returned.
int QCVMat::thresholdLTVal(cv::Mat& img, int lt, int val) {
    if (val < 0 || val > 255 || lt < 1 || lt > 254 || img.empty()) {
        return 0;
    }
    if (val == 0 && img.depth() == CV_8U) {
        // Keeping the bytes above lt is exactly the AND with that mask, in one pass.
        cv::threshold(img, img, lt, 255, cv::THRESH_TOZERO);
        return 0;
    }
    cv::Mat result;
    if (val == 0) {
        cv::Mat keep;
        cv::threshold(img, keep, lt, 255, cv::THRESH_BINARY);
        cv::bitwise_and(img, keep, result);
    } else if (val == 255) {
        cv::Mat raise;
        // The mask is 255 at or below the limit and 0 above, so the OR forces the former to 255
        // and leaves the latter alone.
        cv::threshold(img, raise, lt, 255, cv::THRESH_BINARY_INV);
        cv::bitwise_or(img, raise, result);
    } else if (val == lt) {
        // When the replacement equals the limit, lifting smaller values to `lt` is the whole job
        // and needs no mask.
        cv::max(img, cv::Scalar::all(lt), result);
    } else {
        // `keep` ends up with the values above the limit and `low` with `val` at the others. They
        // are never both non-zero at one pixel, so the OR merges them: with lt 100 and val 30, 120
        // stays 120 and 80 becomes 30.
        cv::Mat keep;
        cv::Mat low;
        cv::threshold(img, keep, lt, 255, cv::THRESH_BINARY);
        cv::bitwise_and(img, keep, keep);
        cv::threshold(img, low, lt, val, cv::THRESH_BINARY_INV);
        cv::bitwise_or(keep, low, result);
    }
    writeBack(result, img);
    return 0;
}

// Counterpart of thresholdLTVal for the bright side: pixels above `gt` become `val`, while `gt`
// itself is kept. The same argument limits apply, with the same silent return.
int QCVMat::thresholdGTVal(cv::Mat& img, int gt, int val) {
    if (val < 0 || val > 255 || gt < 1 || gt > 254 || img.empty()) {
        return 0;
    }
    if (val == 0 && img.depth() == CV_8U) {
        // Keeping the bytes at or below gt is exactly the AND with that mask, in one pass.
        cv::threshold(img, img, gt, 255, cv::THRESH_TOZERO_INV);
        return 0;
    }
    cv::Mat result;
    if (val == gt) {
        // Truncation caps values at `gt`, which here equals `val`; the 255 is not used by this
        // mode.
        cv::threshold(img, result, gt, 255, cv::THRESH_TRUNC);
    } else if (val == 0) {
        cv::Mat keep;
        cv::threshold(img, keep, gt, 255, cv::THRESH_BINARY_INV);
        cv::bitwise_and(img, keep, result);
    } else if (val == 255) {
        cv::Mat raise;
        cv::threshold(img, raise, gt, 255, cv::THRESH_BINARY);
        cv::bitwise_or(img, raise, result);
    } else {
        // Same split as in thresholdLTVal, mirrored: with gt 200 and val 220, 210 is cleared in
        // `keep` and set to 220 by `high`, while 150 passes unchanged.
        cv::Mat keep;
        cv::Mat high;
        cv::threshold(img, keep, gt, 255, cv::THRESH_BINARY_INV);
        cv::bitwise_and(img, keep, keep);
        cv::threshold(img, high, gt, val, cv::THRESH_BINARY);
        cv::bitwise_or(keep, high, result);
    }
    writeBack(result, img);
    return 0;
}

int QCVMat::thresholdLTValGTVal(cv::Mat& img, int lt, int ltVal, int gt, int gtVal) {
    if (img.empty() || img.channels() != 1) {
        return 0;
    }
    if (lt != gt) {
        // The order counts, because the second step sees the output of the first. With lt 50,
        // ltVal 220, gt 200 and gtVal 0, a pixel of 30 becomes 220 and then 0. A limit outside 1
        // to 254 skips just its own step.
        thresholdLTVal(img, lt, ltVal);
        thresholdGTVal(img, gt, gtVal);
        return 0;
    }
    // One common limit gives a two-level image: the pair (0, 255) makes pixels above it white,
    // other pairs make them black.
    const int type = (ltVal == 0 && gtVal == 255) ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV;
    cv::threshold(img, img, gt, 255, type);
    return 0;
}

// OpenCV demands an 8-bit single-channel source and an odd blockSize above 1, and throws
// otherwise; only emptiness is tested here.
int QCVMat::adaptiveThreshold(cv::Mat& src, cv::Mat& dst, double maxValue, int method, int type,
                              int blockSize, double c) {
    if (src.empty()) {
        return -1;
    }
    cv::adaptiveThreshold(src, dst, maxValue, method, type, blockSize, c);
    return 0;
}

// Turns by degrees, counter-clockwise when positive. The canvas keeps the source size, so corners
// turned outside are lost and uncovered areas take `border`; rotateLeftRight enlarges the canvas
// instead.
int QCVMat::rotate(cv::Mat const& src, cv::Mat& dst, double angle, double cx, double cy, cv::Scalar border) {
    if (src.empty()) {
        return -1;
    }
    const cv::Point2f centre(static_cast<float>(cx), static_cast<float>(cy));
    const cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, border);
    return 0;
}

int QCVMat::rotateCenter(cv::Mat const& src, cv::Mat& dst, double angle, int /*unused*/, cv::Scalar border) {
    if (src.empty()) {
        return -1;
    }
    const float cx = static_cast<float>(src.cols) * 0.5f;
    const float cy = static_cast<float>(src.rows) * 0.5f;
    return rotate(src, dst, angle, cx, cy, border);
}

// Quarter turns move pixels without interpolation. Other angles return 0 and leave dst untouched.
int QCVMat::rotate(cv::Mat& src, cv::Mat& dst, int angle) {
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        return 0;
    }
    if (src.empty()) {
        dst.release();
        return 0;
    }
    cv::Mat result;
    switch (angle) {
        case 0:
            result = src.clone();
            break;
        case 90:  // counter-clockwise
            // Transposing and then reversing the rows brings the top right pixel to the top left.
            // Reversing the columns instead, as for 270, brings the top left pixel to the top
            // right.
            cv::transpose(src, result);
            cv::flip(result, result, 0);
            break;
        case 180:
            cv::flip(src, result, -1);
            break;
        default:  // 270, clockwise
            cv::transpose(src, result);
            cv::flip(result, result, 1);
            break;
    }
    // dst is pointed at the new buffer rather than written through, so src and dst may be the same
    // Mat, but other headers on dst's old pixels do not see the result.
    dst = result;
    return 0;
}

int QCVMat::rotateLeftRight(cv::Mat& src, cv::Mat& dst, double angle) {
    if (src.empty()) {
        return -1;
    }
    // The whole image turned about its centre, on the smallest canvas holding its bounding box.
    const cv::Point2f centre(static_cast<float>(src.cols) * 0.5f, static_cast<float>(src.rows) * 0.5f);
    cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
    // RotatedRect counts its angle clockwise and the matrix counter-clockwise. That does no harm,
    // since only the box's size is used and it is the same for both directions.
    const cv::Rect box =
        cv::RotatedRect(centre, cv::Size2f(static_cast<float>(src.cols), static_cast<float>(src.rows)),
                        static_cast<float>(angle))
            .boundingRect();
    // Moves the source centre to the middle of the new canvas. For 400 x 200 turned by 90 degrees
    // the box is about 200 x 400, so x shifts by about -100 and y by about +100. The matrix holds
    // doubles, hence at<double>.
    m.at<double>(0, 2) += box.width * 0.5 - centre.x;
    m.at<double>(1, 2) += box.height * 0.5 - centre.y;
    cv::Mat result;
    cv::warpAffine(src, result, m, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    dst = result;
    return 0;
}

// Turns the image upside down (code 0 reverses the rows) and copies the result back, so headers
// sharing img's pixels see it.
int QCVMat::flip(cv::Mat& img) {
    if (img.empty()) {
        return -1;
    }
    cv::Mat result;
    cv::flip(img, result, 0);
    writeBack(result, img);
    return 0;
}

// b is both operand and result, here and in and__. If either image is empty, b stays as it was and
// 0 is returned.
int QCVMat::or__(cv::Mat const& a, cv::Mat& b) {
    if (!a.empty() && !b.empty()) {
        cv::bitwise_or(a, b, b);
    }
    return 0;
}

int QCVMat::and__(cv::Mat& a, cv::Mat& b) {
    if (!a.empty() && !b.empty()) {
        cv::bitwise_and(a, b, b);
    }
    return 0;
}

int QCVMat::not__(cv::Mat& a) {
    if (!a.empty()) {
        cv::bitwise_not(a, a);
    }
    return 0;
}

// Saturates for 8-bit images: 20 minus 50 gives 0. The scalar holds one amount per channel.
int QCVMat::substract(cv::Mat& a, cv::Scalar s) {
    if (!a.empty()) {
        cv::subtract(a, s, a);
    }
    return 0;
}

// The difference a - b lands in b and a is kept, unlike the scalar overload, which changes a.
int QCVMat::substract(cv::Mat& a, cv::Mat& b) {
    if (!a.empty() && !b.empty()) {
        cv::subtract(a, b, b);
    }
    return 0;
}

// The product replaces b and saturates: in 8 bits, 20 times 20 gives 255.
int QCVMat::multiply(cv::Mat& a, cv::Mat& b) {
    if (!a.empty()) {
        cv::multiply(a, b, b, 1.0);
    }
    return 0;
}

// Reports an empty source as 1, whereas cvfilterBox reports it as -1, so the two are not
// interchangeable for callers that test the code.
int QCVMat::filterBox(cv::Mat const& src, cv::Mat& dst, cv::Size const& ksize, cv::Point const& anchor) {
    if (src.empty()) {
        return 1;
    }
    cv::blur(src, dst, ksize, anchor);
    return 0;
}

int QCVMat::cvfilterBox(cv::Mat& src, cv::Mat& dst, cv::Size const& ksize, cv::Point const& anchor) {
    if (src.empty()) {
        return -1;
    }
    cv::blur(src, dst, ksize, anchor);
    return dst.empty() ? -2 : 0;
}

namespace {

// Runs `filter` from src into dst, replacing only the pixels under a non-empty mask.
template <typename Filter>
int maskedFilter(cv::Mat& src, cv::Mat& dst, cv::Mat const& mask, Filter filter) {
    // Return codes shared by the masked filters: -1 for an empty source, -2 when no result came
    // out, 0 otherwise.
    if (src.empty()) {
        return -1;
    }
    if (mask.empty()) {
        filter(src, dst);
        return dst.empty() ? -2 : 0;
    }
    // dst must hold the source pixels outside the mask. When both start at the same data they are
    // already there, and the copy is skipped.
    if (dst.data != src.data) {
        src.copyTo(dst);
    }
    // Filtering goes to a separate buffer so that the unmasked pixels of dst survive, also when
    // dst and src are the same image.
    cv::Mat filtered;
    filter(src, filtered);
    if (filtered.empty()) {
        return -2;
    }
    filtered.copyTo(dst, mask);
    return dst.empty() ? -2 : 0;
}

}  // namespace

int QCVMat::cvfilterBoxMask(cv::Mat& src, cv::Mat& dst, cv::Mat const& mask, cv::Size const& ksize,
                            cv::Point const& anchor) {
    return maskedFilter(src, dst, mask,
                        [&](cv::Mat const& in, cv::Mat& out) { cv::blur(in, out, ksize, anchor); });
}

int QCVMat::cvfilterSharpen33(cv::Mat& src, cv::Mat& dst, cv::Mat& mask) {
    // Eight neighbours of -0.125 and a centre of 2 add up to 1, so flat areas keep their level. A
    // pixel of 120 among neighbours of 100 becomes 240 - 100 = 140.
    cv::Mat kernel(3, 3, CV_32F, cv::Scalar(-0.125f));
    kernel.at<float>(1, 1) = 2.0f;
    return maskedFilter(src, dst, mask, [&](cv::Mat const& in, cv::Mat& out) {
        cv::filter2D(in, out, -1, kernel, cv::Point(1, 1), 0.0, cv::BORDER_DEFAULT);
    });
}

// Approximates a large box filter cheaply by blurring a reduced copy. `ksize` applies to that
// copy: with factor 4, a 5 x 5 box covers roughly 20 x 20 original pixels. Returns 1, with img
// unchanged, when img is empty or would shrink to nothing.
int QCVMat::fastFilterBox(cv::Mat& img, double factor, cv::Size const& ksize, cv::Point const& anchor) {
    if (img.empty()) {
        return 1;
    }
    const int w = static_cast<int>(img.cols / factor);
    const int h = static_cast<int>(img.rows / factor);
    if (w == 0 || h == 0) {
        return 1;
    }
    cv::Mat small;
    cv::resize(img, small, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    cv::blur(small, small, ksize, anchor);
    cv::Mat result;
    // Enlarged to the exact original size, not by `factor`, since the division above drops
    // remainders (1003 / 4 gives 250) and writeBack needs a matching size to keep img's buffer.
    cv::resize(small, result, img.size(), 0, 0, cv::INTER_LINEAR);
    writeBack(result, img);
    return 0;
}

int QCVMat::erode(cv::Mat& src, cv::Mat& dst, cv::Size size) {
    return morphology(src, dst, cv::MORPH_ERODE, cv::MORPH_CROSS, size);
}

int QCVMat::erode(cv::Mat const& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size size) {
    return morphology(src, dst, cv::MORPH_ERODE, shape, size);
}

int QCVMat::dilate(cv::Mat const& src, cv::Mat& dst) {
    return morphology(src, dst, cv::MORPH_DILATE, cv::MORPH_RECT, cv::Size(3, 3));
}

int QCVMat::dilate(cv::Mat const& src, cv::Mat& dst, cv::Size const& size) {
    return morphology(src, dst, cv::MORPH_DILATE, cv::MORPH_CROSS, size);
}

// The size (3, 3) selects the default rectangle, so the result is the same for each `shape`.
int QCVMat::dilate(cv::Mat const& src, cv::Mat& dst, cv::MorphShapes shape) {
    return morphology(src, dst, cv::MORPH_DILATE, shape, cv::Size(3, 3));
}

int QCVMat::dilate(cv::Mat const& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size const& size) {
    return morphology(src, dst, cv::MORPH_DILATE, shape, size);
}

// Dilation followed by erosion, which fills narrow dark gaps: a rectangle with size (2, 0) is 5 x
// 1 and closes gaps of up to 4 pixels along a row.
int QCVMat::close(cv::Mat& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size const& size) {
    return morphology(src, dst, cv::MORPH_CLOSE, shape, size);
}

int QCVMat::close(cv::Mat& src, cv::Mat& dst, cv::Size const& size) {
    return morphology(src, dst, cv::MORPH_CLOSE, cv::MORPH_CROSS, size);
}

// Erosion followed by dilation, which removes bright specks too small to contain the kernel and
// roughly restores the rest.
int QCVMat::open(cv::Mat& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size const& size) {
    return morphology(src, dst, cv::MORPH_OPEN, shape, size);
}

int QCVMat::open(cv::Mat& src, cv::Mat& dst, cv::Size const& size) {
    return morphology(src, dst, cv::MORPH_OPEN, cv::MORPH_CROSS, size);
}

// Dilation minus erosion: flat areas become 0 and the outlines of objects remain.
int QCVMat::gradient(cv::Mat const& src, cv::Mat& dst, cv::Size size) {
    return morphology(src, dst, cv::MORPH_GRADIENT, cv::MORPH_RECT, size);
}

// Dilates on a reduced copy with the 3 x 3 rectangle, whatever size is passed. With factor 4
// bright areas grow by roughly 4 original pixels to each side, with edges softened by the
// interpolation.
void QCVMat::fastDilate(cv::Mat& img, cv::Size const& /*size*/, double factor) {
    if (img.empty()) {
        return;
    }
    const int w = static_cast<int>(img.cols / factor);
    const int h = static_cast<int>(img.rows / factor);
    if (w == 0 || h == 0) {
        return;
    }
    cv::Mat small;
    cv::resize(img, small, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    cv::Mat dilated;
    // dilate refuses images that are not 8-bit single-channel. The reduced copy then stays
    // undilated, and img still receives it enlarged again.
    if (dilate(small, dilated, cv::MORPH_ELLIPSE, cv::Size(3, 3)) == 0) {
        small = dilated;
    }
    cv::Mat result;
    cv::resize(small, result, img.size(), 0, 0, cv::INTER_LINEAR);
    writeBack(result, img);
}

int QCVMat::equalize(cv::Mat& src, cv::Mat& dst) {
    if (!src.empty()) {
        cv::equalizeHist(src, dst);
    }
    return 0;
}

// Maps the lowest value to 0 and the highest to 255, so a single outlier decides the stretch. The
// overload with shares ignores a portion of the pixels at both ends instead.
int QCVMat::normalize(cv::Mat const& src, cv::Mat& dst) {
    if (!src.empty() && src.channels() == 1) {
        cv::normalize(src, dst, 0, 255, cv::NORM_MINMAX, CV_8U);
    }
    return 0;
}

// Outer contours only: holes and objects inside other contours are not reported.
int QCVMat::findContours(cv::Mat const& src, std::vector<std::vector<cv::Point>>& contours) {
    return findContours(src, contours, cv::RETR_EXTERNAL);
}

int QCVMat::findContours(cv::Mat const& src, std::vector<std::vector<cv::Point>>& contours, int mode) {
    if (src.empty()) {
        return -1;
    }
    std::vector<cv::Vec4i> hierarchy;
    // Non-zero pixels count as object. Straight runs are reduced to their end points, so an
    // upright filled rectangle yields four points. The hierarchy is dropped, so callers do not
    // learn which contour lies in which.
    cv::findContours(src, contours, hierarchy, mode, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    return 0;
}

// dim 0 collapses the image into one row of column means, dim 1 into one column of row means. The
// means keep the source depth.
int QCVMat::projection(cv::Mat const& src, cv::Mat& dst, int dim) {
    if (src.empty()) {
        return -1;
    }
    cv::reduce(src, dst, dim, cv::REDUCE_AVG, -1);
    return dst.empty() ? -1 : 0;
}

int QCVMat::projection(cv::Mat const& src, cv::Mat& dst, int dim, int reduceType) {
    if (src.empty()) {
        return -1;
    }
    // 32-bit output leaves room for sums of bytes: 2000 pixels of 255 make 510000.
    cv::reduce(src, dst, dim, reduceType, CV_32S);
    return dst.empty() ? -1 : 0;
}

int QCVMat::sobel(cv::Mat const& src, cv::Mat& dst, typePosition pos) {
    if (src.empty()) {
        return -1;
    }
    switch (static_cast<int>(pos)) {
        case horizontal:
            // The derivative down the image responds to horizontal edges. Depth -1 keeps the
            // source depth, so in 8 bits negative slopes become 0 and only changes from dark to
            // bright remain.
            cv::Sobel(src, dst, -1, 0, 1, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
            break;
        case vertical:
            cv::Sobel(src, dst, -1, 1, 0, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
            break;
        case both: {
            cv::Mat across;
            cv::Mat down;
            cv::Sobel(src, across, -1, 1, 0, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
            cv::Sobel(src, down, -1, 0, 1, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
            // A saturating sum of the two directions, not the root of squares.
            cv::add(across, down, dst);
            break;
        }
        default:
            break;
    }
    return dst.empty() ? -1 : 0;
}

}  // namespace qcvmat
