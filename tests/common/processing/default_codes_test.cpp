// Tests of the PA-sensitive lists as a process finds them: nothing here resets or narrows them,
// so this program checks the state before any caller has touched the lists.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/processing/chip_session_fixture.h"
#include "common/processing/rfid_final_status.h"

namespace {

using namespace rfid::finalstatus;
using paravon_test::ChipFixture;

TEST(ChipDefaultCodes, ListsStartWithTheSensitiveTable) {
    const std::vector<unsigned int> table(paSensitiveCodes.begin(), paSensitiveCodes.end());
    ASSERT_EQ(table.size(), 53u);
    EXPECT_EQ(table.front(), 0x90000002u);
    EXPECT_EQ(table.back(), 0x22019u);
    EXPECT_EQ(getPaSensitiveCodes(), table);
    EXPECT_EQ(getDefaultPaSensitiveCodes(), table);
}

TEST(ChipDefaultCodes, ParsingNotificationFailsPassiveAuthentication) {
    ChipFixture f;
    for (const uint32_t code : {0x90000002u, 0x9000011Du, 0x92000119u, 0x22019u}) {
        SCOPED_TRACE(code);
        ChipFixture::Block s = f.session();
        ChipFixture::Block file = f.dataFile(2, 1, 1, nullptr, f.notifications({code}));
        ChipFixture::setApplications(s, f.list({f.application(1, 1, f.list({f.dataFile(1), file}))}));
        ChipFixture::setSecurityObjects(s, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));
        TDetailsRFID details{};
        checkStatus(ChipFixture::asSession(s), details);
        EXPECT_EQ(details.PA, 0);
        EXPECT_EQ(details.overallStatus, 0);
        // The same chip passes with an explicitly empty list.
        EXPECT_EQ(checkStatusPA(ChipFixture::asSession(s), {}), 1);
    }
}

}  // namespace
