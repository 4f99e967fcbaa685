// A client of the service written against nanomsg's C interface alone, as a client in another
// language talks to it: one REQ socket, each request sent as its bytes with no terminating zero, and
// each reply printed as the hexadecimal of its bytes, one reply a line. The options set what a client
// of its own may set on its socket: the resend interval (to show what a request that stays
// unanswered longer than that becomes), the receive time-out, and the largest reply it takes
// (nanomsg's default is 1 MiB; -1 takes any size). With --times each reply's line ends in a blank and
// the milliseconds from sending the request to its reply. With --go-on a request that got no reply
// does not end the run: the next is sent on the same socket.
//   wire_client ENDPOINT [--resend-ms MS] [--timeout-ms MS] [--max-size BYTES] [--times] [--go-on] REQUEST...
// Exit status 0 when every request was answered (within two minutes unless --timeout-ms says
// otherwise), 1 otherwise.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Generous: a request may wait behind others for a long time on a busy machine.
constexpr int kReceiveTimeoutMs = 120000;

void printHex(const char* bytes, int length) {
    for (int i = 0; i < length; ++i) {
        std::printf("%02x", static_cast<unsigned char>(bytes[i]));
    }
}

bool setOption(int socket, int level, int option, int value, const char* name) {
    if (nn_setsockopt(socket, level, option, &value, sizeof value) < 0) {
        std::fprintf(stderr, "wire_client: %s: %s\n", name, nn_strerror(nn_errno()));
        return false;
    }
    return true;
}

}  // namespace

// nanomsg 1.1 keeps the replies to the copies of a request that its REQ socket sent again, and
// drops them without freeing them. Those blocks are the library's, not this program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:nn_chunk_alloc\n";
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: wire_client ENDPOINT [--resend-ms MS] [--timeout-ms MS] [--max-size BYTES] [--times] "
            "[--go-on] REQUEST...\n");
        return 2;
    }
    const int socket = nn_socket(AF_SP, NN_REQ);
    if (socket < 0) {
        std::fprintf(stderr, "wire_client: %s\n", nn_strerror(nn_errno()));
        return 1;
    }
    int timeoutMs = kReceiveTimeoutMs;
    bool times = false;
    bool goOn = false;
    int first = 2;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--times") {
            times = true;
        } else if (option == "--go-on") {
            goOn = true;
        } else if ((option == "--resend-ms" || option == "--timeout-ms" || option == "--max-size") &&
                   first + 1 < argc) {
            const int value = std::atoi(argv[++first]);
            if (option == "--timeout-ms") {
                timeoutMs = value;
            } else if (option == "--resend-ms"
                           ? !setOption(socket, NN_REQ, NN_REQ_RESEND_IVL, value, "resend interval")
                           : !setOption(socket, NN_SOL_SOCKET, NN_RCVMAXSIZE, value, "largest reply")) {
                return 1;
            }
        } else {
            break;
        }
    }
    if (!setOption(socket, NN_SOL_SOCKET, NN_RCVTIMEO, timeoutMs, "receive time-out")) {
        return 1;
    }
    if (nn_connect(socket, argv[1]) < 0) {
        std::fprintf(stderr, "wire_client: %s\n", nn_strerror(nn_errno()));
        return 1;
    }
    int status = 0;
    for (int i = first; i < argc && (status == 0 || goOn); ++i) {
        const std::string request = argv[i];
        char* reply = nullptr;
        const auto sent = std::chrono::steady_clock::now();
        if (nn_send(socket, request.data(), request.size(), 0) < 0) {
            std::fprintf(stderr, "wire_client: send: %s\n", nn_strerror(nn_errno()));
            status = 1;
        } else if (const int length = nn_recv(socket, &reply, NN_MSG, 0); length < 0) {
            std::fprintf(stderr, "wire_client: no reply to %s: %s\n", request.c_str(), nn_strerror(nn_errno()));
            status = 1;
        } else {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
            printHex(reply, length);
            if (times) {
                std::printf(" %lld", static_cast<long long>(ms.count()));
            }
            std::printf("\n");
            std::fflush(stdout);
            nn_freemsg(reply);
        }
    }
    // The socket is left open for the process's end to close. Copies of a request that its socket
    // sent again are answered too, and nanomsg 1.1 may trip over a reply that comes in while the
    // socket is being closed (an assertion in nn_req_term) or lose track of its memory.
    return status;
}
