// Page geometry corrections over OpenCV. Percentages from distortion settings are bounded and an
// axis whose cuts would leave nothing stays uncut, so settings can never make the corrections
// allocate without bound or throw; the test-object rows are formed as bands before sorting, which
// keeps the order a valid strict ordering.
#include "imageanalysis/pages/page_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/lights.h"
#include "imageanalysis/pages/page_pixels.h"
#include "imageanalysis/qcv_older.h"
#include "imageanalysis/qcvmat.h"
#include "imaging/raw_buffer_operations.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/image_geometry.h"

namespace imagemanipulation {

namespace {

// Percentages beyond these would only multiply the image size (borders) or cut everything.
constexpr int minPercent = -100;
// The upper bound caps one border at ten times the axis, so with 1000 % on both sides an axis
// grows to at most 21 times its size before it is scaled back.
constexpr int maxPercent = 1000;

// The channel means are averaged, so a darker channel can be outweighed: means of 255, 255 and 243
// give 251, which is white, while 255, 255 and 240 give exactly 250, which is not.
bool isWhiteLine(cv::Mat const& line) {
    const cv::Scalar mean = cv::mean(line);
    double sum = 0.0;
    for (int c = 0; c < line.channels(); ++c) {
        sum += mean[c];
    }
    return sum / line.channels() > 250.0;
}

// A value that is not a number, or a missing key, reads as 0, meaning no change. The clamp has to
// come before the cast, because converting a double outside the int range is undefined. The cast
// drops the fraction: 12.9 becomes 12 and -0.5 becomes 0.
int readPercent(Json::Value const& params, char const* key) {
    if (!params.isObject()) {
        return 0;
    }
    Json::Value const& value = params[key];
    if (!value.isNumeric()) {
        return 0;
    }
    const double percent =
        std::clamp(value.asDouble(), static_cast<double>(minPercent), static_cast<double>(maxPercent));
    return static_cast<int>(percent);
}

// A positive result is a border width in lines, a negative one a cut: for size 1000, 5 % gives 50
// and -5 % gives -50. A request of -100 % gives 0, so a full cut turns into no change.
int sideAmount(int size, int percent) {
    if (percent < -99) {
        return 0;
    }
    return static_cast<int>(std::roundf(static_cast<float>(size) * (static_cast<float>(percent) / 100.0f)));
}

// The amounts of one axis: cuts that would leave less than one line are dropped, as are two cuts
// that together reach 100 %.
void axisAmounts(int size, int first, int second, int& a, int& b) {
    a = sideAmount(size, first);
    b = sideAmount(size, second);
    // On 1000 lines, -60 and -40 sum to -100 and both are dropped, while -60 and -39 pass and
    // leave 10 lines.
    if (first < 0 && second < 0 && first + second < -99) {
        a = b = 0;
    }
    // Only cuts lower this count; the min and max ignore borders. It catches what the percentage
    // test lets through on a small axis: 10 lines with -50 and -49 round to two cuts of 5 and
    // leave 0, so the cuts go, while a border on the other side would stay.
    const int left = size + std::min(b, 0) - std::max(-a, 0);
    if (left < 1) {
        a = std::max(a, 0);
        b = std::max(b, 0);
    }
}

// Row bands first (a band starts where a top lies half a height or more below the band's first
// top), then left to right within a band.
void sortByRows(std::vector<cv::Rect>& objects) {
    // Indices are sorted instead of rectangles, so the band found for each one can be stored under
    // its original position and looked up by the second sort.
    std::vector<std::size_t> order(objects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&objects](std::size_t a, std::size_t b) { return objects[a].y < objects[b].y; });
    std::vector<int> band(objects.size(), 0);
    int current = 0;
    int bandTop = 0;
    int bandHeight = 0;
    // Each top is compared with the band's first top, not with its neighbour, so slowly drifting
    // tops cannot chain into one long band. With heights of 20, tops 100 and 104 share a band (4
    // is below 10), and 130 opens the next.
    for (std::size_t k = 0; k < order.size(); ++k) {
        cv::Rect const& r = objects[order[k]];
        if (k == 0) {
            bandTop = r.y;
            bandHeight = r.height;
        } else if (std::abs(r.y - bandTop) >= bandHeight / 2) {
            ++current;
            bandTop = r.y;
            bandHeight = r.height;
        }
        band[order[k]] = current;
    }
    std::vector<std::size_t> byRow(objects.size());
    std::iota(byRow.begin(), byRow.end(), 0);
    // The sort is stable, so rectangles with the same band and the same x keep their input order.
    std::stable_sort(byRow.begin(), byRow.end(), [&](std::size_t a, std::size_t b) {
        if (band[a] != band[b]) {
            return band[a] < band[b];
        }
        return objects[a].x < objects[b].x;
    });
    std::vector<cv::Rect> sorted;
    sorted.reserve(objects.size());
    for (std::size_t index : byRow) {
        sorted.push_back(objects[index]);
    }
    objects.swap(sorted);
}

}  // namespace

