// The addon's request socket against a REP peer served on a thread of the test (and nanocat as an
// independent one): byte-exact replies, the log lines, the endpoint checks, the time-out and the
// exchange after it, a stop that ends the wait at once, and a signal that does not.
#include "addon/src/ipc_request_socket.h"

#include <nanomsg/reqrep.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "rep_peer.h"
#include "support/interrupting_signal.h"
#include "support/tools.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

using Peer = paravon_test::RepPeer;

// Each test sends text through an IpcRequestSocket over a Unix socket file in its own temporary
// directory, then compares the reply string and the captured log lines with exact text. The other
// end is a RepPeer thread, a nanocat process, a bare REP socket driven by the test itself, or
// nothing at all. Failures arrive the same way as answers, as a JSON error text in the reply.
// Where a second thread makes the request, the test joins it before it reads the reply.
class RequestSocketTest : public ::testing::Test {
protected:
    paravon_test::TempDir dir_;
    // Built from dir_, so dir_ has to stay declared above it: members are initialised in the order
    // of their declaration.
    std::string endpoint_ = "ipc://" + dir_.file("req.ipc");
    paravon_test::LogCapture log_;

    Texts logged() const { return log_.texts(); }
};

TEST_F(RequestSocketTest, RepliesComeBackByteForByteAndAreLoggedWholeUpTo512Bytes) {
    // The length 5 is given because the first byte is zero, which would otherwise end the text at
    // once.
    std::string edge("\x00\"\\\x01\x7f", 5);
    // Control characters and bytes that are no UTF-8 are written as escapes, on the one line.
    std::string edgeLogged = "\\u0000\"\\\\u0001\\u007F";
    // Each high byte becomes four characters: for 0xAB, b >> 4 picks 'A' and b & 0xF picks 'B',
    // giving \xAB. The quote and the backslash above stay as they are.
    for (int b = 0x80; b <= 0xFF; ++b) {
        edge.push_back(static_cast<char>(b));
        static const char hex[] = "0123456789ABCDEF";
        edgeLogged += std::string("\\x") + hex[b >> 4] + hex[b & 0xF];
    }
    struct Case {
        const char* name;
        std::string reply;
        std::string logged;
    };
    const std::string exact(512, 'x');
    // The limit counts bytes of the reply, not characters of the log line: edge has 5 + 128 = 133
    // bytes and is logged whole, although its escaped form takes 532 characters. At 513 bytes the
    // length replaces the text.
    const Case cases[] = {
        {"zero and high bytes", edge, "<IpcRequestSocket> response <--- : " + edgeLogged},
        {"512 bytes", exact, "<IpcRequestSocket> response <--- : " + exact},
        {"513 bytes", exact + "y", "<IpcRequestSocket> response <--- : [513 bytes]"},
        {"5 MB", std::string(5 << 20, '\xAB'), "<IpcRequestSocket> response <--- : [5242880 bytes]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        // Peer and socket live for one round, so the endpoint is released before the next round
        // binds it again.
        Peer peer(endpoint_, c.reply);
        IpcRequestSocket socket(endpoint_);
        // The old text shows that a reply replaces the string's content and is not appended to it.
        std::string reply = "previous";
        socket.SendRequest("{\"command\":\"GetImages\"}", reply);
        EXPECT_EQ(reply, c.reply);
        const Texts lines = logged();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "<IpcRequestSocket> request ---> : {\"command\":\"GetImages\"}");
        EXPECT_EQ(lines[1], c.logged);
    }
}

TEST_F(RequestSocketTest, RequestsAreLoggedWithDataByLengthAndSecretsMasked) {
    Peer peer(endpoint_, "{\"result\":true}");
    IpcRequestSocket socket(endpoint_);
    std::string reply;
    const std::string longRequest =
        "{\"command\":\"AppendImage\",\"image\":\"" + std::string(2000, 'A') + "\"}";
    socket.SendRequest(longRequest, reply);
    socket.SendRequest(
        "{\"command\":\"SetPropertyValue\",\"property\":\"RFIDPassword\",\"value\":\"408917\"}", reply);
    const Texts lines = logged();
    // Two exchanges log two lines each, so the requests stand at 0 and 2 and their replies at 1
    // and 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "<IpcRequestSocket> request ---> : {\"command\":\"AppendImage\",\"image\":\"[2000 bytes]\"}");
    EXPECT_EQ(lines[2],
              "<IpcRequestSocket> request ---> : "
              "{\"command\":\"SetPropertyValue\",\"property\":\"RFIDPassword\",\"value\":\"***\"}");
    // The service saw the request unchanged.
    EXPECT_EQ(peer.requests().at(1),
              "{\"command\":\"SetPropertyValue\",\"property\":\"RFIDPassword\",\"value\":\"408917\"}");
}

