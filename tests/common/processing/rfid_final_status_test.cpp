// Tests of the chip's final status over sessions written byte by byte into zeroed records: the
// notification rule, passive authentication of chips and seals, the access-control procedures,
// the file and session checks, the overall chip result, the reprocessing commands answered by a
// module on the real module bus, and the management of the PA-sensitive code lists.
#include "common/processing/rfid_final_status.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/modularity/module_orchestrator.h"
#include "common/modularity/recording_module.h"
#include "common/processing/chip_session_fixture.h"

namespace {

using namespace rfid::finalstatus;
using paravon_test::ChipFixture;
using Block = ChipFixture::Block;

// The checks judge the same status word differently: this value means not done for an
// access-control record, fails a certificate or a seal signature, and passes checkRootFiles.
constexpr uint32_t kNotDone = 0x80010002;
// Accepted as a certificate status and as a file's PA status. As a file's reading status it fails
// checkStatusPA and checkRootFiles, yet checkAppFiles lets it pass.
constexpr uint32_t kNotDoneAccepted = 0x83000000;
// The mirror case for reading statuses: checkStatusPA and checkRootFiles accept it, checkAppFiles
// does not.
constexpr uint32_t kReadAccepted = 0x83080000;

// A fixed copy of the default table, in the vector type that collect and checkStatusPA take. It
// does not follow calls that narrow the current list, so tests can compare against it.
const std::vector<unsigned int> kTable(paSensitiveCodes.begin(), paSensitiveCodes.end());

eCheckResult r(int value) {
    return static_cast<eCheckResult>(value);
}

// A session whose active application (type 1, index 0) holds `files`.
Block chipWithFiles(ChipFixture& f, std::vector<Block> const& files, uint32_t applicationType = 1) {
    Block s = f.session();
    // Index 0 selects the application directly; the 1 passed to application is the flag that would
    // select it if the index were -1.
    ChipFixture::setApplications(s, f.list({f.application(applicationType, 1, f.list(files))}));
    ChipFixture::setActiveIndex(s, 0);
    return s;
}

TEST(ChipNotifications, CollectCases) {
    resetPaSensitiveCodes(true);
    const std::vector<unsigned int> none;
    const std::vector<unsigned int> mrz = getMrzParsingCodes();
    struct Case {
        const char* name;
        int current;
        std::vector<uint32_t> codes;
        // A reference member: the vectors written inside the rows are temporaries, and the brace
        // initialisation of the array keeps them alive as long as the array itself.
        std::vector<unsigned int> const& list;
        int expected;
    };
    // Codes 0x80000000 to 0x8FFFFFFF fail whatever the list says. The 0x9 and 0xF codes fail if
    // they are listed, and so do those from 0x22001 to 0x22019. Being listed is not enough just
    // outside that range: 0x22000 and 0x2201A are in their lists and still leave the result at 1.
    // Codes that do not fail keep the current result, so 2 stays 2 and even 7 stays 7; one failing
    // code after harmless ones is enough for 0.
    const Case cases[] = {
        {"0x8 range fails whatever the list", 1, {0x80000001}, none, 0},
        {"0x8 range upper end", 1, {0x8FFFFFFF}, none, 0},
        {"0x8 range against the table", 2, {0x80000001}, kTable, 0},
        {"sensitive code, empty list", 1, {0x90000002}, none, 1},
        {"sensitive code, table", 1, {0x90000002}, kTable, 0},
        {"MRZ parsing code listed", 1, {0x22008}, mrz, 0},
        {"MRZ parsing code not listed", 1, {0x2200B}, mrz, 1},
        {"plain code", 1, {5}, kTable, 1},
        {"code 1", 1, {1}, kTable, 1},
        {"largest plain code", 1, {0x7FFFFFFF}, none, 1},
        {"just below the parsing range", 1, {0x22000}, std::vector<unsigned int>{0x22000}, 1},
        {"parsing range start listed", 1, {0x22001}, std::vector<unsigned int>{0x22001}, 0},
        {"just above the parsing range", 1, {0x2201A}, std::vector<unsigned int>{0x2201A}, 1},
        {"last table code", 1, {0x22019}, kTable, 0},
        {"0x9 code not listed", 1, {0x9FFFFFFF}, kTable, 1},
        {"0xF code listed", 1, {0xF0000000}, std::vector<unsigned int>{0xF0000000}, 0},
        {"failing code after acceptable ones", 1, {5, 1, 0x90000003}, kTable, 0},
        {"not done stays not done", 2, {5, 0x90000999}, kTable, 2},
        {"unknown current kept", 7, {5}, kTable, 7},
        {"failure stays failure", 0, {1}, kTable, 0},
    };
    ChipFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(r(c.current), ChipFixture::asItems(f.notifications(c.codes)), c.list), c.expected);
    }
}

TEST(ChipNotifications, EmptyListsKeepTheResult) {
    ChipFixture f;
    // A record that claims 3 entries while the rest of it stays zero, the item pointer included;
    // collect has to test the pointer as well as the count.
    Block countWithoutItems = f.block(12);
    ChipFixture::put<uint32_t>(countWithoutItems, 0, 3);
    for (const int current : {0, 1, 2, 9}) {
        SCOPED_TRACE(current);
        EXPECT_EQ(collect(r(current), nullptr, kTable), current);
        EXPECT_EQ(collect(r(current), ChipFixture::asItems(f.notifications({})), kTable), current);
        EXPECT_EQ(collect(r(current), ChipFixture::asItems(countWithoutItems), kTable), current);
    }
}