void removeTextSlant(cv::Mat const& src, cv::Rect const& area, float angleDeg, cv::Mat& dst) {
    if (area.width < 1 || area.height < 1) {
        return;
    }
    // The shift of the top edge against the bottom edge. A positive angle moves the top to the
    // left: 45 degrees over a height of 100 gives about -100.
    const float s = static_cast<float>(std::tan(static_cast<double>(angleDeg) * CV_PI / 180.0) *
                                       static_cast<double>(-static_cast<float>(area.height)));
    const auto x = static_cast<float>(area.x);
    const auto y = static_cast<float>(area.y);
    const auto w = static_cast<float>(area.width);
    const auto h = static_cast<float>(area.height);
    // Both corner lists run bottom left, bottom right, top right, top left; the transform pairs
    // them by index, so one list cannot be reordered alone. The target starts at 0,0, which makes
    // the warp cut the area out as well as straighten it.
    const cv::Point2f from[4] = {{x, y + h}, {x + w, y + h}, {x + w + s, y}, {x + s, y}};
    const cv::Point2f to[4] = {{0.0f, h}, {w, h}, {w, 0.0f}, {0.0f, 0.0f}};
    const cv::Mat transform = cv::getPerspectiveTransform(from, to, cv::DECOMP_LU);
    // Parts of the slanted shape that lie outside the source come out black.
    cv::warpPerspective(src, dst, transform, area.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(0));
}

int detectWhiteMargins(cv::Mat const& image, cv::Rect& inner) {
    if (image.empty()) {
        return 1;
    }
    const int cols = image.cols;
    const int rows = image.rows;
    // The search limit per side. Reaching it counts as failure below, so a side needs at least 3
    // white lines and a limit of at least 4: an image under 134 pixels in either direction can
    // never pass (133 gives a limit of 3).
    const int nx = static_cast<int>(static_cast<float>(cols) * 0.03f);
    const int ny = static_cast<int>(static_cast<float>(rows) * 0.03f);
    int left = 0;
    while (left < nx && isWhiteLine(image.col(left))) {
        ++left;
    }
    int top = 0;
    while (top < ny && isWhiteLine(image.row(top))) {
        ++top;
    }
    int right = 0;
    while (right < nx && isWhiteLine(image.col(cols - 1 - right))) {
        ++right;
    }
    int bottom = 0;
    while (bottom < ny && isWhiteLine(image.row(rows - 1 - bottom))) {
        ++bottom;
    }
    // A run that reaches its limit has no known end, so it may be blank page instead of a frame. A
    // limit of 0 on a tiny image also ends here.
    if (left == nx || top == ny || right == nx || bottom == ny) {
        return 1;
    }
    const int counts[4] = {left, top, right, bottom};
    const auto [low, high] = std::minmax_element(std::begin(counts), std::end(counts));
    if (*low < 3 || *high - *low > 2) {
        return 1;
    }
    // Width and height lose both runs plus the extra line on each side. For 1000 x 600 with runs
    // of 5, 6, 5 and 4 (left, top, right, bottom) the result is x 6, y 7, 988 x 588.
    inner = cv::Rect(left + 1, top + 1, cols - left - right - 2, rows - top - bottom - 2);
    return 0;
}

int removeWhiteMargins(common::container::RclHolder const& holder) {
    for (auto const& page : rclhelp::splitByPage(holder)) {
        const cv::Mat image = common::container::wrapByMat(*page);
        cv::Rect inner;
        if (detectWhiteMargins(image, inner) != 0) {
            continue;
        }
        // The crop takes edges, not sizes, so x 6, y 7, 988 x 588 becomes 6, 7, 994, 595. The one
        // rectangle, measured on the page's wrapped image, serves the page's whole list.
        const tagRECT crop{inner.x, inner.y, inner.x + inner.width, inner.y + inner.height};
        // The page holder's records are its own copies; their images are the source's.
        auto& list = const_cast<TResultContainerList&>(static_cast<TResultContainerList const&>(*page));
        common::images::CropImage(list, crop);
    }
    return 0;
}

