// Template comparison. The image's window norms come from one integral image of squares (exact in
// double precision), and each template's dot products with every window from one correlation pass
// of OpenCV, refined exactly where they decide the result, instead of one separate dot product per
// placement.
#include "imageanalysis/template_compare.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imageanalysis/qcv_older.h"

namespace {

// The greatest cosine s / sqrt(d) over all placements, s being the exact dot product of the window
// with the template, as a direct search gives it. OpenCV's correlation (in single precision) gives
// every s within `tolerance`; only placements whose score could still reach the best are then
// recomputed exactly, so the result is the exact one at a fraction of the cost.
double bestCosine(cv::Mat const& picture, cv::Mat const& templ, double const* imageNorms, double templNorm,
                  int dx, int dy) {
    if (templNorm == 0) {
        return 0.0;  // every product with an all-zero template is 0
    }
    cv::Mat products;
    cv::matchTemplate(picture, templ, products, cv::TM_CCORR);
    double largest = 0;
    cv::minMaxLoc(products, nullptr, &largest);
    // Far above the single-precision error of the correlation, which is relative to the largest
    // products of the image.
    double const tolerance = 1e-3 * std::max(largest, 1.0);
    auto norm = [&](int x, int y) { return imageNorms[static_cast<size_t>(y) * (dx + 1) + x] * templNorm; };
    double floor = 0.0;  // the best score is at least this
    for (int y = 0; y <= dy; ++y) {
        float const* row = products.ptr<float>(y);
        for (int x = 0; x <= dx; ++x) {
            if (double const d = norm(x, y); d != 0) {
                floor = std::max(floor, (row[x] - tolerance) / std::sqrt(d));
            }
        }
    }
    double best = 0.0;
    for (int y = 0; y <= dy; ++y) {
        float const* row = products.ptr<float>(y);
        for (int x = 0; x <= dx; ++x) {
            double const d = norm(x, y);
            // Without a norm one side is all zero and so is the product: the score is 0.
            if (d == 0 || (row[x] + tolerance) / std::sqrt(d) < floor) {
                continue;
            }
            double const s = picture(cv::Rect(x, y, templ.cols, templ.rows)).dot(templ);
            best = std::max(s / std::sqrt(d), best);
        }
    }
    return best;
}

}  // namespace

CompareImageTh::CompareImageTh(ProcessState* owner, int index) : owner(owner), index(index) {}

void CompareImageTh::compare(cv::Mat& image, tagSIZE& templSize, unsigned char** templates, int count,
                             float* results, double* imageNorms, double* templNorms, eMatchType type) {
    this->image = &image;
    this->templSize = templSize;
    this->templates = templates;
    this->count = count;
    this->results = results;
    this->imageNorms = imageNorms;
    this->templNorms = templNorms;
    this->matchType = type;
}

void CompareImageTh::run() {
    compareInt();
}

void CompareImageTh::compareInt() {
    owner->progressTh(0, index);
    cv::Mat picture = image->clone();
    int const cx = templSize.cx;
    int const cy = templSize.cy;
    int const dx = picture.cols - cx;
    int const dy = picture.rows - cy;
    bool const hasPixels = cx > 0 && cy > 0;
    for (int i = 0; i < count; ++i) {
        cv::Mat templ;
        if (hasPixels) {
            cv::Mat(cy, cx, CV_8UC1, templates[i], static_cast<size_t>((cx + 3) / 4 * 4)).copyTo(templ);
        }
        if (matchType == mtCosine) {
            if (!hasPixels) {
                results[i] = 0;
            } else if (dx == 0 && dy == 0) {
                double const s = picture.dot(templ);
                double const d = imageNorms[0] * templNorms[i];
                if (d != 0) {
                    results[i] = static_cast<float>(s / std::sqrt(d));
                }
            } else if (dx < 0 || dy < 0) {
                results[i] = 0;
            } else {
                results[i] =
                    static_cast<float>(bestCosine(picture, templ, imageNorms, templNorms[i], dx, dy));
            }
        } else if (matchType == mtNormedCorrelation) {
            float x = 0;
            float y = 0;
            QCv::find(picture, templ, x, y, results[i], cvSearchMax, cv::TM_CCORR_NORMED);
        }
    }
    owner->progressTh(100, index);
}

