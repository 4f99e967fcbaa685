// Histogram and soft-histogram routines of QAnalyse. Sums of index-weighted counts are kept in 64
// bits: a page of a few million pixels overflows a 32-bit sum of i * h[i].
#include "imageanalysis/qanalyse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Marks a peak that does not exist, since any ordinary number could be a real position.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The search the first three dynamicRange overloads share. `at` reads bin i; `exceeds` tells whether
// a running sum has passed a count.
template <class Sum, class At, class Exceeds>
void clippedRange(int s, int e, int lowCount, int highCount, At at, Exceeds exceeds, int& lower, int& upper) {
    // The upward search tests bins s to e - 1 only; when none of them passes lowCount, lower stays
    // at e. For counts {0, 0, 5, 9, 1} with both limits 3, the sums 0, 0, 5 give lower = 2, and
    // from the top 1, 10 give upper = 3.
    if (s < e) {
        lower = e;
        Sum sum = 0;
        for (int i = s; i < e; ++i) {
            sum += at(i);
            if (exceeds(sum, lowCount)) {
                lower = i;
                break;
            }
        }
    } else {
        lower = s;
    }
    if (e >= lower) {
        // The downward search stops at lower, so the bounds cannot cross by more than one: if
        // nothing passes highCount, upper is lower - 1 and the caller's range becomes -1.
        upper = lower - 1;
        Sum sum = 0;
        for (int i = e; i >= lower; --i) {
            sum += at(i);
            if (exceeds(sum, highCount)) {
                upper = i;
                break;
            }
        }
    } else {
        upper = e;
    }
}

// Views the image's storage as consecutive int counts, so the image must really hold ints and not
// bytes.
int const* histogramInts(IImageControlR const& image) {
    return reinterpret_cast<int const*>(image.pdata());
}

// Counts of the image's bytes, the first width() bytes of each row.
void byteHistogram(IImageControlR const& image, int (&hist)[256]) {
    std::fill(std::begin(hist), std::end(hist), 0);
    for (int y = 0; y < image.height(); ++y) {
        unsigned char const* row = image.line(y);
        for (int x = 0; x < image.width(); ++x) {
            ++hist[row[x]];
        }
    }
}

bool hasPixels(IImageControlR const& image) {
    // The product is taken in 64 bits so that large dimensions cannot overflow it.
    return image.pdata() != nullptr && static_cast<int64_t>(image.width()) * image.height() > 0;
}

// Whether item k lies in the window of an item at p; the one test every form of kind A uses.
inline bool inWindow(float p, float k, float window) {
    // The comparison is strict: an item exactly one window away is outside, and a window of 0
    // excludes even the item itself.
    return std::fabs(p - k) < window;
}

// Item i's windowed weight as kind A defines it: the weights of its window added in input order.
double windowSum(float const* pos, float const* weight, size_t n, float window, size_t i) {
    double sum = 0;
    for (size_t k = 0; k < n; ++k) {
        if (inWindow(pos[i], pos[k], window)) {
            sum += weight[k];
        }
    }
    return sum;
}

// The first item whose windowed weight is strictly greater than every earlier one and than 0, or
// item 0, found by comparing every item with every item.
size_t heaviestByAllPairs(float const* pos, float const* weight, size_t n, float window) {
    size_t best = 0;
    double greatest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double sum = windowSum(pos, weight, n, window, i);
        // The strict comparison below keeps the earliest item on ties. If no sum is above 0, item
        // 0 is returned.
        if (sum > greatest) {
            greatest = sum;
            best = i;
        }
    }
    return best;
}

