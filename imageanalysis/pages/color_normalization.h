// Brightness sharpening of colour images that leaves their colour alone: only the luma plane of
// the YUV form is sharpened, either by an edge boost shaped through a 256-entry transfer table
// (dead zone, two gains, clip) or by a plain linear ring kernel. Parameters come as JSON text.
#pragma once

#include <json/value.h>
#include <opencv2/core/mat.hpp>

namespace imagemanipulation::normalization {

// Replaces `params` by the text's JSON (when the text is not null), then adds every missing key
// with its default: "gainMin" 1, "gainMax" 2, "threshMin" 4, "threshMax" 16, "clipMin" -64.0,
// "clipMax" 64.0, "useMedian" true. JSON other than an object makes jsoncpp throw its
// Json::LogicError.
void getParams(char const* text, Json::Value& params);

// Fills the first row of an 8-bit table with the boosted edge response for each entry (the entry
// minus half the width), plus half the width. A non-zero `skip` leaves the table as it is.
void generateEdgesLut(cv::Mat& table, Json::Value const& params, int skip);

// Adds to each pixel of a one-channel 8-bit image the table's boost of its ring-kernel edge
// response (shifted by `offset` for the lookup). 0 done, 2 for an image of several channels.
int normilizeEdges(cv::Mat& image, cv::Mat& table, double offset);

// The edge-boost variant over the luma plane. 0 done, 2 empty source, 4 when the colour
// conversion or the split gave nothing; `dst` is written only on 0.
int normalizeColorImg(cv::Mat const& src, cv::Mat& dst, char const* text);

// The linear variant: the luma plane filtered with the ring kernel times "gainMin" plus the
// identity. 0 done, -1 empty source, 4 when the split gave no luma plane.
int normalizeColorImg2(cv::Mat const& src, cv::Mat& dst, char const* text);

// The 5 x 5 ring kernel: 1 at the centre, -1/8 two pixels away in the eight directions.
cv::Mat ringKernel();

}  // namespace imagemanipulation::normalization
