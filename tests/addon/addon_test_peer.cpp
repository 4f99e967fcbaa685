// A small stand-in service for the addon's tests: a nanomsg REP server whose request texts say
// what to answer (an echo, given bytes, a large reply, a late reply, a late reply after ending a
// process) and which can push notifications to the client's notification endpoint, reporting the
// answers it got.
//   addon_test_peer REQUEST_ENDPOINT NOTIFICATION_ENDPOINT
// "seen:<text>" answers how often <text> came, "order:<prefix>" the requests that began with <prefix>
// as a JSON array in the order they came. "notifyasync:<count>[/<bytes>]:<prefix>" pushes on a thread
// of its own and answers at once, so a client can watch it: "sent:<prefix>" and "acked:<prefix>"
// answer how many of those pushes were sent and answered so far, "answers:<prefix>" waits for them
// all and answers as "notify:" does.
// "notifyhex:<hex>" pushes those bytes, "notifysize:<bytes>:<prefix>" one text of that size.
// "hold:<path>:<reply>" answers only when the client says so, through files: it makes <path>.got at
// once, answers <reply> as soon as <path>.go exists, and makes <path>.done some time after the answer,
// time enough for a client that goes on sending to send its next request. It prints "ready" once
// bound and serves until killed, or until the process that started it ends.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string notificationEndpoint;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Pushes `count` texts one after another, each waiting for its answer: "<prefix><i>" (made up to
// `size` bytes with the letters A to Z over and over), or the text `whole` when one is given. The
// answers come back as a JSON array. `sent` is called once a text is sent, `answered` after each
// answer (or its absence).
std::string notify(
    int count, const std::string& prefix, const std::function<void()>& answered = [] {},
    const std::string* whole = nullptr, std::size_t size = 0, const std::function<void()>& sent = [] {}) {
    const int s = nn_socket(AF_SP, NN_REQ);
    const int timeout = 20000;
    nn_setsockopt(s, NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout);
    nn_setsockopt(s, NN_SOL_SOCKET, NN_SNDTIMEO, &timeout, sizeof timeout);
    nn_connect(s, notificationEndpoint.c_str());
    std::string answers = "[";
    for (int i = 0; i < count; ++i) {
        std::string text = whole != nullptr ? *whole : prefix + std::to_string(i);
        for (std::size_t j = text.size(); j < size; ++j) {
            text.push_back(static_cast<char>('A' + j % 26));
        }
        std::string answer = "no answer";
        if (nn_send(s, text.data(), text.size(), 0) >= 0) {
            sent();
            void* data = nullptr;
            const int n = nn_recv(s, &data, NN_MSG, 0);
            if (n >= 0) {
                answer.assign(static_cast<const char*>(data), static_cast<std::size_t>(n));
                nn_freemsg(data);
            }
        }
        answers += (i ? ",\"" : "\"") + answer + "\"";
        answered();
    }
    nn_close(s);
    return answers + "]";
}

// Pushes the one text `text`, as notify() does.
std::string notifyOnce(const std::string& text) {
    const auto nothing = [] {};
    return notify(1, "", nothing, &text);
}

void makeFile(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "w")) {
        std::fclose(file);
    }
}