// The same item in O(n log n): over positions in ascending order, every window is a run of
// neighbours that two pointers follow (a float difference grows with its operand), and its weight
// is a difference of prefix sums. Those sums are exact when every weight is a multiple of the
// smallest weight's last place and the total stays within a double's 53 bits; then they equal the
// input-order sums bit for bit and ties fall as they do there. Otherwise the windows whose sum
// lies within the rounding bound of the greatest are summed again in input order, so the chosen
// item is the one the all-pairs rule chooses. Positions that do not sort (NaN), infinite values
// and an empty window take the all-pairs rule itself.
size_t heaviestWindow(float const* pos, float const* weight, size_t n, float window) {
    // The negated test also catches a NaN window. The size limit is there because the sorted order
    // is stored in 32-bit places.
    if (!(window > 0) || n > std::numeric_limits<uint32_t>::max()) {
        return heaviestByAllPairs(pos, weight, n, window);
    }
    double absolute = 0;
    int lowestBit = std::numeric_limits<int>::max();
    for (size_t k = 0; k < n; ++k) {
        if (!std::isfinite(pos[k]) || !std::isfinite(weight[k])) {
            return heaviestByAllPairs(pos, weight, n, window);
        }
        absolute += std::fabs(static_cast<double>(weight[k]));
        if (weight[k] != 0) {
            int exponent = 0;
            std::frexp(weight[k], &exponent);
            // frexp returns a fraction in [0.5, 1), so a float's last place is worth 2 to the
            // power exponent - 24. A weight of 1 has exponent 1 and gives -23. The smallest such
            // power over the nonzero weights is kept.
            lowestBit = std::min(lowestBit, exponent - std::numeric_limits<float>::digits);
        }
    }
    // With only zero weights no sum can exceed 0, so item 0 is the answer. Leaving here also keeps
    // lowestBit, still at its int maximum, out of the addition below.
    if (absolute == 0) {
        return 0;
    }
    // Generous against the rounding of the total itself.
    constexpr int kDoubleDigits = std::numeric_limits<double>::digits;
    // If the smallest weight is 1, lowestBit is -23 and the limit is 2 to the power 30: totals up
    // to about a billion are summed without rounding.
    const bool exact = absolute * (1 + 1e-6) < std::ldexp(1.0, kDoubleDigits + lowestBit);

    // Two arrays only, with four-byte places: fresh pages cost more than the sort itself.
    std::vector<uint32_t> order(n);
    for (size_t k = 0; k < n; ++k) {
        order[k] = static_cast<uint32_t>(k);
    }
    // Equal positions are ordered by index, so the order is fully determined. The finite check
    // above matters here, because NaN would break the strict ordering that std::sort requires.
    std::sort(order.begin(), order.end(), [pos](uint32_t a, uint32_t b) {
        return pos[a] < pos[b] || (pos[a] == pos[b] && a < b);
    });
    std::vector<double> prefix(n + 1);
    prefix[0] = 0;
    for (size_t k = 0; k < n; ++k) {
        // prefix[k] is the weight of the first k sorted items, so the run [lo, hi) weighs
        // prefix[hi] - prefix[lo].
        prefix[k + 1] = prefix[k] + weight[order[k]];
    }
    // Calls visit(k, first, end) with the window of the k-th item in sorted order: the sorted
    // places [first, end).
    const auto walk = [&](auto&& visit) {
        // Both pointers only move forward, which makes the whole walk linear. lo stops at k at the
        // latest, because with a window above 0 an item lies in its own window. Positions 1, 2, 5
        // with window 2 give the runs [0, 2), [0, 2) and [2, 3).
        for (size_t k = 0, lo = 0, hi = 0; k < n; ++k) {
            const float p = pos[order[k]];
            while (!inWindow(p, pos[order[lo]], window)) {
                ++lo;
            }
            hi = std::max(hi, k + 1);
            while (hi < n && inWindow(p, pos[order[hi]], window)) {
                ++hi;
            }
            visit(k, lo, hi);
        }
    };

    size_t best = 0;
    double bestSum = 0;
    const auto consider = [&](size_t item, double sum) {
        // Items arrive by position and not by input index, so on equal sums the lower index must
        // win to match the first-one-wins rule of heaviestByAllPairs. Requiring sum > 0 keeps item
        // 0 when nothing is positive.
        if (sum > bestSum || (sum == bestSum && sum > 0 && item < best)) {
            bestSum = sum;
            best = item;
        }
    };
    if (exact) {
        walk([&](size_t k, size_t lo, size_t hi) { consider(order[k], prefix[hi] - prefix[lo]); });
        return best;
    }
    double greatest = -std::numeric_limits<double>::infinity();
    // This first walk only finds the approximate maximum; the second one below picks the item
    // among the windows close to it.
    walk([&](size_t, size_t lo, size_t hi) { greatest = std::max(greatest, prefix[hi] - prefix[lo]); });
    // Both the prefix differences and the input-order sums lie within this of the true sums.
    const double bound = 4.0 * static_cast<double>(n + 1) * std::ldexp(absolute, -kDoubleDigits);
    // Windows below this line are not summed again. The floor at -bound drops clearly negative
    // windows, which could not win because only sums above 0 count.
    const double threshold = std::max(greatest - 2 * bound, -bound);
    // Neighbours with the same window have the same sum; the earliest of them is the one to keep.
    // A run of them is summed again in input order once it has ended.
    std::vector<uint32_t> members;
    size_t runFirst = 0;
    size_t runEnd = 0;
    size_t earliest = 0;
    const auto closeRun = [&] {
        // runEnd is 0 only before the first run, since each window holds at least its own item.
        // This lets the first change of window call closeRun without a special case.
        if (runEnd == 0 || prefix[runEnd] - prefix[runFirst] < threshold) {
            return;
        }
        members.assign(order.begin() + static_cast<std::ptrdiff_t>(runFirst),
                       order.begin() + static_cast<std::ptrdiff_t>(runEnd));
        // Sorting the indices restores input order, so the additions round exactly as they do in
        // windowSum.
        std::sort(members.begin(), members.end());
        double sum = 0;
        for (uint32_t m : members) {
            sum += weight[m];
        }
        consider(earliest, sum);
    };
    walk([&](size_t k, size_t lo, size_t hi) {
        // Both ends of the window only grow along the walk, so items that share a window are
        // adjacent and one comparison with the previous run is enough.
        if (lo != runFirst || hi != runEnd) {
            closeRun();
            runFirst = lo;
            runEnd = hi;
            earliest = order[k];
        }
        earliest = std::min<size_t>(earliest, order[k]);
    });
    // The last run has no following window to close it.
    closeRun();
    return best;
}

