// QCvMat and QCv: matrix headers over image-control views and guarded OpenCV calls. The guards
// return each operation's own code for an empty input instead of letting OpenCV raise.
#include "imageanalysis/qcv_older.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

bool isEmpty(cv::Mat const& m) {
    return m.empty() || m.data == nullptr;
}

// Rule A: three and four channels keep their count, anything else is one channel.
int typeKeepingFour(int channels) {
    return channels == 4 ? CV_8UC4 : channels == 3 ? CV_8UC3 : CV_8UC1;
}

// Rule B: only three channels keep their count.
int typeThreeOrOne(int channels) {
    return channels == 3 ? CV_8UC3 : CV_8UC1;
}

// Wraps the view's pixels without copying: writing to the matrix changes the image, and the matrix
// is valid only as long as the view's buffer. The row stride is passed along because rows may be
// padded. A view without pixels or with a side of 0 or less gives an empty matrix.
cv::Mat header(IImageControlR const& image, int type) {
    if (image.pdata() == nullptr || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    return cv::Mat(image.height(), image.width(), type, image.pdata(),
                   static_cast<size_t>(image.widthStep()));
}

// Picks the extreme of a score map that `kind` asks for. Returns false when the kind is unknown.
bool selectExtreme(cv::Mat const& scores, cv_typeSearchigImage kind, float& x, float& y, float& score) {
    double minValue = 0;
    double maxValue = 0;
    cv::Point minLoc;
    cv::Point maxLoc;
    // Asking for locations requires a single-channel score map.
    cv::minMaxLoc(scores, &minValue, &maxValue, &minLoc, &maxLoc);
    bool useMin = false;
    switch (kind) {
        case cvSearchMinOrMax:
            // Compares magnitudes, so a strong negative score can win: a minimum of -0.9 beats a
            // maximum of 0.7. On a tie the maximum is taken.
            useMin = std::fabs(minValue) > maxValue;
            break;
        case cvSearchMax:
            break;
        case cvSearchMin:
            useMin = true;
            break;
        default:
            // An unknown kind clears the position but leaves `score` as the caller set it.
            x = 0;
            y = 0;
            return false;
    }
    cv::Point const at = useMin ? minLoc : maxLoc;
    // The sign is dropped, so callers cannot tell from the score whether the minimum or the
    // maximum was chosen.
    score = static_cast<float>(std::fabs(useMin ? minValue : maxValue));
    x = static_cast<float>(at.x);
    y = static_cast<float>(at.y);
    return true;
}

// Maps the view's header through `table` and copies the result back into `target`.
void mapThrough(IImageControlRef& source, IImageControl& target, cv::Mat const& table) {
    // The result goes to a buffer of its own first, which lets source and target be the same
    // image, as lutAndLTValGTVal passes them.
    MatImage mapped;
    cv::LUT(QCvMat::ref(source), table, mapped);
    target.load(mapped);
}

// Bounding box of the rectangle `size` turned by `angle` about `centre`.
cv::Rect turnedBox(cv::Point2f centre, cv::Size2f size, float angle) {
    return cv::RotatedRect(centre, size, angle).boundingRect();
}

// The canvas that holds an image of `size` turned by `angle` degrees: the sides of the turned
// rectangle, rounded up. The tolerance absorbs the rounding of sines and cosines, so a quarter or
// half turn keeps the exact sides (a bounding rectangle of the corners would add a row and a column).
cv::Size turnedCanvas(cv::Size size, float angle) {
    double const radians = static_cast<double>(angle) * CV_PI / 180.0;
    double const c = std::fabs(std::cos(radians));
    double const s = std::fabs(std::sin(radians));
    constexpr double tolerance = 1e-6;
    // An image 100 wide and 50 high turned by 90 degrees gives exactly 50 by 100. At 45 degrees
    // both sides come to 150 * 0.7071 = 106.07 and are rounded up to 107.
    return {static_cast<int>(std::ceil(size.width * c + size.height * s - tolerance)),
            static_cast<int>(std::ceil(size.width * s + size.height * c - tolerance))};
}

}  // namespace

// --- QCvMat ------------------------------------------------------------------------------------------------

cv::Mat QCvMat::ref(IImageControlRef& image) {
    return header(image, typeKeepingFour(image.nChannels()));
}

// Unlike the plain view, the result owns its pixels, so changes to it do not reach the image. The
// codes are OpenCV's: 0 flips top to bottom, positive left to right, negative both.
cv::Mat QCvMat::ref(IImageControlRef& image, int flipCode) {
    cv::Mat flipped;
    cv::Mat const view = ref(image);
    if (!view.empty()) {
        cv::flip(view, flipped, flipCode);
    }
    return flipped;
}

