// Bringing the results of captured pages upright: which way a page's document lies (from its
// recognised document type, else the proportions of its machine-readable zone, else the
// orientation face detection reported), and the turn of every page that does not lie upright.
// Every decision and correction is logged.
#pragma once

#include "common/container/geometry.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {

// The orientation of the list's document; 1 (upright) when nothing tells.
eZAVO_Orientation GetFinalDocOrientation(const TResultContainerList& list);
// Each is true and sets the code when its evidence exists, else false with the code left.
bool OrientationFromDocType(const TResultContainerList& list, eZAVO_Orientation& orientation);
bool OrientationFromMRZ(TResultContainerList list, eZAVO_Orientation& orientation);
bool OrientationFromFaceDetection(const TResultContainerList& list, eZAVO_Orientation& orientation);
// True when the first machine-readable-zone text result has fields.
bool findValidMrz(const TResultContainerList& list);
// A face turned one way means the document is turned the other: 4 and 8 exchange.
int convertOrientationFromFaceToDocument(int orientation);

// Turns every page of the list that does not lie upright; page images of type 16 and face
// detection results keep their frame.
void CorrectRclRotation(TResultContainerList& list);

}  // namespace common::container

namespace common::page {

// Turns one page by half a turn: its page images, the corner roles of its bounds and the areas
// of its first image-quality check of type 0.
void rotate180(TResultContainerList& list, tagSIZE size);

}  // namespace common::page
