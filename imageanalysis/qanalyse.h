// The one-dimensional routines of the older image-analysis layer: clipped ranges, centres,
// thresholds and peaks of histograms, soft histograms with a cyclic wrap, and the measures of byte
// profiles, line segments and whole images (Lab to LCh, dark-line projections). Everything is a
// static, stateless member of QAnalyse.
#pragma once

#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "imageanalysis/image_control.h"

class QAnalyse {
public:
    QAnalyse() = delete;

    // --- Histogram ranges and counts ---------------------------------------------------------

    // Lower and upper bins whose outer tails hold more than the low and high counts. A first
    // bin of -1 means 0; a last bin of -1 means the last row of the matrix, the last column of
    // the histogram image, or 255 for the real array.
    static int dynamicRange(cv::Mat& hist, int lowCount, int highCount, int& range, int& lower, int& upper,
                            int first = -1, int last = -1);
    static int dynamicRange(IImageControlR& hist, int lowCount, int highCount, int& range, int& lower,
                            int& upper, int first = -1, int last = -1);
    static int dynamicRange(float* hist, int lowCount, int highCount, int& range, int& lower, int& upper,
                            int first = -1, int last = -1);
    // -1 for a null histogram or a length <= 0 (outputs untouched), and -1 with all three outputs
    // 0 when the range is not positive.
    static int dynamicRange(int* hist, int length, int lowCount, int highCount, int& lower, int& upper,
                            int& range);
    // Bounds of -1 are replaced by 0 and length - 1 and written back.
    static int dynamicRange(int* hist, int length, std::pair<int, int> counts, std::pair<int, int>& bounds,
                            std::pair<int, int> const& minimum, std::pair<int, int>& result, int& range);

    // Sum of bins first ... last, both included; 0 when first > last.
    static int numberPointInRange(IImageControl& hist, int first, int last, int& count);
    static int numberPointInRange(int* hist, int first, int last, int& count);

    // --- Binarisation thresholds ---------------------------------------------------------------

    static int findThresholdBinaryOld(IImageControl& image, int& threshold);
    static int findThresholdBinary(int* hist, int& threshold, int first, int end, int passLimit);
    static int findThresholdBinary(IImageControlR& image, int& threshold, int first, int end);
    static int findThresholdBinary3(IImageControlR& image, int& threshold, int& lowThreshold,
                                    int& highThreshold, int first, int end);

    // 256-bin histogram of the image's bytes weighted by the single-precision weight image; sums
    // of the bins between neighbouring bounds and the weight that fell outside any bin.
    static int histogramRange(IImageControlR& image, IImageControlR& weights, int boundCount, int* bounds,
                              float* sums, float& outside);

    // --- Centres and peaks ---------------------------------------------------------------------

    // Mass centre of bins first <= i < end; 1 with centre -1 when that range is empty or holds
    // no mass.
    static int histogramCenter(IImageControlR& hist, float& center, int first, int end);
    static int histogramCenter(int* hist, float& center, int first, int end);

    // Kind A: weighted positions, the window by distance.
    static int maxAprox(std::vector<float>& positions, std::vector<float>& weights, float window,
                        float& peak);
    static int maxAprox(std::vector<std::pair<float, float>>& items, float window, float& peak);
    static int maxAprox(std::vector<std::pair<float, float>>& items, float window, float& peak, float& mass,
                        std::vector<int>& members);
    // Kind B: integer bins, a centred window of bins.
    static int maxAprox(std::vector<int>& hist, int window, float& peak);
    static int maxAprox(int* hist, int length, int window, float& peak);
    static int maxAprox(int* hist, int length, int window, float& peak, int& mass);
    static int maxAprox(int* hist, int length, int window, float& peak, int& mass, int& best);
    // Kind C: repeated peaks under a triangular window; the caller's histogram is not changed.
    static int maxAprox(std::vector<int> hist, int window, std::vector<std::pair<int, int>>& peaks);

    // Centroid of the window around the first greatest element, clipped to the vector.
    static int getAproxPosMax(std::vector<float>& hist, float window, float& peak);

    // --- Soft histograms ---------------------------------------------------------------------
    // A position p splits its weight between bins (int)p and (int)p + 1; positions outside
    // [0, bins - 1) are skipped. A negative number of bins is refused with -1.

    static int gist(std::vector<float>& positions, std::vector<float>& weights, std::vector<float>& hist,
                    int bins);
    static int maxAproxCyclicGist(int bins, std::vector<float>& positions, std::vector<float>& weights,
                                  float window, float& peak);
    static int gistCyclicWindow(std::vector<float>& hist, int window, std::vector<float>& sums,
                                std::vector<float>& centres);
    // Each out[j] is the sum of the cyclic soft histogram over the odd window 2h + 1 centred on
    // bin j, with h = window / 2 - 1 for windows of 2 or more and 0 below.
    static int gistCyclicWindow(std::vector<float>& positions, std::vector<float>& weights, int window,
                                std::vector<float>& out, int bins);

    // --- Images, lines and profiles --------------------------------------------------------------

    static int mirrorH(IImageControl& image);
    static void LABToLCH(IImageControlR& lab, IImageControl& lch);

    static int angleForLines(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out);
    static int AForContour(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out);
    static int BForContour(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out);
    static int calcLength(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out);

    static int findFirstDown(unsigned char* profile, int first, int last, unsigned char level, int& position);
    static int findFirstUp(unsigned char* profile, int first, int last, unsigned char level, int& position);
    static int findLastUp(unsigned char* profile, int first, int last, unsigned char level, int& position);
    static int findLastDown(unsigned char* profile, int first, int last, unsigned char level, int& position);
    static int findUpDown(unsigned char* profile, int first, int end, int level,
                          std::vector<std::pair<int, int>>& runs);
    static int findUpDown(unsigned char* profile, int first, int end, int level,
                          std::vector<std::pair<int, int>>& runs, std::vector<unsigned char>& gapMinima);

    static void generateLevelsAndValues(int low, int high, IImageControl& levels, IImageControl& values,
                                        int count);

    // 255 minus the mean of the `count` darkest pixels of each row (V) or column.
    static void getProjectionV_LineWidth(CBufferImage& image, int count, std::vector<unsigned char>& out);
    static void getProjection_LineWidth(CBufferImage& image, int count, std::vector<unsigned char>& out);
};

// Mass centre of a real histogram over first <= i < end (single precision).
int histogramCenter(std::vector<float> const& hist, float& center, int first, int end);
