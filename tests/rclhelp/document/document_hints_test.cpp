// Document hints: visual OCR field types, ready PDF text results, the sample path, the chip page
// from descriptions served by the description module, and renewal dates.
#include "rclhelp/document/document_hints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_text.h"
#include "support/description_module.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;

// A visual OCR result over fields given as (type, language).
struct OcrResult {
    // The field array gets its full size before its address goes into info. Growing fields later
    // could move the array and leave pArrayFields dangling. An empty list gives nFields 0 with a
    // null array, the shape the no-fields checks need.
    explicit OcrResult(std::vector<std::pair<int, int>> const& types) {
        fields.resize(types.size());
        for (std::size_t i = 0; i < types.size(); ++i) {
            fields[i].wFieldType = static_cast<uint16_t>(types[i].first);
            fields[i].wLCID = static_cast<uint16_t>(types[i].second);
        }
        info.nFields = static_cast<uint32_t>(fields.size());
        info.pArrayFields = fields.empty() ? nullptr : fields.data();
    }
    // A copy would carry a pArrayFields that still points into the fields of the original object.
    OcrResult(OcrResult const&) = delete;
    // The record is built over the address of info, so this object has to outlive the record and
    // whatever holder the record is put in. The tests therefore keep it in a named local.
    TResultContainer record() { return resultRecord(17, &info); }

    std::vector<TDocVisualExtendedField> fields;
    TDocVisualExtendedInfo info{};
};

TEST(DocumentHints, VisualOcrFieldTypes) {
    OcrResult first({{25, 0}, {5, 1033}, {511, 0}});
    OcrResult second({{7, 0}});
    OcrResult empty({});
    // The type 1 record in front has to be passed over. Of the two type 17 records the first one
    // answers alone: 25, 5 and 511 come back in field order, 5 in spite of its language 1033, and
    // the 7 of the second is absent.
    std::vector<TResultContainer> records = {resultRecord(1), first.record(), second.record()};
    RclHolder holder;
    holder.addNoCopy(records);
    EXPECT_EQ(rclhelp::ocr::getVisualOcrFields(holder), (std::vector<int>{25, 5, 511}));

    // A type 17 record without payload ends the search. The fields of the record behind it are not
    // used, so the answer is empty.
    std::vector<TResultContainer> withoutPayload = {resultRecord(17, nullptr), first.record()};
    RclHolder none;
    none.addNoCopy(withoutPayload);
    EXPECT_TRUE(rclhelp::ocr::getVisualOcrFields(none).empty());
    std::vector<TResultContainer> withoutFields = {empty.record()};
    RclHolder noFields;
    noFields.addNoCopy(withoutFields);
    EXPECT_TRUE(rclhelp::ocr::getVisualOcrFields(noFields).empty());
    EXPECT_TRUE(rclhelp::ocr::getVisualOcrFields(RclHolder()).empty());
}

