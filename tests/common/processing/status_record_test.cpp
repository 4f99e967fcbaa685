// Tests of the check-result combining rule and of the status records: their comparison field by
// field and the 84-byte layout that result containers carry.
#include "common/processing/status_record.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pins down how a list of check results folds into one, the numbers behind the result values, and
// the equality and memory layout of the status records. The comparison helper treats a record as a
// row of 4-byte integers and changes one at a time, so it needs no field names. The layout test
// goes the other way: it sets named fields, copies the record to bytes and reads them back by
// position.
TEST(CheckResult, CombiningRule) {
    struct Case {
        const char* name;
        std::vector<eCheckResult> results;
        eCheckResult combined;
    };
    // Casting from int lets the table hold values with no enumerator, such as 7 and -1.
    const auto r = [](int value) { return static_cast<eCheckResult>(value); };
    // One failure decides the outcome wherever it stands; otherwise one pass is enough. Unknown
    // values count for nothing, so 7 with 1 passes and 7 with 2 stays not done.
    const Case cases[] = {
        {"empty", {}, checkNotDone},
        {"only not done", {r(2), r(2)}, checkNotDone},
        {"a pass among not done", {r(2), r(1), r(2)}, checkPassed},
        {"a failure among passes", {r(1), r(0), r(1)}, checkFailed},
        {"a lone failure", {r(0)}, checkFailed},
        {"unknown and not done", {r(7), r(2)}, checkNotDone},
        {"unknown and a pass", {r(7), r(1)}, checkPassed},
        {"negative unknown", {r(-1)}, checkNotDone},
        {"failure last", {r(1), r(1), r(0)}, checkFailed},
        {"failure first", {r(0), r(1)}, checkFailed},
        {"pass first", {r(1), r(0)}, checkFailed},
        {"a lone pass", {r(1)}, checkPassed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy shows that combining leaves the input list and its order unchanged.
        const std::vector<eCheckResult> before = c.results;
        EXPECT_EQ(status::obtainResultingStatus(c.results), c.combined);
        EXPECT_EQ(c.results, before);
    }
}

// The table above builds its results from these plain numbers.
TEST(CheckResult, Values) {
    EXPECT_EQ(static_cast<int>(checkFailed), 0);
    EXPECT_EQ(static_cast<int>(checkPassed), 1);
    EXPECT_EQ(static_cast<int>(checkNotDone), 2);
    EXPECT_EQ(sizeof(eCheckResult), 4u);
}

// Every int32 field of a record, by its place, must take part in the comparison.
template <class Record>
void expectEveryFieldCompared(size_t fieldCount) {
    // An exact size rules out padding, so the loop reaches the whole record; nine fields must take
    // 36 bytes.
    ASSERT_EQ(sizeof(Record), fieldCount * 4);
    for (size_t i = 0; i < fieldCount; ++i) {
        SCOPED_TRACE(i);
        Record a{};
        Record b{};
        EXPECT_TRUE(a == b);
        EXPECT_FALSE(a != b);
        int32_t value = 2;
        // Field i starts at byte 4 * i, so i = 2 writes bytes 8 to 11.
        std::memcpy(reinterpret_cast<unsigned char*>(&b) + 4 * i, &value, 4);
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a != b);
        EXPECT_FALSE(b == a);
        // Giving the other record the same value must restore equality, which ties the difference
        // to this field alone.
        std::memcpy(reinterpret_cast<unsigned char*>(&a) + 4 * i, &value, 4);
        EXPECT_TRUE(a == b);
    }
}

TEST(StatusRecord, ComparesEveryField) {
    expectEveryFieldCompared<TDetailsOptical>(9);
    expectEveryFieldCompared<TDetailsRFID>(7);
    // 21 is 1 + 9 + 1 + 7 + 3: the overall status, the optical details, their result, the RFID
    // details and the last three results.
    expectEveryFieldCompared<TStatus>(21);
}

TEST(StatusRecord, PagesCountAloneMakesRecordsDiffer) {
    TStatus a{};
    a.overallStatus = 2;
    a.detailsOptical = {2, 2, 2, 2, 2, 2, 2, 0, 2};
    a.optical = 2;
    a.detailsRFID = {2, 2, 2, 2, 2, 2, 2};
    a.rfid = a.portrait = a.stopList = 2;
    // Both records report the same results, so only the page count can separate them.
    TStatus b = a;
    EXPECT_EQ(a, b);
    b.detailsOptical.pagesCount = 1;
    EXPECT_NE(a, b);
    EXPECT_NE(a.detailsOptical, b.detailsOptical);
    EXPECT_EQ(a.detailsRFID, b.detailsRFID);
}

TEST(StatusRecord, PayloadLayout) {
    TStatus status{};
    status.overallStatus = 11;
    status.detailsOptical.overallStatus = 12;
    status.detailsOptical.vds = 13;
    status.optical = 14;
    status.detailsRFID.overallStatus = 15;
    status.detailsRFID.PACE = 16;
    status.rfid = 17;
    status.portrait = 18;
    status.stopList = 19;
    unsigned char payload[sizeof(TStatus)];
    ASSERT_EQ(sizeof(payload), 84u);
    std::memcpy(payload, &status, sizeof(status));
    const auto word = [&payload](size_t index) {
        int32_t value = 0;
        std::memcpy(&value, payload + 4 * index, 4);
        return value;
    };
    EXPECT_EQ(word(0), 11);
    EXPECT_EQ(word(1), 12);
    // The optical details start at word 1 and have nine fields, so their last one is word 9. The
    // RFID details start at word 11 and end with PACE at word 17.
    EXPECT_EQ(word(9), 13);
    EXPECT_EQ(word(10), 14);
    EXPECT_EQ(word(11), 15);
    EXPECT_EQ(word(17), 16);
    EXPECT_EQ(word(18), 17);
    EXPECT_EQ(word(19), 18);
    EXPECT_EQ(word(20), 19);
}

}  // namespace
