// Tests of the result-file writer: what each front call writes under which name, the queue's
// order and drain at destruction and on demand (also of the file being written at that moment), its
// bounds and a producer's wait for room, that a failing task does not stop the worker, and the tally
// of the files a thread queued.
#include "DeviceService/paravon_fileio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/held_pipe.h"
#include "support/thread_waits.h"
#include "support/tools.h"

namespace {

using paravon_test::readFile;
using paravon_test::TempDir;

TResultContainer container(int type, std::string* xml, std::string* bytes) {
    TResultContainer c{};
    c.result_type = type;
    if (xml != nullptr) {
        c.XML_buffer = xml->data();
        c.XML_length = static_cast<uint32_t>(xml->size());
    }
    if (bytes != nullptr) {
        c.buffer = bytes->data();
        c.buf_length = static_cast<uint32_t>(bytes->size());
    }
    return c;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ParavonFileIo, ContainerTextsAreNamedByResultType) {
    struct Case {
        const char* name;
        int type;
        eZAVO_OutputFormat format;
        const char* file;  // null: nothing is written
    } cases[] = {
        {"authenticity as JSON", 20, ZAVO_OutputFormat_JSON, "auth.json"},
        {"lexical analysis as XML", 15, ZAVO_OutputFormat_XML, "lex.xml"},
        {"graphics as JSON", 6, ZAVO_OutputFormat_JSON, "data_6.json"},
        {"machine-readable zone as XML", 3, ZAVO_OutputFormat_XML, "data_3.xml"},
        {"a negative type, unsigned", -1, ZAVO_OutputFormat_XML, "data_4294967295.xml"},
        {"image file form", 20, ZAVO_OutputFormat_ImageFile, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The text is read up to its end mark, whatever the recorded length says.
        std::string xml("<r a=\"1\"/>\0tail", 15);
        {
            ParavonFileIo io;
            TResultContainer result = container(c.type, &xml, nullptr);
            result.XML_length = 3;
            io.WriteContainerAsync(dir.path(), result, c.format);
            xml.assign(xml.size(), '#');  // the payload was copied when queued
        }
        if (c.file == nullptr) {
            EXPECT_TRUE(filesIn(dir.path()).empty());
        } else {
            EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{c.file});
            EXPECT_EQ(readFile(dir.file(c.file)), "<r a=\"1\"/>");
        }
    }
}

TEST(ParavonFileIo, ImageContainersWriteExactlyTheirBytes) {
    TempDir dir;
    std::string xml("<x>\0y</x>", 9);
    std::string jpeg("\xff\xd8\0\x01\xff\xd9", 6);
    {
        ParavonFileIo io;
        io.WriteImageContainerAsync(dir.path(), "page", ZAVO_OutputFormat_ImageFile,
                                    container(1, &xml, &jpeg));
        io.WriteImageContainerAsync(dir.path(), "page", ZAVO_OutputFormat_XML, container(1, &xml, &jpeg));
        io.WriteImageContainerAsync(dir.path(), "page", ZAVO_OutputFormat_JSON, container(1, &xml, &jpeg));
        // Missing or empty data queues nothing.
        io.WriteImageContainerAsync(dir.path(), "noxml", ZAVO_OutputFormat_XML, container(1, nullptr, &jpeg));
        std::string empty;
        io.WriteImageContainerAsync(dir.path(), "empty", ZAVO_OutputFormat_ImageFile,
                                    container(1, nullptr, &empty));
        io.WriteImageContainerAsync(dir.path(), "nobuffer", ZAVO_OutputFormat_ImageFile,
                                    container(1, &xml, nullptr));
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"page.jpg", "page.json", "page.xml"}));
    EXPECT_EQ(readFile(dir.file("page.jpg")), jpeg);
    EXPECT_EQ(readFile(dir.file("page.xml")), xml);
    EXPECT_EQ(readFile(dir.file("page.json")), xml);
}

TEST(ParavonFileIo, UnknownOutputFormIsRefused) {
    TempDir dir;
    ParavonFileIo io;
    std::string xml = "<x/>";
    EXPECT_THROW(io.WriteContainerAsync(dir.path(), container(3, &xml, nullptr), ZAVO_OutputFormat_Record),
                 std::out_of_range);
    EXPECT_THROW(io.WriteImageContainerAsync(dir.path(), "a", static_cast<eZAVO_OutputFormat>(0x40000),
                                             container(3, &xml, nullptr)),
                 std::out_of_range);
}

