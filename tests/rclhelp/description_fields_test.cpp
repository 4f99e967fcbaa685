// Description fields of one recognised document: the conflicting id that fits the date of issue
// (day counts checked against Python's date arithmetic in three time zones), a graphic field as a
// legacy field record, portrait and barcode fields placed in the page image and matched to a face
// or a barcode, and the portrait count.
#include "rclhelp/docfields/description_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "common/container/bitmap_info.h"
#include "common/container/records_text.h"
#include "legacy/sub_field_catalogue.h"
#include "support/description_module.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::RclHolder;
using paravon_test::resultRecord;
namespace docdesc = rclhelp::docdesc;

// Fills one catalogue entry. The single alphabet maps the mask letter D to the ten digits, so the
// mask "DD" takes two digits. The strings are copied without a length check and must fit the
// entry's arrays.
void setSub(CVisualSubField& r, char const* name, int16_t kind, char const* mask) {
    std::strcpy(r.name, name);
    std::strcpy(r.mask, mask);
    r.fieldType = kind;
    r.alphabets[0].apName = 'D';
    std::strcpy(r.alphabets[0].apValues, "0123456789");
}

// Records of one holder and what they point to; the holder must not outlive it.
struct Scene {
    Scene() = default;
    // The records hold raw addresses of elements in this object's deques, so a copied scene would
    // point into the original.
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    void description(Json::Value value) {
        // A deque does not move its elements when it grows at the end, so addresses handed to
        // earlier records stay valid. A vector could reallocate and break them.
        auto& kept = values.emplace_back(std::move(value));
        TResultContainer record = resultRecord(63, &kept, 0);
        record.buf_length = 1;
        records.push_back(record);
    }
    // Adds a type 17 record with a single text field. Text and mask are kept in the scene because
    // the field stores bare pointers to their characters.
    void dateOfIssue(char const* text, char const* mask, int fieldType = 4) {
        auto& t = texts.emplace_back(text);
        auto& m = texts.emplace_back(mask);
        auto& field = fields.emplace_back();
        field.FieldType = fieldType;
        field.Buf_Text = t.data();
        // The length leaves out the terminating zero.
        field.Buf_Length = static_cast<int32_t>(t.size());
        field.FieldMask = m.data();
        auto& info = infos.emplace_back();
        info.nFields = 1;
        info.pArrayFields = &field;
        records.push_back(resultRecord(17, &info, 0));
    }
    // The resolution is in pixels per metre; 0 stands for a page whose scale is unknown, where no
    // rectangle can be placed.
    void image(int width, int height, int resolution) {
        auto& info = bitmaps.emplace_back();
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biXPelsPerMeter = resolution;
        auto& raw = images.emplace_back();
        raw.bmi = &info;
        records.push_back(resultRecord(1, &raw, 0));
    }
    // Rebuilds the holder from the records collected so far. Clearing first keeps a second call
    // from adding them twice, and a record added later is not seen until the next call. Each call
    // returns the same object.
    RclHolder& holder() {
        held.clear();
        held.addNoCopy(records);
        return held;
    }

    std::deque<Json::Value> values;
    std::deque<std::string> texts;
    std::deque<TDocVisualExtendedField> fields;
    std::deque<TDocVisualExtendedInfo> infos;
    std::deque<tagBITMAPINFO> bitmaps;
    std::deque<TRawImageContainer> images;
    std::vector<TResultContainer> records;
    // Declared last and therefore destroyed first, while the records and the data they point to
    // still exist.
    RclHolder held;
};

// Malformed text makes the stream operator throw, so a typing error in a test's JSON ends that
// test instead of yielding an empty value.
Json::Value parse(std::string const& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

// Serves descriptions by document id and asks which conflicting id fits a date. The date is split
// by its mask into named sub-fields, so the catalogue of these must be in place before any answer
// is requested.
class IssueDates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ListSubField list;
        list.resize(4);
        setSub(list[0], "DAY", 105, "DD");
        setSub(list[1], "MONTH_DD", 106, "DD");
        setSub(list[2], "YEAR", 107, "DDDD");
        // Has the same kind as YEAR but takes two digits. The name in the field's mask decides
        // which of the two is used.
        setSub(list[3], "YEAR_DD", 107, "DD");
        QSubFieldManager::init(list);
    }
    static void TearDownTestSuite() {
        ListSubField empty;
        // The catalogue is shared by the process, so it is emptied once the suite is done.
        QSubFieldManager::init(empty);
    }
    void SetUp() override { ASSERT_TRUE(served_.added()); }

    // The answer for a document whose description lists the conflicting ids.
    int answer(std::vector<int> const& conflicts, char const* date,
               char const* mask = "{DAY}.{MONTH_DD}.{YEAR}") {
        Scene scene;
        Json::Value description;
        // With no conflicts the loop adds nothing and the description remains a null value,
        // without even a document object.
        for (int id : conflicts) {
            description["document"]["dIDList"].append(id);
        }
        // Description and date go into one holder, since the function gets both from there. It
        // returns the chosen id, or 0 when none fits.
        scene.description(description);
        scene.dateOfIssue(date, mask);
        return docdesc::getUpdatedDocIdByDateOfIssue(scene.holder());
    }

    paravon_test::ServedDescriptions served_{""};
};