cv::Mat QCvMat::ref(RawImageContainerR& raw) {
    if (raw.header == nullptr || raw.bits == nullptr) {
        return {};
    }
    tagBITMAPINFOHEADER const& info = raw.header->bmiHeader;
    // Whole division turns 1 and 4 bits per pixel into 0 channels, which the next test rejects. 16
    // bits become two 8-bit channels.
    int const channels = info.biBitCount / 8;
    // Below 8 bits per pixel no matrix type fits the packed pixels.
    if (channels < 1 || channels > 4 || info.biWidth <= 0 || info.biHeight <= 0) {
        return {};
    }
    // Shares the bitmap's bits. Rows of a device-independent bitmap are padded to four bytes, so 5
    // pixels of 24 bits take 16 bytes instead of 15. Nothing is flipped: a positive height means
    // bottom-up storage, so row 0 of the matrix is the lowest line of the picture.
    return cv::Mat(info.biHeight, info.biWidth, CV_8UC(channels), raw.bits,
                   static_cast<size_t>(calcWidthStep(info.biWidth, 8, channels, 4)));
}

// Follows rule B, whereas the overload that returns a matrix follows rule A. The two agree for one
// and three channels but not for four, so they cannot be exchanged for four-channel views.
void QCvMat::ref(IImageControlRef& image, cv::Mat& out) {
    out = header(image, typeThreeOrOne(image.nChannels()));
}

// Goes the other way and hands the matrix's size, data and stride to the image control. The depth
// is passed as a fixed 8, so the matrix must hold 8-bit elements.
int QCvMat::ref(cv::Mat& m, IImageControlRef& image) {
    return image.ref(m.cols, m.rows, m.data, static_cast<int>(m.step[0]), 8, m.channels());
}

int QCvMat::resize(IImageControlRef& source, IImageControl& target, tagSIZE size, int interpolation) {
    MatImage resized;
    // Needs a view with pixels and a size with positive sides, as cv::resize raises on empty ones.
    cv::resize(ref(source), resized, cv::Size(size.cx, size.cy), 0, 0, interpolation);
    target.load(resized);
    return 0;
}

void QCvMat::set(IImageControlRef& image, unsigned char a, unsigned char b, unsigned char c,
                 unsigned char d) {
    cv::Mat view = ref(image);
    if (!view.empty()) {
        // Writes straight into the image's own pixels through the view. The values go to the
        // channels in memory order, so a one-channel image takes `a` alone.
        view.setTo(cv::Scalar(a, b, c, d));
    }
}

// Builds a 256-entry table: lowValue below `low`, highValue from `high` upwards and a straight
// ramp between them, then maps the image in place.
void QCvMat::lutAndLTValGTVal(IImageControlRef& image, int low, int lowValue, int high, int highValue) {
    cv::Mat table(1, 256, CV_8U, cv::Scalar(0));
    auto* entry = table.ptr<unsigned char>();
    // Bounds outside 0 ... 256 would write past the table.
    for (int i = 0; i < std::min(low, 256); ++i) {
        entry[i] = static_cast<unsigned char>(lowValue);
    }
    // Runs after the loop for `low`, so if the bounds overlap (high < low) the levels from `high`
    // to low - 1 end up with highValue.
    for (int i = std::max(high, 0); i < 256; ++i) {
        entry[i] = static_cast<unsigned char>(highValue);
    }
    if (high > low) {
        for (int k = 0; k < high - low; ++k) {
            int const i = low + k;
            // Skips levels outside the table while k keeps counting from the real `low`, so a
            // bound outside 0 to 255 does not change the slope of the ramp.
            if (i < 0 || i > 255) {
                continue;
            }
            // Adding 0.5 before the cut rounds to the nearest level. With low = 50, high = 53 and
            // values 0 and 100, level 51 becomes 33 and level 52 becomes 67.
            double const value = lowValue + static_cast<double>(k) * (highValue - lowValue) / (high - low);
            entry[i] = static_cast<unsigned char>(static_cast<int>(value + 0.5));
        }
    }
    if (!ref(image).empty()) {
        mapThrough(image, image, table);
    }
}

// Averages the first channel only. An image without pixels gives 0, the same as an entirely black
// one.
double QCvMat::mean(IImageControlRef& image) {
    cv::Mat const view = ref(image);
    return view.empty() ? 0.0 : cv::mean(view)[0];
}

