// Tests of the notifications and the dispatcher's processing states over the recording adapters:
// the event texts as nanocat receives them, every transition of the state pair with the messages,
// folder work, saved output forms and analysis it causes, the end-of-processing work per setting,
// files of the previous document still queued at a start, a client that is not there, reports
// that come from several threads at once, ends handed over by a library's callback thread, a chip
// reading that ends as the dispatcher goes, a start's folder readied in its state's turn, the room
// that a library's report waits for behind a slow client, and a request that waits for each
// notification queued before it.
#include "DeviceService/paravon_notifications.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_library_use.h"
#include "DeviceService/paravon_results_folder.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "support/held_pipe.h"
#include "support/thread_waits.h"
#include "support/tools.h"

namespace {

using paravon_test::adapterCalls;
using paravon_test::LogCapture;
using Texts = std::vector<std::string>;
using States = std::pair<Paravon::processing_state, Paravon::processing_state>;

constexpr auto kOptical = Paravon::DEVICE_OPTICAL;
constexpr auto kRfid = Paravon::DEVICE_RFID;
constexpr auto kIdle = Paravon::STATE_IDLE;
constexpr auto kStarted = Paravon::STATE_STARTED;
constexpr auto kFinished = Paravon::STATE_FINISHED;
constexpr auto kError = Paravon::STATE_RFID_ERROR;

const std::string kStartedText = "OnProcessingStarted&";
const std::string kFinishedText = "OnProcessingFinished&";

struct Step {
    Paravon::device_type device;
    Paravon::processing_state state;
};

// The reader settings that the end-of-processing work reads.
struct Settings {
    bool saveImages = false;
    bool xmlImages = false;
    bool jsonImages = false;
    bool doRfid = false;
    bool ocrAnalysis = false;
    std::string resultsPath;
};

Settings allOn(const std::string& resultsPath) {
    return Settings{true, true, true, true, true, resultsPath};
}

// Sets the settings as a client does.
void applySettings(Paravon& paravon, const Settings& settings) {
    const auto set = [&paravon](const std::string& name, const std::string& value) {
        std::string reply;
        paravon.ProcessMsg(
            R"({"command": "SetPropertyValue", "property": ")" + name + R"(", "value": )" + value + "}",
            reply);
        EXPECT_EQ(reply, R"({"result": true})") << name;
    };
    const auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
    set("SaveImages", flag(settings.saveImages));
    set("XMLImageResults", flag(settings.xmlImages));
    set("JSONImageResults", flag(settings.jsonImages));
    set("DoRFID", flag(settings.doRfid));
    set("DoOCRAnalize", flag(settings.ocrAnalysis));
    set("saveResultsPath", "\"" + settings.resultsPath + "\"");
}

// The adapter calls of a finish with every setting on: each output form saved from both sides,
// then the analysis, with the chip's texts when the chip reading finished.
Texts finishCalls(const std::string& folder, bool withChip) {
    Texts calls;
    for (const char* format : {"131072", "65536", "524288"}) {
        const std::string tail = "(" + folder + ", " + format + ")";
        calls.push_back("ParavonOptical::SaveRawImages" + tail);
        calls.push_back("ParavonOptical::SaveGraphicsImages" + tail);
        calls.push_back("ParavonRFID::SaveRfidImages" + tail);
    }
    if (withChip) {
        calls.push_back("ParavonRFID::CheckRFIDResult(102, 0, 0)");
    }
    calls.push_back(std::string("ParavonOptical::OCRAnalize(") +
                    (withChip ? paravon_test::kChipTexts : "none") + ")");
    return calls;
}

// The state machine's own log lines, without the sender's.
Texts stateLines(const LogCapture& log) {
    Texts lines;
    for (const auto& text : log.texts()) {
        if (text.rfind("State [", 0) == 0 || text == "Processing finished") {
            lines.push_back(text);
        }
    }
    return lines;
}

// A results folder as the service makes it, holding a result of an earlier document.
void makeOwnResultsFolder(const std::string& folder) {
    std::filesystem::create_directories(folder);
    paravon_test::writeFile(folder + "/" + paravon::kResultsFolderMarker, std::string());
    paravon_test::writeFile(folder + "/earlier.jpg", std::string("earlier"));
}

class NotificationsTest : public ::testing::Test {
protected:
    ~NotificationsTest() override {
        paravon_test::setAdapterCallHook(nullptr);
        paravon_test::setSavedFileCopies(1);
    }

    // A dispatcher with the settings and a clean record of adapter calls, logs and notifications.
    std::unique_ptr<Paravon> makeDispatcher(const Settings& settings, int timeoutMs = 5000) {
        auto paravon = std::make_unique<Paravon>(endpoint_, timeoutMs);
        applySettings(*paravon, settings);
        paravon_test::clearAdapterCalls();
        log_.clear();
        sink_.clear();
        return paravon;
    }