// Kind A over parallel position and weight arrays.
void weightedPeak(float const* pos, float const* weight, size_t n, float window, float& peak, float* mass,
                  std::vector<int>* members) {
    // Without items the peak is NaN and the mass 0, and members is left as it was.
    if (n == 0) {
        peak = kNaN;
        if (mass != nullptr) {
            *mass = 0;
        }
        return;
    }
    // Positions 10, 11, 30 with weights 1, 3, 2 and window 2: items 0 and 1 both weigh 4, item 0
    // wins, and the peak is (10 + 33) / 4 = 10.75 with mass 4.
    const size_t best = heaviestWindow(pos, weight, n, window);
    float weights = 0;
    float moments = 0;
    for (size_t k = 0; k < n; ++k) {
        if (std::fabs(pos[best] - pos[k]) < window) {
            weights += weight[k];
            moments += pos[k] * weight[k];
            if (members != nullptr) {
                // Indices refer to the input arrays and are appended; earlier contents of the
                // vector are not cleared.
                members->push_back(static_cast<int>(k));
            }
        }
    }
    // If the weights of the chosen window add up to 0, as when all are zero, the division yields
    // NaN rather than an error.
    peak = moments / weights;
    if (mass != nullptr) {
        *mass = weights;
    }
}

// Kind B. `bestOut` receives each bin that reaches the greatest sum so far.
int binPeak(int const* hist, int n, int window, float& peak, int* mass, int* bestOut) {
    if (hist == nullptr || n <= 0) {
        return 1;
    }
    // The window reaches half bins to each side, so an even width acts as the next odd one: 3
    // covers three bins, 4 covers five. The ends are worked out in 64 bits and cut to the
    // histogram.
    int64_t const half = window / 2;
    auto from = [&](int64_t k) { return static_cast<int>(std::max<int64_t>(k - half, 0)); };
    auto to = [&](int64_t k) { return static_cast<int>(std::min<int64_t>(k + half + 1, n)); };
    float greatest = 0;
    int best = 0;
    for (int k = 0; k < n; ++k) {
        float sum = 0;
        for (int i = from(k); i < to(k); ++i) {
            sum += static_cast<float>(hist[i]);
        }
        // With >= the last of several equal bins wins, unlike the first-one rule of kind A. For
        // {0, 2, 2, 0} and window 3, bins 1 and 2 both reach 4, bin 2 is chosen, and bins 1 to 3
        // give the peak 6 / 4 = 1.5.
        if (sum >= greatest) {
            greatest = sum;
            best = k;
            if (bestOut != nullptr) {
                *bestOut = k;
            }
        }
    }
    // A histogram with no counts fails here with peak and mass untouched, though bestOut has
    // already been written, because a sum of 0 also passes the >= test.
    if (!(greatest > 0)) {
        return 1;
    }
    float weights = 0;
    float moments = 0;
    for (int i = from(best); i < to(best); ++i) {
        weights += static_cast<float>(hist[i]);
        moments += static_cast<float>(static_cast<int64_t>(i) * hist[i]);
    }
    peak = moments / weights;
    if (mass != nullptr) {
        *mass = static_cast<int>(weights);
    }
    return 0;
}

// Adds a soft-binned position into `buffer`; positions outside [0, bins - 1) would touch bins that
// do not exist and are skipped.
void addSoft(std::vector<float>& buffer, int bins, float position, float weight) {
    // Written as negations so that a NaN position is skipped too. The upper limit is bins - 1
    // because the weight is also spread into bin k + 1.
    if (!(position >= 0.0f) || !(position < static_cast<float>(bins - 1))) {
        return;
    }
    int const k = static_cast<int>(position);
    float const r = position - static_cast<float>(k);
    // The weight is shared in proportion to closeness: position 2.25 with weight 4 puts 3 into bin
    // 2 and 1 into bin 3.
    buffer[k] += (1.0f - r) * weight;
    buffer[k + 1] += r * weight;
}

void addAllSoft(std::vector<float>& buffer, int bins, std::vector<float> const& positions,
                std::vector<float> const& weights) {
    // Lists of different length are paired up to the shorter one; the surplus is ignored.
    size_t const n = std::min(positions.size(), weights.size());
    for (size_t i = 0; i < n; ++i) {
        addSoft(buffer, bins, positions[i], weights[i]);
    }
}

}  // namespace

// --- Histogram ranges and counts -------------------------------------------------------------------