TEST(ChipNotifications, NeverTurnsIntoAPass) {
    ChipFixture f;
    const std::vector<uint32_t> codes = {1,       5,          0x22001,    0x22008,   0x2200B,
                                         0x22019, 0x80000000, 0x90000002, 0xFFFFFFFF};
    for (const uint32_t code : codes) {
        SCOPED_TRACE(code);
        auto* list = ChipFixture::asItems(f.notifications({code}));
        const std::vector<unsigned int> none;
        const std::vector<unsigned int> mrz = getMrzParsingCodes();
        for (auto const* codeList : {&kTable, &none, &mrz}) {
            // From not done the result may drop to failed but must not rise to passed, since a
            // harmless notification does not show that a check took place.
            const eCheckResult fromNotDone = collect(checkNotDone, list, *codeList);
            EXPECT_TRUE(fromNotDone == checkNotDone || fromNotDone == checkFailed);
            EXPECT_EQ(collect(checkFailed, list, *codeList), checkFailed);
        }
        EXPECT_EQ(collect(checkFailed, list, {}), checkFailed);
    }
}

TEST(ChipCodeLists, MrzParsingCodes) {
    // 0x2200B and 0x2200C are missing in the middle, so a plain range test could not replace the
    // list. 0x22019 is not here either; it belongs to the PA table.
    const std::vector<unsigned int> expected = {0x22008, 0x22009, 0x2200A, 0x2200D, 0x2200E,
                                                0x2200F, 0x22010, 0x22011, 0x22012, 0x22013,
                                                0x22014, 0x22015, 0x22016, 0x22017, 0x22018};
    EXPECT_EQ(getMrzParsingCodes(), expected);
}

TEST(ChipCodeLists, ResetAndDisable) {
    resetPaSensitiveCodes(true);
    EXPECT_EQ(getPaSensitiveCodes(), kTable);
    EXPECT_EQ(getDefaultPaSensitiveCodes(), kTable);
    ASSERT_EQ(kTable.size(), 53u);

    disablePaSensitiveCodes({0x90000002});
    const std::vector<unsigned int> narrowed = getPaSensitiveCodes();
    EXPECT_EQ(narrowed.size(), 52u);
    // The narrowed list keeps the order and uniqueness of the default one. Since 0x90000002 lies
    // between the two ends, front and back stay the same.
    EXPECT_TRUE(std::is_sorted(narrowed.begin(), narrowed.end()));
    EXPECT_TRUE(std::adjacent_find(narrowed.begin(), narrowed.end()) == narrowed.end());
    EXPECT_EQ(std::count(narrowed.begin(), narrowed.end(), 0x90000002u), 0);
    EXPECT_EQ(narrowed.front(), 0x22019u);
    EXPECT_EQ(narrowed.back(), 0x92000119u);
    EXPECT_EQ(getDefaultPaSensitiveCodes(), kTable);

    // Each call starts again from the default list.
    disablePaSensitiveCodes({0x90000003, 0x12345});
    const std::vector<unsigned int> other = getPaSensitiveCodes();
    EXPECT_EQ(other.size(), 52u);
    EXPECT_EQ(std::count(other.begin(), other.end(), 0x90000002u), 1);

    disablePaSensitiveCodes({});
    EXPECT_EQ(getPaSensitiveCodes(), kTable);

    disablePaSensitiveCodes({0x90000002});
    resetPaSensitiveCodes(false);
    EXPECT_EQ(getPaSensitiveCodes(), kTable);
}

