// The builder keeps the values of each graphic field type in a map ordered by type; every string
// the values point to is duplicated into a store the builder owns, except the strings taken over
// from an existing Images result, which stay that result's. The finished record is deep-copied
// into the target holder, so nothing of the builder outlives the call.
#include "common/container/pages/images_result.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/copy_conventions.h"
#include "common/container/cv/raw_image_mat.h"
#include "common/container/fields/field_lookups.h"
#include "common/container/fields/field_types.h"
#include "common/container/lights.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/strings/base64.h"
#include "common/strings/string_utils.h"
#include "imaging/image_saving.h"
#include "rclhelp/container_filters.h"

namespace common::container {

namespace {

// Builds the Images result, type 37, from graphic fields and page images encoded as base64 JPEG,
// and separately joins the two page images of a format 2 document into one. The helper first takes
// over an existing Images result, then receives graphic fields and page images through addField,
// which replaces a matching value instead of adding a second one. record() then lays a plain
// record over the helper's lists. That record holds pointers into the helper and, for values taken
// over, into the old result, so it must be copied before either goes away.
constexpr uint32_t kPageImageField = 207;
constexpr int kChipImages = 103;
constexpr unsigned long kFloorQuality = 50;

// The buffer of each of these types is cast to TDocGraphicsInfo without a further check, so a type
// may be added only if it carries that record.
const std::vector<int> kGraphicResults = {103, 6, 19, 32, 35, 38};
// These two are read as TRawImageContainer instead.
const std::vector<int> kPageImages = {16, 1};

// The differences are taken in 64 bits because right minus left may not fit in 32 bits for extreme
// coordinates.
bool sameRect(const tagRECT& a, const tagRECT& b) {
    // As x, y, width and height.
    return a.left == b.left && a.top == b.top &&
           static_cast<int64_t>(a.right) - a.left == static_cast<int64_t>(b.right) - b.left &&
           static_cast<int64_t>(a.bottom) - a.top == static_cast<int64_t>(b.bottom) - b.top;
}

// addField leaves the origin all zero for results other than chip images, so between two such
// values this test passes and the rectangle decides.
bool sameOrigin(const TRfidOrigin& a, const TRfidOrigin& b) {
    return a.dg == b.dg && a.dgTag == b.dgTag && a.tagEntry == b.tagEntry && a.entryView == b.entryView;
}

// Owns the lists and the strings made here. A pointer returned by addField holds only until the
// next value of the same field type is added, because the list may then move.
class ImagesContainerHelper {
public:
    TImageFieldValue* addField(const std::string& text, const TDocGraphicField& field,
                               TResultContainer& container) {
        const auto type = static_cast<uint32_t>(container.result_type);
        registerSource(type);
        TImageFieldValue value{};
        value.value = duplicate(text);
        // Cleared on a replacement too; the caller sets it afterwards for chip images that have an
        // original.
        value.originalValue = nullptr;
        value.source = duplicate(getSourceName(type));
        value.containerType = type;
        value.pageIndex = static_cast<uint32_t>(container.page_idx);
        value.lightIndex = container.light;
        value.fieldRect = field.FieldRect;
        value.originalPageIndex = static_cast<uint32_t>(container.list_idx);
        if (container.result_type == kChipImages) {
            // Chip images carry their origin in the rectangle.
            value.rfidOrigin = {field.FieldRect.left, field.FieldRect.top, field.FieldRect.right,
                                field.FieldRect.bottom};
        }
        // Creates an empty list the first time a field type is seen.
        std::vector<TImageFieldValue>& values = fields_[static_cast<uint32_t>(field.FieldType)];
        for (TImageFieldValue& stored : values) {
            // A value is the same when result type, page, list index, light and origin agree, and
            // for anything but chip images also the rectangle. Chip images skip the rectangle
            // because its four numbers are already compared as the origin. Running the generation
            // again thus refreshes values instead of doubling them.
            const bool same =
                stored.containerType == value.containerType && stored.pageIndex == value.pageIndex &&
                stored.originalPageIndex == value.originalPageIndex &&
                stored.lightIndex == value.lightIndex && sameOrigin(stored.rfidOrigin, value.rfidOrigin) &&
                (container.result_type == kChipImages || sameRect(stored.fieldRect, value.fieldRect));
            if (same) {
                // Overwriting in place keeps the value's position in the list.
                stored = value;
                return &stored;
            }
        }
        values.push_back(value);
        return &values.back();
    }

