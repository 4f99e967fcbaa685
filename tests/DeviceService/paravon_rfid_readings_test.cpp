// The RFID adapter's readings on its task thread, against the stand-in library and the real
// dispatcher: a reading and the passive authentication it leaves, readings queued behind a running
// one, a cancel before a reading reaches the library and one before the library can end it, readings
// refused while no reader is connected, a lost reader during a reading and during start-up, and a
// lost reader that ends only its own connection. A cancel still being sent (its thread held up before
// its use of the library, or the cancel slow inside the library) never ends the reading asked for
// after it, and a reading the library answers as read after its cancel is still cancelled.
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fake_adapters.h"
#include "rfid_adapter_fixture.h"

namespace {

// Where the C library's read lock below stops a thread: before it asks for one lock, until let go.
struct ReadLockStop {
    std::mutex mutex;
    std::condition_variable changed;
    const void* lock = nullptr;
    bool reached = false;
    bool letGo = false;
};

ReadLockStop& readLockStop() {
    static ReadLockStop stop;
    return stop;
}

// Whether this thread stops at its next shared use of the lock named there.
thread_local bool stopsAtReadLock = false;

}  // namespace

// The C library's read lock, which a shared use of the RFID library's gate takes, as this program
// sees it: the same lock, but a thread that a test marked stops before it asks for the lock named,
// until the test lets it go. Under ThreadSanitizer the next definition is the sanitizer's own, which
// then still sees every lock taken.
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
    using ReadLock = int (*)(pthread_rwlock_t*);
    static const auto next = reinterpret_cast<ReadLock>(dlsym(RTLD_NEXT, "pthread_rwlock_rdlock"));
    if (stopsAtReadLock) {
        ReadLockStop& stop = readLockStop();
        std::unique_lock<std::mutex> held(stop.mutex);
        if (stop.lock == lock) {
            stopsAtReadLock = false;
            stop.reached = true;
            stop.changed.notify_all();
            stop.changed.wait(held, [&] { return stop.letGo; });
        }
    }
    return next(lock);
}

namespace {

using namespace paravon_rfid_test;

// Stops the thread that calls stopThisThread() at its next shared use of `lock`, before it asks for
// it, until let go (at the latest when the object goes).
class StoppedBeforeReadLock {
public:
    explicit StoppedBeforeReadLock(const void* lock) {
        ReadLockStop& stop = readLockStop();
        std::lock_guard<std::mutex> held(stop.mutex);
        stop.lock = lock;
        stop.reached = false;
        stop.letGo = false;
    }
    ~StoppedBeforeReadLock() {
        letGo();
        ReadLockStop& stop = readLockStop();
        std::lock_guard<std::mutex> held(stop.mutex);
        stop.lock = nullptr;
    }
    StoppedBeforeReadLock(const StoppedBeforeReadLock&) = delete;
    StoppedBeforeReadLock& operator=(const StoppedBeforeReadLock&) = delete;

    static void stopThisThread() { stopsAtReadLock = true; }
    // Whether the thread has stopped there, within the bound.
    bool reached() {
        ReadLockStop& stop = readLockStop();
        std::unique_lock<std::mutex> held(stop.mutex);
        return stop.changed.wait_for(held, kBound, [&] { return stop.reached; });
    }
    void letGo() {
        ReadLockStop& stop = readLockStop();
        {
            std::lock_guard<std::mutex> held(stop.mutex);
            stop.letGo = true;
        }
        stop.changed.notify_all();
    }
};

// Whether the reading under way has been handed to the library, which may have answered since.
bool handedToTheLibrary(ParavonRFID& adapter, const std::function<std::vector<std::string>()>& calls) {
    if (Inspector::readingInLibrary(adapter)) {
        return true;
    }
    const auto all = calls();
    return std::any_of(all.begin(), all.end(),
                       [](const std::string& line) { return line.rfind("scenario ", 0) == 0; });
}

// A lost device is reported from inside a reading, on the thread that runs it and holds the task
// lock: the adapter disconnects elsewhere, the reading ends, and the library is unloaded after.
TEST_F(RfidAdapterTest, DeviceLostDuringAReadingDisconnectsAwayFromTheLibraryThread) {
    setFixture(R"({"devices": ["Quorvex RFID"], "scenarioNotices": [[65537, 1], [131072, 0]],
                   "scenarioDelayMs": 600000})");
    // The capture outlives the adapter, whose threads log until it is gone.
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    const int before = threadCount();
    Inspector::queueScenario(adapter, R"({"RFIDTEST_OPTIONS":{}})");
    ASSERT_TRUE(log.waitFor(
        [](const std::vector<paravon_test::LogLine>& all) {
            for (const auto& line : all) {
                if (line.text == "RFID device lost: disconnected") {
                    return true;
                }
            }
            return false;
        },
        kBound));
    // The reading was cancelled by the library's end; the thread reported it and ended.
    EXPECT_FALSE(libraryIsLoaded());
    EXPECT_EQ(adapter.Disconnect(), 0u);
    EXPECT_EQ(threadCount(), before - 1);
    const auto all = calls();
    EXPECT_FALSE(contains(all, "_RFID_Free from within a callback"));
    EXPECT_TRUE(contains(all, "_RFID_Free -> 1"));
    EXPECT_TRUE(logged(log, "[RFID_Command_Scenario_Process] failed with 0x8300001a"));
    EXPECT_TRUE(adapter.IsChipDetected());
}