TEST_F(IssueDates, SmallestFittingIdWins) {
    // The two ranges meet without a gap: 100 is open upwards from day 40000, and 200 is open
    // downwards from day 39999. One day's difference in the date therefore changes the answer.
    served_.module().serve(100, R"({"document":{"dIssuedFrom":40000}})");
    served_.module().serve(200, R"({"document":{"dIssuedTo":39999}})");
    served_.module().serve(300, R"({"document":{"dIssuedFrom":0,"dIssuedTo":0}})");
    served_.module().serve(400, R"({"document":{"dIssuedFrom":1,"dIssuedTo":2}})");
    // 6 July 2009 is day 40000 from 30 December 1899.
    EXPECT_EQ(answer({200, 100}, "06.07.2009"), 100);
    EXPECT_EQ(answer({200, 100}, "05.07.2009"), 200);
    // The two-digit year 09 is read as 2009.
    EXPECT_EQ(answer({200, 100}, "06.07.09", "{DAY}.{MONTH_DD}.{YEAR_DD}"), 100);
    // Now both ranges contain day 40000. Id 200 is listed first in the description, yet 100 is
    // returned.
    served_.module().serve(200, R"({"document":{"dIssuedTo":40000}})");
    EXPECT_EQ(answer({200, 100}, "06.07.2009"), 100);  // ids are tried in ascending order
    EXPECT_EQ(answer({300}, "06.07.2009"), 0);         // no bounds: never in the map
    // Id 400 does have bounds, but days 1 to 2 lie long before 2009.
    EXPECT_EQ(answer({300, 400}, "06.07.2009"), 0);
    EXPECT_EQ(answer({999}, "06.07.2009"), 0);  // no description at all
    EXPECT_EQ(answer({}, "06.07.2009"), 0);
}

TEST_F(IssueDates, DatesThatDoNotRead) {
    // The range is open upwards from day 1, so any readable date used here fits and a 0 below
    // comes from the reading of the date.
    served_.module().serve(100, R"({"document":{"dIssuedFrom":1}})");
    EXPECT_EQ(answer({100}, "06.07.2009"), 100);
    EXPECT_EQ(answer({100}, "ab.07.2009"), 0);  // does not fit the mask
    EXPECT_EQ(answer({100}, "31.02.2009"), 0);  // no such day
    EXPECT_EQ(answer({100}, "06.13.2009"), 0);  // no such month
    EXPECT_EQ(answer({100}, "06.99.2009"), 0);  // kept by the reader, still no date
    EXPECT_EQ(answer({100}, "XX.07.2009", "{DAY}.{MONTH_DD}.{YEAR}"), 100);  // filler reads as 01
    // An empty text gives 0, and so does an empty mask, which leaves nothing to say how the text
    // should be split.
    EXPECT_EQ(answer({100}, "", "{DAY}.{MONTH_DD}.{YEAR}"), 0);
    EXPECT_EQ(answer({100}, "06.07.2009", ""), 0);

    // The field must be the date of issue without a language id.
    Scene scene;
    Json::Value description;
    description["document"]["dIDList"].append(100);
    scene.description(description);
    // The language id sits in the upper 16 bits of the field type and the type itself in the lower
    // 16. Text, mask and conflicting id are those that gave 100 above, so the language alone makes
    // the answer 0.
    scene.dateOfIssue("06.07.2009", "{DAY}.{MONTH_DD}.{YEAR}", 4 | (1033 << 16));
    EXPECT_EQ(docdesc::getUpdatedDocIdByDateOfIssue(scene.holder()), 0);
    // No description: 0.
    Scene bare;
    bare.dateOfIssue("06.07.2009", "{DAY}.{MONTH_DD}.{YEAR}");
    EXPECT_EQ(docdesc::getUpdatedDocIdByDateOfIssue(bare.holder()), 0);
}