// Stretches the grey levels between two cut-off points to the full range. The histogram is walked
// from both ends until more than the given fraction of the pixels has been passed, which keeps a
// few extreme pixels from setting the range.
int QCvMat::normalize(IImageControlRef& source, IImageControl& target, float lowFraction, float highFraction,
                      int minRange) {
    int hist[256];
    histogramRange(source, 256, hist);
    float const pixels = static_cast<float>(static_cast<int64_t>(source.width()) * source.height());
    // The number of pixels that may be passed at the dark end: a fraction of 0.25 on 1000 pixels
    // gives 250, and the level where the running sum first exceeds 250 becomes `lo`.
    int const lowCount = static_cast<int>(lowFraction * pixels);
    int const highCount = static_cast<int>(highFraction * pixels);
    // Stays 255 if no level up to 254 exceeds the count, so the loop need not test 255.
    int lo = 255;
    int64_t sum = 0;
    for (int i = 0; i <= 254; ++i) {
        sum += hist[i];
        if (sum > lowCount) {
            lo = i;
            break;
        }
    }
    int hi = -1;
    sum = 0;
    for (int i = 255; i >= 0; --i) {
        sum += hist[i];
        if (sum > highCount) {
            hi = i;
            break;
        }
    }
    int d = hi - lo;
    // Cut-offs that passed each other, or an image lying wholly at level 0, count as having no
    // range.
    if (d < 0 || (d == 0 && lo == 0)) {
        lo = hi = 0;
        d = 0;
    } else if (d == 0) {
        // A single level above 0 counts as a range of 1, so with a minRange of 0 it is still
        // mapped.
        d = 1;
    }
    // A range this small is not stretched, and the target is left untouched.
    if (d <= minRange) {
        return 1;
    }
    cv::Mat table(1, 256, CV_8U);
    auto* entry = table.ptr<unsigned char>();
    for (int i = 0; i < 256; ++i) {
        if (i < lo) {
            entry[i] = 0;
        } else if (i >= hi) {
            // Tested before the ramp, so when `lo` equals `hi` the division below is never
            // reached.
            entry[i] = 255;
        } else {
            // With lo = 50 and hi = 178 the factor is 2 and level 60 becomes 20. The range is at
            // most 255, so the value for hi - 1 stays below 255 before rounding and always fits a
            // byte.
            entry[i] = static_cast<unsigned char>(static_cast<int>((i - lo) * (256.0 / (hi - lo)) + 0.5));
        }
    }
    mapThrough(source, target, table);
    return 0;
}

// Positive angles turn clockwise. Each quarter turn is a transpose followed by a mirroring, and
// the flip code alone decides the direction.
void QCvMat::rotate_90n(cv::Mat& source, cv::Mat& target, int angle) {
    cv::Mat const input = source;  // keeps the pixels alive when target is the source
    target.create(input.size(), input.type());
    cv::Mat turned;
    switch (angle) {
        case 90:
        case -270:
            cv::transpose(input, turned);
            // cv::flip gives the target the transposed size, so 640 by 480 becomes 480 by 640.
            // Mirroring left to right after the transpose makes the turn clockwise.
            cv::flip(turned, target, 1);
            break;
        case 270:
        case -90:
            cv::transpose(input, turned);
            cv::flip(turned, target, 0);
            break;
        case 180:
        case -180:
            cv::flip(input, target, -1);
            break;
        case 0:
        case 360:
            // When both are the same matrix, the create above kept its buffer and there is nothing
            // to copy.
            if (input.data != target.data) {
                input.copyTo(target);
            }
            break;
        default:
            break;
    }
}

// `hist` must have room for `bins` entries. It is filled with zeros for an image without pixels
// and left untouched when `bins` is not positive.
void QCvMat::histogramRange(IImageControlRef& image, int bins, int* hist) {
    if (bins <= 0) {
        return;
    }
    cv::Mat const view = ref(image);
    if (view.empty()) {
        std::fill(hist, hist + bins, 0);
        return;
    }
    // From 2500 pixels on the counting is left to calcHist.
    if (view.total() > 2499) {
        int const channels[] = {0};
        int const sizes[] = {bins};
        // The upper bound is exclusive and equals the number of bins, so each bin is one grey
        // level wide. With 64 bins, levels from 64 up are left out and not squeezed into fewer
        // bins.
        float const range[] = {0.0f, static_cast<float>(bins)};
        float const* ranges[] = {range};
        cv::Mat counts;
        cv::calcHist(&view, 1, channels, cv::noArray(), counts, 1, sizes, ranges, true, false);
        for (int i = 0; i < bins; ++i) {
            // calcHist stores its counts as floats, hence the typed read and the cast.
            hist[i] = static_cast<int>(counts.at<float>(i));
        }
        return;
    }
    // Small images are counted directly; only values below `bins` have a bin, as with calcHist.
    std::fill(hist, hist + bins, 0);
    for (int y = 0; y < image.height(); ++y) {
        unsigned char const* row = image.line(y);
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] < bins) {
                ++hist[row[x]];
            }
        }
    }
}

// --- QCv: checks and search
// ---------------------------------------------------------------------------------

int QCv::Check(cv::Mat& m) {
    return isEmpty(m) ? 2 : 0;
}