TEST_F(RfidAdapterTest, TaskThreadRunsAQueuedReadingAndReadsThePassiveAuthentication) {
    struct Case {
        const char* name;
        const char* fixture;
        TriBool pa;
        TriBool aa;
        bool errorReported;
    };
    const std::string session =
        R"("results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>0</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>"}})";
    const Case cases[] = {
        {"read", R"({"scenarioDelayMs": 0, )", TriBool_False, TriBool_True, false},
        {"cancelled", R"({"scenarioDelayMs": 0, "scenarioResult": 2197815322, )", TriBool_Unknown,
         TriBool_True, true},
        {"other failure", R"({"scenarioDelayMs": 0, "scenarioResult": 7, )", TriBool_Unknown, TriBool_True,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFixture(c.fixture + session + "}");
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), 1);
        sink_->clear();
        LogCapture log;
        Inspector::queueScenario(adapter, R"({"RFIDTEST_OPTIONS":{}})");
        ASSERT_TRUE(waitForPass(adapter));
        // The pass is taken before it is reported: wait for the report, which comes last.
        EXPECT_TRUE(waitForFinished(*sink_)) << "the chip side did not report its end within the bound";
        EXPECT_EQ(adapter.Get_StatusRFIDPA(), c.pa);
        EXPECT_EQ(adapter.Get_StatusRFIDAA(), c.aa) << "set by the reading's notifications";
        EXPECT_EQ(logged(log, "[RFID_Command_Scenario_Process] failed with 0x8300001a"), c.errorReported);
        EXPECT_TRUE(contains(calls(), "scenario ")) << "the scenario reached the library";
    }
}