TEST(ParavonFileIo, QueueKeepsOrderAndDrainsAtDestruction) {
    TempDir dir;
    const std::string same = dir.file("same.txt");
    {
        ParavonFileIo io;
        // A task whose folder does not exist is dropped; the worker goes on with the next ones.
        io.WriteBufferAsync(dir.file("no/such/folder.txt"), std::string("lost"));
        for (int i = 0; i < 200; ++i) {
            io.WriteBufferAsync(same, "text " + std::to_string(i));
        }
        io.WriteBufferAsync(dir.file("last.bin"), std::vector<unsigned char>{0, 1, 2, 0});
    }
    // The destructor returned only after every queued file was written, in queue order.
    EXPECT_EQ(readFile(same), "text 199");
    EXPECT_EQ(readFile(dir.file("last.bin")), std::string("\0\1\2\0", 4));
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

TEST(ParavonFileWriter, DrainReturnsWhenEveryQueuedFileIsWritten) {
    TempDir dir;
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        ParavonFileWriter writer(workers);
        writer.Drain();  // nothing queued
        const std::string payload(100000, 'x');
        for (int i = 0; i < 50; ++i) {
            writer.EnqueueTask(dir.file(std::to_string(workers) + "_" + std::to_string(i)), payload);
        }
        writer.Drain();
        // Checked while the writer still runs: the files are complete, not just begun.
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(readFile(dir.file(std::to_string(workers) + "_" + std::to_string(i))), payload) << i;
        }
    }
}

// The end of a processing waits for its own files while clients may keep queuing others.
TEST(ParavonFileWriter, DrainWaitsOnlyForWhatWasQueuedBeforeIt) {
    TempDir dir;
    ParavonFileWriter writer(1);
    const std::string payload(1 << 20, 'x');
    for (int i = 0; i < 20; ++i) {
        writer.EnqueueTask(dir.file("mine_" + std::to_string(i)), payload);
    }
    std::atomic<bool> drained{false};
    std::thread others([&] {
        for (int i = 0; !drained; ++i) {
            writer.EnqueueTask(dir.file("other_" + std::to_string(i % 8)), payload);
        }
    });
    auto drain = std::async(std::launch::async, [&] { writer.Drain(); });
    const bool returned = drain.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    drained = true;
    others.join();
    ASSERT_TRUE(returned) << "Drain waited for files queued after it";
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(std::filesystem::file_size(dir.file("mine_" + std::to_string(i))), payload.size()) << i;
    }
}

// The worker has taken the only task off the queue and is in the middle of writing it: Drain waits
// for that file as well, though nothing is left in the queue.
TEST(ParavonFileWriter, DrainWaitsForTheFileBeingWritten) {
    TempDir dir;
    ParavonFileWriter writer(1);
    paravon_test::HeldPipe held(dir.file("held.bin"));
    ASSERT_TRUE(held.ready());
    const std::string payload = held.payload();
    writer.EnqueueTask(held.path(), payload);
    ASSERT_TRUE(paravon_test::waitUntil([&] { return held.filled(); })) << "the worker is writing the file";

    std::atomic<pid_t> drainer{0};
    std::atomic<bool> drained{false};
    std::thread drain([&] {
        drainer = ::gettid();
        writer.Drain();
        drained = true;
    });
    // Drain has come to its wait on the writer, or it has returned: either is for certain.
    const bool decided = paravon_test::waitUntil([&] {
        return drained || (drainer != 0 && paravon_test::waitsInside(drainer, paravon_test::bytesOf(writer)));
    });
    EXPECT_TRUE(decided);
    EXPECT_FALSE(drained) << "Drain returned while the file was still being written";
    const std::string read = held.readToEnd();
    drain.join();
    EXPECT_EQ(read.size(), payload.size());
}

// A tally names the files its own thread queued while it lived, the innermost one only when nested.
TEST(ParavonFileIo, ATallyNamesTheFilesItsThreadQueued) {
    TempDir dir;
    ParavonFileIo io;
    std::string xml = "<x/>";
    std::string bytes = "jpeg";
    const TResultContainer result = container(6, &xml, &bytes);
    std::vector<std::string> outerNames;
    std::vector<std::string> innerNames;
    {
        const ParavonFileIo::Tally outer;
        io.WriteImageContainerAsync(dir.path(), "Portrait_0", ZAVO_OutputFormat_ImageFile, result);
        io.WriteImageContainerAsync(dir.path(), "empty", ZAVO_OutputFormat_JSON,
                                    container(6, nullptr, nullptr));
        std::thread([&] {
            io.WriteBufferAsync(dir.file("elsewhere.txt"), std::string("other thread"));
        }).join();
        {
            const ParavonFileIo::Tally inner;
            io.WriteContainerAsync(dir.path(), result, ZAVO_OutputFormat_XML);
            innerNames = inner.Names();
        }
        io.WriteBufferAsync(dir.file("file_0_6.jpg"), std::vector<unsigned char>{1, 2});
        outerNames = outer.Names();
    }
    io.WriteBufferAsync(dir.file("after.txt"), std::string("no tally"));
    EXPECT_EQ(outerNames, (std::vector<std::string>{"Portrait_0.jpg", "file_0_6.jpg"}));
    EXPECT_EQ(innerNames, (std::vector<std::string>{"data_6.xml"}));
}

