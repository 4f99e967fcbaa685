// Tests of the notification sender over private ipc:// endpoints: the bytes that reach nanocat as
// an independent client, the log lines of an exchange, a client that is not there (the message is
// lost, also for later clients), one that never answers, one whose size limit a text passes, the
// resend interval, an endpoint that cannot be used, pushes from many threads, and a signal while
// waiting for the client's answer.
#include "DeviceService/ipc/ipc_push_socket.h"

#include <nanomsg/reqrep.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "notification_sink.h"
#include "support/interrupting_signal.h"
#include "support/tools.h"

// Reads an option of the request socket a push socket holds now (-1 when it holds none).
struct IpcPushSocketInspector {
    static int option(IpcPushSocket& push, int level, int option) {
        std::lock_guard<std::mutex> lock(push.mutex_);
        int value = 0;
        std::size_t length = sizeof value;
        if (!push.socket_ || nn_getsockopt(push.socket_->fd(), level, option, &value, &length) < 0) {
            return -1;
        }
        return value;
    }
    static int resendInterval(IpcPushSocket& push) { return option(push, NN_REQ, NN_REQ_RESEND_IVL); }
    static int receiveTimeout(IpcPushSocket& push) { return option(push, NN_SOL_SOCKET, NN_RCVTIMEO); }
};

namespace {

using paravon_test::LogCapture;
using paravon_test::LogLine;
using Texts = std::vector<std::string>;

constexpr int kShortTimeoutMs = 200;

class PushSocketTest : public ::testing::Test {
protected:
    paravon_test::TempDir dir_;
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    LogCapture log_;
};

TEST_F(PushSocketTest, ClientReceivesTheExactBytes) {
    paravon_test::NanocatSink nanocat(endpoint_, dir_.file("nanocat.out"));
    if (IsSkipped()) {
        return;
    }
    ASSERT_TRUE(nanocat.ready());
    const Texts texts = {
        "OnProcessingStarted&",      "OnResultReadyXML&3&<a x=\"1&2\">\n\tP&lt;UTO</a>",
        std::string("with\0NUL", 8), "\xd0\x9f\xd0\xb0\xd1\x81\xd0\xbf\xd0\xbe\xd1\x80\xd1\x82 \xff",
        std::string(70000, 'x'),
    };
    IpcPushSocket socket(endpoint_, 5000);
    for (const auto& text : texts) {
        socket.Push(text);
    }
    EXPECT_EQ(nanocat.received(), texts);

    // Each exchange logs the text going out, escaped so that it stays on its line, and the client's
    // answer.
    const Texts shown = {
        "OnProcessingStarted&",  "OnResultReadyXML&3&<a x=\"1&2\">\\n\\tP&lt;UTO</a>",
        "with\\u0000NUL",        "\xd0\x9f\xd0\xb0\xd1\x81\xd0\xbf\xd0\xbe\xd1\x80\xd1\x82 \\xFF",
        std::string(70000, 'x'),
    };
    const auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[2 * i].level, el::Level::Info);
        EXPECT_EQ(lines[2 * i].text, "<IpcPushSocket> notification ---> : " + shown[i]);
        EXPECT_EQ(lines[2 * i + 1].level, el::Level::Info);
        EXPECT_EQ(lines[2 * i + 1].text, "<IpcPushSocket> <--- ACK");
    }
}

TEST_F(PushSocketTest, LogFilterDecidesWhatTheLogShows) {
    paravon_test::NotificationSink sink(endpoint_);
    IpcPushSocket socket(endpoint_, 5000);
    socket.SetLogFilter([](const std::string& text) { return "[" + std::to_string(text.size()) + "]"; });
    socket.Push("secret text");
    EXPECT_EQ(sink.received(), Texts{"secret text"});
    EXPECT_EQ(log_.texts(), (Texts{"<IpcPushSocket> notification ---> : [11]", "<IpcPushSocket> <--- ACK"}));
}