// Readings asked for while one runs are answered at once and wait for their turn: each starts after
// the one before it has ended, in the order they were asked for, with the settings of their asking.
TEST_F(RfidAdapterTest, ReadingsAskedForWhileOneRunsTakeTheirTurnsInOrder) {
    // Each reading lasts until the library is told to cancel it.
    setFixture(R"({"scenarioDelayMs": 600000})");
    // Outlives the adapter, whose task thread logs until it ends.
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    clearCalls();
    sink_->clear();
    // What the library's log shows of each reading's options: the access members differ by type.
    struct Case {
        int passwordType;
        const char* options;
    };
    const Case cases[] = {{0, "scenario DefaultCAN,"},
                          {1, "scenario MRZ(0),FullMRZMatching,DefaultCAN,"},
                          {2, "scenario Password(0),DefaultCAN,"}};
    const auto lineCount = [this](const std::string& prefix) {
        const auto all = calls();
        return std::count_if(all.begin(), all.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    const auto waitForLines = [&](const std::string& prefix, long count) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (lineCount(prefix) < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return lineCount(prefix) >= count;
    };
    const std::string start = "scenario ";
    const std::string end = "_RFID_ExecuteCommand 0x3000 ";
    for (const auto& c : cases) {
        paravon_->StoreValue<int>("RFIDPACEPasswordType", c.passwordType);
        EXPECT_EQ(answerWhileAReadingRuns([&] { return adapter.ProcessByScenario(); }), 1);
        ASSERT_TRUE(waitForLines(start, 1)) << "the first reading is under way";
    }
    EXPECT_EQ(lineCount(start), 1) << "the others wait";
    EXPECT_EQ(lineCount(end), 0) << "all three were answered while the first ran";
    for (long k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(waitForLines(start, k)) << "reading " << k << " did not begin within the bound";
        cancelInTheLibrary();
        ASSERT_TRUE(waitForLines(end, k)) << "reading " << k << " did not end within the bound";
    }
    // Each reading began after the one before had ended, in the order asked for.
    std::vector<std::string> sequence;
    for (const auto& line : calls()) {
        if (line.rfind(start, 0) == 0 || line.rfind(end, 0) == 0) {
            sequence.push_back(line);
        }
    }
    ASSERT_EQ(sequence.size(), 6u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sequence[2 * k].rfind(cases[k].options, 0), 0u) << sequence[2 * k];
        EXPECT_EQ(sequence[2 * k + 1], end + "* -> 0x8300001a");
    }
    ASSERT_TRUE(log.waitFor(
        [](const std::vector<paravon_test::LogLine>& all) {
            return std::count_if(all.begin(), all.end(),
                                 [](const auto& line) { return line.text == "Processing finished"; }) == 3;
        },
        kBound))
        << "each reading reported its end";
}

// The readings waiting for the task thread are bounded. With one held inside the library (it lasts
// until the library is told to cancel it) and the bound reached, a reading asked for waits inside the
// adapter, as a reading asked for while one ran once waited for it to end, until readings are taken
// out: by the task thread taking the next (the reading asked for is then queued and answered as
// started), by a cancel (it is queued behind none), or by the reader going (refused, as a reading
// that cannot run). Its own wait outlasts the bound of these tests, so only a wake ends it in time.
TEST_F(RfidAdapterTest, AReadingAskedForBeyondTheBoundWaitsUntilReadingsAreTakenOut) {
    struct Case {
        const char* name;
        std::function<void(ParavonRFID&)> takeOut;
        long answer;
        size_t waitingAfter;
    } cases[] = {
        {"the task thread takes the next", [](ParavonRFID&) { cancelInTheLibrary(); }, 1,
         Inspector::kMaxWaitingReadings},
        // The reading asked for is queued alone, and the task thread takes it in turn.
        {"a cancel", [](ParavonRFID& a) { EXPECT_EQ(a.RFIDCancelReading(), 1u); }, 1, 0},
        {"the reader is lost", [](ParavonRFID&) { standinNotify(0x20000, 0); }, 0x80010002, 0},
        {"a disconnection", [](ParavonRFID& a) { a.Disconnect(); }, 0x80010002, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 600000})");
        clearCalls();
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), 1);
        Inspector::setReadingRoomWait(adapter, 2 * kBound);
        ASSERT_EQ(adapter.ProcessByScenario(), 1);
        // From its line on, the library ends the reading at a cancel.
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<std::string> all = calls();
            return std::any_of(all.begin(), all.end(),
                               [](const std::string& line) { return line.rfind("scenario ", 0) == 0; });
        })) << "the reading is under way in the library";
        for (size_t i = 0; i < Inspector::kMaxWaitingReadings; ++i) {
            ASSERT_EQ(adapter.ProcessByScenario(), 1) << i;
        }
        EXPECT_EQ(Inspector::waitingReadings(adapter), Inspector::kMaxWaitingReadings);

        std::atomic<pid_t> requester{0};
        std::atomic<bool> answered{false};
        auto asked = std::async(std::launch::async, [&] {
            requester = ::gettid();
            const long code = adapter.ProcessByScenario();
            answered = true;
            return code;
        });
        const bool decided = waitUntil([&] {
            return answered ||
                   (requester != 0 && paravon_test::waitsInside(requester, Inspector::readingRoom(adapter)));
        });
        EXPECT_TRUE(decided);
        EXPECT_FALSE(answered) << "queued past the bound";
        c.takeOut(adapter);
        EXPECT_EQ(asked.wait_for(kBound), std::future_status::ready) << "woken when readings were taken out";
        EXPECT_EQ(asked.get(), c.answer);
        EXPECT_TRUE(waitUntil([&] { return Inspector::waitingReadings(adapter) == c.waitingAfter; }))
            << Inspector::waitingReadings(adapter);
        if (c.answer == 1) {
            EXPECT_TRUE(adapter.IsNewTaskArrived()) << "the reading asked for is queued or under way";
        }
        EXPECT_FALSE(logged(log, "No chip reading was taken for 40000 ms while 16 waited: the reading asked "
                                 "for is refused"));
    }
}