int QAnalyse::dynamicRange(cv::Mat& hist, int lowCount, int highCount, int& range, int& lower, int& upper,
                           int first, int last) {
    int const s = first == -1 ? 0 : first;
    // The default end counts rows, which suits a histogram stored as a column; the bins themselves
    // are read row by row.
    int const e = last == -1 ? hist.rows - 1 : last;
    // At least 1, so that the index arithmetic below never divides by zero.
    int const cols = std::max(hist.cols, 1);
    clippedRange<float>(
        s, e, lowCount, highCount, [&](int i) { return hist.at<float>(i / cols, i % cols); },
        [](float sum, int count) { return sum > static_cast<float>(count); }, lower, upper);
    range = upper - lower;
    return 0;
}

int QAnalyse::dynamicRange(IImageControlR& hist, int lowCount, int highCount, int& range, int& lower,
                           int& upper, int first, int last) {
    int const* v = histogramInts(hist);
    int const s = first == -1 ? 0 : first;
    int const e = last == -1 ? hist.width() - 1 : last;
    // The int counts are summed in 64 bits, so the running sum stays exact where the float
    // overloads round.
    clippedRange<int64_t>(
        s, e, lowCount, highCount, [&](int i) { return static_cast<int64_t>(v[i]); },
        [](int64_t sum, int count) { return sum > count; }, lower, upper);
    range = upper - lower;
    return 0;
}

int QAnalyse::dynamicRange(float* hist, int lowCount, int highCount, int& range, int& lower, int& upper,
                           int first, int last) {
    int const s = first == -1 ? 0 : first;
    int const e = last == -1 ? 255 : last;
    // The running sum is cut to a whole number before the comparison: 10.9 does not pass a count
    // of 10 here, though it does in the cv::Mat overload.
    clippedRange<float>(
        s, e, lowCount, highCount, [&](int i) { return hist[i]; },
        [](float sum, int count) { return static_cast<int64_t>(sum) > count; }, lower, upper);
    range = upper - lower;
    return 0;
}

int QAnalyse::dynamicRange(int* hist, int length, int lowCount, int highCount, int& lower, int& upper,
                           int& range) {
    // Here the outputs stay untouched, whereas the failure further down sets all three to 0.
    if (hist == nullptr || length <= 0) {
        return -1;
    }
    int lo = length - 1;
    if (length < 2) {
        lo = 0;
    } else {
        int64_t sum = 0;
        for (int i = 0; i <= length - 2; ++i) {
            sum += hist[i];
            if (sum > lowCount) {
                lo = i;
                break;
            }
        }
    }
    int hi = -1;
    int64_t sum = 0;
    for (int i = length - 1; i >= 0; --i) {
        sum += hist[i];
        if (sum > highCount) {
            hi = i;
            break;
        }
    }
    // A histogram concentrated in one bin counts as range 1, except at bin 0: all counts in bin 7
    // give bounds 7, 7 and range 1, while all in bin 0 give range 0 and so a failure. If the top
    // search finds nothing, hi is -1 and the range is negative, which fails too.
    int const r = (lo == hi && lo != 0) ? 1 : hi - lo;
    if (r <= 0) {
        lower = upper = range = 0;
        return -1;
    }
    lower = lo;
    upper = hi;
    range = r;
    return 0;
}

int QAnalyse::dynamicRange(int* hist, int length, std::pair<int, int> counts, std::pair<int, int>& bounds,
                           std::pair<int, int> const& minimum, std::pair<int, int>& result, int& range) {
    // The defaults are written back into the caller's bounds, so a later call with the same pair
    // uses the resolved values.
    if (bounds.first == -1) {
        bounds.first = 0;
    }
    if (bounds.second == -1) {
        bounds.second = length - 1;
    }
    int const first = bounds.first;
    int const last = bounds.second;
    int lower = first;
    if (first < last) {
        lower = last;
        int64_t sum = 0;
        for (int i = first; i <= last; ++i) {
            sum += hist[i];
            // The bin itself must also be filled enough, so a thin tail cannot set the bound. For
            // {1, 1, 1, 8} with count 1 and minimum 5, the sum passes at bin 1 but lower becomes
            // 3. Bin last is tested as well, unlike in clippedRange.
            if (sum > counts.first && hist[i] > minimum.first) {
                lower = i;
                break;
            }
        }
    }
    int upper = last;
    if (last >= first) {
        // This search runs down to first and not to lower, so upper can end below lower and the
        // range can be negative. With no bin found it is first - 1.
        upper = first - 1;
        int64_t sum = 0;
        for (int i = last; i >= first; --i) {
            sum += hist[i];
            if (sum > counts.second && hist[i] > minimum.second) {
                upper = i;
                break;
            }
        }
    }
    result = {lower, upper};
    range = upper - lower;
    return 0;
}

int QAnalyse::numberPointInRange(IImageControl& hist, int first, int last, int& count) {
    // The const is cast away only to match the pointer overload, which just reads the counts.
    return numberPointInRange(const_cast<int*>(histogramInts(hist)), first, last, count);
}