TEST(ChipActiveApplication, Choice) {
    ChipFixture f;
    Block first = f.application(1, 0, nullptr);
    Block flagged = f.application(4, 1, nullptr);
    struct Case {
        const char* name;
        std::vector<Block> applications;
        int32_t index;
        Block expected;
    };
    // An index of 0 or more selects directly and wins over the flag; -1 asks for the flagged
    // entry, skipping null ones. There is no fallback from index to flag: index 0 at a null entry
    // gives nothing although a flagged application follows, and so do 2, past the end, and -2.
    const Case cases[] = {
        {"by index", {first, flagged}, 0, first},
        {"by flag", {first, flagged}, -1, flagged},
        {"null entry skipped for the flag", {nullptr, flagged}, -1, flagged},
        {"no flag", {first}, -1, nullptr},
        {"index past the end", {first, flagged}, 2, nullptr},
        {"negative index", {first, flagged}, -2, nullptr},
        {"index at a null entry", {nullptr, flagged}, 0, nullptr},
        {"empty list", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block s = f.session();
        ChipFixture::setApplications(s, f.list(c.applications));
        ChipFixture::setActiveIndex(s, c.index);
        EXPECT_EQ(static_cast<void const*>(rfid::utils::getActiveApp(ChipFixture::asSession(s))),
                  static_cast<void const*>(c.expected));
    }
    Block withoutList = f.session();
    ChipFixture::setActiveIndex(withoutList, 0);
    EXPECT_EQ(rfid::utils::getActiveApp(ChipFixture::asSession(withoutList)), nullptr);
    EXPECT_EQ(rfid::utils::getActiveApp(nullptr), nullptr);
}

TEST(ChipPassiveAuthentication, SecurityObjects) {
    ChipFixture f;
    struct Case {
        const char* name;
        uint32_t header;
        std::vector<Block> objects;
        bool withObjectList;
        int expected;
    };
    const auto signer = [&f](uint32_t status, std::vector<Block> certificates = {}, Block raised = nullptr) {
        return f.signerInfo(status, f.list(certificates), raised);
    };
    const auto object = [&f](std::vector<Block> signers, Block raised = nullptr) {
        return f.securityObject(f.list(signers), raised);
    };
    // The result stays 2 until a signer with status 1 raises it; status 5 leaves it at 2 instead
    // of failing. Certificates are stricter: 1 and 0x83000000 are accepted, while 7, 9 and even
    // 0x80010002 give 0. A null security object or one without a signer list fails, but a null
    // signer is skipped. With header 1, an object list without entries gives 0 and a missing list
    // gives 2. Notifications of object, signer and certificate all go through the code table,
    // where 0x90000001 is not listed.
    const Case cases[] = {
        {"header set, no security objects", 1, {}, true, 0},
        {"header clear, no security objects", 0, {}, true, 2},
        {"header set, no object list at all", 1, {}, false, 2},
        {"passing signer", 0, {object({signer(1)})}, true, 1},
        {"signer not passed", 0, {object({signer(5)})}, true, 2},
        {"signer without signer list entries", 0, {object({})}, true, 2},
        {"null security object", 0, {nullptr}, true, 0},
        {"security object without signer list", 0, {f.securityObject(nullptr)}, true, 0},
        {"null signer skipped", 0, {object({nullptr, signer(1)})}, true, 1},
        {"certificate accepted",
         0,
         {object({signer(1, {f.certificate(1), f.certificate(kNotDoneAccepted)})})},
         true,
         1},
        {"certificate failed", 0, {object({signer(1, {f.certificate(kNotDone)})})}, true, 0},
        {"certificate failed before a sound one",
         0,
         {object({signer(1, {f.certificate(7), f.certificate(1)})})},
         true,
         0},
        {"certificate notification",
         0,
         {object({signer(1, {f.certificate(1, f.notifications({0x90000002}))})})},
         true,
         0},
        {"signer notification", 0, {object({signer(1, {}, f.notifications({0x80000005}))})}, true, 0},
        {"object notification", 0, {object({signer(1)}, f.notifications({0x90000010}))}, true, 0},
        {"object notification not sensitive",
         0,
         {object({signer(1)}, f.notifications({0x90000001}))},
         true,
         1},
        // A failure in one security object is not undone by a sound one after it.
        {"null object then a sound one", 0, {nullptr, object({signer(1)})}, true, 0},
        {"failed certificate then a sound signer",
         0,
         {object({signer(1, {f.certificate(9)}), signer(1)})},
         true,
         0},
    };
    // checkStatus below reads the shared current list, which an earlier test may have narrowed.
    // After the reset it equals kTable, so both calls must agree on PA.
    resetPaSensitiveCodes(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block s = chipWithFiles(f, {});
        ChipFixture::setHeader(s, c.header);
        if (c.withObjectList) {
            ChipFixture::setSecurityObjects(s, f.list(c.objects));
        }
        EXPECT_EQ(checkStatusPA(ChipFixture::asSession(s), kTable), c.expected);
        TDetailsRFID details{};
        checkStatus(ChipFixture::asSession(s), details);
        EXPECT_EQ(details.PA, c.expected);
    }
}

TEST(ChipPassiveAuthentication, DataFiles) {
    ChipFixture f;
    struct Case {
        const char* name;
        std::vector<Block> files;
        int expected;
    };
    // A passed signer is added for each row, so 1 means that the files took nothing away. Types
    // 21, 165 and 300 are left out of the judgement despite their bad statuses, while 299 still
    // counts. As a reading status 0x80010002 and 0x83080000 do no harm but 0x83000000 fails; as a
    // PA status 0x83000000 is accepted. A 0x9 notification matters when it is in the table:
    // 0x9000010A is, 0x90000001 is not.
    const Case cases[] = {
        {"clean files keep the signer's pass", {f.dataFile(1), f.dataFile(2)}, 1},
        {"no files", {}, 1},
        {"null file skipped", {nullptr, f.dataFile(2)}, 1},
        {"bad PA status", {f.dataFile(2, 1, 0x80000001)}, 0},
        {"PA status not done", {f.dataFile(2, 1, kNotDone)}, 1},
        {"PA status accepted", {f.dataFile(2, 1, kNotDoneAccepted)}, 1},
        {"type 21 with bad PA status ignored", {f.dataFile(21, 1, 0x80000001)}, 1},
        {"type 165 ignored", {f.dataFile(165, 0, 0)}, 1},
        {"type 300 ignored", {f.dataFile(300, 0, 0)}, 1},
        {"type 299 judged", {f.dataFile(299, 1, 0)}, 0},
        {"reading status accepted", {f.dataFile(2, kReadAccepted)}, 1},
        {"reading status not done", {f.dataFile(2, kNotDone)}, 1},
        {"reading status 0x83000000 fails", {f.dataFile(2, kNotDoneAccepted)}, 0},
        {"sensitive notification", {f.dataFile(2, 1, 1, f.notifications({0x90000005}))}, 0},
        {"sensitive parsing notification", {f.dataFile(2, 1, 1, nullptr, f.notifications({0x9000010A}))}, 0},
        {"other parsing notification", {f.dataFile(2, 1, 1, nullptr, f.notifications({0x90000001}))}, 1},
    };
    resetPaSensitiveCodes(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block s = chipWithFiles(f, c.files);
        ChipFixture::setSecurityObjects(s, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));
        EXPECT_EQ(checkStatusPA(ChipFixture::asSession(s), kTable), c.expected);
    }
}

TEST(ChipPassiveAuthentication, WithoutSecurityObjectsFilesDecide) {
    ChipFixture f;
    Block clean = chipWithFiles(f, {f.dataFile(1)});
    ChipFixture::setSecurityObjects(clean, f.list({}));
    // Clean files cannot replace a passed signer, so the result stays not done; the raised file
    // further down does pull it from 2 to 0.
    EXPECT_EQ(checkStatusPA(ChipFixture::asSession(clean), kTable), 2);
    Block raised = chipWithFiles(f, {f.dataFile(1, 1, 1, nullptr, f.notifications({0x90000002}))});
    ChipFixture::setSecurityObjects(raised, f.list({}));
    EXPECT_EQ(checkStatusPA(ChipFixture::asSession(raised), kTable), 0);

    // Without an application list there is nothing to judge.
    Block noApplications = f.session();
    // With an application present, the same header and empty object list give 0; the missing
    // application list makes it 2.
    ChipFixture::setHeader(noApplications, 1);
    ChipFixture::setSecurityObjects(noApplications, f.list({}));
    EXPECT_EQ(checkStatusPA(ChipFixture::asSession(noApplications), kTable), 2);
    // The cast picks the overload, because a bare nullptr fits the seal types as well.
    EXPECT_EQ(checkStatusPA(static_cast<TRFID_Session const*>(nullptr), kTable), 2);
}

