// The image analysis's toolbox of stateless OpenCV routines: moving page images between raw
// images, result containers and matrices; thresholds, filters, morphology and turns; statistics
// over images and histograms; and image-level routines (blur, CLAHE, Canny, template search,
// resizing by resolution). Results follow one convention: 0 done, negative refused, with the
// few exceptions stated per function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/result_container.h"
#include "imageanalysis/raw_image_container.h"
#include "imageanalysis/type_position.h"

class CResultContainerList;

// How a colour image becomes one channel; the colour checks also answer in it (0 colour, 1 grey).
enum tFullColors_cv : int32_t {
    fcColor = 0,
    fcGray = 1,
    fcRed = 2,
    fcGreen = 3,
    fcBlue = 4,
    fcGrayNoBlue = 5,
    fcGrayNoGreen = 6,
    fcGrayNoRed = 7,
};

namespace qcvmat {

// The extreme of a match map that a template search takes.
enum cvTypeSearchigImage : int32_t {
    // The minimum when its magnitude exceeds the maximum, else the maximum.
    searchLargestMagnitude = 0,
    searchMaximum = 1,
    searchMinimum = 2,
};

class QCVMat {
public:
    QCVMat() = delete;

    // ---- Matrix to matrix ----------------------------------------------------------------------

    // A one-channel source is deep-copied whatever the selector; a three-channel one is reduced
    // by the selector (fcColor and unknown values leave `dst` alone); other sources leave `dst`
    // alone. Returns 0.
    static int load(cv::Mat const& src, cv::Mat& dst, tFullColors_cv selector);
    // Deep copy; an empty source leaves `dst` alone. Returns 0.
    static int load(cv::Mat const& src, cv::Mat& dst);
    // `src` copied into `dst` where `mask` is non-zero. Returns 0.
    static int load(cv::Mat& src, cv::Mat& mask, cv::Mat& dst);
    // Deep copy of the part under `rect`, clipped to the image; nothing left leaves `dst` alone.
    static int load(cv::Mat const& src, cv::Mat& dst, cv::Rect rect);

    // ---- Raw image to matrix -------------------------------------------------------------------

    // A copy of the pixel rows in stored order, at the bitmap stride. -1 for a missing image,
    // fewer than 8 bits per pixel, a negative height or an empty image.
    static int load(RawImageContainerR* ric, cv::Mat& dst);
    // The same as a view over the container's pixels, valid while the container keeps them.
    static int loadNoCopy(RawImageContainerR* ric, cv::Mat& dst);
    // A copy read with the row step biSizeImage / biHeight (the bitmap stride when biSizeImage is
    // 0), rows reversed when `flip` is set. -1 for a missing image, fewer than 8 bits per pixel,
    // a negative height or a row step shorter than a row; -2 for a zero side.
    static int copyRICtoCVMat(TRawImageContainer const* ric, cv::Mat& dst, bool flip);
    // A view over the container's pixels with the row step of copyRICtoCVMat; empty when the
    // image cannot be shown.
    static cv::Mat getMatFromRicNoCopy(TRawImageContainer* ric);

    // ---- Matrix to raw image -------------------------------------------------------------------

    // Replaces the container's header and pixels with a 1064-byte grey-palette header and a copy
    // of `src` (rows reversed with `flip`), row padding zeroed. -1 for a null container or an
    // empty source, -2 when memory runs out.
    static int copyCVMattoRIC(cv::Mat const& src, TRawImageContainer* ric, bool flip);
    // Replaces the header and points the pixels at `src`'s own rows; only the header belongs to
    // the container afterwards.
    static int copyCVMattoRICNoCopy(cv::Mat const& src, TRawImageContainer* ric);
    // Frees the container's arrays and gives it a new image of `src` (rows in matrix order) with
    // the resolution in both directions. -1 for a null container or an empty source.
    static int load(cv::Mat const& src, int resolution, RawImageContainerR* ric);
    // Overwrites the existing pixels with the rows of `src`, at the stride of the header.
    static int rewrite(cv::Mat& src, RawImageContainerR* ric);
    // The same at the stride computed from the matrix.
    static int rewrite(cv::Mat& src, TRawImageContainer* ric);
    // Frees header and pixels and nulls both pointers.
    static void clearRIC(TRawImageContainer* ric);

