// The older layer between the image-control views and OpenCV: QCvMat wraps views as matrix headers
// and runs resizing, filling, tables, normalisation and quarter turns on them; QCv wraps single
// OpenCV operations behind a uniform guard for empty inputs and adds template search, top-hats,
// contrast tables and rotations with canvas expansion.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"
#include "imageanalysis/image_control.h"
#include "imageanalysis/raw_image_container.h"

// Which extreme of a template-matching score map is the match; any other value finds nothing.
enum cv_typeSearchigImage : int32_t {
    cvSearchMinOrMax = 0,  // the minimum when its magnitude exceeds the maximum, else the maximum
    cvSearchMax = 1,
    cvSearchMin = 2,
};

class QCvMat {
public:
    QCvMat() = delete;

    // Headers over a view share its pixels. Three channels give a three-channel matrix, four a
    // four-channel one, anything else a single channel.
    static cv::Mat ref(IImageControlRef& image);
    static cv::Mat ref(IImageControlRef& image, int flipCode);  // a flipped copy
    // Rows in stored order; an empty matrix for a null header or fewer than 8 bits per pixel.
    static cv::Mat ref(RawImageContainerR& raw);
    // Three channels give a three-channel matrix, any other count a single channel.
    static void ref(IImageControlRef& image, cv::Mat& out);
    static int ref(cv::Mat& m, IImageControlRef& image);

    static int resize(IImageControlRef& source, IImageControl& target, tagSIZE size, int interpolation);
    static void set(IImageControlRef& image, unsigned char a, unsigned char b, unsigned char c,
                    unsigned char d);
    static void lutAndLTValGTVal(IImageControlRef& image, int low, int lowValue, int high, int highValue);
    static double mean(IImageControlRef& image);
    // 1 when the percentile range is not wider than minRange; the target is then untouched.
    static int normalize(IImageControlRef& source, IImageControl& target, float lowFraction,
                         float highFraction, int minRange);
    // 90 turns clockwise; angles other than multiples of 90 leave the target allocated, unwritten.
    static void rotate_90n(cv::Mat& source, cv::Mat& target, int angle);
    // Counts of channel 0 in `bins` bins (at most 256 are meaningful for 8-bit data); `hist` holds
    // at least `bins` entries.
    static void histogramRange(IImageControlRef& image, int bins, int* hist);
};

class QCv {
public:
    QCv() = delete;

    static int Check(cv::Mat& m);
    static int match(cv::Mat& image, cv::Mat& templ, cv::Mat& result, int method);
    static int find(cv::Mat& image, cv::Mat& templ, float& x, float& y, float& score,
                    cv_typeSearchigImage kind, int method);
    static int findNext(cv::Mat& result, cv::Mat& templ, float& x, float& y, float& score,
                        cv_typeSearchigImage kind);