// Whatever the filter gives and whatever the client answers, each goes into the log on its one line.
TEST_F(PushSocketTest, FilteredTextsAndAnswersAreEscaped) {
    nn::socket client(AF_SP, NN_REP);
    client.bind(endpoint_.c_str());
    std::thread answering([&client] {
        void* message = nullptr;
        if (client.recv(&message, NN_MSG, 0) >= 0) {
            nn_freemsg(message);
            const std::string answer = "ACK\n2026-12-17 10:00:00,000 INFO [default] FORGED";
            client.send(answer.data(), answer.size(), 0);
        }
    });
    IpcPushSocket socket(endpoint_, 5000);
    socket.SetLogFilter([](const std::string& text) { return text + "\r\n"; });
    socket.Push("OnResultReady&3");
    answering.join();
    EXPECT_EQ(log_.texts(),
              (Texts{"<IpcPushSocket> notification ---> : OnResultReady&3\\r\\n",
                     "<IpcPushSocket> <--- ACK\\n2026-12-17 10:00:00,000 INFO [default] FORGED"}));
}

TEST_F(PushSocketTest, WithoutClientTheNotificationIsLoggedAndLost) {
    IpcPushSocket socket(endpoint_, kShortTimeoutMs);
    socket.Push("OnProcessingStarted&");
    const std::vector<std::pair<el::Level, std::string>> expected = {
        {el::Level::Info, "<IpcPushSocket> notification ---> : OnProcessingStarted&"},
        {el::Level::Error, "<IpcPushSocket> recv2() returned: -1"},
        {el::Level::Error, "Can't confirm that PUSH notification was processed"},
        {el::Level::Error, "Aborting notification..."},
    };
    const auto lines = log_.lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i].first) << i;
        EXPECT_EQ(lines[i].text, expected[i].second) << i;
    }

    // A client that binds later gets the next notification only: the lost one is not resent
    // behind it.
    paravon_test::NotificationSink sink(endpoint_);
    socket.Push("OnProcessingFinished&");
    EXPECT_EQ(sink.received(), Texts{"OnProcessingFinished&"});
}

// A client that receives the notification but never answers: the sender logs it lost, though the
// client has it, and cannot tell.
TEST_F(PushSocketTest, ClientThatNeverAnswersTimesOutThoughTheNotificationReachedIt) {
    // A reply socket that receives, on a thread of its own, but never answers.
    nn::socket silent(AF_SP, NN_REP);
    const int waitMs = 20000;
    silent.setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &waitMs, sizeof waitMs);
    silent.bind(endpoint_.c_str());
    std::string received;
    std::thread client([&] {
        void* data = nullptr;
        const int length = nn_recv(silent.fd(), &data, NN_MSG, 0);
        if (length >= 0) {
            received.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
            nn_freemsg(data);
        }
    });
    // Long enough for the text to be delivered however busy the machine.
    IpcPushSocket socket(endpoint_, 2000);
    socket.Push("first");
    client.join();
    const Texts texts = log_.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "Can't confirm that PUSH notification was processed");
    EXPECT_EQ(texts[3], "Aborting notification...");
    EXPECT_EQ(received, "first") << "the notification logged lost did not reach the client";
}

// A listener over nanomsg that keeps its default size limit (1 MiB) takes no message of more than
// 1,048,572 bytes: the four bytes of the request's id travel with the text. A longer notification
// never reaches it; the sender waits out its time-out and logs it lost, as for a client that is not
// there, and the next notification arrives as usual.
TEST_F(PushSocketTest, ANotificationOverTheListenersSizeLimitIsLostAndTheNextArrives) {
    paravon_test::NotificationSink sink(endpoint_);
    // Long enough for the largest text to be delivered however busy the machine.
    IpcPushSocket socket(endpoint_, 3000);
    constexpr std::size_t kLargest = (std::size_t{1} << 20) - 4;
    const std::string fits = "OnResultReadyXML&3&" + std::string(kLargest - 19, 'x');
    const std::string over = fits + "x";
    socket.Push(fits);
    socket.Push(over);
    socket.Push("OnProcessingFinished&");
    std::vector<std::size_t> sizes;
    for (const auto& text : sink.received()) {
        sizes.push_back(text.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kLargest, 21}));
    const Texts texts = log_.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Aborting notification..."), 1);
    EXPECT_EQ(sink.received().back(), "OnProcessingFinished&");
}

