// The sink polls with a short receive time-out so that it can stop promptly.
#include "notification_sink.h"

#include <fcntl.h>
#include <nanomsg/reqrep.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <utility>

#include "support/tools.h"

// Handed to posix_spawnp below, so that nanocat runs with the test program's own environment.
extern char** environ;

namespace paravon_test {

namespace {

// Bounds each receive, so the serving thread looks at stop_ again after at most about 50 ms of
// silence.
constexpr int kPollMs = 50;
constexpr char kAck[] = "ACK";

// Waits until the ipc endpoint's socket file exists, that is until the bind is complete.
bool waitForSocketFile(const std::string& endpoint) {
    const std::string file = endpoint.substr(sizeof "ipc://" - 1);
    // 500 rounds of 10 ms make the 5 s that the constructor's failure message names. Only
    // existence is tested, so a file already at that path ends the wait at once.
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(file)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One line of nanocat's hex output, "\x4f\x6e...", as the bytes it stands for.
std::string fromHexLine(const std::string& line) {
    std::string bytes;
    // Each step moves 4 characters, the length of one escape: "\x4f\x6e" gives 0x4f, then 0x6e.
    // Other text is passed over.
    for (std::size_t i = line.find("\\x"); i != std::string::npos; i = line.find("\\x", i + 4)) {
        bytes.push_back(static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

NotificationSink::NotificationSink(const std::string& endpoint) : socket_(AF_SP, NN_REP) {
    socket_.setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &kPollMs, sizeof kPollMs);
    socket_.bind(endpoint.c_str());
    if (!waitForSocketFile(endpoint)) {
        ADD_FAILURE() << "the notification sink did not bind " << endpoint << " within 5 s";
    }
    // Started last, when the socket is set up, and also after a failed wait, so the destructor has
    // a thread to join.
    thread_ = std::thread(&NotificationSink::Serve, this);
}

NotificationSink::~NotificationSink() {
    // The flag must be set before the join, or Serve would loop forever. A look still running is
    // waited for, so it must be able to end.
    stop_ = true;
    thread_.join();
}

std::vector<std::string> NotificationSink::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void NotificationSink::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

void NotificationSink::onReceipt(std::function<void(const std::string& text)> look) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Serve may already have copied the previous look and can still run it once after this
    // returns.
    look_ = std::move(look);
}

void NotificationSink::Serve() {
    while (!stop_) {
        nn::message message;
        int length = -1;
        try {
            length = socket_.recv(message.slot(), NN_MSG, 0);
        } catch (const nn::exception&) {
            continue;  // the poll's time-out
        }
        if (length < 0) {
            continue;
        }
        const std::string text(message.bytes(), static_cast<std::size_t>(length));
        std::function<void(const std::string&)> look;
        {
            // Recording the text and copying the look share one lock, which is released before the
            // look runs. The look may therefore call received(), clear() or onReceipt(), which
            // take the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(text);
            look = look_;
        }
        if (look) {
            look(text);
        }
        try {
            // Sends three bytes, leaving out the array's closing NUL.
            socket_.send(kAck, sizeof kAck - 1, 0);
        } catch (const nn::exception&) {
            // The requester is gone; it no longer waits for the answer.
        }
    }
}

NanocatSink::NanocatSink(const std::string& endpoint, const std::string& outputFile)
    : outputFile_(outputFile) {
    // The work is in a separate function because GTEST_SKIP returns from the function it stands in
    // with a form that a constructor does not allow. After a skip pid_ stays -1 and ready() is
    // false.
    Start(endpoint);
}

void NanocatSink::Start(const std::string& endpoint) {
    if (!haveTool("nanocat")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the child's standard output, so what nanocat prints lands in the file that
    // received() reads.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"nanocat", "--rep", "--bind", endpoint, "--data", kAck, "--hex"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        // These pointers lead into the strings of args, which must stay unchanged until the spawn;
        // the null added below ends the list.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // pid_ is set only on success. If the bind is then not seen in time, it stays set, so the
    // destructor still ends the process.
    if (posix_spawnp(&pid, "nanocat", &actions, nullptr, argv.data(), environ) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ > 0 && !waitForSocketFile(endpoint)) {
        ADD_FAILURE() << "nanocat did not bind " << endpoint;
    }
}

NanocatSink::~NanocatSink() {
    // The check matters: kill with -1 would signal every process the user may reach. waitpid then
    // reaps the child, so no zombie is left.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> NanocatSink::received() const {
    std::vector<std::string> messages;
    std::istringstream lines(readFile(outputFile_));
    // The whole file is read anew at each call, and one printed line gives one message, even an
    // empty one.
    for (std::string line; std::getline(lines, line);) {
        messages.push_back(fromHexLine(line));
    }
    return messages;
}

}  // namespace paravon_test
