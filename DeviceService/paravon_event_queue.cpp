// The queue of what the client is told, in order (see paravon_event_queue.h): steps run at once
// while nothing waits before them, so notifications go out synchronously as long as no end of
// processing is pending, and behind it on the queue's thread otherwise.
#include "DeviceService/paravon_event_queue.h"

#include <exception>
#include <utility>

#include <easylogging++.h>

namespace paravon {
namespace {

// The queue whose step the calling thread runs, if any.
thread_local const EventQueue* runningQueue = nullptr;

}  // namespace

EventQueue::EventQueue() : thread_([this] { Loop(); }) {}

EventQueue::~EventQueue() {
    Stop();
}

void EventQueue::RunHere(const Step& step) {
    const EventQueue* const outer = std::exchange(runningQueue, this);
    try {
        step();
    } catch (const std::exception& e) {
        LOG(ERROR) << "A step of the notifications' order failed: " << e.what();
    }
    runningQueue = outer;
}

void EventQueue::Run(Step step, Kind kind, bool mayWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_ || runningQueue == this) {
        lock.unlock();
        RunHere(step);
        return;
    }
    const bool before = !queue_.empty() || running_ || heavyHere_ != 0;
    if (!before && (kind == Light || (mayWait && lightHere_ == 0))) {
        int& here = kind == Light ? lightHere_ : heavyHere_;
        ++here;
        lock.unlock();
        RunHere(step);
        lock.lock();
        --here;
        changed_.notify_all();
        if (kind == Heavy) {
            const uint64_t behind = queued_;
            changed_.wait(lock, [&] { return done_ >= behind; });
        }
        return;
    }
    const bool heavyBefore = heavy_ != 0 || heavyHere_ != 0;
    if (kind == Heavy) {
        ++heavy_;
    }
    const bool waits = mayWait && !heavyBefore;
    auto ran = waits ? std::make_shared<Ran>() : nullptr;
    queue_.push_back(Queued{std::move(step), kind, ran});
    ++queued_;
    changed_.notify_all();
    if (!waits) {
        return;
    }
    changed_.wait(lock, [&] { return ran->done; });
    if (kind == Heavy) {
        const uint64_t behind = ran->queuedBy;
        changed_.wait(lock, [&] { return done_ >= behind; });
    }
}

void EventQueue::WaitForQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (runningQueue == this) {
        return;  // a step waiting for the steps behind it would never end
    }
    const uint64_t last = queued_;
    changed_.wait(lock, [&] { return done_ >= last; });
}

void EventQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void EventQueue::Loop() {
    runningQueue = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] {
            return (stopping_ && queue_.empty()) || (!queue_.empty() && lightHere_ == 0 && heavyHere_ == 0);
        });
        if (queue_.empty()) {
            // Stopping, and everything queued has run: later steps run on their callers' threads.
            stopped_ = true;
            changed_.notify_all();
            return;
        }
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        RunHere(next.step);
        lock.lock();
        running_ = false;
        ++done_;
        if (next.kind == Heavy) {
            --heavy_;
        }
        if (next.ran) {
            next.ran->done = true;
            next.ran->queuedBy = queued_;
        }
        changed_.notify_all();
    }
}

}  // namespace paravon