// A request waits for room only so long: when the task thread has taken no reading by then, the
// reading asked for is refused as one that cannot run, logged, and nothing is queued for it.
TEST_F(RfidAdapterTest, AReadingThatFindsNoRoomInTimeIsRefused) {
    setFixture(R"({"scenarioDelayMs": 600000})");
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    Inspector::setReadingRoomWait(adapter, std::chrono::milliseconds(50));
    ASSERT_EQ(adapter.ProcessByScenario(), 1);
    ASSERT_TRUE(waitUntil([&] { return Inspector::readingTaken(adapter); }));
    for (size_t i = 0; i < Inspector::kMaxWaitingReadings; ++i) {
        ASSERT_EQ(adapter.ProcessByScenario(), 1) << i;
    }
    EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002) << "no room";
    EXPECT_EQ(Inspector::waitingReadings(adapter), Inspector::kMaxWaitingReadings);
    EXPECT_TRUE(adapter.IsNewTaskArrived()) << "the readings queued before still end of their own";
    EXPECT_TRUE(
        logged(log, "No chip reading was taken for 50 ms while 16 waited: the reading asked for is refused"));
}

// A cancel that comes while the task thread has taken the reading but not yet handed it to the
// library (it is still dropping the last results, slowly) ends it before it starts.
TEST_F(RfidAdapterTest, ACancelBeforeTheReadingReachesTheLibraryEndsIt) {
    setFixture(
        R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 600000, "commandDelays": {"4102": 1500}})");
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    clearCalls();
    sink_->clear();
    ASSERT_EQ(adapter.ProcessByScenario(), 1);
    ASSERT_TRUE(waitUntil([&] { return Inspector::readingTaken(adapter); }))
        << "the task thread did not take the reading within the bound";
    EXPECT_EQ(adapter.RFIDCancelReading(), 1u);
    ASSERT_TRUE(waitForLine(log, "RFID reading cancelled before it started"));
    ASSERT_TRUE(waitForPass(adapter));
    for (const auto& line : calls()) {
        EXPECT_NE(line.rfind("scenario ", 0), 0u) << "the reading never reached the library";
    }
    EXPECT_TRUE(waitForFinished(*sink_)) << "its end is reported as any reading's";
}

// A library that can end a reading only a while after it was handed the reading: a cancel that comes
// as soon as the reading is in the library finds nothing to end there yet. It still ends the reading
// it was sent for, which the library runs until it is told again (ended inside the reading), or which
// ends on its own first (its answer taken as cancelled); either way it is not reported as read. So
// does a library that answers a reading as read although the cancel reached it inside the reading (it
// had read the chip as the cancel came): the client cancelled it.
TEST_F(RfidAdapterTest, ACancelThatComesBeforeTheLibraryCanEndTheReadingStillEndsIt) {
    struct Case {
        const char* name;
        int cancellableAfterMs;
        int readingMs;
        bool endedInside;
        // What the library answers a reading that a cancel ended inside it.
        uint32_t cancelledAnswer;
    };
    const Case cases[] = {{"a reading that waits for the chip", 400, 600000, true, 0x8300001A},
                          {"a reading over at once", 2000, 0, false, 0x8300001A},
                          {"a reading answered as read after its cancel", 0, 600000, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFixture(
            R"({"devices": ["Quorvex RFID"], "commandDelays": {"0x3000": )" +
            std::to_string(c.cancellableAfterMs) + R"(}, "scenarioDelayMs": )" + std::to_string(c.readingMs) +
            R"(, "cancelResult": )" + std::to_string(c.cancelledAnswer) +
            R"(, "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>"}}})");
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), 1);
        clearCalls();
        sink_->clear();
        paravon_test::clearAdapterCalls();
        ASSERT_EQ(adapter.ProcessByScenario(), 1);
        ASSERT_TRUE(waitUntil([&] { return Inspector::readingInLibrary(adapter); }));
        EXPECT_EQ(adapter.RFIDCancelReading(), 1u) << "the library's answer to the cancel";
        ASSERT_TRUE(waitForFinished(*sink_));

        const auto all = calls();
        const auto started = std::find_if(
            all.begin(), all.end(), [](const std::string& line) { return line.rfind("scenario ", 0) == 0; });
        const auto answered = std::find_if(all.begin(), all.end(), [](const std::string& line) {
            return line.rfind("_RFID_ExecuteCommand 0x3000 ", 0) == 0;
        });
        ASSERT_NE(started, all.end()) << "the reading reached the library";
        ASSERT_NE(answered, all.end());
        if (c.endedInside) {
            EXPECT_NE(std::find(started, answered, "_RFID_ExecuteCommand 0x1a 0 0 -> 0x1"), answered)
                << "cancelled again inside the reading";
            EXPECT_EQ(*answered, c.cancelledAnswer == 1 ? "_RFID_ExecuteCommand 0x3000 * -> 0x1"
                                                        : "_RFID_ExecuteCommand 0x3000 * -> 0x8300001a");
        }
        EXPECT_TRUE(logged(log, "RFID reading cancelled while the library ran it") ||
                    logged(log, "[RFID_Command_Scenario_Process] failed with 0x8300001a"));
        EXPECT_TRUE(contains(paravon_test::adapterCalls(), "ParavonOptical::ClearResults"))
            << "reported as failed, as a reading the library cancelled";
        EXPECT_EQ(adapter.Get_StatusRFIDPA(), TriBool_Unknown) << "the session was not read";
        EXPECT_EQ(adapter.CheckRFIDResultInternal(104, static_cast<eOutputFormat>(5)), "")
            << "a cancelled reading leaves no results";
    }
}