TEST(ChipPassiveAuthentication, ExplicitEmptyListAcceptsParsingNotifications) {
    ChipFixture f;
    resetPaSensitiveCodes(true);
    Block s = chipWithFiles(f, {f.dataFile(1, 1, 1, nullptr, f.notifications({0x90000002}))});
    ChipFixture::setSecurityObjects(s, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));
    // The braces pass an empty list, which does not stand for the default one: 0x90000002 is then
    // unlisted and harmless. With the current list the same chip fails.
    EXPECT_EQ(checkStatusPA(ChipFixture::asSession(s), {}), 1);
    EXPECT_EQ(checkStatusPA(ChipFixture::asSession(s), getPaSensitiveCodes()), 0);
    // The always-failing range does not depend on the list.
    Block failing = chipWithFiles(f, {f.dataFile(1, 1, 1, f.notifications({0x80000002}))});
    EXPECT_EQ(checkStatusPA(ChipFixture::asSession(failing), {}), 0);
}

TEST(ChipPassiveAuthentication, WholeChipUsesTheCurrentList) {
    ChipFixture f;
    Block s = chipWithFiles(f, {f.dataFile(1, 1, 1, nullptr, f.notifications({0x90000002}))});
    ChipFixture::setSecurityObjects(s, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));
    TDetailsRFID details{};
    resetPaSensitiveCodes(true);
    // checkStatus takes no list and uses the shared one at the time of the call, so the unchanged
    // session gives 0, then 1 after 0x90000002 is disabled, then 0 again after the reset.
    checkStatus(ChipFixture::asSession(s), details);
    EXPECT_EQ(details.PA, 0);
    disablePaSensitiveCodes({0x90000002});
    checkStatus(ChipFixture::asSession(s), details);
    EXPECT_EQ(details.PA, 1);
    resetPaSensitiveCodes(false);
    checkStatus(ChipFixture::asSession(s), details);
    EXPECT_EQ(details.PA, 0);
}

TEST(ChipSeals, PassiveAuthentication) {
    // Offsets of the signature status, the notification list and the certificate list in the two
    // record types. The lists follow 16 and 24 bytes after the signature in both; the starting
    // point differs, 280 against 236. The offsets must match the real structures, as the records
    // are filled byte by byte.
    struct Layout {
        const char* name;
        size_t size, signature, raised, certificates;
    };
    const Layout layouts[] = {{"seal", 352, 280, 296, 304}, {"non-constrained seal", 372, 236, 252, 260}};
    struct Case {
        const char* name;
        uint32_t signature;
        std::vector<uint32_t> raised;
        std::vector<uint32_t> certificateStatuses;
        std::vector<uint32_t> certificateRaised;
        int expected;
    };
    // A seal is judged more strictly than a chip signer: a signature status of 5 or not done gives
    // 0 and not 2. Certificates follow the chip's rule, with 1 and 0x83000000 accepted and 2
    // failing. Notification 7 is harmless because it is unlisted.
    const Case cases[] = {
        {"signature valid", 1, {}, {}, {}, 1},
        {"signature invalid", 5, {}, {}, {}, 0},
        {"signature not done", kNotDone, {}, {}, {}, 0},
        {"sensitive notification", 1, {0x90000003}, {}, {}, 0},
        {"harmless notification", 1, {7}, {}, {}, 1},
        {"certificates sound", 1, {}, {1, kNotDoneAccepted}, {}, 1},
        {"certificate failed", 1, {}, {1, 2}, {}, 0},
        {"certificate notification", 1, {}, {1}, {0x80000001}, 0},
    };
    resetPaSensitiveCodes(true);
    for (const Layout& layout : layouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout.name) + ": " + c.name);
            ChipFixture f;
            Block seal = f.block(layout.size);
            ChipFixture::put<uint32_t>(seal, layout.signature, c.signature);
            ChipFixture::put<Block>(seal, layout.raised, f.notifications(c.raised));
            std::vector<Block> certificates;
            for (const uint32_t status : c.certificateStatuses) {
                certificates.push_back(f.certificate(status, f.notifications(c.certificateRaised)));
            }
            ChipFixture::put<Block>(seal, layout.certificates, f.list(certificates));
            // The size tells the two layouts apart and picks the overload; the bytes must be read
            // as the type they were laid out for.
            const eCheckResult result =
                layout.size == 352 ? checkStatusPA(reinterpret_cast<TRF_VDS const*>(seal), kTable)
                                   : checkStatusPA(reinterpret_cast<TRF_VDS_NC const*>(seal), kTable);
            EXPECT_EQ(result, c.expected);
        }
    }
    EXPECT_EQ(checkStatusPA(static_cast<TRF_VDS const*>(nullptr), kTable), 2);
    EXPECT_EQ(checkStatusPA(static_cast<TRF_VDS_NC const*>(nullptr), kTable), 2);
}

