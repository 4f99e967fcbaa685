// Tests of the request/reply socket with a handler of the test's own, served on a thread of the
// test over a private ipc:// endpoint: byte-exact transport, the log lines, unanswered and
// failing requests, the reply kept across requests, the socket file's mode, a second bind and a
// signal while waiting. nanocat checks it as a client independent of our code.
#include "DeviceService/ipc/ipc_reply_socket.h"

#include <nanomsg/reqrep.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/interrupting_signal.h"
#include "support/tools.h"

namespace {

// Every mask the process sets while a test watches: the mask is the process's, so an instant in which
// it is opened up is an instant in which other threads create files open to others.
std::mutex g_masksMutex;
std::vector<mode_t> g_masks;

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    {
        std::lock_guard<std::mutex> lock(g_masksMutex);
        g_masks.push_back(mask);
    }
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

using paravon_test::LogCapture;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr int kServerTimeoutMs = 200;

// Whether a socket listens at the file `path`. The file exists from the bind on, a moment before
// the socket listens; a second bind in that moment finds it refusing, takes it for a leftover and
// replaces it.
bool listensAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (probe < 0) {
        return false;
    }
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return listening;
}

// A REQ client that gives up after `timeoutMs`.
class Client {
public:
    Client(const std::string& endpoint, int timeoutMs) : socket_(AF_SP, NN_REQ) {
        socket_.setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
        socket_.connect(endpoint.c_str());
    }

    // The reply, or nothing when none came in time.
    std::optional<std::string> request(const std::string& text) {
        socket_.send(text.data(), text.size(), 0);
        void* message = nullptr;
        try {
            const int length = socket_.recv(&message, NN_MSG, 0);
            std::string reply(static_cast<const char*>(message), static_cast<std::size_t>(length));
            nn_freemsg(message);
            return reply;
        } catch (const nn::exception& e) {
            EXPECT_EQ(e.num(), ETIMEDOUT);
            return std::nullopt;
        }
    }

private:
    nn::socket socket_;
};

class ReplySocketTest : public ::testing::Test {
protected:
    ReplySocketTest() : endpoint_("ipc://" + dir_.file("reqrep.ipc")), socket_(endpoint_, kServerTimeoutMs) {}

    void SetUp() override {
        server_ = std::thread([this] { listened_ = socket_.StartListening(handler_); });
        // Serving has begun once the endpoint's socket file accepts connections.
        ASSERT_TRUE(paravon_test::waitUntil([this] { return listensAt(dir_.file("reqrep.ipc")); }))
            << "the reply socket did not come to listen at " << endpoint_ << " within 20 s";
    }

    void TearDown() override {
        socket_.Stop();
        server_.join();
        EXPECT_TRUE(listened_);
    }

    // The request and reply lines logged so far.
    Texts trafficLines() const {
        Texts lines;
        for (const auto& text : log_.texts()) {
            if (text.rfind("<IpcReplySocket> request", 0) == 0 ||
                text.rfind("<IpcReplySocket> reply", 0) == 0) {
                lines.push_back(text);
            }
        }
        return lines;
    }

    paravon_test::TempDir dir_;
    LogCapture log_;
    std::string endpoint_;
    IpcReplySocket socket_;
    std::vector<std::string> received_;
    // Echoes, except as a test says otherwise; runs on the server thread, one request at a time.
    std::function<bool(const std::string&, std::string&)> respond_ = [](const std::string& request,
                                                                        std::string& reply) {
        reply = request;
        return true;
    };
    IpcReplySocket::Handler handler_ = [this](const std::string& request, std::string& reply) {
        received_.push_back(request);
        return respond_(request, reply);
    };
    bool listened_ = false;
    std::thread server_;
};