TEST_F(RequestSocketTest, EndpointsThatCannotBeUsedGiveAnErrorReplyAtOnce) {
    paravon_test::writeFile(dir_.file("plain"), std::string("not a socket"));
    struct Case {
        std::string endpoint;
        std::string reply;
    };
    // The first three have no transport prefix. The long one names a path of 5 + 120 = 125
    // characters, more than the 108 bytes a Unix socket address holds on Linux. The last one names
    // an ordinary file.
    const Case cases[] = {
        {"", "{\"error\":\"Invalid argument\"}"},
        {"/tmp/no-transport.ipc", "{\"error\":\"Invalid argument\"}"},
        {"undefined", "{\"error\":\"Invalid argument\"}"},
        {"ipc:///tmp/" + std::string(120, 'x'), "{\"error\":\"File name too long\"}"},
        {"ipc://" + dir_.file("plain"), "{\"error\":\"Operation not permitted\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        log_.clear();
        IpcRequestSocket socket(c.endpoint);
        std::string reply = "previous";
        socket.SendRequest("{}", reply);
        EXPECT_EQ(reply, c.reply);
        // Cuts the message out of the JSON: 10 characters stand before it and 2 after it. "Invalid
        // argument" has 16, so a reply of 28 characters gives substr(10, 16).
        const std::string text = c.reply.substr(10, c.reply.size() - 12);
        EXPECT_EQ(logged(), Texts{"<IpcRequestSocket> error: " + text});
    }
}

TEST_F(RequestSocketTest, WithoutAServiceTheExchangeTimesOutAndTheNextOneSucceedsOnceItListens) {
    // A time-out of 200 ms keeps the wait short, as nothing is bound to the endpoint yet.
    IpcRequestSocket socket(endpoint_, 200);
    std::string reply;
    socket.SendRequest("first", reply);
    EXPECT_EQ(reply, "{\"error\":\"Connection timed out\"}");
    EXPECT_EQ(logged().back(), "<IpcRequestSocket> error: Connection timed out");
    // The failed exchange left no endpoint behind: the request is not delivered late.
    Peer peer(endpoint_, "served");
    socket.SendRequest("second", reply);
    EXPECT_EQ(reply, "served");
    EXPECT_EQ(peer.requests(), Texts{"second"});
}

TEST_F(RequestSocketTest, AStopEndsTheWaitForTheReplyAtOnceAndNothingIsSentAfterIt) {
    // The peer takes the request and never answers.
    Peer peer(endpoint_, [](const std::string&) { return std::optional<std::string>(); });
    IpcRequestSocket socket(endpoint_, 60000);
    std::string reply;
    bool sent = false;
    std::thread requester([&] { sent = socket.SendRequest("first", reply); });
    // The stop must come after the request has gone out. Stopped earlier, the socket would send
    // nothing and SendRequest would return false.
    ASSERT_TRUE(peer.waitForRequests(1, 20s));
    const auto stopped = std::chrono::steady_clock::now();
    socket.Stop();
    requester.join();
    // Far below the 60-second time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
    // True means that the request was sent, even though the reply holds an error.
    EXPECT_TRUE(sent);
    EXPECT_EQ(reply, "{\"error\":\"Connection closed while waiting for the reply\"}");
    EXPECT_EQ(logged().back(), "<IpcRequestSocket> error: Connection closed while waiting for the reply");
    // Once stopped, an exchange sends nothing and leaves the reply alone.
    reply = "untouched";
    EXPECT_FALSE(socket.SendRequest("second", reply));
    EXPECT_EQ(reply, "untouched");
    EXPECT_EQ(peer.requests(), Texts{"first"});
}

TEST_F(RequestSocketTest, NanocatAsTheServiceAnswersThroughTheSocket) {
    if (!paravon_test::haveTool("nanocat")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
    }
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    // The child turns into nanocat. If that fails it leaves through _exit, so it runs no
    // destructors or exit handlers inherited from the test process.
    if (server == 0) {
        ::execlp("nanocat", "nanocat", "--rep", "--bind", endpoint_.c_str(), "--data",
                 "{\"result\":\"from nanocat\"}", "--raw", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The socket file appears once nanocat has bound.
    const bool bound =
        paravon_test::waitUntil([this] { return std::filesystem::exists(dir_.file("req.ipc")); });
    // Not an ASSERT, as that would return here and leave the child running; the kill and waitpid
    // below have to be reached in either case.
    EXPECT_TRUE(bound) << "nanocat did not bind " << endpoint_ << " within 20 s";
    if (bound) {
        IpcRequestSocket socket(endpoint_);
        std::string reply;
        socket.SendRequest("{\"command\":\"Connect\"}", reply);
        EXPECT_EQ(reply, "{\"result\":\"from nanocat\"}");
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

TEST_F(RequestSocketTest, ASignalWhileWaitingForTheReplyStillGetsTheRequestsOwnReply) {
    paravon_test::InterruptingSignal signal;
    nn::socket service(AF_SP, NN_REP);
    // Limits the nn_recv below to 20 seconds, so a request that never comes fails the test instead
    // of hanging it.
    const int timeout = 20000;
    nn_setsockopt(service.fd(), NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout);
    ASSERT_GE(nn_bind(service.fd(), endpoint_.c_str()), 0);
    IpcRequestSocket socket(endpoint_, 20000);
    // Written on the requester's thread before it sends, so the id is set by the time nn_recv
    // below has returned the request.
    std::atomic<pid_t> requesterId{0};
    std::string reply;
    std::thread requester([&] {
        requesterId = paravon_test::currentThreadId();
        socket.SendRequest("{\"command\":\"GetImages\"}", reply);
    });
    void* request = nullptr;
    ASSERT_GE(nn_recv(service.fd(), &request, NN_MSG, 0), 0);
    nn_freemsg(request);
    // The requester waits for the reply: a child process ending now would signal it there.
    ASSERT_TRUE(paravon_test::InterruptingSignal::waitUntilPolling(requesterId, 20s));
    ASSERT_TRUE(signal.interrupt(requester.native_handle(), 20s));
    const std::string own = "{\"result\":0}";
    // The answer goes out after the signal, so a wait that the signal had ended could not have
    // produced this reply.
    nn_send(service.fd(), own.data(), own.size(), 0);
    requester.join();
    EXPECT_EQ(reply, own);
}

}  // namespace