TEST(ParavonFileWriter, WithoutWorkersNothingIsWritten) {
    TempDir dir;
    {
        // Nobody would make room: past the bound nothing waits either.
        ParavonFileWriter writer(0, 1, 1 << 20, std::chrono::hours(1));
        writer.EnqueueTask(dir.file("a.txt"), std::string("a"));
        writer.EnqueueTask(dir.file("b.txt"), std::string("b"));
        writer.Drain();  // returns although the task is never served
    }
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

// The files waiting to be written are bounded by count and by bytes (the file being written aside).
// The worker is kept inside the write of a first file (a pipe nobody reads yet) while the queue
// fills: the task that does not fit waits inside the writer until the worker takes the next one,
// then goes in; nothing is dropped and the order holds. A payload larger than the byte bound goes
// in alone, at once, into an empty queue. The room wait outlasts the bound of the waits here, so
// only a wake when the worker takes a file lets the producer in within it.
TEST(ParavonFileWriter, AProducerWaitsForRoomWhileTheQueueIsFull) {
    struct Case {
        const char* name;
        std::size_t maxTasks;
        std::size_t maxBytes;
        std::vector<std::size_t> fitting;  // sizes queued at once
        std::size_t waiting;               // the size that has to wait
    } cases[] = {
        {"by count", 3, 1 << 20, {10, 10, 10}, 10},
        {"by bytes", 100, 1000, {400, 400}, 400},
        {"a payload over the byte bound alone", 100, 1000, {5000}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ParavonFileWriter writer(1, c.maxTasks, c.maxBytes, std::chrono::seconds(60));
        paravon_test::HeldPipe held(dir.file("held.bin"));
        ASSERT_TRUE(held.ready());
        writer.EnqueueTask(held.path(), held.payload());
        ASSERT_TRUE(paravon_test::waitUntil([&] { return held.filled(); }))
            << "the worker is writing the file";
        std::vector<std::string> payloads;
        for (const std::size_t size : c.fitting) {
            payloads.push_back(std::string(size, static_cast<char>('a' + payloads.size())));
            writer.EnqueueTask(dir.file(std::to_string(payloads.size())), payloads.back());
        }
        payloads.push_back(std::string(c.waiting, 'z'));

        std::atomic<pid_t> producer{0};
        std::atomic<bool> queued{false};
        std::thread produce([&] {
            producer = ::gettid();
            writer.EnqueueTask(dir.file(std::to_string(payloads.size())), payloads.back());
            queued = true;
        });
        const bool decided = paravon_test::waitUntil([&] {
            return queued ||
                   (producer != 0 && paravon_test::waitsInside(producer, paravon_test::bytesOf(writer)));
        });
        EXPECT_TRUE(decided);
        EXPECT_FALSE(queued) << "queued past the bound while the worker was held";
        held.readToEnd();
        EXPECT_TRUE(paravon_test::waitUntil([&] { return queued.load(); }))
            << "woken when the worker took the next file";
        produce.join();
        writer.Drain();
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            EXPECT_EQ(readFile(dir.file(std::to_string(i + 1))), payloads[i]) << i + 1;
        }
    }
}

// A producer waits for room only so long: the worker held in the middle of a file, the next task
// past the bound is queued anyway once the room wait has passed, logged, and written later.
TEST(ParavonFileWriter, AFullQueueTakesTheTaskAnywayOnceTheRoomWaitHasPassed) {
    TempDir dir;
    paravon_test::LogCapture log;
    ParavonFileWriter writer(1, 1, 1 << 20, std::chrono::milliseconds(50));
    paravon_test::HeldPipe held(dir.file("held.bin"));
    ASSERT_TRUE(held.ready());
    writer.EnqueueTask(held.path(), held.payload());
    ASSERT_TRUE(paravon_test::waitUntil([&] { return held.filled(); })) << "the worker is writing the file";
    writer.EnqueueTask(dir.file("first"), std::string("first"));
    writer.EnqueueTask(dir.file("second"), std::string("second"));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "The file queue is full (1 files, 5 bytes) and nothing was written for 50 "
                               "ms: a file is queued past its bounds"});
    held.readToEnd();
    writer.Drain();
    EXPECT_EQ(readFile(dir.file("first")), "first");
    EXPECT_EQ(readFile(dir.file("second")), "second");
}

TEST(ParavonFileWriter, ResultFilesAreForTheServiceAndItsGroup) {
    TempDir dir;
    const std::string target = dir.file("elsewhere.txt");
    paravon_test::writeFile(target, std::string("keep"));
    ASSERT_EQ(::symlink(target.c_str(), dir.file("auth.json").c_str()), 0);
    const mode_t before = ::umask(022);
    {
        ParavonFileWriter writer(1);
        writer.EnqueueTask(dir.file("data_3.xml"), std::string("<x/>"));
        writer.EnqueueTask(dir.file("auth.json"), std::string("{}"));
    }
    ::umask(before);
    struct stat status {};
    ASSERT_EQ(::stat(dir.file("data_3.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // A link planted under a result's name is not written through.
    EXPECT_EQ(readFile(target), "keep");
}

}  // namespace
