// Document descriptions: where a holder's description is found (its own records first, then the
// recognised document id through the description module), the readers of every key with their
// defaults, and descriptions of the wrong shape, which must read as defaults without throwing.
#include "rclhelp/docdesc/document_description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_document.h"
#include "common/resources/resource_lookup.h"
#include "legacy/doc_template.h"
#include "support/description_module.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;
using paravon_test::resultRecord;
using paravon_test::ServedDescriptions;
namespace docdesc = rclhelp::docdesc;

// Built during static initialisation, before main runs, so the fixture member below can take it as
// its initialiser.
std::string const kDescriptions = std::string(PARAVON_TEST_DATA_DIR) + "/descriptions";

// Ids of the fixture folder; 999 has no file.
constexpr int kFull = 101;
constexpr int kUnknown = 999;
// Besides the ids with a file, 0, -1 and kUnknown cover numbers that have none; 200 to 205 are
// served descriptions whose values have the wrong kinds.
int const kAllIds[] = {0, -1, 101, 102, 103, 104, 200, 201, 202, 203, 204, 205, kUnknown};

// GoogleTest constructs a new fixture object per test, so served_ is in place before SetUp runs. A
// fatal failure in SetUp keeps the test body from running, which stops the tests from passing on
// mere defaults when the module could not be added.
class DocumentDescription : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(served_.added()); }
    // Returned by reference because tests clear the list between cases and then compare it with
    // the ids they expect to have been looked up.
    std::vector<int>& asked() { return served_.module().asked; }

    ServedDescriptions served_{kDescriptions};
};

// The payloads a holder may carry, each optional; records point into this object.
struct Sources {
    // Eight is also a limit: a ninth text or candidate would reallocate the vector and leave the
    // earlier records with dangling pointers. Texts are affected too, since a short string keeps
    // its characters inside the string object itself.
    Sources() {
        texts.reserve(8);  // records point at the kept texts and candidates
        candidates.reserve(8);
    }
    // A copy's records would still point into the original object. Declaring this also removes the
    // implicit move, so the cases fill a Sources through a reference instead of returning one.
    Sources(Sources const&) = delete;

    // A type-63 record over `value`, with the given length word.
    void jsonValue(Json::Value v, uint32_t length, unsigned page = 0) {
        // There is one `value` for the whole object, so a second call would overwrite what the
        // first type-63 record points at. The cases call this at most once.
        value = std::move(v);
        TResultContainer record = resultRecord(63, &value, static_cast<int>(page));
        // The length does not follow from the value: a case passes 0 to have the record skipped
        // and 8 to have it read.
        record.buf_length = length;
        records.push_back(record);
    }
    // A type-68 record over the text; `length` defaults to the text's length.
    void jsonText(std::string t, int length = -1, unsigned page = 0) {
        texts.push_back(std::move(t));
        // The pointer must come from the stored string, not from the parameter, which has been
        // moved from and ends with this call.
        std::string& kept = texts.back();
        TResultContainer record = resultRecord(68, kept.data(), static_cast<int>(page));
        // A negative length means the real size without the terminator, so "no json here" gives
        // 12. Zero is kept as an explicit length and makes the reader pass over the text.
        record.buf_length = length < 0 ? static_cast<uint32_t>(kept.size()) : static_cast<uint32_t>(length);
        records.push_back(record);
    }
    // The record points at the element just stored in `candidates`, so the reserved capacity
    // matters here as well.
    void candidate(int id, unsigned page = 0) {
        candidates.push_back(TOneCandidate{});
        candidates.back().ID = id;
        records.push_back(resultRecord(9, &candidates.back(), static_cast<int>(page)));
    }
    // Rebuilds `held` from the present records, so it can be called again after more were added
    // without doubling them. The holder borrows the payloads, and the returned reference is valid
    // as long as this object lives.
    RclHolder& holder() {
        held.clear();
        held.addNoCopy(records);
        return held;
    }

    Json::Value value;
    std::vector<std::string> texts;
    std::vector<TOneCandidate> candidates;
    std::vector<TResultContainer> records;
    // Declared last and therefore destroyed first, while the records and payloads it refers to
    // still exist.
    RclHolder held;
};