    paravon_test::TempDir dir_;
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    paravon_test::NotificationSink sink_{endpoint_};
    LogCapture log_;
};

TEST(NotificationTexts, EachEventHasItsFormat) {
    const std::string zone = "<r>P&lt;UTO&amp;x</r>";
    std::string xml = zone + "tail";
    const auto zoneLength = static_cast<uint32_t>(zone.size());
    struct Case {
        const char* name;
        Texts texts;
        Texts expected;
    } cases[] = {
        {"zone with XML",
         paravon::ResultContainerTexts({3, 0, 0, nullptr, zoneLength, xml.data(), 0, 0}),
         {"OnResultReady&3", "OnResultReadyXML&3&" + zone}},
        {"page image without XML",
         paravon::ResultContainerTexts({1, 6, 4, xml.data(), 0, nullptr, 0, 0}),
         {"OnResultReady&1", "OnImageReady&6&0"}},
        {"page image with XML",
         paravon::ResultContainerTexts({1, 0x800000, 0, nullptr, 3, xml.data(), 0, 2}),
         {"OnResultReady&1", "OnResultReadyXML&1&<r>", "OnImageReady&8388608&2"}},
        {"XML length without text",
         paravon::ResultContainerTexts({3, 0, 0, nullptr, 5, nullptr, 0, 0}),
         {"OnResultReady&3"}},
        {"XML text of length 0",
         paravon::ResultContainerTexts({3, 0, 0, nullptr, 0, xml.data(), 0, 0}),
         {"OnResultReady&3"}},
        {"numbers as unsigned",
         paravon::ResultContainerTexts({-1, 0, 0, nullptr, 0, nullptr, 0, 0}),
         {"OnResultReady&4294967295"}},
        {"page index as unsigned",
         paravon::ResultContainerTexts({1, 1, 0, nullptr, 0, nullptr, 0, -1}),
         {"OnResultReady&1", "OnImageReady&1&4294967295"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.texts, c.expected);
    }

    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(paravon::OpticalNotificationText(16, 0), "OnNotificationOptical&16&0");
    EXPECT_EQ(paravon::OpticalNotificationText(-1, kMin), "OnNotificationOptical&-1&-9223372036854775808");
    EXPECT_EQ(paravon::OpticalNotificationText(22, 1), std::nullopt);  // video frames are not pushed
    EXPECT_EQ(paravon::RfidNotificationText(65547, -5), "OnNotificationRFID&65547&-5");
    EXPECT_EQ(paravon::RfidNotificationText(65547, kMin), "OnNotificationRFID&65547&-9223372036854775808");
    EXPECT_EQ(paravon::RfidNotificationText(65546, 1), std::nullopt);
    EXPECT_EQ(paravon::RfidNotificationText(0x90002, 1), std::nullopt);
}

TEST_F(NotificationsTest, ClientReceivesEverySortOfEvent) {
    const std::string nanocatEndpoint = "ipc://" + dir_.file("nanocat.ipc");
    paravon_test::NanocatSink nanocat(nanocatEndpoint, dir_.file("nanocat.out"));
    if (IsSkipped()) {
        return;
    }
    ASSERT_TRUE(nanocat.ready());
    Paravon paravon(nanocatEndpoint);
    log_.clear();

    std::string xml = "<mrz a=\"1&2\">\n  P&lt;UTOERIKSSON&lt;&lt;ANNA</mrz>";
    paravon.NotifyProcessingStateChanged(kOptical, kStarted);
    const TResultContainer zone{3, 0, 0, nullptr, static_cast<uint32_t>(xml.size()), xml.data(), 0, 0};
    const TResultContainer page{1, 6, 0, nullptr, 0, nullptr, 0, 0};
    for (const auto& container : {zone, page}) {
        for (const auto& text : paravon::ResultContainerTexts(container)) {
            paravon.DeviceCb(text);
        }
    }
    paravon.DeviceCb(*paravon::OpticalNotificationText(16, 0));
    paravon.DeviceCb(*paravon::RfidNotificationText(65547, 1234));
    paravon.NotifyProcessingStateChanged(kOptical, kFinished);

    EXPECT_EQ(nanocat.received(), (Texts{kStartedText, "OnResultReady&3", "OnResultReadyXML&3&" + xml,
                                         "OnResultReady&1", "OnImageReady&6&0", "OnNotificationOptical&16&0",
                                         "OnNotificationRFID&65547&1234", kFinishedText}));
    // The zone's XML holds personal data: the log shows its length only.
    const Texts lines = log_.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<IpcPushSocket> notification ---> : OnResultReadyXML&3&[" +
                            std::to_string(xml.size()) + " bytes]"),
              lines.end());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("ERIKSSON"), std::string::npos) << line;
    }
}