TEST(DocumentHints, ReadyResultsOfAPdf) {
    using Results = std::vector<std::pair<cv::Rect, std::string>>;
    struct Case {
        char const* name;
        std::string text;
        Results expected;
    };
    // The root has to be an array, and then its elements map one to one to results. Even the bare
    // 7 yields a zero rectangle with empty text, so positions in the list are kept. Members are
    // read one by one: in the last element "x" is a string and becomes 0 while "y" keeps its 2,
    // giving {0, 2, 0, 0}.
    Case const cases[] = {
        {"two texts",
         R"([{"rect": {"x": 1, "y": 2, "width": 30, "height": 4}, "text": "NAME"},
             {"rect": {"x": 5, "y": 6, "width": 7, "height": 8}, "text": "Émile"}])",
         {{{1, 2, 30, 4}, "NAME"}, {{5, 6, 7, 8}, "Émile"}}},
        {"missing and wrong members read as zeros and empty text",
         R"([{"text": 5}, {"rect": [1, 2]}, 7, {"rect": {"x": "1", "y": 2}}])",
         {{{0, 0, 0, 0}, ""}, {{0, 0, 0, 0}, ""}, {{0, 0, 0, 0}, ""}, {{0, 2, 0, 0}, ""}}},
        {"an object, not an array", R"({"rect": {"x": 1}, "text": "A"})", {}},
        {"not JSON", "[{\"text\": ", {}},
        {"empty array", "[]", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The record takes a mutable buffer and the cases are const, so the text is copied. The
        // copy lives until the end of the iteration, after the last use of the holder.
        std::string text = c.text;
        std::vector<TResultContainer> records = {resultRecord(46, text.data())};
        // The length is in bytes, not characters, which differ for a text such as "Émile" in
        // UTF-8.
        records[0].buf_length = static_cast<uint32_t>(text.size());
        RclHolder holder;
        holder.addNoCopy(records);
        EXPECT_EQ(rclhelp::ocr::getReadyResultsFromPDF(holder), c.expected);
    }
    std::vector<TResultContainer> records = {resultRecord(46, nullptr)};
    RclHolder holder;
    holder.addNoCopy(records);
    EXPECT_TRUE(rclhelp::ocr::getReadyResultsFromPDF(holder).empty());
    EXPECT_TRUE(rclhelp::ocr::getReadyResultsFromPDF(RclHolder()).empty());
}

TEST(DocumentHints, SamplePath) {
    char terminated[] = "/samples/doc 1";
    char unterminated[] = {'/', 's', 'x', 'y'};  // the length word stops before 'y'
    // Both records have the type of the path, and the first one answers until it is erased below.
    std::vector<TResultContainer> records = {resultRecord(71, terminated), resultRecord(71, unterminated)};
    EXPECT_EQ(rclhelp::getSamplePath(listOf(records)), "/samples/doc 1");
    // The length limits the read before the terminator does: 8 bytes of "/samples/doc 1" are
    // "/samples".
    records[0].buf_length = 8;
    EXPECT_EQ(rclhelp::getSamplePath(listOf(records)), "/samples");
    // Erasing moves the unterminated record to index 0. The list is made anew by listOf for every
    // check, because erase and clear change the number of records.
    records.erase(records.begin());
    records[0].buf_length = 3;
    EXPECT_EQ(rclhelp::getSamplePath(listOf(records)), "/sx");
    // The length word is still 3 here, so the null buffer alone has to lead to the empty path.
    records[0].buffer = nullptr;
    EXPECT_EQ(rclhelp::getSamplePath(listOf(records)), "");
    records.clear();
    EXPECT_EQ(rclhelp::getSamplePath(listOf(records)), "");
}

