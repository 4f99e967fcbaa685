// Size and resolution of a result's page images (result type 1), whether they share one size,
// and the capture device that produced the result (result types 82 and 75). Resolutions are in
// pixels per metre throughout.
#pragma once

#include <vector>

#include "common/container/geometry.h"
#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

// The first-image scan: the first page image with a payload whose header gives a non-zero width
// and height; failing that, the values of the last page image with a payload (zeros when it has
// no header). The outputs are written only when some page image has a payload.
void imageParameters(TResultContainerList const& list, int& resolution, tagSIZE& size);
// The record's image whatever its type; zeros when it has no payload or header.
void imageParameters(TResultContainer const* container, tagSIZE& size, int* resolution);
tagSIZE imageSize(TResultContainerList const& list);
int imageResolution(TResultContainerList const& list);
// Only images with a header and both sides non-zero count; 0 when none.
int imageResolution(std::vector<TResultContainer*> const& containers);
// The first non-zero original resolution (result type 75, held in the buffer word); 0 when none.
int originalResolution(TResultContainerList const& list);
int originalResolution(std::vector<TResultContainer*> const& containers);
// Both resolutions of every page image with a header.
void setResolution(TResultContainerList const& list, int resolution);
// Whether every page image with a header and pixels has the size of the first one of non-zero
// width.
bool checkImagesSize(TResultContainerList const& list);
bool checkImagesSize(common::container::RclHolder const& holder);
// 0 and the first-image size in millimetres, or 1 and zeros when no resolution is known.
int imageSizeMM(TResultContainerList const& list, float& widthMM, float& heightMM);

// The device type of the first device record (result type 82) with a payload; -1 without one.
int deviceType(TResultContainerList const& list);
// As deviceType, but 0 in place of -1.
int deviceTypeReal(TResultContainerList const& list);
// Whether the device type is one of other makers' devices.
bool isThirdPartyDevice(int deviceType);
bool isThirdPartyDevice(TResultContainerList const& list);
bool isAuthSafeModeDevice(TResultContainerList const& list);
// Whether the result names a real device: a device type other than 0 and -1, or else a device
// number on the first device record.
bool hasRealDeviceInfo(common::container::RclHolder const& holder);
// The device number of the first device record; 0 when none or without payload.
unsigned deviceId(common::container::RclHolder const& holder);

}  // namespace rclhelp

namespace rclhelp::image {

// The largest horizontal resolution of the holder's page images with a header; 0 when none.
int maxResolutionInImages(common::container::RclHolder const& holder);

}  // namespace rclhelp::image