TEST_F(NotificationsTest, EveryTransitionOfTheStatePair) {
    // What a report leads to besides the new pair of states.
    enum Effect {
        kNothing,
        kAnnouncedStart,  // "OnProcessingStarted&", results folder emptied
        kQuietStart,      // results folder emptied
        kFinish,          // images saved, "OnProcessingFinished&", analysis without the chip's texts
        kFinishWithChip,  // the same, the analysis with the chip's texts
        kClear,           // both sides' results dropped
        kClearThenFinishWithChip,
    };
    struct Case {
        const char* name;
        std::vector<Step> setup;
        States before;
        std::vector<Step> steps;
        States after;
        Effect effect;
        Texts log;
    };
    // clang-format off
    const Case cases[] = {
        {"optical starts", {}, {kIdle, kIdle}, {{kOptical, kStarted}}, {kStarted, kIdle}, kAnnouncedStart,
         {"State [optical]: 1", "State [   RFID]: 0"}},
        {"optical starts twice", {{kOptical, kStarted}}, {kStarted, kIdle}, {{kOptical, kStarted}},
         {kStarted, kIdle}, kAnnouncedStart, {"State [optical]: 1", "State [   RFID]: 0"}},
        {"RFID starts", {}, {kIdle, kIdle}, {{kRfid, kStarted}}, {kIdle, kStarted}, kQuietStart,
         {"State [optical]: 0", "State [   RFID]: 1"}},
        {"optical finishes, RFID idle", {{kOptical, kStarted}}, {kStarted, kIdle}, {{kOptical, kFinished}},
         {kIdle, kIdle}, kFinish, {"State [optical]: 2", "State [   RFID]: 0", "Processing finished"}},
        {"optical finishes, RFID finished", {{kOptical, kStarted}, {kRfid, kStarted}, {kRfid, kFinished}},
         {kStarted, kFinished}, {{kOptical, kFinished}}, {kIdle, kIdle}, kFinishWithChip,
         {"State [optical]: 2", "State [   RFID]: 2", "Processing finished"}},
        {"optical finishes, RFID started", {{kOptical, kStarted}, {kRfid, kStarted}}, {kStarted, kStarted},
         {{kOptical, kFinished}}, {kFinished, kStarted}, kNothing, {"State [optical]: 2", "State [   RFID]: 1"}},
        {"optical finishes, RFID failed", {{kOptical, kStarted}, {kRfid, kStarted}, {kRfid, kError}},
         {kStarted, kError}, {{kOptical, kFinished}}, {kFinished, kError}, kNothing,
         {"State [optical]: 2", "State [   RFID]: 3"}},
        {"RFID finishes, optical idle", {{kRfid, kStarted}}, {kIdle, kStarted}, {{kRfid, kFinished}},
         {kIdle, kIdle}, kFinishWithChip, {"State [optical]: 0", "State [   RFID]: 2", "Processing finished"}},
        {"RFID finishes, optical finished", {{kOptical, kStarted}, {kRfid, kStarted}, {kOptical, kFinished}},
         {kFinished, kStarted}, {{kRfid, kFinished}}, {kIdle, kIdle}, kFinishWithChip,
         {"State [optical]: 2", "State [   RFID]: 2", "Processing finished"}},
        {"RFID finishes, optical started", {{kOptical, kStarted}, {kRfid, kStarted}}, {kStarted, kStarted},
         {{kRfid, kFinished}}, {kStarted, kFinished}, kNothing, {"State [optical]: 1", "State [   RFID]: 2"}},
        // Nothing is stored or logged.
        {"RFID fails, optical idle", {{kRfid, kStarted}}, {kIdle, kStarted}, {{kRfid, kError}},
         {kIdle, kStarted}, kClear, {}},
        {"RFID fails, optical started", {{kOptical, kStarted}, {kRfid, kStarted}}, {kStarted, kStarted},
         {{kRfid, kError}}, {kStarted, kError}, kNothing, {"State [optical]: 1", "State [   RFID]: 3"}},
        {"RFID fails, optical finished", {{kOptical, kStarted}, {kRfid, kStarted}, {kOptical, kFinished}},
         {kFinished, kStarted}, {{kRfid, kError}}, {kFinished, kError}, kNothing,
         {"State [optical]: 2", "State [   RFID]: 3"}},
        {"RFID idle, optical finished", {{kOptical, kStarted}, {kRfid, kStarted}, {kOptical, kFinished}},
         {kFinished, kStarted}, {{kRfid, kIdle}}, {kIdle, kIdle}, kFinish,
         {"State [optical]: 2", "State [   RFID]: 0", "Processing finished"}},
        {"RFID idle, optical started", {{kOptical, kStarted}, {kRfid, kStarted}}, {kStarted, kStarted},
         {{kRfid, kIdle}}, {kStarted, kIdle}, kNothing, {"State [optical]: 1", "State [   RFID]: 0"}},
        {"RFID idle, optical idle", {{kRfid, kStarted}}, {kIdle, kStarted}, {{kRfid, kIdle}}, {kIdle, kIdle},
         kNothing, {"State [optical]: 0", "State [   RFID]: 0"}},
        {"optical idle, RFID finished", {{kOptical, kStarted}, {kRfid, kStarted}, {kRfid, kFinished}},
         {kStarted, kFinished}, {{kOptical, kIdle}}, {kIdle, kIdle}, kFinishWithChip,
         {"State [optical]: 0", "State [   RFID]: 2", "Processing finished"}},
        {"optical idle, RFID started", {{kOptical, kStarted}, {kRfid, kStarted}}, {kStarted, kStarted},
         {{kOptical, kIdle}}, {kIdle, kStarted}, kNothing, {"State [optical]: 0", "State [   RFID]: 1"}},
        {"optical idle, RFID failed", {{kOptical, kStarted}, {kRfid, kStarted}, {kRfid, kError}},
         {kStarted, kError}, {{kOptical, kIdle}}, {kIdle, kError}, kNothing,
         {"State [optical]: 0", "State [   RFID]: 3"}},
        // The chip task reports its failure and then, as always, its end.
        {"failed chip reading with optical idle", {{kRfid, kStarted}}, {kIdle, kStarted},
         {{kRfid, kError}, {kRfid, kFinished}}, {kIdle, kIdle}, kClearThenFinishWithChip,
         {"State [optical]: 0", "State [   RFID]: 2", "Processing finished"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::TempDir results;
        const std::string folder = results.file("out");
        auto paravon = makeDispatcher(allOn(folder));
        for (const auto& step : c.setup) {
            paravon->NotifyProcessingStateChanged(step.device, step.state);
        }
        ASSERT_EQ(paravon->ProcessingStates(), c.before);
        makeOwnResultsFolder(folder);
        paravon_test::clearAdapterCalls();
        log_.clear();
        sink_.clear();

        for (const auto& step : c.steps) {
            paravon->NotifyProcessingStateChanged(step.device, step.state);
        }
        EXPECT_EQ(paravon->ProcessingStates(), c.after);
        EXPECT_EQ(stateLines(log_), c.log);

        const bool finishes =
            c.effect == kFinish || c.effect == kFinishWithChip || c.effect == kClearThenFinishWithChip;
        Texts messages;
        if (c.effect == kAnnouncedStart) {
            messages.push_back(kStartedText);
        } else if (finishes) {
            messages.push_back(kFinishedText);
        }
        EXPECT_EQ(sink_.received(), messages);

        Texts calls;
        if (c.effect == kClear || c.effect == kClearThenFinishWithChip) {
            calls = {"ParavonOptical::ClearResults", "ParavonRFID::ClearScanResults"};
        }
        if (finishes) {
            for (const auto& call : finishCalls(folder, c.effect != kFinish)) {
                calls.push_back(call);
            }
        }
        EXPECT_EQ(adapterCalls(), calls);

        const bool emptied = c.effect == kAnnouncedStart || c.effect == kQuietStart;
        EXPECT_EQ(std::filesystem::exists(folder + "/earlier.jpg"), !emptied);
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + paravon::kResultsFolderMarker));
        paravon.reset();  // writes the queued result files
        if (finishes) {
            // One file per side and output form, as the recording adapters name them.
            for (const char* name : {"raw", "graphics", "rfid"}) {
                for (const char* extension : {".jpg", ".xml", ".json"}) {
                    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name + extension))
                        << name << extension;
                }
            }
        }
    }
}

