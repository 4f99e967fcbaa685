// The optical adapter and the dispatcher's end of processing where threads meet over the stand-in
// recognition library: documents that end while a sole use waits, an end whose results are dropped
// before it saves them, a graphic field read while the end of processing walks the same record,
// lookups on a thread whose use is refused, and a dispatcher going away while the library processes
// on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_library_use.h"
#include "DeviceService/paravon_optical.h"
#include "optical_adapter_fixture.h"

namespace {

using namespace paravon_optical_test;

// A client's result read on a thread of its own, which keeps its use of the library until it is
// let go (when the object goes).
class HeldRead {
public:
    explicit HeldRead(ParavonOptical& optical)
        : thread_([this, &optical] {
              const ParavonOptical::LibraryCall read(optical);
              held_.set_value();
              letGo_.get_future().wait();
          }) {
        held_.get_future().wait();
    }
    ~HeldRead() {
        letGo_.set_value();
        thread_.join();
    }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

private:
    std::promise<void> held_;
    std::promise<void> letGo_;
    std::thread thread_;
};

// Whether a thread waits for sole use of the library, or holds it: a use on a callback thread, which
// never waits, is refused then.
bool soleUseWaits(ParavonOptical& optical) {
    return std::async(std::launch::async,
                      [&optical] {
                          const paravon::LibraryUse::Callback onLibraryThread;
                          const ParavonOptical::LibraryCall probe(optical);
                          return !probe;
                      })
        .get();
}

// The names in a results folder, but the service's marker, in name order.
Texts resultFiles(const std::string& folder) {
    Texts names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name != ".paravon-results") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class EndOfProcessingTest : public OpticalAdapterTest {
protected:
    // The dispatcher started on the stand-in, connected, with the settings given ("name":value); its
    // adapter and the stand-in's hook that processes a document on its own, in `started_` and
    // `processOnOwn_`.
    void startConnected(const std::vector<std::string>& settings) {
        ASSERT_TRUE(dispatcher_->Initialize());
        ASSERT_EQ(request(R"({"command":"Connect","name":""})").rfind(R"({"result":0)", 0), 0u);
        for (const std::string& setting : settings) {
            ASSERT_EQ(request(R"({"command":"SetPropertyValue","property":)" + setting + "}"),
                      R"({"result": true})")
                << setting;
        }
        started_ = ParavonOptical::optical_reader_;
        ASSERT_NE(started_, nullptr);
        processOnOwn_ = standinHook<int64_t (*)()>("standin_process_on_own");
        ASSERT_NE(processOnOwn_, nullptr);
    }

    std::string request(const std::string& text) {
        std::string reply;
        dispatcher_->ProcessMsg(text, reply);
        return reply;
    }

    ParavonOptical* started_ = nullptr;
    int64_t (*processOnOwn_)() = nullptr;
};

// The end of a processing reads the library's results to save their files. A client's read holds
// a shared use while the lexical analysis of the document before waits for sole use; the end of the
// next document, reported on the library's thread, may neither wait there for the read (the library
// may hold locks of its own) nor be dropped. Each document's files are in the results folder when its
// "OnProcessingFinished&" arrives.
TEST_F(EndOfProcessingTest, EachDocumentsFilesAreWrittenWhenItsEndArrivesWhileASoleUseWaits) {
    const std::string results = dir_.file("results");
    ASSERT_NO_FATAL_FAILURE(startConnected({R"("SaveImages","value":true)", R"("DoOCRAnalize","value":true)",
                                            R"("saveResultsPath","value":")" + results + "\""}));
    ParavonOptical* optical = started_;
    const auto processOnOwn = processOnOwn_;

