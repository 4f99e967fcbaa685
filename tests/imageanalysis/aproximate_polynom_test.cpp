// Tests of the polynomial fits: the automatic degree, failures (length mismatch, zero pivots),
// evaluation before a fit, the parametric form, and coefficients and determination against
// numpy.polyfit.
#include "imageanalysis/aproximate_polynom.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "imageanalysis/python_oracle.h"

namespace {

// Samples 2x² - 3x + 1 at each x. The tests pass small whole numbers, for which the values are
// exact in float, so a degree-2 fit has to give back the coefficients 1, -3, 2 and a determination
// of 1.
std::vector<float> parabola(std::vector<float> const& xs) {
    std::vector<float> ys;
    for (const float x : xs) {
        ys.push_back(2 * x * x - 3 * x + 1);
    }
    return ys;
}

// Degree 0 asks init to choose the degree. Five samples are too few for it to fit anything: init
// still returns 0 and ready() is true, but the degree reads 6 and there are no coefficients, so
// success alone does not mean there is a curve.
TEST(AproximatePolynom, AutomaticDegreeWithFewSamples) {
    CAproximatePolynom polynom;
    std::vector<float> xs = {0, 1, 2, 3, 4};
    std::vector<float> ys = parabola(xs);
    EXPECT_EQ(polynom.init(xs, ys, 0, 0.9f), 0);
    EXPECT_TRUE(polynom.ready());
    EXPECT_EQ(polynom.degree(), 6);
    EXPECT_EQ(polynom.numElement(), 5);
    EXPECT_TRUE(polynom.coefficients().empty());
    // Starts at 7 to show that value really writes: without coefficients it stores 0 and still
    // reports success.
    float y = 7;
    EXPECT_EQ(polynom.value(3, y), 0);
    EXPECT_EQ(y, 0);
}

TEST(AproximatePolynom, AutomaticDegreeWithEightSamples) {
    std::vector<float> xs = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<float> ys = parabola(xs);
    struct Case {
        float minDeterm;
        int degree;
    };
    // Degree 2 is the only one tried with 8 samples; below the bar the degree reads 6 but the
    // coefficients stay those of the degree-2 fit.
    for (const Case c : {Case{0.9f, 2}, Case{1.0f, 6}}) {
        SCOPED_TRACE(c.minDeterm);
        CAproximatePolynom polynom;
        ASSERT_EQ(polynom.init(xs, ys, 0, c.minDeterm), 0);
        EXPECT_EQ(polynom.degree(), c.degree);
        EXPECT_NEAR(polynom.determ(), 1.0, 1e-6);
        ASSERT_EQ(polynom.coefficients().size(), 3u);
        EXPECT_NEAR(polynom.coefficients()[0], 1, 1e-6);
        EXPECT_NEAR(polynom.coefficients()[1], -3, 1e-6);
        EXPECT_NEAR(polynom.coefficients()[2], 2, 1e-6);
        float y = 0;
        EXPECT_EQ(polynom.value(10, y), 0);
        // 2 * 100 - 3 * 10 + 1 = 171, well outside the sampled range 0 to 7.
        EXPECT_NEAR(y, 171, 1e-3);
    }
}

TEST(AproximatePolynom, AutomaticDegreeClimbsWhenTheFitIsPoor) {
    // A quartic on 12 samples: degree 2 falls short of the bar, degree 4 meets it.
    std::vector<float> xs, ys;
    for (int i = 0; i < 12; ++i) {
        // Centred samples, -5.5 to 5.5, so the even terms dominate and a parabola cannot follow
        // the two dips of the quartic.
        const float x = static_cast<float>(i) - 5.5f;
        xs.push_back(x);
        ys.push_back(x * x * x * x - 20 * x * x + x);
    }
    CAproximatePolynom polynom;
    ASSERT_EQ(polynom.init(xs, ys, 0, 0.999f), 0);
    EXPECT_EQ(polynom.degree(), 4);
    EXPECT_EQ(polynom.coefficients().size(), 5u);
    EXPECT_GT(polynom.determ(), 0.999f);
}

TEST(AproximatePolynom, Failures) {
    std::vector<float> xs = {0, 1, 2, 3, 4, 5, 6};
    std::vector<float> shorter = {0, 1, 2};
    CAproximatePolynom polynom;
    // A length mismatch is refused with a fixed degree as well as with the automatic one.
    EXPECT_EQ(polynom.init(xs, shorter, 2, 0.5f), 1);
    EXPECT_EQ(polynom.init(xs, shorter, 0, 0.5f), 1);
    EXPECT_FALSE(polynom.ready());
    EXPECT_EQ(polynom.degree(), 0);
    // calculateRatio reports failure as true and leaves no coefficients behind.
    EXPECT_TRUE(polynom.calculateRatio(xs, shorter, 1));
    EXPECT_TRUE(polynom.coefficients().empty());
    std::vector<float> ys = parabola(xs);
    EXPECT_EQ(polynom.init(xs, ys, -1, 0.5f), 1);

    // With every x at 0 only the constant term is determined; any higher coefficient could take
    // any value.
    std::vector<float> zeros = {0, 0, 0, 0};
    std::vector<float> values = {1, 2, 3, 4};
    // Degree 2 on x = 0 only: a zero pivot that no row can replace.
    EXPECT_EQ(polynom.init(zeros, values, 2, 0.5f), 1);
    // The failed solve leaves degree + 1 zeros, not an empty list.
    EXPECT_EQ(polynom.coefficients(), (std::vector<double>{0, 0, 0}));
    // Degree 1: the zero is the last pivot; the slope has no value, so the fit fails too.
    EXPECT_EQ(polynom.init(zeros, values, 1, 0.5f), 1);
    EXPECT_FALSE(polynom.ready());
}

// After a failed init the sample count and determination of the earlier fit remain and ready()
// stays true; only the degree drops to 0. So ready() says that some fit has succeeded, and the
// return value of init is what tells about the latest call.
TEST(AproximatePolynom, FailureKeepsAnEarlierFit) {
    std::vector<float> xs = {0, 1, 2, 3, 4, 5, 6};
    std::vector<float> ys = parabola(xs);
    CAproximatePolynom polynom;
    ASSERT_EQ(polynom.init(xs, ys, 2, 0.5f), 0);
    // Kept for an exact comparison: the failed call must not recompute it.
    const float determ = polynom.determ();
    std::vector<float> zeros = {0, 0, 0, 0};
    std::vector<float> values = {1, 2, 3, 4};
    EXPECT_EQ(polynom.init(zeros, values, 2, 0.5f), 1);
    EXPECT_TRUE(polynom.ready());
    EXPECT_EQ(polynom.degree(), 0);
    EXPECT_EQ(polynom.numElement(), 7);
    EXPECT_EQ(polynom.determ(), determ);
}

TEST(AproximatePolynom, ValueBeforeAFit) {
    CAproximatePolynom polynom;
    float y = 5;
    EXPECT_EQ(polynom.value(2, y), 1);
    EXPECT_EQ(y, 5);
    // Unlike value, calculateValue does not ask for a fit: with no coefficients it writes 0 and
    // reports success.
    EXPECT_EQ(polynom.calculateValue(2, y), 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(polynom.ready());
    EXPECT_EQ(polynom.determ(), 0);
    EXPECT_EQ(polynom.numElement(), 0);
}

TEST(AproximatePolynom, Determination) {
    CAproximatePolynom polynom;
    std::vector<float> none;
    polynom.calculateDeterm(none, none);
    EXPECT_EQ(polynom.determ(), 0);
    // Equal values leave no spread to explain.
    std::vector<float> xs = {1, 2, 3, 4};
    // The total spread is 0, so the ratio would be 0 / 0; it is defined as 0. The fit still
    // succeeds although 0 is below the 0.5 passed in: with a fixed degree the bar does not reject.
    std::vector<float> flat = {5, 5, 5, 5};
    ASSERT_EQ(polynom.init(xs, flat, 1, 0.5f), 0);
    EXPECT_EQ(polynom.determ(), 0);
}

TEST(AproximatePolynom, AgreesWithNumpyPolyfit) {
    cv::RNG rng(77);
    std::vector<float> xs, ys;
    std::ostringstream text;
    for (int i = 0; i < 25; ++i) {
        const float x = static_cast<float>(rng.uniform(-3.0, 3.0));
        const float y = static_cast<float>(0.5 * x * x * x - x * x + 2 * x - 1 + rng.gaussian(0.3));
        xs.push_back(x);
        ys.push_back(y);
        // Nine significant digits carry a float through text unchanged; the script then rounds
        // back to float32, so both sides fit the same numbers.
        text.precision(9);
        text << x << ' ' << y << '\n';
    }
    // polyfit lists the highest power first, hence the reversal to match coefficients(), which
    // begins with the constant. Each printed record is the degree, degree + 1 coefficients and the
    // determination.
    const std::vector<double> reference = paravon_test::runPythonNumbers(R"(
import sys
import numpy as np
data = np.loadtxt(sys.stdin, dtype=np.float64)
x, y = data[:, 0].astype(np.float32).astype(np.float64), data[:, 1].astype(np.float32).astype(np.float64)
for degree in (1, 2, 3):
    c = np.polyfit(x, y, degree)
    fitted = np.polyval(c, x)
    r2 = 1 - ((y - fitted) ** 2).sum() / ((y - y.mean()) ** 2).sum()
    print(degree, *c[::-1], r2)
)",
                                                                         text.str());
    size_t at = 0;
    for (int degree = 1; degree <= 3; ++degree) {
        SCOPED_TRACE(degree);
        ASSERT_LT(at + degree + 2, reference.size() + 1);
        // The leading degree shows that the walk over the records is still aligned.
        ASSERT_EQ(reference[at], degree);
        CAproximatePolynom polynom;
        ASSERT_EQ(polynom.init(xs, ys, degree, 0.5f), 0);
        ASSERT_EQ(polynom.coefficients().size(), static_cast<size_t>(degree + 1));
        for (int j = 0; j <= degree; ++j) {
            EXPECT_NEAR(polynom.coefficients()[j], reference[at + 1 + j], 1e-4) << j;
        }
        EXPECT_NEAR(polynom.determ(), reference[at + degree + 2], 1e-4);
        // A record holds degree + 3 numbers, so the records start at 0, 4 and 9.
        at += degree + 3;
    }
}

// x is fitted with degree 1 and y with degree 2 over the same parameter t. At t = 10 that gives 3
// * 10 + 2 = 32 and 10 * 10 - 1 = 99.
TEST(AproximatePolynomXY, FitsBothCoordinates) {
    std::vector<float> t = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<float> xs, ys;
    for (const float v : t) {
        xs.push_back(3 * v + 2);
        ys.push_back(v * v - 1);
    }
    CAproximatePolynomXY curve;
    float x = 0, y = 0;
    EXPECT_EQ(curve.value(1, x, y), 1);
    ASSERT_EQ(curve.init(t, xs, ys, 1, 2, 0.5f), 0);
    EXPECT_EQ(curve.numElement(), 8);
    EXPECT_NEAR(curve.sigmaX(), 1, 1e-6);
    EXPECT_NEAR(curve.sigmaY(), 1, 1e-6);
    EXPECT_EQ(curve.value(10, x, y), 0);
    EXPECT_NEAR(x, 32, 1e-4);
    EXPECT_NEAR(y, 99, 1e-3);

    // When the y fit fails only x is fitted, and value stops after writing x.
    std::vector<float> shortYs = {1, 2};
    CAproximatePolynomXY half;
    EXPECT_EQ(half.init(t, xs, shortYs, 1, 2, 0.5f), 1);
    // The marker -5 shows which outputs value writes before it gives up; a caller must check the
    // result before using the pair.
    x = y = -5;
    EXPECT_EQ(half.value(10, x, y), 1);
    EXPECT_NEAR(x, 32, 1e-4);
    EXPECT_EQ(y, -5);

    // When the x fit fails the y fit is not attempted.
    std::vector<float> shortXs = {1, 2};
    CAproximatePolynomXY none;
    EXPECT_EQ(none.init(t, shortXs, ys, 1, 2, 0.5f), 1);
    EXPECT_EQ(none.value(10, x, y), 1);
    // ys would have fitted well, so a 0 here means the y fit was never started.
    EXPECT_EQ(none.sigmaY(), 0);
}

}  // namespace
