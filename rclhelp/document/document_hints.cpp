// Hints about a processed document read from its result records and its descriptions. Texts in
// the records and descriptions are outside data: every JSON read checks the kind first.
#include "rclhelp/document/document_hints.h"

#include <algorithm>
#include <cstring>

#include <json/value.h>
#include <rapidjson/document.h>

#include "common/container/cv/jsoncpp_cv_convert.h"
#include "common/container/json/json_text.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_text.h"
#include "common/container/vendor_enums.h"
#include "common/resources/resource_lookup.h"
#include "rclhelp/container_list.h"
#include "rclhelp/payload_access.h"

namespace rclhelp::ocr {

namespace {

TResultContainerList const& listOf(common::container::RclHolder const& holder) {
    return holder;
}

}  // namespace

// Only the first visual text result is read. The types keep the order of its fields, and a type
// that occurs twice is listed twice.
std::vector<int> getVisualOcrFields(common::container::RclHolder const& holder) {
    std::vector<int> types;
    TResultContainer const* const record =
        findFirstContainer(listOf(holder), ZAVO_ResultType_Visual_OCR_Extended);
    if (record == nullptr || record->buffer == nullptr) {
        return types;
    }
    auto const* const info = static_cast<TDocVisualExtendedInfo const*>(record->buffer);
    TDocVisualExtendedField const* const fields = info->pArrayFields;
    if (fields == nullptr) {
        return types;
    }
    for (uint32_t i = 0; i < info->nFields; ++i) {
        types.push_back(fields[i].wFieldType);
    }
    return types;
}

std::vector<std::pair<cv::Rect_<int>, std::string>> getReadyResultsFromPDF(
    common::container::RclHolder const& holder) {
    std::vector<std::pair<cv::Rect_<int>, std::string>> results;
    TResultContainer const* const record =
        findFirstContainer(listOf(holder), ZAVO_ResultType_Internal_PDFImagesTextJson);
    // The text is taken by its recorded length and not up to a terminator, so a length of 0 means
    // there is nothing to parse.
    if (record == nullptr || record->buffer == nullptr || record->buf_length == 0) {
        return results;
    }
    Json::Value elements;
    std::string const text(static_cast<char const*>(record->buffer), record->buf_length);
    if (common::container::jsoncpp::convert(text, elements) != common::container::jsoncpp::parsed ||
        !elements.isArray()) {
        return results;
    }
    for (Json::Value const& element : elements) {
        // An element that is no object, or lacks a usable text, still adds an entry with the
        // defaults, so entry i of the result belongs to element i of the array.
        cv::Rect_<int> rect;
        std::string words;
        // Looking up a member by name is only allowed on an object or null in JsonCpp; on an
        // object a missing member reads as null.
        if (element.isObject()) {
            common::jsoncpp::convert(element["rect"], rect);
            Json::Value const& value = element["text"];
            // Numbers and other kinds are not turned into text and leave the words empty.
            if (value.isString()) {
                words = value.asString();
            }
        }
        results.emplace_back(rect, std::move(words));
    }
    return results;
}

}  // namespace rclhelp::ocr

namespace rclhelp {

std::string getSamplePath(TResultContainerList const& list) {
    TResultContainer const* const record = findFirstContainer(list, ZAVO_ResultType_Internal_SamplePath);
    if (record == nullptr || record->buffer == nullptr) {
        return {};
    }
    auto const* const text = static_cast<char const*>(record->buffer);
    // A text read back from JSON carries its length and may lack the terminator.
    std::size_t const length =
        record->buf_length != 0 ? strnlen(text, record->buf_length) : std::strlen(text);
    // The copy ends at the first terminator within the recorded length: a length of 10 over
    // "a.jpg" and its terminator gives 5 characters. With length 0 the text must be terminated.
    return std::string(text, length);
}

int getChipPageFromDesc(common::container::RclHolder const& holder) {
    // The highest chip page of all the document's descriptions wins, so pages 0 and 2 give 2.
    // Without any usable description the answer stays -1.
    int answer = -1;
    for (int const id : getDocIds(holder)) {
        if (id == -1 || id == 0) {
            continue;
        }
        // Id 1 counts as page 0 without looking up a description. Taking the maximum keeps it from
        // lowering a higher page found before.
        if (id == 1) {
            answer = std::max(answer, 0);
            continue;
        }
        std::string text;
        common::resources::getDocDesc(id, text);
        rapidjson::Document const description = common::container::json::ReadString(text);
        // FindMember requires an object, so a text that does not parse or has another root is
        // skipped and the next id is tried.
        if (description.HasParseError() || !description.IsObject()) {
            continue;
        }
        auto const document = description.FindMember("document");
        if (document == description.MemberEnd() || !document->value.IsObject()) {
            continue;
        }
        auto const chipPage = document->value.FindMember("chipPage");
        // Only an integer is accepted; a page written as a string or a fraction is ignored.
        if (chipPage == document->value.MemberEnd() || !chipPage->value.IsInt()) {
            continue;
        }
        answer = std::max(answer, chipPage->value.GetInt());
    }
    return answer;
}

bool isExistDatesOfRenewal(common::container::RclHolder const& holder) {
    // All visual text results are searched, not just the first as in getVisualOcrFields, and one
    // without payload or fields does not end the search.
    for (TResultContainer const* const record : findContainer(
             static_cast<TResultContainerList const&>(holder), ZAVO_ResultType_Visual_OCR_Extended)) {
        auto const* const info = static_cast<TDocVisualExtendedInfo const*>(record->buffer);
        if (info == nullptr || info->pArrayFields == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < info->nFields; ++i) {
            // This compares FieldType, whereas getVisualOcrFields collects wFieldType. One field
            // of either type is enough, whatever its text holds.
            int32_t const type = info->pArrayFields[i].FieldType;
            if (type == 511 || type == 512) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace rclhelp

namespace rclhelp::info {

// The body is empty and the list is not touched, so a null pointer may be passed.
void checkImagesInDebugMode(TResultContainerList* /*list*/) {}

}  // namespace rclhelp::info