TEST_F(ReplySocketTest, RepliesByteForByteAndLogsBothWays) {
    Client client(endpoint_, 5000);
    const std::string withNul("{\"command\":\"A\"}\0tail", 20);
    EXPECT_EQ(client.request(withNul), withNul);
    EXPECT_EQ(received_, Texts{withNul}) << "the handler gets the whole message, NUL and all";

    // Replies up to 512 bytes are logged whole, longer ones by their length.
    const std::string reply512(512, 'r');
    const std::string reply513(513, 'r');
    EXPECT_EQ(client.request(reply512), reply512);
    EXPECT_EQ(client.request(reply513), reply513);
    // Only the first 1024 characters of a request reach the log.
    const std::string long5000 = std::string(1024, 'a') + std::string(3976, 'b');
    EXPECT_EQ(client.request(long5000), long5000);
    EXPECT_EQ(received_.back(), long5000);

    // A NUL byte is written as an escape, so nothing after it is lost.
    EXPECT_EQ(trafficLines(), (Texts{
                                  "<IpcReplySocket> request <--- : {\"command\":\"A\"}\\u0000tail",
                                  "<IpcReplySocket> reply ---> : {\"command\":\"A\"}\\u0000tail",
                                  "<IpcReplySocket> request <--- : " + reply512,
                                  "<IpcReplySocket> reply ---> : " + reply512,
                                  "<IpcReplySocket> request <--- : " + std::string(513, 'r'),
                                  "<IpcReplySocket> reply ---> : [513 bytes]",
                                  "<IpcReplySocket> request <--- : " + std::string(1024, 'a'),
                                  "<IpcReplySocket> reply ---> : [5000 bytes]",
                              }));
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.level, el::Level::Info) << line.text;
    }
}

TEST_F(ReplySocketTest, UnansweredAndFailingRequestsDoNotStopServing) {
    respond_ = [](const std::string& request, std::string& reply) {
        if (request == "throw") {
            throw std::runtime_error("handler failed");
        }
        reply = "ok:" + request;
        return request != "silent";
    };
    Client client(endpoint_, 500);
    EXPECT_EQ(client.request("silent"), std::nullopt);
    EXPECT_EQ(client.request("next"), "ok:next");
    EXPECT_EQ(client.request("throw"), std::nullopt);
    EXPECT_EQ(client.request("after"), "ok:after");
    EXPECT_EQ(trafficLines(), (Texts{
                                  "<IpcReplySocket> request <--- : silent",
                                  "<IpcReplySocket> request <--- : next",
                                  "<IpcReplySocket> reply ---> : ok:next",
                                  "<IpcReplySocket> request <--- : throw",
                                  "<IpcReplySocket> request <--- : after",
                                  "<IpcReplySocket> reply ---> : ok:after",
                              }));
    bool failureLogged = false;
    for (const auto& line : log_.lines()) {
        failureLogged |=
            line.level == el::Level::Error && line.text == "<IpcReplySocket> error: handler failed";
    }
    EXPECT_TRUE(failureLogged);
}

// The reply is kept from one request to the next: the handler gets it empty but with the room of
// the replies before, so a reply of megabytes needs no fresh memory; one that grew past the kept
// size is let go once it is sent.
TEST_F(ReplySocketTest, TheReplyKeepsItsRoomUpToTheKeptSizeAndLetsGoOfLarger) {
    constexpr std::size_t kKept = IpcReplySocket::kKeptReplyCapacity;
    struct Entry {
        bool empty;
        std::size_t capacity;
    };
    std::vector<Entry> entries;
    respond_ = [&entries](const std::string& request, std::string& reply) {
        entries.push_back({reply.empty(), reply.capacity()});
        reply.assign(std::stoul(request), 'r');
        return true;
    };
    nn::socket client(AF_SP, NN_REQ);
    const int unlimited = -1;
    const int timeoutMs = 20000;
    client.setsockopt(NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited);
    client.setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
    client.connect(endpoint_.c_str());
    const std::size_t sizes[] = {kKept / 2, 10, kKept + 1, 10};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string request = std::to_string(size);
        client.send(request.data(), request.size(), 0);
        nn::message reply;
        ASSERT_EQ(client.recv(reply.slot(), NN_MSG, 0), static_cast<int>(size)) << "no reply within 20 s";
        EXPECT_TRUE(std::all_of(reply.bytes(), reply.bytes() + size, [](char c) { return c == 'r'; }));
    }
    ASSERT_EQ(entries.size(), 4u);
    for (const Entry& entry : entries) {
        EXPECT_TRUE(entry.empty);
    }
    // Kept after the reply of half the kept size, and after the short one behind it.
    EXPECT_GE(entries[1].capacity, kKept / 2);
    EXPECT_GE(entries[2].capacity, kKept / 2);
    // Let go after the one past the kept size.
    EXPECT_LT(entries[3].capacity, kKept / 2);
}

