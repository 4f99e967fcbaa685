// The client's notification endpoint for the stress runs: acknowledges every notification, as the
// addon does, and prints it on a line of its own (bytes outside printable ASCII as "."), as nanocat
// does for the other runs. At each "OnProcessingFinished&" it also lists the results folder before it
// acknowledges, on a line "files: NAME NAME ..." (in name order, without the service's marker), so that
// a run can check that every file an end wrote was there when the end was announced. With
// ACK_DELAY_MS it answers each notification that long after it came, as a client that is slow to
// acknowledge, which keeps the service's work waiting; FINISH_ACK_DELAY_MS (by default the same)
// does so for each "OnProcessingFinished&", as a slow client that reads its results first. With
// HOLD_FILE it holds the first notification's answer, and so the service, until that file exists:
// it makes HOLD_FILE.held once it holds it, and answers after nine seconds at most (the service
// gives up after ten).
//   finish_listener ENDPOINT RESULTS_FOLDER [ACK_DELAY_MS [FINISH_ACK_DELAY_MS [HOLD_FILE]]]
// Runs until it is stopped by a signal.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr char kFinished[] = "OnProcessingFinished&";
constexpr char kMarker[] = ".paravon-results";
constexpr char kAck[] = "ACK";
constexpr auto kLongestHold = std::chrono::seconds(9);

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

// Makes `file`.held and waits until `file` exists, or the longest hold has passed.
void hold(const std::string& file) {
    std::ofstream(file + ".held").close();
    const auto end = std::chrono::steady_clock::now() + kLongestHold;
    std::error_code error;
    while (!std::filesystem::exists(file, error) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr, "usage: %s ENDPOINT RESULTS_FOLDER [ACK_DELAY_MS [FINISH_ACK_DELAY_MS [HOLD_FILE]]]\n",
                     argv[0]);
        return 2;
    }
    const std::chrono::milliseconds ackDelay(argc >= 4 ? std::atoi(argv[3]) : 0);
    const std::chrono::milliseconds finishAckDelay(argc >= 5 ? std::atoi(argv[4]) : ackDelay.count());
    std::string holdFile = argc == 6 ? argv[5] : "";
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
        nn_freemsg(message);
        if (!holdFile.empty()) {
            hold(holdFile);
            holdFile.clear();
        }
        std::this_thread::sleep_for(finished ? finishAckDelay : ackDelay);
        nn_send(socket, kAck, sizeof kAck - 1, 0);
    }
}