int applyDistortions(Json::Value const& params, cv::Mat const& src, cv::Mat& dst) {
    const int l = readPercent(params, "l");
    const int t = readPercent(params, "t");
    const int r = readPercent(params, "r");
    const int b = readPercent(params, "b");
    // The object test comes first because looking up a key in a JSON value of another type can
    // throw. Only a real boolean counts; 1 or "true" does not turn the page.
    const bool turn = params.isObject() && params["turn"].isBool() && params["turn"].asBool();
    if ((l == 0 && t == 0 && r == 0 && b == 0 && !turn) || src.empty()) {
        dst = src;
        return 0;
    }
    const int rows = src.rows;
    const int cols = src.cols;
    int aL = 0;
    int aR = 0;
    int aT = 0;
    int aB = 0;
    axisAmounts(cols, l, r, aL, aR);
    axisAmounts(rows, t, b, aT, aB);
    const int x = std::max(-aL, 0);
    const int y = std::max(-aT, 0);
    // The part of the source that survives the cuts. With 1000 columns, "l" -10 and "r" 5, the
    // amounts are -100 and 50, so x is 100 and the width 900. axisAmounts keeps at least one line
    // here; without that the view below would throw.
    const cv::Rect cut(x, y, cols + std::min(aR, 0) - x, rows + std::min(aB, 0) - y);
    cv::Mat work;
    // One signed amount drives each side, so a side is either cut or bordered, never both. In the
    // example the 900 columns grow by 50 on the right to 950, repeating the last column.
    cv::copyMakeBorder(src(cut), work, std::max(aT, 0), std::max(aB, 0), std::max(aL, 0), std::max(aR, 0),
                       cv::BORDER_REPLICATE);
    if (turn) {
        cv::Mat turned;
        // The turn follows the borders, so "l" and the other keys name sides of the source as it
        // came in, not of the turned result.
        QCv::rotate(work, 180.0f, turned);
        work = turned;
    }
    cv::Mat result;
    // Scaling back changes the proportions of the content: 5 % borders left and right make 1100
    // columns out of 1000, which then shrink to 1000 again.
    cv::resize(work, result, cv::Size(cols, rows), 0, 0, cv::INTER_LINEAR);
    dst = result;
    return 0;
}

bool applyDistortions(Json::Value const& params, common::container::RclHolder& src,
                      common::container::RclHolder& dst) {
    // One resolution, read from the source list, is given to each new image for both axes.
    const int ppm = rclhelp::imageResolution(static_cast<TResultContainerList const&>(src));
    const rclhelp::RclHolders parts = rclhelp::splitByContainerType(src, {ZAVO_ResultType_RawImage});
    dst.addNoCopy(static_cast<TResultContainerList const&>(*parts[1]));
    for (TResultContainer* container : parts[0]->getRcList()) {
        TRawImageContainer* const raw = pages::rawImageOf(container);
        if (raw == nullptr || container->buf_length == 0) {
            return true;
        }
        const cv::Mat image = common::container::wrapByMat(*raw);
        if (image.empty()) {
            return true;
        }
        cv::Mat distorted;
        applyDistortions(params, image, distorted);
        // The copy is needed even when nothing was distorted, because the matrix then still shares
        // the source's pixels.
        common::container::RawImagePtr made = common::container::copyMatToRic(distorted, ppm, ppm);
        TResultContainer record{};
        record.result_type = ZAVO_ResultType_RawImage;
        record.light = container->light;
        record.buf_length = 8;
        record.buffer = made.get();
        record.page_idx = container->page_idx;
        // The smart pointer gives up the image only after the add. If the add throws, the pointer
        // still frees it; without the release afterwards the image would have two owners.
        dst.addWithOwnership(record);
        made.release();
    }
    return false;
}