// A cancel sent while no reading runs is still on its way when the next reading is asked for: counted,
// its thread held up before it takes its use of the library, or slow to take effect inside the
// library. Either way it would end that reading in the library. The reading does not enter the library
// before the cancel has come back: it waits (to drop the last results, or for its turn), and then
// reads the chip.
TEST_F(RfidAdapterTest, AReadingWaitsForACancelStillBeingSent) {
    struct Case {
        const char* name;
        bool insideTheLibrary;
    };
    for (const Case c : {Case{"the cancel's thread held up on its way", false},
                         Case{"the cancel slow inside the library", true}}) {
        SCOPED_TRACE(c.name);
        setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 0})");
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), 1);
        clearCalls();
        sink_->clear();
        // Both go before the adapter, which unloads the library.
        StoppedBeforeReadLock stop(c.insideTheLibrary ? nullptr : Inspector::libraryGate(adapter).begin);
        std::optional<HeldCancels> held;
        if (c.insideTheLibrary) {
            held.emplace();
        }
        auto cancel = std::async(std::launch::async, [&] {
            if (!c.insideTheLibrary) {
                StoppedBeforeReadLock::stopThisThread();
            }
            return adapter.RFIDCancelReading();
        });
        ASSERT_TRUE(c.insideTheLibrary ? waitUntil([&] { return held->waiting() == 1; }) : stop.reached())
            << "the cancel is on its way";
        ASSERT_EQ(adapter.ProcessByScenario(), 1);
        // The reading waits for the cancel, or it has gone into the library: either is for certain.
        const auto handed = [&] { return handedToTheLibrary(adapter, [this] { return calls(); }); };
        const auto waitsForTheCancel = [&] {
            return Inspector::readingTaken(adapter) &&
                   (paravon_test::threadWaitingInside(Inspector::libraryGate(adapter)) ||
                    paravon_test::threadWaitingInside(Inspector::taskTurn(adapter)));
        };
        EXPECT_TRUE(waitUntil([&] { return handed() || waitsForTheCancel(); }));
        EXPECT_FALSE(handed())
            << "the reading went into the library while the cancel sent before it was on its way";
        stop.letGo();
        if (held) {
            held->letGo();
        }
        EXPECT_EQ(cancel.get(), 1u);
        ASSERT_TRUE(waitForFinished(*sink_));

        const auto all = calls();
        const auto cancelled = std::find(all.begin(), all.end(), "_RFID_ExecuteCommand 0x1a 0 0 -> 0x1");
        const auto started = std::find_if(
            all.begin(), all.end(), [](const std::string& line) { return line.rfind("scenario ", 0) == 0; });
        ASSERT_NE(cancelled, all.end());
        ASSERT_NE(started, all.end());
        EXPECT_LT(cancelled, started) << "the cancel took effect before the reading began";
        EXPECT_TRUE(contains(all, "_RFID_ExecuteCommand 0x3000 * -> 0x1")) << "the reading read the chip";
        EXPECT_FALSE(logged(log, "[RFID_Command_Scenario_Process] failed with 0x8300001a"));
    }
}