// Each date's day count, as Python's date arithmetic gives it, is the only day a one-day range
// accepts, whatever the process's time zone.
TEST_F(IssueDates, DayCountsMatchPythonInEveryTimeZone) {
    struct Case {
        char const* text;
        char const* mask;
        char const* iso;
    } const cases[] = {
        {"01.01.2020", "{DAY}.{MONTH_DD}.{YEAR}", "2020-01-01"},
        {"15.06.1998", "{DAY}.{MONTH_DD}.{YEAR}", "1998-06-15"},  // before 2000: keeps its century
        {"31.12.1999", "{DAY}.{MONTH_DD}.{YEAR}", "1999-12-31"},
        {"29.02.2000", "{DAY}.{MONTH_DD}.{YEAR}", "2000-02-29"},
        {"01.03.1900", "{DAY}.{MONTH_DD}.{YEAR}", "1900-03-01"},
        {"10.11.24", "{DAY}.{MONTH_DD}.{YEAR_DD}", "2024-11-10"},
        {"31.03.00", "{DAY}.{MONTH_DD}.{YEAR_DD}", "2000-03-31"},
        {"2031-08-09", "{YEAR}-{MONTH_DD}-{DAY}", "2031-08-09"},
    };
    std::string script = "import datetime\nbase = datetime.date(1899, 12, 30)\n";
    // Prints one number per case, in the order of the cases, so that days[i] belongs to cases[i].
    for (Case const& c : cases) {
        script += std::string("print((datetime.date.fromisoformat('") + c.iso + "') - base).days)\n";
    }
    paravon_test::TempDir folder;
    paravon_test::writeFile(folder.file("days.py"), script);
    auto const python = paravon_test::runTool("/usr/bin/python3 " + folder.file("days.py"));
    ASSERT_TRUE(python.ok);
    std::istringstream counts(python.output);
    std::vector<int> days;
    // Reading stops at the first word that is not a number. The size check after the loop then
    // catches output that is short or broken.
    for (int d = 0; counts >> d;) {
        days.push_back(d);
    }
    ASSERT_EQ(days.size(), std::size(cases));
    // A fixed value for 1 January 2020 that ties the script's base date to a known count.
    EXPECT_EQ(days[0], 43831);

    // One zone lies west of UTC and one east, so a day count that went through local midnight
    // could slip by a day in one of them.
    for (char const* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        paravon_test::ScopedTimeZone const tz(zone);
        for (std::size_t i = 0; i < days.size(); ++i) {
            SCOPED_TRACE(testing::Message() << zone << " " << cases[i].text);
            // Three ranges surround the expected day. For 1 March 1900, day 61, id 500 accepts 61
            // alone, 600 starts at 62 and 700 ends at 60.
            served_.module().serve(500, "{\"document\":{\"dIssuedFrom\":" + std::to_string(days[i]) +
                                            ",\"dIssuedTo\":" + std::to_string(days[i]) + "}}");
            served_.module().serve(600,
                                   "{\"document\":{\"dIssuedFrom\":" + std::to_string(days[i] + 1) + "}}");
            served_.module().serve(700, "{\"document\":{\"dIssuedTo\":" + std::to_string(days[i] - 1) + "}}");
            // A count one day too high would give 600 and one too low 700, so a wrong answer also
            // shows the direction of the error.
            EXPECT_EQ(answer({700, 600, 500}, cases[i].text, cases[i].mask), 500);
            // Ids are tried in ascending order, so 500 could hide a match of the other two.
            // Without it, 0 proves that neither neighbouring range takes the day.
            EXPECT_EQ(answer({700, 600}, cases[i].text, cases[i].mask), 0);
        }
    }
}

TEST(IssueDateRanges, BoundsAddedToTheMap) {
    paravon_test::ServedDescriptions served("");
    ASSERT_TRUE(served.added());
    served.module().serve(1, R"({"document":{"dIssuedFrom":10,"dIssuedTo":20}})");
    served.module().serve(2, R"({"document":{"dIssuedTo":30}})");
    served.module().serve(3, R"({"other":{"dIssuedTo":30}})");
    // Bounds given as a string or an array do not count as numbers, so id 4 gets no entry.
    served.module().serve(4, R"({"document":{"dIssuedFrom":"10","dIssuedTo":[1]}})");
    // The entry for 9 is not among the requested ids and must survive, as the function adds to the
    // map and does not replace it.
    std::map<int, std::pair<int, int>> ranges{{9, {1, 1}}};
    std::vector<int> ids{1, 2, 3, 4, 5};
    docdesc::getIssuedDateInfo(ids, ranges);
    // Id 2 has no lower bound and gets 0 in its place. Id 3 has its bound outside the document
    // object and id 5 has no description, so both stay out.
    EXPECT_EQ(ranges, (std::map<int, std::pair<int, int>>{{1, {10, 20}}, {2, {0, 30}}, {9, {1, 1}}}));
}