    static int Copy(cv::Mat& source, cv::Mat& target);
    static int load(cv::Mat& target, cv::Mat& source);
    static int SetZero(cv::Mat& m);
    static int Resize(cv::Mat& source, cv::Mat& target, int interpolation);
    static int Flip(cv::Mat& source, cv::Mat& target, int code);
    static int Flip(cv::Mat& m, int code);
    // Always a Gaussian blur; `type` is kept for callers and not read. Even kernel sides grow by 1.
    static int Smooth(cv::Mat& source, cv::Mat& target, int type, int kx, int ky, double sigmaX,
                      double sigmaY);
    static int Split(cv::Mat& source, cv::Mat& c0, cv::Mat& c1, cv::Mat& c2, cv::Mat& c3);
    static int Scale(cv::Mat& source, cv::Mat& target, double alpha, double beta);
    static void ConvertScaleAbs(cv::Mat& source, cv::Mat& target, double alpha, double beta);
    static int Sub(cv::Mat& a, cv::Mat& b, cv::Mat& target, cv::Mat& mask);
    static int Sub(cv::Mat& a, cv::Mat& b, cv::Mat& target);
    static int And(cv::Mat& a, cv::Mat& b, cv::Mat& target, cv::Mat& mask);
    static int And(cv::Mat& a, cv::Mat& b, cv::Mat& target);
    static int Not(cv::Mat& source, cv::Mat& target);
    static int Mul(cv::Mat& a, cv::Mat& b, cv::Mat& target, double scale);
    static int DFT(cv::Mat& source, cv::Mat& target, int flags, int nonzeroRows);
    static double ThresholdRes(cv::Mat& source, cv::Mat& target, double threshold, double maxValue, int type);
    static double Threshold(cv::Mat& source, cv::Mat& target, double threshold, double maxValue, int type);
    static double Threshold(cv::Mat& m, double threshold, double maxValue, int type);
    static void Reduce(cv::Mat& source, cv::Mat& target, int dim, int reduceType);
    static void CvtColor(cv::Mat& source, cv::Mat& target, int code);
    static int AvgSdv(cv::Mat& source, cv::Scalar* mean, cv::Scalar* deviation, cv::Mat& mask);
    static int AvgSdv(cv::Mat& source, cv::Scalar* mean, cv::Scalar* deviation);
    static void MinMaxLoc(cv::Mat& source, double* min, double* max, cv::Point* minLoc, cv::Point* maxLoc,
                          cv::Mat& mask);
    static void MinMaxLoc(cv::Mat& source, double* min, double* max, cv::Point* minLoc, cv::Point* maxLoc);
    static void MinMaxLoc(cv::Mat& source, double* min, double* max);
    static void Set(cv::Mat& m, cv::Scalar value, cv::Mat& mask);
    static void Set(cv::Mat& m, cv::Scalar value);
    static cv::Scalar Sum(cv::Mat& m);
    static void Rectangle(cv::Mat& image, cv::Point p1, cv::Point p2, cv::Scalar colour, int thickness,
                          int lineType, int shift);
    static int Line(cv::Mat& image, cv::Point p1, cv::Point p2, cv::Scalar colour, int thickness,
                    int lineType, int shift);
    static int Circle(cv::Mat& image, cv::Point centre, int radius, cv::Scalar colour, int thickness,
                      int lineType, int shift);
    static int Canny(cv::Mat& source, cv::Mat& target, double threshold1, double threshold2, int aperture);
    static int Sobel(cv::Mat& source, cv::Mat& target, int dx, int dy, int kernelSize);
    static int AdaptiveThreshold(cv::Mat& source, cv::Mat& target, double maxValue, int method, int type,
                                 int blockSize, double c);
    static int LUT(cv::Mat& source, cv::Mat& table, cv::Mat& target);

    static int SobelFull(cv::Mat const& source, cv::Mat& target);
    static int WhiteTopHat(cv::Mat& source, cv::Mat& target, int size);
    static int WhiteTopHat(cv::Mat const& source, cv::Mat& target, cv::Size size);
    static int BlackTopHat(cv::Mat const& source, cv::Mat& target, cv::Size size);
    static int morphologyOpen(cv::Mat& source, cv::Mat& target, int radiusX, int radiusY);
    static int LUT(cv::Mat& source, unsigned char& low, unsigned char& high, cv::Mat& target);

    static cv::Mat mat(IImageControlRef& image);
    static int ref(cv::Mat& m, IImageControlRef& image);

    // Angles in degrees, counter-clockwise positive. The first form turns about the image's middle
    // onto a canvas just large enough for the turned image, so nothing is cut off and a quarter or
    // half turn moves every pixel whole, as cv::rotate does.
    static int rotate(cv::Mat& source, float angle, cv::Mat& target);
    static int rotate(cv::Mat& source, tagPOINT& centre, tagSIZE& size, float angle, cv::Mat& target);
    static int rotateCrop(cv::Mat& source, cv::Point2f& centre, cv::Size& cropSize, float angle,
                          cv::Mat& target);
    static int rotate(tagSIZE& size, float angle, cv::Mat& transform, int* shiftX, int* shiftY);
    static int rotatePoint(cv::Mat& transform, cv::Point& in, cv::Point& out, int offsetX, int offsetY);
    static int rotatePoint(cv::Mat& transform, int count, _POINTFLOAT* points);
};
