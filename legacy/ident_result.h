// Wrappers that are the recognition library's image- and photo-identification element records
// byte for byte: result words, areas with point lists, and the images they own (the checked
// image and its reference, or a source image with result images and field types).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>

#include <opencv2/core/mat.hpp>

#include "common/container/records_authenticity.h"
#include "common/container/vendor_enums.h"

class CIdentResult : public TIdentResult {
public:
    CIdentResult();
    ~CIdentResult();
    CIdentResult(CIdentResult const&) = delete;
    CIdentResult& operator=(CIdentResult const&) = delete;

    // Removes the areas, releases both images, zeroes the rest and sets the result word to 2.
    int free();
    int removeAllAreas();
    int setElementResult(eCheckResult result);
    int setElementDiagnose(eCheckDiagnose diagnose);
    int setLight(eZAVO_Lights light);
    // 1, storing nothing, above 2.
    int setResult(int result);
    int setVisibility(int value);
    // 10, storing nothing, above 100.
    int setPercentValue(int value);
    // 3, storing nothing, for a negative top or left or a right or bottom not above 0.
    int setRect(tagRECT rect);

    int getResult() const { return static_cast<int>(Result); }
    int getElementResult() const { return ElementResult; }
    int getElementDiagnose() const { return ElementDiagnose; }
    int getLight() const { return static_cast<int>(LightIndex); }
    int visibility() const { return static_cast<int>(PercentValue); }
    int getPercentValue() const { return static_cast<int>(PercentValue); }
    int featureType() const { return ElementType; }
    tagRECT* getRect() { return &Area; }
    TRawImageContainer* getImage() { return &Image; }
    TRawImageContainer* getEtalonImage() { return &EtalonImage; }
    TAreaArray* getAreaList() const { return AreaList; }

    // Deep copies; the previous image is released.
    int loadImage(TRawImageContainer const& image);
    int loadEtalonImage(TRawImageContainer const& image);
    // A bitmap of the matrix (rows in matrix order) with the resolution; -1 when none comes out.
    int loadImage(cv::Mat const& m, int resolution);
    int loadEtalonImage(cv::Mat const& m, int resolution);
    bool hasEtalonImg() const;
    // The reference image from the smallest key's matrix and the image from the largest key's,
    // both turned upside down; -1 for no patches.
    int fillImagesFromPatch(std::map<int, cv::Mat> const& patches);
    // -1 for an invalid rectangle; merges it into near areas (which then absorb each other), or
    // appends it with a copy of `points`.
    int addArea(tagRECT rect, TPointArraySDK const* points);
};

static_assert(std::is_standard_layout_v<CIdentResult>);
static_assert(sizeof(CIdentResult) == 72);

class CPhotoIdentResult : public TPhotoIdentResult {
public:
    CPhotoIdentResult();
    ~CPhotoIdentResult();
    CPhotoIdentResult(CPhotoIdentResult const&) = delete;
    CPhotoIdentResult& operator=(CPhotoIdentResult const&) = delete;

    int free();
    int setLight(int light);
    int setElementDiagnose(eCheckDiagnose diagnose);
    // 1, storing nothing, above 2.
    int setResult(int result);
    int setElementResult(int result);
    // 3 unless 0 <= left < right and 0 <= top < bottom.
    int setRect(tagRECT rect);
    int loadSourceImage(TRawImageContainer const& image);
    // Take the pointers themselves (the record owns them afterwards); 4 or 5 for null.
    int setSourceImageBmiPointer(tagBITMAPINFO* header);
    int setSourceImageBitsPointer(unsigned char* bits);
    // Copies of 1064 header bytes, or of `len` pixel bytes; 4 or 5 for null.
    int loadSourceImageBmi(tagBITMAPINFO const* header);
    int loadSourceImageBits(unsigned char const* bits, size_t len);
    // Image i for 0 <= i < Count, else image 0.
    TRawImageContainer* getResultImage(int i) const;
    // 4 without a header, 5 without pixels; else a copy appended.
    int addResultImage(TRawImageContainer const& image);
    // Field type i, or -1.
    int getFieldType(int i) const;
    int addFieldType(unsigned type);
};

static_assert(std::is_standard_layout_v<CPhotoIdentResult>);
static_assert(sizeof(CPhotoIdentResult) == 76);
