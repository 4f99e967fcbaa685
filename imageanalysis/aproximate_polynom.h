// Least-squares polynomials y(x) of a given degree, or of the lowest even degree whose coefficient
// of determination is good enough, and parametric curves as two such polynomials x(t) and y(t).
#pragma once

#include <vector>

class CAproximatePolynom {
public:
    CAproximatePolynom() = default;

    // `degree` 0 chooses the degree (2, 4 or 6 as the sample count allows). 0 on success, 1 when a
    // fit fails.
    int init(std::vector<float>& xs, std::vector<float>& ys, int degree, float minDeterm);
    // Fits the coefficients of `degree` and their determination; true on failure.
    bool calculateRatio(std::vector<float>& xs, std::vector<float>& ys, int degree);
    // The coefficient of determination of the current coefficients on these samples.
    void calculateDeterm(std::vector<float>& xs, std::vector<float>& ys);

    // 1 before a fit; else the polynomial at x and 0.
    int value(float x, float& y) const;
    // The polynomial at x without the ready test; always 0.
    int calculateValue(float x, float& y) const;

    float determ() const { return determ_; }
    int numElement() const { return numElement_; }
    bool ready() const { return ready_; }
    int degree() const { return degree_; }
    // c0, c1, ...: y = sum of c_j * x^j.
    std::vector<double> const& coefficients() const { return coefficients_; }

private:
    bool ready_ = false;
    float determ_ = 0;
    int numElement_ = 0;
    int degree_ = 0;
    std::vector<double> coefficients_;
};

class CAproximatePolynomXY {
public:
    // Fits x over t, then y over t; 1 as soon as one fit fails.
    int init(std::vector<float>& t, std::vector<float>& xs, std::vector<float>& ys, int degreeX, int degreeY,
             float minDeterm);
    int numElement() const { return x_.numElement(); }
    float sigmaX() const { return x_.determ(); }
    float sigmaY() const { return y_.determ(); }
    // 1 when the x fit (or, after x is written, the y fit) is not ready; else 0.
    int value(float t, float& x, float& y) const;

private:
    CAproximatePolynom x_;
    CAproximatePolynom y_;
};
