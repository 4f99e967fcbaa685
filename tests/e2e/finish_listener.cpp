// The client's notification endpoint for the stress runs: acknowledges every notification, as the
// addon does, and prints it on a line of its own (bytes outside printable ASCII as "."), as nanocat
// does for the other runs. At each "OnProcessingFinished&" it also lists the results folder before it
// acknowledges, on a line "files: NAME NAME ..." (in name order, without the service's marker), so that
// a run can check that every file an end wrote was there when the end was announced. Given the two
// delays, it acknowledges each notification that long (milliseconds) after it came, and each
// "OnProcessingFinished&" after the second, as a slow client that reads its results first.
//   finish_listener ENDPOINT RESULTS_FOLDER [ACK_DELAY_MS FINISH_ACK_DELAY_MS]
// Runs until it is stopped by a signal.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr char kFinished[] = "OnProcessingFinished&";
constexpr char kMarker[] = ".paravon-results";
constexpr char kAck[] = "ACK";

std::string printable(const char* bytes, int length) {
    std::string line(bytes, static_cast<std::size_t>(length));
    for (char& c : line) {
        if (c < 0x20 || c > 0x7E) {
            c = '.';
        }
    }
    return line;
}

std::string filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name != kMarker) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    std::string line = "files:";
    for (const auto& name : names) {
        line += " " + name;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s ENDPOINT RESULTS_FOLDER [ACK_DELAY_MS FINISH_ACK_DELAY_MS]\n",
                     argv[0]);
        return 2;
    }
    const auto ackDelay = std::chrono::milliseconds(argc == 5 ? std::atoi(argv[3]) : 0);
    const auto finishAckDelay = std::chrono::milliseconds(argc == 5 ? std::atoi(argv[4]) : 0);
    const int socket = nn_socket(AF_SP, NN_REP);
    // Results' XML texts may be large.
    const int unlimited = -1;
    if (socket < 0 || nn_setsockopt(socket, NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited) < 0 ||
        nn_bind(socket, argv[1]) < 0) {
        std::fprintf(stderr, "cannot bind %s: %s\n", argv[1], nn_strerror(nn_errno()));
        return 1;
    }
    for (;;) {
        char* message = nullptr;
        const int length = nn_recv(socket, &message, NN_MSG, 0);
        if (length < 0) {
            continue;
        }
        std::printf("%s\n", printable(message, length).c_str());
        const bool finished = std::string(message, static_cast<std::size_t>(length)) == kFinished;
        if (finished) {
            std::printf("%s\n", filesIn(argv[2]).c_str());
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(finished ? finishAckDelay : ackDelay);
        nn_freemsg(message);
        nn_send(socket, kAck, sizeof kAck - 1, 0);
    }
}