// The reader is lost twice in a row while a command of the request thread holds up the disconnection
// the losses ask for, and the client connects again meanwhile. The losses belonged to the connection
// that has ended: the new one stays, and reads the chip.
TEST_F(RfidAdapterTest, ALostReaderEndsOnlyTheConnectionItWasReportedOn) {
    setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 0})");
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    {
        const auto held = Inspector::holdLifecycle(adapter);
        standinNotify(0x20000, 0);
        standinNotify(0x20000, 0);
        EXPECT_EQ(adapter.Connect(""), 1);
    }
    // Whatever the worker made of the losses, it has made it once one of these is logged.
    ASSERT_TRUE(log.waitFor(
        [](const std::vector<paravon_test::LogLine>& all) {
            return std::any_of(all.begin(), all.end(), [](const auto& line) {
                return line.text ==
                           "RFID device lost on a connection that has ended: nothing to disconnect" ||
                       line.text == "RFID device lost: disconnected";
            });
        },
        kBound));
    EXPECT_FALSE(logged(log, "RFID device lost: disconnecting"));
    EXPECT_TRUE(libraryIsLoaded());
    clearCalls();
    sink_->clear();
    ASSERT_EQ(adapter.ProcessByScenario(), 1);
    ASSERT_TRUE(waitForFinished(*sink_));
    const auto all = calls();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const std::string& line) { return line.rfind("scenario ", 0) == 0; }));
    EXPECT_TRUE(contains(all, "_RFID_ExecuteCommand 0x3000 * -> 0x1")) << "the reading ran";
}

// A reading asked for when none can run is refused, not queued: before any connection, after a
// connection that found no reader or could not select it (also when an earlier one had succeeded),
// and once the reader is lost.
TEST_F(RfidAdapterTest, NoReadingIsQueuedWithoutAConnectedReader) {
    setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 0})");
    {
        ParavonRFID adapter(paravon_.get());
        ASSERT_TRUE(adapter.Initialize());
        EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002) << "loaded, not connected";
    }
    {
        setFixture(R"({"devices": []})");
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), kNoDevice);
        EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002) << "no reader";
    }
    setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 0})");
    {
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), 1);
        ASSERT_EQ(adapter.ProcessByScenario(), 1);
        ASSERT_TRUE(waitForPass(adapter));
        // A reader index the library does not know: selecting fails.
        paravon_->StoreValue<int>("ActiveRfidDeviceIdx", 5);
        EXPECT_EQ(adapter.Connect(""), kNoDevice);
        EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002) << "a failed reconnection";
        paravon_->StoreValue<int>("ActiveRfidDeviceIdx", -1);
        EXPECT_EQ(adapter.Connect(""), 1);
        EXPECT_EQ(adapter.ProcessByScenario(), 1) << "connected again";
        ASSERT_TRUE(waitForPass(adapter));
        // Refused from the notice on, before the disconnection it asks for has run: a command of the
        // request thread holds it up meanwhile.
        LogCapture log;
        {
            const auto held = Inspector::holdLifecycle(adapter);
            standinNotify(0x20000, 0);
            EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002) << "the reader was lost";
        }
        ASSERT_TRUE(waitForLine(log, "RFID device lost: disconnected"));
        EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002);
    }
}

// The stand-in loses the reader as soon as the callback is registered, while start-up still sends
// its slow trust command: the notice reaches the adapter, which disconnects the reader.
TEST_F(RfidAdapterTest, ADeviceLostDuringStartUpDisconnectsTheReader) {
    writeFile(dir_.file("optical.so"), std::string("x"));
    writeConfig(R"({"LibOrlith40": ")" + dir_.file("optical.so") + R"(", "DoRFID": true, "LibRFID": ")" +
                std::string(RFID_STANDIN_FILE) + R"("})");
    setFixture(R"({"devices": ["Quorvex RFID"], "deviceLostAfterMs": 0, "commandDelays": {"107": 300}})");
    LogCapture log;
    ASSERT_TRUE(paravon_->Initialize());
    ASSERT_TRUE(waitForLine(log, "RFID device lost: disconnected"));
    EXPECT_FALSE(libraryIsLoaded());
    const auto all = calls();
    const auto lost = std::find(all.begin(), all.end(), "notify 0x20000 0");
    const auto trusted = std::find(all.begin(), all.end(), "_RFID_ExecuteCommand 0x6b 0 0 -> 0x1");
    const auto freed = std::find(all.begin(), all.end(), "_RFID_Free -> 1");
    ASSERT_NE(freed, all.end());
    EXPECT_LT(lost, trusted) << "lost while start-up ran";
    EXPECT_LT(trusted, freed) << "disconnected once start-up was done";
    std::string reply;
    ASSERT_TRUE(paravon_->ProcessMsg(R"({"command": "WaitAndReadRFID"})", reply));
    EXPECT_EQ(reply, R"({"result":2147549186})");
}

}  // namespace
