// Recognition results written as annotation objects in the LabelMe layout (document outlines and
// MRZ lines as polygons over the page image), and document outlines read back from them.
#pragma once

#include <json/value.h>
#include <opencv2/core/types.hpp>

#include <string>
#include <utility>
#include <vector>

#include "common/container/rcl_holder.h"

namespace rclhelp::labelMe {

// One annotation per page of the positions, under the name (page 0) or "page<N>/<name>"; stops
// at the first page whose image has no width. Nothing without page images.
void generateDocPosition(common::container::RclHolder const& images,
                         common::container::RclHolder const& positions, std::string const& name,
                         Json::Value& annotations);
// The image keys and one "mrzString" shape per MRZ line of the first page with an MRZ text;
// earlier "mrzString" shapes are replaced, other shapes stay. Lines without symbols give none.
void generateMrzLines(common::container::RclHolder const& holder, Json::Value& annotation);
// The image keys, "resolution" included; nothing without an image of non-zero width.
void generateImageInfo(common::container::RclHolder const& holder, Json::Value& annotation);
// Appends the points of each shape with the label (every shape for an empty label). A shape whose
// point count differs from a non-zero `expected` empties `out` and fails. 0 when `out` holds
// something, else 1.
int getShapes(Json::Value& annotation, std::vector<std::vector<cv::Point_<int>>>& out,
              std::string const& label, unsigned long expected);
// The four-point "Document" shapes as float points.
void getDocumentsPosition(Json::Value& annotation, std::vector<std::vector<cv::Point_<float>>>& out);
// Each polygon's bounding box with its score.
void convert(std::vector<std::pair<std::vector<cv::Point_<int>>, float>>& polygons,
             std::vector<std::pair<cv::Rect_<float>, float>>& boxes);

}  // namespace rclhelp::labelMe
