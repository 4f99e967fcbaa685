// Scores a list of small grey templates against one grey image: the best cosine similarity over all
// placements, or OpenCV's normalised cross-correlation maximum. The list is cut into slices, one per
// worker; the workers run one after another on the caller's thread and report their progress to
// the owner, which publishes the mean.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "common/container/geometry.h"

// Receives progress reports; objects are never deleted through it.
class ProcessState {
public:
    virtual void progress(int /*value*/) {}
    virtual void progressTh(int value, int index) = 0;

protected:
    ~ProcessState() = default;
};

enum eMatchType : int32_t {
    mtCosine = 0,             // best cosine similarity over all placements
    mtNormedCorrelation = 1,  // maximum of the normalised cross-correlation
};

class CompareImageTh {
public:
    CompareImageTh(ProcessState* owner, int index);

    // Stores the slice; no work.
    void compare(cv::Mat& image, tagSIZE& templSize, unsigned char** templates, int count, float* results,
                 double* imageNorms, double* templNorms, eMatchType type);
    void run();
    void compareInt();

private:
    ProcessState* owner;
    int index;
    eMatchType matchType = mtCosine;
    cv::Mat* image = nullptr;
    tagSIZE templSize{};
    unsigned char** templates = nullptr;
    int count = 0;
    float* results = nullptr;
    double* imageNorms = nullptr;
    double* templNorms = nullptr;
};

class CompareImage : public ProcessState {
public:
    CompareImage();
    virtual ~CompareImage() = default;
    CompareImage(CompareImage const&) = delete;
    CompareImage& operator=(CompareImage const&) = delete;

    // Number of worker slots; a count below 1 is refused with -1 and the old count kept.
    int setMaxProcessCount(int count);
    // The scores are in `results` (one per template) when it returns. With the cosine, templates
    // beyond the end of `templNorms` score 0.
    void compare(cv::Mat& image, tagSIZE& templSize, std::vector<unsigned char*>& templates,
                 std::vector<double>& templNorms, std::vector<float>& results, eMatchType type);
    int reset();
    void run();
    void progressTh(int value, int index) override;
    int getProgress() const;

    // The window norms of the last run (placement (x, y) at y * (columns - cx + 1) + x).
    std::vector<double> const& windowNorms() const { return imageNorms; }

private:
    int maxProcessCount = 1;
    std::vector<std::unique_ptr<CompareImageTh>> workers;
    std::vector<int> progresses;
    int progress_ = 0;
    eMatchType matchType = mtCosine;
    cv::Mat* image = nullptr;
    tagSIZE templSize{};
    std::vector<unsigned char*>* templates = nullptr;
    std::vector<double>* templNorms = nullptr;
    std::vector<float>* results = nullptr;
    std::vector<double> imageNorms;
};
