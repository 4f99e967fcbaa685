// The optical judgements over result lists built record by record: MRZ validity and print
// quality, verified-field matrices and expiry, image quality, authenticity with its candidate
// gate and liveness rule, seals from chip data or an earlier status record, and the page count.
#include "common/processing/status/optical_status.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/processing/chip_session_fixture.h"
#include "common/processing/process_modes.h"
#include "common/processing/process_params.h"
#include "common/processing/status/status_fixture.h"
#include "support/description_module.h"

namespace {

using paravon_test::StatusRecords;

// A row passes when the MRZ lines field (51) has validity 1, unless a quality record of the same
// page takes over. The takeover works both ways: validity 2 with quality 1/1 gives checkPassed,
// while validity 1 with quality 2/2 drops to checkNotDone.
TEST(OpticalStatus, MrzValidityAndPrintQuality) {
    struct Case {
        char const* name;
        // A plain function pointer, so a row's lambda cannot capture. The payloads are built by
        // the same StatusRecords that receives them, which is why it is passed in.
        void (*fill)(StatusRecords&);
        eCheckResult expected;
    };
    Case const cases[] = {
        {"no MRZ text", [](StatusRecords&) {}, checkNotDone},
        {"no payload", [](StatusRecords& r) { r.add(ZAVO_ResultType_MRZ_OCR_Extended, nullptr); },
         checkNotDone},
        {"no MRZ lines field",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{2, 1}}));
         },
         checkNotDone},
        {"MRZ lines field with a language is another field",
         [](StatusRecords& r) {
             // The field id carries the language in its upper 16 bits: (1033 << 16) | 51 is
             // 67698739, not 51. Validity 1 would give a pass if only the lower half were
             // compared, so checkNotDone proves that the whole value is matched.
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{(1033u << 16) | 51u, 1}}));
         },
         checkNotDone},
        {"valid",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
         },
         checkPassed},
        {"validity 2 without a quality record",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 2}}));
         },
         checkFailed},
        {"validity 0 without a quality record",
         [](StatusRecords& r) {
             // Validity 0 fails here, although checkMrzField maps 0 to checkNotDone in the next
             // test. The document verdict is therefore not simply that helper's answer for field
             // 51.
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 0}}));
         },
         checkFailed},
        {"quality of the page decides",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 2}}));
             r.add(ZAVO_ResultType_MRZ_TestQuality, r.mrzQuality(1, 1));
         },
         checkPassed},
        {"quality without payload passes",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 2}}));
             // The record's mere presence turns the failing validity 2 into a pass. A null payload
             // on the MRZ record itself, by contrast, leaves nothing to judge.
             r.add(ZAVO_ResultType_MRZ_TestQuality, nullptr);
         },
         checkPassed},
        {"quality not tested",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
             r.add(ZAVO_ResultType_MRZ_TestQuality, r.mrzQuality(2, 2));
         },
         checkNotDone},
        {"quality of another page does not count",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 2}}), 0);
             // The third argument of add is the page. The good quality sits on page 1 and the bad
             // MRZ on page 0, so nothing overrides validity 2.
             r.add(ZAVO_ResultType_MRZ_TestQuality, r.mrzQuality(1, 1), 1);
         },
         checkFailed},
        {"one failing page fails",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}), 0);
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}), 1);
             // Check sums of 0 fail page 1 although its validity is 1. Page 0 passes on validity
             // alone, and the combined verdict is still a failure because one failing page
             // outweighs a passing one.
             r.add(ZAVO_ResultType_MRZ_TestQuality, r.mrzQuality(0, 1), 1);
         },
         checkFailed},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so records of one case cannot influence the next.
        StatusRecords records;
        c.fill(records);
        EXPECT_EQ(status::obtainStatusMRZ(records.holder()), c.expected);
    }
}