    // ---- Result containers ---------------------------------------------------------------------

    // The raw image at `index` of the list, upright; `light` and the mean resolution come with it.
    static int loadDIBImageFromRCLByIndx(CResultContainerList* list, size_t index, cv::Mat& dst, int& light,
                                         int& resolution);
    // The upright raw image of a type-1 container with its two resolutions.
    static int getMatImgFromResultContainer(TResultContainer* rc, cv::Mat& dst, int& xPelsPerMeter,
                                            int& yPelsPerMeter);
    // A new raw-image container (upright rows stored bottom-up); null on failure. The caller owns
    // it and its payload.
    static TResultContainer* Mat2ResultContainer(cv::Mat& src);
    // Gives `rc` a new raw-image payload; its previous payload is not freed.
    static int Mat2ResultContainerExt(cv::Mat& src, TResultContainer* rc, bool flip);

    // ---- File output ---------------------------------------------------------------------------

    // Writes bitmap rows (bottom row first) as an upright file in the format of the path's
    // extension. 0 when written, -1 when the writer failed. The path must never come from a
    // request.
    static int imwrite_DIB(std::string const& path, cv::InputArray image);

    // ---- Colour and resizing -------------------------------------------------------------------

    static int resize(cv::Mat const& src, cv::Mat& dst, cv::Size size);
    static int BGRToHLS(cv::Mat const& src, cv::Mat& h, cv::Mat& l, cv::Mat& s);
    // Hue stretched from 0..179 to 0..254.
    static int BGRToHLS_Full(cv::Mat const& src, cv::Mat& h, cv::Mat& l, cv::Mat& s);

    // ---- Thresholds and histogram --------------------------------------------------------------

    // A binary threshold of exactly 0 uses Otsu's method.
    static int threshold(cv::Mat& img, double thresh, double maxval, int type);
    // The same, answering the threshold used (truncated).
    static int thresholdRes(cv::Mat& img, double thresh, double maxval, int type);
    // `bins` uniform bins over [lo, hi) of channel 0; -1 when no histogram came out.
    static int calcHist(cv::Mat const& src, std::vector<int>& hist, int bins, int lo, int hi);
    // Iterative intersection threshold over the bins [lo, hi); `thr` unchanged when no pixel falls
    // into them.
    static int findThresholdBinary(cv::Mat const& src, int& thr, int lo, int hi);
    // Pixels at or below `lt` become `val`.
    static int thresholdLTVal(cv::Mat& img, int lt, int val);
    // Pixels above `gt` become `val`.
    static int thresholdGTVal(cv::Mat& img, int gt, int val);
    static int thresholdLTValGTVal(cv::Mat& img, int lt, int ltVal, int gt, int gtVal);
    static int adaptiveThreshold(cv::Mat& src, cv::Mat& dst, double maxValue, int method, int type,
                                 int blockSize, double c);

    // ---- Geometry ------------------------------------------------------------------------------

    // Rotation by `angle` degrees (counter-clockwise) about (cx, cy), keeping the size.
    static int rotate(cv::Mat const& src, cv::Mat& dst, double angle, double cx, double cy,
                      cv::Scalar border);
    static int rotateCenter(cv::Mat const& src, cv::Mat& dst, double angle, int unused, cv::Scalar border);
    // Lossless quarter turns: 90 counter-clockwise, 180, 270 clockwise; 0 copies.
    static int rotate(cv::Mat& src, cv::Mat& dst, int angle);
    // The whole image turned about its centre on a canvas that holds it, black around it.
    static int rotateLeftRight(cv::Mat& src, cv::Mat& dst, double angle);
    // Reverses the row order.
    static int flip(cv::Mat& img);

    // ---- Bitwise and arithmetic (the second matrix receives the result) ------------------------

    static int or__(cv::Mat const& a, cv::Mat& b);
    static int and__(cv::Mat& a, cv::Mat& b);
    static int not__(cv::Mat& a);
    static int substract(cv::Mat& a, cv::Scalar s);
    static int substract(cv::Mat& a, cv::Mat& b);
    static int multiply(cv::Mat& a, cv::Mat& b);

    // ---- Filters -------------------------------------------------------------------------------