int QCv::match(cv::Mat& image, cv::Mat& templ, cv::Mat& result, int method) {
    if (image.empty() || templ.empty() || templ.cols > image.cols || templ.rows > image.rows) {
        return 1;
    }
    // The score map has one entry for each position where the template fits: an image of 100 by 80
    // and a template of 20 by 10 give 81 by 71.
    cv::matchTemplate(image, templ, result, method);
    return 0;
}

// Matches and picks the extreme in one call. The position is the top-left corner of the template
// within the image. `kind` has to suit `method`: squared-difference scores are best at their
// minimum, correlation scores at their maximum.
int QCv::find(cv::Mat& image, cv::Mat& templ, float& x, float& y, float& score, cv_typeSearchigImage kind,
              int method) {
    // Cleared before the checks, so a failed call leaves zeros and not the results of an earlier
    // search.
    x = 0;
    y = 0;
    score = 0;
    if (image.empty() || templ.empty()) {
        return -2;
    }
    if (templ.cols > image.cols || templ.rows > image.rows) {
        return -1;
    }
    cv::Mat scores;
    cv::matchTemplate(image, templ, scores, method);
    // The outcome is not passed on: an unknown kind still returns 0, with position and score left
    // at zero.
    selectExtreme(scores, kind, x, y, score);
    return 0;
}

// Walks through the hits of a score map made by match. On entry x and y hold the previous hit, on
// return the next one. A -1 in either of them skips the blanking, which is how a first search
// starts.
int QCv::findNext(cv::Mat& result, cv::Mat& templ, float& x, float& y, float& score,
                  cv_typeSearchigImage kind) {
    if (x != -1 && y != -1) {
        // The blanked area is about the size of the template and centred on the hit, cut to the
        // map. For a 20 by 10 template and a hit at (50, 40) it covers columns 40 to 59 and rows
        // 35 to 44.
        int const left = static_cast<int>(std::max(0.0f, x - static_cast<float>(templ.cols / 2)));
        int const right = static_cast<int>(std::min(static_cast<float>(result.cols), x + templ.cols * 0.5f));
        int const top = static_cast<int>(std::max(0.0f, y - static_cast<float>(templ.rows / 2)));
        int const bottom = static_cast<int>(std::min(static_cast<float>(result.rows), y + templ.rows * 0.5f));
        if (left < right && top < bottom) {
            // Changes the caller's score map for good, so repeated calls do not return to hits
            // already blanked.
            result(cv::Rect(left, top, right - left, bottom - top)).setTo(0);
        }
    }
    selectExtreme(result, kind, x, y, score);
    return 0;
}

// --- QCv: wrappers
// ---------------------------------------------------------------------------------------------

int QCv::Copy(cv::Mat& source, cv::Mat& target) {
    if (isEmpty(source)) {
        return 1;
    }
    source.copyTo(target);
    return 0;
}

// Takes the target first, the reverse of Copy, and swaps the two before forwarding.
int QCv::load(cv::Mat& target, cv::Mat& source) {
    return Copy(source, target);
}

int QCv::SetZero(cv::Mat& m) {
    if (isEmpty(m)) {
        return 1;
    }
    m.setTo(0);
    return 0;
}

int QCv::Resize(cv::Mat& source, cv::Mat& target, int interpolation) {
    if (isEmpty(source)) {
        return 1;
    }
    // The wanted size is read from the target, so the caller must create it with that size
    // beforehand.
    cv::resize(source, target, target.size(), 0, 0, interpolation);
    return 0;
}

int QCv::Flip(cv::Mat& source, cv::Mat& target, int code) {
    if (isEmpty(source)) {
        return 1;
    }
    cv::flip(source, target, code);
    return 0;
}

int QCv::Flip(cv::Mat& m, int code) {
    return Flip(m, m, code);
}

int QCv::Smooth(cv::Mat& source, cv::Mat& target, int /*type*/, int kx, int ky, double sigmaX,
                double sigmaY) {
    if (isEmpty(source)) {
        return 1;
    }
    // GaussianBlur accepts only odd kernel sides, so even ones are raised by one: 4 becomes 5 and
    // 0 becomes 1. The blur is Gaussian whatever type is passed.
    cv::GaussianBlur(source, target, cv::Size(kx % 2 == 0 ? kx + 1 : kx, ky % 2 == 0 ? ky + 1 : ky), sigmaX,
                     sigmaY);
    return 0;
}

int QCv::Split(cv::Mat& source, cv::Mat& c0, cv::Mat& c1, cv::Mat& c2, cv::Mat& c3) {
    // At least three channels are required because planes 0 to 2 are read without a further test.
    if (isEmpty(source) || source.channels() < 3) {
        return 1;
    }
    std::vector<cv::Mat> planes;
    cv::split(source, planes);
    planes[0].copyTo(c0);
    planes[1].copyTo(c1);
    planes[2].copyTo(c2);
    // With three channels c3 keeps what it held before.
    if (planes.size() >= 4) {
        planes[3].copyTo(c3);
    }
    return 0;
}