TEST_F(NotificationsTest, EndOfProcessingWorkFollowsTheSettings) {
    paravon_test::TempDir results;
    const std::string folder = results.path();
    const std::string link = results.file("link");
    std::filesystem::create_directory_symlink(folder, link);
    struct Case {
        const char* name;
        Settings settings;
        Texts calls;
        Texts warnings;
    } cases[] = {
        {"nothing asked", Settings{false, false, false, false, false, folder}, {}, {}},
        {"image files without chip",
         Settings{true, false, false, false, false, folder},
         {"ParavonOptical::SaveRawImages(" + folder + ", 131072)",
          "ParavonOptical::SaveGraphicsImages(" + folder + ", 131072)"},
         {}},
        {"XML and JSON with chip",
         Settings{false, true, true, true, false, folder},
         {"ParavonOptical::SaveRawImages(" + folder + ", 65536)",
          "ParavonOptical::SaveGraphicsImages(" + folder + ", 65536)",
          "ParavonRFID::SaveRfidImages(" + folder + ", 65536)",
          "ParavonOptical::SaveRawImages(" + folder + ", 524288)",
          "ParavonOptical::SaveGraphicsImages(" + folder + ", 524288)",
          "ParavonRFID::SaveRfidImages(" + folder + ", 524288)"},
         {}},
        {"analysis only",
         Settings{false, false, false, true, true, folder},
         {"ParavonOptical::OCRAnalize(none)"},
         {}},
        {"empty results path",
         Settings{true, true, true, true, false, ""},
         {},
         {"Results path is empty", "Results path is empty", "Results path is empty"}},
        {"missing results folder", Settings{true, true, true, true, false, results.file("missing")}, {}, {}},
        {"results path a link", Settings{true, true, true, true, false, link}, {}, {}},
        {"relative results path", Settings{true, false, false, false, false, "results"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto paravon = makeDispatcher(c.settings);
        // An optical finish while the RFID side is idle ends the document.
        paravon->NotifyProcessingStateChanged(kOptical, kFinished);
        EXPECT_EQ(adapterCalls(), c.calls);
        EXPECT_EQ(sink_.received(), Texts{kFinishedText});
        Texts warnings;
        for (const auto& line : log_.lines()) {
            if (line.level == el::Level::Warning) {
                warnings.push_back(line.text);
            }
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST_F(NotificationsTest, QueuedFilesOfThePreviousDocumentAreGoneAtTheNextStart) {
    const std::string folder = dir_.file("results");
    auto paravon = makeDispatcher(allOn(folder));
    // Enough files to keep the writer busy for a while.
    paravon_test::setSavedFileCopies(300);
    // The next document starts the moment the last file of this one is queued.
    paravon_test::setAdapterCallHook([&paravon, &folder](const std::string& call) {
        if (call == "ParavonRFID::SaveRfidImages(" + folder + ", 524288)") {
            paravon->NotifyProcessingStateChanged(kOptical, kStarted);
        }
    });
    paravon->NotifyProcessingStateChanged(kOptical, kStarted);
    paravon->NotifyProcessingStateChanged(kOptical, kFinished);
    paravon_test::setAdapterCallHook(nullptr);
    paravon.reset();  // writes whatever is still queued
    // Nothing of the document before came after the start.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, Texts{paravon::kResultsFolderMarker});
}

TEST_F(NotificationsTest, WithoutClientTheCallerGoesOn) {
    const std::string lonely = "ipc://" + dir_.file("nobody.ipc");
    Paravon paravon(lonely, 200);
    log_.clear();
    paravon.NotifyProcessingStateChanged(kOptical, kStarted);
    EXPECT_EQ(paravon.ProcessingStates(), States(kStarted, kIdle));
    std::vector<std::pair<el::Level, std::string>> errors;
    for (const auto& line : log_.lines()) {
        if (line.level == el::Level::Error) {
            errors.emplace_back(line.level, line.text);
        }
    }
    EXPECT_EQ(errors, (std::vector<std::pair<el::Level, std::string>>{
                          {el::Level::Error, "<IpcPushSocket> recv2() returned: -1"},
                          {el::Level::Error, "Can't confirm that PUSH notification was processed"},
                          {el::Level::Error, "Aborting notification..."}}));
    // The end of the document is still done, its notification lost the same way.
    paravon.NotifyProcessingStateChanged(kOptical, kFinished);
    EXPECT_EQ(paravon.ProcessingStates(), States(kIdle, kIdle));
    const Texts lines = log_.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Aborting notification..."), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Processing finished"), 1);
}

TEST_F(NotificationsTest, ReportsFromWithinTheEndOfProcessingAreServed) {
    // A library that, inside the analysis, reports a new document, on the same thread or on a
    // thread of its own that it waits for.
    for (const bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "another thread" : "the same thread");
        auto paravon = makeDispatcher(Settings{false, false, false, false, true, ""});
        std::atomic<int> analyses{0};
        paravon_test::setAdapterCallHook([&](const std::string& call) {
            if (call.rfind("ParavonOptical::OCRAnalize", 0) != 0 || analyses++ != 0) {
                return;
            }
            auto report = [&] {
                paravon->NotifyProcessingStateChanged(kOptical, kStarted);
                paravon->NotifyProcessingStateChanged(kOptical, kFinished);
            };
            if (ownThread) {
                std::thread(report).join();
            } else {
                report();
            }
        });
        paravon->NotifyProcessingStateChanged(kOptical, kStarted);
        paravon->NotifyProcessingStateChanged(kOptical, kFinished);
        paravon_test::setAdapterCallHook(nullptr);
        EXPECT_EQ(sink_.received(), (Texts{kStartedText, kFinishedText, kStartedText, kFinishedText}));
        EXPECT_EQ(analyses, 2);
        EXPECT_EQ(paravon->ProcessingStates(), States(kIdle, kIdle));
    }
}

TEST_F(NotificationsTest, RacingEndsFinishEachDocumentOnce) {
    auto paravon = makeDispatcher(Settings{false, false, false, true, true, ""});
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        paravon->NotifyProcessingStateChanged(kOptical, kStarted);
        paravon->NotifyProcessingStateChanged(kRfid, kStarted);
        // The library's thread and the chip task end their sides at the same moment.
        std::latch go(2);
        std::thread optical([&] {
            go.arrive_and_wait();
            paravon->NotifyProcessingStateChanged(kOptical, kFinished);
        });
        go.arrive_and_wait();
        paravon->NotifyProcessingStateChanged(kRfid, kFinished);
        optical.join();
        ASSERT_EQ(paravon->ProcessingStates(), States(kIdle, kIdle)) << round;
    }
    const Texts received = sink_.received();
    EXPECT_EQ(std::count(received.begin(), received.end(), kFinishedText), kRounds);
    EXPECT_EQ(std::count(received.begin(), received.end(), kStartedText), kRounds);
    // Both sides were finished when each document ended: every analysis got the chip's texts.
    const Texts calls = adapterCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         std::string("ParavonOptical::OCRAnalize(") + paravon_test::kChipTexts + ")"),
              kRounds);
}

