// Corrections of page images needed only for particular capture devices: the UV pages of one
// other maker's reader, and the UV and infrared pages of one camera family of the system's own
// readers (whose device codes are configured in camera_family_devices.h). They change the
// holder's images in place; the family's updates hand back the page as it was, for a revert.
#pragma once

#include <opencv2/core/mat.hpp>

#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"

namespace imagemanipulation {

// The UV corrections of device 0x10000002, unless its UV page is dull paper.
void thirdPartyDeviceImageCorrection(common::container::RclHolder& holder, eZAVO_DeviceTypes device);

}  // namespace imagemanipulation

namespace imagemanipulation::forCameraFamilyA {

// Whether the device code of `type` is one of the family's.
bool isFamilyADeviceType(int type);

// By the device record when there is one; else by "processParam"."deviceId" of the processing
// parameters (may be null) when that is not 0; else by the page resolution (18301 to 19684
// pixels per metre).
bool isFamilyADevice(common::container::RclHolder const& holder, char const* processParams);

// A family device whose device record does not say it is colour-calibrated.
bool isNeedPreprocessing(common::container::RclHolder const& holder, char const* processParams);

// Brightens the luminescent parts of the first UV page image; `saved` becomes the page before the
// update, or stays empty when the update did not run.
void uvLumUpdateForFamilyA(common::container::RclHolder const& holder, char const* processParams,
                           cv::Mat& saved);

// Stretches the contrast of the first infrared page image (its green channel, written back in
// the page's channel count); `saved` as above, but left as passed when the device needs no
// preprocessing.
void irContrastUpdateForFamilyA(common::container::RclHolder const& holder, char const* processParams,
                                cv::Mat& saved);

// Writes `saved` back over the first page image of `light` when it has that image's layout.
void revertSourceForFamilyA(common::container::RclHolder const& holder, cv::Mat const& saved,
                            eZAVO_Lights light);

// Replaces a small bright red spot in the middle of the page by the page's mean colour.
void removeRedPoint(cv::Mat const& image, int ppm);
// With `local` the spot is looked for in a patch (x 50 %, y 42 %, side 4 % of the width) and
// painted over in the image; without it, in the whole red plane, and masked out of `out`, a
// one-channel image of the image's size.
void removeRedPoint(cv::Mat const& image, int ppm, bool local, cv::Mat& out);

}  // namespace imagemanipulation::forCameraFamilyA