TEST(DocumentHints, ChipPageFromDescriptions) {
    paravon_test::ServedDescriptions served("");
    ASSERT_TRUE(served.added());
    auto& module = served.module();
    // Ids 300 and 301 carry usable pages, 2 and 5. The others cover one way each of having none:
    // the member is absent (302), is text (303), sits in JSON that is cut off (304), in an array
    // (305), is negative (306), or stands outside "document" (307).
    module.serve(300, R"({"document": {"chipPage": 2}})");
    module.serve(301, R"({"document": {"number": 301, "chipPage": 5}})");
    module.serve(302, R"({"document": {"number": 302}})");
    module.serve(303, R"({"document": {"chipPage": "3"}})");
    module.serve(304, R"({"document": {"chipPage": 4)");
    module.serve(305, R"({"document": [{"chipPage": 4}]})");
    module.serve(306, R"({"document": {"chipPage": -3}})");
    module.serve(307, R"({"chipPage": 4})");
    struct Case {
        char const* name;
        std::vector<int> ids;
        int expected;
        // Ids that must reach the description module, in order. This tells an id that was skipped
        // from one that was asked without success, as both can end in -1.
        std::vector<int> expectedAsked;
    };
    // The answer starts at -1 and the largest page found wins. Id 1 counts as page 0 without a
    // lookup, so {1, 302} gives 0 and {300, 1} gives 2. A page of -3 lies below the starting -1
    // and changes nothing.
    Case const cases[] = {
        {"id 1", {1}, 0, {}},
        {"ids 0 and -1 are skipped", {0, -1}, -1, {}},
        {"no ids", {}, -1, {}},
        {"one description", {300}, 2, {300}},
        {"the largest", {301, 300}, 5, {301, 300}},
        {"id 1 and a description without chipPage", {1, 302}, 0, {302}},
        {"id 1 below a described page", {300, 1}, 2, {300}},
        {"text, broken JSON, array document, no document", {303, 304, 305, 307}, -1, {303, 304, 305, 307}},
        {"unknown id", {999}, -1, {999}},
        {"a negative chip page does not lower the answer", {306}, -1, {306}},
        {"negative ids other than -1 are asked", {-7, 300}, 2, {-7, 300}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The module is shared by all cases and collects the ids asked, so those of the previous
        // case have to go first.
        module.asked.clear();
        // Sized once up front: the records below keep addresses of the elements, which growth of
        // the vector would invalidate.
        std::vector<TOneCandidate> candidates(c.ids.size());
        std::vector<TResultContainer> records;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            candidates[i].ID = c.ids[i];
            records.push_back(resultRecord(9, &candidates[i]));
        }
        RclHolder holder;
        holder.addNoCopy(records);
        EXPECT_EQ(rclhelp::getChipPageFromDesc(holder), c.expected);
        EXPECT_EQ(module.asked, c.expectedAsked);
    }
}

TEST(DocumentHints, DatesOfRenewal) {
    struct Case {
        char const* name;
        std::vector<std::pair<int, int>> first;
        std::vector<std::pair<int, int>> second;
        bool expected;
    };
    // A field counts if its type is 511 or 512 and its language is 0. The third case has both
    // types but with languages 1033 and 1049, so it is false. Types 510 and 513 check the
    // neighbours on either side.
    Case const cases[] = {
        {"type 511", {{25, 0}, {511, 0}}, {}, true},
        {"type 512", {{512, 0}}, {}, true},
        {"type 511 with a language", {{511, 1033}}, {{512, 1049}}, false},
        {"in the second result", {{25, 0}}, {{512, 0}}, true},
        {"other types", {{25, 0}, {510, 0}, {513, 0}}, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OcrResult first(c.first);
        OcrResult second(c.second);
        // Here a type 17 record without payload is passed over and the search goes on through
        // later results, whereas getVisualOcrFields stops at the first type 17 record. The fourth
        // case finds its 512 only in the third record.
        std::vector<TResultContainer> records = {resultRecord(17, nullptr), first.record(), second.record()};
        RclHolder holder;
        holder.addNoCopy(records);
        EXPECT_EQ(rclhelp::isExistDatesOfRenewal(holder), c.expected);
    }
    EXPECT_FALSE(rclhelp::isExistDatesOfRenewal(RclHolder()));
}

TEST(DocumentHints, DebugImageCheckLeavesTheListAlone) {
    std::vector<TResultContainer> records = {resultRecord(1), resultRecord(17)};
    // A copy of the record bytes for the comparison at the end; payloads behind the records'
    // pointers are not compared.
    std::vector<TResultContainer> const before = records;
    TResultContainerList list = listOf(records);
    rclhelp::info::checkImagesInDebugMode(&list);
    // A null list has to be accepted and do nothing that the checks below could notice.
    rclhelp::info::checkImagesInDebugMode(nullptr);
    uint32_t const count = list.Count;  // packed members: read by value
    TResultContainer* const array = list.List;
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(array, records.data());
    EXPECT_EQ(std::memcmp(records.data(), before.data(), sizeof(TResultContainer) * records.size()), 0);
}

}  // namespace
