// Page corrections on a 300-dpi A4 page (2480 x 3508, three channels) beside the OpenCV
// primitives they are made of: the UV mean-colour correction, the glare clearing and the camera
// family's luminance update, each timed on a page image in a holder and restored between runs
// with the timer paused; the luma normalisation beside its filter, conversions and lookup. The
// copy-out-and-write-back form of the mean-colour correction is timed as well, for comparison.
// Single-threaded, so the ratios compare the work done.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device.h"
#include "imageanalysis/pages/camera_family_devices.h"
#include "imageanalysis/pages/camera_preprocessing.h"
#include "imageanalysis/pages/color_normalization.h"
#include "imageanalysis/pages/uv_analysis.h"

namespace {

constexpr int pageWidth = 2480;
constexpr int pageHeight = 3508;

// Smooth paper with brighter blotches: every step has real work to do.
cv::Mat uvPage() {
    // 87 rows by 62 columns of random colour. Enlarging stretches each cell over about 40 pixels,
    // which makes the blotches. Both generators have fixed seeds, so each call returns the same
    // page.
    cv::Mat small(pageHeight / 40, pageWidth / 40, CV_8UC3);
    cv::RNG(2480).fill(small, cv::RNG::UNIFORM, 40, 120);
    cv::Mat page;
    cv::resize(small, page, cv::Size(pageWidth, pageHeight), 0, 0, cv::INTER_LINEAR);
    cv::Mat noise(pageHeight, pageWidth, CV_8UC3);
    cv::RNG(3508).fill(noise, cv::RNG::UNIFORM, 0, 12);
    // The largest possible sum is 119 + 11 = 130, so the noise never clips at 255.
    page += noise;
    return page;
}

// A holder with the page as its UV page image and, optionally, a device record.
class PageHolder {
public:
    // page_ shares its pixels with the caller's image and serves as the master for restore(), so
    // the caller must not alter it. raw_ is the working image that the corrections change. ppm is
    // used for both axes, and a deviceType of 0 leaves the device record out.
    PageHolder(cv::Mat const& page, int ppm, int deviceType) : page_(page) {
        raw_ = common::container::copyMatToRic(page, ppm, ppm);
        TResultContainer record{};
        record.result_type = ZAVO_ResultType_RawImage;
        record.light = ZAVO_Light_UV;
        record.buf_length = 8;
        record.buffer = raw_.get();
        // The record is a local, but its buffer points at the image owned by raw_, which must stay
        // allocated while the holder is in use.
        holder.addNoCopy(record);
        if (deviceType != 0) {
            device_.devType = static_cast<uint32_t>(deviceType);
            TResultContainer deviceRecord{};
            deviceRecord.result_type = ZAVO_ResultType_Internal_DeviceType;
            // Points at a member of this object, so a PageHolder has to stay where it was
            // constructed.
            deviceRecord.buffer = &device_;
            holder.addNoCopy(deviceRecord);
        }
    }
    // Copies into the existing pixel buffer through a wrapping Mat. Size and type already match,
    // so nothing is reallocated and the holder's record still points at the right image.
    void restore() { page_.copyTo(common::container::wrapByMat(*raw_)); }

