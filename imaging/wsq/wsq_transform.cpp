// Line filtering for the WSQ transform. A line of n samples gives ceil(n/2) low-pass outputs
// centred on the even samples and floor(n/2) high-pass outputs centred on the odd ones; the line is
// mirrored about its first and last samples (period 2n-2), which keeps both halves symmetric so
// the synthesis can mirror them the same way. A one-sample line passes through unchanged.
#include "imaging/wsq/wsq_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/wsq/wsq.h"

namespace wsq {

namespace {

// Index of sample i of the mirrored extension of a line of n >= 2 samples.
inline int mirror(int i, int n) {
    const int period = 2 * n - 2;
    i %= period;
    if (i < 0) {
        i += period;
    }
    return i < n ? i : period - i;
}

std::vector<float> expand(const std::vector<SignedScaledValue>& half) {
    const int h = static_cast<int>(half.size()) - 1;
    std::vector<float> full(2 * h + 1);
    for (int j = 0; j <= h; ++j) {
        full[h + j] = full[h - j] = static_cast<float>(half[j].value());
    }
    return full;
}

double dcGain(const std::vector<float>& f) {
    double sum = 0;
    for (float c : f) {
        sum += c;
    }
    return std::fabs(sum);
}

// A symmetric filter of half length h (taps -h..h) at position `centre` of an extended line.
inline float applySymmetric(const float* f, int h, const float* line) {
    float s = f[h] * line[0];
    for (int j = 1; j <= h; ++j) {
        s += f[h + j] * (line[-j] + line[j]);
    }
    return s;
}

// The same with the half length known when compiled, for the 9/7 pair every encoder uses.
template <int H>
inline float applyFixed(const float* f, const float* line) {
    float s = f[H] * line[0];
    for (int j = 1; j <= H; ++j) {
        s += f[H + j] * (line[-j] + line[j]);
    }
    return s;
}

// out[k] = filter at line[first + 2k], for k < count.
inline void filterEveryOther(const float* f, int h, const float* line, int first, float* out, int count) {
    switch (h) {
        case 3:
            for (int k = 0; k < count; ++k) {
                out[k] = applyFixed<3>(f, line + first + 2 * k);
            }
            break;
        case 4:
            for (int k = 0; k < count; ++k) {
                out[k] = applyFixed<4>(f, line + first + 2 * k);
            }
            break;
        default:
            for (int k = 0; k < count; ++k) {
                out[k] = applySymmetric(f, h, line + first + 2 * k);
            }
    }
}

}  // namespace

FilterBank filterBank(const TransformTable& table) {
    if (table.lowLength % 2 == 0 || table.highLength % 2 == 0 || table.lowHalf.empty() ||
        table.highHalf.empty()) {
        throw StreamError{WSQ_ERR_UNSUPPORTED, "even-length filters"};
    }
    FilterBank bank;
    bank.low = expand(table.lowHalf);
    bank.high = expand(table.highHalf);
    // Writers differ in which filter they store first; the low-pass one is the one passing DC.
    if (dcGain(bank.low) < dcGain(bank.high)) {
        std::swap(bank.low, bank.high);
    }
    // Perfect reconstruction: the synthesis low-pass is the analysis high-pass with alternating
    // signs, and the other way round.
    const int hl = static_cast<int>(bank.low.size() / 2);
    const int hh = static_cast<int>(bank.high.size() / 2);
    bank.synthesisLow.resize(bank.high.size());
    bank.synthesisHigh.resize(bank.low.size());
    for (int m = -hh; m <= hh; ++m) {
        bank.synthesisLow[hh + m] = (m % 2 == 0 ? 1.0f : -1.0f) * bank.high[hh + m];
    }
    for (int m = -hl; m <= hl; ++m) {
        bank.synthesisHigh[hl + m] = (m % 2 == 0 ? 1.0f : -1.0f) * bank.low[hl + m];
    }
    // Output i takes low-pass samples through the taps m with i - m even and high-pass samples
    // through the others.
    const int h = std::max(hl, hh);
    bank.synthesisEven.assign(2 * h + 1, 0.0f);
    bank.synthesisOdd.assign(2 * h + 1, 0.0f);
    for (int m = -h; m <= h; ++m) {
        const float fromLow = std::abs(m) <= hh ? bank.synthesisLow[hh + m] : 0.0f;
        const float fromHigh = std::abs(m) <= hl ? bank.synthesisHigh[hl + m] : 0.0f;
        const bool even = m % 2 == 0;
        bank.synthesisEven[h + m] = even ? fromLow : fromHigh;
        bank.synthesisOdd[h + m] = even ? fromHigh : fromLow;
    }
    return bank;
}

void analyzeLine(const float* in, int n, float* out, bool invert, const FilterBank& filters,
                 LineScratch& scratch) {
    if (n <= 0) {
        return;
    }
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const int hl = static_cast<int>(filters.low.size() / 2);
    const int hh = static_cast<int>(filters.high.size() / 2);
    const int margin = std::max(hl, hh) + 1;
    std::vector<float>& ext = scratch.a;
    ext.resize(static_cast<std::size_t>(n + 2 * margin));
    std::copy_n(in, n, ext.data() + margin);
    for (int i = 1; i <= margin; ++i) {
        ext[margin - i] = in[mirror(-i, n)];
        ext[margin + n - 1 + i] = in[mirror(n - 1 + i, n)];
    }
    const int lowCount = (n + 1) / 2;
    const int highCount = n / 2;
    float* lowOut = invert ? out + highCount : out;
    float* highOut = invert ? out : out + lowCount;
    const float* line = ext.data() + margin;
    filterEveryOther(filters.low.data(), hl, line, 0, lowOut, lowCount);
    filterEveryOther(filters.high.data(), hh, line, 1, highOut, highCount);
}

void synthesizeLine(const float* in, int n, float* out, bool invert, const FilterBank& filters,
                    LineScratch& scratch) {
    if (n <= 0) {
        return;
    }
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const int h = static_cast<int>(filters.synthesisEven.size() / 2);
    const int margin = h + 1;
    const int lowCount = (n + 1) / 2;
    const int highCount = n / 2;
    const float* low = invert ? in + highCount : in;
    const float* high = invert ? in : in + lowCount;
    // The halves interleaved back onto the line's places and mirrored like the line was.
    std::vector<float>& v = scratch.b;
    v.resize(static_cast<std::size_t>(n + 2 * margin));
    float* placed = v.data() + margin;
    for (int k = 0; k < lowCount; ++k) {
        placed[2 * k] = low[k];
    }
    for (int k = 0; k < highCount; ++k) {
        placed[2 * k + 1] = high[k];
    }
    for (int i = 1; i <= margin; ++i) {
        placed[-i] = placed[mirror(-i, n)];
        placed[n - 1 + i] = placed[mirror(n - 1 + i, n)];
    }
    // Even and odd outputs go to a scratch line each, then are interleaved.
    std::vector<float>& evens = scratch.c;
    std::vector<float>& odds = scratch.d;
    evens.resize(static_cast<std::size_t>(lowCount));
    odds.resize(static_cast<std::size_t>(highCount));
    filterEveryOther(filters.synthesisEven.data(), h, placed, 0, evens.data(), lowCount);
    filterEveryOther(filters.synthesisOdd.data(), h, placed, 1, odds.data(), highCount);
    for (int k = 0; k < lowCount; ++k) {
        out[2 * k] = evens[k];
    }
    for (int k = 0; k < highCount; ++k) {
        out[2 * k + 1] = odds[k];
    }
}

namespace {

enum class Direction { forward, inverse };

// The column transforms run along whole rows of the region at a time, so they read memory in
// order; they compute what the line transforms compute for each column.
void analyzeColumns(float* image, int width, const Region& r, const FilterBank& filters, float* out) {
    const int n = r.height;
    const int w = r.width;
    if (n <= 1) {
        return;
    }
    auto row = [&](int i) {
        return image + static_cast<std::size_t>(r.y + ((i >= 0 && i < n) ? i : mirror(i, n))) * width + r.x;
    };
    const int lowCount = (n + 1) / 2;
    const int highCount = n / 2;
    const int lowFirst = r.invertColumns ? highCount : 0;
    const int highFirst = r.invertColumns ? 0 : lowCount;
    auto filterRow = [&](const std::vector<float>& f, int centre, float* target) {
        const int h = static_cast<int>(f.size() / 2);
        const float* c = row(centre);
        for (int x = 0; x < w; ++x) {
            target[x] = f[h] * c[x];
        }
        for (int j = 1; j <= h; ++j) {
            const float* a = row(centre - j);
            const float* b = row(centre + j);
            const float tap = f[h + j];
            for (int x = 0; x < w; ++x) {
                target[x] += tap * (a[x] + b[x]);
            }
        }
    };
    for (int k = 0; k < lowCount; ++k) {
        filterRow(filters.low, 2 * k, out + static_cast<std::size_t>(lowFirst + k) * w);
    }
    for (int k = 0; k < highCount; ++k) {
        filterRow(filters.high, 2 * k + 1, out + static_cast<std::size_t>(highFirst + k) * w);
    }
    for (int i = 0; i < n; ++i) {
        std::copy_n(out + static_cast<std::size_t>(i) * w, w, row(i));
    }
}

void synthesizeColumns(float* image, int width, const Region& r, const FilterBank& filters, float* in) {
    const int n = r.height;
    const int w = r.width;
    if (n <= 1) {
        return;
    }
    const int lowCount = (n + 1) / 2;
    const int highCount = n / 2;
    const int lowFirst = r.invertColumns ? highCount : 0;
    const int highFirst = r.invertColumns ? 0 : lowCount;
    // The halves as they stand, then read back interleaved onto the line's places.
    for (int i = 0; i < n; ++i) {
        std::copy_n(image + static_cast<std::size_t>(r.y + i) * width + r.x, w,
                    in + static_cast<std::size_t>(i) * w);
    }
    auto place = [&](int i) {
        const int s = (i >= 0 && i < n) ? i : mirror(i, n);
        const int stored = s % 2 == 0 ? lowFirst + s / 2 : highFirst + s / 2;
        return in + static_cast<std::size_t>(stored) * w;
    };
    const int h = static_cast<int>(filters.synthesisEven.size() / 2);
    for (int i = 0; i < n; ++i) {
        const std::vector<float>& f = i % 2 == 0 ? filters.synthesisEven : filters.synthesisOdd;
        float* target = image + static_cast<std::size_t>(r.y + i) * width + r.x;
        const float* c = place(i);
        for (int x = 0; x < w; ++x) {
            target[x] = f[h] * c[x];
        }
        for (int j = 1; j <= h; ++j) {
            const float tap = f[h + j];
            if (tap == 0.0f) {
                continue;
            }
            const float* a = place(i - j);
            const float* b = place(i + j);
            for (int x = 0; x < w; ++x) {
                target[x] += tap * (a[x] + b[x]);
            }
        }
    }
}

// What every region of one transform reuses: the line buffers and the plane of the column passes.
struct Workspace {
    LineScratch scratch;
    std::vector<float> line;
    float* plane;
};

void transformRegion(float* image, int width, const Region& r, const FilterBank& filters,
                     Direction direction, Workspace& work) {
    if (r.width <= 0 || r.height <= 0) {
        return;
    }
    LineScratch& scratch = work.scratch;
    std::vector<float>& line = work.line;
    line.resize(std::max(line.size(), static_cast<std::size_t>(r.width)));
    auto rows = [&] {
        for (int y = r.y; y < r.y + r.height; ++y) {
            float* row = image + static_cast<std::size_t>(y) * width + r.x;
            std::copy(row, row + r.width, line.begin());
            if (direction == Direction::forward) {
                analyzeLine(line.data(), r.width, row, r.invertRows, filters, scratch);
            } else {
                synthesizeLine(line.data(), r.width, row, r.invertRows, filters, scratch);
            }
        }
    };
    auto columns = [&] {
        if (direction == Direction::forward) {
            analyzeColumns(image, width, r, filters, work.plane);
        } else {
            synthesizeColumns(image, width, r, filters, work.plane);
        }
    };
    if (direction == Direction::forward) {
        rows();
        columns();
    } else {
        columns();
        rows();
    }
}

}  // namespace

std::size_t transformPlaneSize(const SubbandLayout& layout) {
    std::size_t largest = 0;
    for (const Region& r : layout.splits) {
        largest = std::max(largest, r.area());
    }
    return largest;
}

void decompose(float* image, int width, const SubbandLayout& layout, const FilterBank& filters,
               float* plane) {
    Workspace work{{}, {}, plane};
    for (const Region& r : layout.splits) {
        transformRegion(image, width, r, filters, Direction::forward, work);
    }
}

void reconstruct(float* image, int width, const SubbandLayout& layout, const FilterBank& filters,
                 float* plane) {
    Workspace work{{}, {}, plane};
    for (auto it = layout.splits.rbegin(); it != layout.splits.rend(); ++it) {
        transformRegion(image, width, *it, filters, Direction::inverse, work);
    }
}

void decompose(float* image, int width, const SubbandLayout& layout, const FilterBank& filters) {
    std::vector<float> plane(transformPlaneSize(layout));
    decompose(image, width, layout, filters, plane.data());
}

void reconstruct(float* image, int width, const SubbandLayout& layout, const FilterBank& filters) {
    std::vector<float> plane(transformPlaneSize(layout));
    reconstruct(image, width, layout, filters, plane.data());
}

}  // namespace wsq
