// The addon's notification socket: binding (and the socket file's mode), a notification answered
// "ACK" (checked with nanocat as the sender), the quiet time-out, a second bind and the reason it
// gives, notifications of several megabytes, the log lines, a stop that ends the wait at once, and
// a signal that does not.
#include "addon/src/ipc_pull_socket.h"

#include <nanomsg/reqrep.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/interrupting_signal.h"
#include "support/tools.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Texts = std::vector<std::string>;

class PullSocketTest : public ::testing::Test {
protected:
    paravon_test::TempDir dir_;
    std::string endpoint_ = "ipc://" + dir_.file("notify.ipc");
    paravon_test::LogCapture log_;
};

// Sends one text as the service does and hands back the answer (empty when none came).
std::string push(const std::string& endpoint, const std::string& text) {
    nn::socket s(AF_SP, NN_REQ);
    const int timeout = 10000;
    nn_setsockopt(s.fd(), NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout);
    nn_connect(s.fd(), endpoint.c_str());
    if (nn_send(s.fd(), text.data(), text.size(), 0) < 0) {
        return {};
    }
    void* data = nullptr;
    const int n = nn_recv(s.fd(), &data, NN_MSG, 0);
    if (n < 0) {
        return {};
    }
    std::string answer(static_cast<const char*>(data), static_cast<std::size_t>(n));
    nn_freemsg(data);
    return answer;
}

TEST_F(PullSocketTest, NothingArrivingEndsAfterTheTimeOutWithoutALogLine) {
    IpcPullSocket socket(endpoint_, 100);
    ASSERT_TRUE(socket.StartPulling());
    nn::message text;
    EXPECT_FALSE(socket.Pull(text));
    EXPECT_EQ(text.data(), nullptr);
    EXPECT_TRUE(log_.texts().empty());

    // What an earlier Pull gave stays as it was.
    std::string answer;
    std::thread sender([&] { answer = push(endpoint_, "OnProcessingStarted&"); });
    bool pulled = false;
    for (const Clock::time_point bound = Clock::now() + 20s; !pulled && Clock::now() < bound;) {
        pulled = socket.Pull(text);
    }
    sender.join();
    ASSERT_TRUE(pulled) << "no notification came within 20 s";
    log_.clear();
    EXPECT_FALSE(socket.Pull(text));
    EXPECT_EQ(text.view(), "OnProcessingStarted&");
    EXPECT_TRUE(log_.texts().empty());
}

