// Page-image geometry and device type of a result list. Every size question goes through one
// scan of the page images so that all callers agree on which image a result's size comes from.
#include "rclhelp/image_geometry.h"

#include <cstdint>
#include <unordered_set>

#include "common/container/bitmap_info.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device.h"
#include "common/container/vendor_enums.h"

namespace rclhelp {

namespace {

constexpr int kRawImage = 1;
constexpr int kOriginalResolution = 75;
// Each device query reads records of this type, but they choose differently: firstDevice looks for
// the first one with a payload, while deviceId reads the first one only.
constexpr int kDeviceType = 82;
// This value is also in the set of isThirdPartyDevice, so such a device answers true to both
// questions.
constexpr int kAuthSafeModeDevice = 0x10000007;

// The cast does not check the record type. Callers test result_type first, or knowingly accept
// whatever record they were given, as the single-record imageParameters does.
TRawImageContainer const* rawImage(TResultContainer const& container) {
    return static_cast<TRawImageContainer const*>(container.buffer);
}

// Null covers both a missing payload and a payload without bitmap information. The pointer leads
// into the record's own data, so it is valid only as long as that data is.
tagBITMAPINFOHEADER const* header(TResultContainer const& container) {
    TRawImageContainer const* const image = rawImage(container);
    return image != nullptr && image->bmi != nullptr ? &image->bmi->bmiHeader : nullptr;
}

// found separates "no page image with a payload" from "an image whose values are zero", which the
// numbers alone cannot tell apart.
struct ScanResult {
    bool found = false;
    int width = 0;
    int height = 0;
    int resolution = 0;
};

// Each page image with a payload replaces the previous values as a whole, and the scan stops at
// the first one with both sides non-zero. An image of 800 by 0 at 5000 followed by one of 1000 by
// 600 at 8000 yields the second; the first on its own yields 800 by 0 at 5000.
ScanResult firstImageScan(TResultContainerList const& list) {
    ScanResult result;
    if (list.List == nullptr) {
        return result;
    }
    for (uint32_t i = 0; i < list.Count; ++i) {
        TResultContainer const& container = list.List[i];
        if (container.result_type != kRawImage || container.buffer == nullptr) {
            continue;
        }
        // Starting again from zeros keeps the width, height and resolution from being mixed
        // between two images when the later one has no header.
        result = ScanResult{true, 0, 0, 0};
        if (tagBITMAPINFOHEADER const* const bmih = header(container)) {
            result.width = bmih->biWidth;
            result.height = bmih->biHeight;
            result.resolution = bmih->biXPelsPerMeter;
        }
        if (result.width != 0 && result.height != 0) {
            break;
        }
    }
    return result;
}

TDeviceType const* firstDevice(TResultContainerList const& list) {
    if (list.List == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < list.Count; ++i) {
        if (list.List[i].result_type == kDeviceType && list.List[i].buffer != nullptr) {
            return static_cast<TDeviceType const*>(list.List[i].buffer);
        }
    }
    return nullptr;
}

// With no image to compare, or just one, the answer is true. Images without a header or without
// pixels are left out of the comparison.
bool sameSize(std::vector<TResultContainer*> const& containers) {
    bool haveReference = false;
    int width = 0;
    int height = 0;
    for (TResultContainer const* container : containers) {
        if (container == nullptr || container->result_type != kRawImage) {
            continue;
        }
        TRawImageContainer const* const image = rawImage(*container);
        if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
            continue;
        }
        tagBITMAPINFOHEADER const& bmih = image->bmi->bmiHeader;
        if (!haveReference) {
            // An image of zero width cannot become the reference and is skipped while none is set.
            // Once there is a reference, such an image is compared like the others and makes the
            // answer false.
            if (bmih.biWidth == 0) {
                continue;
            }
            haveReference = true;
            width = bmih.biWidth;
            height = bmih.biHeight;
        } else if (bmih.biWidth != width || bmih.biHeight != height) {
            return false;
        }
    }
    return true;
}

// Lets a plain list use the functions written for record pointers. The pointers refer to the
// list's own array and must not outlive it; a list without an array gives an empty vector.
std::vector<TResultContainer*> pointersOf(TResultContainerList const& list) {
    std::vector<TResultContainer*> pointers;
    if (list.List != nullptr) {
        pointers.reserve(list.Count);
        for (uint32_t i = 0; i < list.Count; ++i) {
            pointers.push_back(&list.List[i]);
        }
    }
    return pointers;
}

}  // namespace

// Callers should initialise both outputs, since they keep their old values when no page image has
// a payload. updateImageDpiByDocId relies on this by starting from zeros.
void imageParameters(TResultContainerList const& list, int& resolution, tagSIZE& size) {
    ScanResult const scan = firstImageScan(list);
    if (scan.found) {
        resolution = scan.resolution;
        size = tagSIZE{scan.width, scan.height};
    }
}

// In contrast to the list overload, the outputs are cleared first, so they are defined on each
// path. resolution may be null when only the size is wanted.
void imageParameters(TResultContainer const* container, tagSIZE& size, int* resolution) {
    size = tagSIZE{0, 0};
    if (resolution != nullptr) {
        *resolution = 0;
    }
    if (container == nullptr) {
        return;
    }
    if (tagBITMAPINFOHEADER const* const bmih = header(*container)) {
        size = tagSIZE{bmih->biWidth, bmih->biHeight};
        if (resolution != nullptr) {
            *resolution = bmih->biXPelsPerMeter;
        }
    }
}

tagSIZE imageSize(TResultContainerList const& list) {
    ScanResult const scan = firstImageScan(list);
    return tagSIZE{scan.width, scan.height};
}

// The value may come from an image with a zero side when the scan finds no better one. The
// overload for record pointers skips such images and returns 0 instead.
int imageResolution(TResultContainerList const& list) {
    return firstImageScan(list).resolution;
}

