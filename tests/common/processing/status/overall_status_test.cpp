// Pieces of the overall verdict: stop-list lookups, the final rules on the overall result, and the
// chip details read from a session record laid out byte by byte.
#include "common/processing/status/overall_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log/log_test_support.h"
#include "common/log/logger.h"

#include "common/processing/chip_session_fixture.h"
#include "common/processing/process_modes.h"
#include "common/processing/process_params.h"
#include "common/processing/rfid_final_status.h"
#include "common/processing/status/status_fixture.h"

namespace {

using paravon_test::ChipFixture;
using paravon_test::StatusRecords;

// The argument of database is the number of hits: 0 passes and anything found fails. The three
// kinds of lookup are combined, and a record without payload is no lookup.
TEST(OverallStatus, StopList) {
    struct Case {
        char const* name;
        void (*fill)(StatusRecords&);
        eCheckResult expected;
    };
    Case const cases[] = {
        {"no lookups", [](StatusRecords&) {}, checkNotDone},
        {"no hits", [](StatusRecords& r) { r.add(ZAVO_ResultType_DatabaseCheck, r.database(0)); },
         checkPassed},
        {"a face database hit",
         [](StatusRecords& r) {
             // The document lookup is clean and the face lookup has 3 hits. One hit outweighs a
             // clean lookup of another kind.
             r.add(ZAVO_ResultType_DatabaseCheck, r.database(0));
             r.add(ZAVO_ResultType_FaceDatabaseCheck, r.database(3));
         },
         checkFailed},
        {"a fingerprint database hit",
         [](StatusRecords& r) { r.add(ZAVO_ResultType_FingerprintDatabaseCheck, r.database(1)); },
         checkFailed},
        {"no payload", [](StatusRecords& r) { r.add(ZAVO_ResultType_FaceDatabaseCheck, nullptr); },
         checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        c.fill(records);
        EXPECT_EQ(status::obtainStatusStopList(records.holder()), c.expected);
    }
}

// The starting point for the final rules: optical passed, and chip, portrait and stop list not
// done. Each row then changes a field or two, so a different verdict can be traced to that change.
TStatus passedStatus() {
    TStatus s{};
    s.overallStatus = checkPassed;
    // The eighth value is the page count, not a verdict; the 1 there means one page.
    s.detailsOptical = {checkPassed, checkPassed, checkPassed, checkPassed, checkPassed,
                        checkPassed, checkPassed, 1,           checkPassed};
    s.optical = checkPassed;
    s.detailsRFID = {checkNotDone, checkNotDone, checkNotDone, checkNotDone,
                     checkNotDone, checkNotDone, checkNotDone};
    s.rfid = checkNotDone;
    s.portrait = checkNotDone;
    s.stopList = checkNotDone;
    return s;
}

// The final step corrects an overall verdict that is already set, using the other members of the
// status, the options and the record list. It can turn a pass into a failure or into checkNotDone.
TEST(OverallStatus, FinalRules) {
    struct Case {
        char const* name;
        void (*change)(TStatus&);
        bool respectStopList;
        bool authenticityResult;
        eCheckResult expected;
    };
    // A chip procedure without a passive authentication verdict makes the whole undecided, whether
    // the procedure passed (AA) or failed (BAC): without PA, the failed BAC gives checkNotDone and
    // not checkFailed. A stop-list hit matters only with respectStopList.
    Case const cases[] = {
        {"all passed", [](TStatus&) {}, false, false, checkPassed},
        {"a failed portrait fails", [](TStatus& s) { s.portrait = checkFailed; }, false, false, checkFailed},
        {"a stop-list hit alone does not fail", [](TStatus& s) { s.stopList = checkFailed; }, false, false,
         checkPassed},
        {"a stop-list hit fails when respected", [](TStatus& s) { s.stopList = checkFailed; }, true, false,
         checkFailed},
        {"active authentication without passive", [](TStatus& s) { s.detailsRFID.AA = checkPassed; }, false,
         false, checkNotDone},
        {"a failed procedure without passive", [](TStatus& s) { s.detailsRFID.BAC = checkFailed; }, false,
         false, checkNotDone},
        {"passive authentication judged",
         [](TStatus& s) {
             // Same AA as in the undecided row above; adding a PA verdict is what lets the pass
             // stand.
             s.detailsRFID.AA = checkPassed;
             s.detailsRFID.PA = checkPassed;
         },
         false, false, checkPassed},
        {"undecided authenticity with its results",
         [](TStatus& s) { s.detailsOptical.security = checkNotDone; }, false, true, checkNotDone},
        {"undecided authenticity without results",
         [](TStatus& s) { s.detailsOptical.security = checkNotDone; }, false, false, checkPassed},
        {"a failure stays",
         [](TStatus& s) {
             // AA without PA would turn a pass into checkNotDone, but it must not soften a failure
             // that is already there.
             s.overallStatus = checkFailed;
             s.detailsRFID.AA = checkPassed;
         },
         false, true, checkFailed},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TStatus s = passedStatus();
        c.change(s);
        ProcessParamsHolder params;
        if (c.respectStopList) {
            params.options.setOption(processparams::eProcessMode::respectStopList, true);
        }
        StatusRecords records;
        // Built for each row but added only on request. An undecided security member holds the
        // pass back only when the list really has an authenticity record; without one, the same
        // member value leaves checkPassed.
        TAuthenticityCheckList* checks = records.checks({{1, 2}});
        if (c.authenticityResult) {
            records.add(ZAVO_ResultType_Authenticity, checks);
        }
        status::updateStatusOverall(records.holder(), params, s);
        EXPECT_EQ(s.overallStatus, c.expected);
    }
}

// Without chip data the verdict rests on two facts: a session record shows that reading was asked
// for, and the candidate says whether the document has a chip. Both are needed for a failure; if
// either is missing, the chip is simply not judged.
TEST(OverallStatus, ChipWithoutSession) {
    struct Case {
        char const* name;
        bool sessionAsked;
        int presence;  // RFID_Presence of the candidate; -1 for no candidate
        eCheckResult expected;
    };
    Case const cases[] = {
        {"expected but missing", true, 1, checkFailed},
        {"document without chip", true, 0, checkNotDone},
        {"not asked for", false, 1, checkNotDone},
        {"no candidate", true, -1, checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        if (c.sessionAsked) {
            // The payload is null on purpose: the presence of the record alone says that a session
            // was asked for.
            records.add(ZAVO_ResultType_Internal_RFID_Session, nullptr);
        }
        if (c.presence >= 0) {
            records.add(ZAVO_ResultType_ChosenDocumentTypeCandidate, records.candidate(c.presence));
        }
        status::RfidStatusGenerator generator;
        TDetailsRFID const details = generator.generateStatus(records.holder());
        // Only the overall member can change; the six procedures stay at 2, not done, because no
        // session was read. The helper checked next must be true in exactly the row that fails.
        EXPECT_EQ(details, (TDetailsRFID{c.expected, 2, 2, 2, 2, 2, 2}));
        EXPECT_EQ(status::RfidStatusGenerator::isRfidReadingExpected(records.holder()),
                  c.expected == checkFailed);
    }
}

// The chip's details come from the session record the holder carries (binary data, field 701, 348
// bytes), judged by the chip rules; the expected statuses follow from those rules for each session.
TEST(OverallStatus, ChipFromTheSession) {
    ChipFixture chip;
    rfid::finalstatus::resetPaSensitiveCodes(true);
    // Basic access control passed, nothing else done: no application, so passive authentication
    // and the chip as a whole are not judged.
    ChipFixture::Block bacOnly = chip.session();
    // The value 1 is a passed procedure. It shows up as BAC 1 in the expected details, while the
    // overall member stays at 2.
    ChipFixture::setAccessControls(bacOnly, chip.list({chip.accessControl(accessControlBAC, 1)}));
    ChipFixture::setStatus(bacOnly, 1);
    // An active application with a cleanly read first data group, signed by a sound security object,
    // reached through PACE.
    const auto signedChip = [&chip](uint32_t sessionStatus) {
        // The lambda holds chip by reference, because lists and blocks are built through it. Each
        // call makes a new session, so the good and the failed one differ only in the status
        // passed in.
        ChipFixture::Block s = chip.session();
        ChipFixture::setApplications(s, chip.list({chip.application(1, 1, chip.list({chip.dataFile(1)}))}));
        // Index 0 picks the single application in the list just set. Both are needed for an active
        // application.
        ChipFixture::setActiveIndex(s, 0);
        ChipFixture::setSecurityObjects(s, chip.list({chip.securityObject(chip.list({chip.signerInfo(1)}))}));
        ChipFixture::setAccessControls(s, chip.list({chip.accessControl(accessControlPACE, 1)}));
        ChipFixture::setStatus(s, sessionStatus);
        return s;
    };
    struct Case {
        char const* name;
        ChipFixture::Block session;
        uint32_t fieldType;
        TDetailsRFID expected;  // overallStatus, PA, AA, CA, TA, BAC, PACE
    };
    // The failed session status changes the overall member to 0 but leaves PA and PACE at 1: the
    // procedures keep their own verdicts. The last row reuses the good session under field 700, so
    // its result comes from the field type alone.
    Case const cases[] = {
        {"basic access control only", bacOnly, 701, {2, 2, 2, 2, 2, 1, 2}},
        {"signed chip read through PACE", signedChip(1), 701, {1, 1, 2, 2, 2, 2, 1}},
        {"session that failed", signedChip(0x80020006), 701, {0, 1, 2, 2, 2, 2, 1}},
        // Binary data of another field is no session: nothing is judged.
        {"not a session field", signedChip(1), 700, {2, 2, 2, 2, 2, 2, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TBinaryData item{};
        item.FieldType = c.fieldType;
        item.Buf_Length = 348;
        item.Buffer = c.session;
        // The item, this wrapper and the session block are linked by plain addresses, so all three
        // have to outlive the call to generateStatus below.
        TDocBinaryInfo info{1, &item};
        StatusRecords records;
        records.add(RFID_ResultType_RFID_BinaryData, &info);
        status::RfidStatusGenerator generator;
        EXPECT_EQ(generator.generateStatus(records.holder()), c.expected);
    }
}

}  // namespace

namespace {

// The expected status when nothing could be judged: 2 in each verdict and 0 for the page count,
// the eighth optical value. Zeroing alone would not do, because 0 means failed.
TStatus notJudged() {
    TStatus s{};
    s.overallStatus = checkNotDone;
    s.detailsOptical = {2, 2, 2, 2, 2, 2, 2, 0, 2};
    s.optical = checkNotDone;
    s.detailsRFID = {2, 2, 2, 2, 2, 2, 2};
    s.rfid = checkNotDone;
    s.portrait = checkNotDone;
    s.stopList = checkNotDone;
    return s;
}

// Runs the whole computation and returns the result by value, so tests can compare complete
// statuses.
TStatus computed(StatusRecords& records, ProcessParamsHolder const& params = ProcessParamsHolder()) {
    TStatus s{};
    // A skipped 32-bit member would keep the value 0x5A5A5A5A, which is 1515870810 and equals none
    // of the expected ones. Zeros would look like failures and could hide the gap.
    std::memset(&s, 0x5A, sizeof(s));  // every field is written
    status::generateStatus(records.holder(), params, s);
    return s;
}

TEST(OverallStatus, EmptyListJudgesNothing) {
    StatusRecords records;
    EXPECT_EQ(computed(records), notJudged());
}

// The same rules as in FinalRules, but reached from records through all the steps, so the
// combination of optical, chip, portrait and stop list is covered as well.
TEST(OverallStatus, Verdicts) {
    ProcessParamsHolder respecting;
    respecting.options.setOption(processparams::eProcessMode::respectStopList, true);
    struct Case {
        char const* name;
        void (*fill)(StatusRecords&);
        bool respectStopList;
        eCheckResult overall;
    };
    Case const cases[] = {
        {"optical passed, chip not read",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
         },
         false, checkPassed},
        {"optical passed, chip expected but missing",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
             // The session record and a candidate with a chip make the chip verdict fail, and that
             // outweighs the passing MRZ.
             r.add(ZAVO_ResultType_Internal_RFID_Session, nullptr);
             r.add(ZAVO_ResultType_ChosenDocumentTypeCandidate, r.candidate(1));
         },
         false, checkFailed},
        {"a failed portrait comparison",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
             // Of the two portrait checks the second has result 0, which fails the comparison. It
             // then fails the overall verdict, although the optical part on its own passes.
             r.add(ZAVO_ResultType_Portrait_Comparison, r.checks({{1, 1}, {2, 0}}));
         },
         false, checkFailed},
        {"a face database hit not respected",
         [](StatusRecords& r) {
             // The next row uses the same records; the respectStopList flag alone separates a pass
             // from a failure.
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
             r.add(ZAVO_ResultType_FaceDatabaseCheck, r.database(3));
         },
         false, checkPassed},
        {"a face database hit respected",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
             r.add(ZAVO_ResultType_FaceDatabaseCheck, r.database(3));
         },
         true, checkFailed},
        {"undecided authenticity holds a pass back",
         [](StatusRecords& r) {
             r.add(ZAVO_ResultType_MRZ_OCR_Extended, r.textFields({{51, 1}}));
             // Check 1 has result 2, undecided. The MRZ passes, but since an authenticity record
             // exists the overall verdict is held at checkNotDone.
             r.add(ZAVO_ResultType_Authenticity, r.checks({{1, 2}}));
         },
         false, checkNotDone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecords records;
        c.fill(records);
        TStatus const s = computed(records, c.respectStopList ? respecting : ProcessParamsHolder());
        EXPECT_EQ(s.overallStatus, c.overall);
        // The short optical and rfid verdicts must repeat the overall member of their details,
        // whatever the row did.
        EXPECT_EQ(s.optical, s.detailsOptical.overallStatus);
        EXPECT_EQ(s.rfid, s.detailsRFID.overallStatus);
    }
    StatusRecords portrait;
    portrait.add(ZAVO_ResultType_Portrait_Comparison, portrait.checks({{1, 0}}));
    // The stop-list member reports the hit even though the default options do not respect it; the
    // option affects only the overall verdict.
    portrait.add(ZAVO_ResultType_FaceDatabaseCheck, portrait.database(3));
    TStatus const s = computed(portrait);
    EXPECT_EQ(s.portrait, checkFailed);
    EXPECT_EQ(s.stopList, checkFailed);
}

// Storing the status has to replace an earlier one. Two calls into the same holder must leave one
// record, or readers would find two verdicts.
TEST(OverallStatus, StoredOnceOnPageZero) {
    StatusRecords records;
    // The source record is on page 3, so the page 0 checked below cannot simply be copied from the
    // input.
    records.add(ZAVO_ResultType_MRZ_OCR_Extended, records.textFields({{51, 1}}), 3);
    common::container::RclHolder out;
    status::generateStatus(records.holder(), ProcessParamsHolder(), out);
    status::generateStatus(records.holder(), ProcessParamsHolder(), out);
    std::vector<TResultContainer*> const stored = out.getRcList(ZAVO_ResultType_Status);
    // Stops the test before stored[0] is used, since an empty vector would be indexed out of
    // range.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(out.getRcList().size(), 1u);
    EXPECT_EQ(stored[0]->page_idx, 0u);
    EXPECT_EQ(stored[0]->list_idx, 0u);
    EXPECT_EQ(stored[0]->light, 0u);
    // The status is 21 four-byte values: the overall verdict, 9 optical details and their summary,
    // 7 chip details and their summary, portrait and stop list. 21 times 4 is 84. A new member
    // changes this number.
    EXPECT_EQ(stored[0]->buf_length, 84u);
    char const* const xml = stored[0]->XML_buffer;  // packed members: read them, bind no reference
    void const* const payload = stored[0]->buffer;
    EXPECT_EQ(xml, nullptr);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(*static_cast<TStatus const*>(payload), computed(records));
}

TEST(OverallStatus, AThrowingStepIsLoggedAndTheOthersRun) {
    auto const logger = common::log::logger::instance();
    auto const writer = std::make_shared<paravon_test::RecordingWriter>();
    // Both the writer and the logger are lowered to Debug, so that neither filters out the begin
    // and end lines checked below.
    writer->lvl(common::log::level::Debug);
    // The logger instance is shared with other tests, so its enabled flag and level are kept here
    // and put back afterwards.
    bool const wasEnabled = logger->isEnabled();
    auto const oldLevel = logger->lvl();
    logger->enable(true);
    logger->lvl(common::log::level::Debug);
    logger->addWriter(writer);

    StatusRecords records;
    // The count of -1 makes the reservation in createStatusesVector throw std::length_error. The
    // list stores the address, so the object must stay alive until the status is computed.
    TAuthenticityCheckList broken{-1, nullptr};  // its count makes the optical step throw
    records.add(ZAVO_ResultType_Authenticity, &broken);
    records.add(ZAVO_ResultType_MRZ_OCR_Extended, records.textFields({{51, 1}}));
    records.add(ZAVO_ResultType_FaceDatabaseCheck, records.database(3));
    TStatus const s = computed(records);

    // The logger is restored before the first check, because a failing ASSERT leaves the function
    // at once and would leave the writer attached for later tests.
    logger->removeWriter(writer);
    logger->lvl(oldLevel);
    logger->enable(wasEnabled);

    EXPECT_EQ(s.optical, checkNotDone);
    // The passing MRZ record does not show up here: when the optical step throws, all its details
    // stay at not done and no partly filled result is kept.
    EXPECT_EQ(s.detailsOptical, notJudged().detailsOptical);
    EXPECT_EQ(s.stopList, checkFailed);  // the later steps ran
    std::vector<std::string> fatal;
    for (auto const& line : writer->lines) {
        // Tag and level together pick out the report of the caught exception from the other
        // recorded lines.
        if (line.tag == "status::generateStatus" && line.level == common::log::level::FatalError) {
            fatal.push_back(line.text);
        }
    }
    ASSERT_EQ(fatal.size(), 1u);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix; what
    // follows is left open. The end of the prefix is the message of the libstdc++ exception.
    EXPECT_EQ(fatal[0].rfind("EXCEPTION in OpticalStatusGenerator: vector::reserve", 0), 0u) << fatal[0];
    // The begin line, the exception and the end line make at least three. The check also guards
    // front and back, which must not be called on an empty vector.
    ASSERT_GE(writer->lines.size(), 3u);
    EXPECT_EQ(writer->lines.front().text, "begin");
    EXPECT_EQ(writer->lines.back().text.rfind("end", 0), 0u);
}

}  // namespace