TEST_F(PullSocketTest, TheBoundSocketFileIsMode0660) {
    IpcPullSocket socket(endpoint_);
    ASSERT_TRUE(socket.StartPulling());
    struct stat info {};
    ASSERT_EQ(::stat(dir_.file("notify.ipc").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0660u);
}

TEST_F(PullSocketTest, ANotificationIsAnsweredAckAndLoggedXmlResultsByLength) {
    IpcPullSocket socket(endpoint_, 10000);
    ASSERT_TRUE(socket.StartPulling());
    struct Case {
        std::string text;
        std::string logged;
    };
    // A zero byte and a byte that is no UTF-8 are logged as escapes; the text itself comes whole.
    const std::string zero("OnNotificationOptical&\x00\x80", 24);
    const Case cases[] = {
        {"OnProcessingStarted&", "OnProcessingStarted&"},
        {zero, "OnNotificationOptical&\\u0000\\x80"},
        {"OnResultReadyXML&3&<MRZ>P&lt;UTO</MRZ>", "OnResultReadyXML&3&[19 bytes]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log_.clear();
        std::string answer;
        std::thread sender([&] { answer = push(endpoint_, c.text); });
        nn::message text;
        EXPECT_TRUE(socket.Pull(text));
        sender.join();
        EXPECT_EQ(text.view(), c.text);
        EXPECT_EQ(answer, "ACK");
        EXPECT_EQ(log_.texts(), Texts{"<IpcPullSocket> notification <--- : " + c.logged});
    }
    // Pulled into a string, a text comes whole too, zero byte and all.
    std::thread sender([&] { push(endpoint_, zero); });
    std::string copied = "what an earlier notification left";
    EXPECT_TRUE(socket.Pull(copied));
    sender.join();
    EXPECT_EQ(copied, zero);
}

TEST_F(PullSocketTest, NanocatAsTheSenderReadsAck) {
    if (!paravon_test::haveTool("nanocat")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
    }
    IpcPullSocket socket(endpoint_, 10000);
    ASSERT_TRUE(socket.StartPulling());
    paravon_test::CommandResult sent;
    std::thread sender([&] {
        sent = paravon_test::runTool("nanocat --req --connect '" + endpoint_ +
                                     "' --data 'OnProcessingFinished&' --raw --recv-timeout 10");
    });
    nn::message text;
    EXPECT_TRUE(socket.Pull(text));
    sender.join();
    EXPECT_EQ(text.view(), "OnProcessingFinished&");
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.output, "ACK");
}

TEST_F(PullSocketTest, ASecondBindFailsWithItsLogLineAndReason) {
    IpcPullSocket socket(endpoint_);
    ASSERT_TRUE(socket.StartPulling());
    EXPECT_FALSE(socket.StartPulling());
    IpcPullSocket other(endpoint_);
    std::string reason;
    EXPECT_FALSE(other.StartPulling(&reason));
    EXPECT_EQ(reason, "Address already in use");
    EXPECT_EQ(log_.texts(), (Texts{"<IpcPullSocket> can't bind: Address already in use",
                                   "<IpcPullSocket> can't bind: Address already in use"}));
    IpcPullSocket tooLong("ipc:///tmp/" + std::string(120, 'x'));
    EXPECT_FALSE(tooLong.StartPulling(&reason));
    EXPECT_EQ(reason, "File name too long");
    EXPECT_EQ(log_.texts().back(), "<IpcPullSocket> can't bind: File name too long");
}

// nanomsg's default limit of 1 MiB (the text and the four bytes of the request's id that travel
// with it) does not hold here: one byte over it, and a result's XML with a portrait as a reader
// scans it (an 800 x 1000 bitmap in base64, every byte value in it), arrive byte for byte, each
// answered "ACK", and the notification after them arrives as usual.
TEST_F(PullSocketTest, ANotificationOverOneMebibyteArrivesWholeAndSoDoesTheNext) {
    IpcPullSocket socket(endpoint_, 10000);
    ASSERT_TRUE(socket.StartPulling());
    constexpr std::size_t kDefaultLargest = (std::size_t{1} << 20) - 4;
    std::string portrait = "OnResultReadyXML&6&";
    for (std::size_t i = 0; portrait.size() < 3200664; ++i) {
        portrait.push_back(static_cast<char>((i * 7919) >> 3));
    }
    const std::string cases[] = {std::string(kDefaultLargest + 1, 'n'), portrait, "OnProcessingFinished&"};
    for (const auto& sent : cases) {
        SCOPED_TRACE(sent.size());
        std::string answer;
        std::thread sender([&] { answer = push(endpoint_, sent); });
        nn::message text;
        EXPECT_TRUE(socket.Pull(text));
        sender.join();
        EXPECT_EQ(text.size(), sent.size());
        EXPECT_TRUE(text.view() == sent) << "the text arrived changed";
        EXPECT_EQ(answer, "ACK");
    }
}

// A host that goes away stops its socket: the wait under way ends at once, not at the time-out, and
// so does every later one; a notification that is already there is still taken and answered.
TEST_F(PullSocketTest, StopEndsTheWaitAtOnceButTakesANotificationAlreadyThere) {
    IpcPullSocket socket(endpoint_, 60000);
    ASSERT_TRUE(socket.StartPulling());
    std::atomic<pid_t> pullerId{0};
    bool pulled = true;
    const Clock::time_point start = Clock::now();
    std::thread puller([&] {
        pullerId = paravon_test::currentThreadId();
        nn::message text;
        pulled = socket.Pull(text);
    });
    while (pullerId == 0) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(paravon_test::InterruptingSignal::waitUntilPolling(pullerId, 20s));
    socket.Stop();
    puller.join();
    EXPECT_FALSE(pulled);
    EXPECT_LT(Clock::now() - start, 20s);
    nn::message text;
    const Clock::time_point again = Clock::now();
    EXPECT_FALSE(socket.Pull(text));
    EXPECT_LT(Clock::now() - again, 20s);

    std::string answer;
    std::thread sender([&] { answer = push(endpoint_, "OnProcessingFinished&"); });
    // Until it has come, a stopped socket has nothing to take and returns at once.
    bool taken = false;
    for (const Clock::time_point bound = Clock::now() + 20s; !taken && Clock::now() < bound;) {
        taken = socket.Pull(text);
    }
    sender.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(text.view(), "OnProcessingFinished&");
    EXPECT_EQ(answer, "ACK");
}

// node gets SIGCHLD whenever a child process ends; the wait goes on, and the notification that
// comes afterwards is received.
TEST_F(PullSocketTest, ASignalDuringTheWaitDoesNotEndIt) {
    paravon_test::InterruptingSignal signal;
    IpcPullSocket socket(endpoint_, 20000);
    ASSERT_TRUE(socket.StartPulling());
    std::atomic<pid_t> pullerId{0};
    bool pulled = false;
    nn::message text;
    std::thread puller([&] {
        pullerId = paravon_test::currentThreadId();
        pulled = socket.Pull(text);
    });
    while (pullerId == 0) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(paravon_test::InterruptingSignal::waitUntilPolling(pullerId, 20s));
    ASSERT_TRUE(signal.interrupt(puller.native_handle(), 20s));
    const std::string answer = push(endpoint_, "OnImageReady&6&0");
    puller.join();
    EXPECT_TRUE(pulled);
    EXPECT_EQ(text.view(), "OnImageReady&6&0");
    EXPECT_EQ(answer, "ACK");
}

}  // namespace