int QAnalyse::numberPointInRange(int* hist, int first, int last, int& count) {
    int64_t sum = 0;
    // Both ends are included, and the range must lie inside the histogram because nothing is
    // checked here.
    for (int i = first; i <= last; ++i) {
        sum += hist[i];
    }
    count = static_cast<int>(sum);
    return 0;
}

// --- Binarisation thresholds -------------------------------------------------------------------------

int QAnalyse::findThresholdBinaryOld(IImageControl& image, int& threshold) {
    if (!hasPixels(image)) {
        return -1;
    }
    int64_t const pixels = static_cast<int64_t>(image.width()) * image.height();
    int64_t total = 0;
    for (int y = 0; y < image.height(); ++y) {
        unsigned char const* row = image.line(y);
        for (int x = 0; x < image.width(); ++x) {
            total += row[x];
        }
    }
    // The search starts from the mean grey value and repeatedly moves to the midpoint of the means
    // on either side, reading the whole image once per pass and changing at most six times.
    int64_t t = total / pixels;
    for (int changes = 0; changes < 6;) {
        int64_t upperSum = 0, upperCount = 0, lowerSum = 0, lowerCount = 0;
        for (int y = 0; y < image.height(); ++y) {
            unsigned char const* row = image.line(y);
            for (int x = 0; x < image.width(); ++x) {
                if (row[x] > t) {
                    upperSum += row[x];
                    ++upperCount;
                } else {
                    lowerSum += row[x];
                    ++lowerCount;
                }
            }
        }
        // All divisions are whole-number ones, and an empty side counts as mean 0. A uniform image
        // of value 100 therefore goes from 100 to (0 + 100) / 2 = 50, where it settles.
        int64_t const upperMean = upperCount == 0 ? 0 : upperSum / upperCount;
        int64_t const lowerMean = lowerCount == 0 ? 0 : lowerSum / lowerCount;
        int64_t const next = (upperMean + lowerMean) / 2;
        if (next == t) {
            break;
        }
        t = next;
        ++changes;
    }
    threshold = static_cast<int>(t);
    return 0;
}

int QAnalyse::findThresholdBinary(int* hist, int& threshold, int first, int end, int passLimit) {
    // The range is half-open, [first, end). When it is empty or, further down, holds no counts,
    // the threshold is its midpoint and the call still succeeds.
    if (first >= end) {
        threshold = (first + end) / 2;
        return 0;
    }
    double n = 0;
    double m = 0;
    for (int i = first; i < end; ++i) {
        n += hist[i];
        m += static_cast<double>(static_cast<int64_t>(i) * hist[i]);
    }
    if (n == 0) {
        threshold = (first + end) / 2;
        return 0;
    }
    // Mean of bins [from, to), or `fallback` when that part is empty.
    auto partMean = [&](int from, int to, double fallback) {
        double weights = 0;
        double moments = 0;
        for (int i = from; i < to; ++i) {
            weights += hist[i];
            moments += static_cast<double>(static_cast<int64_t>(i) * hist[i]);
        }
        return weights == 0 ? fallback : moments / weights;
    };
    double c = m / n;
    double next = c;
    int changes = 0;
    for (;;) {
        // The split bin g belongs to the upper part. With 30 counts at bin 10 and 10 at bin 50, c
        // starts at 20, the part means 10 and 50 give 30, the next pass stays at 30, and the
        // threshold is 30.
        int const g = static_cast<int>(c + 0.5);
        // An empty part takes the current centre as its mean, so counts in a single bin 100 give
        // the threshold 100, where findThresholdBinaryOld gives 50.
        double const lowerMean = g <= first ? c : partMean(first, g, c);
        double const upperMean = g >= end ? c : partMean(g, end, c);
        next = (lowerMean + upperMean) * 0.5;
        if (std::fabs(c - next) >= 1.0) {
            ++changes;
            // When the limit is reached the loop ends without having settled, and the latest
            // midpoint is still used.
            if (changes < passLimit) {
                c = next;
                continue;
            }
        }
        break;
    }
    threshold = static_cast<int>(next + 0.5);
    return 0;
}

int QAnalyse::findThresholdBinary(IImageControlR& image, int& threshold, int first, int end) {
    if (!hasPixels(image)) {
        return -1;
    }
    int hist[256];
    byteHistogram(image, hist);
    // The histogram has 256 bins; a wider range would read past it.
    return findThresholdBinary(hist, threshold, std::clamp(first, 0, 256), std::clamp(end, 0, 256), 6);
}

int QAnalyse::findThresholdBinary3(IImageControlR& image, int& threshold, int& lowThreshold,
                                   int& highThreshold, int first, int end) {
    if (!hasPixels(image)) {
        return -1;
    }
    int hist[256];
    byteHistogram(image, hist);
    first = std::clamp(first, 0, 256);
    end = std::clamp(end, 0, 256);
    // The results of the three calls are not checked because the histogram overload returns 0 on
    // every path.
    findThresholdBinary(hist, threshold, first, end, 6);
    int const middle = std::clamp(threshold, 0, 256);
    // Each side of the main threshold is split again, with bin middle going to the upper side. A
    // side without counts yields its own midpoint.
    findThresholdBinary(hist, lowThreshold, first, middle, 6);
    findThresholdBinary(hist, highThreshold, middle, end, 6);
    return 0;
}

