// Profile, line and colour routines of QAnalyse: the upside-down turn, Lab to LCh, line measures,
// crossings and runs in byte profiles, contrast-stretch tables and dark-line projections.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imageanalysis/qanalyse.h"
#include "imageanalysis/qcv_older.h"

namespace {

// Upward and downward crossings share one scan each.
template <class Found>
int scanForward(unsigned char const* v, int first, int last, int& position, Found found) {
    // Preset for the failure case: a caller that gets -1 finds position equal to first.
    position = first;
    // A crossing needs two samples. Here last is exclusive: the final pair tested is (last - 2,
    // last - 1), so v[last] is not read.
    if (last - 1 <= first) {
        return -1;
    }
    for (int i = first; i <= last - 2; ++i) {
        if (found(v[i], v[i + 1])) {
            // The index reported is the sample before the crossing. For findFirstDown with level
            // 5, the samples 9, 9, 5 give position 1.
            position = i;
            return 0;
        }
    }
    return -1;
}

// Unlike scanForward, last is inclusive here and v[last] is read. Each step also reads v[i - 1],
// so stop must be at least one above the lowest readable index. The index reported is the sample
// after the crossing in profile order, and on failure position stays at last.
template <class Found>
int scanBackward(unsigned char const* v, int stop, int last, int& position, Found found) {
    position = last;
    for (int i = last; i >= stop; --i) {
        if (found(v[i], v[i - 1])) {
            position = i;
            return 0;
        }
    }
    return -1;
}

// Walks a 256-bin histogram from the dark end instead of sorting the pixels. With three pixels of
// 10, five of 20 and count 4, it sums 3 * 10 + 1 * 20 = 50, the integer mean is 12 and the result
// is 243. When count exceeds the number of pixels, the mean covers them all.
unsigned char darkMean(IImageControlRef& view, int count) {
    int hist[256];
    QCvMat::histogramRange(view, 256, hist);
    int64_t taken = 0;
    int64_t sum = 0;
    for (int b = 0; b < 256 && taken < count; ++b) {
        if (hist[b] > 0) {
            // The last bin used may hold more pixels than are still wanted, so only the remainder
            // is taken from it.
            int64_t const take = std::min<int64_t>(hist[b], count - taken);
            sum += take * b;
            taken += take;
        }
    }
    // Nothing is taken when count is zero or negative or the histogram is empty; 255 is then
    // returned and the division by zero avoided.
    return static_cast<unsigned char>(taken == 0 ? 255 : 255 - sum / taken);
}

}  // namespace

// --- Images, lines and profiles ----------------------------------------------------------------------------

int QAnalyse::mirrorH(IImageControl& image) {
    int const step = image.widthStep();
    int const height = image.height();
    if (step <= 0 || height <= 0 || image.pdata() == nullptr) {
        return 0;
    }
    std::vector<unsigned char> row(static_cast<size_t>(step));
    // Stopping at half the height swaps each pair of rows once; going on would undo the swaps.
    // With an odd height the middle row stays in place.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* top = image.line(y);
        unsigned char* bottom = image.line(height - 1 - y);
        std::memcpy(row.data(), top, row.size());
        std::memcpy(top, bottom, row.size());
        std::memcpy(bottom, row.data(), row.size());
    }
    return 0;
}

