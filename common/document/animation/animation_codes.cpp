// Animation codes: 1 passport-size, one side; 2 passport-size, both sides; 3 portrait without MRZ;
// 4 portrait with MRZ; 5 + (MRZ ? 1 : 0) + (PDF417 ? 2 : 0) a side without portrait; 9 and 10 the
// two sides of one particular document.
#include "common/document/animation/animation_codes.h"

#include <cstring>
#include <string>

#include "common/container/jsoncpp_checked.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/records_document.h"
#include "common/container/records_mrz.h"
#include "common/resources/resource_lookup.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/docfields/description_fields.h"
#include "rclhelp/document/document_format.h"
#include "rclhelp/page/page_order.h"
#include "rclhelp/payload_access.h"

namespace common::animation {
namespace {

using common::jsoncpp::checked::intOf;
using common::jsoncpp::checked::memberOf;

constexpr int kTwoSidedDocument = 467925015;
constexpr int kPassportSize = 2;  // format ID-3
constexpr int kMrzQuality = 7;
constexpr int kBarcodes = 5;
constexpr int kPortrait = 201;
// Compared for equality, not masked: a "codeType" of 48 does not count although it contains 16.
constexpr int kPdf417Bit = 16;

// A missing "document" object and a missing key both fall back to 0, which callers read as "not
// there".
int documentInt(Json::Value const& description, char const* key) {
    Json::Value const* const document = memberOf(description, "document");
    return document == nullptr ? 0 : intOf(memberOf(*document, key), 0);
}

// Stands in for the document description when there is none. The first code of each pair describes
// one side and the second is the side assumed to go with it, such as {8, 3}: MRZ and PDF417 on one
// side, a portrait on the other.
std::vector<int> fromReadResults(common::container::RclHolder const& holder, bool expectBarcode) {
    std::vector<TResultContainer*> const mrz = holder.getRcList(kMrzQuality);
    int const portraitPage = rclhelp::page::getMainPageIndexWithPortrait(holder);
    bool const barcode = holder.hasRc(kBarcodes);
    if (!mrz.empty()) {
        auto const* quality = static_cast<TDocMRZTestQuality const*>(mrz.front()->buffer);
        if (quality == nullptr) {
            return {};
        }
        // An MRZ of one or two lines is taken to share the portrait's side. With three lines this
        // test fails even if a portrait was found, and the MRZ goes to a side of its own: 6, or 8
        // with a barcode.
        if (portraitPage >= 0 && quality->StrCount <= 2) {
            return {4, 5};
        }
        return barcode ? std::vector<int>{8, 3} : std::vector<int>{6, 3};
    }
    if (portraitPage < 0) {
        return barcode ? std::vector<int>{7, 3} : std::vector<int>{5, 3};
    }
    // From here on there is a portrait but no MRZ. The other side is assumed to carry an MRZ
    // unless the caller expects a barcode.
    if (!expectBarcode) {
        return {3, 6};
    }
    return barcode ? std::vector<int>{7, 3} : std::vector<int>{3, 7};
}

// Looks up and parses the description of one child after another and stops at the first hit. The
// text is a new string for each child, so nothing carries over from the one before.
bool anyChildHasPdf417(std::vector<int> const& children) {
    for (int const id : children) {
        std::string text;
        common::resources::getDocDesc(id, text);
        Json::Value description = common::container::jsoncpp::convert(text);
        if (docHavePDF417(description)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool docHavePDF417(Json::Value& description) {
    Json::Value const* const document = memberOf(description, "document");
    Json::Value const* const rects = document == nullptr ? nullptr : memberOf(*document, "barcodeRects");
    if (rects == nullptr || rects->empty()) {
        return false;
    }
    for (Json::Value const& entry : *rects) {
        if (intOf(memberOf(entry, "codeType"), 0) == kPdf417Bit) {
            return true;
        }
    }
    return false;
}

// The checks run from the most specific to the least: the one special document, then the
// description, then the measured format, then the read results. An empty list gives no codes.
std::vector<int> getAnimationType(common::container::RclHolder const& holder, bool bothSides,
                                  bool expectBarcode, bool defaultPair) {
    TResultContainerList const& list = holder;
    if (list.Count == 0) {
        return {};
    }
    if (bothSides && rclhelp::documentIDRecogn(list) == kTwoSidedDocument) {
        return {9, 10};
    }
    Json::Value description;
    rclhelp::docdesc::convertDocDesc(holder, nullptr, description);
    // The fallbacks below yield codes for a whole document, so a request for one side gets
    // nothing.
    if (description.empty()) {
        if (!bothSides) {
            return {};
        }
        if (static_cast<int>(rclhelp::docFormatFromDocumentPosition(holder)) == kPassportSize) {
            return {2};
        }
        if (defaultPair) {
            return {3, 5};
        }
        return fromReadResults(holder, expectBarcode);
    }
    if (static_cast<int>(rclhelp::docdesc::getDocFormat(description)) == kPassportSize) {
        // Code 2 covers both sides by itself, so the result has one element even when both are
        // wanted.
        return {bothSides ? 2 : 1};
    }
    // Zeroed first, so a lookup that writes nothing leaves a type other than 201 and counts as no
    // portrait.
    TVisualField portraitField{};
    rclhelp::docdesc::getVisualField(description, &portraitField, static_cast<eGraphicFieldType>(kPortrait));
    bool const portrait = portraitField.m_type == kPortrait;
    int const mrz = documentInt(description, "dMRZ") != 0 ? 1 : 0;
    int const pdf417 = documentInt(description, "dBarcode") != 0 && docHavePDF417(description) ? 1 : 0;
    // MRZ and PDF417 without a portrait give 5 + 1 + 2 = 8. Beside a portrait the barcode has no
    // code and is dropped.
    int const first = portrait ? (mrz != 0 ? 4 : 3) : 5 + mrz + 2 * pdf417;
    if (!bothSides) {
        return {first};
    }
    std::vector<int> children;
    rclhelp::docdesc::getChildDocList(description, children);
    if (children.empty()) {
        return {first};
    }
    int const childMrz = rclhelp::docdesc::isDocsHasMrz(children, false) ? 1 : 0;
    int const childPdf417 = anyChildHasPdf417(children) ? 1 : 0;
    // The second side is taken as the opposite of the first. A portrait side without MRZ whose
    // child has only an MRZ gives {3, 6}; a first side without portrait makes the child 3 or 4.
    int const second = portrait ? 5 + childMrz + 2 * childPdf417 : 3 + childMrz;
    return {first, second};
}

}  // namespace common::animation