bool syntheticBackgroundCheck(common::container::RclHolder& holder, cv::Rect const& area) {
    const cv::Mat page = common::container::wrapByMat(holder, quorvex::light::whiteGroup());
    // The area is clipped by its far edges, not by its size: x -20 with width 100 becomes x 0 with
    // width 80. An empty page has no columns, so it ends at the check below.
    const int x = std::max(area.x, 0);
    const int y = std::max(area.y, 0);
    const int w = std::min(area.x + area.width, page.cols) - x;
    const int h = std::min(area.y + area.height, page.rows) - y;
    if (page.empty() || w < 1 || h < 1) {
        return false;
    }
    const cv::Mat region = page(cv::Rect(x, y, w, h));
    cv::Mat grey;
    if (region.channels() == 3) {
        cv::cvtColor(region, grey, cv::COLOR_BGR2GRAY);
    } else {
        grey = region.clone();
    }
    if (grey.empty() || grey.channels() != 1) {
        return false;
    }
    std::vector<int> hist;
    qcvmat::QCVMat::calcHist(grey, hist, 256, 0, 256);
    if (hist.size() != 256) {
        return false;
    }
    const int m = grey.rows * grey.cols;
    // A peak must hold a tenth of the pixels and more than ten times the count of the next darker
    // value. In 10000 pixels, 1500 at 255 pass with 140 at 254, but not with 150. Values of 200
    // and below are never peaks, though 200 is read as the neighbour of 201.
    const int share = static_cast<int>(static_cast<float>(m) * 0.1f);
    for (int i = 255; i >= 201; --i) {
        if (hist[i] >= share && hist[i] > static_cast<int>(static_cast<float>(hist[i - 1]) * 10.0f)) {
            return true;
        }
    }
    return false;
}

}  // namespace imagemanipulation

int getTestObjectPosition(cv::Mat const& image, int ppm, cv::Rect& overall, std::vector<cv::Rect>& objects) {
    std::vector<cv::Mat> channels;
    if (!image.empty()) {
        cv::split(image, channels);
    }
    const int s = ppm / 100;
    if (channels.empty() || s < 1) {
        return -1;
    }
    cv::Mat& first = channels[0];
    // Each value above 0 becomes 255. The split made its own planes, so the caller's image keeps
    // its pixels.
    qcvmat::QCVMat::threshold(first, 0.0, 255.0, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    qcvmat::QCVMat::findContours(first, contours);
    const double area = static_cast<double>(s) * static_cast<double>(s);
    long long sum = 0;
    for (auto const& contour : contours) {
        // Blobs are kept by area alone, within 10 %: at 15748 pixels per metre the side is 157,
        // the ideal area 24649, and about 22185 to 27113 is accepted.
        if (std::fabs(cv::contourArea(contour) - area) > 0.1 * area) {
            continue;
        }
        const cv::Rect r = cv::boundingRect(contour);
        objects.push_back(r);
        // An empty rectangle is replaced instead of united, so its 0,0 corner cannot stretch the
        // result to the page origin.
        overall = (overall.width <= 0 || overall.height <= 0) ? r : (overall | r);
        sum += r.width + r.height;
    }
    if (objects.empty()) {
        return -1;
    }
    imagemanipulation::sortByRows(objects);
    // The mean of the found widths and heights: 156 x 158 and 157 x 157 sum to 628, and divided by
    // 4 give 157.
    const int side = sum != 0 ? static_cast<int>(sum / (2 * static_cast<long long>(objects.size()))) : s;
    // The grid pitch is the side plus a gap of 2.3 mm: 15748 pixels per metre give 36, so the
    // pitch is 193.
    const int step = static_cast<int>(ppm * 2.3 / 1000.0) + side;
    // Walks the grid cell by cell inside the found area. A cell is taken when a square there is
    // covered by more than half of its own area. The next x then starts from that square's real
    // position, so small offsets do not add up: a square found at 103 for the cell at 100 puts the
    // next cell at 296.
    for (int y = overall.y; y < overall.y + overall.height; y += step) {
        int x = overall.x;
        do {
            const cv::Rect candidate(x, y, side, side);
            auto const found = std::find_if(objects.begin(), objects.end(), [&candidate](cv::Rect const& r) {
                return (r & candidate).area() > r.width * r.height / 2;
            });
            if (found != objects.end()) {
                x = found->x + step;
            } else {
                // The append may move the vector's storage, which does no harm because each cell
                // searches afresh and `found` is not used after this.
                objects.push_back(candidate);
                x += step;
            }
        } while (x < overall.x + overall.width);
    }
    // The added squares sit at the end, so the order must be rebuilt; evaluateColorsUV pairs
    // squares with reference entries by index.
    imagemanipulation::sortByRows(objects);
    return 0;
}

namespace saveDebugInfo {

int saveDebugImage(cv::Mat const& /*image*/, std::string /*name*/, bool /*save*/) {
    // Debug images would go into the debug folder, which this system leaves unset: nothing is
    // written, and malformed names (shorter than 3 characters, without an extension) fail alike.
    return -1;
}

}  // namespace saveDebugInfo