int imageResolution(std::vector<TResultContainer*> const& containers) {
    for (TResultContainer const* container : containers) {
        if (container == nullptr || container->result_type != kRawImage) {
            continue;
        }
        tagBITMAPINFOHEADER const* const bmih = header(*container);
        if (bmih != nullptr && bmih->biWidth != 0 && bmih->biHeight != 0) {
            return bmih->biXPelsPerMeter;
        }
    }
    return 0;
}

int originalResolution(TResultContainerList const& list) {
    return originalResolution(pointersOf(list));
}

// For this record type buffer holds a number and not an address, so it must never be dereferenced.
// A null buffer simply reads as the value 0 and the search goes on.
int originalResolution(std::vector<TResultContainer*> const& containers) {
    for (TResultContainer const* container : containers) {
        if (container == nullptr || container->result_type != kOriginalResolution) {
            continue;
        }
        // The value lives in the pointer word itself.
        auto const value = static_cast<int>(reinterpret_cast<uintptr_t>(container->buffer));
        if (value != 0) {
            return value;
        }
    }
    return 0;
}

// Overwrites resolutions that are already set, so a caller that wants to keep them has to check
// first. The list is const, but the headers behind its buffers are changed. Both axes are written,
// although the readers here use only the horizontal one.
void setResolution(TResultContainerList const& list, int resolution) {
    if (list.List == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list.Count; ++i) {
        TResultContainer const& container = list.List[i];
        if (container.result_type != kRawImage) {
            continue;
        }
        auto* const image = static_cast<TRawImageContainer*>(container.buffer);
        if (image != nullptr && image->bmi != nullptr) {
            image->bmi->bmiHeader.biXPelsPerMeter = resolution;
            image->bmi->bmiHeader.biYPelsPerMeter = resolution;
        }
    }
}

bool checkImagesSize(TResultContainerList const& list) {
    return sameSize(pointersOf(list));
}

bool checkImagesSize(common::container::RclHolder const& holder) {
    return sameSize(holder.getRcList(kRawImage));
}

int imageSizeMM(TResultContainerList const& list, float& widthMM, float& heightMM) {
    widthMM = 0.0f;
    heightMM = 0.0f;
    ScanResult const scan = firstImageScan(list);
    // The resolution is the divisor below, so zero has to be ruled out first. This also covers a
    // list without page images, as the scan then returns zeros.
    if (scan.resolution == 0) {
        return 1;
    }
    auto const ppm = static_cast<float>(scan.resolution);
    // Pixels divided by pixels per metre give metres, and the factor 1000 turns them into
    // millimetres: 1284 pixels at 15000 pixels per metre are 85.6 mm.
    widthMM = static_cast<float>(scan.width) * 1000.0f / ppm;
    heightMM = static_cast<float>(scan.height) * 1000.0f / ppm;
    return 0;
}

// A record that itself holds -1 looks the same as no record. hasRealDeviceInfo treats the two
// alike as well.
int deviceType(TResultContainerList const& list) {
    TDeviceType const* const device = firstDevice(list);
    return device != nullptr ? static_cast<int>(device->devType) : -1;
}

int deviceTypeReal(TResultContainerList const& list) {
    int const type = deviceType(list);
    return type == -1 ? 0 : type;
}

// The values do not form an unbroken range: 0x10000003 is absent, so a range check could not
// replace the set. Neither 0 nor -1 is in it, so a result without a device record is not counted
// as third-party.
bool isThirdPartyDevice(int deviceType) {
    static std::unordered_set<int> const kOtherMakers{0x10000001, 0x10000002, 0x10000004, 0x10000005,
                                                      0x10000006, 0x10000007, 0x10000008, 0x10000009,
                                                      0x1000000A, 0x1000000B, 0x1000000C};
    return kOtherMakers.count(deviceType) != 0;
}

bool isThirdPartyDevice(TResultContainerList const& list) {
    return isThirdPartyDevice(deviceType(list));
}

bool isAuthSafeModeDevice(TResultContainerList const& list) {
    TDeviceType const* const device = firstDevice(list);
    return device != nullptr && static_cast<int>(device->devType) == kAuthSafeModeDevice;
}

bool hasRealDeviceInfo(common::container::RclHolder const& holder) {
    TDeviceType const* const device = firstDevice(holder);
    if (device != nullptr) {
        auto const type = static_cast<int>(device->devType);
        if (type != 0 && type != -1) {
            return true;
        }
    }
    // A type of 0 or -1 does not settle the matter; a non-zero device number is still enough. The
    // number comes from the first device record even if the type was read from a later one,
    // because deviceId does not search past a record without a payload.
    return deviceId(holder) != 0;
}

unsigned deviceId(common::container::RclHolder const& holder) {
    std::vector<TResultContainer*> const devices = holder.getRcList(kDeviceType);
    if (devices.empty() || devices.front()->buffer == nullptr) {
        return 0;
    }
    return static_cast<TDeviceType const*>(devices.front()->buffer)->devId;
}

}  // namespace rclhelp

namespace rclhelp::image {

int maxResolutionInImages(common::container::RclHolder const& holder) {
    // Starting at 0 means that zero and negative resolutions never win. The image sides are not
    // checked, so an image of zero width can still supply the maximum.
    int best = 0;
    for (TResultContainer const* container : holder.getRcList(kRawImage)) {
        TRawImageContainer const* const image = static_cast<TRawImageContainer const*>(container->buffer);
        if (image != nullptr && image->bmi != nullptr && image->bmi->bmiHeader.biXPelsPerMeter > best) {
            best = image->bmi->bmiHeader.biXPelsPerMeter;
        }
    }
    return best;
}

}  // namespace rclhelp::image