int QAnalyse::histogramRange(IImageControlR& image, IImageControlR& weights, int boundCount, int* bounds,
                             float* sums, float& outside) {
    float bins[256] = {};
    if (image.pdata() != nullptr && weights.pdata() != nullptr) {
        for (int y = 0; y < image.height(); ++y) {
            unsigned char const* row = image.line(y);
            // The weight image holds one float per pixel and is read with the size of image, so it
            // must be at least that large.
            float const* weightRow = reinterpret_cast<float const*>(weights.line(y));
            for (int x = 0; x < image.width(); ++x) {
                bins[row[x]] += weightRow[x];
            }
        }
    }
    float total = 0;
    for (float bin : bins) {
        total += bin;
    }
    // Pixel count minus total weight: with weights between 0 and 1 this is the share of the area
    // left out. It takes in all 256 bins, whatever the bounds say.
    outside = static_cast<float>(static_cast<int64_t>(image.width()) * image.height()) - total;
    if (boundCount > 1) {
        for (int j = 0; j + 1 < boundCount; ++j) {
            sums[j] = 0;
        }
        for (int j = 0; j + 1 < boundCount; ++j) {
            // Range j is half-open: bounds {0, 100, 256} put bins 0 to 99 into sums[0] and 100 to
            // 255 into sums[1]. sums needs boundCount - 1 places, and descending bounds give 0.
            int const from = std::clamp(bounds[j], 0, 256);
            int const to = std::clamp(bounds[j + 1], 0, 256);
            for (int b = from; b < to; ++b) {
                sums[j] += bins[b];
            }
        }
    }
    return 0;
}

// --- Centres and peaks -----------------------------------------------------------------------------------

int QAnalyse::histogramCenter(IImageControlR& hist, float& center, int first, int end) {
    return histogramCenter(const_cast<int*>(histogramInts(hist)), center, first, end);
}

int QAnalyse::histogramCenter(int* hist, float& center, int first, int end) {
    // Set before any check, so each failing return leaves -1 as the centre.
    center = -1;
    if (first >= end) {
        return 1;
    }
    int64_t n = 0;
    int64_t m = 0;
    for (int i = first; i < end; ++i) {
        n += hist[i];
        m += static_cast<int64_t>(i) * hist[i];
    }
    if (n == 0) {
        return 1;
    }
    center = static_cast<float>(m) / static_cast<float>(n);
    return 0;
}

int histogramCenter(std::vector<float> const& hist, float& center, int first, int end) {
    center = -1;
    // Unlike the pointer version, this one knows the length and cuts the range to it.
    end = std::min(end, static_cast<int>(hist.size()));
    first = std::max(first, 0);
    if (first >= end) {
        return 1;
    }
    float n = 0;
    float m = 0;
    for (int i = first; i < end; ++i) {
        n += hist[i];
        m += static_cast<float>(i) * hist[i];
    }
    if (n == 0) {
        return 1;
    }
    center = m / n;
    return 0;
}

int QAnalyse::maxAprox(std::vector<float>& positions, std::vector<float>& weights, float window,
                       float& peak) {
    // Lists that do not match are refused before peak is written.
    if (positions.size() != weights.size()) {
        return 1;
    }
    weightedPeak(positions.data(), weights.data(), positions.size(), window, peak, nullptr, nullptr);
    return 0;
}

int QAnalyse::maxAprox(std::vector<std::pair<float, float>>& items, float window, float& peak) {
    float mass = 0;
    std::vector<int> members;
    return maxAprox(items, window, peak, mass, members);
}

int QAnalyse::maxAprox(std::vector<std::pair<float, float>>& items, float window, float& peak, float& mass,
                       std::vector<int>& members) {
    // The pairs are split into two arrays because weightedPeak works on parallel ones. An empty
    // list still returns 0, with a NaN peak, so callers must look at the peak as well as the code.
    std::vector<float> positions(items.size());
    std::vector<float> weights(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        positions[i] = items[i].first;
        weights[i] = items[i].second;
    }
    weightedPeak(positions.data(), weights.data(), items.size(), window, peak, &mass, &members);
    return 0;
}

int QAnalyse::maxAprox(std::vector<int>& hist, int window, float& peak) {
    return binPeak(hist.data(), static_cast<int>(hist.size()), window, peak, nullptr, nullptr);
}

int QAnalyse::maxAprox(int* hist, int length, int window, float& peak) {
    return binPeak(hist, length, window, peak, nullptr, nullptr);
}

