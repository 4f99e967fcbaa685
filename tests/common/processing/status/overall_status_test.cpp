// Pieces of the overall verdict: stop-list lookups, the final rules on the overall result, and the
// chip details read from a session record laid out byte by byte.
#include "common/processing/status/overall_status.h"

#include <gtest/gtest.h>

#include "common/processing/chip_session_fixture.h"
#include "common/processing/process_modes.h"
#include "common/processing/process_params.h"
#include "common/processing/rfid_final_status.h"
#include "common/processing/status/status_fixture.h"

namespace {

using paravon_test::ChipFixture;
using paravon_test::StatusRecords;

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

TStatus passedStatus() {
    TStatus s{};
    s.overallStatus = checkPassed;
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

TEST(OverallStatus, FinalRules) {
    struct Case {
        char const* name;
        void (*change)(TStatus&);
        bool respectStopList;
        bool authenticityResult;
        eCheckResult expected;
    };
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
        TAuthenticityCheckList* checks = records.checks({{1, 2}});
        if (c.authenticityResult) {
            records.add(ZAVO_ResultType_Authenticity, checks);
        }
        status::updateStatusOverall(records.holder(), params, s);
        EXPECT_EQ(s.overallStatus, c.expected);
    }
}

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
            records.add(ZAVO_ResultType_Internal_RFID_Session, nullptr);
        }
        if (c.presence >= 0) {
            records.add(ZAVO_ResultType_ChosenDocumentTypeCandidate, records.candidate(c.presence));
        }
        status::RfidStatusGenerator generator;
        TDetailsRFID const details = generator.generateStatus(records.holder());
        EXPECT_EQ(details, (TDetailsRFID{c.expected, 2, 2, 2, 2, 2, 2}));
        EXPECT_EQ(status::RfidStatusGenerator::isRfidReadingExpected(records.holder()),
                  c.expected == checkFailed);
    }
}

TEST(OverallStatus, ChipFromTheSession) {
    ChipFixture chip;
    // A chip whose basic access control passed and whose session reports success.
    ChipFixture::Block session = chip.session();
    ChipFixture::setAccessControls(session, chip.list({chip.accessControl(accessControlBAC, 1)}));
    ChipFixture::setStatus(session, 1);
    TBinaryData item{};
    item.FieldType = 701;
    item.Buf_Length = 348;
    item.Buffer = session;
    TDocBinaryInfo info{1, &item};

    StatusRecords records;
    records.add(RFID_ResultType_RFID_BinaryData, &info);
    status::RfidStatusGenerator generator;
    TDetailsRFID const details = generator.generateStatus(records.holder());

    TDetailsRFID direct{7, 7, 7, 7, 7, 7, 7};
    rfid::finalstatus::checkStatus(ChipFixture::asSession(session), direct);
    EXPECT_EQ(details.BAC, checkPassed);
    EXPECT_EQ(details.PA, direct.PA);
    EXPECT_EQ(details.AA, direct.AA);
    EXPECT_EQ(details.CA, direct.CA);
    EXPECT_EQ(details.TA, direct.TA);
    EXPECT_EQ(details.PACE, direct.PACE);
    EXPECT_EQ(details.overallStatus, direct.overallStatus);
    EXPECT_TRUE(details.overallStatus == checkFailed || details.overallStatus == checkPassed ||
                details.overallStatus == checkNotDone);
}

}  // namespace