void QAnalyse::LABToLCH(IImageControlR& lab, IImageControl& lch) {
    // The output is created before the checks, so it takes the input's size, depth and channel
    // count even when the function returns early.
    lch.create(size(lab.width(), lab.height()), lab.depth(), lab.nChannels());
    if (lab.pdata() == nullptr || lch.pdata() == nullptr || lab.nChannels() < 3) {
        return;
    }
    for (int y = 0; y < lab.height(); ++y) {
        for (int x = 0; x < lab.width(); ++x) {
            unsigned char const* in = lab.point(x, y);
            unsigned char* out = lch.point(x, y);
            // Centres the byte on zero and scales it to -120 ... about 119. The small offset keeps
            // a from being exactly zero: a neutral pixel (128, 128) would otherwise compute 0 / 0
            // for the hue.
            double const a = (in[1] - 128) / 128.0 * 120 + 0.000001;
            double const b = (in[2] - 128) / 128.0 * 120;
            double const chroma = std::sqrt(a * a + b * b);
            double hue = std::atan(b / a) * 180 / M_PI;
            // atan covers only -90 to 90 degrees, so the quadrant is restored from the signs: the
            // left half plane gets 180 and the lower right 360, leaving a hue in 0 ... 360.
            if (a < 0) {
                hue += 180;
            } else if (a > 0 && b < 0) {
                hue += 360;
            }
            out[0] = in[0];
            // The divisor is about 120 * sqrt(2), the chroma of the corner (0, 0), so the scaled
            // value stays below 256 and fits a byte. Input bytes 0 and 128 give a near -120 and b
            // = 0, hence chroma 181 and hue 128.
            out[1] = static_cast<unsigned char>(static_cast<int>(std::fabs(chroma) / 169.705627 * 256));
            out[2] = static_cast<unsigned char>(static_cast<int>(hue / 360 * 256));
        }
    }
}

namespace {

// Vertical lines, and segments whose two ends coincide, give FLT_MAX in place of a division by
// zero.
float slope(std::pair<cv::Point, cv::Point> const& line) {
    if (line.first.x == line.second.x) {
        return FLT_MAX;
    }
    return static_cast<float>(line.second.y - line.first.y) /
           static_cast<float>(line.second.x - line.first.x);
}

template <class Measure>
int measureLines(std::vector<std::pair<cv::Point, cv::Point>> const& lines, std::vector<float>& out,
                 Measure measure) {
    // The fill value reaches only added elements, but the loop overwrites every one, so earlier
    // contents of out do not survive.
    out.resize(lines.size(), 0.0f);
    for (size_t i = 0; i < lines.size(); ++i) {
        out[i] = measure(lines[i]);
    }
    return 0;
}

}  // namespace

int QAnalyse::angleForLines(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out) {
    return measureLines(lines, out, [](auto const& line) {
        // The FLT_MAX of a vertical line turns into 90 degrees through atan. Swapping the ends of
        // a line does not change its angle.
        return static_cast<float>(std::atan(static_cast<double>(slope(line))) * 180 / M_PI);
    });
}

int QAnalyse::AForContour(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out) {
    return measureLines(lines, out, slope);
}

int QAnalyse::BForContour(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out) {
    return measureLines(lines, out, [](auto const& line) {
        auto const& [p1, p2] = line;
        if (p1.x == p2.x) {
            return FLT_MAX;
        }
        // Intercept of the line at x = 0, from both points without first rounding a slope. Points
        // (1, 3) and (3, 7) give (3 * 3 - 1 * 7) / 2 = 1. The products are 64-bit because
        // coordinates multiplied as int could overflow.
        int64_t const numerator = static_cast<int64_t>(p2.x) * p1.y - static_cast<int64_t>(p1.x) * p2.y;
        return static_cast<float>(numerator) / static_cast<float>(p2.x - p1.x);
    });
}

int QAnalyse::calcLength(std::vector<std::pair<cv::Point, cv::Point>>& lines, std::vector<float>& out) {
    return measureLines(lines, out, [](auto const& line) {
        // Converting before subtracting keeps the difference of two int coordinates from
        // overflowing.
        double const dx = static_cast<double>(line.second.x) - line.first.x;
        double const dy = static_cast<double>(line.second.y) - line.first.y;
        return static_cast<float>(std::sqrt(dx * dx + dy * dy));
    });
}

int QAnalyse::findFirstDown(unsigned char* profile, int first, int last, unsigned char level, int& position) {
    return scanForward(profile, first, last, position,
                       [level](unsigned char v, unsigned char next) { return v > level && next <= level; });
}

int QAnalyse::findFirstUp(unsigned char* profile, int first, int last, unsigned char level, int& position) {
    return scanForward(profile, first, last, position,
                       [level](unsigned char v, unsigned char next) { return v < level && next >= level; });
}

int QAnalyse::findLastUp(unsigned char* profile, int first, int last, unsigned char level, int& position) {
    if (last <= first) {
        position = last;
        return -1;
    }
    // The scan stops at first + 1, so the lowest pair compared is (first, first + 1).
    return scanBackward(profile, first + 1, last, position, [level](unsigned char v, unsigned char before) {
        return v > level && before <= level;
    });
}