int QAnalyse::maxAprox(int* hist, int length, int window, float& peak, int& mass) {
    return binPeak(hist, length, window, peak, &mass, nullptr);
}

int QAnalyse::maxAprox(int* hist, int length, int window, float& peak, int& mass, int& best) {
    return binPeak(hist, length, window, peak, &mass, &best);
}

// hist is taken by value because each peak found is erased from it before the next search.
int QAnalyse::maxAprox(std::vector<int> hist, int window, std::vector<std::pair<int, int>>& peaks) {
    peaks.clear();
    int const n = static_cast<int>(hist.size());
    if (window <= 0 || n == 0) {
        return 0;  // no window weights: every response is 0
    }
    // Weights past the histogram's length are never reached, so only that many are built.
    int const half = window / 2;
    float const d = static_cast<float>(half + 1);
    int const used = std::min(window, n);
    std::vector<float> weight(static_cast<size_t>(used));
    for (int j = 0; j < used; ++j) {
        // The weights rise to the middle and fall again: window 5 gives half = 2, d = 3 and the
        // weights 1/3, 2/3, 1, 2/3, 1/3.
        if (j < half) {
            weight[j] = static_cast<float>(j + 1) / d;
        } else if (j >= window - half) {
            weight[j] = static_cast<float>(window - j) / d;
        } else {
            weight[j] = 1.0f;
        }
    }
    std::vector<float> response(static_cast<size_t>(n));
    for (;;) {
        for (int p = 0; p < n; ++p) {
            float r = 0;
            // Response p covers the bins from p upward, cut off at the histogram's end, so p is
            // the window's first bin and not its centre.
            for (int j = 0; j < used && p + j < n; ++j) {
                r += static_cast<float>(hist[p + j]) * weight[j];
            }
            response[p] = r;
        }
        int const best =
            static_cast<int>(std::max_element(response.begin(), response.end()) - response.begin());
        if (response[best] == 0) {
            break;
        }
        int const stop = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(best) + window, n));
        // Clearing the whole window guarantees that the loop ends: a nonzero response needs a
        // nonzero bin inside it, so each pass leaves fewer of them.
        std::fill(hist.begin() + best, hist.begin() + stop, 0);
        peaks.emplace_back(static_cast<int>(static_cast<int64_t>(best) + half + 1),
                           static_cast<int>(response[best]));
    }
    return 0;
}

int QAnalyse::getAproxPosMax(std::vector<float>& hist, float window, float& peak) {
    int const n = static_cast<int>(hist.size());
    int const m = static_cast<int>(std::max_element(hist.begin(), hist.end()) - hist.begin());
    // With window 5 the range is m - 2 to m + 2; with window 4 it is m - 2 to m + 1. m is the
    // first of equal maxima.
    int64_t const start = m - static_cast<int64_t>(window * 0.5f);
    // Whole numbers i >= 0 below the window.
    int64_t const count = window > 0 ? static_cast<int64_t>(std::ceil(std::min(window, 1e9f))) : 0;
    int64_t const from = std::max<int64_t>(start, 0);
    int64_t const to = std::min<int64_t>(start + count, n);
    float weights = 0;
    float moments = 0;
    for (int64_t k = from; k < to; ++k) {
        weights += hist[k];
        moments += static_cast<float>(k) * hist[k];
    }
    // When the range is empty or holds only zeros this is 0 / 0, so peak becomes NaN while the
    // call still returns 0.
    peak = moments / weights;
    return 0;
}

// --- Soft histograms ----------------------------------------------------------------------------------

int QAnalyse::gist(std::vector<float>& positions, std::vector<float>& weights, std::vector<float>& hist,
                   int bins) {
    if (bins < 0) {
        return -1;
    }
    // Existing bins keep their contents, so repeated calls with the same number of bins
    // accumulate; clear hist first for a fresh histogram.
    hist.resize(static_cast<size_t>(bins), 0.0f);
    addAllSoft(hist, bins, positions, weights);
    return 0;
}

int QAnalyse::maxAproxCyclicGist(int bins, std::vector<float>& positions, std::vector<float>& weights,
                                 float window, float& peak) {
    if (bins < 0) {
        return -1;
    }
    // A window wider than the cycle only repeats it, and would reach past the spare bins.
    float const span = std::min(window, static_cast<float>(bins) + 1.0f);
    int const whole = span > 0 ? static_cast<int>(span) : 0;
    std::vector<float> buffer(static_cast<size_t>(bins) + 1 + whole, 0.0f);
    addAllSoft(buffer, bins, positions, weights);
    if (!(span > 0)) {
        peak = kNaN;
        return 0;
    }
    for (int c = 0; c < span; ++c) {
        // The cycle's period is bins - 1, so bin bins - 1 is the same place as bin 0. With 5 bins
        // and window 2, bin 0 is added to bin 4 and bin 1 to bin 5. It must be an addition because
        // bin 4 already holds the upper shares of positions between 3 and 4.
        buffer[bins - 1 + c] += buffer[c];
    }
    double sum = 0;
    for (int c = 0; c < span; ++c) {
        sum += buffer[c];
    }
    int best = 0;
    double greatest = 0;
    for (int p = 0; p < bins; ++p) {
        if (sum > greatest) {
            greatest = sum;
            best = p;
        }
        // Slides the window by one bin: with a window of 2, the step from p = 0 drops bin 0 and
        // takes in bin 2.
        sum = sum - buffer[p] + buffer[p + whole];
    }
    float weightsSum = 0;
    float moments = 0;
    for (int c = 0; c < span; ++c) {
        weightsSum += buffer[best + c];
        moments += static_cast<float>(best + c) * buffer[best + c];
    }
    // A window across the seam is not folded back, so the peak can lie past bins - 1. With 5 bins,
    // window 2 and 0.5 in bins 3 and 4 and 1 in bin 1, the best window starts at 4 and gives (2 +
    // 5) / 1.5, about 4.67.
    peak = moments / weightsSum;
    return 0;
}

