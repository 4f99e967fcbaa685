// The order in which the client hears of its documents, and the service's thread that ends a
// processing whose end was reported where no waiting is allowed (a library's callback thread, which
// the library may hold locks of its own on). Notifications, the results folder made ready at a start
// and the ends of processings run one after another in the order they came.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/async/jthread.h"

namespace paravon {

class EventQueue {
public:
    using Step = std::function<void()>;
    // A light step pushes a notification or readies the results folder: it never enters a library.
    // A heavy one ends a processing: it reads the libraries' results, waiting for their uses.
    enum Kind { Light, Heavy };

    // Starts the queue's thread.
    EventQueue();
    // Runs what is queued, then ends the thread.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Runs `step` after every step that came before it. With nothing before it, a light step runs at
    // once on the calling thread, and so does a heavy one when the caller `mayWait`. Otherwise the
    // step runs on the queue's thread, and the caller, when `mayWait`, waits for it, unless an end of
    // processing came before it: that one may be waiting for this very caller (a library's thread
    // that it waits for, or that holds a lock of the library's own). The caller of a heavy step that
    // it waits for also waits for what came behind the step while it ran (a document that the end's
    // work started, say). Steps that a step runs run at once.
    void Run(Step step, Kind kind, bool mayWait);

    // Waits until every step queued so far has run. Only for a thread that holds no use of a library
    // and that no step waits for: the request thread between two requests.
    void WaitForQueued();

    // Runs what is queued and ends the thread; from then on every step runs at once on its caller's
    // thread.
    void Stop();

private:
    // Tests look at how many steps were handed to the thread.
    friend struct EventQueueInspector;

    // What a waiting caller learns when its step has run: how many steps had been queued by then.
    struct Ran {
        bool done = false;
        uint64_t queuedBy = 0;
    };
    struct Queued {
        Step step;
        Kind kind;
        std::shared_ptr<Ran> ran;
    };

    void Loop();
    // Runs the step as one of this queue's: steps it runs run at once.
    void RunHere(const Step& step);

    // Guards everything below; `changed_` wakes the thread and the waiting callers.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    // Steps handed to the thread, and those of them that have run, in their order.
    uint64_t queued_ = 0;
    uint64_t done_ = 0;
    // Heavy steps queued or running on the thread.
    int heavy_ = 0;
    // Steps running at once on their callers' threads: the thread starts none meanwhile.
    int lightHere_ = 0;
    int heavyHere_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    common::async::jthread thread_;
};

}  // namespace paravon