// Tests the helpers on single records, without a result list, so that a broken rule shows up apart
// from the page matching above.
TEST(OpticalStatus, MrzRecordRules) {
    struct Quality {
        int32_t checkSums;
        int32_t filling;
        eCheckResult expected;
    };
    // A 0 in either value fails, 2 in both means not done, and the remaining rows pass. The pair
    // 7/7 shows that a pass is what is left after looking for 0 and 2, not a test for the value 1.
    Quality const qualities[] = {{0, 1, checkFailed}, {1, 0, checkFailed}, {2, 2, checkNotDone},
                                 {1, 2, checkPassed}, {2, 1, checkPassed}, {1, 1, checkPassed},
                                 {7, 7, checkPassed}};
    for (Quality const& q : qualities) {
        SCOPED_TRACE(std::to_string(q.checkSums) + "/" + std::to_string(q.filling));
        TDocMRZTestQuality quality{};
        quality.CHECK_SUMS = q.checkSums;
        quality.TEXTUAL_FILLING = q.filling;
        EXPECT_EQ(status::checkMrzQualFields(quality), q.expected);
    }
    TDocVisualExtendedField field{};
    // Validity codes are not eCheckResult numbers: validity 0 means not done and 2 means failed,
    // while in eCheckResult 0 is failed and 2 is not done. Casting one to the other would swap the
    // two verdicts. The unknown value -1 counts as a failure.
    for (auto const& [validity, expected] : std::vector<std::pair<int32_t, eCheckResult>>{
             {0, checkNotDone}, {1, checkPassed}, {2, checkFailed}, {-1, checkFailed}}) {
        field.Validity = validity;
        EXPECT_EQ(status::checkMrzField(field), expected) << validity;
    }
    StatusRecords records;
    // Field 51 is found behind another field and with validity 0: the helper asks whether the
    // lines are there, not whether they are valid.
    EXPECT_TRUE(status::hasMrzStrings(*records.textFields({{3, 1}, {51, 0}})));
    EXPECT_FALSE(status::hasMrzStrings(*records.textFields({{3, 1}})));
    // The count claims four fields but the array is null. The pointer has to be checked before the
    // count is used, or the loop would read through null.
    EXPECT_FALSE(status::hasMrzStrings(TDocVisualExtendedInfo{4, nullptr}));
}

