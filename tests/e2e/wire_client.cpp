// A client of the service written against nanomsg's C interface alone, as a client in another
// language talks to it: one REQ socket, each request sent as its bytes with no terminating zero, and
// each reply printed as the hexadecimal of its bytes, one reply a line. The REQ socket's resend
// interval can be set, to show what a request that stays unanswered longer than that becomes.
//   wire_client ENDPOINT [--resend-ms MS] REQUEST...
// Exit status 0 when every request was answered (within two minutes), 1 otherwise.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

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
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wire_client ENDPOINT [--resend-ms MS] REQUEST...\n");
        return 2;
    }
    const int socket = nn_socket(AF_SP, NN_REQ);
    if (socket < 0) {
        std::fprintf(stderr, "wire_client: %s\n", nn_strerror(nn_errno()));
        return 1;
    }
    int first = 2;
    if (argc > 3 && std::string(argv[2]) == "--resend-ms") {
        const int resendMs = std::atoi(argv[3]);
        if (nn_setsockopt(socket, NN_REQ, NN_REQ_RESEND_IVL, &resendMs, sizeof resendMs) < 0) {
            std::fprintf(stderr, "wire_client: resend interval: %s\n", nn_strerror(nn_errno()));
            return 1;
        }
        first = 4;
    }
    const int timeoutMs = kReceiveTimeoutMs;
    if (nn_setsockopt(socket, NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs) < 0 ||
        nn_connect(socket, argv[1]) < 0) {
        std::fprintf(stderr, "wire_client: %s\n", nn_strerror(nn_errno()));
        return 1;
    }
    int status = 0;
    for (int i = first; i < argc && status == 0; ++i) {
        const std::string request = argv[i];
        char* reply = nullptr;
        if (nn_send(socket, request.data(), request.size(), 0) < 0) {
            std::fprintf(stderr, "wire_client: send: %s\n", nn_strerror(nn_errno()));
            status = 1;
        } else if (const int length = nn_recv(socket, &reply, NN_MSG, 0); length < 0) {
            std::fprintf(stderr, "wire_client: no reply to %s: %s\n", request.c_str(), nn_strerror(nn_errno()));
            status = 1;
        } else {
            printHex(reply, length);
            nn_freemsg(reply);
        }
    }
    nn_close(socket);
    return status;
}