TEST(ChipAuthentication, Procedures) {
    ChipFixture f;
    struct Case {
        const char* name;
        uint32_t applicationType;
        std::vector<Block> controls;
        std::vector<Block> files;
        std::vector<Block> rootFiles;
        eRFID_AccessControl_ProcedureType procedure;
        int expected;
    };
    // A record with status 0x80010002 fails when the procedure's data group is present: 15 for AA
    // under application type 1, and 163, 164 and 167 for AA, CA and TA under type 4. Without that
    // file, or with status 0x83000000, the result stays 2. A passed record still falls to 0 on a
    // failing notification. With no record, the data group's own notifications can fail the
    // procedure, but a clean file leaves 2. Root files are searched first, so a clean root file 15
    // hides a failing one in the application.
    const Case cases[] = {
        {"AA not done, data group 15 present",
         1,
         {f.accessControl(5, kNotDone)},
         {f.dataFile(15)},
         {},
         accessControlAA,
         0},
        {"AA not done, no data group",
         1,
         {f.accessControl(5, kNotDone)},
         {f.dataFile(14)},
         {},
         accessControlAA,
         2},
        {"AA accepted as not done, data group present",
         1,
         {f.accessControl(5, kNotDoneAccepted)},
         {f.dataFile(15)},
         {},
         accessControlAA,
         2},
        {"AA passed", 1, {f.accessControl(5, 1)}, {}, {}, accessControlAA, 1},
        {"AA failed", 1, {f.accessControl(5, 0x80000003)}, {f.dataFile(15)}, {}, accessControlAA, 0},
        {"AA passed, failing notification",
         1,
         {f.accessControl(5, 1, f.notifications({0x91000004}))},
         {},
         {},
         accessControlAA,
         0},
        {"AA passed, notification not in the list",
         1,
         {f.accessControl(5, 1, f.notifications({0x91000001}))},
         {},
         {},
         accessControlAA,
         1},
        {"CA passed", 1, {f.accessControl(3, 1)}, {}, {}, accessControlCA, 1},
        {"TA passed", 1, {f.accessControl(4, 1)}, {}, {}, accessControlTA, 1},
        {"first record of the type counts",
         1,
         {f.accessControl(3, 1), f.accessControl(3, 9)},
         {},
         {},
         accessControlCA,
         1},
        {"no records, no files", 1, {}, {}, {}, accessControlCA, 2},
        {"no records, clean data group", 1, {}, {f.dataFile(14)}, {}, accessControlCA, 2},
        {"no records, data group notification",
         1,
         {},
         {f.dataFile(14, 1, 1, f.notifications({0x9100000D}))},
         {},
         accessControlCA,
         0},
        {"no records, data group parsing notification",
         1,
         {},
         {f.dataFile(22, 1, 1, nullptr, f.notifications({0x80006A82}))},
         {},
         accessControlTA,
         0},
        {"root file found first",
         1,
         {},
         {f.dataFile(15, 1, 1, f.notifications({0x91000005}))},
         {f.dataFile(15)},
         accessControlAA,
         2},
        {"root file carries the failure",
         1,
         {},
         {f.dataFile(15)},
         {f.dataFile(15, 1, 1, f.notifications({0x91000005}))},
         accessControlAA,
         0},
        {"application type 4 data group 163",
         4,
         {f.accessControl(5, kNotDone)},
         {f.dataFile(163)},
         {},
         accessControlAA,
         0},
        {"application type 4 data group 164",
         4,
         {f.accessControl(3, kNotDone)},
         {f.dataFile(164)},
         {},
         accessControlCA,
         0},
        {"application type 4 data group 167",
         4,
         {f.accessControl(4, kNotDone)},
         {f.dataFile(167)},
         {},
         accessControlTA,
         0},
        {"application type 4 ignores data group 15",
         4,
         {f.accessControl(5, kNotDone)},
         {f.dataFile(15)},
         {},
         accessControlAA,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block s = chipWithFiles(f, c.files, c.applicationType);
        ChipFixture::setAccessControls(s, f.list(c.controls));
        ChipFixture::setRootFiles(s, f.list(c.rootFiles));
        EXPECT_EQ(checkStatusAuthentification(ChipFixture::asSession(s), c.procedure), c.expected);
    }
    EXPECT_EQ(checkStatusAuthentification(nullptr, accessControlAA), 2);

    // Without an active application the data groups are not looked for.
    Block inactive = f.session();
    // The flag is 0 and no index is set, so neither way of selecting finds the application; file
    // 15 is there but goes unseen, and the status stays 2 instead of becoming 0.
    ChipFixture::setApplications(inactive, f.list({f.application(1, 0, f.list({f.dataFile(15)}))}));
    ChipFixture::setAccessControls(inactive, f.list({f.accessControl(5, kNotDone)}));
    EXPECT_EQ(checkStatusAuthentification(ChipFixture::asSession(inactive), accessControlAA), 2);
}

TEST(ChipAccessControl, BacAndPace) {
    ChipFixture f;
    struct Case {
        const char* name;
        std::vector<Block> controls;
        int bac, pace;
    };
    // BAC reads records of type 1 and PACE those of type 2. Status 1 passes, both not-done values
    // give 2, and 0 or 0x80000001 fails. Null entries are skipped and the first record of the type
    // decides. Unlike checkStatusAuthentification, these two ignore notifications, so even
    // 0x80000001 raised on a passed record leaves BAC at 1.
    const Case cases[] = {
        {"no records", {}, 2, 2},
        {"both passed", {f.accessControl(1, 1), f.accessControl(2, 1)}, 1, 1},
        {"not done and accepted", {f.accessControl(1, kNotDone), f.accessControl(2, kNotDoneAccepted)}, 2, 2},
        {"failed", {f.accessControl(1, 0x80000001), f.accessControl(2, 0)}, 0, 0},
        {"first record wins", {nullptr, f.accessControl(2, 1), f.accessControl(2, 0)}, 2, 1},
        {"notifications not looked at", {f.accessControl(1, 1, f.notifications({0x80000001}))}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block s = f.session();
        ChipFixture::setAccessControls(s, f.list(c.controls));
        EXPECT_EQ(checkStatusBAC(ChipFixture::asSession(s)), c.bac);
        EXPECT_EQ(checkStatusPACE(ChipFixture::asSession(s)), c.pace);
    }
    EXPECT_EQ(checkStatusBAC(nullptr), 2);
    EXPECT_EQ(checkStatusPACE(nullptr), 2);
    EXPECT_EQ(checkStatus(static_cast<TRFID_AccessControlInfo const*>(nullptr)), 2);
    EXPECT_EQ(checkStatus(reinterpret_cast<TRFID_AccessControlInfo const*>(f.accessControl(3, 1))), 1);
    EXPECT_EQ(checkStatus(reinterpret_cast<TRFID_AccessControlInfo const*>(f.accessControl(3, kNotDone))), 2);
    EXPECT_EQ(checkStatus(reinterpret_cast<TRFID_AccessControlInfo const*>(f.accessControl(3, 3))), 0);
}

TEST(ChipFileChecks, MrzRootApplicationAndSession) {
    ChipFixture f;
    const auto withParsing = [&f](uint32_t code) {
        return f.dataFile(1, 1, 1, nullptr, f.notifications({code}));
    };
    // This check gives 0 when a parsing notification is in the MRZ list. Otherwise it gives 2,
    // which is no complaint here: a clean file does not make it 1. 0x2200B is not in the list.
    EXPECT_EQ(checkMrzParsingStatus(ChipFixture::asSession(chipWithFiles(f, {withParsing(0x22008)}))), 0);
    EXPECT_EQ(checkMrzParsingStatus(ChipFixture::asSession(chipWithFiles(f, {withParsing(0x2200B)}))), 2);
    EXPECT_EQ(checkMrzParsingStatus(
                  ChipFixture::asSession(chipWithFiles(f, {f.dataFile(1), withParsing(0x22018)}))),
              0);
    EXPECT_EQ(checkMrzParsingStatus(ChipFixture::asSession(chipWithFiles(f, {}))), 2);
    EXPECT_EQ(checkMrzParsingStatus(nullptr), 2);

    struct Case {
        const char* name;
        uint32_t type;
        uint32_t readingStatus;
        int root, app;
    };
    // The two checks accept different reading statuses: 0x80010002 and 0x83080000 pass for root
    // files and fail for application files, 0x83000000 the other way round. The application check
    // also leaves out types 3, 159 and 600, while 599 still counts; the root check judges these
    // too.
    const Case cases[] = {
        {"read", 1, 1, 1, 1},
        {"not done", 1, kNotDone, 1, 0},
        {"accepted for reading", 1, kReadAccepted, 1, 0},
        {"accepted as not done", 1, kNotDoneAccepted, 0, 1},
        {"failed", 1, 0x80000001, 0, 0},
        {"failed type 3 not looked at by the application check", 3, 5, 0, 1},
        {"failed type 159", 159, 5, 0, 1},
        {"failed type 600", 600, 5, 0, 1},
        {"failed type 599", 599, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block s = chipWithFiles(f, {f.dataFile(c.type, c.readingStatus)});
        ChipFixture::setRootFiles(s, f.list({nullptr, f.dataFile(c.type, c.readingStatus)}));
        EXPECT_EQ(checkRootFiles(ChipFixture::asSession(s)), c.root);
        EXPECT_EQ(checkAppFiles(ChipFixture::asSession(s)), c.app);
        // Only applications of types 1 and 4 are looked at.
        EXPECT_EQ(
            checkAppFiles(ChipFixture::asSession(chipWithFiles(f, {f.dataFile(c.type, c.readingStatus)}, 2))),
            1);
        EXPECT_EQ(
            checkAppFiles(ChipFixture::asSession(chipWithFiles(f, {f.dataFile(c.type, c.readingStatus)}, 4))),
            c.app);
    }
    // With no session these two answer 1, unlike the procedure checks, which answer 2.
    EXPECT_EQ(checkRootFiles(nullptr), 1);
    EXPECT_EQ(checkAppFiles(nullptr), 1);

    Block s = f.session();
    EXPECT_EQ(checkSessionStatus(ChipFixture::asSession(s)), 1);
    // 0x80020006 fails the session while its neighbour 0x80020005 does not, so a status with the
    // top bit set is not in itself a failure here.
    ChipFixture::setStatus(s, 0x80020006);
    EXPECT_EQ(checkSessionStatus(ChipFixture::asSession(s)), 0);
    ChipFixture::setStatus(s, 0x80020005);
    EXPECT_EQ(checkSessionStatus(ChipFixture::asSession(s)), 1);
    EXPECT_EQ(checkSessionStatus(nullptr), 1);
}

// A chip on which every procedure passed: BAC, PACE, CA, TA and AA records with status 1, and a
// security object whose signer passed.
Block passingChip(ChipFixture& f, std::vector<Block> const& files) {
    Block s = chipWithFiles(f, files);
    ChipFixture::setSecurityObjects(s, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));
    ChipFixture::setAccessControls(
        s, f.list({f.accessControl(1, 1), f.accessControl(2, 1), f.accessControl(3, 1), f.accessControl(4, 1),
                   f.accessControl(5, 1)}));
    return s;
}

Block passingChip(ChipFixture& f) {
    return passingChip(f, {f.dataFile(1)});
}

TEST(ChipStatus, Overall) {
    ChipFixture f;
    resetPaSensitiveCodes(true);
    struct Case {
        const char* name;
        Block session;
        TDetailsRFID expected;  // overallStatus, PA, AA, CA, TA, BAC, PACE
    };
    // The sessions made with passingChip have one thing changed, so a different overall status can
    // be traced to that change.
    Block failedSession = passingChip(f);
    ChipFixture::setStatus(failedSession, 0x80020006);
    Block onlyPa = chipWithFiles(f, {f.dataFile(1)});
    ChipFixture::setSecurityObjects(onlyPa, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));
    Block nothingDone = chipWithFiles(f, {f.dataFile(1)});
    // 0x22010 is in the MRZ list but not in the PA table, so PA stays 1 and the overall status
    // alone falls to 0.
    Block mrzRaised = passingChip(f, {f.dataFile(1, 1, 1, nullptr, f.notifications({0x22010}))});
    Block rootFailed = passingChip(f);
    ChipFixture::setRootFiles(rootFailed, f.list({f.dataFile(30, 5)}));
    // Passive authentication passes over type 400 but checkAppFiles judges it, so PA stays 1 while
    // the chip as a whole fails.
    Block appFileFailed = passingChip(f, {f.dataFile(400, 5)});
    Block paNotDone = passingChip(f);
    ChipFixture::setSecurityObjects(paNotDone, nullptr);
    Block bacFailed = passingChip(f);
    // This replaces the whole list, so the records of the other procedures are gone and their
    // results go back to 2.
    ChipFixture::setAccessControls(bacFailed, f.list({f.accessControl(1, 3)}));
    // In these rows a failed procedure, session, MRZ parsing or file makes the overall status 0.
    // Without a failure PA decides: passed gives 1 even if the other procedures were not done, and
    // not done gives 2 even if they all passed.
    const Case cases[] = {
        {"everything passed", passingChip(f), {1, 1, 1, 1, 1, 1, 1}},
        {"failed session", failedSession, {0, 1, 1, 1, 1, 1, 1}},
        {"only PA passed", onlyPa, {1, 1, 2, 2, 2, 2, 2}},
        {"nothing done", nothingDone, {2, 2, 2, 2, 2, 2, 2}},
        {"MRZ parsing failed", mrzRaised, {0, 1, 1, 1, 1, 1, 1}},
        {"root file unread", rootFailed, {0, 1, 1, 1, 1, 1, 1}},
        {"application file unread", appFileFailed, {0, 1, 1, 1, 1, 1, 1}},
        {"PA not done", paNotDone, {2, 2, 1, 1, 1, 1, 1}},
        {"BAC failed", bacFailed, {0, 1, 2, 2, 2, 0, 2}},
        {"no session", nullptr, {2, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sevens are none of the results, so a field that checkStatus left unwritten would
        // show up in the comparison, also when there is no session.
        TDetailsRFID details{7, 7, 7, 7, 7, 7, 7};
        checkStatus(ChipFixture::asSession(c.session), details);
        EXPECT_EQ(details, c.expected);
        EXPECT_EQ(details.overallStatus, c.expected.overallStatus);
    }
}

// A module on the real module bus answering the chip reprocessing commands with fixed texts.
class ReprocessingModule {
public:
    // Puts a module for the two reprocessing commands on the bus for as long as the object lives.
    // check and data are the texts handed out for the first and the second command; dataAnswer is
    // the answer to the second, where 1 makes the data count as absent.
    ReprocessingModule(std::string check, std::string data, int dataAnswer = 0)
        : module_(std::make_shared<paravon_test::RecordingModule>(
              std::vector<eProcessGlCommands>{ePC_RFID_FinalStatus, ePC_RFID_StatusUpdate})),
          texts_{{ePC_RFID_FinalStatus, std::move(check)}, {ePC_RFID_StatusUpdate, std::move(data)}} {
        module_->answers[ePC_RFID_StatusUpdate] = dataAnswer;
        // Picks the text by command during the call. An empty text is handed out as a null
        // pointer. A non-empty one is passed as a pointer into texts_, so the strings there have
        // to stay unchanged while the module is registered.
        module_->onProcess = [this](int command) {
            auto found = texts_.find(command);
            module_->outText =
                found == texts_.end() || found->second.empty() ? nullptr : found->second.data();
        };
        // EXPECT and not ASSERT, because the fatal form returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(
            common::modularity::getOrchestrator().internalAddModule(module_, kId, "ReprocessingModule", {}));
    }
    // Without this the module would stay on the shared bus and could answer in later tests that
    // count on there being no module.
    ~ReprocessingModule() { common::modularity::getOrchestrator().dropModule(kId); }
    // Copying is ruled out because the callback holds this and a copy would drop the id a second
    // time.
    ReprocessingModule(const ReprocessingModule&) = delete;
    ReprocessingModule& operator=(const ReprocessingModule&) = delete;

    paravon_test::RecordingModule& module() { return *module_; }

private:
    static constexpr unsigned long kId = 12117;
    std::shared_ptr<paravon_test::RecordingModule> module_;
    std::map<int, std::string> texts_;
};

const std::string kCheck = R"({"rfidReprocCheck": true})";
const std::string kKeysAndChallenge =
    R"({"CA_Keys": {"CA_PublicKey": "BPub", "CA_PrivateKey": "Priv"}, "AA_Challenge": "0011"})";

TEST(ChipReprocessing, CommandsOverTheModuleBus) {
    ChipFixture f;
    resetPaSensitiveCodes(true);
    Block s = passingChip(f, {f.dataFile(1), f.dataFile(710)});
    TDetailsRFID details{};
    {
        // The block bounds the module's life: at its end the destructor takes it off the bus, so
        // the next case starts with its own answers.
        ReprocessingModule answering(kCheck, kKeysAndChallenge);
        checkStatus(ChipFixture::asSession(s), details);
        EXPECT_EQ(answering.module().commandsCalled(), (std::vector<int>{12117, 12120}));
        for (const paravon_test::Call& call : answering.module().calls) {
            SCOPED_TRACE(call.command);
            EXPECT_EQ(call.params, nullptr);
            EXPECT_EQ(call.data, nullptr);
            EXPECT_EQ(call.out, nullptr);
            EXPECT_NE(call.outData, nullptr);
        }
    }
    EXPECT_EQ(details, (TDetailsRFID{1, 1, 1, 1, 1, 1, 1}));

    // The same chip without the data group 710 and without a challenge.
    Block withoutGroup = passingChip(f);
    {
        // CA was done but file 710 is missing, and AA was done but no challenge is handed out, so
        // both fall to 0 and take the overall status with them. PA, TA, BAC and PACE are not
        // touched.
        ReprocessingModule answering(kCheck,
                                     R"({"CA_Keys": {"CA_PublicKey": "BPub", "CA_PrivateKey": "Priv"}})");
        checkStatus(ChipFixture::asSession(withoutGroup), details);
    }
    EXPECT_EQ(details, (TDetailsRFID{0, 1, 0, 0, 1, 1, 1}));

    // Not asked to judge again: no second command, nothing changes.
    {
        // checkStatus works out the details anew from the session, so the zeros of the previous
        // run are gone.
        ReprocessingModule declining(R"({"rfidReprocCheck": false})", "{}");
        checkStatus(ChipFixture::asSession(withoutGroup), details);
        EXPECT_EQ(declining.module().commandsCalled(), (std::vector<int>{12117}));
    }
    EXPECT_EQ(details, (TDetailsRFID{1, 1, 1, 1, 1, 1, 1}));

    // No module: both commands answer 1 and nothing changes.
    checkStatus(ChipFixture::asSession(withoutGroup), details);
    EXPECT_EQ(details, (TDetailsRFID{1, 1, 1, 1, 1, 1, 1}));
}

TEST(ChipReprocessing, AdjustmentTable) {
    struct Case {
        const char* name;
        std::vector<uint32_t> caAa;  // statuses of the CA and AA records; absent when empty
        bool group710;
        // This word matters for CA when it was not done and no keys are handed out: 2 leaves the
        // result at 2, 0 turns it into 0.
        uint32_t word212;
        std::string check;
        std::string data;
        int dataAnswer;
        int ca, aa;  // after checkStatus
    };
    const std::string keysOnly = R"({"CA_Keys": {"CA_PublicKey": "a", "CA_PrivateKey": "b"}})";
    const std::string challengeOnly = R"({"AA_Challenge": "c"})";
    // CA that was done needs keys and file 710 to stay 1. CA that was not done goes to 0 if keys
    // are handed out or the word is 0. AA that was done needs a challenge; AA that was not done
    // goes to 0 if one is handed out. Data that is answered with 1, does not parse, is an array or
    // holds empty or wrongly typed members counts as absent, so two passed procedures end as 0. A
    // check text that is missing, broken or no boolean leaves both at 1.
    const Case cases[] = {
        {"done, keys, group, challenge", {1, 1}, true, 0, kCheck, kKeysAndChallenge, 0, 1, 1},
        {"done, keys, no group", {1, 1}, false, 0, kCheck, kKeysAndChallenge, 0, 0, 1},
        {"done, no keys, group", {1, 1}, true, 0, kCheck, challengeOnly, 0, 0, 1},
        {"AA done without a challenge", {1, 1}, true, 0, kCheck, keysOnly, 0, 1, 0},
        {"not done, no keys, word 2", {kNotDone, kNotDone}, false, 2, kCheck, "{}", 0, 2, 2},
        {"not done, no keys, word 0", {kNotDone, kNotDone}, false, 0, kCheck, "{}", 0, 0, 2},
        {"not done, keys, word 2", {kNotDone, kNotDone}, false, 2, kCheck, keysOnly, 0, 0, 2},
        {"AA not done with a challenge",
         {kNotDoneAccepted, kNotDoneAccepted},
         false,
         2,
         kCheck,
         challengeOnly,
         0,
         2,
         0},
        {"no records, nothing handed out", {}, false, 2, kCheck, "{}", 0, 2, 2},
        {"data answered with 1 counts as absent", {1, 1}, true, 0, kCheck, kKeysAndChallenge, 1, 0, 0},
        {"data that does not parse", {1, 1}, true, 0, kCheck, "{not json", 0, 0, 0},
        {"empty key texts",
         {1, 1},
         true,
         0,
         kCheck,
         R"({"CA_Keys": {"CA_PublicKey": "", "CA_PrivateKey": "b"}, "AA_Challenge": ""})",
         0,
         0,
         0},
        {"keys of the wrong type",
         {1, 1},
         true,
         0,
         kCheck,
         R"({"CA_Keys": ["a", "b"], "AA_Challenge": 5})",
         0,
         0,
         0},
        {"data is an array", {1, 1}, true, 0, kCheck, R"([1, 2])", 0, 0, 0},
        {"check text does not parse", {1, 1}, false, 0, "{", "{}", 0, 1, 1},
        {"check member is a number", {1, 1}, false, 0, R"({"rfidReprocCheck": 1})", "{}", 0, 1, 1},
        {"no check text", {1, 1}, false, 0, "", "{}", 0, 1, 1},
    };
    resetPaSensitiveCodes(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChipFixture f;
        std::vector<Block> files = {f.dataFile(1)};
        if (c.group710) {
            files.push_back(f.dataFile(710));
        }
        Block s = chipWithFiles(f, files);
        ChipFixture::setReprocessingWord(s, c.word212);
        // An empty caAa leaves the session without access-control records, which is not the same
        // as records that say not done. Element 0 is the CA status, element 1 the AA status.
        if (!c.caAa.empty()) {
            ChipFixture::setAccessControls(
                s, f.list({f.accessControl(3, c.caAa[0]), f.accessControl(5, c.caAa[1])}));
        }
        // Declared inside the loop so that each row registers its own module and drops it before
        // the next row reuses the id.
        ReprocessingModule answering(c.check, c.data, c.dataAnswer);
        TDetailsRFID details{};
        checkStatus(ChipFixture::asSession(s), details);
        EXPECT_EQ(details.CA, c.ca);
        EXPECT_EQ(details.AA, c.aa);
    }
}

TEST(ChipReprocessing, NeedsAnActiveApplication) {
    ChipFixture f;
    Block s = f.session();
    ChipFixture::setApplications(s, f.list({f.application(1, 0, f.list({f.dataFile(710)}))}));
    ChipFixture::setAccessControls(s, f.list({f.accessControl(3, 1), f.accessControl(5, 1)}));
    // With an active application this setup would turn CA and AA to 0: both were done, the check
    // says true, and neither keys nor a challenge are handed out.
    ReprocessingModule answering(kCheck, "{}");
    TDetailsRFID details{7, 7, 7, 7, 7, 7, 7};
    // Called directly and not through checkStatus, which would fill in the details first; the
    // untouched sevens show that nothing was written.
    updateStatusWithReprocData(ChipFixture::asSession(s), details);
    EXPECT_EQ(details, (TDetailsRFID{7, 7, 7, 7, 7, 7, 7}));
    updateStatusWithReprocData(nullptr, details);
    EXPECT_EQ(details, (TDetailsRFID{7, 7, 7, 7, 7, 7, 7}));
    // Without an active application or a session no command is sent at all, so the module is not
    // even asked.
    EXPECT_TRUE(answering.module().calls.empty());
}

}  // namespace