bool fileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// One "notifyasync:" run, watched by "acked:" and collected by "answers:".
struct Run {
    std::atomic<int> sent{0};
    std::atomic<int> acked{0};
    std::string answers;
    std::thread thread;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REQUEST_ENDPOINT NOTIFICATION_ENDPOINT\n", argv[0]);
        return 2;
    }
    // A test that crashes must not leave its peer behind, holding the test's output open: the peer
    // ends with the thread that started it (node starts child processes on its main thread). A
    // parent that ended before this took effect is found by the process id it passed down.
    const char* parent = std::getenv("PARAVON_TEST_PARENT");
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || (parent != nullptr && ::getppid() != std::atol(parent))) {
        return 1;
    }
    notificationEndpoint = argv[2];
    const int s = nn_socket(AF_SP, NN_REP);
    if (s < 0 || nn_bind(s, argv[1]) < 0) {
        std::fprintf(stderr, "cannot bind %s: %s\n", argv[1], nn_strerror(nn_errno()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::map<std::string, long> seen;
    std::vector<std::string> order;
    std::map<std::string, std::unique_ptr<Run>> runs;
    for (;;) {
        void* data = nullptr;
        const int n = nn_recv(s, &data, NN_MSG, 0);
        if (n < 0) {
            continue;
        }
        const std::string request(static_cast<const char*>(data), static_cast<std::size_t>(n));
        nn_freemsg(data);
        ++seen[request];
        order.push_back(request);
        std::string reply;
        if (startsWith(request, "echo:")) {
            reply = request.substr(5);
        } else if (startsWith(request, "hex:")) {
            reply = fromHex(request.substr(4));
        } else if (startsWith(request, "size:")) {
            reply.assign(std::stoul(request.substr(5)), 'a');
        } else if (startsWith(request, "delay:")) {
            const std::size_t colon = request.find(':', 6);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(request.substr(6, colon - 6))));
            reply = request.substr(colon + 1);
        } else if (startsWith(request, "endchild:")) {
            // "endchild:<pid>:<ms>:<reply>": ends the client's child process while the client
            // waits, so its signal lands during the wait, then answers late.
            const std::size_t pidEnd = request.find(':', 9);
            const std::size_t delayEnd = request.find(':', pidEnd + 1);
            ::kill(static_cast<pid_t>(std::stol(request.substr(9, pidEnd - 9))), SIGTERM);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::stol(request.substr(pidEnd + 1, delayEnd - pidEnd - 1))));
            reply = request.substr(delayEnd + 1);
        } else if (startsWith(request, "hold:")) {
            const std::size_t colon = request.find(':', 5);
            const std::string path = request.substr(5, colon - 5);
            makeFile(path + ".got");
            // The client's word, waited for at most 20 s.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!fileExists(path + ".go") && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            reply = request.substr(colon + 1);
            std::thread([path] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                makeFile(path + ".done");
            }).detach();
        } else if (startsWith(request, "seen:")) {
            reply = std::to_string(seen[request.substr(5)]);
        } else if (startsWith(request, "order:")) {
            // The requests' texts are the tests' own, without characters that JSON would escape.
            const std::string prefix = request.substr(6);
            reply = "[";
            for (const auto& earlier : order) {
                if (startsWith(earlier, prefix)) {
                    reply += (reply.size() > 1 ? ",\"" : "\"") + earlier + "\"";
                }
            }
            reply += "]";
        } else if (startsWith(request, "notify:")) {
            const std::size_t colon = request.find(':', 7);
            reply = notify(std::stoi(request.substr(7, colon - 7)), request.substr(colon + 1));
        } else if (startsWith(request, "notifyhex:")) {
            const std::string text = fromHex(request.substr(10));
            reply = notifyOnce(text);
        } else if (startsWith(request, "notifysize:")) {
            // "notifysize:<bytes>:<prefix>": one text of that many bytes, the prefix followed by the
            // letters A to Z over and over, each letter standing for its byte's offset modulo 26.
            const std::size_t colon = request.find(':', 11);
            std::string text = request.substr(colon + 1);
            for (std::size_t i = text.size(), size = std::stoul(request.substr(11, colon - 11)); i < size;
                 ++i) {
                text.push_back(static_cast<char>('A' + i % 26));
            }
            reply = notifyOnce(text);
        } else if (startsWith(request, "notifyasync:")) {
            // "notifyasync:<count>[/<bytes>]:<prefix>": each text made up to that many bytes.
            const std::size_t colon = request.find(':', 12);
            const int count = std::stoi(request.substr(12, colon - 12));
            const std::size_t slash = request.find('/', 12);
            const std::size_t size = slash < colon ? std::stoul(request.substr(slash + 1, colon - slash - 1)) : 0;
            const std::string prefix = request.substr(colon + 1);
            auto& run = runs[prefix];
            if (run) {
                reply = "busy";
            } else {
                run = std::make_unique<Run>();
                Run* watched = run.get();
                watched->thread = std::thread([watched, count, prefix, size] {
                    watched->answers = notify(
                        count, prefix, [watched] { ++watched->acked; }, nullptr, size, [watched] { ++watched->sent; });
                });
                reply = "started";
            }
        } else if (startsWith(request, "sent:")) {
            const auto found = runs.find(request.substr(5));
            reply = found == runs.end() ? "-1" : std::to_string(found->second->sent.load());
        } else if (startsWith(request, "acked:")) {
            const auto found = runs.find(request.substr(6));
            reply = found == runs.end() ? "-1" : std::to_string(found->second->acked.load());
        } else if (startsWith(request, "answers:")) {
            const auto found = runs.find(request.substr(8));
            if (found == runs.end()) {
                reply = "none";
            } else {
                found->second->thread.join();
                reply = found->second->answers;
                runs.erase(found);
            }
        } else {
            reply = "{\"request\":" + std::to_string(request.size()) + "}";
        }
        nn_send(s, reply.data(), reply.size(), 0);
    }
    nn_close(s);
    return 0;
}
