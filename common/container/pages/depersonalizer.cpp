// Regions are computed in matrix terms over the page image's pixel buffer (row 0 = the bottom row
// as displayed) in 64-bit and double arithmetic, then cut to the image, so rule areas and result
// rectangles of any value never reach outside the buffer. Regions of two pixels or less across
// are filled black: a blur that thin would leave them readable.
#include "common/container/pages/depersonalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/copy_conventions.h"
#include "common/container/json/records_status_json.h"
#include "common/container/json/json_arrays.h"
#include "common/container/json/json_text.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/strings/string_utils.h"
#include "rclhelp/container_list.h"

namespace common::container {

namespace {

// Turns JSON rules into blurred or blackened regions of page images. The Initialize overloads
// bring their input to a rapidjson value, find the rules array and fill rules_, which Process then
// applies page by page and rule by rule. Process reads text, graphic, zone and position results to
// obtain rectangles, and DrawRectangle converts each one to matrix rows and columns and changes
// the pixels in place. Rectangles come in three conventions, told apart by the metric and mirror
// flags, so a new source of regions must pass the pair that fits its coordinates.
constexpr const char* kDePersonalize = "dePersonalize";
constexpr const char* kToHide = "toHide";
constexpr const char* kProcessParam = "processParam";

bool contains(const std::vector<unsigned int>& list, unsigned int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Upper-casing both sides makes the comparison ignore case, so a rule with "abc" matches a page
// that gives "ABC".
bool sameUpper(const std::string& left, const std::string& right) {
    return common::StringUtils::toUpper(left) == common::StringUtils::toUpper(right);
}

// A double truncated toward zero and kept within 64 bits.
int64_t truncated(double value) {
    // Tested first because std::clamp hands NaN back unchanged, and converting NaN to an integer
    // is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // The bounds lie just inside the 64-bit range, which ends near 9.22e18, so the cast is defined
    // for infinities and huge products as well.
    return static_cast<int64_t>(std::clamp(value, -9.0e18, 9.0e18));
}

// The country (text field type 1) and document code (type 0) of the page's text results; later
// results overwrite earlier ones.
void documentText(const TResultContainerList& list, int page, std::string& country, std::string& doc) {
    // The order sets the precedence: a country found in type 3 replaces one from type 17, and one
    // from type 26 replaces them all.
    for (const int type : {17, 3, 18, 26}) {
        for (const TResultContainer* container : rclhelp::findContainer(list, type, page)) {
            const auto* info = static_cast<const TDocVisualExtendedInfo*>(container->buffer);
            if (info == nullptr || container->buf_length == 0) {
                continue;
            }
            for (size_t i = 0, n = walkCount(info->nFields, info->pArrayFields); i < n; ++i) {
                const TDocVisualExtendedField& field = info->pArrayFields[i];
                // A null text keeps the value found so far, while an empty text still overwrites
                // it.
                if (field.Buf_Text == nullptr) {
                    continue;
                }
                if (field.wFieldType == 0) {
                    doc = field.Buf_Text;
                } else if (field.wFieldType == 1) {
                    country = field.Buf_Text;
                }
            }
        }
    }
}

int documentId(const TResultContainerList& list, int page) {
    // Stays 0 when the page has no usable candidate record, so a rule with a non-zero docId does
    // not match such a page. With several candidate records the last one counts.
    int id = 0;
    for (const TResultContainer* container : rclhelp::findContainer(list, 9, page)) {
        if (container->buffer != nullptr && container->buf_length != 0) {
            id = static_cast<const TOneCandidate*>(container->buffer)->ID;
        }
    }
    return id;
}

}  // namespace

int dePersonalize(RclHolder& holder, const std::string& rules) {
    const DePersonalizer dePersonalizer(rules);
    if (dePersonalizer.IsActive()) {
        dePersonalizer.Process(holder);
    }
    return 0;
}

DePersonalizer::DePersonalizer(const std::string& rules) {
    // The result is dropped here; IsActive tells afterwards whether there are rules to apply.
    Initialize(rules);
}

DePersonalizer::DePersonalizer(const Json::Value& rules) {
    Initialize(rules);
}

bool DePersonalizer::Initialize(const std::string& rules) {
    // Returns before anything is parsed, so rules_ keeps what it held.
    if (rules.empty()) {
        return false;
    }
    // The parsed values live in the document, which therefore has to exist until the rules have
    // been read from it.
    const rapidjson::Document document = json::ReadString(rules);
    return Initialize(static_cast<const rapidjson::Value&>(document));
}

bool DePersonalizer::Initialize(const Json::Value& rules) {
    if (rules.isNull()) {
        return false;
    }
    // When the input wraps its settings in processParam, just that part is passed on. isObject is
    // asked before isMember because jsoncpp accepts a member lookup only on an object or null.
    const Json::Value& source =
        rules.isObject() && rules.isMember(kProcessParam) ? rules[kProcessParam] : rules;
    // The rule readers work on rapidjson values, so the jsoncpp value travels through its text
    // form.
    const rapidjson::Document document = json::ReadString(jsoncpp::convert(source));
    return Initialize(static_cast<const rapidjson::Value&>(document));
}

bool DePersonalizer::Initialize(const rapidjson::Value& rules) {
    if (rules.IsNull()) {
        return false;
    }
    // The readers only look members up; none of them changes the value.
    auto& object = const_cast<rapidjson::Value&>(rules);
    const char* key = nullptr;
    // Key and holder belong together: the holder moves to processParam only when the outer object
    // has neither member. A member holding null counts as absent, so the search goes on past it.
    rapidjson::Value* holderOfKey = &object;
    if (!json::GetMember(object, kDePersonalize).IsNull()) {
        key = kDePersonalize;
    } else if (!json::GetMember(object, kToHide).IsNull()) {
        key = kToHide;
    } else {
        rapidjson::Value& params = json::GetMember(object, kProcessParam);
        if (params.IsObject()) {
            holderOfKey = &params;
            if (!json::GetMember(params, kDePersonalize).IsNull()) {
                key = kDePersonalize;
            } else if (!json::GetMember(params, kToHide).IsNull()) {
                key = kToHide;
            }
        }
    }
    // Neither place has a rules member, and rules_ is left as it was.
    if (key == nullptr) {
        return false;
    }
    return json::ArrayFromJson<_FieldToHide>(*holderOfKey, rules_, key);
}

bool DePersonalizer::IsActive() const {
    return !rules_.empty();
}

std::vector<int> DePersonalizer::GetPageIndexes(const RclHolder& holder) {
    return rclhelp::getPages(static_cast<const TResultContainerList&>(holder));
}

bool DePersonalizer::IsThisDoc(const RclHolder& holder, const _FieldToHide& rule, int page) {
    const TResultContainerList& list = holder;
    std::string country;
    std::string doc;
    // Both strings stay empty when the page gives no such text, so a rule that names a country or
    // document code fails on that page.
    documentText(list, page, country, doc);
    if (!rule.country.empty() && !sameUpper(rule.country, country)) {
        return false;
    }
    if (!rule.doc.empty() && !sameUpper(rule.doc, doc)) {
        return false;
    }
    // The candidate records are searched only if the rule names an id and the text tests have
    // passed.
    return rule.docId == 0 || rule.docId == documentId(list, page);
}

bool DePersonalizer::IsTextFieldInList(unsigned type, _FieldToHide& rule) {
    // The flag covers all types; without it an empty type list selects no field.
    return rule.allTextFields || contains(rule.textFieldTypes, type);
}

bool DePersonalizer::IsGraphicFieldInList(unsigned type, _FieldToHide& rule) {
    return rule.allGraphicFields || contains(rule.graphicFieldTypes, type);
}

void DePersonalizer::Process(RclHolder& holder) const {
    if (rules_.empty()) {
        return;
    }
    const TResultContainerList& list = holder;
    for (const int page : GetPageIndexes(holder)) {
        // Each rule is copied because the field list tests take a non-const reference, while
        // rules_ is const inside this method. Rules draw independently, so a region picked by two
        // of them is treated twice.
        for (_FieldToHide rule : rules_) {
            if (!IsThisDoc(holder, rule, page)) {
                continue;
            }
            const unsigned pageIndex = static_cast<unsigned>(page);
            for (TResultContainer* container : rclhelp::getContainers(list)) {
                // The result that supplies a region and the images that receive it must be on the
                // same page; DrawRectangle gets that page's index.
                if (container == nullptr || container->buffer == nullptr || container->page_idx != page) {
                    continue;
                }
                void* const payload = container->buffer;
                switch (container->result_type) {
                    case 3:
                    case 17: {
                        const auto* info = static_cast<const TDocVisualExtendedInfo*>(payload);
                        for (size_t i = 0, n = walkCount(info->nFields, info->pArrayFields); i < n; ++i) {
                            const TDocVisualExtendedField& field = info->pArrayFields[i];
                            if (IsTextFieldInList(field.wFieldType, rule)) {
                                // Field rectangles are pixels counted from the top of the
                                // displayed image, so both flags are off.
                                DrawRectangle(holder, pageIndex, field.FieldRect, false, false);
                            }
                        }
                        break;
                    }
                    case 6: {
                        const auto* info = static_cast<const TDocGraphicsInfo*>(payload);
                        for (size_t i = 0, n = walkCount(info->nFields, info->pArrayFields); i < n; ++i) {
                            const TDocGraphicField& field = info->pArrayFields[i];
                            if (IsGraphicFieldInList(static_cast<unsigned>(field.FieldType), rule)) {
                                DrawRectangle(holder, pageIndex, field.FieldRect, false, false);
                            }
                        }
                        break;
                    }
                    case 61: {
                        // One listed text type is enough, whichever it is, to treat the whole
                        // zone; a rule about graphic fields or areas alone leaves it untouched.
                        if (!rule.allTextFields && rule.textFieldTypes.empty()) {
                            break;
                        }
                        const auto* zone = static_cast<const TBoundsResult*>(payload);
                        const tagPOINT corners[] = {zone->LeftTop, zone->LeftBottom, zone->RightTop,
                                                    zone->RightBottom};
                        // The zone may be tilted, so the upright box around its four corners is
                        // used. Starting from the first corner avoids artificial limits: corners
                        // (10,20), (12,60), (200,15) and (202,55) give left 10, top 15, right 202
                        // and bottom 60.
                        tagRECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
                        for (const tagPOINT& corner : corners) {
                            box.left = std::min(box.left, corner.x);
                            box.top = std::min(box.top, corner.y);
                            box.right = std::max(box.right, corner.x);
                            box.bottom = std::max(box.bottom, corner.y);
                        }
                        // With mirror set, the zone's row numbers are used directly as matrix
                        // rows.
                        DrawRectangle(holder, pageIndex, box, false, true);
                        break;
                    }
                    case 85: {
                        const auto* position = static_cast<const TBoundsResult*>(payload);
                        for (const _AreaToHide& area : rule.areas) {
                            // Areas are fixed positions for one document format, so only those of
                            // the format detected on this page are drawn; several may match.
                            if (area.format == static_cast<uint32_t>(position->docFormat)) {
                                DrawRectangle(holder, pageIndex, area.area, true, false);
                            }
                        }
                        break;
                    }
                    default:
                        break;
                }
            }
        }
    }
}

void DePersonalizer::DrawRectangle(RclHolder& holder, unsigned page, const tagRECT& rect, bool metric,
                                   bool mirror) {
    // A page can have several images taken under different lights, and the region is treated on
    // each of them. The second argument selects by page here, whereas a light value in its place
    // selects by light.
    for (TResultContainer* container : holder.getRcList(1, static_cast<int>(page))) {
        if (container->buffer != nullptr) {
            DrawRectangle(*static_cast<TRawImageContainer*>(container->buffer), rect, metric, mirror);
        }
    }
}

void DePersonalizer::DrawRectangle(TRawImageContainer& image, const tagRECT& rect, bool metric, bool mirror) {
    const tagBITMAPINFO* const bmi = image.bmi;
    unsigned char* const bits = image.bits;
    if (bmi == nullptr || bits == nullptr) {
        return;
    }
    const tagBITMAPINFOHEADER& info = bmi->bmiHeader;
    const int64_t width = info.biWidth;
    const int64_t height = info.biHeight;
    const int channels = info.biBitCount / 8;
    // Only bottom-up images of whole bytes per pixel have the matrix view.
    if (width <= 0 || height <= 0 || info.biBitCount % 8 != 0 || channels < 1 || channels > 4) {
        return;
    }
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 channels take 15 bytes and give a
    // stride of 16.
    const int64_t stride = (channels * width + 3) / 4 * 4;
    // A size of 0 means the header does not state one. A stated size too small for all rows ends
    // the call, since the matrix view would reach past the pixels.
    if (info.biSizeImage != 0 && static_cast<int64_t>(info.biSizeImage) < stride * height) {
        return;
    }

    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
    if (metric) {
        // Pixels per millimetre and the products in single precision.
        const float kx = static_cast<float>(info.biXPelsPerMeter) / 1000.0f;
        const float ky = static_cast<float>(info.biYPelsPerMeter) / 1000.0f;
        const auto product = [](int64_t value, float k) {
            return truncated(static_cast<double>(static_cast<float>(value) * k));
        };
        // The metric origin is at the bottom left and row 0 is the bottom row, so y needs no flip.
        // At 12 pixels per millimetre, left 10, right 30, top 15 and bottom 5 give x 120, w 240, h
        // 120 and y 60.
        x = product(rect.left, kx);
        w = product(static_cast<int64_t>(rect.right) - rect.left, kx);
        h = product(std::llabs(static_cast<int64_t>(rect.top) - rect.bottom), ky);
        y = product(rect.bottom, ky);
    } else {
        x = rect.left;
        w = static_cast<int64_t>(rect.right) - rect.left;
        h = std::llabs(static_cast<int64_t>(rect.bottom) - rect.top);
        // Flips from counting at the top to counting at the bottom. In an image 1000 rows high,
        // top 100 and bottom 160 give h 60 and y 840, so rows 840 to 899 are treated.
        y = height - rect.bottom;
    }
    if (mirror) {
        // Turns the region over within the image height: y 840 with h 60 in 1000 rows becomes 1000
        // - 840 - 60 = 100.
        y = height - y - h;
    }
    // A region wholly outside the picture treats nothing; one that only reaches out past the left
    // or the bottom is moved in and keeps its size, so it may reach further in.
    if (w <= 0 || h <= 0 || x >= width || y >= height || x + w <= 0 || y + h <= 0) {
        return;
    }
    // Only the position changes, so x -5 with w 20 treats columns 0 to 19. The cut on the right
    // has to follow, because the moved region can now be wider than the image.
    x = std::max<int64_t>(x, 0);
    if (x + w > width) {
        w = width - x;
    }
    y = std::max<int64_t>(y, 0);
    if (y + h > height) {
        h = height - y;
    }
    if (w <= 0 || h <= 0) {
        return;
    }

    // The matrix is a header over the image's own bits and copies nothing, so writing to the
    // region changes the page image itself. The rectangle has been cut to the image by now, as
    // OpenCV requires of a sub-matrix.
    cv::Mat view(static_cast<int>(height), static_cast<int>(width), CV_MAKETYPE(CV_8U, channels), bits,
                 static_cast<size_t>(stride));
    cv::Mat region =
        view(cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)));
    const int64_t m = std::min(w, h);
    // A shorter side of 1 or 2 would lead to a kernel of 1, which changes nothing, hence the black
    // fill.
    if (m <= 2) {
        region.setTo(cv::Scalar::all(0));
        return;
    }
    // GaussianBlur needs an odd kernel size, so a shorter side of 41 gives 41 and one of 40 gives
    // 39. With sigma 0, OpenCV derives the strength from the kernel, which makes the blur grow
    // with the region: a kernel of 39 gives a sigma of 6.2.
    const int kernel = static_cast<int>(m % 2 == 1 ? m : m - 1);
    cv::GaussianBlur(region, region, cv::Size(kernel, kernel), 0, 0, cv::BORDER_REFLECT_101);
}

void DePersonalizer::MetricToPixels(int& value, int pixelsPerMetre) {
    // A value of 25 at 11811 pixels per metre gives 25 * 11.811 = 295.275, stored as 295. The
    // clamp works in double because a float cannot hold 2147483647 exactly. DrawRectangle computes
    // its own products in 64 bits.
    const float product = static_cast<float>(value) * (static_cast<float>(pixelsPerMetre) / 1000.0f);
    value = static_cast<int>(std::clamp(static_cast<double>(product), -2147483648.0, 2147483647.0));
}

}  // namespace common::container