TEST(VisualField, LastEntryOfTheTypeFillsTheRecord) {
    // Type 201 appears first with full data and last with an empty rectangle. The entries between
    // them, one of another type and one without a type, must be passed over.
    Json::Value description = parse(R"({"document":{"graphicRects":[
        {"fieldType":201,"relRect":"1,2,3,4","lightType":6,"orientation":90,"layer":2},
        {"fieldType":210,"relRect":"9,9,9,9"},
        {"relRect":"8,8,8,8"},
        {"fieldType":201,"relRect":""}]}})");
    TVisualField field{};
    // The result is -1 because the last matching entry has no readable rectangle, yet the record
    // keeps what the first match wrote. A failure code therefore does not mean an untouched
    // record.
    EXPECT_EQ(docdesc::getVisualField(description, &field, static_cast<eGraphicFieldType>(201)), -1);
    EXPECT_EQ(field.m_type, 201u);
    // The four numbers of relRect go to left, top, right and bottom in that order, without
    // conversion to pixels.
    EXPECT_EQ(field.m_Region.left, 1);
    EXPECT_EQ(field.m_Region.top, 2);
    EXPECT_EQ(field.m_Region.right, 3);
    EXPECT_EQ(field.m_Region.bottom, 4);
    EXPECT_EQ(field.m_lightType, 6u);
    EXPECT_EQ(field.m_ProcParams.Orientation, 90.0f);
    EXPECT_EQ(field.m_ProcParams.Layer, 2u);

    // A later match overwrites an earlier one; keys that are absent or null keep the record's values.
    Json::Value two = parse(R"({"document":{"graphicRects":[
        {"fieldType":212,"relRect":"1,2,3,4","lightType":6},
        {"fieldType":212,"relRect":"5,6,7,8","lightType":null}]}})");
    TVisualField second{};
    second.m_lightType = 0;
    EXPECT_EQ(docdesc::getVisualField(two, &second, static_cast<eGraphicFieldType>(212)), 0);
    EXPECT_EQ(second.m_type, 201u);  // a match is marked with the main portrait's type
    EXPECT_EQ(second.m_Region.left, 5);
    // The 6 comes from the first match; the null in the second does not reset it.
    EXPECT_EQ(second.m_lightType, 6u);

    TVisualField untouched{};
    untouched.m_lightType = 77;
    // No entry has type 201, and the result is still 0. A caller has to look at m_type, which
    // stays 0, to tell this from a match.
    EXPECT_EQ(docdesc::getVisualField(two, &untouched, static_cast<eGraphicFieldType>(201)), 0);
    EXPECT_EQ(untouched.m_type, 0u);
    EXPECT_EQ(untouched.m_lightType, 77u);

    Json::Value noDocument = parse(R"({"graphicRects":[]})");
    Json::Value noRects = parse(R"({"document":{}})");
    // A missing document, a missing list of rectangles and a null record all return -1, unlike a
    // list that merely has no match.
    EXPECT_EQ(docdesc::getVisualField(noDocument, &untouched, static_cast<eGraphicFieldType>(201)), -1);
    EXPECT_EQ(docdesc::getVisualField(noRects, &untouched, static_cast<eGraphicFieldType>(201)), -1);
    EXPECT_EQ(docdesc::getVisualField(two, nullptr, static_cast<eGraphicFieldType>(212)), -1);
}

// A 1000 x 1000 page at 10,000 pixels per metre: a description rectangle in nanometres gives
// pixels by dividing by 100,000, with rows turned over to count from the top.
constexpr char kPortraits[] = R"({"document":{"graphicRects":[
    {"fieldType":100,"relRect":"0,100000000,100000000,0","number":1},
    {"fieldType":210,"relRect":"","number":2},
    {"fieldType":201,"relRect":"10000000,60000000,50000000,20000000","number":7},
    {"fieldType":212,"relRect":"60000000,90000000,90000000,60000000","number":8}]}})";

