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
    for (int i = -margin; i < n + margin; ++i) {
        ext[margin + i] = in[(i >= 0 && i < n) ? i : mirror(i, n)];
    }
    const int lowCount = (n + 1) / 2;
    const int highCount = n / 2;
    float* lowOut = invert ? out + highCount : out;
    float* highOut = invert ? out : out + lowCount;
    const float* line = ext.data() + margin;
    for (int k = 0; k < lowCount; ++k) {
        lowOut[k] = applySymmetric(filters.low.data(), hl, line + 2 * k);
    }
    for (int k = 0; k < highCount; ++k) {
        highOut[k] = applySymmetric(filters.high.data(), hh, line + 2 * k + 1);
    }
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
    for (int i = -margin; i < n + margin; ++i) {
        const int s = (i >= 0 && i < n) ? i : mirror(i, n);
        v[margin + i] = (s % 2 == 0) ? low[s / 2] : high[s / 2];
    }
    const float* line = v.data() + margin;
    const float* even = filters.synthesisEven.data();
    const float* odd = filters.synthesisOdd.data();
    int i = 0;
    for (; i + 1 < n; i += 2) {
        out[i] = applySymmetric(even, h, line + i);
        out[i + 1] = applySymmetric(odd, h, line + i + 1);
    }
    if (i < n) {
        out[i] = applySymmetric(even, h, line + i);
    }
}

namespace {

enum class Direction { forward, inverse };

void transformRegion(float* image, int width, const Region& r, const FilterBank& filters,
                     Direction direction) {
    if (r.width <= 0 || r.height <= 0) {
        return;
    }
    LineScratch scratch;
    std::vector<float> line(static_cast<std::size_t>(std::max(r.width, r.height)));
    std::vector<float> result(line.size());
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
        for (int x = r.x; x < r.x + r.width; ++x) {
            float* top = image + static_cast<std::size_t>(r.y) * width + x;
            for (int i = 0; i < r.height; ++i) {
                line[i] = top[static_cast<std::size_t>(i) * width];
            }
            if (direction == Direction::forward) {
                analyzeLine(line.data(), r.height, result.data(), r.invertColumns, filters, scratch);
            } else {
                synthesizeLine(line.data(), r.height, result.data(), r.invertColumns, filters, scratch);
            }
            for (int i = 0; i < r.height; ++i) {
                top[static_cast<std::size_t>(i) * width] = result[i];
            }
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

void decompose(float* image, int width, const SubbandLayout& layout, const FilterBank& filters) {
    for (const Region& r : layout.splits) {
        transformRegion(image, width, r, filters, Direction::forward);
    }
}

void reconstruct(float* image, int width, const SubbandLayout& layout, const FilterBank& filters) {
    for (auto it = layout.splits.rbegin(); it != layout.splits.rend(); ++it) {
        transformRegion(image, width, *it, filters, Direction::inverse);
    }
}

}  // namespace wsq
