// Tests of the dispatcher without an RFID adapter, after a failed RFID start and (compiled a second
// time) in a build without the RFID adapter: the commands that involve the chip side answer for the
// optical side alone or say that RFID was not initialized, and nothing is asked of an RFID adapter.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

class WithoutRfidTest : public ::testing::Test {
protected:
    void SetUp() override {
        paravon_test::clearAnswers();
        paravon_test::clearAdapterCalls();
        ASSERT_TRUE(paravon_test::StartWithoutRfid(paravon_, dir_.path()));
        startLines_ = log_.texts();
        paravon_test::clearAdapterCalls();
        sink_.clear();
    }
    void TearDown() override {
        paravon_test::clearAnswers();
        // Later tests start from an empty configuration, not from this one.
        const std::string empty = dir_.file("empty.conf");
        paravon_test::writeFile(empty, std::string("{}"));
        ParavonConfig::get().Init(empty);
    }

    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_.ProcessMsg(request, text)) << request;
        return text;
    }

    paravon_test::TempDir dir_;
    paravon_test::LogCapture log_;
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    paravon_test::NotificationSink sink_{endpoint_};
    Paravon paravon_{endpoint_, 5000};
    // What the start logged.
    Texts startLines_;
};

TEST_F(WithoutRfidTest, ChipSideCommandsAnswerForTheOpticalSideAlone) {
    // "DoRFID" stays set: only the adapter is missing.
    ASSERT_TRUE(paravon_.GetStoredValue<bool>("DoRFID"));
    const auto& lines = startLines_;
    const std::string why = kWithRfidAdapter ? "RFID module can't be initialized"
                                             : "RFID is not part of this build: running without RFID";
    EXPECT_NE(std::find(lines.begin(), lines.end(), why), lines.end());
    paravon_test::setAnswer("ParavonOptical::GetImages", 0);
    paravon_test::setAnswer("ParavonOptical::Connect()", 0);
    paravon_test::setAnswer("ParavonOptical::Disconnect", 0);
    const std::string notInitialized = R"({"error": "RFID was not initialized"})";
    const struct {
        const char* request;
        std::string reply;
    } cases[] = {
        {R"({"command": "GetImages"})", R"({"result":0})"},
        {R"({"command": "CheckRFIDResultJSON", "type": 102})", notInitialized},
        {R"({"command": "CheckRFIDResultXML", "type": 102})", notInitialized},
        // The key is checked before the adapter.
        {R"({"command": "CheckRFIDResultXML"})",
         R"({"error": "Can't find 'type' field which is mandatory for this command"})"},
        {R"({"command": "Connect", "name": ""})", R"({"result":0})"},
        {R"({"command": "Disconnect"})", R"({"result":0})"},
        {R"({"command": "ClearResults"})", R"({"result": true})"},
        {R"({"command": "DoProcessImages"})", R"({"error": "empty images list"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    for (const auto& call : paravon_test::adapterCalls()) {
        EXPECT_NE(call.rfind("ParavonRFID::", 0), 0u) << call;
    }
    // The scan involved only the optical side: no chip reading was started.
    EXPECT_EQ(paravon_.ProcessingStates(), std::make_pair(Paravon::STATE_IDLE, Paravon::STATE_IDLE));
    EXPECT_EQ(sink_.received(), Texts{"OnProcessingStarted&"});
}

}  // namespace