CompareImage::CompareImage() : progresses(1, 0) {}

int CompareImage::setMaxProcessCount(int count) {
    if (count < 1) {
        return -1;  // the progress mean divides by the number of slots
    }
    maxProcessCount = count;
    return 0;
}

void CompareImage::compare(cv::Mat& image, tagSIZE& templSize, std::vector<unsigned char*>& templates,
                           std::vector<double>& templNorms, std::vector<float>& results, eMatchType type) {
    reset();
    this->image = &image;
    this->templSize = templSize;
    this->templates = &templates;
    this->templNorms = &templNorms;
    this->results = &results;
    this->matchType = type;
    run();
}

int CompareImage::reset() {
    workers.clear();
    progresses.resize(static_cast<size_t>(maxProcessCount), 0);
    imageNorms.clear();
    return 0;
}

void CompareImage::run() {
    size_t n = templates->size();
    results->resize(n, 0.0f);
    if (matchType == mtCosine && templNorms->size() < n) {
        // A template without its norm cannot be scored: it scores 0, and no worker reads past the
        // norms given.
        std::fill(results->begin() + static_cast<std::ptrdiff_t>(templNorms->size()), results->end(), 0.0f);
        n = templNorms->size();
    }
    imageNorms.assign(1, 0.0);
    int const chunk =
        std::max(1, static_cast<int>(static_cast<float>(n) / static_cast<float>(maxProcessCount) + 1.0f));
    if (matchType == mtCosine) {
        int const cx = templSize.cx;
        int const cy = templSize.cy;
        int const dx = image->cols - cx;
        int const dy = image->rows - cy;
        if (dx < 0 || dy < 0 || cx <= 0 || cy <= 0) {
            imageNorms.clear();  // no placement: a larger template scores 0 without reading norms
        } else {
            imageNorms.resize(static_cast<size_t>(dx + 1) * static_cast<size_t>(dy + 1));
            cv::Mat sums;
            cv::Mat squares;
            cv::integral(*image, sums, squares, CV_64F, CV_64F);
            for (int y = 0; y <= dy; ++y) {
                double const* top = squares.ptr<double>(y);
                double const* bottom = squares.ptr<double>(y + cy);
                for (int x = 0; x <= dx; ++x) {
                    imageNorms[static_cast<size_t>(y) * (dx + 1) + x] =
                        bottom[x + cx] - bottom[x] - top[x + cx] + top[x];
                }
            }
        }
    }
    size_t start = 0;
    for (int k = 0; k < maxProcessCount; ++k) {
        size_t const end = std::min(n, static_cast<size_t>(chunk) * static_cast<size_t>(k + 1));
        if (end == start) {
            break;
        }
        auto worker = std::make_unique<CompareImageTh>(this, k);
        worker->compare(*image, templSize, templates->data() + start, static_cast<int>(end - start),
                        results->data() + start, imageNorms.data(), templNorms->data() + start, matchType);
        workers.push_back(std::move(worker));
        if (end == n) {
            break;
        }
        start = end;
    }
    for (auto& worker : workers) {
        worker->compareInt();
    }
}

void CompareImage::progressTh(int value, int index) {
    progresses[static_cast<size_t>(index)] = value;
    unsigned sum = 0;
    for (int slot : progresses) {
        sum += static_cast<unsigned>(slot);
    }
    progress_ = static_cast<int>(sum / static_cast<unsigned>(progresses.size()));
}

int CompareImage::getProgress() const {
    return progress_;
}