TEST_F(ReplySocketTest, IdleServiceLogsEachTimeOutAndKeepsServing) {
    const auto idleLines = [](const std::vector<paravon_test::LogLine>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const paravon_test::LogLine& line) {
            return line.text == "<IpcReplySocket> srv part: Connection timed out";
        });
    };
    // Two time-outs in a row, however slowly a loaded machine gets there.
    ASSERT_TRUE(log_.waitFor([&](const auto& lines) { return idleLines(lines) >= 2; }, 60s));
    for (const auto& line : log_.lines()) {
        if (line.text == "<IpcReplySocket> srv part: Connection timed out") {
            EXPECT_EQ(line.level, el::Level::Info);
        }
    }
    Client client(endpoint_, 5000);
    EXPECT_EQ(client.request("still here"), "still here");
}

TEST_F(ReplySocketTest, SocketFileIsForOwnerAndGroupOnly) {
    Client client(endpoint_, 5000);
    ASSERT_EQ(client.request("served"), "served");
    struct stat status {};
    ASSERT_EQ(::stat(dir_.file("reqrep.ipc").c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0660u);
}

TEST_F(ReplySocketTest, SecondBindFailsAndTheFirstKeepsServing) {
    el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);
    IpcReplySocket second(endpoint_, kServerTimeoutMs);
    EXPECT_FALSE(second.StartListening([](const std::string&, std::string&) { return true; }));
    bool fatalLogged = false;
    for (const auto& line : log_.lines()) {
        fatalLogged |= line.level == el::Level::Fatal &&
                       line.text == "<IpcReplySocket> can't bind: Address already in use";
    }
    EXPECT_TRUE(fatalLogged);
    Client client(endpoint_, 5000);
    EXPECT_EQ(client.request("first"), "first");
}

TEST_F(ReplySocketTest, LogFiltersDecideWhatTheLinesShow) {
    socket_.SetLogFilters(
        [](const std::string& text, std::string& replacement) {
            if (text == "secret") {
                replacement = "***";
                return IpcReplySocket::LogShow::Replacement;
            }
            return IpcReplySocket::LogShow::Text;
        },
        [](const std::string& text, std::string& replacement) {
            if (text == "x") {
                // A masked reply is longer than the short reply it stands for, and shown whole.
                replacement = "{\"result\":\"***\"}";
                return IpcReplySocket::LogShow::Replacement;
            }
            return text == "secret" ? IpcReplySocket::LogShow::Length : IpcReplySocket::LogShow::Text;
        });
    Client client(endpoint_, 5000);
    EXPECT_EQ(client.request("secret"), "secret");
    EXPECT_EQ(client.request("plain"), "plain");
    EXPECT_EQ(client.request("x"), "x");
    EXPECT_EQ(trafficLines(), (Texts{
                                  "<IpcReplySocket> request <--- : ***",
                                  "<IpcReplySocket> reply ---> : [6 bytes]",
                                  "<IpcReplySocket> request <--- : plain",
                                  "<IpcReplySocket> reply ---> : plain",
                                  "<IpcReplySocket> request <--- : x",
                                  "<IpcReplySocket> reply ---> : {\"result\":\"***\"}",
                              }));
}

