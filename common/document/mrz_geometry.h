// Where the machine-readable zone and the whole document lie in a page image, worked out from the
// MRZ detector result (result type 87) and the recognised MRZ text (result type 3): a millimetre
// template of the document and its MRZ is laid over the MRZ found in the image and the template's
// document corners are mapped through a perspective transform. Also the MRZ's size in pixels and
// the resolution it implies.
#pragma once

#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"
#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "common/container/result_container.h"
#include "common/document/doc_format.h"

namespace common::container {
class RclHolder;
}

// Image quadrangles are in pixels, y downwards, ordered top-left, top-right, bottom-right,
// bottom-left. Templates are in millimetres from the document's bottom-left corner, y upwards.
// Every function that writes a corner set first sizes it to exactly four points.
namespace MRZAnalyze {

struct MrzCornerResult {
    // The document's corners in the image, in the order of the template's document corners.
    std::vector<cv::Point2f> corners;
    // The format of the template that produced the corners.
    int format = 0;
};

// The plain template of formats 0, 1 and 2, with the MRZ in a fixed band; corners ordered
// top-left, bottom-left, bottom-right, top-right. Other formats only size the vectors.
int getIDParam(int format, std::vector<cv::Point2f>& mrz, std::vector<cv::Point2f>& doc);
// The template whose MRZ height follows the measured symbol height and line gap (formats 0, 1, 2,
// 5 and 1000, the one-line ID-1 MRZ); corners ordered top-left, top-right, bottom-right,
// bottom-left. Without a symbol height the metrics say nothing and the fixed band is used.
int getIDParam(int format, float symbolHeight, float lineGap, std::vector<cv::Point2f>& mrz,
               std::vector<cv::Point2f>& doc);
// The document rectangle shrunk by a margin of height * (1 - scale) / 2 on every side.
int getIDParam(int format, float scale, std::vector<cv::Point2f>& area);

// The detector's quadrangle as it is.
int getMRZPos(TResultMRZDetector& detector, std::vector<cv::Point2f>& quad);
// The quadrangle of the outer symbol boxes of the MRZ lines; untouched without an MRZ-lines field.
void getMRZPosHorBase(TDocVisualExtendedInfo& text, std::vector<cv::Point2f>& quad);
// The quadrangle placed by average symbol sizes at the outer symbols; untouched without an
// MRZ-lines field.
void getRealMRZPosHor(TDocVisualExtendedInfo& text, std::vector<cv::Point2f>& quad);

// The refined MRZ quadrangle carried into the detector's image frame; empty when an input or the
// MRZ-lines field is missing.
std::vector<cv::Point2f> getRealMRZPos(TResultMRZDetector* detector, TDocVisualExtendedInfo* text);
// Maps points given in the quadrangle's own frame (origin at corner 0, x towards corner 1, y
// towards corner 3) into the image.
int getRealMRZPos(std::vector<cv::Point2f>& quad, std::vector<cv::Point2f>& points,
                  std::vector<cv::Point2f>& out);
// Applies the perspective transform that takes the four `from` points to the four `to` points.
int getRealPos(std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to, std::vector<cv::Point2f>& points,
               std::vector<cv::Point2f>& out);
// The image of the document area between two shrunk rectangles: lower corners of the one shrunk
// by `lowerScale`, upper corners of the one shrunk by `upperScale`.
int getBoundaryArea(std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to, int format,
                    float lowerScale, float upperScale, std::vector<cv::Point2f>& out);

// The document's corners and the resolution from the page's MRZ: one result, or two for ID-3
// (the data page and the two-page spread). Returns 3, changing nothing but the resolution (0),
// when the detector or text result or the MRZ-lines field is missing or the format has no
// template; otherwise 0.
int getRealDocPos(TResultContainerList& list, std::vector<cv::Point2f>& mrzTemplate,
                  std::vector<cv::Point2f>& mrzInImage, std::vector<MrzCornerResult>& results,
                  int& resolution);
int getRealDocPos(TResultContainerList& list, std::vector<MrzCornerResult>& results, int& resolution);
int getRealDocPos(TResultContainerList& list, std::vector<cv::Point2f>& mrzTemplate,
                  std::vector<cv::Point2f>& mrzInImage, std::vector<MrzCornerResult>& results);

// Mean symbol height and mean gap between consecutive lines; 0 when unknown.
int getRealMRZLineH(TDocVisualExtendedInfo& text, float& symbolHeight, float& lineGap);
// Mean height ratio of letters to neighbouring digits; `defaultRatio` until the summed ratios
// exceed 2.
void getKHLetterDigit(TDocVisualExtendedField& field, float& ratio, float defaultRatio);
// Average symbol width and height at the left (right) end of the lines, digits' heights scaled by
// `ratio`, from at most `maxSamples` width samples. 1 when the field has no lines, else 0.
int getWHParamLeft(TDocVisualExtendedField& field, float& width, float& height, float& ratio, int maxSamples);
int getWHParamRight(TDocVisualExtendedField& field, float& width, float& height, float& ratio,
                    int maxSamples);
// Widens a symbol box narrower than 0.7 of its height.
void correctSymbolRect(tagRECT& rect);

// The MRZ's width and height in pixels from the detector's quadrangle; 0 without one.
float mrzWidthInPixel(TResultContainerList& list);
float mrzHeightInPixel(TResultContainerList& list);
// Pixels per metre from the MRZ's width (0 mm: the format's MRZ width) or height; 0 when unknown.
unsigned resolutionFromMrzWidth(TResultContainerList& list, float mrzWidthMm);
unsigned resolutionFromMrzHeight(TResultContainerList& list, float mrzHeightMm);
// 77.7, 93.3 and 114.0 mm for formats 0, 1 and 2; 0 for others.
float getMrzWidthMM(int format);

// Mirrors the points top to bottom within the size.
int HInv(cv::Size& size, std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out);

}  // namespace MRZAnalyze

namespace rclhelp::mrz {

// The centre of the first MRZ detector result's quadrangle; (0, 0) without one.
cv::Point getMrzCenter(const common::container::RclHolder& holder);

}  // namespace rclhelp::mrz