int QCv::Scale(cv::Mat& source, cv::Mat& target, double alpha, double beta) {
    if (isEmpty(source)) {
        return 1;
    }
    // Takes the absolute value of alpha * pixel + beta and limits it to 8 bits: a pixel of 100
    // with alpha 2 and beta -300 gives 100.
    cv::convertScaleAbs(source, target, alpha, beta);
    return 0;
}

// Same operation as Scale, but an empty source is passed over without any sign to the caller.
void QCv::ConvertScaleAbs(cv::Mat& source, cv::Mat& target, double alpha, double beta) {
    if (!isEmpty(source)) {
        cv::convertScaleAbs(source, target, alpha, beta);
    }
}

int QCv::Sub(cv::Mat& a, cv::Mat& b, cv::Mat& target, cv::Mat& mask) {
    if (isEmpty(a) || isEmpty(b)) {
        return 1;
    }
    // Differences are limited to the target's range, so 10 - 20 in 8 bits gives 0 and the order of
    // the operands matters. An empty mask means that no pixel is left out, so it is not checked.
    cv::subtract(a, b, target, mask, -1);
    return 0;
}

int QCv::Sub(cv::Mat& a, cv::Mat& b, cv::Mat& target) {
    if (isEmpty(a) || isEmpty(b)) {
        return 1;
    }
    cv::subtract(a, b, target, cv::noArray(), -1);
    return 0;
}

int QCv::And(cv::Mat& a, cv::Mat& b, cv::Mat& target, cv::Mat& mask) {
    if (isEmpty(a) || isEmpty(b)) {
        return 1;
    }
    // As in the masked Sub, an empty mask stands for the whole image.
    cv::bitwise_and(a, b, target, mask);
    return 0;
}

int QCv::And(cv::Mat& a, cv::Mat& b, cv::Mat& target) {
    if (isEmpty(a) || isEmpty(b)) {
        return 1;
    }
    cv::bitwise_and(a, b, target);
    return 0;
}

int QCv::Not(cv::Mat& source, cv::Mat& target) {
    if (isEmpty(source)) {
        return 1;
    }
    cv::bitwise_not(source, target);
    return 0;
}

int QCv::Mul(cv::Mat& a, cv::Mat& b, cv::Mat& target, double scale) {
    if (isEmpty(a) || isEmpty(b)) {
        return 1;
    }
    // The scale is applied before the result is limited to the type's range, so 200 * 200 with a
    // scale of 1/255 gives 157 in 8 bits and not 255.
    cv::multiply(a, b, target, scale, -1);
    return 0;
}

int QCv::DFT(cv::Mat& source, cv::Mat& target, int flags, int nonzeroRows) {
    if (isEmpty(source)) {
        return 1;
    }
    // OpenCV needs floating-point input here. A nonzeroRows of 0 means that all rows are
    // processed.
    cv::dft(source, target, flags, nonzeroRows);
    return 0;
}

// Returns the threshold actually applied, which is the computed one when `type` asks for an
// automatic choice such as Otsu's; -1 marks an empty source.
double QCv::ThresholdRes(cv::Mat& source, cv::Mat& target, double threshold, double maxValue, int type) {
    if (isEmpty(source)) {
        return -1.0;
    }
    return cv::threshold(source, target, threshold, maxValue, type);
}

// The result is a status here and not a level: 0 when done, 1 for an empty source.
double QCv::Threshold(cv::Mat& source, cv::Mat& target, double threshold, double maxValue, int type) {
    if (isEmpty(source)) {
        return 1.0;
    }
    cv::threshold(source, target, threshold, maxValue, type);
    return 0.0;
}

// Returns the applied threshold like ThresholdRes, although it shares its name with the overload
// that returns a status.
double QCv::Threshold(cv::Mat& m, double threshold, double maxValue, int type) {
    cv::Mat const copy = m.clone();
    return cv::threshold(copy, m, threshold, maxValue, type);
}

void QCv::Reduce(cv::Mat& source, cv::Mat& target, int dim, int reduceType) {
    // A dim of 0 collapses the matrix to one row, 1 to one column. The -1 keeps the source's
    // depth.
    cv::reduce(source, target, dim, reduceType, -1);
}

void QCv::CvtColor(cv::Mat& source, cv::Mat& target, int code) {
    cv::cvtColor(source, target, code);
}

