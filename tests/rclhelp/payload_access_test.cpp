// Typed payload access: candidates and document ids, authenticity checks, JSON values, byte
// arrays, held holders and the processing parameters.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "rclhelp/payload_access.h"
#include "support/result_records.h"

namespace {

using namespace rclhelp;

using paravon_test::listOf;

// The length is set after the record is built, so a test can give a byte payload a size that
// differs from its real one. The payload is passed by address, and the tests compare that same
// address with what the accessors return.
TResultContainer record(int type, void* payload, uint32_t length = 0, int listIdx = 0) {
    TResultContainer rc = paravon_test::resultRecord(type, payload, 0, listIdx);
    rc.buf_length = length;
    return rc;
}

TOneCandidate candidate(int id, double probability) {
    TOneCandidate c{};
    c.ID = id;
    c.P = probability;
    return c;
}

// The type 9 record without a payload and the type 8 record are both passed over, so the first hit
// is the third record. A lowest probability of 0.4 shows that the minimum runs over both
// candidates, not just the first.
TEST(Candidates, SkipRecordsWithoutACandidate) {
    TOneCandidate likely = candidate(101, 0.9);
    TOneCandidate unlikely = candidate(202, 0.4);
    std::vector<TResultContainer> records{record(9, nullptr), record(8, &unlikely), record(9, &likely),
                                          record(9, &unlikely)};
    TResultContainerList const list = listOf(records);
    EXPECT_EQ(getDocInfoRecogn(list), &likely);
    EXPECT_EQ(documentIDRecogn(list), 101);
    EXPECT_EQ(getDocsInfoRecogn(list), (std::vector<TOneCandidate*>{&likely, &unlikely}));

    common::container::RclHolder const holder(list, true);
    EXPECT_EQ(getDocIds(holder), (std::vector<int>{101, 202}));
    EXPECT_EQ(getDocId(holder), 101);
    EXPECT_DOUBLE_EQ(getDocIdProbMin(holder), 0.4);

    // With no candidate the id and the probability are zero, not an error, so callers have to read
    // id 0 as "no document".
    common::container::RclHolder const empty;
    EXPECT_EQ(getDocId(empty), 0);
    EXPECT_EQ(getDocIdProbMin(empty), 0.0);
    EXPECT_EQ(documentIDRecogn(TResultContainerList{}), 0);
}

// One check of `type` whose elements are security-feature records of the given feature types.
struct Check {
    // The elements get their full size before their addresses are taken, because growing the
    // vector would move them. The closing null entry is counted too: features {7, 8} give a Count
    // of 3, so a reader must skip null elements. A copy of this struct would still point into the
    // original.
    Check(int type, std::vector<int> const& features) : elements(features.size()) {
        for (size_t i = 0; i < features.size(); ++i) {
            elements[i].ElementType = features[i];
            pointers.push_back(&elements[i]);
        }
        pointers.push_back(nullptr);
        result.Type = type;
        result.Count = static_cast<int32_t>(pointers.size());
        result.List = pointers.data();
    }
    std::vector<TSecurityFeatureCheck> elements;
    std::vector<void*> pointers;
    TAuthenticityCheckResult result{};
};

struct CheckList {
    // The null entry comes first here, so two checks give a Count of 3 and a search that stops at
    // the first null would find nothing. The list points into the checks, which have to outlive
    // it.
    explicit CheckList(std::vector<Check*> const& checks) {
        pointers.push_back(nullptr);
        for (Check* check : checks) {
            pointers.push_back(&check->result);
        }
        list.Count = static_cast<int32_t>(pointers.size());
        list.List = pointers.data();
    }
    std::vector<TAuthenticityCheckResult*> pointers;
    TAuthenticityCheckList list{};
};

TEST(Authenticity, SearchesCheckTypesInResultTypeOrder) {
    Check uvInPortrait(1, {3});
    Check hologramInPortrait(4096, {5});
    Check uvInAuthenticity(1, {7, 8});
    Check identInAuthenticity(4, {9});
    Check ocrInFingerprints(0x400000, {2});
    CheckList portrait({&uvInPortrait, &hologramInPortrait});
    CheckList authenticity({&identInAuthenticity, &uvInAuthenticity});
    CheckList fingerprints({&ocrInFingerprints});
    // A count of 3 with no array behind it: a reader that goes by Count alone would dereference
    // null.
    TAuthenticityCheckList withoutArray{3, nullptr};
    std::vector<TResultContainer> records{record(34, &portrait.list), record(20, nullptr),
                                          record(20, &withoutArray), record(39, &fingerprints.list),
                                          record(20, &authenticity.list)};
    TResultContainerList const list = listOf(records);

    auto check = [&list](int type) {
        return getAuthenticityContent(&list, static_cast<eZAVO_Authenticity>(type));
    };
    EXPECT_EQ(check(1), &uvInAuthenticity.result) << "type 20 records before type 34";
    EXPECT_EQ(check(4096), &hologramInPortrait.result) << "type 34 when no type 20 record has it";
    EXPECT_EQ(check(0x400000), &ocrInFingerprints.result);
    EXPECT_EQ(check(2), nullptr);
    EXPECT_EQ(getAuthenticityContent(nullptr, static_cast<eZAVO_Authenticity>(1)), nullptr);
    TResultContainerList const countOnly{5, nullptr};
    EXPECT_EQ(getAuthenticityContent(&countOnly, static_cast<eZAVO_Authenticity>(1)), nullptr);

    struct Case {
        char const* name;
        int type;
        int feature;
        bool exists;
    };
    // Feature 3 belongs to the type 1 check of the type 34 record, which the type 20 record hides,
    // so it is not found. Feature 9 is in the type 4 check, yet the answer is false because that
    // check's elements are not read as security features.
    Case const cases[] = {
        {"feature of the check found", 1, 8, true},
        {"feature of another check", 1, 3, false},
        {"not a security-feature check", 4, 9, false},
        {"check in a later result type", 4096, 5, true},
        {"check missing", 2, 3, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isExistCurAuthResult(&list, static_cast<eZAVO_Authenticity>(c.type),
                                       static_cast<eZAVO_SecurityFeatureType>(c.feature)),
                  c.exists);
    }
}

TEST(PayloadsByType, StopAtTheFirstRecordOfTheirType) {
    Json::Value meta(7);
    Json::Value later(8);
    unsigned char bytes[3]{1, 2, 3};
    common::container::RclHolder inner;
    // The first type 45 record has no payload and ends that search, although the next one has a
    // value. The type 113 records are picked by their list index instead: 2 gives the second, 3
    // gives null.
    std::vector<TResultContainer> records{
        record(45, nullptr),  record(45, &later),   record(113, &meta, 0, 1), record(113, &later, 0, 2),
        record(64, bytes, 0), record(64, bytes, 3), record(43, &inner)};
    TResultContainerList const list = listOf(records);

    EXPECT_EQ(getJsonValue(list), nullptr);
    EXPECT_EQ(getInputImageMetaDataValue(list, 2), &later);
    EXPECT_EQ(getInputImageMetaDataValue(list, 3), nullptr);
    EXPECT_EQ(getRclHolder(&list), &inner);
    EXPECT_EQ(getRclHolder(nullptr), nullptr);

    std::vector<uint8_t> out{9};
    getFirstByteArray(list, out);
    EXPECT_EQ(out, std::vector<uint8_t>{9}) << "the first byte array is empty";
    // The list reads the records in place, so the new length shows without building it again. Only
    // the first two of the three bytes are then copied, and they replace the old content of the
    // output.
    records[4].buf_length = 2;
    getFirstByteArray(list, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
}

TEST(ProcessParams, FromTheHolderOrFromTheText) {
    common::container::RclHolder holder;
    EXPECT_EQ(getProcessParams(holder), nullptr);
    // A null text, a bare word and broken JSON each give a null value, not an exception, while the
    // holder has no parameters of its own.
    EXPECT_TRUE(getProcessParams(holder, static_cast<char const*>(nullptr)).isNull());
    EXPECT_TRUE(getProcessParams(holder, std::string("scenario")).isNull());
    EXPECT_TRUE(getProcessParams(holder, std::string("{\"scenario\": }")).isNull());
    EXPECT_EQ(getProcessParams(holder, "{\"scenario\":\"Mrz\"}")["scenario"].asString(), "Mrz");

    Json::Value params;
    params["scenario"] = "FullProcess";
    std::vector<TResultContainer> records{record(51, &params)};
    // The accessor returns the address of params itself, so params has to live as long as the
    // holder is read. From here on the holder's parameters win over the text: "FullProcess" comes
    // back although the text says "Mrz".
    holder.addNoCopy(listOf(records));
    EXPECT_EQ(getProcessParams(holder), &params);
    EXPECT_EQ(getProcessParams(holder, "{\"scenario\":\"Mrz\"}")["scenario"].asString(), "FullProcess");
}

}  // namespace