// The rows fix the layout of the matrix. Cells 0 to 3 hold source verifications, where 1 is passed
// and 2 failed; cells from 4 on hold comparisons, where 3 is a match and 4 a difference.
// checkMatrix combines both halves, and a failure in either one wins.
TEST(OpticalStatus, VerifiedFieldMatrix) {
    struct Case {
        char const* name;
        std::vector<uint8_t> matrix;
        eCheckResult all;
        eCheckResult verification;
        eCheckResult comparison;
    };
    // The last row puts 3 and 4 into the source cells and 1 and 2 into the comparison cells. All
    // three verdicts stay at checkNotDone, so a value counts only in its own half. In the second
    // row, cell 0 is 1 and cell 5 is 4: verification passes, comparison fails, and the whole
    // fails.
    Case const cases[] = {
        {"all 0", {}, checkNotDone, checkNotDone, checkNotDone},
        {"a source passed, a comparison differed", {1, 0, 0, 0, 0, 4}, checkFailed, checkPassed, checkFailed},
        {"a comparison matched alone",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
         checkPassed,
         checkNotDone,
         checkPassed},
        {"a source failed", {1, 1, 2, 1, 3, 3}, checkFailed, checkFailed, checkPassed},
        {"values of the other half do not count",
         {3, 4, 3, 4, 1, 2, 1, 2},
         checkNotDone,
         checkNotDone,
         checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed first, so cells beyond the row's vector stay 0, which means not done. The loop is
        // bounded by the vector and not by the matrix, so a new row must not be longer than
        // Matrix; the longest one here reaches cell 9.
        TVerifiedFieldMap map{};
        for (size_t i = 0; i < c.matrix.size(); ++i) {
            map.Matrix[i] = c.matrix[i];
        }
        EXPECT_EQ(status::checkMatrix(map), c.all);
        EXPECT_EQ(status::checkVerificationElements(map), c.verification);
        EXPECT_EQ(status::checkComparisonElements(map), c.comparison);
    }
}

// Source cell 0 passed and comparison cell 4 matched, so checkMatrix gives checkPassed. These
// vectors have static storage, which lets the captureless lambdas further down use them.
std::vector<uint8_t> const kPass{1, 0, 0, 0, 3};
// Differs from kPass in cell 4 alone, where 4 is a difference. The source still passes, but the
// field as a whole fails.
std::vector<uint8_t> const kFail{1, 0, 0, 0, 4};
// No cells are set, so the zeroed matrix is judged checkNotDone. This is a field that is present
// but undecided, unlike a field that is missing from the list.
std::vector<uint8_t> const kNone{};

TEST(OpticalStatus, ExpiryOfVerifiedFields) {
    struct Case {
        char const* name;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> maps;
        eCheckResult expected;
    };
    // Field 3 is the expiry date and 339 the duration. Only the first entry of type 3 is used, so
    // a later failing duplicate changes nothing. A failing duration turns a pass into a failure,
    // an undecided one leaves it alone, and with no type 3 entry the duration decides by itself.
    // With a language in the upper bits, (1049 << 16) | 3 is 68747267 and no longer matches 3.
    Case const cases[] = {
        {"no expiry field", {{2, kFail}}, checkNotDone},
        {"expiry passes", {{3, kPass}}, checkPassed},
        {"expiry fails", {{3, kFail}, {339, kPass}}, checkFailed},
        {"the first expiry field decides", {{3, kPass}, {3, kFail}}, checkPassed},
        {"duration fails", {{3, kPass}, {339, kFail}}, checkFailed},
        {"duration alone passes", {{339, kPass}}, checkPassed},
        {"duration not done keeps a pass", {{3, kPass}, {339, kNone}}, checkPassed},
        {"expiry with a language is another field", {{(1049u << 16) | 3u, kFail}}, checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        EXPECT_EQ(status::checkLexExpiryField(*records.verified(c.maps)), c.expected);
    }
    // Three fields are claimed but both pointers are null; the result must be checkNotDone and not
    // a read through null.
    EXPECT_EQ(status::checkLexExpiryField(TListVerifiedFields{3, nullptr, nullptr}), checkNotDone);
}

// Two sources can judge the expiry: the verified fields come first, and the MRZ text is consulted
// when they give no verdict.
TEST(OpticalStatus, ExpiryOfTheDocument) {
    struct Case {
        char const* name;
        void (*fill)(StatusRecords&);
        eCheckResult expected;
    };
    Case const cases[] = {
        {"nothing", [](StatusRecords&) {}, checkNotDone},
        {"the verified fields decide",
         [](StatusRecords& r) {
             // The two sources contradict each other: the verified expiry fails while the MRZ
             // expiry has validity 1. The failure stands.
             r.add(ZAVO_ResultType_OCRLexicalAnalyze, r.verified({{3, kFail}}));
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{3, 1}}));
         },
         checkFailed},
        {"the MRZ where the verified fields do not judge",
         [](StatusRecords& r) {
             // The verified list holds a passing field 2 but no expiry field, so it gives
             // checkNotDone, and the pass comes from MRZ field 3.
             r.add(ZAVO_ResultType_OCRLexicalAnalyze, r.verified({{2, kPass}}));
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{3, 1}}));
         },
         checkPassed},
        {"the last MRZ expiry field",
         [](StatusRecords& r) {
             // The second entry, with validity 2, gives the failure. Duplicates are treated the
             // other way round than in the verified list, where the first entry of type 3 decides.
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{3, 1}, {3, 2}}));
         },
         checkFailed},
        {"an MRZ expiry field never validated",
         [](StatusRecords& r) {
             // Validity 0 means not done for the expiry, in line with checkMrzField, whereas the
             // same 0 on field 51 makes obtainStatusMRZ fail.
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{3, 0}}));
         },
         checkNotDone},
        {"verified fields without payload",
         [](StatusRecords& r) { r.add(ZAVO_ResultType_OCRLexicalAnalyze, nullptr); }, checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        c.fill(records);
        EXPECT_EQ(status::obtainStatusExpiry(records.holder()), c.expected);
    }
}

