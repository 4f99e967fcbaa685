// Issue dates of conflicting documents and description fields placed in the page image.
#include "rclhelp/docfields/description_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/container/jsoncpp_checked.h"
#include "common/container/fields/text_doc.h"
#include "common/container/records_text.h"
#include "common/document/date_format.h"
#include "common/document/date_parse/date_parse.h"
#include "common/document/date_utils.h"
#include "common/resources/resource_lookup.h"
#include "common/strings/transform/string_transform.h"
#include "common/system/date_time.h"
#include "imageanalysis/qcv_rect.h"
#include "legacy/core/real_rect.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/document/layer_shift.h"

namespace rclhelp::docdesc {
namespace {

using common::jsoncpp::checked::documentOf;
using common::jsoncpp::checked::intOf;
using common::jsoncpp::checked::memberOf;

using common::container::RclHolder;

constexpr int kRawImage = 1;
constexpr int kVisualText = 17;
constexpr int kDateOfIssue = 4;
constexpr int kMainPortrait = 201;
// Days from 30 December 1899 are day numbers less this one.
constexpr long kJdnOf30121899 = 2415019;
// Passed unchanged to applyShift for each placed field, so portraits and barcodes are moved under
// the same bound.
constexpr float kShiftProbability = 0.65f;

// Texts as they are; numbers and booleans as jsoncpp writes them; anything else is empty.
std::string textOf(Json::Value const* value) {
    // jsoncpp throws when an object or array is asked for as a string, so these are turned away
    // before asString.
    if (value == nullptr || value->isNull() || value->isObject() || value->isArray()) {
        return {};
    }
    return value->asString();
}

// Shared by the face search and the portrait count, so both regard the same entries as portraits.
bool isPortrait(int fieldType) {
    return fieldType == 201 || fieldType == 210 || fieldType == 212;
}

// Returns a copy that the caller owns. A given description is used even when it is empty; only a
// null pointer leads to the holder, whose description is read into a fresh value because that
// reader does not clear its target.
Json::Value descriptionOf(RclHolder const& holder, Json::Value const* given) {
    if (given != nullptr) {
        return *given;
    }
    Json::Value description;
    getDocDescFromContainer(holder, description);
    return description;
}

// The description's list under "document", or null when the description lacks it.
Json::Value const* documentList(Json::Value const& description, char const* key) {
    // The result points into `description`, which therefore has to outlive it; callers keep the
    // copy from descriptionOf in a local for that reason. A plain number or string under the key
    // has no elements in jsoncpp, so a loop over it ends at once.
    if (!description.isObject() || description.isNull()) {
        return nullptr;
    }
    Json::Value const* const document = documentOf(description);
    return document == nullptr ? nullptr : memberOf(*document, key);
}

struct ImageParameters {
    bool any = false;  // the holder has records
    // Needed to turn rectangles over between rows from the top and rows from the bottom.
    int height = 0;
    // Horizontal pixels per metre from the bitmap header. With 0 no description rectangle can be
    // scaled to pixels, and both field searches give up.
    int resolution = 0;
};

// The first page image with a non-zero size, else the last page image with a payload.
ImageParameters imageParameters(RclHolder const& holder) {
    ImageParameters params;
    std::vector<TResultContainer*> const records = holder.getRcList();
    params.any = !records.empty();
    for (TResultContainer const* const record : records) {
        if (record->result_type != kRawImage || record->buffer == nullptr) {
            continue;
        }
        auto const* image = static_cast<TRawImageContainer const*>(record->buffer);
        if (image->bmi == nullptr) {
            // Clears what an earlier image of incomplete size left behind, so that height and
            // resolution come from one and the same image.
            params.height = 0;
            params.resolution = 0;
            continue;
        }
        params.height = image->bmi->bmiHeader.biHeight;
        params.resolution = image->bmi->bmiHeader.biXPelsPerMeter;
        // The width is tested but not kept. Resolution plays no part in the choice: an image with
        // a size but resolution 0 still ends the search.
        if (image->bmi->bmiHeader.biWidth != 0 && params.height != 0) {
            break;
        }
    }
    return params;
}

// One rectangle in two forms: `pixels` is what a face record receives, `box` is what areas and
// overlaps are computed from.
struct Placed {
    tagRECT pixels{};  // rows from the bottom of the page image, as the description's layer lies
    cv::Rect box;
};

// A description rectangle (billionths of the page) in page-image pixels, moved by its layer's shift.
Placed place(RclHolder const& holder, Json::Value const& entry, std::string const& relRect,
             ImageParameters const& image) {
    Placed placed;
    legacycommonlib::jsoncpp::realrect::convert(common::StringTransform::toRECT(relRect), image.resolution,
                                                placed.pixels, image.height);
    // An entry without a layer counts as layer 0. The shift changes `pixels` in place, so `box`
    // must be made after it or the overlap would be measured at the unshifted position.
    rclhelp::bind::applyShift(holder, placed.pixels, intOf(memberOf(entry, "layer"), 0), kShiftProbability,
                              true);
    placed.box = qcvmat::QCVRect::fromDib(placed.pixels);
    return placed;
}

// Common area of two boxes. Columns 0 to 100 and 60 to 160 share 40, rows 0 to 50 and 20 to 80
// share 30, which gives 1200.
int overlapArea(cv::Rect const& a, cv::Rect const& b) {
    int const width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    int const height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // Both sides are tested before multiplying: for boxes apart in both directions, -10 times -20
    // would otherwise pass as an overlap of 200.
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

// Each id is read into its own fresh description. An id with neither bound gets no entry, so an
// empty map tells the caller that there is no range to compare with.
void getIssuedDateInfo(std::vector<int>& ids, std::map<int, std::pair<int, int>>& ranges) {
    for (int const id : ids) {
        Json::Value description;
        common::resources::getDocDesc(id, description);
        Json::Value const* const document = documentOf(description);
        if (document == nullptr) {
            continue;
        }
        int const from = intOf(memberOf(*document, "dIssuedFrom"), 0);
        if (from != 0) {
            // try_emplace leaves an existing pair alone, so the two bounds of an id meet in one
            // entry whichever is present. A first day of 40000 without a last day gives (40000,
            // 0).
            ranges.try_emplace(id, 0, 0).first->second.first = from;
        }
        int const to = intOf(memberOf(*document, "dIssuedTo"), 0);
        if (to != 0) {
            ranges.try_emplace(id, 0, 0).first->second.second = to;
        }
    }
}

// Each step needs the one before it: conflicting ids, their ranges, the date text, its day number,
// then the first range that holds it. Whatever is missing on the way ends the search with 0, which
// callers must read as no replacement id.
int getUpdatedDocIdByDateOfIssue(RclHolder const& holder) {
    Json::Value description;
    getDocDescFromContainer(holder, description);
    if (description.empty()) {
        return 0;
    }
    std::vector<int> conflicts;
    getConflictDocList(description, conflicts);
    if (conflicts.empty()) {
        return 0;
    }
    std::map<int, std::pair<int, int>> ranges;
    getIssuedDateInfo(conflicts, ranges);
    if (ranges.empty()) {
        return 0;
    }
    TDocVisualExtendedField const* const field = common::textdoc::getField(
        holder, static_cast<eZAVO_ResultType>(kVisualText), static_cast<eVisualFieldType>(kDateOfIssue));
    if (field == nullptr) {
        return 0;
    }
    // The length field caps the read, so text without a terminator is not overrun, and a
    // terminator inside the buffer ends the text early. The mask has no such cap and must be
    // terminated.
    std::string const text = field->Buf_Text == nullptr || field->Buf_Length <= 0
                                 ? std::string()
                                 : std::string(field->Buf_Text, strnlen(field->Buf_Text, field->Buf_Length));
    std::string mask = field->FieldMask == nullptr ? std::string() : std::string(field->FieldMask);
    if (text.empty() || mask.empty()) {
        return 0;
    }
    int day = -1, month = -1, year = -1;
    bool filled = false, monthDefaulted = false;
    // Only a result of -1 goes on to the day number; any other value gives up.
    if (common::dateutils::parseDate(text, mask, day, month, year, filled, monthDefaulted, 0) != -1) {
        return 0;
    }
    // A part the text left out (-1) or an impossible day makes no date. A four-digit year is
    // counted as it is, so documents issued before 2000 keep their century; a two-digit year
    // reads as 20YY through the "YYMMDD" text.
    long days = 0;
    // Years from 100 up take this branch, 0 to 99 the next one, and a missing year neither. The
    // two-digit branch checks the day in the 2000s: 29 February of year 16 passes, of year 17 it
    // does not.
    if (year >= 100) {
        tm const date = common::dateutils::date(year, month, day);
        long const jdn = common::dateutils::toJulianDate(date);
        // 1 January 2000 has day number 2451545 and becomes 36526. A 0 from toJulianDate has to
        // stay 0, since -2415019 would fit a range that is open at its start.
        days = jdn == 0 ? 0 : jdn - kJdnOf30121899;
    } else if (year >= 0 && common::dateutils::isValid(common::dateutils::date(2000 + year, month, day))) {
        std::string yymmdd;
        if (common::dateutils::applyCustomDateFormat(common::dateutils::date(year, month, day), "YYMMDD",
                                                     yymmdd, true)) {
            days = common::system::getDaysFrom30121899ForYYMMDD(yymmdd);
        }
    }
    if (days == 0) {
        return 0;
    }
    // The map runs in ascending id order, so the first fit is the smallest id. With 10 ending at
    // 40000 and 12 starting at 40001, day 41000 gives 12. Both bounds belong to the range.
    for (auto const& [id, range] : ranges) {
        if ((range.first == 0 || range.first <= days) && (range.second == 0 || range.second >= days)) {
            return id;
        }
    }
    return 0;
}

// The walk does not stop at a match, so later entries overwrite earlier ones. A key that the later
// entry lacks keeps the value from the earlier match or from the caller.
int getVisualField(Json::Value& description, TVisualField* field, eGraphicFieldType type) {
    Json::Value const* const list = documentList(description, "graphicRects");
    if (field == nullptr || documentOf(description) == nullptr || list == nullptr) {
        return -1;
    }
    Json::Value const entries = *list;
    for (Json::Value const& entry : entries) {
        Json::Value const* const fieldType = memberOf(entry, "fieldType");
        if (fieldType == nullptr || intOf(fieldType, -1) != static_cast<int>(type)) {
            continue;
        }
        std::string const relRect = textOf(memberOf(entry, "relRect"));
        if (relRect.empty()) {
            // Values written by an earlier match remain in the record although the call reports
            // -1.
            return -1;
        }
        // The region stays in the description's own units; no image scale or layer shift is
        // applied here as in place().
        field->m_Region = common::StringTransform::toRECT(relRect);
        if (Json::Value const* light = memberOf(entry, "lightType"); light != nullptr && !light->isNull()) {
            // The present value serves as the default, so a light of an unusable kind leaves the
            // field as it was. The layer below works the same way.
            field->m_lightType = static_cast<uint32_t>(intOf(light, static_cast<int>(field->m_lightType)));
        }
        // A match is marked with the main portrait's type, whatever type was asked for.
        field->m_type = kMainPortrait;
        if (Json::Value const* orientation = memberOf(entry, "orientation");
            orientation != nullptr && orientation->isNumeric()) {
            // asFloat throws on text that is not a number, hence the isNumeric test before it.
            field->m_ProcParams.Orientation = orientation->asFloat();
        }
        if (Json::Value const* layer = memberOf(entry, "layer"); layer != nullptr && !layer->isNull()) {
            field->m_ProcParams.Layer =
                static_cast<uint32_t>(intOf(layer, static_cast<int>(field->m_ProcParams.Layer)));
        }
    }
    return 0;
}

// False in `notFound` does not mean that a field was assigned: it also covers a face that already
// had one, an image that gives no scale and a description without the list.
void setFieldNumberAndRectForFace(RclHolder const& holder, ResultList* face, bool& notFound,
                                  Json::Value* description) {
    if (face == nullptr) {
        notFound = true;
        return;
    }
    tagRECT const current = face->FieldRect;
    // A number or a single non-zero side marks the face as assigned already, and it is left
    // untouched.
    if (face->GraphFieldNumber != 0 || current.left != 0 || current.top != 0 || current.right != 0 ||
        current.bottom != 0) {
        notFound = false;
        return;
    }
    ImageParameters const image = imageParameters(holder);
    if (!image.any || image.resolution == 0) {
        notFound = false;
        return;
    }
    Json::Value const desc = descriptionOf(holder, description);
    Json::Value const* const list = documentList(desc, "graphicRects");
    if (list == nullptr) {
        notFound = false;
        return;
    }
    // The face is turned over to rows from the bottom, the layout in which place() returns the
    // fields.
    cv::Rect const faceBox =
        qcvmat::QCVRect::fromDib(qcvmat::QCVRect::reverseHeight(face->FaceRect, image.height));
    int const faceArea = faceBox.area();
    for (Json::Value const& entry : *list) {
        if (!isPortrait(intOf(memberOf(entry, "fieldType"), -1))) {
            continue;
        }
        std::string const relRect = textOf(memberOf(entry, "relRect"));
        if (relRect.empty()) {
            continue;
        }
        Placed const field = place(holder, entry, relRect, image);
        // A zero area would be divided by below. A face larger than the field is passed over even
        // where they overlap.
        if (faceArea == 0 || faceArea > field.box.area()) {
            continue;
        }
        // The share is taken of the face, not of the field. A face of 10000 pixels with 6000
        // inside gives 0.6 and matches; exactly half does not. The first match in list order wins.
        if (static_cast<double>(overlapArea(field.box, faceBox)) / faceArea > 0.5) {
            // Turned back into the layout of FaceRect, which the face record uses.
            face->FieldRect =
                image.height != 0 ? qcvmat::QCVRect::reverseHeight(field.pixels, image.height) : field.pixels;
            face->GraphFieldNumber = intOf(memberOf(entry, "number"), 0);
            notFound = false;
            return;
        }
    }
    // Also reached when the list is empty or holds no portrait entry.
    notFound = true;
}

// Counts by type alone. An entry without a rectangle is included, although no face can be matched
// to it.
int getPortraitsCount(RclHolder const& holder) {
    Json::Value const desc = descriptionOf(holder, nullptr);
    if (desc.empty()) {
        return 0;
    }
    Json::Value const* const list = documentList(desc, "graphicRects");
    if (list == nullptr) {
        return 0;
    }
    return static_cast<int>(std::count_if(list->begin(), list->end(), [](Json::Value const& entry) {
        return isPortrait(intOf(memberOf(entry, "fieldType"), -1));
    }));
}

// Position decides first, and the kind is tried only when no rectangle fits. `rect` is not turned
// over as a face is, so it must already count rows from the bottom.
int getBarcodeFieldNumberByRectOrType(RclHolder const& holder, tagRECT rect, eBarCodeType kind,
                                      Json::Value* description) {
    ImageParameters const image = imageParameters(holder);
    if (!image.any || image.resolution == 0) {
        return 0;
    }
    Json::Value const desc = descriptionOf(holder, description);
    Json::Value const* const list = documentList(desc, "barcodeRects");
    if (list == nullptr) {
        return 0;
    }
    cv::Rect const box = qcvmat::QCVRect::fromDib(rect);
    int const area = box.area();
    for (Json::Value const& entry : *list) {
        std::string const relRect = textOf(memberOf(entry, "relRect"));
        // An empty rectangle matches no field by position, but the search by kind below still runs
        // for it.
        if (relRect.empty() || area == 0) {
            continue;
        }
        Placed const field = place(holder, entry, relRect, image);
        // The bound is the single-precision 0.55, compared in double precision.
        if (static_cast<double>(overlapArea(field.box, box)) / area > static_cast<double>(0.55f)) {
            return intOf(memberOf(entry, "number"), 0);
        }
    }
    int codeType = 0;
    if (kind == BCT_QRCODE) {
        codeType = 8192;
    } else if (kind == BCT_AZTEC) {
        codeType = 16384;
    } else {
        return 0;
    }
    for (Json::Value const& entry : *list) {
        // The value is compared whole, not bit by bit. Entries without a rectangle can match here.
        if (intOf(memberOf(entry, "codeType"), 0) == codeType) {
            return intOf(memberOf(entry, "number"), 0);
        }
    }
    return 0;
}

}  // namespace rclhelp::docdesc