    common::container::RclHolder holder;

private:
    cv::Mat page_;
    common::container::RawImagePtr raw_{nullptr, &common::container::Delete};
    TDeviceType device_;
};

// The central 80 percent of each side, with fractions cut off: for this page x 248, y 350, width
// 1984, height 2806. Leaves the margins out of the statistics.
cv::Rect inner(cv::Mat const& image) {
    return {static_cast<int>(0.1 * image.cols), static_cast<int>(0.1 * image.rows),
            static_cast<int>(0.8 * image.cols), static_cast<int>(0.8 * image.rows)};
}

void meanColorCorrection(benchmark::State& state) {
    cv::setNumThreads(1);
    // 11811 pixels per metre is 300 dpi (300 / 0.0254).
    PageHolder page(uvPage(), 11811, 0);
    for (auto _ : state) {
        imagemanipulation::meanColorCorrection(page.holder, ZAVO_Light_UV, 0.0);
        // The correction changes the page in place. Without the restore, the second iteration
        // would work on an already corrected page; the pause keeps the copy out of the figure.
        state.PauseTiming();
        page.restore();
        state.ResumeTiming();
    }
}

void meanColorCorrectionPrimitives(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat original = uvPage();
    cv::Mat image = original.clone();
    for (auto _ : state) {
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(image(inner(image)), mean, deviation);
        cv::Mat small;
        cv::resize(image, small, cv::Size(image.cols / 25, image.rows / 25), 0, 0, cv::INTER_LINEAR);
        // Unsigned subtraction stops at 0, so only what is brighter than the mean survives: with a
        // mean of 85, 110 becomes 25 and 70 becomes 0.
        cv::subtract(small, mean, small);
        // On the 99 x 140 reduction, 7 cells span about 175 page pixels, so the blur is wide at
        // little cost.
        cv::blur(small, small, cv::Size(7, 7));
        cv::Mat big;
        cv::resize(small, big, image.size(), 0, 0, cv::INTER_LINEAR);
        // Takes away only the smoothed excess: a broad area at 110 with a mean of 85 drops to 85,
        // while broad dark areas stay as they are.
        cv::subtract(image, big, image);
        state.PauseTiming();
        original.copyTo(image);
        state.ResumeTiming();
    }
}

// The same correction done on a copy that goes back through a new raw image and a byte copy.
void meanColorCorrectionCopyBack(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat original = uvPage();
    common::container::RawImagePtr raw = common::container::copyMatToRic(original, 11811, 11811);
    for (auto _ : state) {
        // The wrapping Mat shares the raw image's pixels; the clone detaches them, and that copy
        // is part of the cost measured here.
        cv::Mat image = common::container::wrapByMat(*raw).clone();
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(image(inner(image)), mean, deviation);
        cv::Mat small;
        cv::resize(image, small, cv::Size(image.cols / 25, image.rows / 25), 0, 0, cv::INTER_LINEAR);
        cv::subtract(small, mean, small);
        cv::blur(small, small, cv::Size(7, 7));
        cv::Mat big;
        cv::resize(small, big, image.size(), 0, 0, cv::INTER_LINEAR);
        cv::subtract(image, big, image);
        common::container::RawImagePtr made = common::container::copyMatToRic(image, 11811, 11811);
        // A flat byte copy is valid because both raw images come from copyMatToRic with the same
        // size, type and resolution, and so have the same row layout.
        std::memcpy(raw->bits, made->bits, raw->bmi->bmiHeader.biSizeImage);
        benchmark::DoNotOptimize(raw->bits);
        state.PauseTiming();
        original.copyTo(common::container::wrapByMat(*raw));
        state.ResumeTiming();
    }
}

void lampGlares(benchmark::State& state) {
    cv::setNumThreads(1);
    PageHolder page(uvPage(), 0, 0);
    for (auto _ : state) {
        imagemanipulation::uvLampsGlaresClearThirdParty(page.holder);
        state.PauseTiming();
        page.restore();
        state.ResumeTiming();
    }
}

void lampGlaresPrimitives(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat original = uvPage();
    cv::Mat image = original.clone();
    // A full-width band near the bottom: it starts at row 3069 and is 350 rows high, leaving the
    // last 89 rows untouched.
    const cv::Rect band(0, static_cast<int>(0.875 * image.rows), image.cols,
                        static_cast<int>(0.1 * image.rows));
    for (auto _ : state) {
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(image(inner(image)), mean, deviation);
        // A view, not a copy, so the final subtraction writes straight into the page.
        cv::Mat strip = image(band);
        cv::Mat work;
        cv::subtract(strip, mean, work);
        std::vector<cv::Mat> planes;
        cv::split(work, planes);
        // Blue and green lose 70 percent of their excess over the mean, red all of it. With a mean
        // of 80 and a pixel of 120, the excess is 40: blue ends at 120 - 28 = 92, red at 80.
        planes[0].convertTo(planes[0], -1, 0.7);
        planes[1].convertTo(planes[1], -1, 0.7);
        cv::merge(planes, work);
        cv::subtract(strip, work, strip);
        state.PauseTiming();
        original.copyTo(image);
        state.ResumeTiming();
    }
}

void luminanceUpdate(benchmark::State& state) {
    cv::setNumThreads(1);
    PageHolder page(uvPage(), 19000, imagemanipulation::forCameraFamilyA::familyADeviceTypes[0]);
    cv::Mat saved;
    for (auto _ : state) {
        imagemanipulation::forCameraFamilyA::uvLumUpdateForFamilyA(page.holder, nullptr, saved);
        state.PauseTiming();
        // An empty saved image is taken as the sign that the update returned without working,
        // which would otherwise show up as a very fast result.
        if (saved.empty()) {
            state.SkipWithError("the update did not run");
        }
        page.restore();
        state.ResumeTiming();
    }
}

void luminanceUpdatePrimitives(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat original = uvPage();
    cv::Mat image = original.clone();
    for (auto _ : state) {
        // The red-spot search reads the middle patch and the page mean.
        cv::Scalar pageMean = cv::mean(image);
        benchmark::DoNotOptimize(pageMean);
        // The library call also fills a saved image, so a full page copy belongs in the
        // comparison.
        cv::Mat saved = image.clone();
        // Margins are cut by integer division, so the height is 3508 - 2 * 350 = 2808, slightly
        // different from what inner() gives.
        const cv::Rect middle(image.cols / 10, image.rows / 10, image.cols - 2 * (image.cols / 10),
                              image.rows - 2 * (image.rows / 10));
        cv::Scalar m;
        cv::Scalar s;
        cv::meanStdDev(image(middle), m, s);
        cv::Mat lifted;
        // Blue and green are measured from one deviation above their mean, red from 10 below its
        // mean; lower values become 0.
        cv::subtract(image, cv::Scalar(m[0] + s[0], m[1] + s[1], m[2] - 10.0, 0.0), lifted);
        cv::multiply(lifted, cv::Scalar(1.5, 1.5, 2.0, 0.0), lifted);
        // Keeps the brighter of the old and the stretched value, so no pixel gets darker. With a
        // red mean of 40 the base is 30: 100 becomes 140, while 50 gives only 40 and stays 50.
        cv::max(image, lifted, image);
        benchmark::DoNotOptimize(saved.data);
        state.PauseTiming();
        original.copyTo(image);
        state.ResumeTiming();
    }
}

void normalizeColorImg(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat page = uvPage();
    cv::Mat dst;
    for (auto _ : state) {
        // The source is only read and the result goes to dst, so this pair needs no restore or
        // paused timer.
        imagemanipulation::normalization::normalizeColorImg(page, dst, nullptr);
        benchmark::DoNotOptimize(dst.data);
    }
}

void normalizeColorImgPrimitives(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat page = uvPage();
    const cv::Mat kernel = imagemanipulation::normalization::ringKernel();
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        // An identity table: the lookup costs the same whatever it holds, so only its time matters
        // here.
        table.at<uchar>(i) = static_cast<uchar>(i);
    }
    cv::Mat dst;
    for (auto _ : state) {
        cv::Mat work;
        cv::medianBlur(page, work, 3);
        cv::Mat yuv;
        cv::cvtColor(work, yuv, cv::COLOR_BGR2YUV);
        std::vector<cv::Mat> planes;
        cv::split(yuv, planes);
        cv::Mat edges;
        // Float output keeps the negative responses, which an 8-bit result would cut to 0 before
        // the shift below.
        cv::filter2D(planes[0], edges, CV_32F, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
        cv::Mat shifted;
        // Moves zero response to mid-grey and clamps to a byte, as the lookup needs an 8-bit
        // index: -200 becomes 0, 0 becomes 128 and 50 becomes 178.
        edges.convertTo(shifted, CV_8U, 1.0, 128.0);
        cv::LUT(shifted, table, planes[0]);
        cv::merge(planes, yuv);
        cv::cvtColor(yuv, dst, cv::COLOR_YUV2BGR);
        benchmark::DoNotOptimize(dst.data);
    }
}

}  // namespace

// Registration order is run order, so each library form is reported directly before the primitives
// it is compared with.
BENCHMARK(meanColorCorrection)->Unit(benchmark::kMillisecond);
BENCHMARK(meanColorCorrectionPrimitives)->Unit(benchmark::kMillisecond);
BENCHMARK(meanColorCorrectionCopyBack)->Unit(benchmark::kMillisecond);
BENCHMARK(lampGlares)->Unit(benchmark::kMillisecond);
BENCHMARK(lampGlaresPrimitives)->Unit(benchmark::kMillisecond);
BENCHMARK(luminanceUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(luminanceUpdatePrimitives)->Unit(benchmark::kMillisecond);
BENCHMARK(normalizeColorImg)->Unit(benchmark::kMillisecond);
BENCHMARK(normalizeColorImgPrimitives)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