    // At each end: the files there, and a client's read that the analysis after it waits for.
    std::mutex mutex;
    std::vector<Texts> atEnds;
    std::unique_ptr<HeldRead> read;
    sink_.onReceipt([&](const std::string& text) {
        if (text != "OnProcessingFinished&") {
            return;
        }
        const Texts files = resultFiles(results);
        std::lock_guard<std::mutex> lock(mutex);
        atEnds.push_back(files);
        if (!read) {
            read = std::make_unique<HeldRead>(*optical);
        }
    });
    const auto ends = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return atEnds.size();
    };
    struct Unhook {
        paravon_test::NotificationSink& sink;
        ~Unhook() { sink.onReceipt(nullptr); }
    } unhook{sink_};

    // The graphic field is named "<unknown>": the tests run without the field names of the resource
    // database.
    const Texts expected = {"<unknown>_0.jpg", "IR_Full_0.jpg", "UV_0.jpg", "White_Full_0.jpg"};
    constexpr size_t kDocuments = 4;
    for (size_t document = 0; document < kDocuments; ++document) {
        SCOPED_TRACE(document);
        if (document > 0) {
            ASSERT_TRUE(waitUntil([&] { return soleUseWaits(*optical); }))
                << "no analysis waits for the read";
        }
        // This document's end takes a read of its own; the one of the document before is let go once
        // the library has processed this one.
        std::unique_lock<std::mutex> lock(mutex);
        std::unique_ptr<HeldRead> before = std::move(read);
        lock.unlock();
        ASSERT_EQ(processOnOwn(), 0);
        before.reset();
        ASSERT_TRUE(waitUntil([&] { return ends() == document + 1; }));
        lock.lock();
        EXPECT_EQ(atEnds[document], expected) << "the files at the end of the document";
    }
    std::lock_guard<std::mutex> lock(mutex);
    read.reset();
}

// A document's end waits in the notifications' order (the client has not yet acknowledged the end
// of the document before it) while its results are dropped: by a newer processing, by "ClearResults"
// or by "Disconnect". The end then saves none of the optical files, which would be another document's
// or nothing, and logs what dropped the results.
TEST_F(EndOfProcessingTest, AnEndWhoseResultsWereDroppedMeanwhileSavesNoneOfThem) {
    struct Case {
        const char* name;
        const char* droppedBy;
    };
    const Case cases[] = {{"a newer processing", "a newer processing"},
                          {"ClearResults", "\"ClearResults\""},
                          {"Disconnect", "\"Disconnect\""}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The acknowledgement held below stays within the sender's wait.
        dispatcher_ = std::make_unique<Paravon>(endpoint_, 60000);
        const std::string results = dir_.file("results" + std::to_string(round++));
        ASSERT_NO_FATAL_FAILURE(startConnected(
            {R"("SaveImages","value":true)", R"("saveResultsPath","value":")" + results + "\""}));
        ParavonOptical* optical = started_;
        const auto processOnOwn = processOnOwn_;

        // The client holds its acknowledgement of the first end; at each end, the files there.
        std::mutex mutex;
        std::vector<Texts> atEnds;
        std::promise<void> firstEnd;
        paravon_test::HeldAnswer held(sink_);
        sink_.onReceipt([&](const std::string& text) {
            if (text != "OnProcessingFinished&") {
                return;
            }
            const Texts files = resultFiles(results);
            std::unique_lock<std::mutex> lock(mutex);
            atEnds.push_back(files);
            if (atEnds.size() == 1) {
                lock.unlock();
                firstEnd.set_value();
                held.hold();
            }
        });
        const auto ends = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return atEnds.size();
        };

        ASSERT_EQ(processOnOwn(), 0);
        ASSERT_EQ(firstEnd.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // The second document: its end waits behind the first, for results of its own generation.
        ASSERT_EQ(processOnOwn(), 0);
        const uint64_t second = optical->ResultsGeneration();
        logCapture_.clear();
        // What drops the results runs on a thread of its own: the newer processing's end, reported
        // on the library's thread, waits for room behind the two ends (the client holds the first),
        // and the library's call returns only after it; "Disconnect" answers once the ends before it
        // are done, after it has dropped the results.
        std::future<std::string> dropping;
        if (std::string(c.name) == "a newer processing") {
            dropping = std::async(std::launch::async, [&] { return std::to_string(processOnOwn()); });
        } else if (std::string(c.name) == "ClearResults") {
            request(R"({"command":"ClearResults"})");
        } else {
            dropping = std::async(std::launch::async, [&] { return request(R"({"command":"Disconnect"})"); });
        }
        EXPECT_TRUE(waitUntil([&] { return optical->ResultsGeneration() != second; }))
            << "the second document's results were dropped";
        held.go();
        if (dropping.valid()) {
            // Well within the room's wait (the sender's 60 s): it ends with the client's
            // acknowledgements, not with the wait.
            ASSERT_EQ(dropping.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            const std::string answer = dropping.get();
            if (std::string(c.name) == "Disconnect") {
                EXPECT_EQ(answer.rfind(R"({"result":0)", 0), 0u) << answer;
            } else {
                EXPECT_EQ(answer, "0") << "the library's processing";
            }
        }
        ASSERT_TRUE(waitUntil([&] { return ends() >= 2; }));
        dispatcher_->WaitForQueuedEvents();

        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(atEnds[1], Texts{}) << "the second document's end saved files";
        Texts warnings;
        for (const auto& line : logCapture_.lines()) {
            if (line.level == el::Level::Warning &&
                line.text.find("files are not saved") != std::string::npos) {
                warnings.push_back(line.text);
            }
        }
        EXPECT_EQ(warnings, Texts{std::string("The finished processing's .jpg files are not saved: ") +
                                  c.droppedBy + " dropped its results"});
    }
}