// The description of a holder whose recognised document is `id`.
Json::Value describedBy(int id) {
    // Takes the route of a recognised document, a type-9 record in a holder, so the tests built on
    // it cover that lookup too. An id without a description gives an empty value.
    Sources sources;
    sources.candidate(id);
    Json::Value description;
    rclhelp::docdesc::getDocDescFromContainer(sources.holder(), description);
    return description;
}

Json::Value parsed(char const* text) {
    return common::container::jsoncpp::convert(text);
}

// The numbers show the source: 63 and 68 can come only from the record of that type, and a
// document id only from the module. Comparing the asked ids as well proves that the module is left
// alone once the holder's own records have answered.
TEST_F(DocumentDescription, SourceOrderOfAHolder) {
    struct Case {
        char const* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*build)(Sources&);
        int expectedNumber;  // "number" of the description found; -1 for an empty description
        // Compared in order; an empty list demands that the module was not asked at all.
        std::vector<int> expectedAsked;
    };
    Case const cases[] = {
        {"type 63 of length 0 is skipped for type 68",
         [](Sources& s) {
             // The value itself is a good description, so the zero length alone is the reason to
             // skip it. The text then answers with 68, and the candidate is not looked up.
             s.jsonValue(parsed(R"({"document": {"number": 63}})"), 0);
             s.jsonText(R"({"document": {"number": 68}})");
             s.candidate(kFull);
         },
         68,
         {}},
        {"type 63 without payload is skipped",
         [](Sources& s) {
             s.jsonText(R"({"document": {"number": 68}})");
             // Inserting at the front shifts the text record but does not disturb its payload
             // pointer, which leads into `texts`.
             s.records.insert(s.records.begin(), resultRecord(63, nullptr));
             // With a length other than 0, the null payload is the one thing left that can cause
             // the skip.
             s.records.front().buf_length = 8;
         },
         68,
         {}},
        {"type 63 before type 68",
         [](Sources& s) {
             // The text is added first on purpose: the record type decides the order, not the
             // position in the holder.
             s.jsonText(R"({"document": {"number": 68}})");
             s.jsonValue(parsed(R"({"document": {"number": 63}})"), 8);
             s.candidate(kFull);
         },
         63,
         {}},
        {"type 63 of length 0 and no type 68: the candidate's description",
         [](Sources& s) {
             s.jsonValue(parsed(R"({"document": {"number": 63}})"), 0);
             s.candidate(kFull);
         },
         kFull,
         {kFull}},
        {"only the first type-63 record counts",
         [](Sources& s) {
             // The second type-63 record is complete, yet the result stays empty: the search looks
             // at the first record of the type and does not go on to the next.
             s.records.push_back(resultRecord(63, nullptr));
             s.jsonValue(parsed(R"({"document": {"number": 63}})"), 8);
         },
         -1,
         {}},
        {"type 68 of length 0: the candidate's description",
         [](Sources& s) {
             // The text is valid JSON, so it is the length of 0 that sends the search on to
             // candidate 102.
             s.jsonText(R"({"document": {"number": 68}})", 0);
             s.candidate(102);
         },
         102,
         {102}},
        {"type 68 that is not JSON: the candidate's description",
         [](Sources& s) {
             s.jsonText("no json here");
             s.candidate(kFull);
         },
         kFull,
         {kFull}},
        {"type 68 cut short: the candidate's description",
         [](Sources& s) {
             // The number 68 stands before the cut. Getting 101 shows that nothing from a partly
             // parsed text is kept.
             s.jsonText(R"({"document": {"number": 68, "dMRZ": 1)");
             s.candidate(kFull);
         },
         kFull,
         {kFull}},
        {"an empty object of type 63 still asks by id",
         [](Sources& s) {
             // The record passes the payload and length checks, but an empty object still counts
             // as no description, so the lookup by id follows.
             s.jsonValue(Json::Value(Json::objectValue), 8);
             s.candidate(104);
         },
         104,
         {104}},
        {"the first candidate only",
         [](Sources& s) {
             s.candidate(103);
             s.candidate(kFull);
         },
         103,
         {103}},
        {"candidate id 0 looks nothing up",
         [](Sources& s) {
             // An id of 0 ends the search. The second candidate has a description, but neither the
             // result nor the asked ids show a trace of it.
             s.candidate(0);
             s.candidate(kFull);
         },
         -1,
         {}},
        {"no candidate", [](Sources&) {}, -1, {}},
        {"a candidate without a description", [](Sources& s) { s.candidate(kUnknown); }, -1, {kUnknown}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives for the whole loop, so ids asked for by the previous case would
        // otherwise remain in the list.
        asked().clear();
        Sources sources;
        c.build(sources);
        Json::Value description;
        docdesc::getDocDescFromContainer(sources.holder(), description);
        // Empty descriptions need a marker of their own, because docID returns 0 both for them and
        // for a description without a number.
        if (c.expectedNumber < 0) {
            EXPECT_TRUE(description.empty());
        } else {
            EXPECT_EQ(docdesc::docID(description), c.expectedNumber);
        }
        EXPECT_EQ(asked(), c.expectedAsked);
    }
}