    // The sources and fields of an existing result; its strings stay its own.
    void takeOver(const TImagesResult& existing) {
        for (size_t i = 0, n = walkCount(existing.availableSourceCount, existing.availableSourceList); i < n;
             ++i) {
            // Copies the entry with its name pointer, not the name's text.
            sources_.push_back(existing.availableSourceList[i]);
        }
        for (size_t i = 0, n = walkCount(existing.fieldCount, existing.fieldList); i < n; ++i) {
            const TImageField& field = existing.fieldList[i];
            const size_t count = walkCount(field.valueCount, field.valueList);
            // The list for this type is replaced, not extended, so the takeover belongs before the
            // first addField. Field names are not taken along, since record() makes them anew.
            fields_[field.fieldType].assign(field.valueList, field.valueList + count);
        }
    }

    char* duplicate(const std::string& text) {
        // The characters sit in arrays of their own, so pointers handed out earlier stay valid
        // while store_ grows.
        return StringUtils::duplicateNullTerminatedString(text, store_);
    }

    // The record over the builder's lists, valid while the builder lives unchanged.
    TImagesResult record() {
        // Starts afresh, so a second call does not list the fields twice.
        fieldList_.clear();
        for (auto& [type, values] : fields_) {
            TImageField field{};
            field.fieldType = type;
            field.fieldName =
                duplicate(common::field::graphicFieldName(static_cast<eGraphicFieldType>(type)));
            field.valueCount = static_cast<uint32_t>(values.size());
            // Points straight into the map's list; adding another value afterwards could leave
            // this pointer dangling.
            field.valueList = values.empty() ? nullptr : values.data();
            fieldList_.push_back(field);
        }
        TImagesResult result{};
        result.fieldCount = static_cast<uint32_t>(fieldList_.size());
        result.fieldList = fieldList_.empty() ? nullptr : fieldList_.data();
        result.availableSourceCount = static_cast<uint32_t>(sources_.size());
        result.availableSourceList = sources_.empty() ? nullptr : sources_.data();
        return result;
    }

private:
    void registerSource(uint32_t type) {
        // There is one entry for each result type, not for each name: types 1 and 16 are both
        // "VISUAL" and still give two sources.
        const bool known = std::any_of(sources_.begin(), sources_.end(), [type](const TImageSource& source) {
            return source.containerType == type;
        });
        if (!known) {
            sources_.push_back({duplicate(getSourceName(type)), type});
        }
    }