// A dispatcher that goes away while the library processes on its own, every millisecond, and the ends
// of those processings save files and compare the chip's texts: the library calls back no more, and
// no end runs, once the members they read are gone.
TEST_F(EndOfProcessingTest, ADispatcherDestroyedWhileTheLibraryProcessesOnItsOwn) {
    setFixtureMember("selfProcessingEveryMs", "1");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        dispatcher_ = std::make_unique<Paravon>(endpoint_, 5000);
        const std::string results = dir_.file("results" + std::to_string(round));
        startConnected({R"("SaveImages","value":true)", R"("DoOCRAnalize","value":true)",
                        R"("saveResultsPath","value":")" + results + "\""});
        ASSERT_TRUE(waitUntil([&] { return contains(sink_.received(), "OnProcessingFinished&"); }));
        dispatcher_.reset();
        EXPECT_EQ(static_cast<ParavonOptical*>(ParavonOptical::optical_reader_), nullptr);
        EXPECT_EQ(standinHook<int64_t (*)()>("standin_process_on_own"), nullptr)
            << "the library is still loaded";
        sink_.clear();
    }
}

// Four graphic fields, the one asked for last; small images, so that the result's XML text, which
// holds them, stays a notification the client takes.
constexpr char kFourGraphicFields[] =
    R"([{"type": 6, "page": 0, "light": 6, "fields": [
        {"fieldType": 204, "name": "Signature", "image": "booklet_portrait.jpg"},
        {"fieldType": 205, "name": "Fingerprint", "image": "portrait.jpg"},
        {"fieldType": 206, "name": "Stamp", "image": "booklet_portrait.jpg"},
        {"fieldType": 201, "name": "Portrait", "image": "portrait.jpg"}]}])";