// A value that is filled on entry acts as a cache: number 5 survives although the candidate would
// give 101, and the module is not asked. Callers that want a new description must clear the value
// first.
TEST_F(DocumentDescription, AFilledValueIsKeptAndNotLookedUpAgain) {
    Sources sources;
    sources.candidate(kFull);
    Json::Value description = parsed(R"({"document": {"number": 5}})");
    docdesc::getDocDescFromContainer(sources.holder(), description);
    EXPECT_EQ(docdesc::docID(description), 5);
    EXPECT_TRUE(asked().empty());
}

// This overload returns the payload of the first type-81 record itself, not a copy, which is why
// addresses are compared. The type-1 record in front is passed over, and a holder without such a
// record gives null.
TEST_F(DocumentDescription, TextDocumentInfoRecord) {
    TDocInfo first{};
    TDocInfo second{};
    std::vector<TResultContainer> records = {resultRecord(1), resultRecord(81, &first),
                                             resultRecord(81, &second)};
    RclHolder holder;
    holder.addNoCopy(records);
    EXPECT_EQ(docdesc::getDocDescFromContainer(holder), &first);
    EXPECT_EQ(docdesc::getDocDescFromContainer(RclHolder()), nullptr);
}

// The holder is tried first and the fallback text second. A null fallback, or one that is not
// JSON, leaves the description empty.
TEST_F(DocumentDescription, ConvertWithFallbackText) {
    struct Case {
        char const* name;
        int candidate;
        char const* fallback;
        int expectedNumber;
    };
    Case const cases[] = {
        {"the holder's description wins", kFull, R"({"document": {"number": 7}})", kFull},
        {"no description: the fallback text", 0, R"({"document": {"number": 7}})", 7},
        {"unknown id: the fallback text", kUnknown, R"({"document": {"number": 7}})", 7},
        {"no fallback text", 0, nullptr, -1},
        {"a fallback that is not JSON", 0, "words", -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Sources sources;
        // Candidate 0 stands for a holder without a description, since that id is not looked up.
        sources.candidate(c.candidate);
        // Without the clearing, the holder lookup would take this text for a description already
        // found and keep it.
        Json::Value description = "earlier";  // cleared first
        docdesc::convertDocDesc(sources.holder(), c.fallback, description);
        if (c.expectedNumber < 0) {
            EXPECT_TRUE(description.empty());
        } else {
            EXPECT_EQ(docdesc::docID(description), c.expectedNumber);
        }
    }
}

// Pages without a description are dropped, so an index into the result is not a page number: pages
// 0, 1 and 2 go in, and entry 1 belongs to page 2.
TEST_F(DocumentDescription, ConvertPerPage) {
    asked().clear();
    Sources sources;
    sources.jsonText(R"({"document": {"number": 68}})", -1, 0);
    sources.candidate(kFull, 0);
    sources.candidate(kUnknown, 1);  // page 1 has no description
    sources.candidate(102, 2);
    // This record on page 255 adds neither an entry nor a lookup.
    sources.records.push_back(resultRecord(1, nullptr, 255));
    // Three old entries against two expected ones show that the vector is replaced and not
    // extended or partly overwritten.
    std::vector<Json::Value> descriptions(3, Json::Value("earlier"));
    docdesc::convertDocDesc(sources.holder(), R"({"document": {"number": 7}})", descriptions);
    ASSERT_EQ(descriptions.size(), 2u);
    // The fallback number 7 turns up in neither entry, so page 1 did not receive the fallback
    // text.
    EXPECT_EQ(docdesc::docID(descriptions[0]), 68);
    EXPECT_EQ(docdesc::docID(descriptions[1]), 102);
    // Id 101 is absent because the text on page 0 answered before its candidate was needed. The
    // other lookups follow the page order.
    EXPECT_EQ(asked(), (std::vector<int>{kUnknown, 102}));

    // Entries from the previous call are removed even though the holder has no pages to replace
    // them with.
    docdesc::convertDocDesc(RclHolder(), "{}", descriptions);
    EXPECT_TRUE(descriptions.empty());
}

TEST_F(DocumentDescription, ReadersOfAFullDescription) {
    Json::Value const description = describedBy(kFull);
    EXPECT_EQ(docdesc::docID(description), 101);
    EXPECT_EQ(docdesc::getDocFormat(description), dfID1);
    EXPECT_EQ(docdesc::getDocType(description), 12);
    EXPECT_TRUE(docdesc::isMainDocument(description));
    EXPECT_EQ(docdesc::getDocSizeMM(description), cv::Size_<float>(85.0f, 54.0f));  // each read as int
    EXPECT_EQ(docdesc::getEmbedType(description), 2);
    EXPECT_TRUE(docdesc::getPhotoReplacementFlag(description));
    EXPECT_TRUE(docdesc::isHandwrittenDocument(description));
    // Filled with more elements than expected, so a reader that appended or overwrote in place
    // would be noticed. The same vector then goes through the following list readers for the same
    // reason.
    std::vector<int> ids = {9, 9, 9};
    docdesc::getChildDocList(description, ids);
    EXPECT_EQ(ids, (std::vector<int>{102, 103}));
    docdesc::getPairPageDocList(description, ids);
    EXPECT_EQ(ids, (std::vector<int>{104}));
    docdesc::getConflictDocList(description, ids);
    EXPECT_EQ(ids, (std::vector<int>{105, 106}));

    // The same through the id and through the text.
    EXPECT_EQ(docdesc::getDocSizeMM(kFull), cv::Size_<float>(85.0f, 54.0f));
    EXPECT_EQ(docdesc::getRotateAngleForDoc(kFull), 90);
    EXPECT_EQ(docdesc::getDocFormat(kFull), dfID1);
    EXPECT_EQ(docdesc::getDocFormat(102), dfID3);
    EXPECT_EQ(docdesc::getDocName(kFull), "Utopia/Passport");
    docdesc::getChildDocList(kFull, ids);
    EXPECT_EQ(ids, (std::vector<int>{102, 103}));
    docdesc::getPairPageDocList(kFull, ids);
    EXPECT_EQ(ids, (std::vector<int>{104}));
    // The converter works in both directions; here it turns the parsed description back into text
    // for the overloads that take a string.
    std::string const text = common::container::jsoncpp::convert(description);
    docdesc::getChildDocList(text, ids);
    EXPECT_EQ(ids, (std::vector<int>{102, 103}));
    docdesc::getPairPageDocList(text, ids);
    EXPECT_EQ(ids, (std::vector<int>{104}));
    EXPECT_TRUE(docdesc::isHandwrittenDocument(text));
}

// The id of the record has priority and the description is the substitute: a new CDocInfo yields
// 101 from the description, and after setId(77) the description's number no longer matters.
TEST_F(DocumentDescription, DocumentIdOfALegacyRecord) {
    Json::Value const description = parsed(R"({"document": {"number": 101}})");
    CDocInfo info;
    EXPECT_EQ(docdesc::docID(info, description), 101);
    info.setId(77);
    EXPECT_EQ(docdesc::docID(info, description), 77);
    // The id sits behind the 256-byte name.
    std::strcpy(info.m_pDocName, "name");
    // A null description yields 0, so 77 can only come from the record. The five bytes written to
    // the name fit in its 256 and must not reach the id.
    EXPECT_EQ(docdesc::docID(info, Json::Value()), 77);
}

// Every reader on descriptions that lack keys or carry them in another JSON kind: the documented
// defaults, and no exception.
TEST_F(DocumentDescription, DefaultsForMissingKeysAndWrongShapes) {
    struct Case {
        char const* name;
        Json::Value description;
    };
    // Json::Value accepts a member lookup on null or an object but throws on a number or a text,
    // so the last rows need a check of the kind before each step down. In the "no document" row
    // the keys sit at the root, where they must not be read.
    Case const cases[] = {
        {"null", Json::Value()},
        {"empty object", Json::Value(Json::objectValue)},
        {"no document", parsed(R"({"number": 5, "dFormat": 0})")},
        {"empty document", parsed(R"({"document": {}})")},
        {"document is a number", parsed(R"({"document": 5})")},
        {"document is text", parsed(R"({"document": "x"})")},
        {"root is text", Json::Value("document")},
        {"root is a number", Json::Value(5)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value const& d = c.description;
        EXPECT_EQ(docdesc::docID(d), 0);
        EXPECT_EQ(docdesc::getDocFormat(d), dfUnknown);
        EXPECT_EQ(docdesc::getDocType(d), 0);
        // This flag defaults to true, unlike the two flags below, so a document counts as a main
        // one unless its description says otherwise.
        EXPECT_TRUE(docdesc::isMainDocument(d));
        EXPECT_EQ(docdesc::getDocSizeMM(d), cv::Size_<float>(0.0f, 0.0f));
        // The default is -1 because 0 is a value a description may really carry.
        EXPECT_EQ(docdesc::getEmbedType(d), -1);
        EXPECT_FALSE(docdesc::getPhotoReplacementFlag(d));
        EXPECT_FALSE(docdesc::isHandwrittenDocument(d));
        std::vector<int> ids = {1};
        docdesc::getChildDocList(d, ids);
        EXPECT_TRUE(ids.empty());
        // Filled again before the next reader, since the previous one has just emptied it and an
        // untouched vector would look correct.
        ids = {1};
        docdesc::getPairPageDocList(d, ids);
        EXPECT_TRUE(ids.empty());
        ids = {1};
        docdesc::getConflictDocList(d, ids);
        EXPECT_TRUE(ids.empty());
    }
}

// The same defaults as above, but with descriptions that come from the module, so the readers
// taking an id are covered together with those taking a value.
TEST_F(DocumentDescription, WrongKindsServedByIdReadAsDefaults) {
    for (int const id : {200, 201, 202, 203, 204}) {
        SCOPED_TRACE(id);
        Json::Value const description = describedBy(id);
        EXPECT_EQ(docdesc::docID(description), 0);
        EXPECT_EQ(docdesc::getDocFormat(id), dfUnknown);
        EXPECT_EQ(docdesc::getDocType(description), 0);
        EXPECT_TRUE(docdesc::isMainDocument(description));
        EXPECT_EQ(docdesc::getDocSizeMM(id), cv::Size_<float>(0.0f, 0.0f));
        EXPECT_EQ(docdesc::getRotateAngleForDoc(id), 0);
        EXPECT_EQ(docdesc::getEmbedType(description), -1);
        EXPECT_FALSE(docdesc::getPhotoReplacementFlag(description));
        EXPECT_FALSE(docdesc::isHandwrittenDocument(description));
        EXPECT_EQ(docdesc::getDocName(id), "---/---");
        std::vector<int> ids = {1};
        docdesc::getChildDocList(id, ids);
        EXPECT_TRUE(ids.empty());
        ids = {1};
        docdesc::getPairPageDocList(id, ids);
        EXPECT_TRUE(ids.empty());
        ids = {1};
        docdesc::getConflictDocList(description, ids);
        EXPECT_TRUE(ids.empty());
    }

    // Sizes, flags and list elements of other kinds.
    Json::Value const description = describedBy(205);
    EXPECT_EQ(docdesc::getDocSizeMM(description), cv::Size_<float>(0.0f, 0.0f));
    EXPECT_EQ(docdesc::getEmbedType(description), 2);  // 2.5 read as int
    EXPECT_FALSE(docdesc::getPhotoReplacementFlag(description));
    std::vector<int> ids;
    docdesc::getChildDocList(description, ids);
    // An element of another kind becomes 0 and keeps its place instead of being dropped, so users
    // of the list must expect ids of 0.
    EXPECT_EQ(ids, (std::vector<int>{102, 0, 104, 0, 0}));
    // Only one side given.
    EXPECT_EQ(docdesc::getDocSizeMM(102), cv::Size_<float>(125.0f, 0.0f));
    // Here the parent object exists and just the key is missing, which still gives -1; the next
    // line shows that a stored 0 is returned as 0.
    EXPECT_EQ(docdesc::getEmbedType(parsed(R"({"document": {"authenticity": {}}})")), -1);
    EXPECT_EQ(docdesc::getEmbedType(parsed(R"({"document": {"authenticity": {"photoEmbedType": 0}}})")), 0);
}

// Results are ignored here; the test covers ids and descriptions for which no particular value is
// expected elsewhere.
TEST_F(DocumentDescription, NoReaderThrowsOnAnyServedDescription) {
    for (int const id : kAllIds) {
        SCOPED_TRACE(id);
        Json::Value const description = describedBy(id);
        std::string text;
        common::resources::getDocDesc(id, text);
        std::vector<int> ids;
        CDocInfo info;
        Sources sources;
        sources.candidate(id);
        // The calls share one block, so the first exception hides the calls after it, and the
        // trace names the id but not the reader. Braces do not protect commas from the
        // preprocessor: a comma outside parentheses in this block would split the macro argument.
        EXPECT_NO_THROW({
            docdesc::docID(description);
            docdesc::docID(info, description);
            docdesc::getDocFormat(description);
            docdesc::getDocType(description);
            docdesc::isMainDocument(description);
            docdesc::getDocSizeMM(description);
            docdesc::getEmbedType(description);
            docdesc::getPhotoReplacementFlag(description);
            docdesc::isHandwrittenDocument(description);
            docdesc::isHandwrittenDocument(text);
            docdesc::getChildDocList(description, ids);
            docdesc::getChildDocList(text, ids);
            docdesc::getPairPageDocList(description, ids);
            docdesc::getPairPageDocList(text, ids);
            docdesc::getConflictDocList(description, ids);
            docdesc::getAuthStatus(sources.holder());
            docdesc::getDocSizeMM(id);
            docdesc::getRotateAngleForDoc(id);
            docdesc::getDocFormat(id);
            docdesc::getDocName(id);
            docdesc::getChildDocList(id, ids);
            docdesc::getPairPageDocList(id, ids);
            docdesc::isDocsHasMrz({id}, true);
            docdesc::isDocsHasBarcode({id}, false);
        });
    }
}

TEST_F(DocumentDescription, LookupsById) {
    asked().clear();
    EXPECT_EQ(docdesc::getDocSizeMM(0), cv::Size_<float>(0.0f, 0.0f));
    EXPECT_TRUE(asked().empty());  // id 0 is not looked up
    EXPECT_EQ(docdesc::getRotateAngleForDoc(0), 0);
    EXPECT_EQ(asked(), (std::vector<int>{0}));  // this one is

    EXPECT_EQ(docdesc::getDocName(kUnknown), "---/---");
    // The two parts of the name fall back separately, so a missing first part leaves the second
    // readable.
    EXPECT_EQ(docdesc::getDocName(104), "---/Residence permit");
    EXPECT_EQ(docdesc::getDocFormat(kUnknown), dfUnknown);
    // Unlike kUnknown, 103 has a description, but no known format can be read from it.
    EXPECT_EQ(docdesc::getDocFormat(103), dfUnknown);
    std::vector<int> ids = {1};
    docdesc::getChildDocList(kUnknown, ids);
    EXPECT_TRUE(ids.empty());
}

// A plain TEST, so no fixture adds the description module; the expectations hold only while none
// is registered. The suite needs its own name because GoogleTest does not allow TEST and TEST_F to
// share one.
TEST(DocumentDescriptionWithoutModule, EveryLookupGivesDefaults) {
    EXPECT_EQ(docdesc::getDocName(kFull), "---/---");
    EXPECT_EQ(docdesc::getDocSizeMM(kFull), cv::Size_<float>(0.0f, 0.0f));
    // Without a description the key counts as missing, so the caller's fallback comes back
    // unchanged, first false and then true.
    EXPECT_FALSE(docdesc::isDocsHasMrz({kFull}, false));
    EXPECT_TRUE(docdesc::isDocsHasMrz({kFull}, true));
    Sources sources;
    sources.candidate(kFull);
    Json::Value description;
    docdesc::getDocDescFromContainer(sources.holder(), description);
    // Stricter than empty(): the failed lookup must leave the value null and not turn it into an
    // empty object.
    EXPECT_TRUE(description.isNull());
}

// The value is read from the description that the holder search finds: 7 through candidate 101, 3
// from the holder's own text although the same candidate is present, and 0 when nothing is found.
TEST_F(DocumentDescription, AuthenticitySetOfAHolder) {
    Sources sources;
    sources.candidate(kFull);
    EXPECT_EQ(docdesc::getAuthStatus(sources.holder()), 7);
    Sources own;
    own.jsonText(R"({"document": {"dAuthenticity": 3}})");
    own.candidate(kFull);
    EXPECT_EQ(docdesc::getAuthStatus(own.holder()), 3);
    EXPECT_EQ(docdesc::getAuthStatus(RclHolder()), 0);
}

// Documents are asked in order. A non-zero value answers true at once, a missing key returns the
// fallback at once, and 0 moves on to the next id. For {104, 103} with fallback true, the 0 of 104
// is therefore overruled by the missing key of 103.
TEST_F(DocumentDescription, MrzAndBarcodeOfSeveralDocuments) {
    // 101: dMRZ 1, dBarcode 0; 102: dMRZ 0, dBarcode 1; 103: neither key; 104: dMRZ 0;
    // 200: dMRZ "1"; 201: "document" is an array.
    struct Case {
        char const* name;
        bool (*question)(std::vector<int> const&, bool);
        std::vector<int> ids;
        bool fallback;
        bool expected;
        std::vector<int> expectedAsked;
    };
    // Deduction from the bare name works while the function has a single overload; a second one
    // would need a cast here.
    auto* const mrz = &docdesc::isDocsHasMrz;
    auto* const barcode = &docdesc::isDocsHasBarcode;
    // The fallback replaces a missing key, not a negative answer: {104, 102} with fallback true
    // reads 0 twice and gives false. An empty list gives false as well, whatever the fallback.
    Case const cases[] = {
        {"no ids", mrz, {}, true, false, {}},
        {"key missing takes the fallback at once", mrz, {103, 101}, true, true, {103}},
        {"key missing, fallback false", mrz, {103}, false, false, {103}},
        {"0 then missing with fallback false", mrz, {104, 103}, false, false, {104, 103}},
        {"0 then missing with fallback true", mrz, {104, 103}, true, true, {104, 103}},
        {"non-zero stops", mrz, {101, 102}, false, true, {101}},
        {"0 keeps false", mrz, {104, 102}, true, false, {104, 102}},
        {"a later non-zero", mrz, {104, 101}, false, true, {104, 101}},
        {"unknown id takes the fallback", mrz, {kUnknown}, true, true, {kUnknown}},
        {"a text value reads as 0", mrz, {200}, true, false, {200}},
        {"an array document has no key", mrz, {201}, true, true, {201}},
        {"barcode present", barcode, {101, 102}, false, true, {101, 102}},
        {"barcode 0", barcode, {101}, true, false, {101}},
        {"barcode missing", barcode, {104}, true, true, {104}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        asked().clear();
        EXPECT_EQ(c.question(c.ids, c.fallback), c.expected);
        EXPECT_EQ(asked(), c.expectedAsked);
    }
}

}  // namespace