// A request or reply with line breaks, terminal controls or bytes that are not UTF-8 stays on its
// one line, however the owner's filter answers: it cannot forge further log lines.
TEST_F(ReplySocketTest, EveryRequestAndReplyIsOneEscapedLine) {
    const std::string forged = "not json\n2026-12-17 10:00:00,000 INFO [default] FORGED\r\x1b[2J\xff";
    const std::string escaped = "not json\\n2026-12-17 10:00:00,000 INFO [default] FORGED\\r\\u001B[2J\\xFF";
    Client client(endpoint_, 5000);
    EXPECT_EQ(client.request(forged), forged);
    socket_.SetLogFilters(
        [](const std::string& text, std::string& replacement) {
            replacement = "shown:" + text;
            return IpcReplySocket::LogShow::Replacement;
        },
        [](const std::string&, std::string&) { return IpcReplySocket::LogShow::Text; });
    EXPECT_EQ(client.request(forged), forged);
    EXPECT_EQ(trafficLines(), (Texts{
                                  "<IpcReplySocket> request <--- : " + escaped,
                                  "<IpcReplySocket> reply ---> : " + escaped,
                                  "<IpcReplySocket> request <--- : shown:" + escaped,
                                  "<IpcReplySocket> reply ---> : " + escaped,
                              }));
}

TEST_F(ReplySocketTest, NanocatIsServed) {
    if (!paravon_test::haveTool("nanocat")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
    }
    const auto result = paravon_test::runTool("nanocat --req --connect '" + endpoint_ +
                                              "' --data 'hello from nanocat' --raw --recv-timeout 5");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, "hello from nanocat");
    EXPECT_EQ(received_, Texts{"hello from nanocat"});
}

TEST_F(ReplySocketTest, SignalWhileWaitingForARequestIsNoError) {
    paravon_test::InterruptingSignal signal;
    std::atomic<pid_t> serverId{0};
    respond_ = [&serverId](const std::string& request, std::string& reply) {
        serverId = paravon_test::currentThreadId();
        reply = request;
        return true;
    };
    Client client(endpoint_, 5000);
    ASSERT_EQ(client.request("first"), "first");
    ASSERT_TRUE(paravon_test::InterruptingSignal::waitUntilPolling(serverId, 20s));
    ASSERT_TRUE(signal.interrupt(server_.native_handle(), 20s));
    EXPECT_EQ(client.request("after the signal"), "after the signal");
    for (const auto& line : log_.lines()) {
        EXPECT_NE(line.level, el::Level::Error) << line.text;
    }
}

}  // namespace

TEST(ReplySocketMaskTest, BindingNeverOpensTheProcessMask) {
    paravon_test::TempDir dir;
    const mode_t before = ::umask(022);
    {
        std::lock_guard<std::mutex> lock(g_masksMutex);
        g_masks.clear();
    }
    IpcReplySocket socket("ipc://" + dir.file("mask.ipc"), kServerTimeoutMs);
    bool listened = false;
    std::thread server(
        [&] { listened = socket.StartListening([](const std::string&, std::string&) { return false; }); });
    EXPECT_TRUE(paravon_test::waitUntil([&] { return std::filesystem::exists(dir.file("mask.ipc")); }))
        << "the reply socket did not bind " << dir.file("mask.ipc") << " within 20 s";
    socket.Stop();
    server.join();
    EXPECT_TRUE(listened);
    std::vector<mode_t> masks;
    {
        std::lock_guard<std::mutex> lock(g_masksMutex);
        masks = g_masks;
    }
    ::umask(before);
    // Each mask set keeps what the process's mask withheld, and the mask ends as it was.
    for (const mode_t mask : masks) {
        EXPECT_EQ(mask & 022, 022u) << std::oct << mask;
    }
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back(), 022u);
    struct stat status {};
    ASSERT_EQ(::stat(dir.file("mask.ipc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
}
