// Identification element records. Images are copied and released through the container model;
// pointer members of the packed records are read into locals before use.
#include "legacy/ident_result.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/raw_image.h"
#include "common/container/records_authenticity_copy.h"
#include "imageanalysis/qcvmat.h"
#include "imageanalysis/raw_image_container.h"
#include "legacy/authenticity_check.h"

namespace {

// The result value that free() leaves in a CIdentResult.
constexpr uint32_t notDetermined = 2;
// Point lists with more entries than this are not copied by addArea; the area itself is still
// added.
constexpr int32_t largestPointCount = 9999;

// Demands non-negative edges and a real width and height. This also refuses the all-zero
// rectangle, which the area list uses to mark emptied entries.
bool validArea(tagRECT const& r) {
    return r.left >= 0 && r.top >= 0 && r.right >= 0 && r.bottom >= 0 && r.left < r.right && r.top < r.bottom;
}

// Recognises an entry that a merge has emptied, since no area passes validArea with all edges
// zero.
bool isEmpty(tagRECT const& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Takes over the header and pixels of a new image of `m`; false when none comes out.
bool takeMat(cv::Mat const& m, int resolution, TRawImageContainer& target) {
    common::container::RawImagePtr made = common::container::copyMatToRic(m, resolution);
    // Checked before the target is touched, so a failed conversion leaves the previous image in
    // place.
    if (!made || made->bmi == nullptr) {
        return false;
    }
    common::container::Clear(target);  // the previous image is released, not dropped
    target.bmi = made->bmi;
    target.bits = made->bits;
    // The blocks now belong to target. The temporary has to let go of them, or they would have two
    // owners.
    made->bmi = nullptr;
    made->bits = nullptr;
    return true;
}

// The matrix turned upside down, as a bitmap in `target`.
void imageFromPatch(cv::Mat const& patch, TRawImageContainer& target) {
    // A flip code of 0 mirrors around the horizontal axis, so the rows change order and the
    // columns stay.
    cv::Mat flipped;
    cv::flip(patch, flipped, 0);
    RawImageContainer converted;
    qcvmat::QCVMat::load(flipped, 0, &converted);
    // The pixels are duplicated because `converted` ends with this function. The cast relies on
    // RawImageContainer having the layout of the plain record.
    common::container::Duplicate(reinterpret_cast<TRawImageContainer const*>(&converted), target);
}

}  // namespace

// ---- CIdentResult -------------------------------------------------------------------------------

CIdentResult::CIdentResult() : TIdentResult() {}

CIdentResult::~CIdentResult() {
    free();
}

// Releases what the record owns and returns it to its starting state, ready for reuse. The release
// must come before the memset, which wipes the pointers.
int CIdentResult::free() {
    removeAllAreas();
    common::container::Clear(Image);
    common::container::Clear(EtalonImage);
    const uint32_t keep = notDetermined;
    std::memset(static_cast<TIdentResult*>(this), 0, sizeof(TIdentResult));
    // The memset left 0 here, which is a different result from "not determined".
    Result = keep;
    return 0;
}

int CIdentResult::removeAllAreas() {
    TAreaArray* areas = AreaList;
    if (areas != nullptr) {
        // The contents go first, then the array record itself. AreaList is set to null afterwards,
        // so a second call finds nothing to release.
        common::container::Delete(areas);
        delete areas;
    }
    AreaList = nullptr;
    return 0;
}

int CIdentResult::setElementResult(eCheckResult result) {
    ElementResult = static_cast<uint16_t>(result);
    return 0;
}

int CIdentResult::setElementDiagnose(eCheckDiagnose diagnose) {
    ElementDiagnose = static_cast<uint16_t>(diagnose);
    return 0;
}

int CIdentResult::setLight(eZAVO_Lights light) {
    LightIndex = static_cast<uint32_t>(light);
    return 0;
}

// Values above 2 return 1 and leave the stored result as it was.
int CIdentResult::setResult(int result) {
    if (result > 2) {
        return 1;
    }
    Result = static_cast<uint32_t>(result);
    return 0;
}

// Writes the same PercentValue as setPercentValue, so the later call wins. It returns the value it
// was given and not a status code.
int CIdentResult::setVisibility(int value) {
    PercentValue = static_cast<uint32_t>(value);
    return value;
}

int CIdentResult::setPercentValue(int value) {
    // As unsigned, -1 becomes 4294967295, so this one comparison refuses negative values as well
    // as those above 100.
    if (static_cast<uint32_t>(value) > 100) {
        return 10;
    }
    PercentValue = static_cast<uint32_t>(value);
    return 0;
}

int CIdentResult::setRect(tagRECT rect) {
    if (rect.top < 0 || rect.left < 0 || rect.right <= 0 || rect.bottom <= 0) {
        return 3;
    }
    Area = rect;
    return 0;
}

int CIdentResult::loadImage(TRawImageContainer const& image) {
    common::container::Duplicate(&image, Image);
    return 0;
}

int CIdentResult::loadEtalonImage(TRawImageContainer const& image) {
    common::container::Duplicate(&image, EtalonImage);
    return 0;
}

// Returns -1 when no image can be made from the matrix, and the image held before then stays.
int CIdentResult::loadImage(cv::Mat const& m, int resolution) {
    return takeMat(m, resolution, Image) ? 0 : -1;
}

int CIdentResult::loadEtalonImage(cv::Mat const& m, int resolution) {
    return takeMat(m, resolution, EtalonImage) ? 0 : -1;
}

bool CIdentResult::hasEtalonImg() const {
    tagBITMAPINFO const* header = EtalonImage.bmi;
    unsigned char const* bits = EtalonImage.bits;
    // The height is compared with zero and not tested for being positive, because a top-down
    // bitmap stores it as a negative number.
    return header != nullptr && bits != nullptr && header->bmiHeader.biWidth != 0 &&
           header->bmiHeader.biHeight != 0;
}

// The map is ordered by key: the patch with the lowest key becomes the etalon image and the one
// with the highest key the image. A single patch serves as both.
int CIdentResult::fillImagesFromPatch(std::map<int, cv::Mat> const& patches) {
    if (patches.empty()) {
        return -1;
    }
    imageFromPatch(patches.begin()->second, EtalonImage);
    imageFromPatch(patches.rbegin()->second, Image);
    return 0;
}

// Adds a rectangle to the area list or lets an existing area absorb it. An invalid rectangle
// returns -1. When a merge took place, Count stays the same; otherwise both parallel arrays are
// rebuilt one entry longer, with the new area last.
int CIdentResult::addArea(tagRECT rect, TPointArraySDK const* points) {
    if (!validArea(rect)) {
        return -1;
    }
    TAreaArray* areas = AreaList;
    const int32_t count = areas == nullptr ? 0 : areas->Count;
    tagRECT* rects = areas == nullptr ? nullptr : areas->List;
    bool merged = false;
    for (int32_t i = 0; i < count && rects != nullptr; ++i) {
        // Emptied entries are skipped, or a new area could be merged into a slot that no longer
        // stands for anything.
        if (isEmpty(rects[i]) || CheckRectsLocations(rects[i], rect) != 1) {
            continue;
        }
        merged = true;
        // The grown area may now reach others: they join it and stay behind as empty entries.
        for (int32_t j = 0; j < count; ++j) {
            // Entries emptied by an earlier merge stay out of it.
            if (j == i || isEmpty(rects[j])) {
                continue;
            }
            if (CheckRectsLocations(rects[i], rects[j]) == 1) {
                // The entry is zeroed and not removed, because List and Points share their indices
                // and Count.
                rects[j] = tagRECT{};
            }
        }
    }
    if (merged) {
        return 0;
    }
    // The first area creates the list record, zeroed, so its Count starts from 0.
    if (areas == nullptr) {
        areas = new TAreaArray{};
        AreaList = areas;
    }
    auto* freshRects = new tagRECT[static_cast<size_t>(count) + 1]();
    auto* freshPoints = new TPointArraySDK[static_cast<size_t>(count) + 1]();
    if (rects != nullptr) {
        std::copy(rects, rects + count, freshRects);
    }
    TPointArraySDK* oldPoints = areas->Points;
    if (oldPoints != nullptr) {
        std::copy(oldPoints, oldPoints + count, freshPoints);  // the point lists move
    }
    freshRects[count] = rect;
    // Missing points, or a count outside 0 to 9999, leave the new entry with the zeroed point
    // record it was created with.
    if (points != nullptr && points->PointsList != nullptr && points->PointCount >= 0 &&
        points->PointCount <= largestPointCount) {
        common::container::Duplicate(points, freshPoints[count]);
    }
    // Only the two arrays of records are freed. The point lists the old records referred to are
    // now held by freshPoints.
    delete[] rects;
    delete[] oldPoints;
    areas->List = freshRects;
    areas->Points = freshPoints;
    areas->Count = count + 1;
    return 0;
}

// ---- CPhotoIdentResult --------------------------------------------------------------------------

CPhotoIdentResult::CPhotoIdentResult() : TPhotoIdentResult() {}

CPhotoIdentResult::~CPhotoIdentResult() {
    free();
}

// Leaves the release of the whole record to the container model, which handles all of its members
// in one call.
int CPhotoIdentResult::free() {
    common::container::Delete(static_cast<TPhotoIdentResult*>(this));
    return 0;
}

int CPhotoIdentResult::setLight(int light) {
    LightIndex = light;
    return 0;
}

int CPhotoIdentResult::setElementDiagnose(eCheckDiagnose diagnose) {
    ElementDiagnose = static_cast<uint16_t>(diagnose);
    return 0;
}

int CPhotoIdentResult::setResult(int result) {
    if (result > 2) {
        return 1;
    }
    Result = static_cast<uint32_t>(result);
    return 0;
}

int CPhotoIdentResult::setElementResult(int result) {
    if (result > 2) {
        return 1;
    }
    ElementResult = static_cast<uint16_t>(result);
    return 0;
}

// The rectangle needs width and height: left 0, top 0, right 10, bottom 5 is accepted, while equal
// left and right edges give 3 and the old area stays.
int CPhotoIdentResult::setRect(tagRECT rect) {
    if (!(0 <= rect.left && rect.left < rect.right && 0 <= rect.top && rect.top < rect.bottom)) {
        return 3;
    }
    Area = rect;
    return 0;
}

int CPhotoIdentResult::loadSourceImage(TRawImageContainer const& image) {
    if (&image != &SourceImage) {
        common::container::Duplicate(&image, SourceImage);
    }
    return 0;
}

// Takes ownership of the header, which must come from new unsigned char[], because it is later
// freed with delete[] as bytes. Null returns 4 and changes nothing.
int CPhotoIdentResult::setSourceImageBmiPointer(tagBITMAPINFO* header) {
    if (header == nullptr) {
        return 4;
    }
    tagBITMAPINFO* old = SourceImage.bmi;
    // Setting the same pointer again must not free the block that is about to be stored.
    if (old != header) {
        delete[] reinterpret_cast<unsigned char*>(old);  // taken over blocks replace, never leak
    }
    SourceImage.bmi = header;
    return 0;
}

// Ownership of the pixels passes to the record under the same terms: they must come from new
// unsigned char[], and null returns 5.
int CPhotoIdentResult::setSourceImageBitsPointer(unsigned char* bits) {
    if (bits == nullptr) {
        return 5;
    }
    unsigned char* old = SourceImage.bits;
    if (old != bits) {
        delete[] old;
    }
    SourceImage.bits = bits;
    return 0;
}

int CPhotoIdentResult::loadSourceImageBmi(tagBITMAPINFO const* header) {
    if (header == nullptr) {
        return 4;
    }
    // Copied before the old block is freed, so the header may be the record's own. Exactly
    // sizeof(tagBITMAPINFO) bytes are taken, and nothing stored behind the struct comes along.
    auto* copy = new unsigned char[sizeof(tagBITMAPINFO)];
    std::memcpy(copy, header, sizeof(tagBITMAPINFO));
    delete[] reinterpret_cast<unsigned char*>(SourceImage.bmi);
    SourceImage.bmi = reinterpret_cast<tagBITMAPINFO*>(copy);
    return 0;
}

int CPhotoIdentResult::loadSourceImageBits(unsigned char const* bits, size_t len) {
    if (bits == nullptr) {
        return 5;
    }
    // The caller vouches that len bytes can be read. Here too the copy precedes the delete, so
    // bits may point into the current pixels.
    auto* copy = new unsigned char[len];
    std::memcpy(copy, bits, len);
    delete[] SourceImage.bits;
    SourceImage.bits = copy;
    return 0;
}

// An index out of range falls back to the first image: with two images, 5 gives image 0. Null is
// returned only when there is no array. The pointer leads into the array that addResultImage
// replaces, so it must not be kept across such a call.
TRawImageContainer* CPhotoIdentResult::getResultImage(int i) const {
    TRawImageContainer* images = ResultImages.Images;
    if (images == nullptr) {
        return nullptr;
    }
    return (i >= 0 && i < ResultImages.Count) ? &images[i] : &images[0];
}

// Appends a copy of the image by moving the existing records to an array one longer. An image
// without a header returns 4 and one without pixels returns 5, before anything is allocated.
int CPhotoIdentResult::addResultImage(TRawImageContainer const& image) {
    if (image.bmi == nullptr) {
        return 4;
    }
    if (image.bits == nullptr) {
        return 5;
    }
    const int32_t count = ResultImages.Count;
    TRawImageContainer* old = ResultImages.Images;
    auto* fresh = new TRawImageContainer[static_cast<size_t>(count) + 1]();
    // The new image is copied first: it may be one of the result images themselves.
    common::container::Duplicate(&image, fresh[count]);
    for (int32_t i = 0; i < count && old != nullptr; ++i) {
        fresh[i] = old[i];  // the blocks move with their records
    }
    delete[] old;
    ResultImages.Images = fresh;
    ResultImages.Count = count + 1;
    return 0;
}

int CPhotoIdentResult::getFieldType(int i) const {
    int32_t const* types = FieldTypesList;
    // The sign is tested first, because the cast would turn a negative index into a large unsigned
    // one. Outside the list the answer is -1.
    if (types == nullptr || i < 0 || static_cast<uint32_t>(i) >= FieldTypesCount) {
        return -1;
    }
    return types[i];
}

// Grows the list by one on each call and does not look for duplicates, so adding a type twice
// gives two entries.
int CPhotoIdentResult::addFieldType(unsigned type) {
    const uint32_t count = FieldTypesCount;
    int32_t* old = FieldTypesList;
    auto* fresh = new int32_t[static_cast<size_t>(count) + 1]();
    if (old != nullptr) {
        std::copy(old, old + count, fresh);
    }
    fresh[count] = static_cast<int32_t>(type);
    delete[] old;
    FieldTypesList = fresh;
    FieldTypesCount = count + 1;
    return 0;
}