int QAnalyse::gistCyclicWindow(std::vector<float>& hist, int window, std::vector<float>& sums,
                               std::vector<float>& centres) {
    int const n = static_cast<int>(hist.size());
    // A window wider than the histogram would read past the copied ends.
    int const f = std::clamp(static_cast<int>(static_cast<float>(window) * 0.5f - 0.1f), 0, n);
    std::vector<double> e;
    e.reserve(static_cast<size_t>(n) + 2 * f);
    // The last f bins are placed in front and the first f behind, so e[i + f] is hist[i] and no
    // window needs wrapping. The period here is n, not one less as in the soft histograms.
    for (int i = n - f; i < n; ++i) {
        e.push_back(hist[i]);
    }
    for (int i = 0; i < n; ++i) {
        e.push_back(hist[i]);
    }
    for (int i = 0; i < f; ++i) {
        e.push_back(hist[i]);
    }
    sums.resize(static_cast<size_t>(n), 0.0f);
    centres.resize(static_cast<size_t>(n), 0.0f);
    double weight = 0;
    double moment = 0;
    for (int k = 0; k < n && k <= 2 * f; ++k) {
        weight += e[k];
        moment += k * e[k];
    }
    for (int j = 0; j < n; ++j) {
        sums[j] = static_cast<float>(weight);
        // Moments use indices of e, so f is taken off to return to those of hist. Near the seam
        // the centre can fall outside: {4, 0, 0, 4} with window 3 gives 4 / 8 - 1 = -0.5 for bin
        // 0. A window without weight reports its own bin.
        centres[j] = weight == 0 ? static_cast<float>(j) : static_cast<float>(moment / weight - f);
        // After the last bin there is no further element to take in, and the check keeps the slide
        // inside e.
        if (j + 2 * f + 1 < static_cast<int>(e.size())) {
            weight += e[j + 2 * f + 1] - e[j];
            moment += (j + 2 * f + 1) * e[j + 2 * f + 1] - j * e[j];
        }
    }
    return 0;
}

int QAnalyse::gistCyclicWindow(std::vector<float>& positions, std::vector<float>& weights, int window,
                               std::vector<float>& out, int bins) {
    if (bins < 0) {
        return -1;
    }
    int const spare = std::clamp(window, 0, bins);
    std::vector<float> buffer(static_cast<size_t>(bins) + spare, 0.0f);
    addAllSoft(buffer, bins, positions, weights);
    for (int c = 0; c < spare; ++c) {
        // Repeats the cycle's start past its end, as in maxAproxCyclicGist, so that windows near
        // the last bin can be read straight on.
        buffer[bins - 1 + c] += buffer[c];
    }
    out.resize(static_cast<size_t>(bins), 0.0f);
    if (bins == 0) {
        return 0;
    }
    // The halving is done on whole numbers first, so this window is narrower than in the overload
    // above: 5 gives 2 - 0.1, hence h = 1 and three bins instead of five.
    int const h = std::clamp(static_cast<int>(static_cast<float>(window / 2) - 0.1f), 0, spare);
    // Bins before 0 are the cycle's last ones (its period is bins - 1); bins past bins - 1 hold the
    // wrapped start.
    int const period = std::max(bins - 1, 1);
    auto at = [&](int index) {
        while (index < 0) {
            // With 5 bins the period is 4, so index -1 reads bin 3, the neighbour of bin 0 across
            // the seam; bin 4 would be bin 0 over again.
            index += period;
        }
        return static_cast<double>(buffer[index]);
    };
    double sum = 0;
    for (int c = -h; c <= h; ++c) {
        sum += at(c);
    }
    for (int j = 0; j < bins; ++j) {
        out[j] = static_cast<float>(sum);
        if (j + 1 < bins) {
            // The next window gains bin j + 1 + h and loses bin j - h. The check above skips this
            // after the last output, where no further window is needed.
            sum += at(j + 1 + h) - at(j - h);
        }
    }
    return 0;
}
