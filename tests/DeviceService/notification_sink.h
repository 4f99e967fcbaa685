// The client's end of the notification channel for tests: in process, a reply socket bound on a
// test endpoint that records every notification and answers "ACK" on a thread of its own; or
// nanocat, the nanomsg tool, as a peer independent of our code.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceService/ipc/nn.h"

namespace paravon_test {

// A notification is recorded before it is answered, so once a push returns its text is here.
class NotificationSink {
public:
    // Bound when the constructor returns; `endpoint` is "ipc://" followed by the socket file's path.
    explicit NotificationSink(const std::string& endpoint);
    ~NotificationSink();
    NotificationSink(const NotificationSink&) = delete;
    NotificationSink& operator=(const NotificationSink&) = delete;

    // The texts received so far, oldest first.
    std::vector<std::string> received() const;
    void clear();

    // Runs on the sink's thread for each text received from now on, after it is recorded and before
    // it is answered: the service's push waits meanwhile, as for a client that looks at something on
    // hearing of it. Empty to remove.
    void onReceipt(std::function<void(const std::string& text)> look);

private:
    void Serve();

    nn::socket socket_;
    std::atomic<bool> stop_{false};
    // Guards received_ and look_.
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::function<void(const std::string&)> look_;
    std::thread thread_;
};

// Holds the client's answer inside a sink's look until let go: the look calls hold(), which waits on
// the sink's thread; go() lets it go, once. The object's end lets it go too and takes the look away,
// so a test that stops early never leaves the sink's thread, and the service's push, waiting.
class HeldAnswer {
public:
    explicit HeldAnswer(NotificationSink& sink) : sink_(sink), released_(letGo_.get_future().share()) {}
    ~HeldAnswer() {
        go();
        sink_.onReceipt(nullptr);
    }
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

    void hold() const { released_.wait(); }
    void go() {
        if (!std::exchange(let_, true)) {
            letGo_.set_value();
        }
    }

private:
    NotificationSink& sink_;
    std::promise<void> letGo_;
    std::shared_future<void> released_;
    bool let_ = false;
};

// "nanocat --rep" bound on the endpoint, answering "ACK" and printing each message it receives
// (as hex, so any byte comes through); ended with the object.
class NanocatSink {
public:
    // Skips the test when nanocat is not installed; ready() tells whether it is listening.
    NanocatSink(const std::string& endpoint, const std::string& outputFile);
    ~NanocatSink();
    NanocatSink(const NanocatSink&) = delete;
    NanocatSink& operator=(const NanocatSink&) = delete;

    bool ready() const { return pid_ > 0; }
    // The messages nanocat printed so far, oldest first.
    std::vector<std::string> received() const;

private:
    void Start(const std::string& endpoint);

    std::string outputFile_;
    pid_t pid_ = -1;
};

}  // namespace paravon_test
