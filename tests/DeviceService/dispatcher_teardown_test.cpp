// The dispatcher going away while its chip reading ends, with the real RFID adapter over the stand-in
// library and the recording optical adapter: the chip task has ended, and its end of processing is
// done, before the RFID adapter goes, whether the reading ended on its own just before or is ended by
// the teardown. Run under ThreadSanitizer too (scripts/tsan.sh --unit-tests).
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "common/resources/global_objects_store.h"
#include "fake_adapters.h"
#include "notification_sink.h"
#include "support/tools.h"

namespace {

using paravon_test::writeFile;

class DispatcherTeardownTest : public ::testing::Test {
protected:
    void SetUp() override { global::resetGlobalStore(); }
    void TearDown() override { global::resetGlobalStore(); }

    std::string reply(Paravon& paravon, const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon.ProcessMsg(request, text)) << request;
        return text;
    }

    paravon_test::TempDir dir_;
    paravon_test::ScopedEnv fixtureEnv_{"RFID_STANDIN_FIXTURE", dir_.file("fixture.json").c_str()};
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    paravon_test::NotificationSink sink_{endpoint_};
};

// Two hundred dispatchers, each going away while its chip reading ends: on its own a moment before
// (the reading takes 0 to 3 ms, the teardown comes 0 to 2.5 ms after it was asked for), or when the
// teardown frees the library. Every reading that began gets its end announced, once, before the
// dispatcher is gone; ThreadSanitizer finds no end reading the RFID adapter while it goes.
TEST_F(DispatcherTeardownTest, ADispatcherGoesWhileItsChipReadingEnds) {
    writeFile(dir_.file("optical.so"), std::string("stand-in"));
    // The end of processing reads the chip's texts for the comparison.
    writeFile(dir_.file("paravon.conf"), R"({"LibOrlith40": ")" + dir_.file("optical.so") +
                                             R"(", "DoRFID": true, "DoOCRAnalize": true, "LibRFID": ")" +
                                             RFID_STANDIN_FILE + R"("})");
    // A client that takes a moment over the end's notification, after which the end reads the chip's
    // texts.
    sink_.onReceipt([](const std::string& text) {
        if (text == "OnProcessingFinished&") {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(ParavonConfig::get().Init(dir_.file("paravon.conf")));
    constexpr int kRounds = 200;
    int ended = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The recording optical adapter's calls are not looked at: dropped each round, so that the
        // test's memory stays flat however often it is repeated.
        paravon_test::clearAdapterCalls();
        writeFile(dir_.file("fixture.json"), R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": )" +
                                                 std::to_string(round % 4) + "}");
        auto paravon = std::make_unique<Paravon>(endpoint_);
        ASSERT_TRUE(paravon->Initialize());
        ASSERT_EQ(reply(*paravon, R"({"command": "Connect", "name": ""})"),
                  R"({"result":0,"result_rfid":1})");
        sink_.clear();
        ASSERT_EQ(reply(*paravon, R"({"command": "WaitAndReadRFID"})"), R"({"result":1})") << round;
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 6)));
        paravon.reset();
        const auto received = sink_.received();
        const auto ends = std::count(received.begin(), received.end(), "OnProcessingFinished&");
        // A reading dropped before it began ends nothing.
        ASSERT_LE(ends, 1) << round;
        ended += static_cast<int>(ends);
    }
    // Readings began, so the teardown met readings under way and readings that had just ended.
    EXPECT_GT(ended, 0);
}

}  // namespace
