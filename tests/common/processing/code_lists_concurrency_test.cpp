// Judging chips while another thread resets and narrows the PA-sensitive lists: every result must
// be one the lists could have given at some moment, and a ThreadSanitizer build must stay quiet.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/processing/chip_session_fixture.h"
#include "common/processing/rfid_final_status.h"

namespace {

using namespace rfid::finalstatus;
using paravon_test::ChipFixture;

TEST(ChipCodeListsConcurrency, CollectWhileResetting) {
    ChipFixture f;
    // 0x90000002 is taken out and put back by the other thread; 0x90000003 never is.
    ChipFixture::Block toggled = f.notifications({0x90000002});
    ChipFixture::Block fixed = f.notifications({0x90000003});
    ChipFixture::Block s = f.session();
    ChipFixture::Block file = f.dataFile(2, 1, 1, nullptr, toggled);
    ChipFixture::setApplications(s, f.list({f.application(1, 1, f.list({file}))}));
    ChipFixture::setSecurityObjects(s, f.list({f.securityObject(f.list({f.signerInfo(1)}))}));

    constexpr int rounds = 2000;
    std::atomic<bool> stop{false};
    std::thread changer([&stop] {
        int i = 0;
        while (!stop.load()) {
            switch (i++ % 3) {
                case 0:
                    resetPaSensitiveCodes(true);
                    break;
                case 1:
                    disablePaSensitiveCodes({0x90000002});
                    break;
                default:
                    resetPaSensitiveCodes(false);
                    break;
            }
        }
    });
    for (int i = 0; i < rounds; ++i) {
        const std::vector<unsigned int> codes = getPaSensitiveCodes();
        ASSERT_TRUE(codes.size() == 52 || codes.size() == 53) << codes.size();
        const eCheckResult fixedResult = collect(checkPassed, ChipFixture::asItems(fixed), codes);
        ASSERT_EQ(fixedResult, checkFailed);
        const eCheckResult toggledResult = collect(checkPassed, ChipFixture::asItems(toggled), codes);
        ASSERT_EQ(toggledResult == checkFailed, codes.size() == 53);

        TDetailsRFID details{};
        checkStatus(ChipFixture::asSession(s), details);
        ASSERT_TRUE(details.PA == checkFailed || details.PA == checkPassed) << details.PA;
        ASSERT_EQ(getDefaultPaSensitiveCodes().size(), 53u);
    }
    stop = true;
    changer.join();
}

}  // namespace