// A request socket resends its request on the same connection whenever its resend interval passes
// without a reply (a minute unless set), and the client cannot tell the copy from a second
// notification. The interval lies beyond the wait for the client's answer, whatever that wait, also
// on the socket that replaces one whose notification went unanswered, which keeps the wait it was
// given. (Seeing the copy itself would take nanomsg's minute: the options are read instead, and
// compared with the interval the sender sets, which nanomsg's default of a minute is not.)
TEST_F(PushSocketTest, ANotificationIsNotResentWithinTheWaitForItsAnswer) {
    for (const int timeoutMs : {kShortTimeoutMs, IpcPushSocket::kReceiveTimeoutMs, 60000, 120000, 3600000}) {
        SCOPED_TRACE(timeoutMs);
        IpcPushSocket socket(endpoint_, timeoutMs);
        EXPECT_EQ(IpcPushSocketInspector::resendInterval(socket), IpcPushSocket::kResendIntervalMs);
        EXPECT_GT(IpcPushSocketInspector::resendInterval(socket), timeoutMs);
        EXPECT_EQ(IpcPushSocketInspector::receiveTimeout(socket), timeoutMs);
    }
    IpcPushSocket socket(endpoint_, kShortTimeoutMs);
    socket.Push("OnProcessingStarted&");  // nobody answers: the socket is replaced
    ASSERT_EQ(log_.texts().back(), "Aborting notification...");
    EXPECT_EQ(IpcPushSocketInspector::resendInterval(socket), IpcPushSocket::kResendIntervalMs);
    EXPECT_EQ(IpcPushSocketInspector::receiveTimeout(socket), kShortTimeoutMs);
}

TEST_F(PushSocketTest, UnusableEndpointIsLogged) {
    IpcPushSocket socket("nonsense://nowhere", kShortTimeoutMs);
    socket.Push("OnProcessingStarted&");
    socket.Push("OnProcessingFinished&");
    const auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, el::Level::Error);
        EXPECT_EQ(line.text, "<IpcPushSocket> error: Protocol not supported");
    }
}

TEST_F(PushSocketTest, PushesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    paravon_test::NotificationSink sink(endpoint_);
    IpcPushSocket socket(endpoint_, 5000);
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&socket, t] {
            for (int i = 0; i < kEach; ++i) {
                socket.Push("OnNotificationOptical&" + std::to_string(t) + "&" + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const Texts received = sink.received();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kEach));
    for (int t = 0; t < kThreads; ++t) {
        Texts ofThread;
        std::copy_if(received.begin(), received.end(), std::back_inserter(ofThread),
                     [t](const std::string& text) {
                         return text.rfind("OnNotificationOptical&" + std::to_string(t) + "&", 0) == 0;
                     });
        Texts expected;
        for (int i = 0; i < kEach; ++i) {
            expected.push_back("OnNotificationOptical&" + std::to_string(t) + "&" + std::to_string(i));
        }
        EXPECT_EQ(ofThread, expected) << t;
    }
    for (const auto& text : log_.texts()) {
        EXPECT_EQ(text.find("error"), std::string::npos) << text;
    }
}

TEST_F(PushSocketTest, SignalWhileWaitingForTheAnswerStillGetsIt) {
    using namespace std::chrono_literals;
    paravon_test::InterruptingSignal signal;
    nn::socket client(AF_SP, NN_REP);
    const int clientTimeoutMs = 20000;
    client.setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &clientTimeoutMs, sizeof clientTimeoutMs);
    client.bind(endpoint_.c_str());
    IpcPushSocket socket(endpoint_, 20000);

    std::atomic<pid_t> pusherId{0};
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        pusherId = paravon_test::currentThreadId();
        socket.Push("OnProcessingStarted&");
        pushed = true;
    });
    nn::message notification;
    const int length = client.recv(notification.slot(), NN_MSG, 0);
    ASSERT_EQ(std::string(notification.bytes(), static_cast<std::size_t>(length)), "OnProcessingStarted&");

    // The pusher now waits for the answer; the signal lands there.
    ASSERT_TRUE(paravon_test::InterruptingSignal::waitUntilPolling(pusherId, 20s));
    ASSERT_TRUE(signal.interrupt(pusher.native_handle(), 20s));
    // Either the push gave up, or it waits again for the same answer.
    EXPECT_TRUE(paravon_test::waitUntil(
        [&] { return pushed || paravon_test::InterruptingSignal::isPolling(pusherId); }))
        << "within 20 s of the signal the push neither ended nor waited again for its answer";
    EXPECT_FALSE(pushed) << "the push ended without its answer";
    client.send("ACK", 3, 0);
    pusher.join();

    EXPECT_EQ(log_.texts(), (Texts{"<IpcPushSocket> notification ---> : OnProcessingStarted&",
                                   "<IpcPushSocket> <--- ACK"}));
}

}  // namespace