// Everything but the face rectangle is zero, so the face counts as neither numbered nor placed and
// the search will run.
ResultList faceAt(tagRECT rect) {
    ResultList face{};
    face.FaceRect = rect;
    return face;
}

TEST(FacePlacement, PortraitCoveringMoreThanHalf) {
    Scene scene;
    scene.image(1000, 1000, 10000);
    Json::Value description = parse(kPortraits);
    RclHolder& holder = scene.holder();

    // Face rows count from the bottom: this face is x 150..450, y 450..750 from the top, inside
    // the portrait 7 at x 100..500, y 400..800.
    ResultList face = faceAt({150, 250, 450, 550});
    // The flag starts opposite to the expected result here and in the next two cases, which shows
    // that the call wrote it.
    bool notFound = true;
    docdesc::setFieldNumberAndRectForFace(holder, &face, notFound, &description);
    EXPECT_FALSE(notFound);
    EXPECT_EQ(face.GraphFieldNumber, 7);
    // The field rectangle is returned with rows counted from the bottom, like the face's own: rows
    // 400 to 800 from the top of a 1000-row page become 200 to 600.
    EXPECT_EQ(face.FieldRect.left, 100);
    EXPECT_EQ(face.FieldRect.top, 200);
    EXPECT_EQ(face.FieldRect.right, 500);
    EXPECT_EQ(face.FieldRect.bottom, 600);

    // Exactly half covered: no match.
    ResultList half = faceAt({300, 400, 700, 600});
    notFound = false;
    docdesc::setFieldNumberAndRectForFace(holder, &half, notFound, &description);
    EXPECT_TRUE(notFound);
    EXPECT_EQ(half.GraphFieldNumber, 0);

    // Larger than every portrait field: no match.
    ResultList large = faceAt({0, 0, 1000, 1000});
    // Portrait 7 lies wholly inside this face but covers 160,000 of its 1,000,000 pixels, or 16%.
    // The share is measured against the face, not against the portrait.
    notFound = false;
    docdesc::setFieldNumberAndRectForFace(holder, &large, notFound, &description);
    EXPECT_TRUE(notFound);

    // Already numbered or placed: left alone.
    ResultList numbered = faceAt({150, 250, 450, 550});
    numbered.GraphFieldNumber = 3;
    notFound = true;
    docdesc::setFieldNumberAndRectForFace(holder, &numbered, notFound, &description);
    EXPECT_FALSE(notFound);
    EXPECT_EQ(numbered.GraphFieldNumber, 3);
    ResultList placed = faceAt({150, 250, 450, 550});
    // One side other than zero is enough for the field rectangle to count as set.
    placed.FieldRect.right = 1;
    docdesc::setFieldNumberAndRectForFace(holder, &placed, notFound, &description);
    EXPECT_FALSE(notFound);
    EXPECT_EQ(placed.GraphFieldNumber, 0);

    // Without a face the flag is set to true, whereas a face that is already numbered or placed
    // sets it to false.
    docdesc::setFieldNumberAndRectForFace(holder, nullptr, notFound, &description);
    EXPECT_TRUE(notFound);
}

TEST(FacePlacement, NothingToSearch) {
    Json::Value description = parse(kPortraits);
    Json::Value noRects = parse(R"({"document":{}})");
    Scene noResolution;
    noResolution.image(1000, 1000, 0);
    Scene withImage;
    withImage.image(1000, 1000, 10000);
    struct Case {
        RclHolder* holder;
        Json::Value* description;
    } const cases[] = {{&noResolution.holder(), &description}, {&withImage.holder(), &noRects}};
    for (Case const& c : cases) {
        ResultList face = faceAt({150, 250, 450, 550});
        bool notFound = true;
        docdesc::setFieldNumberAndRectForFace(*c.holder, &face, notFound, c.description);
        // When there is no scale or no list of rectangles the flag is false, although nothing
        // matched. A false flag alone does not mean a portrait was found; the field number has to
        // be checked too.
        EXPECT_FALSE(notFound);
        EXPECT_EQ(face.GraphFieldNumber, 0);
    }
}

TEST(FacePlacement, PortraitsCount) {
    Scene scene;
    scene.description(parse(kPortraits));
    // Types 201, 210 and 212 count as portraits and type 100 does not. The 210 entry is included
    // although its rectangle is empty, so the count can exceed the number of portraits that can be
    // placed.
    EXPECT_EQ(docdesc::getPortraitsCount(scene.holder()), 3);
    Scene none;
    none.description(parse(R"({"document":{"graphicRects":[{"fieldType":100}]}})"));
    EXPECT_EQ(docdesc::getPortraitsCount(none.holder()), 0);
    // A holder with an image but no description also gives 0.
    Scene empty;
    empty.image(10, 10, 10);
    EXPECT_EQ(docdesc::getPortraitsCount(empty.holder()), 0);
}