int QAnalyse::findLastDown(unsigned char* profile, int first, int last, unsigned char level, int& position) {
    if (last <= first + 1) {
        position = last;
        return -1;
    }
    // The scan stops at first + 2, so the lowest sample read is first + 1.
    return scanBackward(profile, first + 2, last, position, [level](unsigned char v, unsigned char before) {
        return v < level && before >= level;
    });
}

// Runs are half-open and appended to whatever runs already holds. With level 5, the samples 0, 9,
// 9, 0, 9 give (1, 3) and (4, 5).
int QAnalyse::findUpDown(unsigned char* profile, int first, int end, int level,
                         std::vector<std::pair<int, int>>& runs) {
    bool inRun = false;
    int start = 0;
    for (int i = first; i < end; ++i) {
        bool const above = static_cast<int>(profile[i]) > level;
        if (above && !inRun) {
            inRun = true;
            start = i;
        } else if (!above && inRun) {
            inRun = false;
            runs.emplace_back(start, i);
        }
    }
    // A run still open at the end of the range is closed at end, which is exclusive like the other
    // run ends.
    if (inRun) {
        runs.emplace_back(start, end);
    }
    return 0;
}

int QAnalyse::findUpDown(unsigned char* profile, int first, int end, int level,
                         std::vector<std::pair<int, int>>& runs, std::vector<unsigned char>& gapMinima) {
    findUpDown(profile, first, end, level, runs);
    // There is one gap fewer than runs, and none for zero or one run; the test for empty also
    // keeps size() - 1 from wrapping around. New elements start at 255, the neutral value for a
    // minimum of bytes.
    gapMinima.resize(runs.empty() ? 0 : runs.size() - 1, 255);
    for (size_t k = 0; k + 1 < runs.size(); ++k) {
        for (int i = runs[k].second; i < runs[k + 1].first; ++i) {
            gapMinima[k] = std::min(gapMinima[k], profile[i]);
        }
    }
    return 0;
}

void QAnalyse::generateLevelsAndValues(int low, int high, IImageControl& levels, IImageControl& values,
                                       int count) {
    levels.create(count, 1, 32, 1);
    values.create(count, 1, 32, 1);
    if (levels.pdata() == nullptr || values.pdata() == nullptr) {
        return;
    }
    auto* level = reinterpret_cast<int32_t*>(levels.pdata());
    auto* value = reinterpret_cast<int32_t*>(values.pdata());
    // With high equal to low the loop below never reaches the scaled branch, so this case only
    // prevents a division by zero and the table becomes a step at low.
    float const scale =
        high == low ? static_cast<float>(count) : static_cast<float>(count) / static_cast<float>(high - low);
    for (int i = 0; i < count; ++i) {
        level[i] = i;
        if (i < low) {
            value[i] = 0;
        } else if (i >= high) {
            value[i] = count - 1;
        } else {
            // Linear stretch from low, rounded by adding 0.5 before truncation. With count 256,
            // low 50 and high 150 the scale is 2.56, so index 100 maps to 128.
            value[i] = static_cast<int32_t>(static_cast<double>(static_cast<float>(i - low) * scale) + 0.5);
        }
    }
}

void QAnalyse::getProjectionV_LineWidth(CBufferImage& image, int count, std::vector<unsigned char>& out) {
    out.resize(static_cast<size_t>(std::max(image.height(), 0)), 0);
    for (int y = 0; y < image.height(); ++y) {
        CBufferImage view;
        // A view one row high limits the histogram in darkMean to this row.
        view.ref(image, 0, y, image.width(), 1);
        out[y] = darkMean(view, count);
    }
}

void QAnalyse::getProjection_LineWidth(CBufferImage& image, int count, std::vector<unsigned char>& out) {
    out.resize(static_cast<size_t>(std::max(image.width(), 0)), 0);
    for (int x = 0; x < image.width(); ++x) {
        CBufferImage view;
        // The same measure on a view one column wide, giving one value per x.
        view.ref(image, x, 0, 1, image.height());
        out[x] = darkMean(view, count);
    }
}