// The records pile up in one list, so each expectation depends on the additions before it, and the
// steps cannot be reordered.
TEST(OpticalStatus, ImageQuality) {
    StatusRecords records;
    EXPECT_EQ(status::obtainStatusImageQA(records.holder()), checkNotDone);
    records.add(ZAVO_ResultType_InputImageQuality, records.imageQuality(1));
    EXPECT_EQ(status::obtainStatusImageQA(records.holder()), checkPassed);
    // A record without payload on a further page neither fails the verdict nor takes back the pass
    // of the first page.
    records.add(ZAVO_ResultType_InputImageQuality, nullptr, 1);
    EXPECT_EQ(status::obtainStatusImageQA(records.holder()), checkPassed);
    // One failing page is enough, even after a page that passed.
    records.add(ZAVO_ResultType_InputImageQuality, records.imageQuality(0), 2);
    EXPECT_EQ(status::obtainStatusImageQA(records.holder()), checkFailed);
}

// The check type with a special rule: while its result is 2, not done, it holds back an otherwise
// good authenticity verdict.
constexpr int32_t kLiveness = 0x200000;

TEST(OpticalStatus, Authenticity) {
    struct Case {
        char const* name;
        void (*fill)(StatusRecords&);
        eZAVO_ResultType type;
        // When set, a pass counts only on a page that also has a document candidate with a
        // payload. A failure counts on any page.
        bool gate;
        eCheckResult expected;
    };
    Case const cases[] = {
        {"checks pass",
         [](StatusRecords& r) {
             r.add(20, r.checks({{1, 1}, {2, 1}}));
         },
         ZAVO_ResultType_Authenticity, false, checkPassed},
        {"liveness not done holds a pass back",
         [](StatusRecords& r) {
             // Pairs are check type and result. The results 1, 1 and 2 would normally combine to a
             // pass, since an undecided check does not lower one, but the undecided check here is
             // liveness, so the answer is checkNotDone.
             r.add(20, r.checks({{1, 1}, {2, 1}, {kLiveness, 2}}));
         },
         ZAVO_ResultType_Authenticity, false, checkNotDone},
        {"liveness does not matter for portraits",
         [](StatusRecords& r) {
             // The same three checks under type 34 pass, so the liveness rule belongs to type 20
             // and must not spread to portrait comparison.
             r.add(34, r.checks({{1, 1}, {2, 1}, {kLiveness, 2}}));
         },
         ZAVO_ResultType_Portrait_Comparison, false, checkPassed},
        {"a failure stays a failure",
         [](StatusRecords& r) {
             // The liveness rule holds back passes only. With result 0 present it must not soften
             // the failure to checkNotDone.
             r.add(20, r.checks({{1, 0}, {kLiveness, 2}}));
         },
         ZAVO_ResultType_Authenticity, false, checkFailed},
        {"a failure on a page without candidate still fails",
         [](StatusRecords& r) {
             // There is no candidate on any page and the gate is on, yet the failure is reported.
             // Applying the gate before looking at the result would hide it.
             r.add(20, r.checks({{1, 0}}), 1);
         },
         ZAVO_ResultType_Authenticity, true, checkFailed},
        {"a pass on a page without candidate is ignored",
         [](StatusRecords& r) {
             // The candidate is on page 0 and the passing checks are on page 1. A candidate
             // somewhere in the list is not enough; the page has to match.
             r.add(9, r.candidate(0), 0);
             r.add(20, r.checks({{1, 1}}), 1);
         },
         ZAVO_ResultType_Authenticity, true, checkNotDone},
        {"a pass on the candidate's page counts",
         [](StatusRecords& r) {
             r.add(9, r.candidate(0), 1);
             r.add(20, r.checks({{1, 1}}), 1);
         },
         ZAVO_ResultType_Authenticity, true, checkPassed},
        {"a candidate record without payload opens no gate",
         [](StatusRecords& r) {
             // The page matches, but the candidate record is empty and therefore does not count as
             // a candidate.
             r.add(9, nullptr, 1);
             r.add(20, r.checks({{1, 1}}), 1);
         },
         ZAVO_ResultType_Authenticity, true, checkNotDone},
        {"fingerprints",
         [](StatusRecords& r) {
             r.add(39, r.checks({{1, 0}}));
         },
         ZAVO_ResultType_FingerPrint_Comparison, false, checkFailed},
        {"another result type",
         [](StatusRecords& r) {
             // The requested type matches the record and the check in it failed, yet the answer is
             // checkNotDone: the function judges the authenticity-like types and ignores a check
             // list stored under type 5.
             r.add(5, r.checks({{1, 0}}));
         },
         ZAVO_ResultType_BarCodes, false, checkNotDone},
        {"no payload", [](StatusRecords& r) { r.add(20, nullptr); }, ZAVO_ResultType_Authenticity, false,
         checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        c.fill(records);
        EXPECT_EQ(status::checkAuthenticityContainers(records.holder(), c.type, c.gate), c.expected);
    }
}

// A count of -1 turns into a huge unsigned size when the vector reserves room, which throws
// std::length_error. The array is null as well, so the reservation must come before the null check
// for this to happen; with count 3 and a null array the result is just empty. The text
// vector::reserve is the wording of libstdc++.
TEST(OpticalStatus, NegativeCheckCountThrows) {
    TAuthenticityCheckList list{-1, nullptr};
    try {
        status::createStatusesVector(list);
        // Without this line the test would pass silently if nothing was thrown, since the only
        // other check sits in the handler.
        FAIL() << "no exception";
    } catch (std::length_error const& error) {
        EXPECT_STREQ(error.what(), "vector::reserve");
    }
    TAuthenticityCheckResult pass{1, 1, 0, nullptr};
    // The count covers the null entry too. It is skipped and not reported as undecided, so three
    // entries give two results.
    TAuthenticityCheckResult* entries[] = {&pass, nullptr, &pass};
    EXPECT_EQ(status::createStatusesVector(TAuthenticityCheckList{3, entries}),
              (std::vector<eCheckResult>{checkPassed, checkPassed}));
    EXPECT_TRUE(status::createStatusesVector(TAuthenticityCheckList{3, nullptr}).empty());
}

TEST(OpticalStatus, Seals) {
    using paravon_test::ChipFixture;
    ChipFixture chip;
    ChipFixture::Block passedSeal = chip.block(352);
    // The verdict is a 32-bit value at byte 280 of the 352-byte block. The second kind of seal is
    // 372 bytes long and keeps its verdict at byte 236, where 0 means failed. The offsets are raw,
    // so they have to change together with the block layout.
    ChipFixture::put<uint32_t>(passedSeal, 280, 1);
    ChipFixture::Block failedSealNc = chip.block(372);
    ChipFixture::put<uint32_t>(failedSealNc, 236, 0);
    std::vector<TBinaryData> items(2);
    // The field type tells the two layouts apart: 900 goes with the 352-byte block and 901 with
    // the 372-byte one. Type, length and buffer must stay matched.
    items[0].FieldType = 900;
    items[0].Buf_Length = 352;
    items[0].Buffer = passedSeal;
    items[1].FieldType = 901;
    items[1].Buf_Length = 372;
    items[1].Buffer = failedSealNc;

    struct Case {
        char const* name;
        uint32_t mode;
        bool option;
        int items;        // how many of the seal items the chip data holds; -1 for no chip data
        int32_t earlier;  // vds of an earlier status record, -1 for none
        eCheckResult expected;
    };
    // The mode bit 0x80000 and the checkVDS option each switch the check on; with neither, the
    // first row gives checkNotDone although both sources hold a pass. Chip seals come first: with
    // two items the failed one wins, and the earlier pass of 1 does not rescue it. The earlier
    // status record is used when the chip data holds no seal or does not exist.
    Case const cases[] = {
        {"not asked for", 0, false, 1, 1, checkNotDone},
        {"mode bit", 0x80000, false, 1, -1, checkPassed},
        {"option", 0, true, 1, -1, checkPassed},
        {"both seals combine", 0x80000, false, 2, 1, checkFailed},
        {"chip data without seals falls back", 0, true, 0, 1, checkPassed},
        {"no chip data falls back", 0, true, -1, 0, checkFailed},
        {"nothing at all", 0, true, -1, -1, checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessParamsHolder params;
        params.mode = c.mode;
        if (c.option) {
            params.options.setOption(processparams::eProcessMode::checkVDS, true);
        }
        StatusRecords records;
        // The count cuts the shared array down to what the row needs: 1 exposes the passed seal, 2
        // adds the failed one. The list is given the address of info, so info must live until the
        // verdict below is taken.
        TDocBinaryInfo info{c.items < 0 ? 0 : c.items, items.data()};
        // A value of 0 still adds a record, just an empty one, while -1 adds none. Both must lead
        // to the earlier status.
        if (c.items >= 0) {
            records.add(RFID_ResultType_RFID_BinaryData, &info);
        }
        if (c.earlier >= 0) {
            records.add(ZAVO_ResultType_Status, records.status(c.earlier));
        }
        EXPECT_EQ(status::obtainStatusVds(records.holder(), params), c.expected);
    }
}

TEST(OpticalStatus, PagesCount) {
    StatusRecords records;
    EXPECT_EQ(status::obtainPagesCount(records.holder()), 0);
    // Page 255 stands for no particular page: two such records leave the count at 0.
    records.add(1, nullptr, 255);
    records.add(3, nullptr, 255);
    EXPECT_EQ(status::obtainPagesCount(records.holder()), 0);
    records.add(1, nullptr, 0);
    records.add(3, nullptr, 1);
    // A second record on page 1 does not raise the count. Pages 0, 1 and 1 plus the two entries on
    // 255 give 2.
    records.add(17, nullptr, 1);
    EXPECT_EQ(status::obtainPagesCount(records.holder()), 2);
}

}  // namespace

namespace {

TEST(OpticalStatus, TextCrossChecks) {
    struct Case {
        char const* name;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> maps;
        eCheckResult expected;
    };
    // The expiry filter works only after a pass. With field 3 failed, or left undecided by kNone,
    // all fields count again, so a failing field 72 fails the text.
    Case const cases[] = {
        {"all fields pass", {{2, kPass}, {3, kPass}}, checkPassed},
        {"a field fails", {{2, kFail}, {3, kPass}}, checkFailed},
        // The first expiry field passed: the failing duplicate and the other expiry-kind field
        // (72) are left out.
        {"a passed expiry leaves its duplicates out",
         {{3, kPass}, {25, kPass}, {3, kFail}, {72, kFail}},
         checkPassed},
        {"a failed expiry keeps every field", {{3, kFail}, {25, kPass}}, checkFailed},
        {"without an expiry verdict every field counts", {{3, kNone}, {72, kFail}}, checkFailed},
        {"nothing judged", {{2, kNone}}, checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        records.add(ZAVO_ResultType_OCRLexicalAnalyze, records.verified(c.maps));
        EXPECT_EQ(status::obtainStatusText(records.holder()), c.expected);
    }
    StatusRecords none;
    EXPECT_EQ(status::obtainStatusText(none.holder()), checkNotDone);
    // An empty record is treated like a missing one: nothing judged, not a failure.
    none.add(ZAVO_ResultType_OCRLexicalAnalyze, nullptr);
    EXPECT_EQ(status::obtainStatusText(none.holder()), checkNotDone);
}

// Mode bit 0x20 asks for the document type verdict; a default holder, without it, gets
// checkNotDone. The holder is returned by value, so a caller can add further options to its own
// copy.
ProcessParamsHolder documentTypeRequest(bool pdf = false) {
    ProcessParamsHolder params;
    params.mode = 0x20;
    if (pdf) {
        params.options.setOption(processparams::eProcessMode::requestContainsPdf, true);
    }
    return params;
}

TEST(OpticalStatus, DocumentType) {
    paravon_test::ServedDescriptions served("");
    ASSERT_TRUE(served.added());
    // The descriptions must be served before the cases run, because the ID-1 rows depend on them:
    // 500 has a child document and 600 has none. No description is served for id 700.
    served.module().serve(500, R"({"document": {"childDocuments": [501]}})");
    served.module().serve(600, R"({"document": {"dFormat": 0}})");

    struct Case {
        char const* name;
        void (*fill)(StatusRecords&);
        ProcessParamsHolder params;
        eCheckResult expected;
    };
    // Once the verdict is asked for, a missing document is a failure and not checkNotDone, unlike
    // in the other optical judgements. The rows follow the order of the decisions: deprecated
    // description, accepted id, ID-1 card without children, and finally the check that the list
    // indices and pages have a document.
    std::vector<Case> const cases = {
        {"not asked for", [](StatusRecords& r) { r.add(9, r.document(0)); }, ProcessParamsHolder{},
         checkNotDone},
        {"no document", [](StatusRecords&) {}, documentTypeRequest(), checkFailed},
        {"document id 0", [](StatusRecords& r) { r.add(9, r.document(0)); }, documentTypeRequest(),
         checkFailed},
        {"a deprecated description fails",
         [](StatusRecords& r) { r.add(9, r.document(0x4532CCE6, 2, true)); }, documentTypeRequest(),
         checkFailed},
        {"an accepted id", [](StatusRecords& r) { r.add(9, r.document(static_cast<int32_t>(0x9F53E5CAu))); },
         documentTypeRequest(), checkPassed},
        {"an ID-1 card without child documents",
         [](StatusRecords& r) {
             r.add(9, r.document(600, 0), 0);
             r.add(1, nullptr, 1);  // a page without a candidate would fail the later steps
         },
         documentTypeRequest(), checkPassed},
        {"an ID-1 card with child documents goes on",
         [](StatusRecords& r) {
             // Differs from the row before in the id alone. Description 500 lists child 501, so
             // the early pass for a single card does not apply, and page 1 without a document now
             // fails.
             r.add(9, r.document(500, 0), 0);
             r.add(1, nullptr, 1);
         },
         documentTypeRequest(), checkFailed},
        {"every list index recognised",
         [](StatusRecords& r) {
             r.add(9, r.document(700, 2), 0);
             r.add(1, nullptr, 0);
         },
         documentTypeRequest(), checkPassed},
        {"a list index without a document",
         [](StatusRecords& r) {
             // The records are pushed directly because the row has to set both indices itself. The
             // records of type 1 and 72 share an index pair at which no document was chosen, so
             // the verdict fails.
             r.records().push_back(paravon_test::resultRecord(9, r.document(700, 2), 0, 0));
             r.records().push_back(paravon_test::resultRecord(1, nullptr, 1, 1));
             r.records().push_back(paravon_test::resultRecord(72, nullptr, 1, 1));
         },
         documentTypeRequest(), checkFailed},
        {"candidate info alone is no document",
         [](StatusRecords& r) {
             r.records().push_back(paravon_test::resultRecord(9, r.document(700, 2), 0, 0));
             // Here type 72 stands alone at its index pair. Unlike the type 1 record in the row
             // above, it does not call for a document there.
             r.records().push_back(paravon_test::resultRecord(72, nullptr, 0, 1));
         },
         documentTypeRequest(), checkPassed},
        {"a page without a document",
         [](StatusRecords& r) {
             // Page 1 has no document, but the pdf option excuses it.
             r.add(9, r.document(700, 2), 0);
             r.add(1, nullptr, 1);
         },
         documentTypeRequest(true), checkPassed},
        {"pages past 100 are not judged",
         [](StatusRecords& r) {
             // Page 101 has no document and is still not held against the verdict. Pages 0 to 2
             // have no records at all, and that does not fail it either.
             r.add(1, nullptr, 101);
             r.add(9, r.document(700, 2), 3);
         },
         documentTypeRequest(), checkPassed},
        {"the first page without a document fails before a pdf page passes",
         [](StatusRecords& r) {
             // The pdf option is set as in the passing row above, but now the page without a
             // document is page 0, and the option does not excuse it.
             r.add(1, nullptr, 0);
             r.add(9, r.document(700, 2), 1);
         },
         documentTypeRequest(true), checkFailed},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        c.fill(records);
        EXPECT_EQ(status::obtainStatusDocType(records.holder(), c.params), c.expected);
    }
}

// Checks that the separate judgements end up in the right members and that the overall optical
// verdict is formed from them.
TEST(OpticalStatus, GathererFillsEveryField) {
    status::OpticalStatusGenerator empty;
    StatusRecords nothing;
    ProcessParamsHolder params;
    // With an empty list the verdicts are checkNotDone and the page count is 0. The extra
    // parentheses keep the commas of the braced list from being taken as macro argument
    // separators.
    EXPECT_EQ(empty.generateStatus(nothing.holder(), params),
              (TDetailsOptical{checkNotDone, checkNotDone, checkNotDone, checkNotDone, checkNotDone,
                               checkNotDone, checkNotDone, 0, checkNotDone}));

    StatusRecords records;
    // One record serves two members: field 51 gives the MRZ verdict and field 3 the expiry. The
    // verified list below has only field 2, so the expiry has to come from here.
    records.add(ZAVO_ResultType_MRZ_OCR_Extended, records.textFields({{51, 1}, {3, 1}}), 0);
    records.add(ZAVO_ResultType_OCRLexicalAnalyze, records.verified({{2, kPass}}), 0);
    // The one failing judgement. Its record also brings in page 1, which makes the page count 2.
    records.add(ZAVO_ResultType_InputImageQuality, records.imageQuality(0), 1);
    records.add(ZAVO_ResultType_ChosenDocumentTypeCandidate, records.document(0x4532CCE6), 0);
    records.add(ZAVO_ResultType_Authenticity, records.checks({{1, 1}}), 0);
    // Must leave no trace: page 255 is not counted, and with the seal check switched off the
    // failed seal status in it is not taken over.
    records.add(ZAVO_ResultType_Status, records.status(checkFailed), 255);
    struct Case {
        char const* name;
        bool strict;
        bool respect;
        eCheckResult overall;
    };
    Case const cases[] = {
        {"image quality left out", false, false, checkPassed},
        {"strict image quality", true, false, checkFailed},
        {"respected image quality", false, true, checkFailed},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessParamsHolder request = documentTypeRequest();
        request.options.setOption(processparams::eProcessMode::checkVDS, false);
        if (c.strict) {
            request.options.setOption(processparams::eProcessMode::strictImageQuality, true);
        }
        if (c.respect) {
            request.options.setOption(processparams::eProcessMode::respectImageQuality, true);
        }
        status::OpticalStatusGenerator generator;
        TDetailsOptical const details = generator.generateStatus(records.holder(), request);
        // The image quality member is checkFailed in all three rows; the options decide only
        // whether it pulls the overall verdict down. Either option alone is enough.
        EXPECT_EQ(details, (TDetailsOptical{c.overall, checkPassed, checkPassed, checkPassed, checkPassed,
                                            checkFailed, checkPassed, 2, checkNotDone}));
    }
}

}  // namespace