int QCv::AvgSdv(cv::Mat& source, cv::Scalar* mean, cv::Scalar* deviation, cv::Mat& mask) {
    // An empty mask is an error here, in contrast to Sub and And; callers without a mask use the
    // other overload.
    if (isEmpty(source) || isEmpty(mask) || mean == nullptr || deviation == nullptr) {
        return 1;
    }
    cv::meanStdDev(source, *mean, *deviation, mask);
    return 0;
}

int QCv::AvgSdv(cv::Mat& source, cv::Scalar* mean, cv::Scalar* deviation) {
    if (isEmpty(source) || mean == nullptr || deviation == nullptr) {
        return 1;
    }
    cv::meanStdDev(source, *mean, *deviation);
    return 0;
}

void QCv::MinMaxLoc(cv::Mat& source, double* min, double* max, cv::Point* minLoc, cv::Point* maxLoc,
                    cv::Mat& mask) {
    // OpenCV accepts null for results that are not wanted. The locations need a single-channel
    // source.
    cv::minMaxLoc(source, min, max, minLoc, maxLoc, mask);
}

void QCv::MinMaxLoc(cv::Mat& source, double* min, double* max, cv::Point* minLoc, cv::Point* maxLoc) {
    cv::minMaxLoc(source, min, max, minLoc, maxLoc);
}

void QCv::MinMaxLoc(cv::Mat& source, double* min, double* max) {
    cv::minMaxLoc(source, min, max);
}

void QCv::Set(cv::Mat& m, cv::Scalar value, cv::Mat& mask) {
    m.setTo(value, mask);
}

void QCv::Set(cv::Mat& m, cv::Scalar value) {
    m.setTo(value);
}

cv::Scalar QCv::Sum(cv::Mat& m) {
    return cv::sum(m);
}

void QCv::Rectangle(cv::Mat& image, cv::Point p1, cv::Point p2, cv::Scalar colour, int thickness,
                    int lineType, int shift) {
    // `shift` is the number of fraction bits in the coordinates: with a shift of 4 the value 160
    // means pixel 10.
    cv::rectangle(image, p1, p2, colour, thickness, lineType, shift);
}

// Returns 0 for an empty image too, so the result does not tell whether anything was drawn.
// Circle, Canny and Sobel do the same.
int QCv::Line(cv::Mat& image, cv::Point p1, cv::Point p2, cv::Scalar colour, int thickness, int lineType,
              int shift) {
    if (!isEmpty(image)) {
        cv::line(image, p1, p2, colour, thickness, lineType, shift);
    }
    return 0;
}

int QCv::Circle(cv::Mat& image, cv::Point centre, int radius, cv::Scalar colour, int thickness, int lineType,
                int shift) {
    if (!isEmpty(image)) {
        cv::circle(image, centre, radius, colour, thickness, lineType, shift);
    }
    return 0;
}

int QCv::Canny(cv::Mat& source, cv::Mat& target, double threshold1, double threshold2, int aperture) {
    if (!isEmpty(source)) {
        cv::Canny(source, target, threshold1, threshold2, aperture, false);
    }
    return 0;
}

int QCv::Sobel(cv::Mat& source, cv::Mat& target, int dx, int dy, int kernelSize) {
    if (!isEmpty(source)) {
        // The caller picks the depth through the target it passes in. A 16-bit signed target keeps
        // negative slopes; an empty one leads to 8 bits, where they are cut to 0.
        int const depth = target.empty() ? CV_8U : target.depth();
        cv::Sobel(source, target, depth, dx, dy, kernelSize, 1, 0, cv::BORDER_DEFAULT);
    }
    return 0;
}

int QCv::AdaptiveThreshold(cv::Mat& source, cv::Mat& target, double maxValue, int method, int type,
                           int blockSize, double c) {
    // The target has to be allocated beforehand, or nothing is done and 1 is returned.
    if (isEmpty(source) || isEmpty(target)) {
        return 1;
    }
    cv::adaptiveThreshold(source, target, maxValue, method, type, blockSize, c);
    return 0;
}

int QCv::LUT(cv::Mat& source, cv::Mat& table, cv::Mat& target) {
    cv::LUT(source, table, target);
    return 0;
}

// --- QCv: morphology, tables and rotations
// ------------------------------------------------------------------------