    std::vector<TImageSource> sources_;
    std::map<uint32_t, std::vector<TImageFieldValue>> fields_;
    // A member and not a local of record(), because the returned record points at it.
    std::vector<TImageField> fieldList_;
    std::vector<std::unique_ptr<char[]>> store_;
};

unsigned long jpegSizeLimit(const Json::Value& params) {
    // The short overload passes a null value, which ends here with 0, meaning no limit.
    if (!params.isObject() || !params.isMember("processParam")) {
        return 0;
    }
    const Json::Value& processParam = params["processParam"];
    if (!processParam.isObject()) {
        return 0;
    }
    // A missing member reads as null through the const operator and so gives 0. A value of 50000
    // becomes the limit; -1 or the text "50000" does not.
    const Json::Value& limit = processParam["jpegImageSizeMax"];
    // Only an unsigned whole number is a limit; anything else leaves the JPEGs unbounded.
    return limit.isUInt64() ? static_cast<unsigned long>(limit.asUInt64()) : 0;
}

bool hasPixels(const TRawImageContainer* image) {
    return image != nullptr && image->bmi != nullptr && image->bits != nullptr;
}

// The document format of the first recognised candidate's description; 3 (none) without one.
uint32_t documentFormat(const TResultContainerList& list) {
    for (size_t i = 0, n = walkCount(list.Count, list.List); i < n; ++i) {
        const TResultContainer& container = list.List[i];
        // The first record of type 9 decides alone: if it has no description the answer is 3, and
        // later ones are not tried.
        if (container.result_type != 9) {
            continue;
        }
        const auto* candidate = static_cast<const TOneCandidate*>(container.buffer);
        if (candidate == nullptr || candidate->FDSIDList == nullptr) {
            return 3;
        }
        return candidate->FDSIDList->dFormat;
    }
    return 3;
}

// The horizontal resolution of the first page image with a size; 0 when there is none.
int resolutionOf(const std::vector<TResultContainer*>& containers) {
    for (const TResultContainer* container : containers) {
        if (container == nullptr || container->result_type != 1 || container->buffer == nullptr) {
            continue;
        }
        const auto* image = static_cast<const TRawImageContainer*>(container->buffer);
        if (image->bmi != nullptr && image->bmi->bmiHeader.biWidth != 0 &&
            image->bmi->bmiHeader.biHeight != 0) {
            return image->bmi->bmiHeader.biXPelsPerMeter;
        }
    }
    return 0;
}

}  // namespace

std::string getSourceName(unsigned resultType) {
    // Many types share a name, and addField stores the type number beside it to keep them apart.
    // Types without a case, such as 37, are "UNKNOWN".
    switch (resultType) {
        case 1:
        case 2:
        case 6:
        case 16:
        case 17:
        case 27:
            return "VISUAL";
        case 3:
        case 7:
            return "MRZ";
        case 5:
        case 18:
        case 19:
            return "BARCODE";
        case 25:
        case 26:
            return "MAGNETIC";
        case 29:
        case 38:
            return "FINGERPRINT";
        case 32:
            return "LIVE";
        case 35:
            return "EXTERNAL";
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
            return "RFID";
        default:
            return "UNKNOWN";
    }
}

void generateImagesContainer(const RclHolder& source, RclHolder& target) {
    generateImagesContainer(Json::Value(), source, target);
}

void generateImagesContainer(const Json::Value& params, const RclHolder& source, RclHolder& target) {
    const unsigned long limit = jpegSizeLimit(params);
    ImagesContainerHelper helper;

    // Only the first existing Images result is taken over. Its strings are not duplicated, so it
    // has to stay in the source until the new record has been copied.
    const std::vector<TResultContainer*> existing = source.getRcList(37);
    if (!existing.empty() && existing.front()->buffer != nullptr) {
        helper.takeOver(*static_cast<const TImagesResult*>(existing.front()->buffer));
    }

    const TResultContainerList& sourceList = source;
    for (TResultContainer* container : source.getRcList(kGraphicResults)) {
        const auto* info = static_cast<const TDocGraphicsInfo*>(container->buffer);
        if (info == nullptr) {
            continue;
        }
        for (size_t i = 0, n = walkCount(info->nFields, info->pArrayFields); i < n; ++i) {
            const TDocGraphicField& field = info->pArrayFields[i];
            // Fields without a bitmap header or bits have nothing to encode and get no value.
            if (!hasPixels(&field.image)) {
                continue;
            }
            TImageFieldValue* stored =
                helper.addField(common::toBase64(field.image, limit, kFloorQuality), field, *container);
            const int type = container->result_type;
            // Of the types in kGraphicResults, 103 is the one that passes this test. The
            // rectangle's left then holds the data file type, which together with the field type
            // finds the original image.
            if ((type >= 101 && type <= 105) || type == 48 || type == 109) {
                const TOriginalRFIDGraphics* original = common::field::findGraphicFieldRfid(
                    sourceList, static_cast<eGraphicFieldType>(field.FieldType),
                    static_cast<eRFID_DataFile_Type>(field.FieldRect.left));
                if (original != nullptr) {
                    const unsigned char* bytes = original->Buffer;
                    // An original found without bytes is recorded as an empty text, whereas
                    // originalValue stays null when no original is found.
                    const std::string text = bytes == nullptr
                                                 ? std::string()
                                                 : base64::Encoder(bytes, original->Buf_Length).toString();
                    stored->originalValue = helper.duplicate(text);
                }
            }
        }
    }

    std::vector<TResultContainer*> pages = source.getRcList(kPageImages);
    // The preferred order is the white lights, then the infrared ones, then 128. Values are
    // appended in the order of the loop below, so this sort also orders the new page images in the
    // result.
    if (pages.size() >= 2) {
        std::vector<eZAVO_Lights> order = quorvex::light::whiteAndIrGroup();
        order.push_back(static_cast<eZAVO_Lights>(128));
        rclhelp::sort(pages, order);
    }
    for (TResultContainer* container : pages) {
        const auto* image = static_cast<const TRawImageContainer*>(container->buffer);
        if (!hasPixels(image)) {
            continue;
        }
        // The rectangle stays all zero, so page images are told apart by result type, page, list
        // index and light alone.
        TDocGraphicField pageField{};
        pageField.FieldType = kPageImageField;
        helper.addField(common::toBase64(*image, limit, kFloorQuality), pageField, *container);
    }

    // Taken after the last addField, since the record points into lists that a further value could
    // move.
    TImagesResult record = helper.record();
    TResultContainer container{};
    container.result_type = 37;
    container.buf_length = 8;
    container.buffer = &record;
    // Copied before the old results go, since the source may be the target.
    RclHolder copy;
    copy.addCopy(container);
    // Must come after addCopy: when source and target are the same holder, this drops the record
    // whose strings the new one still used.
    target.remove(37);
    copy.moveTo(target);
}

int generateId3x2Image(RclHolder& holder) {
    const TResultContainerList& list = holder;
    // A return of 1 means that no image was added and the holder is as before; 0 means the joined
    // image was stored.
    if (documentFormat(list) != 2) {
        return 1;
    }
    // Narrowing to images and candidates first means that pages holding only other results do not
    // count towards the two required below.
    RclHolder imagesAndCandidates(holder.getRcList(std::vector<int>{1, 9}), true);
    const rclhelp::RclHolders pages = rclhelp::splitByPage(imagesAndCandidates);
    // Exactly two pages are needed, each with a candidate record of its own.
    if (pages.size() != 2 || !pages[0]->hasRc(9) || !pages[1]->hasRc(9)) {
        return 1;
    }
    const std::vector<eZAVO_Lights> white = quorvex::light::whiteGroup();
    const std::vector<TResultContainer*> firstImages = pages[0]->getRcList(1, white);
    const std::vector<TResultContainer*> secondImages = pages[1]->getRcList(1, white);
    if (firstImages.empty() || secondImages.empty()) {
        return 1;
    }
    const cv::Mat first = wrapByMat(*firstImages.front());
    const cv::Mat second = wrapByMat(*secondImages.front());
    // Pages of different pixel formats cannot share one matrix.
    if (first.empty() || second.empty() || first.type() != second.type()) {
        return 1;
    }
    // The wider page sets the size and resolution for both, and on equal widths the first page
    // does. Pages of 1000 x 700 and 1200 x 800 are both scaled to 1200 x 800 and make a joined
    // image of 1200 x 1600.
    int width = first.cols;
    int height = first.rows;
    int resolution = resolutionOf(firstImages);
    if (second.cols > first.cols) {
        width = second.cols;
        height = second.rows;
        resolution = resolutionOf(secondImages);
    }
    cv::Mat joined(2 * height, width, first.type(), cv::Scalar::all(0));
    // The first page fills the rows from 0 and the second the rows from height on: with a height
    // of 800, rows 0 to 799 and 800 to 1599.
    cv::Mat lower = joined.rowRange(0, height);
    cv::Mat upper = joined.rowRange(height, 2 * height);
    // The target already has the requested size and pixel type, so OpenCV writes into the rows of
    // joined. With any difference it would allocate a new matrix and leave joined black, which is
    // why the types were compared above.
    cv::resize(first, lower, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    cv::resize(second, upper, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);

    RawImagePtr image = copyMatToRic(joined, resolution, resolution);
    TResultContainer container{};
    container.result_type = 1;
    container.buf_length = 8;
    container.buffer = image.get();
    // The holder takes over the image here. The smart pointer lets go only after the call has
    // returned, so the image is still freed if adding throws.
    TResultContainer* stored = holder.addWithOwnership(container);
    image.release();
    // Light and page are set on the record in the holder, since changing the local container would
    // no longer affect it.
    stored->light = 6;
    stored->page_idx = 2;
    return 0;
}

}  // namespace common::container

namespace common {

std::string toBase64(const TRawImageContainer& image, unsigned long maxBytes, unsigned long minQuality) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    imaging::WriteToBufferAsJpeg(image, &bytes, &length, 85, maxBytes, minQuality);
    // A failed write shows as no bytes or no length and gives an empty text.
    // generateImagesContainer does not test for that, so the value is then stored with empty text.
    if (bytes == nullptr || length == 0) {
        return {};
    }
    // The JPEG block belongs to the imaging layer's per-thread pool.
    return base64::Encoder(bytes, length).toString();
}

}  // namespace common