    // Normalised box filter; 1 for an empty source.
    static int filterBox(cv::Mat const& src, cv::Mat& dst, cv::Size const& ksize, cv::Point const& anchor);
    static int cvfilterBox(cv::Mat& src, cv::Mat& dst, cv::Size const& ksize, cv::Point const& anchor);
    // The box filter only where `mask` is non-zero.
    static int cvfilterBoxMask(cv::Mat& src, cv::Mat& dst, cv::Mat const& mask, cv::Size const& ksize,
                               cv::Point const& anchor);
    static int cvfilterSharpen33(cv::Mat& src, cv::Mat& dst, cv::Mat& mask);
    // The box filter on a copy shrunk by `factor`, in place; 1 when nothing can be filtered.
    static int fastFilterBox(cv::Mat& img, double factor, cv::Size const& ksize, cv::Point const& anchor);

    // ---- Morphology (8-bit one-channel images; -1 otherwise) -----------------------------------
    // A size of exactly (3, 3) is the 3 x 3 rectangle; any other (w, h) an element of
    // (2w + 1) x (2h + 1).

    static int erode(cv::Mat& src, cv::Mat& dst, cv::Size size);
    static int erode(cv::Mat const& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size size);
    static int dilate(cv::Mat const& src, cv::Mat& dst);
    static int dilate(cv::Mat const& src, cv::Mat& dst, cv::Size const& size);
    static int dilate(cv::Mat const& src, cv::Mat& dst, cv::MorphShapes shape);
    static int dilate(cv::Mat const& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size const& size);
    static int close(cv::Mat& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size const& size);
    static int close(cv::Mat& src, cv::Mat& dst, cv::Size const& size);
    static int open(cv::Mat& src, cv::Mat& dst, cv::MorphShapes shape, cv::Size const& size);
    static int open(cv::Mat& src, cv::Mat& dst, cv::Size const& size);
    static int gradient(cv::Mat const& src, cv::Mat& dst, cv::Size size);
    // Dilation by the 3 x 3 rectangle on a copy shrunk by `factor`, in place.
    static void fastDilate(cv::Mat& img, cv::Size const& size, double factor);

    // ---- Equalisation and normalisation --------------------------------------------------------

    static int equalize(cv::Mat& src, cv::Mat& dst);
    // Min-max stretch of a one-channel image to 0..255, 8-bit.
    static int normalize(cv::Mat const& src, cv::Mat& dst);

    // ---- Contours, projections, edges ----------------------------------------------------------

    static int findContours(cv::Mat const& src, std::vector<std::vector<cv::Point>>& contours);
    static int findContours(cv::Mat const& src, std::vector<std::vector<cv::Point>>& contours, int mode);
    // Row (dim 0) or column (dim 1) means in the source type.
    static int projection(cv::Mat const& src, cv::Mat& dst, int dim);
    // The same with the given reduction and a 32-bit signed result.
    static int projection(cv::Mat const& src, cv::Mat& dst, int dim, int reduceType);
    static int sobel(cv::Mat const& src, cv::Mat& dst, typePosition pos);

    // ---- Statistics ----------------------------------------------------------------------------

    static int dynamicRange(std::vector<int>& hist, int lowCount, int highCount, int& lo, int& hi,
                            int& range);
    static int dynamicRange(cv::Mat const& src, int lowCount, int highCount, int& lo, int& hi, int& range);
    static int dynamicRangeExt(std::vector<int>& hist, int lowCount, int highCount, int& lo, int& hi,
                               int& range);
    static int dynamicRange(cv::Mat const& src, int lowCount, int highCount);
    static int dynamicRange(std::vector<int>& hist, int lowCount, int highCount);

    // Stretches the dynamic range of an 8-bit one-channel image to 0..255.
    static int normalize(cv::Mat const& src, cv::Mat& dst, float lowShare, float highShare, float minRange);
    // A linear table from `start` to `end`; bounds are clamped to the table.
    static int lut(cv::Mat const& src, cv::Mat& dst, int start, int end, int lowVal, int highVal);