// The first entry can be found by position: columns 100 to 500 and rows 400 to 800 from the top.
// The rest have no rectangle and can be found by code type alone. Two of them share type 8192, and
// the earlier one, number 9, is taken.
constexpr char kBarcodes[] = R"({"document":{"barcodeRects":[
    {"relRect":"10000000,60000000,50000000,20000000","number":3,"codeType":16},
    {"relRect":"","number":9,"codeType":8192},
    {"relRect":"","number":11,"codeType":16384},
    {"relRect":"","number":12,"codeType":8192}]}})";

TEST(BarcodePlacement, ByPositionThenByKind) {
    Scene scene;
    scene.image(1000, 1000, 10000);
    RclHolder& holder = scene.holder();
    Json::Value description = parse(kBarcodes);
    struct Case {
        tagRECT rect;  // rows from the top
        eBarCodeType kind;
        int number;
    } const cases[] = {
        {{150, 450, 450, 750}, BCT_PDF417, 3},
        {{150, 450, 450, 750}, BCT_QRCODE, 3},
        // more than 55% covered: 56 of 100 rows
        {{100, 356, 500, 456}, BCT_PDF417, 3},
        // 55% exactly is not enough
        {{100, 355, 500, 455}, BCT_PDF417, 0},
        {{100, 355, 500, 455}, BCT_QRCODE, 9},
        // zero area: never by position
        {{150, 450, 150, 750}, BCT_QRCODE, 9},
        {{150, 450, 150, 750}, BCT_AZTEC, 11},
        {{150, 450, 150, 750}, BCT_PDF417, 0},
        {{150, 450, 150, 750}, BCT_DATAMATRIX, 0},
    };
    // The field starts at row 400, so a barcode on rows 356 to 456 has 56 of its 100 rows covered
    // and one on rows 355 to 455 has 55. At 55 the position no longer matches, and the QR code
    // falls back to its kind while PDF417 finds nothing.
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " kind " << c.kind);
        // A match by position ignores the kind: the same rectangle gives field 3 for both PDF417
        // and a QR code.
        EXPECT_EQ(docdesc::getBarcodeFieldNumberByRectOrType(holder, c.rect, c.kind, &description), c.number);
    }
    Scene noResolution;
    noResolution.image(1000, 1000, 0);
    // A QR code could still be matched by kind to number 9, but without a resolution the result is
    // 0 before that step.
    EXPECT_EQ(docdesc::getBarcodeFieldNumberByRectOrType(noResolution.holder(), {150, 450, 450, 750},
                                                         BCT_QRCODE, &description),
              0);
    Json::Value noRects = parse(R"({"document":{"graphicRects":[]}})");
    EXPECT_EQ(docdesc::getBarcodeFieldNumberByRectOrType(holder, {150, 450, 450, 750}, BCT_QRCODE, &noRects),
              0);
}

// The 55% bound is the single-precision 0.55 (0.550000011920929 as a double): a barcode covered to
// 0.55000001 does not match, one covered to 0.55000002 does. At 10^9 pixels per metre a description
// nanometre is one pixel.
TEST(BarcodePlacement, BoundIsTheSinglePrecisionValue) {
    Scene scene;
    // The scale makes one nanometre one pixel, so the share can be set in steps of one part in
    // 10^8.
    scene.image(10, 10, 1000000000);
    RclHolder& holder = scene.holder();
    struct Case {
        char const* right;
        int number;
    } const cases[] = {{"55000001", 0}, {"55000002", 4}};
    // The barcode is 100,000,000 pixels wide and one row high, so a field that is 55000001 wide
    // covers 0.55000001 of it. That is above 0.55 but below the single-precision bound, so a
    // change of the constant to double would make the first case match.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.right);
        Json::Value description = parse(std::string(R"({"document":{"barcodeRects":[{"relRect":"0,10,)") +
                                        c.right + R"(,0","number":4}]}})");
        EXPECT_EQ(docdesc::getBarcodeFieldNumberByRectOrType(holder, {0, 0, 100000000, 1}, BCT_PDF417,
                                                             &description),
                  c.number);
    }
}

}  // namespace
