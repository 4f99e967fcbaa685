// The sending thread of one connection: it takes the requests in the order they came, sends each
// and waits for its reply, and after a stop answers the rest without sending them.
#include "addon/src/request_queue.h"

#include <utility>

RequestQueue::RequestQueue(std::unique_ptr<IpcRequestSocket> socket)
    : socket_(std::move(socket)), thread_(&RequestQueue::Run, this) {}

RequestQueue::~RequestQueue() {
    Stop();
    thread_.join();
}

void RequestQueue::Submit(std::string request, Completion done) {
    {
        std::lock_guard lock(mutex_);
        // Behind the requests before it even after a stop, so that replies keep their order.
        if (!finished_) {
            entries_.push_back({std::move(request), std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    done(kNotSentReply);
}

std::string RequestQueue::Send(std::string request) {
    {
        std::unique_lock lock(mutex_);
        if (finished_ || stopped_ || sending_ || !entries_.empty()) {
            lock.unlock();
            return SendInTurn(std::move(request));
        }
        sending_ = true;
    }
    // Nothing is queued or under way: the caller, which would only wait for the reply, sends it on
    // its own thread in the queue's turn, sparing the hand-over to the sending thread and back. The
    // sending thread waits meanwhile, and a stop ends this wait as any other.
    std::string reply;
    if (!socket_->SendRequest(request, reply)) {
        reply = kNotSentReply;
    }
    std::lock_guard lock(mutex_);
    sending_ = false;
    // Woken only when there is something for it: an idle wake-up costs a switch of threads.
    if (stopped_ || !entries_.empty()) {
        wake_.notify_one();
    }
    return reply;
}

std::string RequestQueue::SendInTurn(std::string request) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::string reply;
    } answer;
    Submit(std::move(request), [&answer](std::string reply) {
        // Notified under the lock: the waiter may return, and end `answer`, as soon as it is free.
        std::lock_guard lock(answer.mutex);
        answer.reply = std::move(reply);
        answer.done = true;
        answer.ready.notify_one();
    });
    std::unique_lock lock(answer.mutex);
    answer.ready.wait(lock, [&] { return answer.done; });
    return std::move(answer.reply);
}

void RequestQueue::StopSending() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_one();
}

void RequestQueue::Stop() {
    StopSending();
    socket_->Stop();
}

void RequestQueue::Run() {
    for (;;) {
        Entry entry;
        bool stopped;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return (stopped_ || !entries_.empty()) && !sending_; });
            if (entries_.empty()) {
                finished_ = true;
                return;
            }
            entry = std::move(entries_.front());
            entries_.pop_front();
            stopped = stopped_;
            sending_ = true;
        }
        std::string reply;
        // The socket refuses to send once stopped, even when the stop came after the check here.
        if (stopped || !socket_->SendRequest(entry.request, reply)) {
            reply = kNotSentReply;
        }
        entry.done(std::move(reply));
        std::lock_guard lock(mutex_);
        sending_ = false;
    }
}