    // Ranges are clamped to the histogram; sums are taken in 64 bits.
    static int histCenter(std::vector<int>& hist, float& center, int from, int to);
    static int numberPointInRange(std::vector<int>& hist, int from, int to, int& count);
    static int meanInRange(std::vector<int> hist, int from, int to, int& mean);
    static int meanInRangeIncludeRange(std::vector<int>& hist, int from, int to, int& mean);
    static int meanInRangeIncludeRange(std::vector<int>& hist, int from, int to, float& mean);

    static int meanStd_Dev(cv::Mat& src, cv::Vec3f& mean, cv::Vec3b& stdDev);
    static int meanStd_Dev(std::vector<int> v, float& mean, int& stdDev);
    static int meanStd_Dev(std::vector<int> v, int& mean, int& stdDev);
    static int meanStd_Dev(std::vector<unsigned long> const& v, unsigned long& mean, unsigned long& stdDev);
    static int meanStd_Dev(std::vector<float> v, float& mean, float& stdDev);

    static int minMaxInd(std::vector<int> v, double& min, double& max, int& minIdx, int& maxIdx);
    static int minInd(std::vector<int> v, int& min, int& idx);
    static int minInd(std::vector<float> v, float& min, int& idx);
    static int maxInd(std::vector<float> v, float& max, int& idx);
    // With a window above 1, the maximum of the moving-window sums.
    static int maxInd(std::vector<int> v, int& max, int& idx, int window);

    static int countNonZero(cv::Mat const& m);
    static int countZero(cv::Mat& m);
    static double normDist(cv::Mat& a, cv::Mat& b);

    static int compose(cv::Mat& dst, cv::Mat c0, cv::Mat c1, cv::Mat c2);
    static int set(cv::Mat& m, int value);
    static int setTo(cv::Mat& m, cv::Vec3b value);
    static int setTo(cv::Mat& m, cv::Vec3f value);

    // A float image spread around its mean into 8 bits about `base`.
    static int convertMat_32FC1_To_8UC1(cv::Mat const& src, cv::Mat& dst, uchar base, uchar spread);

    // ---- Image-level routines ------------------------------------------------------------------

    static int gaussianBlur(cv::Mat& src, cv::Mat& dst, cv::Size ksize, double sigmaX, double sigmaY);
    static int medianBlur(cv::Mat const& src, cv::Mat& dst, int ksize);
    static int clahe(cv::Mat src, cv::Mat& dst, double clipLimit, cv::Size tileGridSize);
    static int perspectiveTransform(std::vector<cv::Point2f> const& src, std::vector<cv::Point2f>& dst,
                                    cv::Mat const& m);
    // Black border.
    static int copyMakeBorder(cv::Mat& src, cv::Mat& dst, int top, int bottom, int left, int right);
    static int circle(cv::Mat img, cv::Point center, int radius, cv::Scalar color, int thickness);
    static int rectangle(cv::Mat& img, cv::Point const& p1, cv::Point const& p2, cv::Scalar const& color,
                         int thickness, int lineType);
    static int rectangle(cv::Mat& img, cv::Rect const& r, cv::Scalar const& color, int thickness,
                         int lineType);
    // Canny edges; a zero threshold takes the pair (t / 2, t) from the image's own threshold.
    static int canny(cv::Mat& src, cv::Mat& dst, double threshold1, double threshold2, int apertureSize,
                     bool L2gradient);
    // Subtracts the brighter-than-average part of the blurred illumination, in place.
    static int align_Light_Unevenness(cv::Mat& img, int width, float& mean);
    // Grey image with coloured and bright background flattened.
    static void toGrayColorRemove(cv::Mat const& src, cv::Mat& dst);
    static void calcHistogramMiddle(cv::Mat const& img, unsigned char& upperMean, unsigned char& middle,
                                    float lowShare, float highShare);
    // True when more than `share` of the pixels have three equal bytes.
    static bool isGrayScale(cv::Mat const& img, cv::Rect const& roi, float share);
    static bool isGrayScale(cv::Mat const& img, float share);
    // Template search; -1 when an input is empty or the template is larger than the image.
    static int find(cv::Mat const& image, cv::Mat const& templ, float& x, float& y, float& score,
                    cvTypeSearchigImage type, int method);
    static int resizeByResolution(cv::Mat& img, int fromResolution, int toResolution);
};

}  // namespace qcvmat