// A client reads a graphic field while the end of a processing saves the graphic fields: both walk
// the library's one graphics record by writing its list index. Thousands of walks overlap, and every
// read finds the field, whole; the record reads as before afterwards.
TEST_F(OpticalAdapterTest, AGraphicFieldReadWhileTheSaveWalksTheSameRecordIsAlwaysFound) {
    // No call log of the thousands of calls; unset before the library's threads run.
    paravon_test::ScopedEnv noLog{"ORLITH_STANDIN_LOG", nullptr};
    setFixtureMember("results", kFourGraphicFields);
    ParavonOptical& optical = connectedAdapter();
    optical.fileIo_ = std::make_shared<ParavonFileIo>();
    ASSERT_EQ(optical.GetImages(), 0);
    const std::vector<unsigned char> portrait = optical.GetReaderGraphicsFileImageByFieldType(201);
    ASSERT_EQ(std::string(portrait.begin(), portrait.end()),
              paravon_test::readFile(sampleFolder() + "/portrait.jpg"));
    std::string none;
    const uint64_t graphics = optical.CheckReaderResult(6, 0, 0, none);
    ASSERT_NE(graphics, 0u);
    std::string name = "a";
    const uint64_t listed = optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name);

    // The files go to a folder that is not there: the walks are what counts.
    const std::string folder = dir_.file("absent");
    // A save's walk takes a hundred times a read's: thousands of reads meet hundreds of saves.
    constexpr int kSaves = 600;
    constexpr int kReadsPerSave = 20;
    constexpr int kReads = kSaves * kReadsPerSave;
    std::atomic<int> saves{0};
    std::atomic<bool> reading{true};
    std::latch start(2);
    // Neither walker gets more than a save ahead of the other (some dozens of reads to a save), so
    // that neither waits on and on behind one that takes the record again and again.
    std::atomic<int> reads{0};
    std::thread save([&] {
        start.arrive_and_wait();
        while (reading) {
            optical.SaveGraphicsImages(folder, ZAVO_OutputFormat_ImageFile);
            ++saves;
            while (reading && reads < kReadsPerSave * saves) {
                std::this_thread::yield();
            }
        }
    });
    start.arrive_and_wait();
    int wrong = 0;
    for (; reads < kReads || saves < kSaves; ++reads) {
        if (optical.GetReaderGraphicsFileImageByFieldType(201) != portrait) {
            ++wrong;
        }
        while (reads >= kReadsPerSave * (saves + 1)) {
            std::this_thread::yield();
        }
    }
    reading = false;
    save.join();
    EXPECT_EQ(wrong, 0) << "of " << reads.load() << " reads beside " << saves.load() << " saves";
    // The list lookup a client makes on the record answers as before the walks.
    EXPECT_EQ(optical.CheckReaderResultFromList(static_cast<long>(graphics), 0x20000, name), listed);
}

// On a thread whose use of the library is refused (a library's callback thread while another thread
// has the library alone, say to free it), the lookups of a page image's light and page answer 0
// without calling the library: the record they would read may be going.
TEST_F(OpticalAdapterTest, LookupsOnAThreadWhoseUseIsRefusedCallNothing) {
    setFixtureMember("pages", R"([{"images": [{"light": 6, "file": "page_white.jpg"}]},
                                  {"images": [{"light": 24, "file": "page_ir.jpg"}]}])");
    ParavonOptical& optical = connectedAdapter();
    ASSERT_EQ(optical.GetImages(), 0);
    struct Case {
        const char* name;
        uint32_t (ParavonOptical::*lookup)(long);
        long index;
        uint32_t answer;
    } cases[] = {
        {"CheckReaderImageLight", &ParavonOptical::CheckReaderImageLight, 1, 24},
        {"CheckReaderImagePageIndex", &ParavonOptical::CheckReaderImagePageIndex, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ((optical.*c.lookup)(c.index), c.answer);
        std::filesystem::remove(log_);
        const ParavonOptical::LibraryCall alone(optical, paravon::LibraryUse::Sole);
        const uint32_t refused = std::async(std::launch::async, [&] {
                                     const paravon::LibraryUse::Callback onLibraryThread;
                                     return (optical.*c.lookup)(c.index);
                                 }).get();
        EXPECT_EQ(refused, 0u);
        EXPECT_FALSE(anyStartsWith(calls(), "_CheckResult")) << "the library was called";
    }
}

}  // namespace