// Holds the end of processing that makes a given adapter call inside that call, on the thread that
// runs the end, until let go.
class HeldEnd {
public:
    explicit HeldEnd(std::string call) : released_(release_.get_future().share()) {
        paravon_test::setAdapterCallHook([this, call = std::move(call)](const std::string& made) {
            if (made != call || held_.exchange(true)) {
                return;
            }
            entered_.set_value();
            released_.wait();
        });
    }
    ~HeldEnd() {
        letGo();
        paravon_test::setAdapterCallHook(nullptr);
    }
    HeldEnd(const HeldEnd&) = delete;
    HeldEnd& operator=(const HeldEnd&) = delete;

    // Whether the end reached the call within a generous while.
    bool reached() {
        return entered_.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
    void letGo() {
        if (!let_.exchange(true)) {
            release_.set_value();
        }
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> let_{false};
    std::promise<void> entered_;
    std::promise<void> release_;
    std::shared_future<void> released_;
};

// Runs `reports` on a thread that counts as a library's callback thread; true when it ended within
// a generous while, that is without waiting for the end of processing held meanwhile.
bool onLibraryThread(const std::function<void()>& reports) {
    auto done = std::async(std::launch::async, [&reports] {
        const paravon::LibraryUse::Callback inCallback;
        reports();
    });
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// The library's thread reports the end of a document and hands it over; while that end saves its
// files, the library starts the next document and ends it too. Its thread goes on without waiting,
// and the client hears of both documents in order: each end after its own results, before the next
// document's start. Each end saves the optical files unless "ClearResults" dropped its results before
// it came to them: then the log says so, once per output form left out.
TEST_F(NotificationsTest, EndsHandedOverByALibrarysThreadKeepTheirOrder) {
    for (const bool clearMeanwhile : {false, true}) {
        SCOPED_TRACE(clearMeanwhile ? "results cleared before the second end" : "results kept");
        paravon_test::TempDir results;
        const std::string folder = results.file("out");
        auto paravon = makeDispatcher(Settings{true, true, true, true, true, folder});
        HeldEnd held("ParavonOptical::SaveRawImages(" + folder + ", 131072)");
        ASSERT_TRUE(onLibraryThread([&] {
            paravon->NotifyProcessingStateChanged(kOptical, kStarted);
            paravon->DeviceCb("OnResultReady&1");
            paravon->NotifyProcessingStateChanged(kOptical, kFinished);
        }));
        ASSERT_TRUE(held.reached());
        ASSERT_TRUE(onLibraryThread([&] {
            paravon->NotifyProcessingStateChanged(kOptical, kStarted);
            paravon->DeviceCb("OnResultReady&3");
            paravon->NotifyProcessingStateChanged(kOptical, kFinished);
        })) << "the library's thread waited for the end of processing";
        EXPECT_EQ(sink_.received(), (Texts{kStartedText, "OnResultReady&1"}));
        if (clearMeanwhile) {
            std::string reply;
            paravon->ProcessMsg(R"({"command": "ClearResults"})", reply);
        }
        log_.clear();
        held.letGo();
        ASSERT_TRUE(paravon_test::waitUntil([&] { return sink_.received().size() >= 6; }));
        // The second end's analysis comes after its notification.
        paravon->WaitForQueuedEvents();
        EXPECT_EQ(sink_.received(), (Texts{kStartedText, "OnResultReady&1", kFinishedText, kStartedText,
                                           "OnResultReady&3", kFinishedText}));

        Texts secondEnd = finishCalls(folder, false);
        Texts warnings;
        if (clearMeanwhile) {
            std::erase_if(secondEnd,
                          [](const std::string& call) { return call.rfind("ParavonOptical::Save", 0) == 0; });
            // The first end was saving its image files when the results went: its other forms go too.
            for (const char* extension : {".xml", ".json", ".jpg", ".xml", ".json"}) {
                warnings.push_back(std::string("The finished processing's ") + extension +
                                   " files are not saved: \"ClearResults\" dropped its results");
            }
        }
        Texts calls = adapterCalls();
        ASSERT_GE(calls.size(), secondEnd.size());
        EXPECT_EQ(Texts(calls.end() - static_cast<long>(secondEnd.size()), calls.end()), secondEnd);
        Texts logged;
        for (const auto& line : log_.lines()) {
            if (line.level == el::Level::Warning) {
                logged.push_back(line.text);
            }
        }
        EXPECT_EQ(logged, warnings);
    }
}

// The optical side ends first and the chip reading ends the document later: "ClearResults" in between
// dropped the optical results, so the end leaves their files out and says so.
TEST_F(NotificationsTest, OpticalResultsDroppedWhileTheChipIsReadAreLeftOutAtTheEnd) {
    paravon_test::TempDir results;
    const std::string folder = results.file("out");
    auto paravon = makeDispatcher(Settings{true, false, false, true, false, folder});
    paravon->NotifyProcessingStateChanged(kOptical, kStarted);
    paravon->NotifyProcessingStateChanged(kRfid, kStarted);
    paravon->NotifyProcessingStateChanged(kOptical, kFinished);
    std::string reply;
    paravon->ProcessMsg(R"({"command": "ClearResults"})", reply);
    paravon_test::clearAdapterCalls();
    log_.clear();
    paravon->NotifyProcessingStateChanged(kRfid, kFinished);
    EXPECT_EQ(adapterCalls(), Texts{"ParavonRFID::SaveRfidImages(" + folder + ", 131072)"});
    Texts warnings;
    for (const auto& line : log_.lines()) {
        if (line.level == el::Level::Warning) {
            warnings.push_back(line.text);
        }
    }
    EXPECT_EQ(
        warnings,
        Texts{"The finished processing's .jpg files are not saved: \"ClearResults\" dropped its results"});
    EXPECT_EQ(sink_.received().back(), kFinishedText);
}

// A dispatcher that goes away while an end of processing handed over by a library's thread saves its
// files: the end is done in full, the chip's images and the analysis included, before the adapters
// go, the recognition library's callbacks stopped and the RFID side disconnected first.
TEST_F(NotificationsTest, AnEndPendingWhenTheDispatcherGoesIsDoneBeforeTheAdapters) {
    paravon_test::TempDir results;
    const std::string folder = results.file("out");
    auto paravon = makeDispatcher(Settings{true, false, false, true, true, folder});
    HeldEnd held("ParavonOptical::SaveRawImages(" + folder + ", 131072)");
    ASSERT_TRUE(onLibraryThread([&] {
        paravon->NotifyProcessingStateChanged(kOptical, kStarted);
        paravon->NotifyProcessingStateChanged(kOptical, kFinished);
    }));
    ASSERT_TRUE(held.reached());
    std::thread going([&] { paravon.reset(); });
    held.letGo();
    going.join();
    EXPECT_EQ(adapterCalls(), (Texts{"ParavonOptical::SaveRawImages(" + folder + ", 131072)",
                                     "ParavonOptical::SaveGraphicsImages(" + folder + ", 131072)",
                                     "ParavonRFID::SaveRfidImages(" + folder + ", 131072)",
                                     "ParavonOptical::OCRAnalize(none)", "ParavonOptical::StopCallbacks",
                                     "ParavonRFID::Disconnect", "ParavonRFID::~ParavonRFID",
                                     "ParavonOptical::~ParavonOptical"}));
    EXPECT_EQ(sink_.received(), (Texts{kStartedText, kFinishedText}));
}

// ---- The dispatcher's teardown and the order of the decisions, each in its turn ----

// The dispatcher goes away while a chip reading is under way, the optical side finished: the reading
// ends when the RFID side is disconnected (the library freed), and its end of processing is done with
// the RFID adapter still in place, the chip's images and texts read, before that adapter goes.
TEST_F(NotificationsTest, AChipReadingEndingAsTheDispatcherGoesEndsWithTheRfidAdapterInPlace) {
    paravon_test::TempDir results;
    const std::string folder = results.file("out");
    auto paravon = makeDispatcher(Settings{true, false, false, true, true, folder});
    paravon->NotifyProcessingStateChanged(kOptical, kStarted);
    paravon->NotifyProcessingStateChanged(kRfid, kStarted);
    paravon->NotifyProcessingStateChanged(kOptical, kFinished);
    Paravon* const reader = paravon.get();
    std::atomic<bool> ended{false};
    // The chip task reports its end from its own thread, which the adapter waits for, as soon as the
    // library is freed: when the RFID side disconnects, or at the latest when its adapter goes.
    paravon_test::setAdapterCallHook([reader, &ended](const std::string& call) {
        if ((call == "ParavonRFID::Disconnect" || call == "ParavonRFID::~ParavonRFID") &&
            !ended.exchange(true)) {
            std::thread([reader] { reader->NotifyProcessingStateChanged(kRfid, kFinished); }).join();
        }
    });
    paravon_test::clearAdapterCalls();
    sink_.clear();
    paravon.reset();
    paravon_test::setAdapterCallHook(nullptr);
    EXPECT_EQ(adapterCalls(),
              (Texts{"ParavonOptical::StopCallbacks", "ParavonRFID::Disconnect",
                     "ParavonOptical::SaveRawImages(" + folder + ", 131072)",
                     "ParavonOptical::SaveGraphicsImages(" + folder + ", 131072)",
                     "ParavonRFID::SaveRfidImages(" + folder + ", 131072)",
                     "ParavonRFID::CheckRFIDResult(102, 0, 0)",
                     std::string("ParavonOptical::OCRAnalize(") + paravon_test::kChipTexts + ")",
                     "ParavonRFID::~ParavonRFID", "ParavonOptical::~ParavonOptical"}));
    EXPECT_EQ(sink_.received(), Texts{kFinishedText});
}

// A start's results folder is readied in the turn its state was stored in: the chip side's start is
// stored before its folder step runs (here held up by a file of an earlier save that waits to be
// written), so the optical side's end reported meanwhile finds the chip reading under way and the
// document waits for it, rather than ending and saving into the folder readied for the next one.
TEST_F(NotificationsTest, AStartsResultsFolderIsReadiedInTheTurnOfItsStoredState) {
    paravon_test::TempDir results;
    const std::string folder = results.file("out");
    makeOwnResultsFolder(folder);
    auto paravon = makeDispatcher(Settings{true, false, false, false, false, folder});
    paravon->NotifyProcessingStateChanged(kOptical, kStarted);
    // An earlier save whose first file waits for a reader before it is written.
    const std::string blocked = folder + "/raw.jpg";
    ASSERT_EQ(::mkfifo(blocked.c_str(), 0600), 0);
    paravon->SaveImages(ZAVO_OutputFormat_ImageFile);
    // The chip side starts, as "GetImages" with "DoRFID" does: its folder step waits for that file.
    auto chipStart =
        std::async(std::launch::async, [&] { paravon->NotifyProcessingStateChanged(kRfid, kStarted); });
    const bool stored =
        paravon_test::waitUntil([&] { return paravon->ProcessingStates() == States(kStarted, kStarted); });
    EXPECT_TRUE(stored) << "the chip side's start was not stored before its results folder was readied";
    if (stored) {
        ASSERT_TRUE(onLibraryThread([&] { paravon->NotifyProcessingStateChanged(kOptical, kFinished); }));
    }
    // The file is read, so the writer goes on.
    {
        const int fifo = ::open(blocked.c_str(), O_RDONLY);
        ASSERT_GE(fifo, 0);
        char buffer[256];
        while (::read(fifo, buffer, sizeof buffer) > 0) {
        }
        ::close(fifo);
    }
    chipStart.get();
    paravon->WaitForQueuedEvents();
    EXPECT_EQ(paravon->ProcessingStates(), States(kFinished, kStarted));
    EXPECT_EQ(sink_.received(), Texts{kStartedText});
    const Texts calls = adapterCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ParavonOptical::SaveRawImages(" + folder + ", 131072)"),
              1)
        << "only the earlier save, no end of processing";
}

// The end is announced once its files are on disk. The file writer is kept in the middle of a file
// queued before the end (a pipe nobody reads yet), so the end's own files wait behind it: the end has
// to wait for the writer before it may tell the client, whatever the machine's speed.
TEST_F(NotificationsTest, TheEndIsAnnouncedOnlyOnceItsFilesAreWritten) {
    const std::string folder = dir_.file("results");
    makeOwnResultsFolder(folder);
    auto paravon = makeDispatcher(Settings{true, false, false, false, false, folder});
    const std::shared_ptr<ParavonFileIo> writer = paravon_test::resultFileWriter();
    ASSERT_NE(writer, nullptr);
    paravon_test::HeldPipe held(folder + "/held.bin");
    ASSERT_TRUE(held.ready());
    writer->WriteBufferAsync(held.path(), held.payload());
    ASSERT_TRUE(paravon_test::waitUntil([&] { return held.filled(); })) << "the writer is in the held file";

    // What the client finds on hearing of the end.
    std::mutex mutex;
    std::optional<std::string> rawAtEnd;
    std::optional<std::string> graphicsAtEnd;
    sink_.onReceipt([&](const std::string& text) {
        if (text != kFinishedText) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (std::filesystem::exists(folder + "/raw.jpg")) {
            rawAtEnd = paravon_test::readFile(folder + "/raw.jpg");
        }
        if (std::filesystem::exists(folder + "/graphics.jpg")) {
            graphicsAtEnd = paravon_test::readFile(folder + "/graphics.jpg");
        }
    });
    struct Unhook {
        paravon_test::NotificationSink& sink;
        ~Unhook() { sink.onReceipt(nullptr); }
    } unhook{sink_};

    const auto announced = [&] {
        const Texts received = sink_.received();
        return std::find(received.begin(), received.end(), kFinishedText) != received.end();
    };
    std::atomic<pid_t> ender{0};
    std::thread end([&] {
        ender = ::gettid();
        paravon->NotifyProcessingStateChanged(kOptical, kFinished);
    });
    // The end waits for the writer, or it has told the client: either is for certain.
    const bool decided = paravon_test::waitUntil([&] {
        return announced() ||
               (ender != 0 && paravon_test::waitsInside(ender, paravon_test::bytesOf(*writer)));
    });
    EXPECT_TRUE(decided);
    EXPECT_FALSE(announced()) << "the end was announced before its files were written";
    held.readToEnd();
    end.join();
    EXPECT_EQ(sink_.received(), Texts{kFinishedText});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(rawAtEnd, "ParavonOptical::SaveRawImages(" + folder + ", 131072)");
    EXPECT_EQ(graphicsAtEnd, "ParavonOptical::SaveGraphicsImages(" + folder + ", 131072)");
}

// ---- Room behind a slow client ----

// The client holds its acknowledgement of a document's end while the next document's end waits behind
// it: two ends, as many as may be queued or under way. A library's report that ends nothing then goes
// on at once, claiming no room for an end it does not make (a failed chip reading while the optical
// side is idle only drops that reading's results); one that ends the document, from either side,
// waits for room until the client answers, its state not stored meanwhile, and is decided on the
// states as they are then: a chip reading started meanwhile keeps the document open, and a scan that
// starts and ends meanwhile ends the document with it, once.
TEST_F(NotificationsTest, BehindTwoPendingEndsOnlyAReportThatEndsTheDocumentWaitsForRoom) {
    using namespace std::chrono_literals;
    static const int kLibrary = 0;
    struct Case {
        const char* name;
        std::vector<Step> setup;
        Step report;
        bool ends;
        // Reported by the service's own thread while the report waits for room.
        std::vector<Step> meanwhile;
        // Before the client answers: without the report's state while it waits, else as it left them.
        States beforeTheAnswer;
        States after;
    };
    const Case cases[] = {
        {"an optical end during a chip reading",
         {{kOptical, kStarted}, {kRfid, kStarted}},
         {kOptical, kFinished},
         false,
         {},
         {kFinished, kStarted},
         {kFinished, kStarted}},
        {"a chip end during a scan",
         {{kOptical, kStarted}, {kRfid, kStarted}},
         {kRfid, kFinished},
         false,
         {},
         {kStarted, kFinished},
         {kStarted, kFinished}},
        {"the chip task's idle after dropped readings",
         {{kRfid, kStarted}},
         {kRfid, kIdle},
         false,
         {},
         {kIdle, kIdle},
         {kIdle, kIdle}},
        {"a failed chip reading while the optical side is idle",
         {{kRfid, kStarted}},
         {kRfid, kError},
         false,
         {},
         {kIdle, kStarted},
         {kIdle, kStarted}},
        {"a document's end",
         {{kOptical, kStarted}},
         {kOptical, kFinished},
         true,
         {},
         {kStarted, kIdle},
         {kIdle, kIdle}},
        {"a document's end while a chip reading starts",
         {{kOptical, kStarted}},
         {kOptical, kFinished},
         true,
         {{kRfid, kStarted}},
         {kStarted, kStarted},
         {kFinished, kStarted}},
        {"a chip report that ends the document",
         {{kOptical, kStarted}, {kRfid, kStarted}, {kOptical, kFinished}},
         {kRfid, kFinished},
         true,
         {},
         {kFinished, kStarted},
         {kIdle, kIdle}},
        {"a scan that starts and ends during a chip end's wait",
         {{kRfid, kStarted}},
         {kRfid, kFinished},
         true,
         {{kOptical, kStarted}, {kOptical, kFinished}},
         {kFinished, kStarted},
         {kIdle, kIdle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A library's thread waits for room as long as the sender waits for the client: a minute, far
        // beyond the bounds below.
        auto paravon = makeDispatcher(Settings{}, 60000);
        std::promise<void> firstEnd;
        std::atomic<int> ends{0};
        paravon_test::HeldAnswer held(sink_);
        sink_.onReceipt([&](const std::string& text) {
            if (text == kFinishedText && ends++ == 0) {
                firstEnd.set_value();
                held.hold();
            }
        });
        // Reports as a library's callback or task thread makes them, on a thread of its own.
        std::atomic<pid_t> reporter{0};
        const auto onLibrary = [&](std::vector<Step> steps) {
            return std::async(std::launch::async, [&paravon, &reporter, steps = std::move(steps)] {
                const paravon::LibraryUse::Callback inCallback;
                const paravon::EventQueue::LibraryThread libraryThread(&kLibrary);
                reporter = ::gettid();
                for (const auto& step : steps) {
                    paravon->NotifyProcessingStateChanged(step.device, step.state);
                }
            });
        };
        const std::vector<Step> document = {{kOptical, kStarted}, {kOptical, kFinished}};
        ASSERT_EQ(onLibrary(document).wait_for(20s), std::future_status::ready) << "the first end";
        ASSERT_EQ(firstEnd.get_future().wait_for(20s), std::future_status::ready)
            << "the client did not hear of the first end within 20 s";
        ASSERT_EQ(onLibrary(document).wait_for(20s), std::future_status::ready) << "the second end";
        ASSERT_EQ(onLibrary(c.setup).wait_for(20s), std::future_status::ready) << "the setup";

        reporter = 0;
        auto report = onLibrary({c.report});
        if (c.ends) {
            EXPECT_TRUE(paravon_test::waitUntil([&] {
                return reporter != 0 && paravon_test::waitsInside(reporter, paravon_test::bytesOf(*paravon));
            })) << "the end does not wait for room";
            EXPECT_NE(report.wait_for(0s), std::future_status::ready) << "the end found room";
            for (const auto& step : c.meanwhile) {
                paravon->NotifyProcessingStateChanged(step.device, step.state);
            }
        } else {
            EXPECT_EQ(report.wait_for(20s), std::future_status::ready)
                << "the report waited for room for an end it does not make";
        }
        EXPECT_EQ(paravon->ProcessingStates(), c.beforeTheAnswer);
        held.go();
        ASSERT_EQ(report.wait_for(20s), std::future_status::ready) << "the report, once the client answered";
        paravon->WaitForQueuedEvents();
        EXPECT_EQ(paravon->ProcessingStates(), c.after);
        const Texts received = sink_.received();
        const bool ended = c.ends && c.after == States(kIdle, kIdle);
        EXPECT_EQ(std::count(received.begin(), received.end(), kFinishedText), ended ? 3 : 2);
    }
}

// A report that ends the document lets the state lock go while it claims room for the end, and takes
// it again before it decides on the states as they are then: until the decision is made, its state
// stored and the pair reset for the next document, a reader of the states on another thread waits.
// Looked at from the decision's log lines, which that lock covers.
TEST_F(NotificationsTest, AnEndIsDecidedUnderTheStateLockTakenAgainAfterItsRoom) {
    auto paravon = makeDispatcher(Settings{});
    paravon->NotifyProcessingStateChanged(kOptical, kStarted);
    std::thread reader;
    std::atomic<pid_t> readerId{0};
    std::atomic<bool> read{false};
    States seen{};
    bool readerWaited = false;
    log_.onLine([&](const paravon_test::LogLine& line) {
        if (line.text.rfind("State [   RFID]: ", 0) != 0 || reader.joinable()) {
            return;
        }
        reader = std::thread([&] {
            readerId = ::gettid();
            seen = paravon->ProcessingStates();
            read = true;
        });
        const bool decided = paravon_test::waitUntil([&] {
            return read ||
                   (readerId != 0 && paravon_test::waitsInside(readerId, paravon_test::bytesOf(*paravon)));
        });
        EXPECT_TRUE(decided) << "the reader of the states neither read them nor waited within 20 s";
        readerWaited = decided && !read;
    });
    paravon->NotifyProcessingStateChanged(kOptical, kFinished);
    log_.onLine(nullptr);
    ASSERT_TRUE(reader.joinable()) << "the end's decision logged no states";
    reader.join();
    EXPECT_TRUE(readerWaited) << "the states were read while the end was being decided";
    EXPECT_EQ(seen, States(kIdle, kIdle)) << "the reader saw the states before the decision was made";
    EXPECT_EQ(sink_.received(), (Texts{kStartedText, kFinishedText}));
}

// A request that waits for the queued notifications ("Disconnect" here, as "Connect", "GetImages" and
// "DoProcessImages" do) answers only once the client has acknowledged every notification queued
// before it, one after another: its wait grows with their number, whatever the bound on ends.
TEST_F(NotificationsTest, ARequestBehindQueuedNotificationsAnswersAfterEachIsAcknowledged) {
    using namespace std::chrono_literals;
    static const int kLibrary = 0;
    constexpr int kQueued = 40;
    auto paravon = makeDispatcher(Settings{}, 60000);
    std::promise<void> firstEnd;
    std::atomic<bool> answered{false};
    std::mutex mutex;
    Texts beforeTheAnswer;
    paravon_test::HeldAnswer held(sink_);
    sink_.onReceipt([&](const std::string& text) {
        if (!answered) {
            const std::lock_guard<std::mutex> lock(mutex);
            beforeTheAnswer.push_back(text);
        }
        if (text == kFinishedText) {
            firstEnd.set_value();
            held.hold();
        }
    });
    // A library's thread ends a document, whose end the client holds, then sends its notices.
    Texts notices;
    for (int i = 1; i <= kQueued; ++i) {
        notices.push_back("OnNotificationRFID&65547&" + std::to_string(i));
    }
    auto library = std::async(std::launch::async, [&] {
        const paravon::LibraryUse::Callback inCallback;
        const paravon::EventQueue::LibraryThread libraryThread(&kLibrary);
        paravon->NotifyProcessingStateChanged(kOptical, kStarted);
        paravon->NotifyProcessingStateChanged(kOptical, kFinished);
        for (const auto& notice : notices) {
            paravon->DeviceCb(notice);
        }
    });
    ASSERT_EQ(firstEnd.get_future().wait_for(20s), std::future_status::ready)
        << "the client did not hear of the end within 20 s";
    ASSERT_EQ(library.wait_for(20s), std::future_status::ready) << "the notices were not queued";
    auto request = std::async(std::launch::async, [&] {
        std::string reply;
        paravon->ProcessMsg(R"({"command": "Disconnect"})", reply);
        answered = true;
        return reply;
    });
    EXPECT_NE(request.wait_for(200ms), std::future_status::ready) << "answered while the client held its end";
    held.go();
    ASSERT_EQ(request.wait_for(20s), std::future_status::ready)
        << "\"Disconnect\" was not answered within 20 s of the client's answer";
    EXPECT_EQ(request.get(), R"({"result":0,"result_rfid":0})");
    Texts expected = {kStartedText, kFinishedText};
    expected.insert(expected.end(), notices.begin(), notices.end());
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(beforeTheAnswer, expected)
        << "each notification queued before the request came and was answered first";
}

}  // namespace