int QCv::SobelFull(cv::Mat const& source, cv::Mat& target) {
    cv::Mat gx;
    cv::Mat gy;
    // The gradients are taken in 16 bits with sign, because 8 bits would lose every falling edge.
    cv::Sobel(source, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(source, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Mat ax;
    cv::Mat ay;
    cv::convertScaleAbs(gx, ax, 1, 0);
    cv::convertScaleAbs(gy, ay, 1, 0);
    cv::addWeighted(ax, 0.5, ay, 0.5, 0, target);
    return 0;
}

int QCv::WhiteTopHat(cv::Mat& source, cv::Mat& target, int size) {
    if (size <= 0) {
        return -1;
    }
    return WhiteTopHat(source, target, cv::Size(size, size));
}

namespace {

// The top-hats and the opening share the steps after their own input checks.
int morphology(cv::Mat const& source, cv::Mat& target, int operation, int shape, cv::Size size,
               cv::Point anchor) {
    cv::Mat const input = source;  // the target may be the source
    // The old pixels live on through `input`, and the target gets a fresh buffer, so the filter
    // never writes over what it reads. As this comes before the size test, a return of -2 has
    // already replaced the target's contents.
    target.release();
    target.create(input.size(), input.type());
    // A side of 0 or less gives no kernel (OpenCV would reject the anchor instead).
    if (size.width <= 0 || size.height <= 0) {
        return -2;
    }
    cv::Mat const kernel = cv::getStructuringElement(shape, size, anchor);
    if (kernel.empty()) {
        return -2;
    }
    // The anchor (-1, -1) is the middle of the kernel. The default border value makes pixels
    // beyond the edge count neither in the erosion nor in the dilation.
    cv::morphologyEx(input, target, operation, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    return 0;
}

}  // namespace

// Subtracts the opening from the source, which leaves bright details too small to hold the
// elliptical kernel.
int QCv::WhiteTopHat(cv::Mat const& source, cv::Mat& target, cv::Size size) {
    if (source.cols == 0 || source.rows == 0) {
        return -1;
    }
    return morphology(source, target, cv::MORPH_TOPHAT, cv::MORPH_ELLIPSE, size,
                      cv::Point(size.width / 2, size.height / 2));
}

int QCv::BlackTopHat(cv::Mat const& source, cv::Mat& target, cv::Size size) {
    // Bad sizes are caught before the shared steps, so they give -1 with the target untouched,
    // where WhiteTopHat with a cv::Size gives -2.
    if (source.empty() || size.width <= 0 || size.height <= 0) {
        return -1;
    }
    // Subtracts the source from its closing, which leaves small dark details.
    return morphology(source, target, cv::MORPH_BLACKHAT, cv::MORPH_ELLIPSE, size,
                      cv::Point(size.width / 2, size.height / 2));
}

// Radii keep the sides odd and the kernel centred: 1 and 1 give 3 by 3, while 0 gives a side of
// one pixel. A negative radius makes a side below 1 and ends in -2.
int QCv::morphologyOpen(cv::Mat& source, cv::Mat& target, int radiusX, int radiusY) {
    return morphology(source, target, cv::MORPH_OPEN, cv::MORPH_RECT,
                      cv::Size(2 * radiusX + 1, 2 * radiusY + 1), cv::Point(radiusX, radiusY));
}

int QCv::LUT(cv::Mat& source, unsigned char& low, unsigned char& high, cv::Mat& target) {
    cv::Mat table(256, 1, CV_8U);
    auto* entry = table.ptr<unsigned char>();
    for (int i = 0; i < 256; ++i) {
        entry[i] = 0;
    }
    for (int i = high; i < 256; ++i) {
        entry[i] = 255;
    }
    // When `low` is not below `high` there is no ramp, and the table is a plain step at `high`.
    if (low < high) {
        for (int i = low; i < high; ++i) {
            // Whole-number division cuts off, where QCvMat::normalize rounds. With low = 50 and
            // high = 150, level 100 becomes 50 * 256 / 100 = 128. As the range is at most 255, the
            // result stays below 256.
            entry[i] = static_cast<unsigned char>((i - low) * 256 / (high - low));
        }
    }
    cv::LUT(source, table, target);
    return 0;
}

// The matrix shares the view's pixels and follows rule B for its type.
cv::Mat QCv::mat(IImageControlRef& image) {
    return header(image, typeThreeOrOne(image.nChannels()));
}

int QCv::ref(cv::Mat& m, IImageControlRef& image) {
    QCvMat::ref(m, image);
    return 0;
}

// Turns the whole image, counter-clockwise for positive angles, on a canvas just large enough to
// hold it; uncovered corners become 0.
int QCv::rotate(cv::Mat& source, float angle, cv::Mat& target) {
    cv::Mat const copy = source.clone();
    // Pixel centres sit on whole coordinates, so the middle of the image is at (cols - 1) / 2 and
    // that of the canvas likewise. Turning about cols / 2 instead shifts a half turn by a whole
    // pixel and leaves a black edge along two sides.
    cv::Point2f const centre((copy.cols - 1) * 0.5f, (copy.rows - 1) * 0.5f);
    cv::Mat transform = cv::getRotationMatrix2D(centre, angle, 1.0);
    cv::Size const canvas = turnedCanvas(copy.size(), angle);
    // Moves the image's middle onto the canvas's middle. For 100 by 50 turned by 90 degrees the
    // canvas is 50 by 100, so the shift is 24.5 - 49.5 = -25 across and 49.5 - 24.5 = 25 down.
    transform.at<double>(0, 2) += (canvas.width - 1) * 0.5 - centre.x;
    transform.at<double>(1, 2) += (canvas.height - 1) * 0.5 - centre.y;
    cv::Mat turned;
    cv::warpAffine(copy, turned, transform, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    turned.convertTo(target, source.type());
    return 0;
}

// Turns about the given point and keeps that point where it is. The canvas has the caller's size
// and starts at the image's origin, so parts turned beyond it are lost.
int QCv::rotate(cv::Mat& source, tagPOINT& centre, tagSIZE& size, float angle, cv::Mat& target) {
    cv::Mat const copy = source.clone();
    cv::Mat const transform = cv::getRotationMatrix2D(
        cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)), angle, 1.0);
    cv::Mat turned;
    cv::warpAffine(copy, turned, transform, cv::Size(size.cx, size.cy), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    turned.convertTo(target, source.type());
    return 0;
}

int QCv::rotateCrop(cv::Mat& source, cv::Point2f& centre, cv::Size& cropSize, float angle, cv::Mat& target) {
    cv::Mat transform = cv::getRotationMatrix2D(centre, angle, 1.0);
    cv::Rect const box = turnedBox(
        centre, cv::Size2f(static_cast<float>(source.cols), static_cast<float>(source.rows)), angle);
    // Puts `centre` in the middle of the box, which is why the crop below can be taken around the
    // box's middle.
    transform.at<double>(0, 2) += box.width * 0.5 - centre.x;
    transform.at<double>(1, 2) += box.height * 0.5 - centre.y;
    cv::Mat turned;
    cv::warpAffine(source, turned, transform, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    // The crop must lie inside the box, as OpenCV raises otherwise. In a box of 200 by 100, a crop
    // of 50 by 20 starts at (75, 40).
    cv::Rect const crop(box.width / 2 - cropSize.width / 2, box.height / 2 - cropSize.height / 2,
                        cropSize.width, cropSize.height);
    turned(crop).copyTo(target);
    return 0;
}

// Only builds the matrix, for use with rotatePoint. Its centre is half the size and not the middle
// pixel, so the matrix differs from the one that the whole-image rotate uses internally.
int QCv::rotate(tagSIZE& size, float angle, cv::Mat& transform, int* shiftX, int* shiftY) {
    cv::Point2f const centre(size.cx * 0.5f, size.cy * 0.5f);
    transform = cv::getRotationMatrix2D(centre, angle, 1.0);
    cv::Rect const box =
        turnedBox(centre, cv::Size2f(static_cast<float>(size.cx), static_cast<float>(size.cy)), angle);
    double const sx = box.width * 0.5 - centre.x;
    double const sy = box.height * 0.5 - centre.y;
    if (shiftX != nullptr) {
        *shiftX = static_cast<int>(sx);
    }
    if (shiftY != nullptr) {
        *shiftY = static_cast<int>(sy);
    }
    // The matrix takes the exact shift, while shiftX and shiftY return it cut to whole pixels:
    // 12.5 is reported as 12.
    transform.at<double>(0, 2) += sx;
    transform.at<double>(1, 2) += sy;
    return 0;
}

int QCv::rotatePoint(cv::Mat& transform, cv::Point& in, cv::Point& out, int offsetX, int offsetY) {
    // The matrix must hold doubles, as getRotationMatrix2D returns them; at<double> would misread
    // another type.
    auto const m = [&](int r, int c) { return transform.at<double>(r, c); };
    double const x = in.x;
    double const y = in.y;
    // The turned coordinate is cut towards zero before the offset is added, so 10.9 with an offset
    // of 5 gives 15. Both inputs were copied first, so `in` and `out` may be the same point.
    out.x = static_cast<int>(m(0, 0) * x + m(0, 1) * y + m(0, 2)) + offsetX;
    out.y = static_cast<int>(m(1, 0) * x + m(1, 1) * y + m(1, 2)) + offsetY;
    return 0;
}

int QCv::rotatePoint(cv::Mat& transform, int count, _POINTFLOAT* points) {
    auto const m = [&](int r, int c) { return transform.at<double>(r, c); };
    for (int i = 0; i < count; ++i) {
        // Both coordinates are read before either is overwritten; otherwise the second row would
        // work with the new x. The points are turned in place and keep their fractions, unlike in
        // the overload for whole pixels.
        double const x = points[i].x;
        double const y = points[i].y;
        points[i].x = static_cast<float>(m(0, 0) * x + m(0, 1) * y + m(0, 2));
        points[i].y = static_cast<float>(m(1, 0) * x + m(1, 1) * y + m(1, 2));
    }
    return 0;
}
