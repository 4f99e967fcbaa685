// Polynomial least squares by the normal equations and Gaussian elimination, in double precision.
#include "imageanalysis/aproximate_polynom.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Fits polynomials by least squares and evaluates them. init calls calculateRatio once for a given
// degree, or for rising even degrees until the determination exceeds the minimum. calculateRatio
// solves the normal equations, stores the coefficients and has calculateDeterm score them through
// calculateValue. value refuses to answer until an init has succeeded, and the XY class runs two
// such fits over one shared parameter.
int CAproximatePolynom::init(std::vector<float>& xs, std::vector<float>& ys, int degree, float minDeterm) {
    degree_ = 0;
    const int n = static_cast<int>(xs.size());
    if (degree != 0) {
        if (calculateRatio(xs, ys, degree)) {
            return 1;
        }
        degree_ = degree;
    } else {
        for (const int tried : {2, 4, 6}) {
            // A degree is tried only when half the sample count exceeds it: 10 samples give 5, so
            // 2 and 4 are tried but 6 is not, which needs at least 14.
            if (n / 2 <= tried) {
                break;
            }
            if (calculateRatio(xs, ys, tried)) {
                return 1;
            }
            if (determ_ > minDeterm) {
                degree_ = tried;
                break;
            }
        }
        if (degree_ == 0) {
            degree_ = 6;
        }
    }
    ready_ = true;
    numElement_ = n;
    return 0;
}

bool CAproximatePolynom::calculateRatio(std::vector<float>& xs, std::vector<float>& ys, int degree) {
    // A negative degree has no coefficients to fit.
    if (xs.size() != ys.size() || degree < 0) {
        return true;
    }
    const auto m = static_cast<size_t>(degree) + 1;
    // The old coefficients are gone from here on, so a later failure leaves zeros rather than the
    // previous fit.
    coefficients_.assign(m, 0.0);

    std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
    std::vector<double> b(m, 0.0);
    for (size_t k = 0; k < xs.size(); ++k) {
        const auto x = static_cast<double>(xs[k]);
        const auto y = static_cast<double>(ys[k]);
        for (size_t i = 0; i < m; ++i) {
            for (size_t j = 0; j < m; ++j) {
                // For xs 0, 1, 2 and ys 1, 3, 5 at degree 1 the rows become 3 3 | 9 and 3 5 | 13.
                // Elimination turns the second into 0 2 | 4, so c1 = 2 and c0 = (9 - 3 * 2) / 3 =
                // 1.
                a[i][j] += std::pow(x, static_cast<double>(i + j));
            }
            b[i] += y * std::pow(x, static_cast<double>(i));
        }
    }

    // One pass that swaps a zero pivot with the first row that can replace it.
    for (size_t k = 0; k < m; ++k) {
        if (a[k][k] != 0.0) {
            continue;
        }
        for (size_t r = 0; r < m; ++r) {
            // Both entries must be nonzero, so that the swap gives row k and row r a usable pivot
            // each.
            if (r != k && a[r][k] != 0.0 && a[k][r] != 0.0) {
                std::swap(a[r], a[k]);
                std::swap(b[r], b[k]);
                break;
            }
        }
    }

    for (size_t l = 0; l + 1 < m; ++l) {
        // Elimination can produce a new zero pivot; rows are not swapped again, so the fit fails.
        if (a[l][l] == 0.0) {
            return true;
        }
        for (size_t i = l + 1; i < m; ++i) {
            const double f = a[i][l] / a[l][l];
            for (size_t j = 0; j < m; ++j) {
                a[i][j] -= f * a[l][j];
            }
            b[i] -= f * b[l];
        }
    }
    // The last pivot too: a zero there leaves the system without a solution.
    if (a[m - 1][m - 1] == 0.0) {
        return true;
    }
    std::vector<double> c(m, 0.0);
    // Back substitution runs from the last row up, because each row needs the coefficients after
    // it.
    for (size_t i = m; i-- > 0;) {
        double sum = b[i];
        for (size_t j = i + 1; j < m; ++j) {
            sum -= a[i][j] * c[j];
        }
        c[i] = sum / a[i][i];
    }
    // A nearly singular system can pass the zero tests and still overflow.
    if (!std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); })) {
        return true;
    }
    coefficients_ = std::move(c);
    // The new coefficients must be stored first, since the score is computed from them.
    calculateDeterm(xs, ys);
    return false;
}

void CAproximatePolynom::calculateDeterm(std::vector<float>& xs, std::vector<float>& ys) {
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) {
        determ_ = 0;
        return;
    }
    std::vector<float> fitted(n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        calculateValue(xs[i], fitted[i]);
        sum += fitted[i];
    }
    // This is the mean of the fitted values; on the fit's own samples it equals the mean of ys up
    // to rounding, because the polynomial has a constant term.
    const double mean = sum / static_cast<double>(n);
    double total = 0;
    double residual = 0;
    for (size_t i = 0; i < n; ++i) {
        const double spread = static_cast<double>(ys[i]) - mean;
        total += spread * spread;
        const auto difference = static_cast<double>(ys[i] - fitted[i]);
        residual += difference * difference;
    }
    // A residual of 2 against a total of 10 gives 0.8. A zero total would divide by zero, so it
    // scores 0.
    determ_ = total == 0.0 ? 0.0f : static_cast<float>(1.0 - residual / total);
}

int CAproximatePolynom::value(float x, float& y) const {
    if (!ready_) {
        return 1;
    }
    return calculateValue(x, y);
}

int CAproximatePolynom::calculateValue(float x, float& y) const {
    double sum = 0;
    for (size_t j = 0; j < coefficients_.size(); ++j) {
        sum += coefficients_[j] * std::pow(static_cast<double>(x), static_cast<double>(j));
    }
    y = static_cast<float>(sum);
    return 0;
}

int CAproximatePolynomXY::init(std::vector<float>& t, std::vector<float>& xs, std::vector<float>& ys,
                               int degreeX, int degreeY, float minDeterm) {
    // If the fit of x fails, y_ is not touched and keeps its earlier state.
    if (x_.init(t, xs, degreeX, minDeterm) != 0) {
        return 1;
    }
    return y_.init(t, ys, degreeY, minDeterm) != 0 ? 1 : 0;
}

int CAproximatePolynomXY::value(float t, float& x, float& y) const {
    if (x_.value(t, x) != 0) {
        return 1;
    }
    return y_.value(t, y) != 0 ? 1 : 0;
}
